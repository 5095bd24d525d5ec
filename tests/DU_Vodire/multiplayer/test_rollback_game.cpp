// A headless game of managed objects run through the run loop's frame hook in
// sync-test mode: two local players steered by injected keys, a deterministic
// object that passes every re-simulated frame and one that reads an unmanaged
// global and is reported with the diff. Also the built-ins' error table, the
// input packing and the frame's locks.
#include <gtest/gtest.h>

#include <functional>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Math.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "tests/DU_Vodire/multiplayer/rollback_fixture.h"

using namespace rollbacktest;

namespace {

// Calls a rollback built-in by name; the script error it raises, or "".
std::string Call(const char* name, std::vector<RValue> args = {}, RValue* result = nullptr, CInstance* self = nullptr) {
  // The flag outlives a test, so the built-ins are registered once per process, at the first call
  // from whichever test runs first.
  static bool registered = false;
  if (!registered) {
    Rollback_RegisterFunctions();
    registered = true;
  }
  int32_t id = -1;
  // An unknown name comes back as text like a script error, so a test comparing the answer with ""
  // fails and shows the name.
  if (!Function_Find(name, &id)) return std::string("no built-in ") + name;
  RValue r;
  // Made undefined first, so a built-in that writes no result still leaves a value that can be
  // handed out or freed.
  RValue_SetUndefined(&r);
  try {
    // The same instance stands for both self and other; it is null unless a test passes one, as
    // the player_id check in BuiltinErrorTable does.
    g_BuiltinFunctions[id].function(r, self, self, static_cast<int>(args.size()), args.data());
  } catch (const test_common::ScriptError& e) {
    return e.message;
  }
  // With a result pointer the value is handed out unfreed, otherwise it is released here. After a
  // script error neither happens, and *result keeps what the caller had in it.
  if (result != nullptr)
    *result = r;
  else
    RValue_Free(&r);
  return "";
}

RValue N(double d) { return test_common::Real(d); }

// Lives outside every instance, so going back to a saved frame does not rewind it. SetUp zeroes it
// for each test.
int g_Unmanaged = 0;

// Adds keyboard input to the rollback world: tests inject key messages, the replaced ioUpdate
// service turns them into key state, and Run_Frame carries that into the session. Objects with
// handlers are made first, then Build, then the game is created through the built-ins.
class RollbackGame : public RollbackWorld {
 protected:
  void SetUp() override {
    RollbackWorld::SetUp();
    IO_ResetKeyMap();
    IO_Clear();
    // Kept so that TearDown can put the service back; the replacement would otherwise stay in
    // g_RunServices for later tests.
    m_savedIo = g_RunServices.ioUpdate;
    // The old edges are cleared before the new state is taken. The other way round, a key that
    // went down since the last update would lose its pressed edge before a script could read it.
    g_RunServices.ioUpdate = [] {
      IO_ClearFrameEdges();
      IO_UpdateState();
    };
    // The first roll-over starts the message side from the frame side: keys
    // pressed by a test come after it.
    g_RunServices.ioUpdate();
    // Off by default; the random number test switches it on because it needs its draw handler to
    // run.
    g_RunState.presentFlag = false;
    g_Unmanaged = 0;
  }
  void TearDown() override {
    g_RunServices.ioUpdate = m_savedIo;
    // Some tests end with a key still held, such as D in the mock input test; it must not reach
    // the next one.
    IO_Clear();
    RollbackWorld::TearDown();
  }

  // The ship steps by its player's input: right and left keys.
  void ShipSteersByInput(bool cheat) {
    // Call this before Build: Build keeps an object it finds at the index, handlers included, and
    // just adds the managed flag.
    CObject* ship = Obj(kShip, "oShip");
    On(ship, kEventStep, 0, Code([cheat](CInstance* self, CInstance*) {
      const double player = Num(self, "player_id");
      // Num gives -999999 for a missing member, so a ship that no player owns leaves here.
      if (player < 0) return;
      RValue input;
      Rollback_GetInput(static_cast<int32_t>(player), true, &input);
      // Gives 1, -1 or 0; both keys together cancel out.
      const double dx = Num(input.pObj, "right") - Num(input.pObj, "left");
      self->m_x += static_cast<float>(dx);
      // Member is asked first because the first step finds no "moves" yet, and Num would start the
      // count at -999999.
      const double moves = Member(self, "moves") != nullptr ? Num(self, "moves") : 0;
      // Counts presses, not frames: right held for five frames adds 1, since right_pressed is set
      // in the first of them only.
      SetNum(self, "moves", moves + (Num(input.pObj, "right_pressed") > 0 ? 1 : 0));
      // An unmanaged counter: the second run of a frame sees another value.
      if (cheat) self->m_y = static_cast<float>(++g_Unmanaged);
    }));
  }

  void Frames(int n) {
    for (int k = 0; k < n; ++k) Run_Frame();
  }

  std::vector<CInstance*> Players() {
    std::vector<CInstance*> out;
    // Ids are resolved on each call and an id without an instance gives null, so ask again after
    // running frames and check the pointer before use.
    for (auto& [player, id] : Rollback_State().playerInstances) out.push_back(Instance_Find(id));
    return out;
  }

