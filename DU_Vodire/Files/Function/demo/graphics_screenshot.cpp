// The graphics built-ins called by name, as scripts call them, into a real window:
// blend modes and equations over colour bars, separate alpha, colour write masks,
// a surface drawn into, copied and drawn back, a path. screen_save_part writes the
// frame as a PNG beside the output; the window read back from X is saved as the
// output. The exit code is 1 when the two differ, 2 when something could not start.
//
//   xvfb-run -a build/<dir>/bin/graphics_screenshot /tmp/graphics_screenshot.png
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "drivers/gpu/demo/screenshot_window.h"

namespace {

constexpr uint32_t kW = 320, kH = 240;

RValue Num(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  return v;
}

// A built-in by name with numbers (and at most one text, first); its number result.
double Call(const char* name, std::vector<double> numbers = {}, const char* text = nullptr) {
  int32_t index = -1;
  if (!Function_Find(name, &index)) {
    std::fprintf(stderr, "no built-in %s\n", name);
    return 0;
  }
  std::vector<RValue> args;
  if (text != nullptr) {
    RValue t;
    RValue_SetUndefined(&t);  // the copy releases what the value held first
    RValue_SetStringCopy(&t, text);
    args.push_back(t);
  }
  for (double d : numbers) args.push_back(Num(d));
  RValue result;
  RValue_SetUndefined(&result);
  Function_Get(index)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValue_Free(&a);
  const double d = RValue_Kind(result) == VALUE_REAL || RValue_Kind(result) == VALUE_REF
                       ? (RValue_Kind(result) == VALUE_REF ? static_cast<int32_t>(result.v64 & 0xFFFFFFFF) : result.val)
                       : 0;
  RValue_Free(&result);
  return d;
}

// Red, green and blue bars with a grey ramp under them: the background each
// blend mode is drawn over.
void Bars(double x, double y) {
  const uint32_t colours[3] = {0x0000C0, 0x00C000, 0xC00000};
  for (int i = 0; i < 3; ++i) Call("draw_rectangle_colour", {x + i * 16, y, x + i * 16 + 15, y + 40,
                                                             double(colours[i]), double(colours[i]), 0x404040,
                                                             0x404040, 0});
}

void DrawScene(int32_t surface, int32_t path) {
  Call("draw_clear", {double(0x201008)});
  // Blend modes 0 (normal), 1 (additive), 2, 3 (subtract) and the subtracting
  // equation, each a 60% yellow square over the bars.
  for (int mode = 0; mode < 5; ++mode) {
    const double x = 8 + mode * 62, y = 8;
    Call("gpu_set_blendmode", {0});
    Bars(x, y);
    if (mode < 4) {
      Call("gpu_set_blendmode", {double(mode)});
    } else {
      Call("gpu_set_blendmode", {0});
      Call("gpu_set_blendequation", {5});
    }
    Call("draw_set_alpha", {0.6});
    Call("draw_set_colour", {double(0x00FFFF)});
    Call("draw_rectangle", {x + 6, y + 10, x + 42, y + 30, 0});
    Call("draw_set_alpha", {1});
    Call("gpu_set_blendequation", {1});
  }
  Call("gpu_set_blendmode", {0});
  // Separate alpha: colour replaced, destination alpha kept.
  Bars(8, 60);
  Call("gpu_set_blendmode_ext_sepalpha", {2, 1, 1, 2});
  Call("draw_set_alpha", {0.3});
  Call("draw_set_colour", {double(0xFF80FF)});
  Call("draw_rectangle", {14, 70, 50, 90, 0});
  Call("draw_set_alpha", {1});
  Call("gpu_set_blendmode", {0});
  // Colour write masks: only red, only green, only blue of white.
  for (int c = 0; c < 3; ++c) {
    Bars(70 + c * 62, 60);
    Call("gpu_set_colourwriteenable", {double(c == 0), double(c == 1), double(c == 2), 1});
    Call("draw_set_colour", {double(0xFFFFFF)});
    Call("draw_rectangle", {76 + c * 62.0, 70, 112 + c * 62.0, 90, 0});
    Call("gpu_set_colourwriteenable", {1, 1, 1, 1});
  }
  // A surface drawn into, copied half into a second place, and drawn back scaled.
  Call("surface_set_target", {double(surface)});
  Call("draw_clear", {double(0x303030)});
  Call("draw_set_colour", {double(0x40C0FF)});
  Call("draw_circle", {32, 32, 24, 0});
  Call("draw_set_colour", {double(0xFFFFFF)});
  Call("draw_line_width", {0, 0, 63, 63, 3});
  Call("surface_reset_target");
  Call("draw_surface", {double(surface), 8, 110});
  Call("draw_surface_ext", {double(surface), 80, 110, 1.5, 1.5, 0, double(0xFFFFFF), 1});
  Call("draw_surface_part", {double(surface), 0, 0, 32, 32, 184, 110});
  // A closed smooth path through five points.
  Call("draw_set_colour", {double(0x80FF80)});
  Call("draw_path", {double(path), 0, 0, 1});
  Call("draw_set_colour", {double(0xFFFFFF)});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "/tmp/graphics_screenshot.png";
  const size_t slash = out.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "./" : out.substr(0, slash + 1);
  const std::string saved = "graphics_screenshot_saved.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel graphics built-ins", kW, kH);
  if (window == nullptr) return 2;
  LoadSave_SetSaveDirectory(folder.c_str());
  LoadSave_SetBundleDirectory(folder.c_str());
  Function_Clear();
  D3D_RegisterFunctions();
  Function_Graphics_Register();
  const int32_t surface = static_cast<int32_t>(Call("surface_create", {64, 64}));
  const int32_t path = Path_Add();
  CPath* p = Path_Find(path);
  p->SetKind(1);
  const float points[5][2] = {{240, 120}, {300, 140}, {290, 200}, {240, 225}, {215, 170}};
  for (const auto& pt : points) p->AddPoint(pt[0], pt[1], 100);
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawScene(surface, path);
    if (frame == 2) Call("screen_save_part", {0, 0, kW, kH}, saved.c_str());
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out.c_str(), &shown)) return 2;
  // The PNG screen_save_part wrote must hold what the window shows.
  std::ifstream in(folder + saved, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t w = 0, h = 0;
  uint8_t* pixels = bytes.empty() ? nullptr : PNG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, false);
  if (pixels == nullptr || w != static_cast<int32_t>(kW) || h != static_cast<int32_t>(kH)) {
    std::fprintf(stderr, "screen_save_part wrote no %ux%u PNG at %s%s\n", kW, kH, folder.c_str(), saved.c_str());
    return 1;
  }
  size_t differ = 0;
  for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != pixels[i];
  MemoryManager::Free(pixels);
  std::printf("saved %s (%ux%u); %zu bytes differ between the window and screen_save_part's PNG\n", out.c_str(), kW,
              kH, differ);
  Call("surface_free", {double(surface)});
  Path_Delete(path);
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return differ == 0 ? 0 : 1;
}
