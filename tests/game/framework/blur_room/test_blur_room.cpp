// The blur in the real game: the main menu's pause-blur layer (a Gaussian blur
// effect layer from the room data, intensity 0.6) shown by the game controller
// while a menu freezes the game, drawn, and let go with the room, through the
// whole runner on the built data file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kMainMenu = 4, kSettings = 8;

// How much neighbouring pixels differ along the rows of a band of a screenshot
// (every fourth row, from column x0 on): a blur lowers it. -1 when the file does
// not read.
double Edges(const std::string& png, int y0, int y1, int x0 = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return -1;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return -1;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  double sum = 0;
  for (int y = y0; y < y1 && y < h; y += 4)
    for (int x = x0; x + 1 < w; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(px[(static_cast<size_t>(y) * w + x) * 4 + c] - px[(static_cast<size_t>(y) * w + x + 1) * 4 + c]);
  return sum;
}

int CallsOf(const GameHarness& h, const std::string& name) {
  int n = 0;
  for (const auto& c : h.Calls()) n += c.name == name ? 1 : 0;
  return n;
}

TEST(BlurRoom, ThePauseBlurLayerBlursTheMenuUntilTheRoomEnds) {
  GameHarness h;
  HarnessOptions o;
  o.video = true;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.SetGlobal("Blur", 1);  // the blur setting on: the room start keeps the blur layers' effects
  h.Call("room_goto", {kMainMenu});
  ASSERT_TRUE(h.RunUntilRoom(kMainMenu, 600));
  h.Step(2);
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string sharpFile = (dir / "spd_blur_room_sharp.png").string();
  ASSERT_TRUE(h.Screenshot(sharpFile));
  // The room behind the menu (poppers and the showcase top, in frame pixels),
  // above the rank bar and the next-unlock word: the menu's buttons, rank bar and
  // texts are GUI elements drawn over the blur.
  const int y0 = h.FrameHeight() / 4, y1 = h.FrameHeight() * 5 / 8, x0 = h.FrameWidth() * 2 / 3;
  const double sharp = Edges(sharpFile, y0, y1, x0);
  ASSERT_GT(sharp, 0) << "the menu draws something";

  h.RecordCalls({"surface_create", "surface_free", "show_debug_message"});
  // A menu freezing the game: the game controller shows the pause blur.
  h.SetGlobal("MenuNum", 1);
  h.SetGlobal("Inactive", 600);
  h.Step(3);
  EXPECT_TRUE(h.Call("layer_get_visible", {"shd_PauseBlur"}).Real() > 0.5);
  const std::string blurredFile = (dir / "spd_blur_room_blurred.png").string();
  ASSERT_TRUE(h.Screenshot(blurredFile));
  std::printf("blurred menu: %s\n", blurredFile.c_str());
  const double blurred = Edges(blurredFile, y0, y1, x0);
  EXPECT_LT(blurred, sharp * 0.6) << "the edges of the menu are softened";
  // Two levels of two surfaces, made once and kept from frame to frame: half the
  // application surface (rounded down), then half of that (rounded up).
  EXPECT_EQ(CallsOf(h, "surface_create"), 4);
  EXPECT_EQ(CallsOf(h, "show_debug_message"), 0);
  const Value app = h.Global("application_surface");
  const int aw = static_cast<int>(h.Call("surface_get_width", {app}).Real());
  const int ah = static_cast<int>(h.Call("surface_get_height", {app}).Real());
  ASSERT_GT(aw, 0);
  const int sizes[2][2] = {{aw / 2, ah / 2}, {(aw / 2 + 1) / 2, (ah / 2 + 1) / 2}};
  int level = 0, made = 0;
  for (const auto& c : h.Calls()) {
    if (c.name != "surface_create") continue;
    EXPECT_EQ(c.args[0].Real(), sizes[level][0]) << made;
    EXPECT_EQ(c.args[1].Real(), sizes[level][1]) << made;
    level = ++made / 2 % 2;
  }
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();

  // The room left: the effect's room end frees its surfaces.
  h.ClearCalls();
  h.Call("room_goto", {kSettings});
  ASSERT_TRUE(h.RunUntilRoom(kSettings, 600));
  EXPECT_EQ(CallsOf(h, "surface_free"), 4);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

}  // namespace
