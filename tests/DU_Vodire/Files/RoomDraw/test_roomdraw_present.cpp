// The application surface shown by the frame target: drawn unchanged over the
// whole window, the surface is not copied into the frame target; everything that
// looks at either of them afterwards sees what the copy would have left.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

using rtest::RGBA;

class RoomDrawPresent : public rdtest::RoomDrawTest {
 protected:
  // A 64x48 room of one instance whose Draw event draws a gradient of small
  // rectangles from (x, y) (every pixel of a row of the room differs) and whose
  // GUI event runs `gui`.
  void Scene(bool showColour) {
    CObject* o = Obj(0, "drawer");
    On(o, 8, 0, Code([this](CInstance*, CInstance*) {
         for (int32_t y = 0; y < 16; ++y)
           for (int32_t x = 0; x < 24; ++x) {
             const uint32_t c = uint32_t(x * 10) | uint32_t(y * 15) << 8 | uint32_t((x + y) * 6) << 16;
             GR_Draw_RectangleColor(float(m_x + x), float(m_y + y), float(m_x + x), float(m_y + y), c, c, c, c,
                                    false);
           }
       }));
    On(o, 8, 64, Code([this](CInstance*, CInstance*) {
         if (m_gui) m_gui();
       }));
    On(o, 8, 77, Code([this](CInstance*, CInstance*) {
         if (m_postDraw) m_postDraw();
       }));
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
    StartGame();
    g_RunRoom->m_showColour = showColour;
    g_RunRoom->m_colour = 0x402010;
  }
  Texture* Surface() { return GR_Texture_GetHandle(GR_Surface_GetTexture(g_ApplicationSurface)); }
  // The application surface's pixels, read through the renderer.
  std::vector<uint32_t> SurfacePixels() {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    uint8_t* p = GR_D3D_ReadTexturePixels(Surface(), 0, 0, kWidth, kHeight);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return out;
    std::memcpy(out.data(), p, out.size() * 4);
    MemoryManager::Free(p);
    return out;
  }
  // What the frame target holds when the surface is copied into it by a draw.
  std::vector<uint32_t> DrawnCopy() {
    GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, kClearColour);
    g_RenderStateManager.PushStates();
    for (uint32_t id : {eRS_CullMode, eRS_DepthEnable, eRS_Lighting, eRS_FogEnable, eRS_BlendEnable,
                        eRS_AlphaTestEnable, eRS_StencilEnable})
      g_RenderStateManager.SetRenderState(id, 0);
    GR_Surface_DrawStretched(g_ApplicationSurface, 0, 0, kWidth, kHeight, 0xFFFFFF, 1.0f);
    GR_D3D_FlushBatch();
    g_RenderStateManager.PopStates(true);
    return Pixels();
  }
  int32_t m_x = 4, m_y = 4;
  std::function<void()> m_gui, m_postDraw;
};

TEST_F(RoomDrawPresent, TheShownSurfaceReadsAsTheDrawnCopyWithEitherFilter) {
  Scene(true);
  for (bool linear : {false, true}) {
    GR_D3D_SetInterpolation(linear);
    DrawRoom();
    EXPECT_EQ(GR_D3D_FrameShownBy, Surface()) << "linear " << linear;
    const auto shown = Pixels();  // settles: the copy is drawn now
    EXPECT_EQ(GR_D3D_FrameShownBy, nullptr);
    EXPECT_EQ(shown, SurfacePixels());
    EXPECT_EQ(shown, DrawnCopy()) << "linear " << linear;
    EXPECT_EQ(At(shown, 4 + 23, 4 + 15), RGBA(230, 225, 228));
  }
}

