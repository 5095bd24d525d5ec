// The framework tests' fixture: the real game under the test harness, moved to
// one room with everything but the framework objects a test names deactivated,
// so the cursor and the scripts run against a known view and known globals.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace framework_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::RecordedCall;
using game_test::Value;

// A text value (spelled out where a list of arguments mixes texts and numbers).
inline Value Text(const char* text) { return Value(text); }

// Room indices of the game.
enum Room {
  rmBoot = 0,
  rmSplash1 = 1,
  rmMainMenu = 4,
  rmMap = 6,
  rmArena = 7,
  rmSettings = 8,
  rmCredits = 15,
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start(Options())) << h_.Error();
    // Three equipped parts with known pictures: the cursor draws them in the menu
    // rooms. Copies of catalogue records, so that whatever else reads the
    // equipped parts (the hub's stat chips) finds every field a part has.
    const Value parts = h_.Call("array_create", {3, 0});
    for (int i = 0; i < 3; ++i) {
      const Value part = h_.Call("variable_clone", {h_.Global("AllItems", i)});
      h_.Call("variable_struct_set", {part, Text("sprite"), 12 + i});
      h_.Call("array_set", {parts, i, part});
    }
    h_.SetGlobal("ActivePart", parts);
  }
  void TearDown() override {
    EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
    h_.Stop();
  }
  virtual HarnessOptions Options() const { return {}; }

  // Goes to `room` and deactivates every instance but those of `keep`: what
  // other parts of the game do in their events stays out of the test.
  void EnterRoom(int room, std::initializer_list<const char*> keep = {"objMouse", "objInputController"}) {
    if (h_.Room() != room) {
      h_.Call("room_goto", {room});
      ASSERT_TRUE(h_.RunUntilRoom(room, 10)) << "room " << room;
    }
    h_.Call("instance_deactivate_all", {Value::Bool(false)});
    for (const char* object : keep) h_.Call("instance_activate_object", {h_.Object(object)});
  }

  CInstance* Mouse() { return h_.Find("objMouse"); }
  void SetUsingController(bool on) {
    h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(on));
  }
  // The first view's camera.
  Value Camera() { return h_.Call("view_get_camera", {0}); }
  // A struct's member.
  double Member(const Value& s, const char* name) { return h_.Call("variable_struct_get", {s, Text(name)}).Real(); }

  // The recorded calls of one built-in, in order.
  std::vector<const RecordedCall*> CallsOf(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : h_.Calls())
      if (c.name == name) out.push_back(&c);
    return out;
  }

  GameHarness h_;
};

}  // namespace framework_test
