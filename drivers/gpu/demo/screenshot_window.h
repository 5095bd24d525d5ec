// What the screenshot demos share: a real window, shown and exposed by the X
// server before anything is presented into it, its pixels read back from X
// (x11_capture.cpp), and a PNG written for a person to look at.
#pragma once

#include <SDL2/SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "drivers/gpu/gpu.h"

// x11_capture.cpp: the window's pixels as the X server holds them (RGBA, top row first).
bool CaptureX11Window(SDL_Window* window, uint32_t width, uint32_t height, uint8_t* rgba);

namespace gpu_demo {

// RGBA rows, top row first.
inline bool SavePng(const char* path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, rgba.data() + size_t(y) * w * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// A shown, centred window of w x h for the GPU layer, returned once the X server
// has exposed it (the map is asynchronous: what is presented before is lost) or
// after 3 seconds. Null, with the reason on stderr, when it cannot be made.
inline SDL_Window* OpenExposedWindow(const char* title, uint32_t w, uint32_t h) {
  gpu::PrepareWindowAttributes();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(w), int(h),
                                        gpu::WindowFlags() | SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return nullptr;
  }
  for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 3000;) {
    SDL_Event e;
    bool exposed = false;
    while (SDL_PollEvent(&e))
      exposed = exposed || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED);
    if (exposed) break;
    SDL_Delay(10);
  }
  return window;
}

}  // namespace gpu_demo
