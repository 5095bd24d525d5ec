// Device, swap chain, presentation, device loss and the result reporter.
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Window.h"

gpu::Device* GR_D3D_Device = nullptr;
gpu::Context* GR_D3D_Context = nullptr;
gpu::SwapChain* GR_D3D_SwapChain = nullptr;
bool GR_D3D_DeviceLost = false;
bool GR_D3D_GraphicsReady = false;

namespace {

void ConsoleMessageBox(const char* text) { g_MainConsole->Output("%s\n", text); }

struct Display {
  SDL_Window* window = nullptr;
  uint32_t flags = 0;
  gpu::FeatureLevel featureLevel = gpu::FeatureLevel::L11_0;
  gpu::Texture2D* backBuffer = nullptr;
  gpu::RenderTargetView* backBufferView = nullptr;
  uint32_t backWidth = 0, backHeight = 0;
  uint32_t clientWidth = 0, clientHeight = 0;
  uint32_t drawingWidth = 0, drawingHeight = 0;
  uint32_t multisampleSupport = 0;  // bits of 2, 4, 8, 16
  uint32_t multisampleLevel = 0;
  bool vsync = false;
  int32_t swapInterval = -1;  // -1: chosen from vsync
  bool keepAspect = false;
  uint32_t presentCount = 0;
  bool vblankFallback = false;
  // A window resize clears the fallback to try the wait again; the output that
  // refused it once is told once a run, not at every room that resizes.
  bool vblankFallbackReported = false;
  gpu::AdapterDesc adapter;                   // read when the device is made
  uint32_t displayWidth = 0, displayHeight = 0;  // desktop size of the window's output
};
Display g_Display;

// The desktop size of the output that shows the window (the first output when
// drawing off-screen); 0 x 0 when the video layer is not running.
void ReadDisplaySize(SDL_Window* window) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  if (index < 0) index = 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return;
  g_Display.displayWidth = mode.w > 0 ? static_cast<uint32_t>(mode.w) : 0;
  g_Display.displayHeight = mode.h > 0 ? static_cast<uint32_t>(mode.h) : 0;
}

void ReleaseBackBuffer() {
  gpu::SafeRelease(g_Display.backBufferView);
  gpu::SafeRelease(g_Display.backBuffer);
}

// Releases the device side of everything: textures, batch, states, context, device.
void ReleaseDevice() {
  if (GR_D3D_Context != nullptr) {
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GR_D3D_Context->ClearState();
    GR_D3D_Context->Flush();
  }
  GR_D3D_FreeInternalTextures();
  GR_D3D_ReleaseBatchResources();
  GR_Shader_ReleaseAll();
  GR_Texture_ReleaseDeviceResources(true);
  GR_D3D_ReleaseStateObjects();
  ReleaseBackBuffer();
  gpu::SafeRelease(GR_D3D_SwapChain);
  gpu::SafeRelease(GR_D3D_Context);
  gpu::SafeRelease(GR_D3D_Device);
  GR_D3D_GraphicsReady = false;
}

// Everything made on a fresh device: the internal textures and the built-in shaders.
void CreateDeviceResources() {
  GR_D3D_SetMaxTextureSize(g_Display.featureLevel);
  GR_D3D_CreateWhiteTexture();
  GR_D3D_CreateFrameTarget();
  GR_D3D_CreateBuiltinInputLayouts();
  GR_Shader_RecreateAll();
  GR_D3D_MarkStatesDirty(0xFFFFFFFFu);
  GR_D3D_GraphicsReady = true;
}

}  // namespace

void (*g_GR_D3D_ShowMessageBox)(const char* text) = ConsoleMessageBox;

