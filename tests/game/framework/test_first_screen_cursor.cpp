// The pointer on the first screen: the desktop's cursor stays hidden over the
// window, and the game's own pointer looks as it does in every later room (from
// the start-up rooms on the cursor wears the battle sprite and keeps it).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace framework_test {
namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;

constexpr int kLanguageRoom = 14;
constexpr double kSprCursorBattle = 206;

// The window pixels of a square of half-size r around (x, y).
std::vector<uint32_t> Patch(const GameHarness& h, int x, int y, int r) {
  std::vector<uint32_t> out;
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i) out.push_back(h.Pixel(i, j));
  return out;
}

TEST(FirstScreenCursor, HidesTheDesktopPointerAndDrawsTheLaterRoomsPointer) {
  GameHarness h;
  HarnessOptions o;
  o.video = true;
  o.audio = false;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  ASSERT_TRUE(h.RunUntilRoom(kLanguageRoom, 10));
  h.Call("window_set_size", {1920, 1080});
  // An empty stretch of the language screen; still for the trailing top to arrive.
  constexpr int kX = 300, kY = 300, kR = 16;
  h.MouseMove(kX, kY);
  h.Step(30);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  const std::vector<uint32_t> first = Patch(h, kX, kY, kR);
  // Something is drawn at the point: the pointer, not the bare background.
  const uint32_t background = h.Pixel(kX + 200, kY);
  int drawn = 0;
  for (uint32_t p : first) drawn += p != background;
  EXPECT_GT(drawn, 50);

  CInstance* mouse = h.Find("objMouse");
  ASSERT_NE(mouse, nullptr);
  h.SetVar(mouse, "sprite_index", kSprCursorBattle);
  h.Step(1);
  EXPECT_EQ(Patch(h, kX, kY, kR), first) << "the first screen's pointer differs from the later rooms'";
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

}  // namespace
}  // namespace framework_test
