// Read-back and pixel writes on device textures and the frame, and the colour
// arithmetic of the colour built-ins.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

using rtest::RGBA;

// Exercises the CPU side of texture and frame access: each device test fills a texture or the
// frame, reads part of it back and compares exact pixels or depths. Blocks returned by the read
// functions belong to the caller and go back through MemoryManager::Free. The colour arithmetic is
// tested last, without the fixture.
class ReadBack : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
  }
};

TEST_F(ReadBack, RectanglesAreClippedAndZeroOutside) {
  std::vector<uint32_t> px(16 * 16);
  // Each pixel stores its own column in red and row in green, so a shifted read shows up as wrong
  // coordinates.
  for (uint32_t i = 0; i < px.size(); ++i) px[i] = RGBA(i % 16, i / 16, 7);
  Texture* t = GR_D3D_CreateTextureFromPixels(px.data(), uint32_t(px.size() * 4), 16, 16, nullptr, kTexFmtRGBA8);
  ASSERT_NE(t, nullptr);
  // The block keeps the requested 4x2 shape. Columns 0 and 1 stand for x = -2 and -1; block[2] is
  // (0, 3), and block[4 + 3] in the second row is (1, 4).
  uint32_t* block = reinterpret_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, -2, 3, 4, 2));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[1], 0u);
  EXPECT_EQ(block[2], RGBA(0, 3, 7));
  EXPECT_EQ(block[4 + 3], RGBA(1, 4, 7));
  MemoryManager::Free(block);
  // With no overlap at all the result is null, not a zeroed block: x = 16 is one past the last
  // column.
  EXPECT_EQ(GR_D3D_ReadTexturePixels(t, 16, 0, 4, 4), nullptr);
  EXPECT_EQ(GR_D3D_ReadTexturePixels(t, -8, -8, 4, 4), nullptr);

  const uint32_t patch[4] = {RGBA(255, 0, 0), RGBA(0, 255, 0), RGBA(0, 0, 255), RGBA(9, 9, 9)};
  GR_D3D_WritePixels(patch, t, 10, 12, 2, 2);
  GR_D3D_WritePixels(patch, t, 15, 15, 2, 2);  // only its top-left pixel lands
  block = reinterpret_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, 10, 12, 2, 2));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], RGBA(255, 0, 0));
  EXPECT_EQ(block[3], RGBA(9, 9, 9));
  MemoryManager::Free(block);
  block = reinterpret_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, 15, 15, 1, 1));
  EXPECT_EQ(block[0], RGBA(255, 0, 0));
  MemoryManager::Free(block);
  GR_D3D_FreeTexture(t);
}

TEST_F(ReadBack, FramePixels) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_Draw_SetColor(0x00FF00);
  GR_Draw_Rectangle(4, 4, 8, 8, false);
  // Nothing is flushed here after the draw, so the read itself has to see the rectangle.
  EXPECT_EQ(GR_D3D_GetPixel(6, 6), RGBA(0, 255, 0));
  EXPECT_EQ(GR_D3D_GetPixel(1, 1), RGBA(0, 0, 0));
  EXPECT_EQ(GR_D3D_GetPixel(-1, 3), 0u);
  EXPECT_EQ(GR_D3D_GetPixel(kWidth, 3), 0u);
  EXPECT_TRUE(GR_Surface_FormatIsSupported(6));
}

