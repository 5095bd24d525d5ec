// The overlay's bitmap text on GL (SDL's offscreen driver): a glyph's pixels are
// its image's ink, pens advance by the glyph table and to tab stops, and the
// texture groups' panel is drawn at the overlay's frame end whenever its window
// bit is set, the overlay shown or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DU_Vodire/Files/DebugOverlay/DebugFont.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct DebugFontPixels : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
    DebugOverlay_DisplayInit();
    ASSERT_NE(DebugFont_Texture(), nullptr);
  }
  void TearDown() override {
    g_TextureGroups.clear();
    DebugOverlay_Shutdown();
    g_DebugOverlay = DebugOverlayState();
    GR_D3D_End();
  }
};

bool Inked(uint32_t pixel) { return (pixel & 0xFF) > 128; }

// The frame's ink within a box, as rows of '#' and '.'.
std::vector<std::string> Picture(const std::vector<uint32_t>& frame, int x0, int y0, int w, int h) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) row += Inked(frame[static_cast<size_t>(y * kWidth + x)]) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(DebugFontPixels, AGlyphDrawsItsImageInkAtThePen) {
  static uint32_t image[kDebugFontImageWidth * kDebugFontImageHeight];
  DebugFont_Pixels(image);
  GR_D3D_BeginScene();
  GR_Draw_Clear(0xFF000000u);
  DebugOverlay_Begin2D();
  EXPECT_EQ(DebugFont_DrawText(20.6f, 30.2f, 1, 1, 0xFFFFFFFFu, "Ag", 10), 12);
  DebugOverlay_End2D();
  const std::vector<uint32_t> frame = rtest::FramePixels();
  GR_D3D_EndScene();
  for (const char c : {'A', 'g'}) {
    const DebugFontGlyph* g = DebugFont_Glyph(c);
    ASSERT_NE(g, nullptr);
    std::vector<std::string> want;
    for (int y = 0; y < g->height; ++y) {
      std::string row;
      for (int x = 0; x < g->width; ++x) row += image[(g->y + y) * kDebugFontImageWidth + g->x + x] != 0 ? '#' : '.';
      want.push_back(row);
    }
    // The pen starts at x and y truncated.
    EXPECT_EQ(Picture(frame, c == 'A' ? 20 : 26, 30, g->width, g->height), want) << c;
  }
  EXPECT_EQ(Picture(frame, 18, 28, 16, 1), std::vector<std::string>{std::string(16, '.')});
}

TEST_F(DebugFontPixels, PensAdvanceByTheTableAndToTabStops) {
  const int32_t space = DebugFont_Glyph(' ')->width, glyph = DebugFont_Glyph('A')->width;
  EXPECT_EQ(DebugFont_LineHeight(), static_cast<float>(DebugFont_Glyph('@')->height) + 2.0f);
  GR_D3D_BeginScene();
  DebugOverlay_Begin2D();
  struct Case {
    float x, xScale;
    const char* text;
    int32_t most, width;
  } cases[] = {
      {10, 1, "AB", 99, 2 * glyph},
      {10, 2, "A B", 99, 2 * (2 * glyph + space)},
      {10, 1, "\tA", 99, 64 + glyph - 10},
      {64, 1, "\tA", 99, glyph},  // a pen on a stop stays there
      {10, 1, "ABCD", 2, 2 * glyph},
      {10, 1, "A\xC8" "B", 99, 2 * glyph},  // a code beyond the table draws nothing
      {10, 1, "", 99, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DebugFont_DrawText(c.x, 50, c.xScale, 1, 0xFFFFFFFFu, c.text, c.most), c.width) << c.text;
  // Widths are the glyphs' own: no scale, no tab stops.
  EXPECT_EQ(DebugFont_TextWidth("A B", 99), static_cast<uint32_t>(2 * glyph + space));
  EXPECT_EQ(DebugFont_TextWidth("ABCD", 3), static_cast<uint32_t>(3 * glyph));
  EXPECT_EQ(DebugFont_TextWidth("\tA\xC8", 99), static_cast<uint32_t>(glyph));
  EXPECT_EQ(DebugFont_DrawShadowedText(10, 60, 0xFF000000u, 0xFFFFFFFFu, "%d%s", 4, "A"), 2 * glyph + 2);
  EXPECT_EQ(DebugFont_DrawShadowedText(10, 60, 0xFF000000u, 0xFFFFFFFFu, nullptr), 0);
  DebugOverlay_End2D();
  GR_D3D_EndScene();
}

// The rows of the frame in which any pixel differs from the background.
std::vector<int> InkRows(const std::vector<uint32_t>& frame, int x0, int x1) {
  std::vector<int> rows;
  for (int y = 0; y < kHeight; ++y)
    for (int x = x0; x < x1; ++x)
      if (frame[static_cast<size_t>(y * kWidth + x)] != rtest::RGBA(0x20, 0x20, 0x20)) {
        rows.push_back(y);
        break;
      }
  return rows;
}

std::vector<uint32_t> Frame(uint32_t mask) {
  g_DebugOverlay.windowFlags = mask;
  GR_D3D_BeginScene();
  DebugOverlay_Init();
  GR_Draw_Clear(0xFF202020u);
  DebugOverlay_DrawMenu();
  std::vector<uint32_t> frame = rtest::FramePixels();
  GR_D3D_EndScene();
  return frame;
}

TEST_F(DebugFontPixels, TheTextureGroupPanelListsItsGroupsWhileItsBitIsSet) {
  g_TextureGroups.resize(3);
  g_TextureGroups[0].name = "Default";
  g_TextureGroups[1].name = "__ZR__own";
  g_TextureGroups[2].name = "a_rather_long_texture_group_name_for_the_column";
  const float line = DebugFont_LineHeight();
  const int column = static_cast<int>(DebugFont_TextWidth(g_TextureGroups[2].name, 999)) + 20;
  ASSERT_GT(column, 200);
  // Hidden overlay, panel bit alone: the title, the heading row and two groups
  // (the __ZR__ group is not listed), each a line lower.
  const std::vector<uint32_t> shown = Frame(kWindowTextureGroups);
  const std::vector<int> rows = InkRows(shown, 0, kWidth);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 99) << "the title's shadow one pixel above y 100";
  // The last row's text: the long name's 'g' has ink down to its row 7 and
  // "Unknown" to its row 6, each with its shadow one pixel lower.
  const int last = 100 + static_cast<int>(4 * line);
  EXPECT_EQ(rows.back(), last + 8);
  // The status column: "Status:" on the heading row and "Unknown" (no load
  // manager) on both group rows, at the name column plus 10.
  const std::vector<int> status = InkRows(shown, column + 9, kWidth);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), 100 + static_cast<int>(2 * line) - 1);
  EXPECT_EQ(status.back(), last + 7);
  // Bit cleared: nothing of it.
  EXPECT_TRUE(InkRows(Frame(0), 0, kWidth).empty());
}

}  // namespace
