// text_screenshot: draws lines of text through the fonts and the renderer into a
// real window -- the built-in default font, a TrueType font added at run time with
// kerning, alignment, corner colours, a turned line and a CJK line -- and saves
// the window as a PNG for a person to look at:
//   xvfb-run -a build/<dir>/bin/text_screenshot out.png
// It fails when the window's pixels differ from the frame target's.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Draws the same scene in three frames, copying the frame target to memory before each frame ends,
// then compares the last copy byte for byte with what the window shows. The font ids pass through
// globals, so main fills them before the first DrawScene. Exit code 2 means that the window, the
// fonts or the saved picture failed, 1 that bytes differ and 0 that none do.
constexpr uint32_t kW = 480, kH = 240;
int32_t g_latin = -1, g_cjk = -1;

void DrawScene() {
  GR_Draw_Clear(0x402010);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_SetFont(-1);
  GR_Text_Draw(8, 6, "Built-in font: The quick brown fox 0123456789", -1, -1);
  GR_Text_SetFont(g_latin);
  GR_Draw_SetColor(0x80FFFF);
  GR_Text_Draw(8, 30, "DejaVu Sans 16pt: AVATAR WAVE To Yo", -1, -1);
  // Colours hold red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
  GR_Text_DrawColor(8, 58, "Corner colours from red to blue", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_SetHAlign(1);
  GR_Text_Draw(240, 86, "Centred line\r\nwith a CR LF break", -1, -1);
  // Alignment is kept between calls, so without this reset the lines below, and the next frame's,
  // would be centred too.
  GR_Text_SetHAlign(0);
  GR_Text_Draw(8, 136, "This paragraph is wrapped at a width of two hundred pixels.", -1, 200);
  GR_Draw_SetColor(0x40FF40);
  GR_Text_DrawTransformed(300, 230, "Turned 30 degrees", -1, -1, 1.0f, 1.0f, 30.0f);
  GR_Text_SetFont(g_cjk);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(250, 140, "漢字とかな、日本語", -1, -1);
}

std::vector<uint8_t> ReadFrameTarget() {
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  int32_t w = kW, h = kH;
  uint8_t* pixels = GR_D3D_ReadFrameTarget(0, 0, &w, &h, nullptr);
  // A failed read gives an all-zero buffer of the full size, so the caller can still index it.
  if (pixels == nullptr) return out;
  std::memcpy(out.data(), pixels, out.size());
  MemoryManager::Free(pixels);
  // Overwrites every fourth byte (3, 7, 11...), so that whatever alpha drawing left in the target
  // doesn't count in main's comparison.
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/text_screenshot.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel text", kW, kH);
  if (window == nullptr) return 2;
  Image_InstallDecoders();
  LoadSave_Reset();
  // Set before the fonts are added, because their file names carry no directory.
  LoadSave_SetBundleDirectory("/usr/share/fonts/truetype/dejavu/");
  Font_Init();
  g_latin = Font_AddFromFile("DejaVuSans.ttf", 16, false, false, 32, 127);
  g_cjk = Font_AddFromFile("NotoSansCJK-Regular.ttc", 16, false, false, 32, 127);
  if (g_latin < 0 || g_cjk < 0) {
    std::fprintf(stderr, "the fonts could not be added\n");
    return 2;
  }
  std::vector<uint8_t> drawn;
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawScene();
    // Read while the frame is still open; each pass replaces the copy, leaving the third frame's.
    drawn = ReadFrameTarget();
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out, &shown)) return 2;
  size_t differ = 0;
  // Counts bytes, not pixels: one pixel wrong in red, green and blue adds 3.
  for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != drawn[i];
  std::printf("saved %s (%ux%u); %zu bytes differ between the window and the frame target\n", out, kW, kH, differ);
  Font_Shutdown();
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return differ == 0 ? 0 : 1;
}