TEST_F(ReadBack, DepthIsReadAndWrittenAsUnitFloats) {
  Texture* colour = GR_D3D_CreateTexture(8, 4, 1, kTexCreateRenderTarget, kTexFmtRGBA8);
  Texture* depth = GR_D3D_CreateTexture(8, 4, 1, kTexCreateDepth, kTexFmtDepth24S8);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(depth, nullptr);
  GR_D3D_PushRenderTargets();
  GR_D3D_SetRenderTarget(0, colour, depth);
  // Stencil 7 shares the texture with the depth, so it must not leak into the floats read below.
  GR_D3D_Clear(0, 0.25f, 7, kClearColour | kClearDepth | kClearStencil);
  GR_D3D_PopRenderTargets();
  float* d = GR_D3D_ReadDepthPixels(depth);
  ASSERT_NE(d, nullptr);
  EXPECT_NEAR(d[0], 0.25f, 1e-6);
  EXPECT_NEAR(d[8 * 4 - 1], 0.25f, 1e-6);
  MemoryManager::Free(d);

  std::vector<float> values(8 * 4, 0.5f);
  values[0] = 2.0f;   // above 1: written as 1
  values[1] = -3.0f;  // below 0: written as 0
  ASSERT_TRUE(GR_D3D_WriteDepthPixels(values.data(), depth));
  d = GR_D3D_ReadDepthPixels(depth);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(d[1], 0.0f);
  // 0.5 falls between two 24-bit steps (8388607.5 of 16777215), hence the tolerance; 0 and 1 are
  // exact.
  EXPECT_NEAR(d[2], 0.5f, 1e-6);
  MemoryManager::Free(d);
  EXPECT_EQ(GR_D3D_ReadDepthPixels(nullptr), nullptr);
  EXPECT_FALSE(GR_D3D_WriteDepthPixels(values.data(), nullptr));
  GR_D3D_FreeTexture(depth);
  GR_D3D_FreeTexture(colour);
}

TEST_F(ReadBack, CopyTextureRegionDrawsThePartAtThePlace) {
  std::vector<uint32_t> px(4 * 4, RGBA(0, 0, 255));
  // The red 2x2 part covers columns 2-3 of rows 1-2, so a wrong source offset would bring in blue.
  px[1 * 4 + 2] = px[1 * 4 + 3] = px[2 * 4 + 2] = px[2 * 4 + 3] = RGBA(255, 0, 0);
  Texture* source = GR_D3D_CreateTextureFromPixels(px.data(), uint32_t(px.size() * 4), 4, 4, nullptr, kTexFmtRGBA8);
  ASSERT_NE(source, nullptr);
  GR_Draw_Clear(RGBA(0, 0, 0));
  float before[16];
  GR_D3D_GetMatrix(kMatrixProjection, before);
  GR_D3D_CopyTextureRegion(GR_D3D_FrameTarget, 10, 20, source, 2, 1, 2, 2);
  const std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(At(p, 10, 20), RGBA(255, 0, 0));
  EXPECT_EQ(At(p, 11, 21), RGBA(255, 0, 0));
  EXPECT_EQ(At(p, 12, 20), RGBA(0, 0, 0)) << "only the 2x2 part";
  EXPECT_EQ(At(p, 9, 20), RGBA(0, 0, 0));
  float after[16];
  GR_D3D_GetMatrix(kMatrixProjection, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << "the projection is put back";
  GR_D3D_FreeTexture(source);
}

TEST(Colours, HsvAndMultiply) {
  float hsv[3];
  Colour_ToHSV(hsv, 0x0000FF);
  EXPECT_FLOAT_EQ(hsv[0], 0);
  EXPECT_FLOAT_EQ(hsv[1], 255);
  EXPECT_FLOAT_EQ(hsv[2], 255);
  Colour_ToHSV(hsv, 0x00FF00);  // green: hue 120 degrees
  // All three components run from 0 to 255, so 120 / 360 * 255 = 85.
  EXPECT_NEAR(hsv[0], 85.0f, 0.01f);
  const float red[3] = {0, 255, 255}, wrapped[3] = {255, 255, 255}, grey[3] = {40, 0, 128};
  EXPECT_EQ(Colour_HSVToRGB(red), 0x0000FFu);
  // Hue 255 is a full turn and gives red again, like hue 0.
  EXPECT_EQ(Colour_HSVToRGB(wrapped), 0x0000FFu);
  EXPECT_EQ(Colour_HSVToRGB(grey), 0x808080u);
  // Channels multiply as fractions of 255: FF by 80 gives 80, FF by 00 gives 00.
  EXPECT_EQ(Colour_Multiply(0xFF80FF, 0x80FF00), 0x808000u);
  Colour_HSVClamp(hsv, -3, 300, 10);
  EXPECT_EQ(hsv[0], 0);
  EXPECT_EQ(hsv[1], 255);
}

}  // namespace
