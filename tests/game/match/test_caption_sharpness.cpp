// A large caption at 1920x1080 is as sharp as the same text drawn with a font
// made at the size it is shown: the game-over caption, drawn about six times its
// font's size, is measured by how many pixels its glyphs' edges take to go from
// the background to the text, against the same caption drawn with a font of
// that size at a scale of about one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmLanguage = 14;

struct Edges {
  int crossings = 0;
  double meanWidth = 0;  // pixels between 10% and 90% of the way from background to text
};

class CaptionSharpness : public test_common::WorkFolderTest {
 protected:
  // A failing run keeps its two screenshots to look at.
  void TearDown() override {
    h_.Stop();
    if (!HasFailure()) WorkFolderTest::TearDown();
  }

  // The last frame as luminance, row by row (read back once).
  std::vector<double> Frame() {
    int32_t w = h_.FrameWidth(), hh = h_.FrameHeight();
    uint32_t format = 0;
    uint8_t* pixels = GR_D3D_ReadFrameTarget(0, 0, &w, &hh, &format);
    std::vector<double> out;
    if (pixels == nullptr) return out;
    EXPECT_EQ(format, static_cast<uint32_t>(kTexFmtRGBA8));
    out.resize(static_cast<size_t>(w) * hh);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = 0.299 * pixels[i * 4] + 0.587 * pixels[i * 4 + 1] + 0.114 * pixels[i * 4 + 2];
    MemoryManager::Free(pixels);
    return out;
  }

  // Draws the game-over caption on a screen emptied of everything else, then
  // measures its edges down every column: how far each pixel is from the empty
  // screen toward white, and how many pixels each crossing of the edge takes.
  Edges Caption(const std::string& shot) {
    h_.Step(2);
    const std::vector<double> empty = Frame();
    const Value id = h_.Call("instance_create_depth", {960, 540, -1000, h_.Call("asset_get_index", {"objGameOver"})});
    EXPECT_GE(id.Real(), 0);
    // A font added at run time renders its glyphs as a text first needs them:
    // the second frame draws them all in place.
    h_.Step(2);
    h_.Screenshot((work_ / shot).string());
    const std::vector<double> drawn = Frame();
    EXPECT_EQ(drawn.size(), empty.size());
    if (drawn.size() != empty.size()) return {};
    h_.Call("instance_destroy", {id});
    const int w = h_.FrameWidth(), hh = h_.FrameHeight();
    Edges e;
    double total = 0;
    for (int x = 0; x < w; ++x) {
      int last = 0;  // the last pixel clear of the edge: 1 outside the glyph, 2 inside
      int run = 0;   // edge pixels since
      for (int y = 0; y < hh; ++y) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const double room = 255 - empty[i];
        if (room < 100) {  // too light a background to tell the text from it
          last = run = 0;
          continue;
        }
        const double a = (drawn[i] - empty[i]) / room;
        const int side = a <= 0.1 ? 1 : a >= 0.9 ? 2 : 0;
        if (side == 0) {
          ++run;
          continue;
        }
        if (last != 0 && side != last) {
          total += run;
          ++e.crossings;
        }
        last = side;
        run = 0;
      }
    }
    e.meanWidth = e.crossings > 0 ? total / e.crossings : 0;
    return e;
  }

  GameHarness h_;
};

TEST_F(CaptionSharpness, TheGameOverCaptionIsAsSharpAsTheTextDrawnAtItsSize) {
  HarnessOptions o;
  o.video = true;
  // The reference font is read from the game's save area, as font_add reads.
  o.saveDir = (work_ / "save").string();
  std::filesystem::create_directories(o.saveDir);
  std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  work_ / "save" / "DejaVuSans-Bold.ttf");
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  ASSERT_TRUE(h_.RunUntilRoom(kRmLanguage, 30));
  h_.Call("window_set_size", {1920, 1080});
  h_.Step(2);
  h_.Call("instance_deactivate_all", {Value::Bool(true)});
  const Edges large = Caption("large.png");

  // The same caption with a font made at the size it is shown: a bold sans face
  // at the caption's height, so that the object's own scale comes out near 1.
  const Value popup = h_.Global("fnt1");
  h_.Call("draw_set_font", {popup});
  const double scale = 1920 / h_.Call("string_width", {h_.Call("string_upper", {h_.Call("get_loc", {"gameOver"})})}).Real();
  const Value big = h_.Call("font_add", {"DejaVuSans-Bold.ttf", std::round(30 * scale * 0.7),
                                         Value::Bool(false), Value::Bool(false), 32, 127});
  ASSERT_GE(big.Real(), 0);
  const Value dict = h_.Global("FontDict");
  h_.Call("variable_struct_set", {dict, h_.Call("font_get_name", {big}),
                                  h_.Call("variable_struct_get", {dict, h_.Call("font_get_name", {popup})})});
  h_.SetGlobal("fnt1", big);
  const Edges reference = Caption("reference.png");
  h_.SetGlobal("fnt1", popup);

  std::printf("caption edge %.2f px over %d crossings; the text drawn at its size %.2f px over %d\n", large.meanWidth,
              large.crossings, reference.meanWidth, reference.crossings);
  ASSERT_GT(large.crossings, 200);
  ASSERT_GT(reference.crossings, 200);
  EXPECT_LE(large.meanWidth, reference.meanWidth * 1.5 + 1.0)
      << "the caption's edges take " << large.meanWidth << " pixels, the text drawn at its size " << reference.meanWidth
      << " (see " << work_.string() << ")";
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

}  // namespace
