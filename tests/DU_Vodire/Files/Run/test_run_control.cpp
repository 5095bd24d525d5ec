// Run control: what each room code does after a frame, room changes, the
// restart and the end of the game, on a recording world.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/recording_console.h"

namespace {

void NoCollect() {}

class RunControlTest : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_pErrorShowOrThrow = m_savedError;  // errors throw the runtime's own exception here
    CObject* o = Obj(0, "o");
    auto on = [&](int32_t type, int32_t number, const std::string& what) {
      On(o, type, number, Code([this, what](CInstance*, CInstance*) { Record(what); }));
    };
    on(kEventPreCreate, 0, "precreate");
    on(kEventCreate, 0, "create");
    on(kEventOther, kOtherGameStart, "gamestart");
    on(kEventOther, kOtherGameEnd, "gameend");
    on(kEventOther, kOtherRoomStart, "roomstart");
    on(kEventOther, kOtherRoomEnd, "roomend");
    on(kEventStep, kStepBegin, "beginstep");
    on(kEventStep, kStepNormal, "step");
    on(kEventStep, kStepEnd, "endstep");
    on(kEventDraw, 0, "draw");
    Prepare();
    std::vector<worldtest::RoomTemplate> rooms;
    for (int r = 0; r < 3; ++r)
      rooms.push_back(worldtest::RoomTemplate{"r" + std::to_string(r), 100, 100, false,
                                   Code([this](CInstance*, CInstance*) { Record("roomcc"); }),
                                   {Rec(0, 100001 + r)}});
    SetRooms(rooms);
    SetOrder({0, 1, 2});
    Restart();
  }
  void Restart() {
    g_pRunCollectorStep = NoCollect;
    g_RunState = RunState();
    g_RunExitCode = 0;
    g_RunState.running = true;
    Run_InitGame();
    log.clear();
  }
  void TearDown() override {
    g_pRunCollectorStep = nullptr;
    g_RunExitCode = 0;
    World::TearDown();
  }
  void Record(const std::string& what) {
    const std::string entry = std::string(World_CurrentRoom() != nullptr ? CurrentRoomName() : "-") + ":" + what;
    log.push_back(entry);
    if (onEvent) onEvent(entry);
  }
  std::vector<std::string> log;
  std::function<void(const std::string&)> onEvent;
};

using Log = std::vector<std::string>;

struct CodeCase {
  const char* what;
  int32_t code;
  bool ends;
  bool running;
  int32_t roomAfter;
  Log log;
};

TEST_F(RunControlTest, RoomCodeTable) {
  const CodeCase cases[] = {
      {"nothing pending", kRoomCodeNone, false, true, 0, {}},
      {"a room index switches rooms", 2, false, true, 2,
       {"r0:roomend", "r2:precreate", "r2:create", "r2:roomcc", "r2:roomstart"}},
      {"-100 ends the game", kRoomCodeEnd, true, false, 0, {}},
      {"-400 ends the game after an error", kRoomCodeAbort, true, false, 0, {}},
      {"-200 restarts in the first room", kRoomCodeRestart, false, true, 0,
       {"r0:roomend", "r0:gameend", "r0:precreate", "r0:create", "r0:gamestart", "r0:roomcc",
        "r0:roomstart"}},
      {"-300 does nothing", -300, false, true, 0, {}},
      {"other negative codes do nothing", -5, false, true, 0, {}},
  };
  for (const CodeCase& c : cases) {
    Restart();
    g_RunState.roomCode = c.code;
    EXPECT_EQ(Run_HandleRoomChange(), c.ends) << c.what;
    EXPECT_EQ(g_RunState.running, c.running) << c.what;
    EXPECT_EQ(g_RunState.currentRoom, c.roomAfter) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    if (!c.ends && c.code != -300 && c.code != -5) { EXPECT_EQ(g_RunState.roomCode, kRoomCodeNone) << c.what; }
    Run_EndGame();
  }
}

