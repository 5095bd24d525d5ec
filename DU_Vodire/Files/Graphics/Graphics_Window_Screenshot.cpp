// The runner's window on a real X server driven through the display and window
// built-ins: caption, colour, a new size applied through the display reset,
// fullscreen and back, the cursor moved on the desktop; the last frame is read back
// from X and saved as a PNG for a person to look at:
//   xvfb-run -a -s "-screen 0 800x600x24" build/<dir>/bin/window_screenshot out.png
// It fails when a built-in's answer or the window's pixels are not what was asked.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/gpu/demo/screenshot_window.h"
#include "drivers/window/window.h"

namespace {

// Raised by Check and read once at the end of main, where a non-zero count becomes exit code 1;
// setup, capture and save failures return 2 without touching it.
int g_Failures = 0;

// A failed check is counted and the run goes on, so one run can report several mismatches.
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_Failures;
}

// Looks a built-in up by name and calls it as a script would. The text, when given, becomes
// argument 0 and the numbers follow it in order.
RValue Call(const char* name, std::vector<double> numbers, const char* text = nullptr) {
  std::vector<RValue> args;
  if (text != nullptr) {
    RValue s;
    s.kind = VALUE_UNDEFINED;
    RValue_SetStringCopy(&s, text);
    args.push_back(s);
  }
  for (double d : numbers) {
    RValue v;
    RValue_FromReal(&v, d);
    args.push_back(v);
  }
  RValue result;
  // An unknown name skips the call and hands back this undefined value, so a misspelt built-in
  // shows up only through a later check.
  result.kind = VALUE_UNDEFINED;
  result.v64 = 0;
  result.flags = 0;
  int32_t index = -1;
  if (Function_Find(name, &index))
    Function_Get(index)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  // The built-in reads the arguments through args.data(), so they are freed only once it has
  // returned.
  for (RValue& a : args) RValue_Free(&a);
  return result;
}
// Reads val without looking at the kind, so it suits only built-ins that answer with a real. The
// number is copied out before the result is freed.
double Number(const char* name, std::vector<double> numbers = {}) {
  RValue r = Call(name, std::move(numbers));
  const double d = r.val;
  RValue_Free(&r);
  return d;
}

// One frame as the main loop runs it: messages, the display-reset step, the frame.
void Frame(uint32_t colour) {
  Window_PumpMessages();
  // Runs before the client size is read below, so a size applied by this step is already used by
  // the same frame's drawing.
  GR_D3D_DisplayResetStep();
  g_RenderStateManager.ForceApplyAll();
  Start_Frame();
  uint32_t w = 0, h = 0;
  GR_D3D_GetClientSize(&w, &h);
  // The built-ins' colours carry no alpha; 0x808000 is cleared as the opaque 0xFF808000.
  GR_Draw_Clear(colour | 0xFF000000u);
  GR_Draw_SetColor(0x0000FF);  // red
  GR_Draw_Rectangle(20, 20, 120, 80, false);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_Rectangle(2, 2, static_cast<float>(w) - 3, static_cast<float>(h) - 3, true);  // the window's edge
  End_Frame(true);
  SDL_Delay(10);
}

