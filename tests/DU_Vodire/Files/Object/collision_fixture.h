// Sprites for the collision tests: mask records with rectangle, rotated-rectangle
// and per-pixel (ellipse, diamond) masks: sprites of the sprite table with
// those boxes and mask kinds, their mask bits answered through the collision
// mask hook.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"

namespace collisiontest {

struct TestSprite {
  InstanceSpriteInfo info;
  std::vector<std::vector<uint8_t>> masks;  // per frame; empty: no masks
};

inline std::map<int32_t, TestSprite>& Sprites() {
  static std::map<int32_t, TestSprite> sprites;
  return sprites;
}

// A w x h sprite whose box is the whole image; the shape decides each pixel
// (pixel centre relative to the image).
template <class Shape>
TestSprite MakeSprite(int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t kind, int32_t frames, Shape&& shape) {
  TestSprite s;
  s.info.width = w;
  s.info.height = h;
  s.info.xorigin = ox;
  s.info.yorigin = oy;
  s.info.frameCount = frames;
  s.info.bboxLeft = 0;
  s.info.bboxTop = 0;
  s.info.bboxRight = w - 1;
  s.info.bboxBottom = h - 1;
  s.info.kind = kind;
  if (kind == kMaskPrecise) {
    const int32_t row = (w + 7) / 8;
    for (int32_t f = 0; f < frames; ++f) {
      std::vector<uint8_t> bits(static_cast<size_t>(row * h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (shape(x + 0.5f, y + 0.5f)) bits[static_cast<size_t>(y * row + x / 8)] |= static_cast<uint8_t>(0x80 >> (x & 7));
      s.masks.push_back(bits);
    }
  }
  return s;
}

enum : int32_t {
  kSprRect32 = 0,      // 32 x 32 rectangle mask, origin (0, 0)
  kSprRotRect = 1,     // 16 x 8 rotated-rectangle mask, origin at its centre
  kSprEllipse = 2,     // 16 x 16 per-pixel disc, origin at its centre
  kSprDiamond = 3,     // 16 x 16 per-pixel diamond, origin at its centre
  kSprNoFrames = 4,    // a sprite without frames
  kSprRect16 = 5,      // 16 x 16 rectangle mask, origin at its centre
  kSprEllipseAnim = 6, // the disc over three frames
  kSprRotSquare = 7,   // 16 x 16 rotated-rectangle mask, origin at its centre
};

inline bool Disc16(float x, float y) {
  const float dx = (x - 8) / 8, dy = (y - 8) / 8;
  return dx * dx + dy * dy <= 1.0f;
}
inline bool Diamond16(float x, float y) { return std::fabs(x - 8) + std::fabs(y - 8) <= 8.0f; }

struct SpriteTable {
  bool savedCompat;
  const uint8_t* (*savedMasks)(int32_t, int32_t);

  SpriteTable() {
    Sprite_FreeAll();
    savedCompat = g_CollisionCompatibility;
    savedMasks = g_CollisionMaskData;
    auto& s = Sprites();
    s.clear();
    auto all = [](float, float) { return true; };
    s[kSprRect32] = MakeSprite(32, 32, 0, 0, kMaskRectangle, 1, all);
    s[kSprRotRect] = MakeSprite(16, 8, 8, 4, kMaskRotatedRectangle, 1, all);
    s[kSprEllipse] = MakeSprite(16, 16, 8, 8, kMaskPrecise, 1, Disc16);
    s[kSprDiamond] = MakeSprite(16, 16, 8, 8, kMaskPrecise, 1, Diamond16);
    s[kSprNoFrames] = MakeSprite(16, 16, 0, 0, kMaskRectangle, 0, all);
    s[kSprRect16] = MakeSprite(16, 16, 8, 8, kMaskRectangle, 1, all);
    s[kSprEllipseAnim] = MakeSprite(16, 16, 8, 8, kMaskPrecise, 3, Disc16);
    s[kSprRotSquare] = MakeSprite(16, 16, 8, 8, kMaskRotatedRectangle, 1, all);
    for (const auto& [index, sprite] : s) {
      CSprite* placed = spritetest::PlaceSprite(index, sprite.info);
      // One frame a game step, whatever the game speed.
      placed->playbackSpeed = 1.0f;
      placed->playbackSpeedType = 1;
    }
    g_CollisionMaskData = [](int32_t index, int32_t frame) -> const uint8_t* {
      auto it = Sprites().find(index);
      if (it == Sprites().end() || frame < 0 || frame >= static_cast<int32_t>(it->second.masks.size())) return nullptr;
      return it->second.masks[static_cast<size_t>(frame)].data();
    };
    g_CollisionCompatibility = false;
  }
  ~SpriteTable() {
    Sprite_FreeAll();
    g_CollisionMaskData = savedMasks;
    g_CollisionCompatibility = savedCompat;
    Sprites().clear();
  }
};

}  // namespace collisiontest