TEST_F(RunControlTest, FirstStartRunsCreateThenGameStartThenRoomCreationCodeThenRoomStart) {
  Run_EndGame();
  log.clear();
  SetOrder({1, 0, 2});
  g_RunState = RunState();
  g_RunState.running = true;
  Run_InitGame();
  EXPECT_EQ(log, (Log{"r1:precreate", "r1:create", "r1:gamestart", "r1:roomcc", "r1:roomstart"}));
  EXPECT_EQ(g_RunState.currentRoom, 1);
}

// The start of a game reports the memory totals once its first room has started.
TEST_F(RunControlTest, TheFirstRoomStartIsFollowedByTheMemoryTotals) {
  Run_EndGame();
  g_RunState = RunState();
  g_RunState.running = true;
  test_common::RecordingConsole release(&g_ReleaseConsole);
  Run_InitGame();
  const std::string& text = release.Text();
  const size_t start = text.find("About to startroom\n");
  ASSERT_NE(start, std::string::npos) << text;
  const size_t totals = text.find("Total memory used = ", start);
  ASSERT_NE(totals, std::string::npos) << text;
  EXPECT_NE(text.find(" bytes ", totals), std::string::npos) << text;
  EXPECT_NE(text.find("MB\n", totals), std::string::npos) << text;
}

TEST_F(RunControlTest, GameStartAskingForAnotherRoomSwitchesBeforeTheFirstFrame) {
  Run_EndGame();
  g_RunState = RunState();
  g_RunState.running = true;
  onEvent = [](const std::string& e) {
    if (e == "r0:gamestart") Run_RoomGoto(2);
  };
  Run_InitGame();
  EXPECT_EQ(g_RunState.currentRoom, 2);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeNone);
  EXPECT_EQ(log.back(), "r2:roomstart");
}

TEST_F(RunControlTest, GameEndInTheFirstCreateStillFinishesStartingTheRoom) {
  Run_EndGame();
  log.clear();
  g_RunState = RunState();
  g_RunState.running = true;
  onEvent = [](const std::string& e) {
    if (e == "r0:create") Run_GameEnd(false, 0);
  };
  Run_InitGame();
  // Events for all instances wait while a change is pending; the room's own code still runs.
  EXPECT_EQ(log, (Log{"r0:precreate", "r0:create", "r0:roomcc"}));
  EXPECT_TRUE(Run_HandleRoomChange());
  EXPECT_FALSE(g_RunState.running);
}

TEST_F(RunControlTest, GameStartedWithTheEndPendingNeverEntersARoom) {
  Run_EndGame();
  for (int32_t code : {kRoomCodeEnd, kRoomCodeAbort}) {
    g_RunState = RunState();
    g_RunState.running = true;
    g_RunState.roomCode = code;
    log.clear();
    Run_InitGame();
    EXPECT_FALSE(g_RunState.running);
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(RunControlTest, EndOfTheGameRunsRoomEndThenGameEnd) {
  Run_EndGame();
  EXPECT_EQ(log, (Log{"r0:roomend", "r0:gameend"}));
  EXPECT_EQ(Instance_Count(), 0);
  EXPECT_FALSE(g_RunState.hasCurrentRoom);
}

TEST_F(RunControlTest, RoomChangeInBeginStepSkipsTheRestOfTheStep) {
  onEvent = [](const std::string& e) {
    if (e == "r0:beginstep") Run_RoomGoto(1);
  };
  Run_Frame();
  EXPECT_EQ(log, Log{"r0:beginstep"});
  onEvent = nullptr;
  EXPECT_FALSE(Run_HandleRoomChange());
  EXPECT_EQ(g_RunState.currentRoom, 1);
}

// The layer effects step between Begin Step and Step, before the sequences.
TEST_F(RunControlTest, AFrameRunsTheStepPhasesInOrderThenDraws) {
  static Log* s_log = nullptr;
  s_log = &log;
  const RunServices saved = g_RunServices;
  g_RunServices.effectsStep = [] { s_log->push_back("effects"); };
  g_RunServices.sequenceUpdate = [] { s_log->push_back("sequences"); };
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "effects", "sequences", "r0:step", "r0:endstep", "r0:draw"}));
  log.clear();
  g_RunState.presentFlag = false;
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "effects", "sequences", "r0:step", "r0:endstep"}));
  g_RunServices = saved;
}

