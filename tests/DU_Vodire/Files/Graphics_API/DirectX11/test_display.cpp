// What the display layer reads when the device is made: the adapter's
// description and the desktop size of the output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

using DisplayTest = rtest::RendererTest;

TEST_F(DisplayTest, AdapterDescriptionAndDesktopSizeAreReadAtStartUp) {
  const gpu::AdapterDesc& adapter = GR_D3D_AdapterDesc();
  EXPECT_GT(std::strlen(adapter.description), 0u);
  EXPECT_LT(std::strlen(adapter.description), sizeof adapter.description);

  uint32_t w = 1, h = 1;
  GR_D3D_GetDisplaySize(&w, &h);
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    EXPECT_EQ(w, static_cast<uint32_t>(mode.w));
    EXPECT_EQ(h, static_cast<uint32_t>(mode.h));
  } else {
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
  }
}

}  // namespace
