// A renderer started without a window on SDL's offscreen driver: frames are drawn
// into the frame target, which the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace rtest {

// Run directly (not through CTest), the tests still use the offscreen driver.
inline const int kOffscreenDriver = setenv("SDL_VIDEODRIVER", "offscreen", 0);

inline uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// One device held for the whole program keeps the GL driver loaded between tests:
// a driver unloaded and loaded again for every test leaves its own allocations
// behind where the leak checker cannot name them.
inline void HoldDriverLoaded() {
  static gpu::Device* held = [] {
    gpu::Device* d = nullptr;
    gpu::CreateDevice(gpu::DriverType::Hardware, nullptr, 0, &d, nullptr, nullptr);
    return d;
  }();
  (void)held;
}

// Every render state back to its default, the three that a reset keeps (0, 36
// and 37: the blend operations) included, and all of them sent to the device:
// for suites that must not see states another suite left behind.
inline void ResetRenderStates() {
  for (uint32_t id : {0u, 36u, 37u}) g_RenderStateManager.SetRenderState(id, RenderState_Default(id));
  g_RenderStateManager.Flush();  // a reset keeps those three as last sent
  g_RenderStateManager.Reset();
  g_RenderStateManager.ForceApplyAll();
}

// The frame target's pixels (0xAABBGGRR, row 0 at the top) after the batch is submitted.
inline std::vector<uint32_t> FramePixels() {
  GR_D3D_FlushBatch();
  Texture* t = GR_D3D_FrameTarget;
  GR_D3D_BeforeTextureRead(t);  // the device image is read directly below
  EXPECT_NE(t->device, nullptr);
  std::vector<uint32_t> out(size_t(t->width) * t->height);
  gpu::Texture2DDesc d;
  t->device->texture->GetDesc(&d);
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::kCpuAccessRead;
  d.mipLevels = 1;
  gpu::Texture2D* staging = nullptr;
  EXPECT_EQ(GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging), gpu::kOk);
  if (staging == nullptr) return out;
  GR_D3D_Context->CopyResource(staging, t->device->texture);
  gpu::MappedSubresource m;
  EXPECT_EQ(GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m), gpu::kOk);
  for (uint32_t y = 0; y < t->height; ++y)
    std::memcpy(&out[size_t(y) * t->width], static_cast<uint8_t*>(m.data) + size_t(y) * m.rowPitch,
                size_t(t->width) * 4);
  GR_D3D_Context->Unmap(staging, 0);
  staging->Release();
  return out;
}

class RendererTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override {
    saved_ = g_ConsoleSettings;
    g_ConsoleSettings.logListener = [](const char* line) { Console() += line; };
    Console().clear();
    g_RenderStateManager.depth = 0;
    HoldDriverLoaded();
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
    GR_Draw_InitCircleTables();
    g_DrawState = DrawState();
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    End_Frame(false);
    GR_D3D_End();
    g_DrawState = DrawState();
    g_ConsoleSettings = saved_;
  }

  static std::string& Console() {
    static std::string text;
    return text;
  }

  std::vector<uint32_t> Pixels() { return FramePixels(); }
  uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[size_t(y) * kWidth + x]; }

  // Rows of the frame as text: '#' where the pixel is `colour`, '.' otherwise.
  std::string Mask(const std::vector<uint32_t>& p, uint32_t colour, uint32_t x0, uint32_t y0, uint32_t x1,
                   uint32_t y1) {
    std::string s;
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t x = x0; x <= x1; ++x) s += At(p, x, y) == colour ? '#' : '.';
      s += '\n';
    }
    return s;
  }

  ConsoleSettings saved_;
};

}  // namespace rtest
