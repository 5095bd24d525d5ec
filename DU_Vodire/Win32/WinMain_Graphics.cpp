#include "DU_Vodire/Win32/WinMain_Graphics.h"

#include <SDL.h>

#include <cstring>

#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "drivers/gpu/gpu.h"
#include "drivers/window/window.h"

namespace {

struct Graphics {
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  gpu::SwapChain* swapChain = nullptr;
  gpu::RenderTargetView* backBuffer = nullptr;
  int32_t swapInterval = 0;
  bool vblankUnsupported = false;
  char error[256] = {};
};
Graphics g_Graphics;

uint32_t WindowFlags() {
  gpu::PrepareWindowAttributes();
  return gpu::WindowFlags();
}

void Shutdown() {
  Graphics& g = g_Graphics;
  if (g.context != nullptr) g.context->ClearState();
  gpu::SafeRelease(g.backBuffer);
  gpu::SafeRelease(g.swapChain);
  gpu::SafeRelease(g.context);
  gpu::SafeRelease(g.device);
}

bool Fail(const char* what, gpu::HResult hr, const char** error) {
  std::snprintf(g_Graphics.error, sizeof g_Graphics.error, "%s failed (%s)", what, gpu::ResultName(hr));
  *error = g_Graphics.error;
  Shutdown();
  return false;
}

bool Init(int32_t width, int32_t height, const char** error) {
  Graphics& g = g_Graphics;
  Shutdown();
  SDL_Window* window = wnd::Get().SdlWindow();
  if (window == nullptr) {
    *error = "there is no window system to draw into";
    return false;
  }
  gpu::FeatureLevel level{};
  gpu::HResult hr = gpu::CreateDevice(gpu::DriverType::Hardware, nullptr, 0, &g.device, &level, &g.context);
  if (gpu::Failed(hr)) return Fail("creating the graphics device", hr, error);
  gpu::SwapChainDesc desc;
  desc.window = window;
  hr = gpu::CreateSwapChain(g.device, &desc, &g.swapChain);
  if (gpu::Failed(hr)) return Fail("creating the swap chain", hr, error);
  gpu::Texture2D* buffer = nullptr;
  hr = g.swapChain->GetBuffer(0, &buffer);
  if (gpu::Failed(hr)) return Fail("taking the back buffer", hr, error);
  hr = g.device->CreateRenderTargetView(buffer, nullptr, &g.backBuffer);
  buffer->Release();
  if (gpu::Failed(hr)) return Fail("making the back buffer's view", hr, error);
  // Without a display there is no vertical blank to wait for: pacing sleeps.
  const char* driver = SDL_GetCurrentVideoDriver();
  g.vblankUnsupported = driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  g_VerboseConsole->Output("Graphics device ready: %dx%d on the %s video driver\n", width, height,
                           driver != nullptr ? driver : "unknown");
  return true;
}

void StartFrame() {
  Graphics& g = g_Graphics;
  if (g.context == nullptr || g.backBuffer == nullptr) return;
  g.context->OMSetRenderTargets(1, &g.backBuffer, nullptr);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  g.context->ClearRenderTargetView(g.backBuffer, black);
}

void EndFrame(bool present) {
  Graphics& g = g_Graphics;
  if (!present || g.swapChain == nullptr) return;
  g.swapChain->Present(static_cast<uint32_t>(g.swapInterval), 0);
}

bool VblankUnsupported() { return g_Graphics.vblankUnsupported; }
void SetSwapInterval(int32_t interval) { g_Graphics.swapInterval = interval; }

}  // namespace

void WinMain_InstallGpuGraphics() {
  g_RunServices.windowFlags = WindowFlags;
  g_RunServices.graphicsInit = Init;
  g_RunServices.startFrame = StartFrame;
  g_RunServices.endFrame = EndFrame;
  g_RunServices.graphicsShutdown = Shutdown;
  g_RunServices.vblankTimingUnsupported = VblankUnsupported;
  g_RunServices.setSwapInterval = SetSwapInterval;
}
