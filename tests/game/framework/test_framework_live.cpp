// The live-reload add-on's interface in its fallback form, in the running game:
// obj_hotwick stays unique, the deactivation hooks never leave it deactivated,
// and the functions that pass on to a built-in do what the built-in does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kSplash2 = 2;

class LiveReload : public ::testing::Test {
 protected:
  void SetUp() override {
    HarnessOptions o;
    // What the game's start sets before the first room's start events read it.
    o.beforeFirstRoom = [this] {
      game_.SetGlobal("DebugMode", 0);
      game_.SetGlobal("Volume_Music", 0.5);
      game_.SetGlobal("Volume_SFX", 0.5);
    };
    ASSERT_TRUE(game_.Start(o)) << game_.Error();
  }

  int FallbackLines() const {
    int n = 0;
    for (const std::string& l : game_.Console())
      if (l.rfind("[Hotwick][", 0) == 0) ++n;
    return n;
  }

  GameHarness game_;
};

// A second obj_hotwick destroys itself at creation, before it calls live_init:
// the first one stays and nothing more is logged.
TEST_F(LiveReload, ASecondHotwickDestroysItselfAtCreation) {
  ASSERT_EQ(game_.Count("obj_hotwick"), 1);
  CInstance* first = game_.Find("obj_hotwick");
  EXPECT_EQ(FallbackLines(), 2);
  game_.Create(game_.Object("obj_hotwick"), 0, 0, 0);
  game_.Step();
  EXPECT_EQ(game_.Count("obj_hotwick"), 1);
  EXPECT_EQ(game_.Find("obj_hotwick"), first);
  EXPECT_EQ(FallbackLines(), 2);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// Each hook deactivates what its built-in does and then brings obj_hotwick back;
// the caller (the cursor) keeps running where the not-me flag says so.
TEST_F(LiveReload, TheDeactivationHooksLeaveHotwickActive) {
  // The controllers carry the layer of the first room into every room.
  const Value layer = game_.Var(game_.Find("objMouse"), "layer");
  struct Case {
    const char* hook;
    std::vector<Value> args;
    int mouse;    // objMouse instances active afterwards
    int control;  // objControl instances active afterwards
  } cases[] = {
      {"instance_deactivate_all_hook", {Value::Bool(true)}, 1, 0},
      {"instance_deactivate_all_hook", {Value::Bool(false)}, 0, 0},
      {"instance_deactivate_object_hook", {game_.Object("obj_hotwick")}, 1, 1},
      {"instance_deactivate_object_hook", {game_.Object("objControl")}, 1, 0},
      {"instance_deactivate_layer_hook", {layer}, 0, 0},
      {"instance_deactivate_region_hook", {-100, -100, 5000, 5000, true, true}, 1, 0},
  };
  for (const Case& c : cases) {
    CInstance* mouse = game_.Find("objMouse");
    ASSERT_NE(mouse, nullptr);
    game_.Call(c.hook, c.args, mouse);
    EXPECT_EQ(game_.Count("obj_hotwick"), 1) << c.hook << " " << c.args[0].Describe();
    EXPECT_EQ(game_.Count("objMouse"), c.mouse) << c.hook << " " << c.args[0].Describe();
    EXPECT_EQ(game_.Count("objControl"), c.control) << c.hook << " " << c.args[0].Describe();
    game_.Call("instance_activate_all");
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// The functions that pass on to a built-in: room_goto_live changes the room,
// live_method binds as method does, live_throw_error raises the message.
TEST_F(LiveReload, TheForwardingFunctionsDoWhatTheirBuiltInDoes) {
  CInstance* mouse = game_.Find("objMouse");
  const Value bound = game_.Call("live_method", {game_.Id(mouse), game_.Global("live_update")});
  EXPECT_EQ(game_.Call("live_method_get_self", {bound}).Real(), game_.Id(mouse));
  EXPECT_TRUE(game_.Call("live_defcall", {"anything", 1, 2}).Describe() == "false");
  game_.Call("live_throw_error", {"the reload failed"});
  ASSERT_EQ(game_.ScriptErrors().size(), 1u);
  EXPECT_NE(game_.ScriptErrors()[0].find("the reload failed"), std::string::npos) << game_.ScriptErrors()[0];
}

TEST_F(LiveReload, RoomGotoLiveGoesToTheRoom) {
  game_.Call("room_goto_live", {kSplash2});
  EXPECT_TRUE(game_.RunUntilRoom(kSplash2, 5));
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

}  // namespace
