// The running game for the part, ability and aura tests: booted through the
// harness, in the arena room, with helpers to make records, arrays and tops and
// to read struct members.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace parts_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmArena = 7, kRmLanguage = 14;
constexpr int32_t kNoone = -4;

inline Value Of(const kvl::Value& v) { return Value::Of(v.v); }
inline kvl::Value K(const Value& v) { return kvl::Value(v.v); }

// A text value (made from undefined, as the harness's own helpers do).
inline Value S(const std::string& text) {
  Value v;
  RValue_SetStringCopy(&v.v, text.c_str());
  return v;
}

inline Value Arr(std::initializer_list<double> items) {
  kvl::Value a = kvl::MakeArray(0);
  int32_t i = 0;
  for (double d : items) a.SetAt(i++, kvl::Value(d));
  return Of(a);
}

// The same object (records, arrays, methods compare by identity).
// A whole number of 64 bits, the kind the game's plain-number lines leave to
// the values' lines.
inline Value Whole(int64_t n) {
  Value v;
  v.v.v64 = n, v.v.flags = 0, v.v.kind = VALUE_INT64;
  return v;
}
inline bool Same(const Value& a, const Value& b) { return a.Kind() == b.Kind() && a.v.pObj == b.v.pObj; }

class PartsGame : public ::testing::Test {
 protected:
  void SetUp() override { Boot({}); }
  void TearDown() override { game_.Stop(); }

  void Boot(HarnessOptions options) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
  }

  // The arena room with no tops, markers or power-ups of its own: the tests
  // make the ones they need. The room's match controller stands by: the launch
  // over, the match counted as over without a result (so it neither judges,
  // spawns nor leaves the room), and its hit shake off with the setting.
  void GoToArena() {
    game_.Call("room_goto", {kRmArena});
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 10));
    if (CInstance* c = game_.Find("objFightControl")) {
      game_.SetVar(c, "timer_startMatch", 0);
      game_.SetVar(c, "matchOver", 1);
      game_.SetVar(c, "timer_endMatch", -99999);
    }
    game_.SetGlobal("Screenshake", 0);
    game_.SetGlobal("Inactive", 0);
    // The first tutorial hint the controller showed goes too: it holds the freeze.
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objPowerUp", "objBladeAura",
                          "objHUD_TutorialText"})
      game_.Call("instance_destroy", {game_.Object(o)});
    game_.Step(1);
  }

  Value Member(const Value& s, const char* name) { return game_.Call("variable_struct_get", {s, S(name)}); }
  double MemberReal(const Value& s, const char* name) { return Member(s, name).Real(); }
  void SetMember(const Value& s, const char* name, const Value& v) { game_.Call("variable_struct_set", {s, S(name), v}); }
  Value At(const Value& array, int i) { return game_.Call("array_get", {array, i}); }
  int Length(const Value& array) { return static_cast<int>(game_.Call("array_length", {array}).Real()); }
  Value Global(const std::string& name) { return game_.Global(name); }
  // The variable of two instances holds the same kind and the same bits.
  void ExpectSameBits(CInstance* a, CInstance* b, const char* name) {
    const Value va = game_.Var(a, name), vb = game_.Var(b, name);
    EXPECT_EQ(va.Kind(), vb.Kind()) << name;
    uint64_t bitsA, bitsB;
    std::memcpy(&bitsA, &va.v.val, sizeof bitsA);
    std::memcpy(&bitsB, &vb.v.val, sizeof bitsB);
    EXPECT_EQ(bitsA, bitsB) << name << ": " << va.Describe() << " against " << vb.Describe();
  }
  Value CallScript(const std::string& name, std::initializer_list<Value> args = {}, CInstance* self = nullptr) {
    return game_.Call(name, args, self);
  }

  // A part record with these tags and stat bonuses (and the icon the tests look for).
  Value MakePart(std::vector<double> tags, double weight = 3, double balance = 0, double accel = 0, double spin = 0,
                 double icon = 58) {
    kvl::Value part = kvl::MakeStruct();
    kvl::Value list = kvl::MakeArray(0);
    for (size_t i = 0; i < tags.size(); ++i) list.SetAt(static_cast<int32_t>(i), kvl::int64(tags[i]));
    part.Set(kvl::var::itemAttributes, list);
    part.Set(kvl::var::abilitySprite, icon);
    part.Set(kvl::var::add_weightGrams, weight);
    part.Set(kvl::var::add_balance, balance);
    part.Set(kvl::var::add_accel, accel);
    part.Set(kvl::var::add_topSpin, spin);
    part.Set(kvl::var::inventoryNum, 0);
    part.Set(kvl::var::sprite, kvl::sprPart_ARing_1);  // the tops draw their slices with it
    return Of(part);
  }

  GameHarness game_;
};

}  // namespace parts_test
