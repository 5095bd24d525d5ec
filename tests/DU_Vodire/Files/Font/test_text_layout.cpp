// Text of text elements: the block layout (paragraphs, wrapping between words,
// spacing, alignment, justification) in the built-in monospaced font, and framed
// text clipped to its frame through the stencil buffer.
#include <string>

#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "tests/DU_Vodire/Files/Font/font_fixture.h"

namespace {

class TextLayoutTest : public ftest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    GR_Text_SetFont(-1);
    font_ = GR_Text_ResolveFont();
    ASSERT_NE(font_, nullptr);
    A_ = static_cast<float>(font_->GlyphAdvance('a'));
    H_ = static_cast<float>(font_->lineHeight);
  }
  std::string LineText(int32_t i) const {
    std::string s;
    for (const uint32_t* c = layout_.Line(i); *c != 0; ++c) s += static_cast<char>(*c);
    return s;
  }
  CFontKV* font_ = nullptr;
  float A_ = 0, H_ = 0;  // the advance of every glyph; the line height
  TextLayout layout_;
};

TEST_F(TextLayoutTest, ParagraphsAndWrapping) {
  ASSERT_GT(A_, 0);
  ASSERT_EQ(font_->GlyphAdvance(' '), font_->GlyphAdvance('a'));
  float w = -1, h = -1;
  // Five glyphs wide: "aa bb" fits, "cc" goes on; the double space counts once;
  // CR LF is one break, the empty paragraph makes no line but takes its height.
  GR_Text_LayoutBlock("aa  bb cc\r\ndd\n\n   ee", &layout_, static_cast<int32_t>(5 * A_), 100, 0, true, 0, 2, 3, &w, &h);
  ASSERT_EQ(layout_.Count(), 4);
  EXPECT_EQ(LineText(0), "aa bb");
  EXPECT_EQ(LineText(1), "cc");
  EXPECT_EQ(LineText(2), "dd");
  EXPECT_EQ(LineText(3), "ee");  // leading spaces dropped
  EXPECT_FLOAT_EQ(layout_.lines[0].width, 5 * A_);
  EXPECT_EQ(layout_.lines[0].words, 2);
  EXPECT_FALSE(layout_.lines[0].paragraphEnd);
  EXPECT_TRUE(layout_.lines[1].paragraphEnd);
  EXPECT_FLOAT_EQ(layout_.lines[1].y, H_ + 2);
  EXPECT_FLOAT_EQ(layout_.lines[2].y, 2 * (H_ + 2) + 3);              // after a paragraph's spacing
  EXPECT_FLOAT_EQ(layout_.lines[3].y, 3 * (H_ + 2) + 2 * 3 + H_ + 2 + 3);  // the empty paragraph
  EXPECT_FLOAT_EQ(w, 5 * A_);
  EXPECT_FLOAT_EQ(h, layout_.lines[3].y + H_);
  // A word wider than the frame keeps a line of its own; a trailing break adds no paragraph.
  GR_Text_LayoutBlock("a abcdefgh b\n", &layout_, static_cast<int32_t>(3 * A_), 100, 0, true, 0, 0, 0, &w, nullptr);
  ASSERT_EQ(layout_.Count(), 3);
  EXPECT_EQ(LineText(1), "abcdefgh");
  EXPECT_FLOAT_EQ(layout_.lines[1].width, 8 * A_);
  EXPECT_EQ(LineText(2), "b");
  EXPECT_FLOAT_EQ(w, 8 * A_);
  // Without wrap: one line a paragraph, however long, measured with the character spacing.
  GR_Text_LayoutBlock("abc def\ngh", &layout_, 1, 1, 0, false, 1, 0, 0, &w, &h);
  ASSERT_EQ(layout_.Count(), 2);
  EXPECT_EQ(LineText(0), "abc def");
  EXPECT_FLOAT_EQ(layout_.lines[0].width, 7 * A_ + 6);
  EXPECT_FLOAT_EQ(h, 2 * H_);
  // Nothing to lay out.
  GR_Text_LayoutBlock("", &layout_, 10, 10, 0, true, 0, 0, 0, &w, &h);
  EXPECT_EQ(layout_.Count(), 0);
  EXPECT_EQ(h, 0);
  GR_Text_LayoutBlock(nullptr, &layout_, 10, 10, 0, true, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(layout_.Count(), 0);
  GR_Text_LayoutBlock("a b", &layout_, 0, 0, 0, true, 0, 0, 0, nullptr, nullptr);  // no room at all
  EXPECT_EQ(layout_.Count(), 2);
}

TEST_F(TextLayoutTest, AlignmentAndJustification) {
  const int32_t frame = static_cast<int32_t>(10 * A_);
  // Centre and right against the frame with wrap; middle and bottom in its height.
  GR_Text_LayoutBlock("ab\nabcd", &layout_, frame, 100, 1 | 1 << 8, true, 0, 0, 0, nullptr, nullptr);
  ASSERT_EQ(layout_.Count(), 2);
  EXPECT_FLOAT_EQ(layout_.lines[0].x, (frame - 2 * A_) * 0.5f);
  EXPECT_FLOAT_EQ(layout_.lines[0].y, (100 - 2 * H_) * 0.5f);
  GR_Text_LayoutBlock("ab", &layout_, frame, 100, 2 | 2 << 8, true, 0, 0, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(layout_.lines[0].x, frame - 2 * A_);
  EXPECT_FLOAT_EQ(layout_.lines[0].y, 100 - H_);
  // Without wrap, against the widest line; no vertical shift.
  GR_Text_LayoutBlock("ab\nabcd", &layout_, frame, 100, 2 | 2 << 8, false, 0, 0, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(layout_.lines[0].x, 2 * A_);
  EXPECT_FLOAT_EQ(layout_.lines[1].x, 0);
  EXPECT_FLOAT_EQ(layout_.lines[0].y, 0);
  // Justified: the spaces of full lines stretch; a paragraph's last line and one-word lines do not.
  GR_Text_LayoutBlock("a b c d e f g", &layout_, static_cast<int32_t>(8 * A_), 100, 3, true, 0, 0, 0, nullptr, nullptr);
  ASSERT_EQ(layout_.Count(), 2);
  EXPECT_EQ(LineText(0), "a b c d");
  EXPECT_FLOAT_EQ(layout_.lines[0].wordGap, (8 * A_ - 7 * A_) / 3);
  EXPECT_FLOAT_EQ(layout_.lines[1].wordGap, 0);
}

// Wrapped text taller than its frame is cut at the frame; the states come back.
// Drawn into a surface: the stencil buffer is the surface's depth buffer's.
TEST_F(TextLayoutTest, FramedTextIsClippedToItsFrame) {
  g_SurfaceDepthEnabled = true;
  const int32_t surface = GR_Surface_Create(kWidth, kHeight, -1, 6);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
  GR_Draw_ClearExt(true, 0xFF000000u, true, 1.0f, true, 0);
  auto Pixels = [&] {
    std::vector<uint32_t> px(size_t(kWidth) * kHeight);
    GR_Surface_ReadRect(surface, 0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(px.data()));
    return px;
  };
  float world[16];
  Matrix_Identity(world);
  world[12] = 20;
  world[13] = 4;
  GR_D3D_SetMatrix(kMatrixWorld, world);
  const char* text = "MMMM MMMM MMMM MMMM";
  const float frameW = 4 * A_, frameH = H_;  // one line of four glyphs
  auto lit = [&](const std::vector<uint32_t>& px, uint32_t y0, uint32_t y1) { return Lit(px, 0, y0, kWidth, y1); };
  // A frame that holds all the text: no clipping, four lines.
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, 100, 0, true, 0, 0, 0, nullptr, false);
  auto px = Pixels();
  const uint32_t below = static_cast<uint32_t>(4 + frameH + 3);
  EXPECT_GT(lit(px, below, kHeight), 20);
  // The same in a frame one line high: only the first line shows.
  GR_Draw_Clear(0xFF000000u);
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, frameH, 0, true, 0, 0, 0, nullptr, false);
  px = Pixels();
  EXPECT_GT(lit(px, 4, static_cast<uint32_t>(4 + frameH)), 20);
  EXPECT_EQ(lit(px, below, kHeight), 0);
  EXPECT_EQ(Lit(px, static_cast<uint32_t>(20 + frameW + 2), 0, kWidth, kHeight), 0);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_StencilEnable), 0u);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_ColourWriteMask), 15u);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_AlphaTestEnable), 0u);
  // Drawn again in the same place: the frame's mark was cleared, nothing leaks.
  GR_Draw_Clear(0xFF000000u);
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, frameH, 0, true, 0, 0, 0, nullptr, false);
  GR_Draw_Clear(0xFF000000u);
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, 100, 0, true, 0, 0, 0, nullptr, false);
  px = Pixels();
  EXPECT_GT(lit(px, below, kHeight), 20);
  // Without wrap nothing is clipped, however long.
  GR_Draw_Clear(0xFF000000u);
  GR_Text_DrawFramed("MMMMMMMMMMMM", -1, 0xFFFFFF, 1.0f, 2 * A_, frameH, 0, false, 0, 0, 0, nullptr, false);
  px = Pixels();
  EXPECT_GT(Lit(px, static_cast<uint32_t>(20 + 4 * A_), 0, kWidth, kHeight), 20);
  // The draw state's font, colour and alpha come back.
  GR_Draw_SetColor(0x123456);
  GR_Draw_SetAlpha(0.25f);
  GR_Text_DrawFramed("M", -1, 0xFFFFFF, 1.0f, 10, 10, 0, true, 0, 0, 0, nullptr, false);
  EXPECT_EQ(GR_Draw_GetColor() & 0xFFFFFF, 0x123456u);
  EXPECT_NEAR(GR_Draw_GetAlpha(), 0.25f, 0.01f);
  GR_Text_DrawFramed(nullptr, -1, 0xFFFFFF, 1.0f, 10, 10, 0, true, 0, 0, 0, nullptr, false);
  GR_Surface_ResetTarget();
  GR_Surface_Free(surface, true);
}

