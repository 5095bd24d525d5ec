// A world of objects and rooms (the instances' fixture) drawn on SDL's offscreen
// driver: the room draw runs against a real device and the tests read the frame
// target back.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace rdtest {

inline std::vector<std::string> g_PassTrace;

class RoomDrawTest : public worldtest::World {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override {
    World::SetUp();
    rtest::HoldDriverLoaded();
    g_RenderStateManager.depth = 0;
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
    GR_Draw_InitCircleTables();
    g_DrawState = DrawState();
    Image_InstallDecoders();  // the built-in font's page is an encoded image
    GR_Texture_ClearTable();
    g_CM.Clear();
    g_DefaultCameraId = -1;
    RoomDraw_Reset();
    g_AppSurface = AppSurfaceFlags();
    g_GuiSettings = GuiSettings();
    g_PassTrace.clear();
    g_RoomDrawTrace = [](const char* what, int32_t n) { g_PassTrace.push_back(std::string(what) + ":" + std::to_string(n)); };
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    g_RoomDrawTrace = nullptr;
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    RoomDraw_Reset();
    GR_Text_FreeDefaultFont();
    End_Frame(false);
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    g_CM.Clear();
    GR_D3D_End();
    g_DrawState = DrawState();
    // The room's layers end as when it is left: the instance layer scripts ran on
    // goes while it is alive, and no later test finds it.
    Layer_EndRoom(nullptr);
    World::TearDown();
  }


 public:
  // The frame target's pixels (0xAABBGGRR, row 0 at the top).
  std::vector<uint32_t> Pixels() { return rtest::FramePixels(); }
  uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[size_t(y) * kWidth + x]; }
};

}  // namespace rdtest
