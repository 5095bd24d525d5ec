// Run control: what each room code does after a frame, room changes, the
// restart and the end of the game, on a recording world.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_World.h"

namespace {

// Three rooms, one instance each; every event is written to the log as
// "<room>:<event>" and a test may react to an event.
class RecordingWorld final : public IRunWorld {
 public:
  std::vector<std::string> log;
  std::function<void(const std::string&)> onEvent;
  int32_t first = 0;

  bool PrepareRooms() override { return true; }
  bool PrepareObjects() override { return true; }
  int32_t RoomCount() const override { return 3; }
  int32_t RoomFirst() const override { return first; }
  bool RoomExists(int32_t index) const override { return index >= 0 && index < 3; }
  const char* RoomName(int32_t index) const override { return RoomExists(index) ? kNames[index] : "<undefined>"; }
  bool EnterRoom(int32_t index, std::vector<CInstance*>* created) override {
    room_ = index;
    live_ = true;
    created->push_back(Instance());
    return true;
  }
  void RunRoomCreationCode(int32_t index) override { Record("roomcc"); }
  void LeaveRoom(int32_t) override { live_ = false; }
  void FreeAll() override {
    live_ = false;
    Record("free");
  }
  bool InstanceActive(CInstance* instance) const override { return live_ && instance == Instance(); }
  void PerformEvent(CInstance*, CInstance*, int32_t type, int32_t number) override { Record(EventName(type, number)); }
  void PerformEventAll(int32_t type, int32_t number) override {
    if (g_RunState.roomCode != kRoomCodeNone || !live_) return;
    Record(EventName(type, number));
  }
  void RemoveDestroyedInstances() override {}
  int32_t InstanceCount() const override { return live_ ? 1 : 0; }

 private:
  static constexpr const char* kNames[3] = {"r0", "r1", "r2"};
  static CInstance* Instance() { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(0x1000)); }
  static std::string EventName(int32_t type, int32_t number) {
    if (type == kEventCreate) return "create";
    if (type == kEventPreCreate) return "precreate";
    if (type == kEventOther && number == kOtherGameStart) return "gamestart";
    if (type == kEventOther && number == kOtherGameEnd) return "gameend";
    if (type == kEventOther && number == kOtherRoomStart) return "roomstart";
    if (type == kEventOther && number == kOtherRoomEnd) return "roomend";
    if (type == kEventStep) return number == kStepBegin ? "beginstep" : number == kStepEnd ? "endstep" : "step";
    if (type == kEventDraw) return "draw";
    return "event" + std::to_string(type);
  }
  void Record(const std::string& what) {
    const std::string entry = std::string(kNames[room_ >= 0 && room_ < 3 ? room_ : 0]) + ":" + what;
    log.push_back(entry);
    if (onEvent) onEvent(entry);
  }
  int32_t room_ = -1;
  bool live_ = false;
};

void NoCollect() {}

class RunControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Run_SetWorld(&world_);
    g_pRunCollectorStep = NoCollect;
    g_RunState = RunState();
    g_RunExitCode = 0;
    g_RunState.running = true;
    Run_InitGame();
    world_.log.clear();
  }
  void TearDown() override {
    Run_SetWorld(nullptr);
    g_pRunCollectorStep = nullptr;
    g_RunState = RunState();
    g_RunExitCode = 0;
  }
  RecordingWorld world_;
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
       {"r0:roomend", "r0:gameend", "r0:free", "r0:precreate", "r0:create", "r0:gamestart", "r0:roomcc",
        "r0:roomstart"}},
      {"-300 does nothing", -300, false, true, 0, {}},
      {"other negative codes do nothing", -5, false, true, 0, {}},
  };
  for (const CodeCase& c : cases) {
    SetUp();
    g_RunState.roomCode = c.code;
    EXPECT_EQ(Run_HandleRoomChange(), c.ends) << c.what;
    EXPECT_EQ(g_RunState.running, c.running) << c.what;
    EXPECT_EQ(g_RunState.currentRoom, c.roomAfter) << c.what;
    EXPECT_EQ(world_.log, c.log) << c.what;
    if (!c.ends && c.code != -300 && c.code != -5) EXPECT_EQ(g_RunState.roomCode, kRoomCodeNone) << c.what;
    TearDown();
  }
}

TEST_F(RunControlTest, FirstStartRunsCreateThenGameStartThenRoomCreationCodeThenRoomStart) {
  g_RunState = RunState();
  g_RunState.running = true;
  world_.first = 1;
  Run_InitGame();
  EXPECT_EQ(world_.log, (Log{"r1:precreate", "r1:create", "r1:gamestart", "r1:roomcc", "r1:roomstart"}));
  EXPECT_EQ(g_RunState.currentRoom, 1);
}

TEST_F(RunControlTest, GameStartAskingForAnotherRoomSwitchesBeforeTheFirstFrame) {
  g_RunState = RunState();
  g_RunState.running = true;
  world_.onEvent = [](const std::string& e) {
    if (e == "r0:gamestart") Run_RoomGoto(2);
  };
  Run_InitGame();
  EXPECT_EQ(g_RunState.currentRoom, 2);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeNone);
  EXPECT_EQ(world_.log.back(), "r2:roomstart");
}

TEST_F(RunControlTest, GameEndInTheFirstCreateStillFinishesStartingTheRoom) {
  g_RunState = RunState();
  g_RunState.running = true;
  world_.onEvent = [](const std::string& e) {
    if (e == "r0:create") Run_GameEnd(false, 0);
  };
  Run_InitGame();
  // Events for all instances wait while a change is pending; the room's own code still runs.
  EXPECT_EQ(world_.log, (Log{"r0:precreate", "r0:create", "r0:roomcc"}));
  EXPECT_TRUE(Run_HandleRoomChange());
  EXPECT_FALSE(g_RunState.running);
}

TEST_F(RunControlTest, GameStartedWithTheEndPendingNeverEntersARoom) {
  for (int32_t code : {kRoomCodeEnd, kRoomCodeAbort}) {
    g_RunState = RunState();
    g_RunState.running = true;
    g_RunState.roomCode = code;
    world_.log.clear();
    Run_InitGame();
    EXPECT_FALSE(g_RunState.running);
    EXPECT_TRUE(world_.log.empty());
  }
}

TEST_F(RunControlTest, EndOfTheGameRunsRoomEndThenGameEnd) {
  Run_EndGame();
  EXPECT_EQ(world_.log, (Log{"r0:roomend", "r0:gameend", "r0:free"}));
  EXPECT_FALSE(g_RunState.hasCurrentRoom);
}

TEST_F(RunControlTest, RoomChangeInBeginStepSkipsTheRestOfTheStep) {
  world_.onEvent = [](const std::string& e) {
    if (e == "r0:beginstep") Run_RoomGoto(1);
  };
  Run_Frame();
  EXPECT_EQ(world_.log, Log{"r0:beginstep"});
  world_.onEvent = nullptr;
  EXPECT_FALSE(Run_HandleRoomChange());
  EXPECT_EQ(g_RunState.currentRoom, 1);
}

TEST_F(RunControlTest, AFrameRunsTheStepPhasesInOrderThenDraws) {
  Run_Frame();
  EXPECT_EQ(world_.log, (Log{"r0:beginstep", "r0:step", "r0:endstep", "r0:draw"}));
  world_.log.clear();
  g_RunState.presentFlag = false;
  Run_Frame();
  EXPECT_EQ(world_.log, (Log{"r0:beginstep", "r0:step", "r0:endstep"}));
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

}  // namespace
