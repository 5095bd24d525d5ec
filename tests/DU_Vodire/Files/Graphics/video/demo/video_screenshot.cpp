// A video played through the built-ins as a script plays it, into a real window:
// video_open on a video written here (four coloured quadrants that turn one
// place a frame), then every game frame video_draw and its surface drawn twice,
// once as it is and once scaled. The window read back from X after the sixth
// frame is saved as the output; the exit code is 1 when a quadrant does not show
// the colour the sixth video frame has there, 2 when something could not start.
//
//   xvfb-run -a build/<dir>/bin/video_screenshot /tmp/video_screenshot.png
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Video.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Win32/Clock.h"
#include "tests/drivers/video/testfile/video_testfile.h"

namespace {

constexpr int32_t kW = 320, kH = 240;

// A built-in by name with numbers (and at most one text, first); its result.
RValue CallValue(const char* name, std::vector<double> numbers = {}, const char* text = nullptr) {
  RValue result;
  RValue_SetUndefined(&result);
  int32_t index = -1;
  if (!Function_Find(name, &index)) {
    std::fprintf(stderr, "no built-in %s\n", name);
    return result;
  }
  std::vector<RValue> args;
  if (text != nullptr) {
    RValue t;
    RValue_SetUndefined(&t);  // the copy releases what the value held first
    RValue_SetStringCopy(&t, text);
    args.push_back(t);
  }
  for (double d : numbers) {
    RValue v;
    RValue_FromReal(&v, d);
    args.push_back(v);
  }
  Function_Get(index)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValue_Free(&a);
  return result;
}

void Call(const char* name, std::vector<double> numbers = {}, const char* text = nullptr) {
  RValue r = CallValue(name, std::move(numbers), text);
  RValue_Free(&r);
}

// video_draw's surface (-1 when it shows none).
int32_t VideoDraw() {
  RValue r = CallValue("video_draw");
  int32_t surface = -1;
  if (RValue_Kind(r) == VALUE_ARRAY && r.pRefArray->length == 3 && r.pRefArray->items[0].val == 0.0)
    surface = static_cast<int32_t>(r.pRefArray->items[1].v64 & 0xFFFFFFFF);
  RValue_Free(&r);
  return surface;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "/tmp/video_screenshot.png";
  const std::string video = out + ".mkv";
  videotest::TestVideoDesc desc;
  desc.width = 160;
  desc.height = 120;
  desc.colours = {0xE03030, 0x30C040, 0x3050E0, 0xF0D020};
  desc.quadrants = true;
  desc.audio = false;
  std::string error;
  if (!videotest::WriteTestVideo(video, desc, &error)) {
    std::fprintf(stderr, "no video: %s\n", error.c_str());
    return 2;
  }
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel video", kW, kH);
  if (window == nullptr) return 2;
  g_AudioDisabled = true;  // the pictures only
  g_GameClock.SetFPS(desc.fps);  // one video frame a game frame
  Function_Clear();
  D3D_RegisterFunctions();
  Function_Graphics_Register();
  Platform_RegisterFunctions();
  Call("video_open", {}, video.c_str());
  constexpr int kFrames = 6;
  for (int frame = 0; frame < kFrames; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    Call("draw_clear", {double(0x282020)});
    const int32_t surface = VideoDraw();
    if (surface >= 0) {
      Call("draw_surface", {double(surface), 0, 60});
      Call("draw_surface_ext", {double(surface), 180, 75, 0.75, 0.75, 0, double(0xFFFFFF), 1});
    }
    End_Frame(true);
    Video_Update();
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out.c_str(), &shown)) return 2;
  // The sixth frame (index 5): quadrant q shows colours[(5 + q) % 4], which no
  // frame stuck at the start would show.
  const int32_t probes[4][2] = {{40, 90}, {120, 90}, {40, 150}, {120, 150}};
  int wrong = 0;
  for (int q = 0; q < 4; ++q) {
    const uint8_t* p = &shown[(size_t(probes[q][1]) * kW + probes[q][0]) * 4];
    const uint32_t want = desc.colours[size_t(kFrames - 1 + q) % desc.colours.size()];
    const int dr = std::abs(int(p[0]) - int(want >> 16 & 0xFF)), dg = std::abs(int(p[1]) - int(want >> 8 & 0xFF)),
              db = std::abs(int(p[2]) - int(want & 0xFF));
    if (dr > 6 || dg > 6 || db > 6) {
      std::fprintf(stderr, "quadrant %d shows %02x%02x%02x, expected %06x\n", q, p[0], p[1], p[2], want);
      ++wrong;
    }
  }
  std::printf("saved %s (%dx%d); %d of 4 quadrants wrong\n", out.c_str(), kW, kH, wrong);
  Call("video_close");
  Video_Update();
  Video_Shutdown();
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::remove(video.c_str());
  return wrong == 0 ? 0 : 1;
}