  void (*m_savedIo)() = nullptr;
};

TEST_F(RollbackGame, ADeterministicGamePassesTheSyncTestWithTwoLocalPlayers) {
  ShipSteersByInput(false);
  // A list that is not empty replaces Build's default one, so the room starts without ships and
  // the ships seen later are those the session creates.
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  // The player object has to be named before the game is created; afterwards the call is refused
  // unless it names the same object.
  EXPECT_EQ(Call("rollback_define_player", {N(kShip)}), "");
  // The arguments choose the session. Two players alone, or with true, give the local sync test;
  // one player with false gives single player; two players with false ask for a networked game,
  // which is refused here.
  EXPECT_EQ(Call("rollback_create_game", {N(2)}), "");
  EXPECT_EQ(Rollback_State().sessionType, kSessionSyncTest);
  // Checksum reports go to stderr while the diff and state summary go to the console, so both are
  // recorded.
  testing::internal::CaptureStderr();
  // The player instances exist only after the first frame, so the key is pressed after this one.
  Frames(1);
  ASSERT_EQ(Players().size(), 2u);
  IO_OnKeyDown(39, 0, false);  // right held for five frames
  Frames(5);
  IO_OnKeyUp(39, 0);
  Frames(3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Checksum for frame"), std::string::npos) << err;
  EXPECT_EQ(err.find("Frame number"), std::string::npos) << err;
  // 1 + 5 + 3 frames. The repeated runs of the sync test do not advance the number.
  EXPECT_EQ(Rollback_State().frame, 9);
  const std::vector<CInstance*> players = Players();
  ASSERT_NE(players[0], nullptr);
  // One pixel for each of the five frames with the key held, from 0. The step runs more than once
  // per frame, so a repeat that did not start from the saved state would push this past 5.
  EXPECT_EQ(players[0]->m_x, 5.0f) << "player 0 follows the keys";
  EXPECT_EQ(Num(players[0], "moves"), 1);
  EXPECT_EQ(Num(players[0], "player_id"), 0);
  const std::string& text = console.Text();
  EXPECT_NE(text.find("Starting in local synctest mode, all events will fire twice."), std::string::npos);
  EXPECT_NE(text.find("Game is running! You are player 0."), std::string::npos);
  EXPECT_NE(text.find("Creating 2 player objects in room."), std::string::npos);
  EXPECT_EQ(text.find("Diff"), std::string::npos);
}

TEST_F(RollbackGame, AnObjectReadingAnUnmanagedGlobalIsReportedWithTheDiff) {
  ShipSteersByInput(true);
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  Call("rollback_define_player", {N(kShip)});
  // The explicit true asks for the same sync test that the previous test gets by leaving the
  // argument out.
  Call("rollback_create_game", {N(2), test_common::Bool(true)});
  testing::internal::CaptureStderr();
  Frames(4);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Checksum for frame 2 does not match saved"), std::string::npos) << err;
  const std::string& text = console.Text();
  EXPECT_NE(text.find("============= Diff ============="), std::string::npos) << text;
  // The cheat writes m_y alone. m_x follows the input, which is the same in both runs, so it must
  // stay out of the diff.
  EXPECT_NE(text.find("Instance 0 (oShip) diff in i_y: "), std::string::npos) << text;
  EXPECT_EQ(text.find("diff in i_x"), std::string::npos) << "only the field that went out of step";
  EXPECT_NE(text.find("** state summary **"), std::string::npos);
  EXPECT_NE(text.find("- oShip, x: "), std::string::npos);
}

TEST_F(RollbackGame, TheNormalFrameRunsAgainAfterTheGameIsLeft) {
  CObject* ship = Obj(kShip, "oShip");
  int steps = 0;
  On(ship, kEventStep, 0, Code([&steps](CInstance*, CInstance*) { ++steps; }));
  Build({Rec(kShip, 100001, 0, 0)});
  // One player without the sync test gives a session that steps once per frame, and the frame hook
  // is already in place before the first frame.
  Call("rollback_create_game", {N(1), test_common::Bool(false)});
  EXPECT_EQ(Rollback_State().sessionType, kSessionSinglePlayer);
  EXPECT_NE(Run_GetFrameHook(), nullptr);
  Frames(3);
  EXPECT_EQ(Rollback_State().frame, 3);
  RValue r;
  EXPECT_EQ(Call("rollback_sync_on_frame", {}, &r), "");
  // With a session the answer is 1; BuiltinErrorTable gets 0 when there is none.
  EXPECT_EQ(r.val, 1.0);
  // The game is wound up in the next frame, not in this call: the console is made after it and
  // still receives the reset line.
  Call("rollback_leave_game");
  test_common::RecordingConsole console;
  Frames(1);
  EXPECT_NE(console.Text().find("Resetting the game state"), std::string::npos);
  EXPECT_EQ(Run_GetFrameHook(), nullptr);
  // Taken after the frame that resets the game, so the check does not depend on whether that frame
  // stepped the ship.
  const int before = steps;
  Frames(2);
  EXPECT_EQ(steps, before + 2) << "the normal frame";
  // (undefined names no instance: the call only checks the lock)
  EXPECT_EQ(Call("rollback_define_input", {test_common::Undefined()}), "") << "the configuration is unlocked again";
}

TEST_F(RollbackGame, ManagedObjectsAreLockedBeforeTheManualStart) {
  CObject* hud = Obj(kHud, "oHud");
  std::string error;
  // The HUD is unmanaged, so its step runs while the game waits to start, and each step tries to
  // create a managed shot. The error is caught in the handler so that the frame carries on.
  On(hud, kEventStep, 0, Code([&error](CInstance*, CInstance*) {
    try {
      Instance_Create(0, 0, kShot, 0);
    } catch (const test_common::ScriptError& e) {
      error = e.message;
    }
  }));
  Build({Rec(kHud, 100001, 0, 0)});
  // With manual start, creating the game is not enough: frames pass with running still false until
  // rollback_start_game is called.
  Call("rollback_use_manual_start");
  Call("rollback_create_game", {N(2)});
  Frames(2);
  EXPECT_NE(error.find("Unable to create managed object during draw or destroy event and before the rollback start "
                       "event. Managed object can't be changed before the game has started"),
            std::string::npos)
      << error;
  EXPECT_FALSE(Rollback_State().running);
  Call("rollback_start_game");
  // The handler writes the text only on failure, so an old message would survive a successful
  // step.
  error.clear();
  Frames(1);
  EXPECT_TRUE(Rollback_State().running);
  EXPECT_EQ(error, "");
}

// While rollback runs, a managed instance's members are read-only under the lock
// and never take a reference to an unmanaged instance; other instances, and every
// instance once the game is left, are written as usual.
TEST_F(RollbackGame, WritesToManagedInstancesPassTheRollbackGuard) {
  // The default room: ships 100001 and 100002 and shot 100003 are managed, HUD 100004 is not.
  Build();
  CInstance* ship = Instance_Find(100001);
  CInstance* shot = Instance_Find(100003);
  CInstance* hud = Instance_Find(100004);
  ASSERT_TRUE(ship != nullptr && shot != nullptr && hud != nullptr);
  const auto ref = [](int32_t id) {
    RValue v = test_common::Undefined();
    // The reference type goes in the upper 32 bits and the id in the lower ones, so 100004 gives a
    // low half of 0x186A4. The id passes through uint32_t because a negative one would otherwise
    // sign-extend over the type.
    v.v64 = (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(id);
    v.kind = VALUE_REF;
    return v;
  };
  // The script error of a write, or "" when it was made; the write's result in *ok.
  const auto write = [](CInstance* i, const char* name, const RValue& v, bool* ok = nullptr) {
    try {
      // Goes through the general variable setter, so built-in variables such as x and script
      // members such as speed meet the same guard.
      const bool r = Variable_SetOnObject(i, Variable_FindOrAddSlot(name), ARRAY_NO_INDEX, &v);
      if (ok != nullptr) *ok = r;
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    // Written out as std::string, not "", because the lambda's return type is deduced and each
    // return must give the same type.
    return std::string();
  };
  const auto held = [](CInstance* i, const char* name) {
    // A member can have a cell that is still unset, so finding one does not prove that a value was
    // stored.
    const RValue* v = i->FindMemberByName(name);
    return v != nullptr && RValue_Kind(*v) != VALUE_UNSET;
  };
  EXPECT_EQ(write(ship, "target", ref(100004)), "") << "no rollback yet";
  Call("rollback_create_game", {N(1), test_common::Bool(false)});
  // Sets the lock by hand as it would stand during a draw event. The reason is the text that the
  // error message ends with.
  g_ManagedChangeLock.depth = 1;
  g_ManagedChangeLock.reason = "Managed object can't be changed during the draw event";
  EXPECT_EQ(write(ship, "speed", N(3)),
            "Writing to variable 'speed' in managed object 'oShip' which is read-only. Managed object can't be "
            "changed during the draw event");
  EXPECT_EQ(write(ship, "x", N(99)),
            "Writing to variable 'x' in managed object 'oShip' which is read-only. Managed object can't be changed "
            "during the draw event");
  // The refusal comes before anything is stored: no speed member appears and x keeps its value.
  EXPECT_FALSE(held(ship, "speed"));
  EXPECT_NE(ship->m_x, 99.0f);
  EXPECT_EQ(write(hud, "speed", N(3)), "");
  EXPECT_TRUE(held(hud, "speed"));
  // Lifted so that the next refusal can only come from the rule about references, not from the
  // lock.
  g_ManagedChangeLock = ManagedChangeLock();
  bool ok = false;
  EXPECT_EQ(write(shot, "owner", ref(100004), &ok),
            "Writing reference to unmanaged object 'oHud' to variable 'owner' in managed object 'oShot'.");
  EXPECT_FALSE(held(shot, "owner"));
  // The same variable on the same shot now takes a reference to a ship: what counts is whether the
  // target is managed.
  EXPECT_EQ(write(shot, "owner", ref(100001), &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(held(shot, "owner"));
  // The rule works in one direction; an unmanaged instance may refer to a managed one.
  EXPECT_EQ(write(hud, "ship", ref(100001)), "");
  EXPECT_EQ(write(shot, "speed", N(4)), "");
  Call("rollback_leave_game");
  // Accepted at once, with no frame run since the game was left.
  EXPECT_EQ(write(shot, "hud", ref(100004)), "");
}

TEST_F(RollbackGame, BuiltinErrorTable) {
  Build({Rec(kHud, 100001, 0, 0)});
  CInstance* hud = Instance_Find(100001);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  // Before a game exists.
  const Case before[] = {
      {"rollback_get_input", {N(0)}, "Do not read player input before the game has started. Call to rollback_get_input()."},
      {"rollback_get_info", {N(0)}, "Do not read player info before the game has started. Call to rollback_get_info()."},
      {"rollback_set_player_prefs", {N(1)}, "rollback_use_player_prefs must be called before rollback_set_player_prefs."},
      {"rollback_get_player_prefs", {}, "rollback_use_player_prefs must be called before rollback_get_player_prefs."},
      {"rollback_create_game", {N(5)}, "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
  };
  for (const Case& c : before) EXPECT_NE(Call(c.name, c.args).find(c.error), std::string::npos) << c.name;
  // Cleared by hand, so that no lock left by the calls above stands in the way of the next
  // attempt.
  Rollback_State().locked = false;
  EXPECT_NE(Call("rollback_create_game", {N(2), test_common::Bool(false)})
                .find("Multiplayer rollback is only supported in the larkmoorpx target."),
            std::string::npos);
  // The refused game stays configured as a networked one, which is not connected.
  EXPECT_NE(Call("rollback_chat", {})
                .find("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                      "rollback_game_info event."),
            std::string::npos);
  // The player count is stored before the target check refuses the game, so it outlasts the error.
  EXPECT_EQ(Rollback_State().players, 2);
  // Put back to no session by hand, because the refused game left its type behind and the next
  // check needs none.
  Rollback_State().sessionType = kSessionNone;
  Rollback_State().locked = false;
  RValue r;
  EXPECT_EQ(Call("rollback_sync_on_frame", {}, &r), "");
  EXPECT_EQ(r.val, 0.0) << "no session";
  // A definition with a repeated code, then one with a label that is no number.
  ZRObjectBase* twice = NewStruct();
  // Two labels with the same code are refused, so the check runs across the whole definition, not
  // within one label.
  SetNum(twice, "a", 65);
  SetNum(twice, "b", 65);
  RValue def;
  RValue_FromObject(&def, twice);
  EXPECT_NE(Call("rollback_define_input", {def}).find("Input definition contains constant 65 twice which is not allowed."),
            std::string::npos);
  ZRObjectBase* text = NewStruct();
  ZRObjectBase::AddString(text, "jump", "space", kMember);
  RValue_FromObject(&def, text);
  EXPECT_NE(Call("rollback_define_input", {def})
                .find("Input definition with label jump is not a real value or array of reals."),
            std::string::npos);
  RValue_FromObject(&def, NewStruct());
  EXPECT_NE(Call("rollback_define_input", {def}).find("Empty input definition."), std::string::npos);
  // Drops whatever the refused definitions left, so the game created below uses the default
  // inputs.
  Rollback_ClearInputDefinitions();

  EXPECT_EQ(Call("rollback_define_player", {N(kShip)}), "");
  // From here the configuration is locked, which is what each row of the next table runs into.
  EXPECT_EQ(Call("rollback_create_game", {N(2)}), "");
  const Case after[] = {
      {"rollback_define_input", {N(1)}, "rollback_define_input must be called before rollback_create_game and rollback_join_game."},
      {"rollback_use_manual_start", {}, "rollback_use_manual_start must be called before rollback_create_game and rollback_join_game."},
      {"rollback_use_late_join", {}, "rollback_use_late_join must be called before rollback_create_game and rollback_join_game."},
      {"rollback_use_player_prefs", {}, "rollback_use_player_prefs must be called before rollback_create_game and rollback_join_game."},
      {"rollback_define_mock_input", {N(1)}, "rollback_define_mock_input must be called before rollback_create_game and rollback_join_game."},
      {"rollback_define_player", {N(kShot)}, "rollback_define_player must be called before rollback_create_game and rollback_join_game."},
  };
  for (const Case& c : after) EXPECT_NE(Call(c.name, c.args).find(c.error), std::string::npos) << c.name;
  EXPECT_EQ(Call("rollback_define_player", {N(kShip)}), "") << "the same object again is allowed";
  // The game has to have started, or the reads below would fail with the "before the game has
  // started" errors instead.
  Frames(1);
  // Without an argument the player comes from the calling instance's player_id, which the HUD does
  // not have.
  EXPECT_NE(Call("rollback_get_input", {}, nullptr, hud)
                .find("Could not find player_id on this instance, you need to pass it in to rollback_get_input()."),
            std::string::npos);
  // Two players are numbered 0 and 1, so 2 is the first number out of range.
  EXPECT_NE(Call("rollback_get_input", {N(2)}).find("Input player_id 2 is out of range."), std::string::npos);
  EXPECT_NE(Call("rollback_get_info", {N(2)}).find("Info player_id 2 is out of range."), std::string::npos);
  RValue info;
  EXPECT_EQ(Call("rollback_get_info", {N(1)}, &info), "");
  EXPECT_EQ(std::string(RValue_StringText(Member(info.pObj, "player_name"))), "player 1");
  EXPECT_EQ(std::string(RValue_StringText(Member(info.pObj, "player_type"))), "Guest");
  // The player's avatar: a 64 x 64 disc of radius 32.
  const int32_t avatar = static_cast<int32_t>(Member(info.pObj, "player_avatar_sprite")->val);
  const CSprite* sprite = Sprite_Get(avatar);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->width, 64);
  EXPECT_EQ(sprite->height, 64);
  ASSERT_EQ(sprite->bitmaps.size(), 1u);
  const uint32_t* pixels = sprite->bitmaps[0]->Pixels();
  // Rows are 64 pixels wide and alpha is the top byte of a pixel.
  const auto alpha = [&](int x, int y) { return pixels[y * 64 + x] >> 24; };
  EXPECT_EQ(alpha(32, 32), 0xFFu);
  EXPECT_EQ(alpha(0, 32), 0xFFu) << "the disc reaches the edge at the middle of a side";
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_EQ(alpha(63, 63), 0u);
  EXPECT_EQ(alpha(8, 8), 0u);  // just outside, towards the corner
  // Measured between the pixel's middle and the centre at (32, 32), (9, 9) lies about 31.8 away
  // and (8, 8) about 33.2, so the radius of 32 falls between them.
  EXPECT_EQ(alpha(9, 9), 0xFFu);
  // A second session's record keeps it.
  Rollback_AddPlayerInfo(1, true);
  RValue again;
  EXPECT_EQ(Call("rollback_get_info", {N(1)}, &again), "");
  EXPECT_EQ(static_cast<int32_t>(Member(again.pObj, "player_avatar_sprite")->val), avatar);
  RValue joined;
  EXPECT_EQ(Call("rollback_join_game", {}, &joined), "");
  EXPECT_EQ(joined.val, 0.0);
}

TEST_F(RollbackGame, ReadOnlyVariablesAndLaunchValues) {
  Build({Rec(kHud, 100001, 0, 0)});
  RollbackState& s = Rollback_State();
  EXPECT_FALSE(s.session);
  g_CommandLineTokens.tokens = {"Spindrel", "other=1", "api_envx=custom.example", "api_env=late"};
  // "api_envx=custom.example" starts with the name asked for and wins over the exact
  // "api_env=late" behind it, so the order of the tokens decides. The value is the text after the
  // equals sign.
  EXPECT_EQ(Rollback_GetLaunchValue("api_env"), "custom.example") << "a prefix test, first match";
  EXPECT_EQ(Rollback_GetLaunchValue("frontend_env"), "");
  // The token list is global and the fixture does not reset it.
  g_CommandLineTokens.tokens.clear();
}

// ---------------------------------------------------------------- input packing

TEST(RollbackInput, BitWidthsAndPackingOfEveryKindOfCode) {
  struct Case {
    int32_t code;
    uint32_t value;
    int32_t bits;
  };
  // The values probe the widths: 16383 fills 14 bits exactly, 0xFFFFFFFB needs all 32, and 250 is
  // packed once in 8 bits and once in 9.
  const Case cases[] = {
      {32, 1, 1},          {1, 1, 1},          {32769, 1, 1},    {32775, 250, 8}, {32785, 250, 9},
      {40960, 0xFFFFFFFBu, 32}, {40962, 16383, 14}, {40964, 1, 1},
  };
  std::vector<uint8_t> block(16, 0);
  // A cursor counted in bits, not bytes, which both the write and the read move forward.
  int32_t position = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Rollback_InputBits(c.code), c.bits) << c.code;
    Rollback_WriteInputBits(block.data(), c.code, &position, c.value);
  }
  // 67 bits, so the values run across byte borders and take up 9 of the 16 bytes.
  EXPECT_EQ(position, 1 + 1 + 1 + 8 + 9 + 32 + 14 + 1);
  position = 0;
  // The block holds no codes or widths, so it has to be read in the order it was written; one
  // wrong width would shift all the values after it.
  for (const Case& c : cases) EXPECT_EQ(Rollback_ReadInputBits(block.data(), c.code, &position), c.value) << c.code;
  // The first bit of a multi-bit value is its most significant one, at the lowest position.
  std::vector<uint8_t> one(2, 0);
  position = 0;
  Rollback_WriteInputBits(one.data(), 32775, &position, 0x80);
  // 0x80 in eight bits has only its top bit set. That bit is written first, into bit 0 of byte 0,
  // which gives 0x01; the opposite order would give 0x80.
  EXPECT_EQ(one[0], 0x01);
}

TEST_F(RollbackGame, DefinitionsPackTheLocalKeysAndScriptsReadThemBack) {
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  ZRObjectBase* def = NewStruct();
  // A label may list several codes. Each takes its own bit in the packed input, and the label
  // reads 1 when one of them is down.
  RefCountedArray* keys = Array_NewWithLength(2);
  RValue_FromReal(&keys->items[0], 32);
  RValue_FromReal(&keys->items[1], 38);
  RValue arr;
  RValue_SetArray(&arr, keys);
  ZRObjectBase::AddValue(def, "jump", &arr, kMember);
  // Releases the local value only; the definition still reads both codes through its member below.
  RValue_Free(&arr);
  SetNum(def, "stick", 32785);
  Rollback_DefineInput(def);
  // 1 + 1 + 9 = 11 bits, rounded up to whole bytes.
  EXPECT_EQ(Rollback_InputBytesPerPlayer(), 2) << "two keys and an axis: 11 bits";
  EXPECT_NE(console.Text().find("Pushing 'jump' with keycode '38' to input definition, size 2 bits."), std::string::npos)
      << console.Text();
  // Comes after the definition, which settles how many bytes a player's input takes.
  Rollback_InitInputs(1);
  IO_OnKeyDown(32, 0, false);
  g_RunServices.ioUpdate();
  // The test plays the session's part here: the packed local keys are put in as the synchronised
  // input, and advancing makes them the current frame's input.
  Rollback_SyncedInputs() = Rollback_ReadLocalInput();
  Rollback_AdvanceInputs();
  RValue input;
  Rollback_GetInput(0, false, &input);
  EXPECT_EQ(Num(input.pObj, "jump"), 1);
  EXPECT_EQ(Num(input.pObj, "jump_pressed"), 1);
  EXPECT_EQ(Num(input.pObj, "stick"), 0) << "without a gamepad the stick is at rest: 250, read back as 0";
  // The same held key for a second frame: jump stays 1, but jump_pressed compares with the frame
  // before and falls back to 0.
  Rollback_SyncedInputs() = Rollback_ReadLocalInput();
  Rollback_AdvanceInputs();
  Rollback_GetInput(0, false, &input);
  EXPECT_EQ(Num(input.pObj, "jump"), 1);
  EXPECT_EQ(Num(input.pObj, "jump_pressed"), 0);
}

}  // namespace

namespace {

TEST_F(RollbackGame, SessionEventsPrintTheirLinesAndReachScriptsAsTheRollbackEvent) {
  CObject* hud = Obj(kHud, "oHud");
  std::vector<std::string> fired;
  On(hud, kEventOther, 78, Code([&fired](CInstance*, CInstance*) {
    RollbackState& s = Rollback_State();
    // MembersText sorts by name, so the strings compared below do not depend on the order in which
    // the parameter's members were added.
    fired.push_back(std::to_string(s.eventId) + MembersText(s.eventParam, 0));
  }));
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  SessionListener* listener = Rollback_GetListener();
  // Delivers an event straight to the listener without a session. What a, b and c mean depends on
  // the code: for chat they begin with sender and receiver, for synchronizing they are player,
  // count and total.
  auto send = [&](int32_t code, int32_t a, int32_t b, int32_t c, const char* tail = nullptr) {
    SessionEvent e;
    e.code = code;
    e.u.fields.a = a;
    e.u.fields.b = b;
    e.u.fields.c = c;
    if (tail != nullptr) std::snprintf(e.Tail(), 200, "%s", tail);
    listener->OnEvent(e);
  };
  // An entry without a live instance, so that the disconnect has something to remove but nothing
  // to destroy.
  Rollback_State().playerInstances[3] = -1;
  send(kEventChat, 1, 5, 0, "gg");
  // A receiver of -1 means everyone.
  send(kEventChat, 1, -1, 0, "hi all");
  send(kEventSynchronizing, 2, 2, 4);
  send(kEventDisconnected, 3, 0, 0);
  send(kEventRunning, 0, 0, 0);
  const std::string& text = console.Text();
  EXPECT_NE(text.find("Received chat message from player 1 to 5: \"gg\".\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Received chat message from player 1 to everyone: \"hi all\".\n"), std::string::npos);
  EXPECT_EQ(text.find("Synchronizing with player"), std::string::npos) << "count 2 prints nothing";
  EXPECT_NE(text.find("Disconnected from player 3.\n"), std::string::npos);
  EXPECT_EQ(Rollback_State().playerInstances.count(3), 0u) << "the entry goes, nothing is destroyed";
  // Five events were sent: two chats, the synchronizing one, the disconnect and the running one.
  // The synchronizing event reaches scripts even though it printed nothing.
  ASSERT_EQ(fired.size(), 4u) << "the running event fires no script event";
  EXPECT_EQ(fired[0], "1013 from=1 message=\"gg\" to=5");
  EXPECT_EQ(fired[2], "1001 count=2 player_id=2 total=4");
  EXPECT_EQ(fired[3], "1004 player_id=3");
  send(kEventGameFull, 0, 0, 0);
  EXPECT_TRUE(Rollback_State().ended);
}

TEST_F(RollbackGame, AvatarsAreReadyOnceEveryPlayerHasAnAvatarLargerThanAPixel) {
  Build({Rec(kHud, 100001, 0, 0)});
  SessionListener* listener = Rollback_GetListener();
  RollbackState& s = Rollback_State();
  // Avatars are waited for only before the start; once running is set the answer is true whatever
  // the sprites are, as checked further down.
  s.running = false;
  s.playerInstances[0] = -1;
  EXPECT_FALSE(listener->AvatarsReady()) << "no player info yet";
  s.playerInfo[0].avatarSprite = Sprite_AddEmpty();
  EXPECT_FALSE(listener->AvatarsReady()) << "a 1 x 1 sprite is no avatar yet";
  Sprite_Delete(s.playerInfo[0].avatarSprite);
  s.playerInfo[0].avatarSprite = Rollback_MakeAvatarPlaceholder();
  EXPECT_TRUE(listener->AvatarsReady());
  // The player info keeps the index of the deleted sprite, so a set index is not enough: the
  // listener must find the sprite itself.
  Sprite_Delete(s.playerInfo[0].avatarSprite);
  EXPECT_FALSE(listener->AvatarsReady()) << "the avatar sprite does not exist";
  s.running = true;
  EXPECT_TRUE(listener->AvatarsReady());
  s.running = false;
  // Dropped here because the index no longer names a sprite and TearDown frees the avatars it
  // still finds recorded.
  s.playerInfo.clear();
  s.playerInstances.clear();
}

TEST_F(RollbackGame, TheServerEndingTheGameTurnsMultiplayerModeOff) {
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  // Switched on directly, with no session, so the event alone must switch it off.
  Rollback_SetMultiplayerMode(true);
  ASSERT_TRUE(Collision_RollbackMode());
  SessionEvent e;
  e.code = kEventServerEnded;
  // For this event the text starts at the beginning of the payload, not in the tail that chat
  // uses.
  std::snprintf(e.u.bytes, 64, "%s", "bye");
  Rollback_GetListener()->OnEvent(e);
  EXPECT_FALSE(Collision_RollbackMode());
  EXPECT_TRUE(Rollback_State().ended);
  EXPECT_NE(console.Text().find("The game has ended. Error: bye\n"), std::string::npos) << console.Text();
}

TEST_F(RollbackGame, StatesDeflateAndInflateBackThroughTheListener) {
  SessionListener* listener = Rollback_GetListener();
  std::vector<uint8_t> state(4000);
  for (size_t k = 0; k < state.size(); ++k) state[k] = static_cast<uint8_t>(k % 7);
  uint8_t* packed = nullptr;
  int32_t packedSize = 0;
  // The listener allocates the output and hands it over; both buffers made in this test go back
  // through FreeState.
  ASSERT_TRUE(listener->CompressState(state.data(), 4000, &packed, &packedSize));
  EXPECT_GT(packedSize, 0);
  EXPECT_LT(packedSize, 400) << "a repeating state packs small";
  uint8_t* back = nullptr;
  int32_t backSize = 0;
  ASSERT_TRUE(listener->DecompressState(packed, packedSize, &back, &backSize));
  ASSERT_EQ(backSize, 4000);
  EXPECT_EQ(std::vector<uint8_t>(back, back + backSize), state);
  listener->FreeState(back);
  // Nothing to pack, and bytes that are not a deflated stream, give nothing.
  uint8_t* none = nullptr;
  // Starts at 7 to show that a failure writes 0 and does not just leave the size alone.
  int32_t noneSize = 7;
  EXPECT_FALSE(listener->CompressState(state.data(), 0, &none, &noneSize));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noneSize, 0);
  EXPECT_FALSE(listener->DecompressState(state.data(), 100, &none, &noneSize));
  EXPECT_EQ(none, nullptr);
  listener->FreeState(packed);
}

TEST_F(RollbackGame, AStateDumpPrintsItsBytes32ALine) {
  Build({Rec(kHud, 100001, 0, 0)});
  test_common::RecordingConsole console;
  // One byte more than a line holds, so the dump has to break after 32 and put the last one on a
  // line of its own.
  std::vector<uint8_t> bytes(33, 0xAB);
  Rollback_GetListener()->LogGameState("state-original.log", bytes.data(), 33);
  const std::string& text = console.Text();
  std::string full;
  for (int k = 0; k < 32; ++k) full += "ab ";
  // Each byte is two hex digits and a space, so a space also stands before each line break.
  EXPECT_NE(text.find(full + "\n" + "ab \n--------------------------\n"), std::string::npos) << text;
  EXPECT_NE(text.find("** state summary **"), std::string::npos);
}

TEST_F(RollbackGame, PlayerPreferencesTravelInTheValueFormat) {
  CObject* ship = Obj(kShip, "oShip");
  (void)ship;
  Build({Rec(kHud, 100001, 0, 0)});
  ZRObjectBase* prefs = NewStruct();
  SetNum(prefs, "colour", 3);
  ZRObjectBase::AddString(prefs, "name", "ace", kMember);
  RValue v;
  RValue_FromObject(&v, prefs);
  // Has to come before the game is created; afterwards the call is refused.
  EXPECT_EQ(Call("rollback_use_player_prefs", {v}), "");
  EXPECT_EQ(Call("rollback_define_player", {N(kShip)}), "");
  EXPECT_EQ(Call("rollback_create_game", {N(2)}), "");
  Call("rollback_start_game");
  Frames(1);
  ASSERT_TRUE(Rollback_State().running);
  RValue got;
  // Only one set was given, yet player 1 has it too: in the sync test both players are local.
  EXPECT_EQ(Call("rollback_get_player_prefs", {N(1)}, &got), "");
  ASSERT_EQ(RValue_Kind(got), VALUE_OBJECT);
  EXPECT_EQ(Num(got.pObj, "colour"), 3);
  EXPECT_EQ(std::string(RValue_StringText(Member(got.pObj, "name"))), "ace");
  CInstance* player = Instance_Find(Rollback_State().playerInstances[1]);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(Num(Member(player, "player_prefs")->pObj, "colour"), 3);
  // Preferences that do not fit a record are refused.
  RefCountedArray* big = Array_NewWithLength(200);
  RValue arr;
  RValue_SetArray(&arr, big);
  Rollback_State().running = false;
  EXPECT_NE(Call("rollback_set_player_prefs", {arr}).find("more than the 800 a player may send"), std::string::npos);
  RValue_Free(&arr);
}

}  // namespace

namespace {

TEST_F(RollbackGame, AMockDefinitionSteersAnotherLocalPlayerFromThisKeyboard) {
  Build({Rec(kHud, 100001, 0, 0)});
  ZRObjectBase* mock = NewStruct();
  SetNum(mock, "right", 68);  // D steers player 1
  RValue def;
  RValue_FromObject(&def, mock);
  EXPECT_EQ(Call("rollback_define_mock_input", {N(1), def}), "");
  // Random input is on as well, so the value read for player 1 must still be the real key.
  Call("rollback_use_random_input", {test_common::Bool(true)});
  EXPECT_EQ(Call("rollback_create_game", {N(2)}), "");
  Frames(1);
  IO_OnKeyDown(68, 0, false);
  // The key state is rolled over by hand and no frame runs, so the synchronised input cannot know
  // about D yet; a 1 below can only come from the keyboard.
  g_RunServices.ioUpdate();
  RValue input;
  EXPECT_EQ(Call("rollback_get_input", {N(1)}, &input), "");
  RValue* right = Member(input.pObj, "right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(RValue_Kind(*right), VALUE_BOOL) << "the live keyboard, not the synchronised bytes";
  EXPECT_EQ(right->val, 1.0);
  EXPECT_EQ(Member(input.pObj, "right_pressed")->val, 1.0);
  // Player 0 shows the contrast: its values come out of the packed input and are reals, not
  // booleans.
  EXPECT_EQ(Call("rollback_get_input", {N(0)}, &input), "");
  EXPECT_EQ(RValue_Kind(*Member(input.pObj, "right")), VALUE_REAL) << "player 0 has no mock definition";
}

}  // namespace

namespace {

TEST_F(RollbackGame, DrawingDrawsItsOwnRandomNumbersAndTheStartEventComesOnce) {
  CObject* ship = Obj(kShip, "oShip");
  On(ship, kEventStep, 0, Code([](CInstance* self, CInstance*) {
    if (Member(self, "player_id") == nullptr) return;
    // The number is kept in a member and added to the position, so a different draw in the
    // repeated run would show up in the checksum.
    SetNum(self, "roll", Random_Next32() % 1000);
    self->m_x += static_cast<float>(Num(self, "roll"));
  }));
  // The number is thrown away, but taking it would shift the simulation's sequence if the two
  // shared one.
  On(ship, kEventDraw, 0, Code([](CInstance*, CInstance*) { Random_Next32(); }));
  CObject* hud = Obj(kHud, "oHud");
  std::vector<std::string> starts;
  On(hud, kEventOther, 77, Code([&starts](CInstance*, CInstance*) {
    RollbackState& s = Rollback_State();
    starts.push_back(std::to_string(s.eventId) + MembersText(s.eventParam, 0));
  }));
  Build({Rec(kHud, 100001, 0, 0)});
  g_RunState.presentFlag = true;
  Call("rollback_define_player", {N(kShip)});
  Call("rollback_create_game", {N(2)});
  testing::internal::CaptureStderr();
  // The start event must come once over all twelve frames, although the sync test runs frames
  // again.
  Frames(12);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Checksum for frame"), std::string::npos)
      << "a draw that takes random numbers does not change what the simulation draws\n" << err;
  ASSERT_EQ(starts.size(), 1u);
  // ValueText has no case for this kind and prints its number, so the check covers that
  // first_start and late_join are there, not what they hold.
  EXPECT_EQ(starts[0], "0 first_start=kind13 late_join=kind13 num_players=2 player_id=0");
  // Without this the test would also pass if the ships never ran their step.
  EXPECT_NE(Players()[0]->m_x, 0.0f) << "the step did draw numbers";
  EXPECT_TRUE(g_RandomSeedReadOnly == false) << "the seed is writable again outside the simulation";
}

}  // namespace
