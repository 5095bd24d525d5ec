#include "DU_Vodire/Win32/WinMain_Graphics.h"

#include <SDL.h>

#include <cstdlib>


#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Platform_Services.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/gpu/gpu.h"
#include "drivers/window/window.h"

namespace {

bool g_CircleTablesMade = false;

uint32_t WindowFlags() {
  gpu::PrepareWindowAttributes();
  return gpu::WindowFlags();
}

bool Init(int32_t width, int32_t height, const char** error) {
  if (!g_CircleTablesMade) {
    // Once per program: the precision is kept across restarts.
    GR_Draw_InitCircleTables();
    g_CircleTablesMade = true;
  }
  SDL_Window* window = wnd::Get().SdlWindow();
  if (window == nullptr) {
    *error = "there is no window system to draw into";
    return false;
  }
  // The game's own size (the header's window size, before the window was fitted
  // to the screen) is the application surface's until the game resizes it, so
  // the first frames keep the game's shape in a window of another.
  g_ApplicationStartWidth = width;
  g_ApplicationStartHeight = height;
  if (!GR_D3D_Init(window, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   g_WindowStartup.headerOptions)) {
    *error = "no graphics device could be made";
    return false;
  }
  // The window procedure's fullscreen switch, caption and cursor go through the
  // renderer's window functions from now on.
  GR_Window_InstallDisplay();
  GR_Window_SyncGeometry();
  const char* driver = SDL_GetCurrentVideoDriver();
  g_VerboseConsole->Output("Graphics device ready: %dx%d on the %s video driver\n", width, height,
                           driver != nullptr ? driver : "unknown");
  return true;
}

// The frame routine's start: window size and fullscreen changes are applied
// between frames (the display-reset countdown), every render state is sent again,
// then the frame opens on the frame target.
void StartFrame() {
  GR_D3D_DisplayResetStep();
  g_RenderStateManager.ForceApplyAll();
  Start_Frame();
}

void EndFrame(bool present) { End_Frame(present); }

// Game end (before a restart and before shutdown): the draw state goes back to the
// game's default colour and the render-state cache to its defaults; the script-made
// vertex formats go, and the vertex buffers (which stay) let go of their device
// buffers.
void GameEnd() {
  GR_DrawState_Reset();
  g_RenderStateManager.Reset();
  VertexBuffer_GameEnd();
  VertexFormat_FreeAll();
}

// Shutdown: the vertex buffers and the game's shaders are freed, then the renderer
// lets go of its device.
void Shutdown() {
  VertexBuffer_FreeAll();
  GR_Shader_FreeAll();
  GR_D3D_End();
}

// There is no wait on an output's vertical blank on Linux (and a display such as
// Xvfb has no vertical blank at all): the main loop paces frames by sleeping, and
// vsync, when on, only adds the swap interval.
bool VblankUnsupported() { return true; }

}  // namespace

void WinMain_InstallGpuGraphics() {
  // A failed device call is shown to the player in the shell's message box.
  g_GR_D3D_ShowMessageBox = ShowMessageBox;
  g_RunServices.windowFlags = WindowFlags;
  g_RunServices.graphicsInit = Init;
  g_RunServices.startFrame = StartFrame;
  g_RunServices.endFrame = EndFrame;
  g_RunServices.graphicsShutdown = Shutdown;
  g_RunServices.graphicsGameEnd = GameEnd;
  g_RunServices.vblankTimingUnsupported = VblankUnsupported;
  g_RunServices.setSwapInterval = GR_D3D_SetSwapInterval;
  // A run ended by exit() (a script error's report) first lets the render thread
  // finish what it was given: the exit handlers tear the GL driver down, and a
  // shader being compiled on that thread meanwhile would crash or never end.
  g_pProcessExit = [](int32_t code) {
    gpu::WaitForPresents();
    std::exit(code);
  };
}