TEST_F(RoomDrawPresent, DrawingOnTheFrameAfterwardsDrawsOverTheCopy) {
  Scene(true);
  m_gui = [] {
    g_DrawState.colour = 0xFFFFFF;
    GR_Draw_Rectangle(40, 30, 49, 39, false);
  };
  DrawRoom();
  EXPECT_EQ(GR_D3D_FrameShownBy, nullptr) << "the GUI draw settled the copy";
  const auto frame = Pixels(), surface = SurfacePixels();
  EXPECT_EQ(At(frame, 45, 35), RGBA(255, 255, 255));
  EXPECT_EQ(At(surface, 45, 35), RGBA(16, 32, 64)) << "the surface keeps the room's colour";
  EXPECT_EQ(At(frame, 10, 10), At(surface, 10, 10));
  EXPECT_EQ(At(frame, 10, 10), RGBA(60, 90, 72));
}

TEST_F(RoomDrawPresent, TheNextFrameTakesTheImageOverOrKeepsItsOwn) {
  // The room's clear of the surface hands the surface's image to the frame target
  // as it is (no copy is drawn); without a clear, the surface keeps its own
  // pixels under the new frame.
  Scene(true);
  for (bool showColour : {true, false}) {
    SCOPED_TRACE(showColour ? "room colour" : "no room colour");
    g_RunRoom->m_showColour = showColour;
    m_x = m_y = 4;
    DrawRoom();
    ASSERT_EQ(GR_D3D_FrameShownBy, Surface());
    const auto first = SurfacePixels();  // a read of the surface changes nothing
    EXPECT_EQ(GR_D3D_FrameShownBy, Surface());
    const gpu::Texture2D* image = Surface()->device->texture;
    // Where the window holds the surface's pixels, the frame target is cleared
    // before the surface instead and the surface keeps its image.
    const bool inWindow = GR_D3D_SwapChain != nullptr && GR_D3D_SwapChain->HoldsInWindow(image);
    m_x = m_y = 30;
    DrawRoom();
    EXPECT_EQ(GR_D3D_FrameTarget->device->texture == image, showColour && !inWindow);
    const auto second = SurfacePixels();
    EXPECT_EQ(Pixels(), second);
    EXPECT_EQ(At(second, 40, 40), At(first, 14, 14));
    EXPECT_EQ(At(second, 10, 10), showColour ? RGBA(16, 32, 64) : At(first, 10, 10));
    EXPECT_EQ(At(second, 2, 2), RGBA(16, 32, 64));
  }
}

TEST_F(RoomDrawPresent, WritesBetweenFramesLeaveTheFrameAsItWas) {
  Scene(true);
  DrawRoom();
  ASSERT_EQ(GR_D3D_FrameShownBy, Surface());
  const uint32_t before = GR_D3D_GetPixel(10, 10);
  EXPECT_EQ(GR_D3D_FrameShownBy, nullptr) << "the read settled it";
  DrawRoom();
  ASSERT_EQ(GR_D3D_FrameShownBy, Surface());
  // A script writes pixels into the surface (buffer_set_surface) before the next frame.
  const uint32_t white = 0xFFFFFFFFu;
  GR_D3D_WritePixels(&white, Surface(), 10, 10, 1, 1);
  EXPECT_EQ(GR_D3D_FrameShownBy, nullptr);
  EXPECT_EQ(At(Pixels(), 10, 10), before) << "the frame keeps the pixel it was shown with";
  EXPECT_EQ(At(SurfacePixels(), 10, 10), white);
  // Freed, the surface hands its image to the frame first.
  DrawRoom();
  ASSERT_EQ(GR_D3D_FrameShownBy, Surface());
  const auto shown = SurfacePixels();
  GR_Surface_Free(g_ApplicationSurface, true);
  g_ApplicationSurface = kApplicationSurfaceNone;
  EXPECT_EQ(GR_D3D_FrameShownBy, nullptr);
  EXPECT_EQ(Pixels(), shown);
}