TEST_F(RunControlTest, GameCommands) {
  // game_end once: the exit code and one log line; a later room_goto is ignored.
  Run_GameEnd(true, 3);
  EXPECT_EQ(g_RunExitCode, 3);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeEnd);
  Run_RoomGoto(1);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeEnd);
  Run_GameRestart();
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeRestart);
  // A room that does not exist ends the game after an error.
  g_RunState.roomCode = kRoomCodeNone;
  EXPECT_THROW(Run_RoomGoto(7), ZRKVLException);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeAbort);
  EXPECT_TRUE(Run_HandleRoomChange());
}

TEST_F(RunControlTest, ARoomChangeClearsTheTransitionKindAndAGameStartResetsTheRunValues) {
  // What scripts see: a room change request clears transition_kind; the start of a
  // game resets score, lives, transition_kind and cursor_sprite (health is kept).
  g_BuiltinRunState.transitionKind = 5;
  Run_RoomGoto(1);
  EXPECT_EQ(g_BuiltinRunState.transitionKind, 0);
  g_BuiltinRunState.score = 40;
  g_BuiltinRunState.lives = 3;
  g_BuiltinRunState.health = 20.0;
  g_BuiltinRunState.transitionKind = 2;
  g_BuiltinRunState.cursorSprite = 7;
  Game_Prepare(60.0f);
  EXPECT_EQ(g_BuiltinRunState.score, 0);
  EXPECT_EQ(g_BuiltinRunState.lives, -1);
  EXPECT_EQ(g_BuiltinRunState.transitionKind, 0);
  EXPECT_EQ(g_BuiltinRunState.cursorSprite, -1);
  EXPECT_EQ(g_BuiltinRunState.health, 20.0);
  g_BuiltinRunState = BuiltinRunState{};
}

// The services above the shell that run control and the step call: counted here.
struct ServiceCounts {
  int subTicks = 0, inits = 0, finals = 0, stops = 0, wallpaper = 0;
  bool initOk = true, finalOk = true;
};
ServiceCounts g_Counts;

class RunServicesTest : public RunControlTest {
 protected:
  void SetUp() override {
    saved = g_RunServices;
    g_Counts = ServiceCounts();
    g_RunServices.audioSubTick = [] { ++g_Counts.subTicks; };
    g_RunServices.extensionsInitialize = [] { return ++g_Counts.inits, g_Counts.initOk; };
    g_RunServices.extensionsFinalize = [] { return ++g_Counts.finals, g_Counts.finalOk; };
    g_RunServices.audioStopAll = [] { ++g_Counts.stops; };
    g_RunServices.wallpaperProcess = [] {
      ++g_Counts.wallpaper;
      // Last in the step: every other phase has run.
      EXPECT_EQ(g_Counts.subTicks, 14);
    };
    RunControlTest::SetUp();
  }
  void TearDown() override {
    RunControlTest::TearDown();
    g_RunServices = saved;
    g_CommandLine.wallpaper = false;
  }
  RunServices saved;
};

TEST_F(RunServicesTest, TheAudioDecodersGetAPassAfterEveryPhaseOfTheStep) {
  g_Counts.subTicks = 0;
  Run_Update();
  EXPECT_EQ(g_Counts.subTicks, 15);
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step", "r0:endstep"}));
  // A room change in Begin Step: only that phase's pass.
  onEvent = [](const std::string& e) {
    if (e == "r0:beginstep") Run_RoomGoto(1);
  };
  g_Counts.subTicks = 0;
  Run_Update();
  EXPECT_EQ(g_Counts.subTicks, 1);
}

// The video player's step: once a frame after the draw, and also in a frame that
// does not draw; not when a room change ends the frame in its step.
TEST_F(RunServicesTest, TheVideoStepRunsOnceAFrameAfterTheDraw) {
  static std::vector<std::string>* sink = nullptr;
  sink = &log;
  g_RunServices.videoUpdate = [] { sink->push_back("video"); };
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step", "r0:endstep", "r0:draw", "video"}));
  log.clear();
  g_RunState.presentFlag = false;
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step", "r0:endstep", "video"}));
  log.clear();
  onEvent = [](const std::string& e) {
    if (e == "r0:step") Run_RoomGoto(1);
  };
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step"}));
  g_RunServices.videoUpdate = nullptr;
}

