// Sprites made from bitmaps for the drawing and mask tests.
#pragma once

#include <functional>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace spritetest {

// A sprite of `frames` w x h frames; pixel(frame, x, y) gives each device word (0xAABBGGRR).
inline int32_t MakeSprite(int32_t w, int32_t h, int32_t frames, int32_t ox, int32_t oy,
                          const std::function<uint32_t(int32_t, int32_t, int32_t)>& pixel) {
  std::vector<CBitmap32*> bitmaps;
  for (int32_t f = 0; f < frames; ++f) {
    auto* b = new CBitmap32(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b->Pixels()[y * w + x] = pixel(f, x, y);
    bitmaps.push_back(b);
  }
  return Sprite_CreateFromBitmaps(bitmaps, ox, oy, true, false);
}

}  // namespace spritetest
