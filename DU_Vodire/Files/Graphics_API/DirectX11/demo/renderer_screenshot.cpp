// A test scene drawn through the renderer -- the vertex batch, device textures,
// the draw state and the primitives -- into a real window, presented through the
// frame target, then read back from the X server and saved as a PNG for a person
// to look at. The window's pixels must equal the frame target's: the exit code is
// 1 when they differ, 2 when something could not start.
//
//   xvfb-run -a build/<dir>/bin/renderer_screenshot /tmp/renderer_screenshot.png
//
// With --root <png> [wait-ms] [--count <rrggbb> <least>]... it photographs the whole
// X screen instead (another program, such as the runner, in the same X server):
// again and again until the screen holds at least `least` pixels of each colour or
// the wait is over; the exit code is 1 when the counts were not met.
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "drivers/gpu/demo/screenshot_window.h"

// The whole X screen as RGBA (x11_root_capture.cpp); false when there is no display.
bool CaptureX11Root(std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height);

namespace {

constexpr uint32_t kW = 320, kH = 240;

// Pixels of one colour the whole-screen capture must hold at least.
struct ColourCount {
  uint32_t rgb;
  size_t least;
};

size_t CountColour(const std::vector<uint8_t>& rgba, uint32_t rgb) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    n += (uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]) == rgb;
  return n;
}

// Captures the whole X screen until every colour count is met or waitMs has passed
// (at least one capture), then saves the last capture. 0 when the counts were met.
int CaptureRoot(const char* out, int waitMs, const std::vector<ColourCount>& counts) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  const uint32_t start = SDL_GetTicks();
  bool met = false;
  for (;;) {
    if (!CaptureX11Root(&rgba, &w, &h)) return 2;
    met = true;
    for (const ColourCount& c : counts) met = met && CountColour(rgba, c.rgb) >= c.least;
    if (met || SDL_GetTicks() - start >= static_cast<uint32_t>(waitMs)) break;
    SDL_Delay(200);
  }
  if (!gpu_demo::SavePng(out, rgba, w, h)) return 2;
  for (const ColourCount& c : counts)
    std::printf("colour %06x: %zu pixels (at least %zu)\n", c.rgb, CountColour(rgba, c.rgb), c.least);
  return met ? 0 : 1;
}

void DrawScene() {
  GR_Draw_Clear(0xFF402010u);  // dark blue
  // A checker texture drawn 1:1 and magnified four times (point sampling).
  static uint32_t texels[16 * 16];
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      texels[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 0xFF00C0FFu : 0xFF3030E0u;
  texels[0] = 0xFFFFFFFFu;  // the top-left texel marks orientation
  static Texture* checker = GR_D3D_CreateTextureFromPixels(texels, sizeof texels, 16, 16, nullptr, kTexFmtRGBA8);
  GR_D3D_SetInterpolation(false);
  auto quad = [](float x, float y, float w, float h, uint32_t colour) {
    VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, checker, 6);
    const float xs[6] = {x, x + w, x + w, x + w, x, x}, ys[6] = {y, y, y + h, y + h, y + h, y};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) v[i] = VertexTex{us[i], vs[i], colour, xs[i], ys[i], 0};
  };
  quad(8, 8, 16, 16, 0xFFFFFFFFu);
  quad(32, 8, 64, 64, 0xFFFFFFFFu);
  quad(104, 8, 64, 64, 0xFF80FF80u);  // tinted green

  GR_Draw_SetColor(0x00FFFF);  // yellow
  GR_Draw_Rectangle(176, 8, 215, 47, false);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_Rectangle(224, 8, 263, 47, true);
  GR_Draw_RectangleColor(272, 8, 311, 47, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);

  GR_Draw_SetColor(0x3030FF);
  GR_Draw_Circle(200, 90, 24, false);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_Circle(260, 90, 24, true);
  GR_Draw_CircleColor(140, 110, 20, 0xFFFFFF, 0x800000, false);
  GR_Draw_SetColor(0x40FF40);
  GR_Draw_Ellipse(8, 80, 88, 120, false);
  GR_Draw_Triangle(8, 130, 60, 130, 34, 180, false);
  GR_Draw_SetColor(0xFF8000);
  GR_Draw_Triangle(70, 130, 122, 130, 96, 180, true);
  GR_Draw_RoundRect(132, 140, 200, 180, 16, 16, false);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_RoundRect(212, 140, 280, 180, 16, 16, true);

  GR_Draw_SetColor(0xC0C0C0);
  GR_Draw_Button(8, 190, 72, 230, true);
  GR_Draw_Healthbar(84, 196, 204, 212, 70, 0x202020, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, true);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_LineWidth(214, 200, 310, 228, 3);
  GR_Draw_Arrow(214, 228, 300, 196, 12);
  for (int i = 0; i < 10; ++i) GR_Draw_Point(84 + i * 4, 222);
  GR_Draw_Line(84, 230, 204, 230);

  // Half-transparent red over part of the scene.
  GR_Draw_SetColor(0x0000FF);
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_Rectangle(150, 40, 250, 70, false);
  GR_Draw_SetAlpha(1.0f);

  // A script primitive: a fan.
  GR_Primitive_Begin(kPrimTriangleFan, -1);
  GR_Primitive_VertexColor(300, 140, 0xFFFFFF, 1);
  GR_Primitive_VertexColor(316, 130, 0x0000FF, 1);
  GR_Primitive_VertexColor(316, 170, 0x00FF00, 1);
  GR_Primitive_VertexColor(290, 180, 0xFF0000, 1);
  GR_Primitive_End();
}

std::vector<uint8_t> ReadFrameTarget() {
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  int32_t w = kW, h = kH;
  uint8_t* pixels = GR_D3D_ReadFrameTarget(0, 0, &w, &h, nullptr);
  if (pixels == nullptr) return out;
  std::memcpy(out.data(), pixels, out.size());
  MemoryManager::Free(pixels);
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--root") == 0) {
    std::vector<ColourCount> counts;
    for (int i = 4; i + 2 < argc && std::strcmp(argv[i], "--count") == 0; i += 3)
      counts.push_back({static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 16)),
                        static_cast<size_t>(std::strtoul(argv[i + 2], nullptr, 10))});
    return CaptureRoot(argv[2], argc > 3 ? std::atoi(argv[3]) : 0, counts);
  }
  const char* out = argc > 1 ? argv[1] : "/tmp/renderer_screenshot.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel renderer test scene", kW, kH);
  if (window == nullptr) return 2;
  std::vector<uint8_t> drawn;
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawScene();
    drawn = ReadFrameTarget();
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out, &shown)) return 2;
  size_t differ = 0;
  for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != drawn[i];
  std::printf("saved %s (%ux%u); %zu bytes differ between the window and the frame target\n", out, kW, kH, differ);
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return differ == 0 ? 0 : 1;
}