void GR_D3D_CheckResult(gpu::HResult hr, const char* callText, int line, const char* file) {
  if (hr >= 0 || GR_D3D_DeviceLost) return;
  const char* name = file ? file : "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  if (sep) name = sep;
  char text[2048];
  int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                        static_cast<unsigned>(hr), callText ? callText : "", line, name);
  if (n < 0) n = 0;
  if (static_cast<uint32_t>(hr) == static_cast<uint32_t>(gpu::kDxgiDeviceRemoved)) {
    GR_D3D_DeviceLost = true;
    const gpu::HResult reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : gpu::kOk;
    if (static_cast<size_t>(n) < sizeof text)
      std::snprintf(text + n, sizeof text - n, "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
    if (static_cast<uint32_t>(reason) == static_cast<uint32_t>(gpu::kDxgiDeviceRemoved)) {
      g_MainConsole->Output("%s", text);
      return;
    }
  }
  g_GR_D3D_ShowMessageBox(text);
}

bool GR_D3D_Init(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags) {
  int w = 0, h = 0;
  if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
  g_Display.clientWidth = w > 0 ? static_cast<uint32_t>(w) : width;
  g_Display.clientHeight = h > 0 ? static_cast<uint32_t>(h) : height;
  const uint32_t drawW = std::min(width, g_Display.clientWidth);
  const uint32_t drawH = std::min(height, g_Display.clientHeight);
  if (!GR_D3D_InitDisplay(window, drawW, drawH, flags)) return false;
  // A game that ended inside a surface left levels on the render-target stack.
  while (GR_D3D_RenderTargetTop() > 0) GR_D3D_PopRenderTargets();
  GR_D3D_StoreDrawingSize(drawW, drawH);
  GR_D3D_ResetMatrices();
  g_RenderStateManager.Reset();
  GR_D3D_InitStateDescs();
  if (g_RenderStateManager.GetRenderState(eRS_BlendEnable) != 1)
    g_RenderStateManager.SetRenderState(eRS_BlendEnable, 1);
  GR_D3D_SetTexture(0, nullptr);
  GR_D3D_SetInterpolation((flags & kWindowFlagInterpolate) != 0);
  GR_D3D_FlushBatch();
  g_RenderStateManager.ForceApplyAll();
  // The first clear goes to the frame target, which every frame is drawn into.
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
  GR_D3D_SetViewPort(0, 0, GR_D3D_FrameTarget->width, GR_D3D_FrameTarget->height);
  GR_D3D_Clear(0xFF000000u, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
  GR_D3D_SetViewPort(0, 0, g_Display.clientWidth, g_Display.clientHeight);
  GR_D3D_SetView2D(0, 0, static_cast<float>(g_Display.clientWidth), static_cast<float>(g_Display.clientHeight), 0);
  return true;
}

// On Linux the window code (Graphics_Window.cpp) takes the window into and out
// of fullscreen and there is no compositor scheduling to ask for: the device and
// its swap chain are made for the window as it stands.
bool GR_D3D_InitDisplay(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags) {
  g_Display.multisampleLevel = 0;
  g_Display.vblankFallback = g_Display.vblankFallbackReported = false;  // a new window, a new output
  g_Display.vsync = (flags & kWindowFlagVsync) != 0;
  if (!GR_D3D_CreateDevice()) return false;
  GR_D3D_CreateSwapChain(window, width, height, flags);
  CreateDeviceResources();
  g_Display.keepAspect = (flags & kWindowFlagKeepAspect) != 0;
  g_Display.multisampleSupport = 0;
  for (uint32_t samples : {2u, 4u, 8u, 16u}) {
    uint32_t levels = 0;
    GR_D3D_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(gpu::Format::R8G8B8A8Unorm, samples, &levels),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
    if (levels == 0) continue;
    levels = 0;
    GR_D3D_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(gpu::Format::D24UnormS8Uint, samples, &levels),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
    if (levels > 0) g_Display.multisampleSupport |= samples;
  }
  return true;
}

// The device layer's hardware and software drivers both take the feature levels
// 11.0 down to 9.1 (it has no 11.1 to refuse), so each driver is asked once.
bool GR_D3D_CreateDevice() {
  GR_D3D_DeviceLost = false;
  gpu::HResult hr = gpu::kEFail;
  const char* used = nullptr;
  for (gpu::DriverType driver : {gpu::DriverType::Hardware, gpu::DriverType::Warp}) {
    hr = gpu::CreateDevice(driver, nullptr, 0, &GR_D3D_Device, &g_Display.featureLevel, &GR_D3D_Context);
    if (gpu::Succeeded(hr)) {
      used = driver == gpu::DriverType::Hardware ? "hardware" : "warp";
      break;
    }
  }
  GR_D3D_CHECK(hr, "");
  if (used == nullptr) return false;
  g_MainConsole->Output("DirectX11: Using %s device\n", used);
  // Asked once here, so that the batch need not ask the device for every draw.
  g_VertexBatch.drawsNothing = GR_D3D_Device->GetDriverType() == gpu::DriverType::Null;
  g_Display.adapter = gpu::AdapterDesc();
  GR_D3D_Device->GetAdapterDesc(&g_Display.adapter);
  ReadDisplaySize(g_Display.window);
  return true;
}

const gpu::AdapterDesc& GR_D3D_AdapterDesc() { return g_Display.adapter; }

void GR_D3D_GetDisplaySize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) *width = g_Display.displayWidth;
  if (height != nullptr) *height = g_Display.displayHeight;
}

