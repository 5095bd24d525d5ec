// Fonts and text drawn by a renderer started without a window on SDL's offscreen
// driver (a frame target wide enough for a line of text), read back, and compared
// with golden images kept beside the tests as small PNG files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace ftest {

// Each test gets its own renderer, empty texture table and font table, with a frame already open
// when the body starts. The body draws, reads the frame back through Pixels, and checks it with
// Lit or ExpectGolden. A derived fixture that overrides SetUp or TearDown must call these versions
// too.
class TextTest : public ::testing::Test {
 protected:
  // Golden images have exactly this size, so a change here makes the size checks in ExpectGolden
  // fail until the images are written again.
  static constexpr uint32_t kWidth = 192;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override {
    saved_ = g_ConsoleSettings;
    g_ConsoleSettings.logListener = [](const char* line) { Console() += line; };
    Console().clear();
    g_RenderStateManager.depth = 0;
    rtest::HoldDriverLoaded();
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_InitCircleTables();
    g_DrawState = DrawState();
    g_TextSettings = TextSettings();
    // Set on every start because TearDown leaves it alone: a test that shrinks the page to 64 must
    // not pass that on to the next.
    g_Font_TexturePageSize = 1024;
    Font_Init();
    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0xFF000000u);
  }
  void TearDown() override {
    // Queued text is drawn out while its fonts and textures still exist; the frees come after.
    GR_D3D_FlushBatch();
    Font_Shutdown();
    GR_Text_FreeDefaultFont();
    End_Frame(false);
    GR_Texture_FreeAll();
    GR_D3D_End();
    g_DrawState = DrawState();
    g_ConsoleSettings = saved_;
  }


 public:
  // Static because the log listener captures nothing and can reach only static state, and public
  // because tests outside this fixture log into it too.
  static std::string& Console() {
    static std::string text;
    return text;
  }

 protected:
  std::vector<uint32_t> Pixels() { return rtest::FramePixels(); }
  // Rows lie one after another: pixel (4, 8) is entry 8 * 192 + 4 = 1540. Coordinates are not
  // range-checked.
  static uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[size_t(y) * kWidth + x]; }
  // Pixels whose green channel is above 128 (text is drawn light on black).
  static int Lit(const std::vector<uint32_t>& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int n = 0;
    // The end bounds are exclusive and clipped to the frame. A negative start turns into a huge
    // unsigned number, so nothing is counted.
    for (uint32_t y = y0; y < y1 && y < kHeight; ++y)
      for (uint32_t x = x0; x < x1 && x < kWidth; ++x) n += ((At(p, x, y) >> 8) & 255) > 128;
    return n;
  }

  // Compares the frame with tests/.../golden/<name>.png (each channel within 1).
  // With SPD_UPDATE_GOLDEN set, or when the file is missing, writes it instead.
  void ExpectGolden(const std::string& name, const std::vector<uint32_t>& px) {
    const std::string path = std::string(SPD_FONT_TESTS_DIR) + "/golden/" + name + ".png";
    std::ifstream in(path, std::ios::binary);
    if (std::getenv("SPD_UPDATE_GOLDEN") != nullptr || !in) {
      std::vector<uint8_t> png;
      PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
                 [](void* user, const void* data, size_t n) {
                   auto* v = static_cast<std::vector<uint8_t>*>(user);
                   v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
                 },
                 &png);
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      // Writing counts as a failure, so a missing image can't pass unnoticed; the next run
      // compares.
      ADD_FAILURE() << "golden image written: " << path;
      return;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t w = 0, h = 0;
    uint8_t* golden = PNG_Decode(file.data(), static_cast<int32_t>(file.size()), &w, &h, false);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_NE(golden, nullptr);
    ASSERT_EQ(w, static_cast<int32_t>(kWidth));
    ASSERT_EQ(h, static_cast<int32_t>(kHeight));
    int bad = 0;
    std::string first;
    for (size_t i = 0; i < px.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        // Channel 0 is the lowest byte of the pixel and the first of four bytes in the decoded
        // image.
        const int a = (px[i] >> (8 * c)) & 255, b = golden[i * 4 + c];
        if (std::abs(a - b) > 1) {
          // Counts channels, so one pixel can add four. Index 1540 reads as "4,8".
          if (bad++ == 0) first = "at pixel " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
        }
      }
    }
    MemoryManager::Free(golden);
    EXPECT_EQ(bad, 0) << name << ": channels off by more than 1, first " << first;
  }

  ConsoleSettings saved_;
};

}  // namespace ftest