TEST_F(RoomDrawPresent, TheWindowClearWaitsForWhatLooksAtTheWindow) {
  // The room clears the window; Post Draw reads a pixel of it (before the
  // application surface is laid over it) or the application surface is off and
  // the room draws straight into the window.
  Scene(true);
  g_RunRoom->m_clearDisplayBuffer = true;
  g_RoomDraw.windowColour = 0x00FF00;
  uint32_t read = 0;
  m_postDraw = [&read] { read = GR_D3D_GetPixel(60, 2); };
  DrawRoom();
  EXPECT_EQ(read, RGBA(0, 255, 0)) << "the waiting clear is made before the read";
  EXPECT_EQ(GR_D3D_FrameShownBy, Surface());
  EXPECT_FALSE(GR_D3D_FrameClearWaits);
  EXPECT_EQ(At(Pixels(), 60, 2), RGBA(16, 32, 64));
  g_AppSurface.enabled = false;
  DrawRoom();
  EXPECT_FALSE(GR_D3D_FrameClearWaits) << "the room's draws made it";
  const auto px = Pixels();
  EXPECT_EQ(At(px, 60, 2), RGBA(16, 32, 64));
  EXPECT_EQ(At(px, 10, 10), RGBA(60, 90, 72));
  // A clear nothing draws on afterwards is made when the frame is read.
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
  GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, kClearColour);
  EXPECT_TRUE(GR_D3D_FrameClearWaits);
  EXPECT_EQ(At(Pixels(), 10, 10), RGBA(255, 0, 0));
}

// A clear of the window made while a rectangle waits in the batch waits in turn;
// the next rectangle, one that would extend the batch as it stands, makes the
// clear first, as every draw after a waiting clear does.
TEST_F(RoomDrawPresent, ADrawAfterAWaitingClearMakesTheClearFirst) {
  Scene(false);
  DrawRoom();
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
  const uint32_t c = 0xFF0000FFu;
  GR_Draw_RectangleColor(1, 1, 1, 1, c, c, c, c, false);
  GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, kClearColour);
  ASSERT_TRUE(GR_D3D_FrameClearWaits);
  GR_Draw_RectangleColor(2, 2, 2, 2, c, c, c, c, false);
  EXPECT_FALSE(GR_D3D_FrameClearWaits);
  GR_D3D_FlushBatch();
}

// The same for a draw of each kind that would extend the open batch in place:
// the clear waiting comes before it whichever way the batch takes it.
TEST_F(RoomDrawPresent, ADrawOfEachKindAfterAWaitingClearMakesTheClearFirst) {
  const uint32_t c = 0xFF0000FFu;
  const struct {
    const char* name;
    std::function<void()> draw;
  } cases[] = {
      {"rectangle (quads)", [c] { GR_Draw_RectangleColor(2, 2, 2, 2, c, c, c, c, false); }},
      {"filled circle (a shape)", [c] { GR_Draw_CircleColor(8, 8, 3, c, c, false); }},
  };
  Scene(false);
  DrawRoom();
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
  for (const auto& k : cases) {
    k.draw();
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, kClearColour);
    ASSERT_TRUE(GR_D3D_FrameClearWaits) << k.name;
    k.draw();
    EXPECT_FALSE(GR_D3D_FrameClearWaits) << k.name;
    GR_D3D_FlushBatch();
  }
}

TEST_F(RoomDrawPresent, AnythingButAPlainCopyIsDrawn) {
  Scene(true);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"colour write mask", [] { g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 7); }},
      {"a moved view", [] {
         float view[16];
         GR_D3D_GetMatrix(kMatrixView, view);
         view[12] += 1;
         GR_D3D_SetMatrix(kMatrixView, view);
       }},
      {"a smaller viewport", [] { GR_D3D_SetViewPort(0, 0, 32, 48); }},
  };
  for (const auto& [what, change] : cases) {
    // Post Draw changes the state the application surface is drawn with.
    static std::function<void()> s_change;
    s_change = change;
    g_RoomDrawTrace = [](const char* pass, int32_t) {
      if (std::string(pass) == "appsurface") s_change();
    };
    DrawRoom();
    EXPECT_EQ(GR_D3D_FrameShownBy, nullptr) << what;
    g_RoomDrawTrace = nullptr;
    g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 15);
  }
}

}  // namespace