void GR_D3D_CreateSwapChain(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags) {
  Display& d = g_Display;
  d.window = window;
  ReadDisplaySize(window);
  d.flags = flags;
  if (GR_D3D_Context != nullptr) GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
  ReleaseBackBuffer();
  const uint32_t w = d.clientWidth > 0 ? d.clientWidth : width;
  const uint32_t h = d.clientHeight > 0 ? d.clientHeight : height;
  if (GR_D3D_SwapChain == nullptr) {
    if (window == nullptr) {
      // No window: frames are drawn off-screen only, and the size of a swap
      // chain an earlier start of the display had must not stand in for the
      // back buffer (GR_D3D_GetBackBufferSize falls back to the client size).
      d.backWidth = d.backHeight = 0;
      return;
    }
    gpu::SwapChainDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = gpu::Format::B8G8R8A8Unorm;
    desc.bufferCount = 1;
    desc.window = window;
    desc.windowed = true;
    GR_D3D_CHECK(gpu::CreateSwapChain(GR_D3D_Device, &desc, &GR_D3D_SwapChain), "pDXGIFactory->CreateSwapChain");
    if (GR_D3D_SwapChain == nullptr) return;
  } else {
    // Every room start resets the display at the same size: only a change of
    // size is news for the player's console.
    (w != d.backWidth || h != d.backHeight ? g_MainConsole : g_VerboseConsole)->Output("Resizing swap chain...\n");
    const gpu::HResult hr = GR_D3D_SwapChain->ResizeBuffers(2, w, h, gpu::Format::B8G8R8A8Unorm, 0);
    if (hr == gpu::kDxgiDeviceRemoved) {
      GR_D3D_RecreateDevice();
      return;
    }
    GR_D3D_CHECK(hr, "g_SwapChain->ResizeBuffers");
  }
  gpu::SwapChainDesc got;
  GR_D3D_SwapChain->GetDesc(&got);
  d.backWidth = got.width;
  d.backHeight = got.height;
  GR_D3D_CHECK(GR_D3D_SwapChain->GetBuffer(0, &d.backBuffer), "g_SwapChain->GetBuffer");
  if (d.backBuffer == nullptr) return;
  GR_D3D_CHECK(GR_D3D_Device->CreateRenderTargetView(d.backBuffer, nullptr, &d.backBufferView),
               "GR_D3D_Device->CreateRenderTargetView");
  gpu::Viewport vp;
  vp.width = static_cast<float>(d.backWidth);
  vp.height = static_cast<float>(d.backHeight);
  GR_D3D_Context->RSSetViewports(1, &vp);
  if (d.backBufferView != nullptr) {
    GR_D3D_Context->OMSetRenderTargets(1, &d.backBufferView, nullptr);
    const float black[4] = {0, 0, 0, 1};
    GR_D3D_Context->ClearRenderTargetView(d.backBufferView, black);
  }
}