// With the application surface off the text is drawn straight into the frame
// target, whose own depth-stencil buffer holds the frame's mark.
TEST_F(TextLayoutTest, FramedTextIsClippedInTheFrameTargetToo) {
  GR_Draw_ClearExt(true, 0xFF000000u, true, 1.0f, true, 0);
  float world[16];
  Matrix_Identity(world);
  world[12] = 20;
  world[13] = 4;
  GR_D3D_SetMatrix(kMatrixWorld, world);
  const char* text = "MMMM MMMM MMMM MMMM";
  const float frameW = 4 * A_, frameH = H_;
  const uint32_t below = static_cast<uint32_t>(4 + frameH + 3);
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, frameH, 0, true, 0, 0, 0, nullptr, false);
  auto px = rtest::FramePixels();
  EXPECT_GT(Lit(px, 0, 4, kWidth, static_cast<uint32_t>(4 + frameH)), 20);
  EXPECT_EQ(Lit(px, 0, below, kWidth, kHeight), 0);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_StencilEnable), 0u);
  // The mark is gone afterwards: a frame that holds all of it shows every line.
  GR_Draw_Clear(0xFF000000u);
  GR_Text_DrawFramed(text, -1, 0xFFFFFF, 1.0f, frameW, 100, 0, true, 0, 0, 0, nullptr, false);
  px = rtest::FramePixels();
  EXPECT_GT(Lit(px, 0, below, kWidth, kHeight), 20);
}

}  // namespace
