// What the display layer reads when the device is made: the adapter's
// description and the desktop size of the output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Runner/Console.h"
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

std::string g_console;
void OnConsole(const char* line) { g_console += line; }

// Each room that resizes the window clears the fallback so the wait is tried
// again; the player's console tells of the refusal once.
TEST_F(DisplayTest, TheVsyncFallbackIsToldOnceThoughEachResizeTriesAgain) {
  const ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.logListener = OnConsole;
  g_console.clear();
  for (int room = 0; room < 5; ++room) {
    GR_D3D_ClearVBlankFallback();
    EXPECT_EQ(GR_D3D_WaitForVBlank(), 1);
  }
  g_ConsoleSettings = saved;
  const std::string line = "Vsync timing not supported in this output configuration";
  const size_t first = g_console.find(line);
  ASSERT_NE(first, std::string::npos) << g_console;
  EXPECT_EQ(g_console.find(line, first + 1), std::string::npos) << g_console;
}

}  // namespace
