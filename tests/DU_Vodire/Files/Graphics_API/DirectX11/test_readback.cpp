// Read-back and pixel writes on device textures and the frame, and the colour
// arithmetic of the colour built-ins.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

using rtest::RGBA;

class ReadBack : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
  }
};

TEST_F(ReadBack, RectanglesAreClippedAndZeroOutside) {
  std::vector<uint32_t> px(16 * 16);
  for (uint32_t i = 0; i < px.size(); ++i) px[i] = RGBA(i % 16, i / 16, 7);
  Texture* t = GR_D3D_CreateTextureFromPixels(px.data(), uint32_t(px.size() * 4), 16, 16, nullptr, kTexFmtRGBA8);
  ASSERT_NE(t, nullptr);
  uint32_t* block = reinterpret_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, -2, 3, 4, 2));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[1], 0u);
  EXPECT_EQ(block[2], RGBA(0, 3, 7));
  EXPECT_EQ(block[4 + 3], RGBA(1, 4, 7));
  MemoryManager::Free(block);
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
  EXPECT_EQ(GR_D3D_GetPixel(6, 6), RGBA(0, 255, 0));
  EXPECT_EQ(GR_D3D_GetPixel(1, 1), RGBA(0, 0, 0));
  EXPECT_EQ(GR_D3D_GetPixel(-1, 3), 0u);
  EXPECT_EQ(GR_D3D_GetPixel(kWidth, 3), 0u);
  EXPECT_TRUE(GR_Surface_FormatIsSupported(6));
}

TEST(Colours, HsvAndMultiply) {
  float hsv[3];
  Colour_ToHSV(hsv, 0x0000FF);
  EXPECT_FLOAT_EQ(hsv[0], 0);
  EXPECT_FLOAT_EQ(hsv[1], 255);
  EXPECT_FLOAT_EQ(hsv[2], 255);
  Colour_ToHSV(hsv, 0x00FF00);  // green: hue 120 degrees
  EXPECT_NEAR(hsv[0], 85.0f, 0.01f);
  const float red[3] = {0, 255, 255}, wrapped[3] = {255, 255, 255}, grey[3] = {40, 0, 128};
  EXPECT_EQ(Colour_HSVToRGB(red), 0x0000FFu);
  EXPECT_EQ(Colour_HSVToRGB(wrapped), 0x0000FFu);
  EXPECT_EQ(Colour_HSVToRGB(grey), 0x808080u);
  EXPECT_EQ(Colour_Multiply(0xFF80FF, 0x80FF00), 0x808000u);
  Colour_HSVClamp(hsv, -3, 300, 10);
  EXPECT_EQ(hsv[0], 0);
  EXPECT_EQ(hsv[1], 255);
}

}  // namespace
