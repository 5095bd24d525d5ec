// The running game for the shop tests: booted through the harness, a run set
// up, the hub room entered, and the shop or customisation page opened.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace shop_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmMap = 6, kRmLanguage = 14;

// A box on the screen, in GUI pixels.
struct Box {
  double left, top, right, bottom;
};
// Whether two boxes share more than `slack` pixels both ways.
inline bool Cross(const Box& a, const Box& b, double slack = 0) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > slack &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > slack;
}

class ShopGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (game_.Started()) { EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front(); }
    game_.Stop();
  }

  void Boot(HarnessOptions options = {}) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
  }

  // Booted without sound in a window of the given size (the GUI's pixels then
  // are the window's at 1920 x 1080).
  void BootInWindow(int width, int height, HarnessOptions options) {
    options.audio = false;
    Boot(options);
    game_.Call("window_set_size", {width, height});
    game_.Step(2);
  }
  void BootInWindow(int width, int height, bool video) {
    HarnessOptions o;
    o.video = video;
    BootInWindow(width, height, o);
  }

  // The sprite calls and the texts of every frame from here on; Frame() runs
  // one frame with only its own kept.
  void RecordDrawing() {
    game_.RecordCalls({"draw_sprite_ext"});
    game_.RecordTexts(true);
  }
  void Frame() {
    game_.ClearCalls();
    game_.ClearTexts();
    game_.Step(1);
  }
  double Sprite(const char* name) { return game_.Call("asset_get_index", {Value(name)}).Real(); }
  // Where `sprite` was drawn in the last frame at least `alpha` strong: its box
  // by its size, origin and scales (unturned).
  std::vector<Box> Unturned(double sprite, double alpha = 0.9) {
    std::vector<Box> out;
    const double w = game_.Call("sprite_get_width", {sprite}).Real(), h = game_.Call("sprite_get_height", {sprite}).Real();
    const double ox = game_.Call("sprite_get_xoffset", {sprite}).Real(),
                 oy = game_.Call("sprite_get_yoffset", {sprite}).Real();
    for (const auto& c : game_.Calls()) {
      if (c.frame != game_.Frame() || c.args.size() < 9 || c.args[0].Real() != sprite || c.args[8].Real() < alpha) continue;
      const double xs = std::fabs(c.args[4].Real()), ys = std::fabs(c.args[5].Real());
      const double x = c.args[2].Real() - ox * xs, y = c.args[3].Real() - oy * ys;
      out.push_back({x, y, x + w * xs, y + h * ys});
    }
    return out;
  }

  // A fresh run on day 3 with `funds`, the hub entered; `page` opened and its
  // elements given time to fade in and set themselves up.
  void Enter(double funds = 100, double page = 0, HarnessOptions options = {}) {
    if (!game_.Started()) Boot(options);
    game_.Call("new_run_resets");
    game_.SetGlobal("RunNumber", 2);
    game_.SetGlobal("Time_Day", 3);
    game_.SetGlobal("Time_Period", 0);
    game_.SetGlobal("Time_Total_Period", 7);
    game_.SetGlobal("Funds", funds);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("MenuNum", 0);
    game_.SetGlobal("Inactive", 0);
    game_.Call("room_goto", {kRmMap});
    ASSERT_TRUE(game_.RunUntilRoom(kRmMap, 10)) << "room " << game_.Room();
    game_.Step(2);
    Open(page);
  }

  void Open(double page) {
    game_.SetGlobal("MenuNum", page);
    game_.Step(20);
  }

  CInstance* Find(const char* object, int n = 0) { return game_.Find(object, n); }
  std::vector<CInstance*> All(const char* object) { return game_.All(game_.Object(object)); }
  // The placed instance of `object` whose partNum is `part` (and statType `stat`).
  CInstance* WithPart(const char* object, double part, double stat = -1) {
    for (CInstance* i : All(object))
      if (Var(i, "partNum") == part && (stat < 0 || Var(i, "statType") == stat) &&
          game_.Var(i, "object_index").Real() == game_.Object(object))
        return i;
    return nullptr;
  }
  double Var(CInstance* i, const char* name) { return game_.VarReal(i, name); }
  std::string Text(CInstance* i, const char* name) { return game_.Var(i, name).Text(); }
  double G(const char* name, int32_t index = game_test::kNoIndex) { return game_.GlobalReal(name, index); }
  std::string Loc(const char* key) { return game_.Call("get_loc", {Value(key)}).Text(); }
  void UserEvent(CInstance* i, int n) { game_.Call("event_user", {n}, i); }
  // Part records by their place in the catalogue (AllItems; records compare by
  // identity, so the place names the record).
  Value Item(int index) { return game_.Global("AllItems")[index]; }
  int Index(const Value& part) {
    return static_cast<int>(game_.Call("array_get_index", {game_.Global("AllItems"), part}).Real());
  }
  int Equipped(int slot) { return Index(game_.Global("ActivePart")[slot]); }
  int Named(const char* global) { return Index(game_.Global(global)); }
  void SetOwned(int index, double n) {
    // The record is shared with AllItems: set through a script call on the element.
    game_.Call("variable_struct_set", {Item(index), "inventoryNum", n});
  }
  double Owned(int index) { return Item(index).Member("inventoryNum").Real(); }
  bool HasTag(int index, double tag) { return game_.Call("ItemHasAttribute", {Item(index), tag}).Real() > 0.5; }
  // Every catalogue place whose part carries `tag`.
  std::vector<int> WithTag(double tag) {
    std::vector<int> out;
    const int n = game_.Global("AllItems").Length();
    for (int i = 0; i < n; ++i)
      if (HasTag(i, tag)) out.push_back(i);
    return out;
  }

  // Whether the achievement with this store key has been completed.
  bool Achieved(const std::string& key) {
    CInstance* controller = Find("objAchievementController");
    if (controller == nullptr) return false;
    const Value records = game_.Var(controller, "achievements");
    for (int i = 0; i < records.Length(); ++i)
      if (records[i].Member("steamApiKey").Text() == key) return records[i].Member("achieved").Real() > 0.5;
    return false;
  }

  GameHarness game_;
};

}  // namespace shop_test