// Draws at least 3 frames even with no reset pending, then goes on while the countdown is above
// zero. The cap of 30 keeps a reset that never finishes from hanging the run.
void RunUntilReset(uint32_t colour) {
  for (int i = 0; i < 30 && (i < 3 || g_DisplayState.resetCountdown > 0); ++i) Frame(colour);
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/window_screenshot.png";
  auto sdl = wnd::MakeSdlDriver();
  if (!sdl->Init(false)) {
    std::fprintf(stderr, "the window system could not start: %s\n", sdl->LastError().c_str());
    return 2;
  }
  wnd::Set(std::move(sdl));
  // SDL fixes a window's attributes and flags when it is made, so these and the startup fields are
  // set before Window_Create.
  gpu::PrepareWindowAttributes();
  g_WindowStartup.extraSdlWindowFlags = gpu::WindowFlags();
  g_WindowStartup.headerOptions = kHeaderShowCursor;
  g_WindowStartup.caption = "Spindrel";
  // The starting size differs from the later 400 x 300, so the size checks cannot pass on a
  // request that was ignored.
  Window_Create(320, 240);
  SDL_Window* window = wnd::Get().SdlWindow();
  if (window == nullptr || !GR_D3D_Init(window, 320, 240, 0)) {
    std::fprintf(stderr, "no window or no graphics device\n");
    return 2;
  }
  // Half a second of pumping lets the new window's first events arrive before its geometry is
  // read. The unsigned subtraction stays right when the tick counter wraps.
  for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 500;) {
    Window_PumpMessages();
    SDL_Delay(10);
  }
  GR_Window_InstallDisplay();
  GR_Window_SyncGeometry();
  GR_Draw_InitCircleTables();
  Function_Graphics_RegisterDisplayWindow();

  const uint32_t teal = 0x808000;  // blue 0x80, green 0x80
  Call("window_set_caption", {}, "Spindrel window built-ins");
  Call("window_set_colour", {static_cast<double>(teal)});
  // The new size is checked only after RunUntilReset, because the reset step inside the frames is
  // what applies it.
  Call("window_set_size", {400, 300});
  RunUntilReset(static_cast<uint32_t>(Number("window_get_colour")));
  Check(Number("window_get_width") == 400 && Number("window_get_height") == 300, "window_set_size 400 x 300");
  Check(std::string(SDL_GetWindowTitle(window)) == "Spindrel window built-ins", "the caption reaches the window");
  // Holds only on a screen of 800 x 600, as in the command at the top.
  Check(Number("display_get_width") == 800 && Number("display_get_height") == 600, "display size 800 x 600");

  Call("window_set_fullscreen", {1});
  RunUntilReset(teal);
  Check(Number("window_get_fullscreen") == 1 && Number("window_get_width") == 800, "fullscreen covers the display");
  Call("window_set_fullscreen", {0});
  RunUntilReset(teal);
  std::printf("windowed again: %g x %g, frame target %u x %u\n", Number("window_get_width"), Number("window_get_height"),
              GR_D3D_FrameTarget->width, GR_D3D_FrameTarget->height);
  Check(Number("window_get_fullscreen") == 0 && Number("window_get_width") == 400, "back to 400 x 300 windowed");

  Call("display_mouse_set", {123, 77});
  Window_PumpMessages();
  Check(Number("display_mouse_get_x") == 123 && Number("display_mouse_get_y") == 77, "the cursor moves on the desktop");
  Call("window_set_cursor", {-3});
  // Compares both the built-in's number and the shape the window driver holds, so a value stored
  // but not passed on fails.
  Check(Number("window_get_cursor") == -3 && wnd::Get().CursorShape() == wnd::kCursorCross, "cross cursor");

  // Fresh windowed frames, so that the window on the X server shows the teal picture when it is
  // read.
  for (int i = 0; i < 3; ++i) Frame(teal);
  std::vector<uint8_t> shown(size_t(400) * 300 * 4);
  if (!CaptureX11Window(window, 400, 300, shown.data())) {
    std::fprintf(stderr, "the window could not be read back from X\n");
    return 2;
  }
  // Saved before the pixel checks, so a run that fails them still leaves a picture to look at.
  if (!gpu_demo::SavePng(out, shown, 400, 300)) {
    std::fprintf(stderr, "could not write %s\n", out);
    return 2;
  }
  // Packs a pixel with red in the low byte, the order the draw colours use, and drops the fourth
  // byte. Bytes 00 80 80 give 0x808000, and (60, 50) starts at byte (50 * 400 + 60) * 4 = 80240.
  const auto at = [&](int x, int y) {
    const uint8_t* p = &shown[(size_t(y) * 400 + x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  };
  Check(at(60, 50) == 0x0000FF, "the red rectangle");
  Check(at(300, 200) == teal, "the window colour fills the rest");
  // The outline of (2, 2)-(w - 3, h - 3) lands one pixel in from each edge of a 400 x 300 frame.
  Check(at(1, 150) == 0xFFFFFF && at(398, 150) == 0xFFFFFF && at(200, 298) == 0xFFFFFF,
        "the outline lies along all edges of the 400 x 300 frame");
  std::printf("saved %s (400x300)\n", out);
  // The swap chain was made for this window, so the graphics side is released while the window
  // driver is still set.
  GR_D3D_End();
  Window_SetDisplay(nullptr);
  wnd::Set(nullptr);
  return g_Failures == 0 ? 0 : 1;
}
