// What the renderer's screenshot programs share on top of the GPU demos' window:
// SDL, an exposed window with the renderer started on it, and the shown pixels
// read back from X and saved as a PNG.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "drivers/gpu/demo/screenshot_window.h"

namespace renderer_demo {

// SDL started, a shown and exposed w x h window, the renderer on it and the
// circle tables made. Null, with the reason on stderr, when any step fails.
inline SDL_Window* OpenRendererWindow(const char* title, int32_t w, int32_t h) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window = gpu_demo::OpenExposedWindow(title, w, h);
  if (window == nullptr) return nullptr;
  if (!GR_D3D_Init(window, w, h, 0)) {
    std::fprintf(stderr, "GR_D3D_Init failed\n");
    return nullptr;
  }
  GR_Draw_InitCircleTables();
  return window;
}

// The window's w x h pixels as X shows them (RGBA, top row first) into `shown`,
// saved as a PNG at `path`. False, with the reason on stderr, when either fails.
inline bool SaveShownWindow(SDL_Window* window, int32_t w, int32_t h, const char* path, std::vector<uint8_t>* shown) {
  shown->assign(size_t(w) * h * 4, 0);
  if (!CaptureX11Window(window, w, h, shown->data())) {
    std::fprintf(stderr, "the window could not be read back from X\n");
    return false;
  }
  if (!gpu_demo::SavePng(path, *shown, w, h)) {
    std::fprintf(stderr, "could not write %s\n", path);
    return false;
  }
  return true;
}

}  // namespace renderer_demo