// On Linux the window layer shows the window when it makes it and there is no
// compositor cloaking to lift, so the first present is only counted in the runner
// block. An occluded present (a window that cannot be seen) is dropped and the
// next frame presents again: the swap chain loses nothing to it, so nothing is
// made again and no frame waits. The refresh rate is the window layer's display
// mode, read when asked.
bool GR_D3D_Present() {
  Display& d = g_Display;
  // A frame target showing another texture presents that texture: the same pixels.
  Texture* frame = GR_D3D_FrameShownBy != nullptr ? GR_D3D_FrameShownBy : GR_D3D_FrameTarget;
  // A frame target of the back buffer's size is presented as it is: drawing it
  // into the back buffer first would cost the rasteriser a whole extra pass over
  // the window for the same pixels.
  const bool direct = GR_D3D_SwapChain != nullptr && GR_D3D_Device != nullptr && frame != nullptr &&
                      frame->device != nullptr && frame->device->texture != nullptr && frame->width == d.backWidth &&
                      frame->height == d.backHeight;
  if (direct) {
    GR_D3D_FlushBatch();
    GR_D3D_BeforeTextureRead(frame);  // a clear of the frame target still waiting
    // The states the copy into the back buffer leaves behind, which later frames may rely on.
    GR_D3D_SetRenderState(eRS_BlendEnable, 1);
    GR_D3D_SetViewPort(0, 0, d.clientWidth, d.clientHeight);
  } else {
    GR_D3D_BlitToBackBuffer();
  }
  if (GR_D3D_SwapChain == nullptr) return true;
  uint32_t interval = d.swapInterval >= 0 ? static_cast<uint32_t>(d.swapInterval) : (d.vsync ? 1u : 0u);
  if (g_pSharedRunnerBlock != nullptr && g_pSharedRunnerBlock->vblankTimingOff && d.swapInterval < 0) interval = 0;
  gpu::HResult hr = gpu::kDxgiInvalidCall;
  if (direct) hr = GR_D3D_SwapChain->PresentTexture(frame->device->texture, interval);
  if (hr == gpu::kDxgiInvalidCall) {
    if (direct) GR_D3D_BlitToBackBuffer();  // the layer refused the frame target: the usual way
    hr = GR_D3D_SwapChain->Present(interval, 0);
  }
  ++d.presentCount;
  if (d.presentCount == 1 && g_pSharedRunnerBlock != nullptr) ++g_pSharedRunnerBlock->presentedFrames;
  if (hr == gpu::kDxgiDeviceRemoved || hr == gpu::kDxgiDeviceReset) {
    GR_D3D_RecreateDevice();
  } else if (hr != gpu::kDxgiStatusOccluded) {
    GR_D3D_CHECK(hr, "g_SwapChain->Present");
  }
  return true;
}

// No output of the video layer on Linux offers a wait for its vertical blank:
// the first frame that asks says so once and the pacing stays with the frame
// clock's sleep, as for an output that cannot wait (the present's interval
// still follows vsync).
uint8_t GR_D3D_WaitForVBlank() {
  if (!g_Display.vblankFallback) {
    if (!g_Display.vblankFallbackReported)
      g_MainConsole->Output(
          "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    g_Display.vblankFallback = true;
    g_Display.vblankFallbackReported = true;
  }
  return 1;
}

void GR_D3D_BlitToBackBuffer() {
  Display& d = g_Display;
  if (GR_D3D_Device == nullptr || GR_D3D_FrameTarget == nullptr) return;
  GR_D3D_BeforeTextureRead(GR_D3D_FrameTarget);
  GR_D3D_PushRenderTargets();
  for (int32_t slot = 3; slot >= 0; --slot) GR_D3D_SetRenderTarget(slot, nullptr, nullptr);
  float saved[3][16], identity[16];
  GR_D3D_GetMatrix(kMatrixWorld, saved[0]);
  GR_D3D_GetMatrix(kMatrixView, saved[1]);
  GR_D3D_GetMatrix(kMatrixProjection, saved[2]);
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, identity);
  GR_D3D_SetRenderState(eRS_BlendEnable, 0);
  GR_D3D_SaveStateDescs();
  GR_D3D_SetRenderState(eRS_ColourWriteMask, 15);
  GR_D3D_SetRenderState(eRS_AlphaTestEnable, 0);
  GR_D3D_SetRenderState(eRS_CullMode, 0);
  GR_D3D_SetRenderState(eRS_DepthEnable, 0);
  GR_D3D_SetViewPort(0, 0, d.backWidth, d.backHeight);
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleStrip, GR_D3D_FrameTarget, 4);
  v[0] = VertexTex{0, 1, 0xFFFFFFFFu, -1, -1, 0};
  v[1] = VertexTex{0, 0, 0xFFFFFFFFu, -1, 1, 0};
  v[2] = VertexTex{1, 1, 0xFFFFFFFFu, 1, -1, 0};
  v[3] = VertexTex{1, 0, 0xFFFFFFFFu, 1, 1, 0};
  GR_D3D_FlushBatch();
  GR_D3D_SetMatrices(saved[0], saved[1], saved[2]);
  GR_D3D_RestoreStateDescs();
  GR_D3D_SetRenderState(eRS_BlendEnable, 1);
  GR_D3D_SetViewPort(0, 0, d.clientWidth, d.clientHeight);
  GR_D3D_PopRenderTargets();
}

