// Window size changes and fullscreen switches applied between frames, and the
// display reset that frees the surfaces.
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Win32/Window.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

// The size and fullscreen tests make a request through the GR_Window setters and then call
// GR_D3D_ResizeWindow themselves, as that is the step that applies it to the window. In between,
// the request waits in the global g_WindowChanges, where a pendingWidth of -1 means no size is
// waiting. That global, the saved display state and the texture table outlive a single test, so
// the fixture resets them and the tests can run in any order. The last test goes through
// GR_D3D_ResetDisplay instead.
class WindowChangesTest : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    g_WindowChanges = WindowChanges();
    g_DisplayState = GR_DisplayState{};  // a size saved by an earlier test's fullscreen
    GR_Texture_ClearTable();
  }
  void TearDown() override {
    g_WindowChanges = WindowChanges();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  static std::pair<uint32_t, uint32_t> Client() {
    uint32_t w = 0, h = 0;
    GR_D3D_GetClientSize(&w, &h);
    return {w, h};
  }
};

TEST_F(WindowChangesTest, PendingSizeIsAppliedWithTheFrameTarget) {
  // One bad dimension rejects the whole call: the valid 10 is not kept, so nothing is pending
  // afterwards.
  GR_Window_SetSize(0, 10);
  GR_Window_SetSize(10, -1);
  EXPECT_EQ(g_WindowChanges.pendingWidth, -1);
  GR_Window_SetSize(32, 24);
  EXPECT_EQ(Client(), std::make_pair(uint32_t(kWidth), uint32_t(kHeight)));  // waits for the resize
  ASSERT_TRUE(GR_D3D_ResizeWindow());
  EXPECT_EQ(Client(), std::make_pair(32u, 24u));
  EXPECT_EQ(GR_D3D_FrameTarget->width, 32u);
  EXPECT_EQ(GR_D3D_FrameTarget->height, 24u);
  EXPECT_EQ(g_WindowChanges.pendingWidth, -1);
  EXPECT_EQ(GR_Window_GetWindowedWidth(), 32);
}

TEST_F(WindowChangesTest, LeavingFullscreenRestoresTheWindowedSize) {
  GR_Window_SetSize(40, 30);
  GR_D3D_ResizeWindow();
  GR_Window_SetFullscreen(true);
  // The getter reports the requested mode at once, while fullscreenInEffect is checked only after
  // the resize has applied it.
  EXPECT_TRUE(GR_Window_GetFullscreen());
  GR_D3D_ResizeWindow();
  EXPECT_TRUE(g_WindowChanges.fullscreenInEffect);
  GR_Window_SetFullscreen(false);
  GR_D3D_ResizeWindow();
  EXPECT_FALSE(g_WindowChanges.fullscreenInEffect);
  // The 40x30 request was used up before fullscreen, so this size has to come from what was saved
  // on the way in.
  EXPECT_EQ(Client(), std::make_pair(40u, 30u));
}

TEST_F(WindowChangesTest, ASizeSetInFullscreenWaitsForWindowedMode) {
  GR_Window_SetFullscreen(true);
  GR_D3D_ResizeWindow();
  const auto fullscreen = Client();
  GR_Window_SetSize(50, 20);
  GR_D3D_ResizeWindow();
  EXPECT_EQ(Client(), fullscreen);
  // The resize in fullscreen must leave the request queued, or the switch back would have no 50x20
  // to apply.
  EXPECT_EQ(g_WindowChanges.pendingWidth, 50);
  GR_Window_SetFullscreen(false);
  GR_D3D_ResizeWindow();
  EXPECT_EQ(Client(), std::make_pair(50u, 20u));
}

TEST_F(WindowChangesTest, DisplayResetFreesTheSurfaces) {
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(GR_Surface_Exists(s));
  ASSERT_TRUE(GR_D3D_ResetDisplay());
  EXPECT_FALSE(GR_Surface_Exists(s));
  EXPECT_EQ(g_ApplicationSurface, kApplicationSurfaceNone);
}

}  // namespace
