// What Runner_Init and the restart steps install: the built-in variables with their view of run control, the collector's frame step,
// the program's file services, and the error state of a restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/FatalError.h"
#include "DU_Vodire/Win32/WinMain.h"

namespace {

int g_FilesInitCalls = 0;

class RunnerInitWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = g_RunServices;
    savedGcOn_ = GC_IsEnabled();
    g_RunServices = RunServices();
    g_FilesInitCalls = 0;
    g_RunServices.filesInit = [] { ++g_FilesInitCalls; };
    g_BuiltinRunState.lives = 5;
    g_RunState = RunState();
    ASSERT_TRUE(Runner_Init());
  }
  void TearDown() override {
    g_RunServices = savedServices_;
    g_pRunCollectorStep = nullptr;
    g_RunState = RunState();
    GC_Enable(savedGcOn_);
  }
  RunServices savedServices_;
  bool savedGcOn_ = true;
};

int32_t ReadGlobalBuiltin(const char* name) {
  RValue r;
  RValue_SetUndefined(&r);
  Variable_GetBuiltin(nullptr, Variable_BuiltinIndex(name), VARIABLE_NO_INDEX, &r);
  const int32_t value = RValue_AsInt32(&r);
  RValue_Free(&r);
  return value;
}

struct WiringCase {
  const char* what;
  std::function<bool()> holds;
};

class RunnerInitInstalls : public RunnerInitWiring, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(RunnerInitInstalls, Case) { EXPECT_TRUE(GetParam().holds()) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerInitInstalls,
    ::testing::Values(
        WiringCase{"the instance built-ins come first, x at 0",
                   [] { return Variable_BuiltinIndex("x") == 0 && Variable_BuiltinIndex("y") == 1 &&
                               g_InstanceBuiltinCount == BUILTIN_INSTANCE_VARIABLE_COUNT; }},
        WiringCase{"every built-in variable is registered",
                   [] { return g_BuiltinVariableCount == BUILTIN_INSTANCE_VARIABLE_COUNT +
                                                             BUILTIN_GLOBAL_VARIABLE_COUNT +
                                                             BUILTIN_GLOBAL_OTHER_COUNT; }},
        WiringCase{"the room variable reads -1 without a current room", [] { return ReadGlobalBuiltin("room") == -1; }},
        WiringCase{"the room variable reads the current room",
                   [] {
                     CRoom room;
                     g_RunRoom = &room;
                     g_RunRoomIndex = 3;
                     const bool reads = ReadGlobalBuiltin("room") == 3;
                     g_RunRoom = nullptr;
                     g_RunRoomIndex = -1;
                     return reads;
                   }},
        WiringCase{"the run state of the built-in variables starts again",
                   [] { return g_BuiltinRunState.lives == -1; }},
        WiringCase{"the collector's frame step is installed", [] { return g_pRunCollectorStep != nullptr; }},
        WiringCase{"the temporary folder is made once", [] { return g_FilesInitCalls == 1; }}),
    [](const ::testing::TestParamInfo<WiringCase>& info) { return "Case" + std::to_string(info.index); });

TEST(RunnerRestart, AnExitGameClearsTheAbortingStateOfTheFirstGame) {
  g_ErrorAborting = true;
  g_CommandLine.exitGame = std::string("second.win");
  Runner_PrepareRestart();
  EXPECT_TRUE(g_RunnerStartup.restart);
  EXPECT_FALSE(g_ErrorAborting);
  g_RunnerStartup.restart = false;
}

TEST(RunnerRestart, WithoutAnExitGameTheAbortingStateStays) {
  g_ErrorAborting = true;
  g_CommandLine.exitGame.reset();
  g_RunnerStartup.restart = false;
  Runner_PrepareRestart();
  EXPECT_FALSE(g_RunnerStartup.restart);
  EXPECT_TRUE(g_ErrorAborting);
  g_ErrorAborting = false;
}

TEST(RunnerFreeRunState, ForgetsTheGamesIdentity) {
  g_BuiltinGameInfo.projectName = "Sample";
  g_BuiltinGameInfo.gameId = 42;
  Runner_FreeRunState();
  EXPECT_EQ(g_BuiltinGameInfo.projectName, nullptr);
  EXPECT_EQ(g_BuiltinGameInfo.gameId, 0.0);
}

}  // namespace