void GR_D3D_RecreateDevice() {
  Display& d = g_Display;
  ReleaseDevice();
  if (!GR_D3D_CreateDevice()) return;
  GR_D3D_CreateSwapChain(d.window, d.backWidth, d.backHeight, d.flags);
  CreateDeviceResources();
  // The new context knows nothing of the viewport, scissor and targets in use.
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  GR_D3D_ApplyViewport(vp.x, vp.y, vp.width, vp.height);
  GR_D3D_ApplyRenderTargets();
}

void GR_D3D_Shutdown() {
  GR_D3D_DisplayShutdown();
  ReleaseDevice();
}

void GR_D3D_End() {
  GR_D3D_FreeWhitePixelTexture();
  VertexBuffer_ReleaseDeviceBuffers();
  GR_D3D_Shutdown();
}

void GR_D3D_SetAALevel(uint32_t samples) {
  g_Display.multisampleLevel = (samples != 0 && (g_Display.multisampleSupport & samples)) ? samples : 0;
}
uint32_t GR_D3D_GetAALevel() { return g_Display.multisampleLevel; }
uint32_t GR_D3D_GetAASupport() { return g_Display.multisampleSupport; }
void GR_D3D_SetVsync(bool on) { g_Display.vsync = on; }
void GR_D3D_SetSwapInterval(int32_t interval) { g_Display.swapInterval = interval; }
bool GR_D3D_ShadersSupported() { return true; }
void GR_D3D_PrepareForDialog() {}
void GR_D3D_DisplayShutdown() {}
uint32_t GR_D3D_PresentCount() { return g_Display.presentCount; }

gpu::RenderTargetView* GR_D3D_BackBufferView() { return g_Display.backBufferView; }

void GR_D3D_GetBackBufferSize(uint32_t* width, uint32_t* height) {
  // Without a swap chain (no window) the frame target stands in for the back buffer.
  *width = g_Display.backWidth != 0 ? g_Display.backWidth : g_Display.clientWidth;
  *height = g_Display.backHeight != 0 ? g_Display.backHeight : g_Display.clientHeight;
}

void GR_D3D_GetClientSize(uint32_t* width, uint32_t* height) {
  *width = g_Display.clientWidth;
  *height = g_Display.clientHeight;
}

void GR_D3D_SetClientSize(uint32_t width, uint32_t height) {
  g_Display.clientWidth = width;
  g_Display.clientHeight = height;
}

SDL_Window* GR_D3D_Window() { return g_Display.window; }
bool GR_D3D_GetKeepAspect() { return g_Display.keepAspect; }
uint32_t GR_D3D_WindowFlags() { return g_Display.flags; }
void GR_D3D_ClearVBlankFallback() { g_Display.vblankFallback = false; }

void GR_D3D_StoreDrawingSize(uint32_t width, uint32_t height) {
  g_Display.drawingWidth = width;
  g_Display.drawingHeight = height;
}

void GR_D3D_GetDrawingSize(uint32_t* width, uint32_t* height) {
  *width = g_Display.drawingWidth;
  *height = g_Display.drawingHeight;
}