// Texture loads are pumped once a frame after the step and before the draw,
// also in a frame that does not draw; not when a room change ends the frame in
// its step.
TEST_F(RunServicesTest, TextureLoadsArePumpedAfterTheStepBeforeTheDraw) {
  static std::vector<std::string>* sink = nullptr;
  sink = &log;
  g_RunServices.texturesUpdate = [] { sink->push_back("textures"); };
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step", "r0:endstep", "textures", "r0:draw"}));
  log.clear();
  g_RunState.presentFlag = false;
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step", "r0:endstep", "textures"}));
  log.clear();
  onEvent = [](const std::string& e) {
    if (e == "r0:step") Run_RoomGoto(1);
  };
  Run_Frame();
  EXPECT_EQ(log, (Log{"r0:beginstep", "r0:step"}));
  g_RunServices.texturesUpdate = nullptr;
}

TEST_F(RunServicesTest, TheWallpaperConnectionIsServicedLastInWallpaperModeOnly) {
  Run_Update();
  EXPECT_EQ(g_Counts.wallpaper, 0);
  g_CommandLine.wallpaper = true;
  g_Counts.subTicks = 0;
  Run_Update();
  EXPECT_EQ(g_Counts.wallpaper, 1);
}

TEST_F(RunServicesTest, ExtensionsStartBeforeTheFirstRoomAndEndAfterTheLast) {
  EXPECT_EQ(g_Counts.inits, 1);  // the fixture's start
  EXPECT_TRUE(g_RunState.hasCurrentRoom);
  Run_EndGame();
  EXPECT_EQ(g_Counts.finals, 1);
  EXPECT_EQ(g_Counts.stops, 1);
  EXPECT_EQ(log, (Log{"r0:roomend", "r0:gameend"}));
}

TEST_F(RunServicesTest, AFailedInitialisationStartsNoRoom) {
  Run_EndGame();
  log.clear();
  g_Counts.initOk = false;
  g_RunState = RunState();
  g_RunState.running = true;
  Run_InitGame();
  EXPECT_EQ(g_Counts.inits, 2);
  EXPECT_FALSE(g_RunState.hasCurrentRoom);
  EXPECT_TRUE(log.empty());
  Run_Frame();  // a frame without a room runs nothing
  EXPECT_TRUE(log.empty());
}

TEST_F(RunServicesTest, AnInitialisationErrorEndsAtTheRunnersCatchPoint) {
  Run_EndGame();
  g_RunServices.extensionsInitialize = [] {
    ZRError("Could not locate initialization function %s", "ext_init");
    return false;
  };
  g_RunState = RunState();
  g_RunState.running = true;
  // Not an escaped exception (which would terminate): the unhandled-error path ends the program.
  EXPECT_EXIT(Run_InitGame(), ::testing::ExitedWithCode(1), "");
}

TEST_F(RunServicesTest, AFailedFinalisationStopsTheEndOfTheGame) {
  g_Counts.finalOk = false;
  Run_EndGame();
  EXPECT_EQ(g_Counts.finals, 1);
  EXPECT_EQ(g_Counts.stops, 0);  // the sounds are not stopped
  EXPECT_FALSE(g_RunState.hasCurrentRoom);
  EXPECT_EQ(Instance_Count(), 0);
}

}  // namespace

TEST_F(RunControlTest, ARestartForgetsALoadQueuedByTheGameBefore) {
  const int32_t buffer = Buffer_Create(16, 1, 1);
  ASSERT_GE(buffer, 0);
  ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
  g_RunState.roomCode = kRoomCodeRestart;
  EXPECT_FALSE(Run_HandleRoomChange());
  EXPECT_FALSE(Game_LoadQueued());
  EXPECT_FALSE(Game_ApplyQueuedLoad());
  Buffer_Free(buffer);
}
