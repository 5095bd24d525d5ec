// The 14 built-in particle shape images, drawn here in code: 64 x 64 alpha
// masks centred on (32, 32). Radial profiles are piecewise linear through the
// measures each shape should have; the irregular shapes (spark, explosion,
// cloud) add a fixed hash noise so every run makes the same pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DU_Vodire/Files/Particle/Particle_Draw.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Knot {
  float r, a;
};

template <size_t N>
float Profile(const Knot (&k)[N], float r) {
  if (r <= k[0].r) return k[0].a;
  for (size_t i = 1; i < N; ++i) {
    if (r <= k[i].r) {
      const float t = (r - k[i - 1].r) / (k[i].r - k[i - 1].r);
      return k[i - 1].a + t * (k[i].a - k[i - 1].a);
    }
  }
  return k[N - 1].a;
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

float Lattice(int32_t x, int32_t y, uint32_t seed) {
  return static_cast<float>(Hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0f;
}

// Smooth value noise in [0, 1] with cells of `cell` pixels.
float Noise(float x, float y, float cell, uint32_t seed) {
  const float fx = x / cell, fy = y / cell;
  const int32_t ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

uint8_t Byte(float a) { return static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f) + 0.5f); }

// The angle of (x, y) from a centre in degrees counter-clockwise (screen y down).
float AngleDeg(float dx, float dy) {
  float a = std::atan2(-dy, dx) * 180.0f / kPi;
  return a < 0 ? a + 360.0f : a;
}

// Inside a five-pointed star (tips at `first` + 72k degrees) at distance r, angle a.
float StarRadius(float a, float first, float outer, float inner) {
  float rel = std::fmod(a - first + 720.0f, 72.0f);  // 0 at a tip, 36 at an inner corner
  const float t = rel <= 36.0f ? rel / 36.0f : (72.0f - rel) / 36.0f;
  // The edge is a straight line from tip to corner: solve in polar form.
  const float tipA = 0.0f, cornerA = 36.0f * kPi / 180.0f;
  const float ang = t * cornerA;
  const float x1 = outer * std::cos(tipA), y1 = outer * std::sin(tipA);
  const float x2 = inner * std::cos(cornerA), y2 = inner * std::sin(cornerA);
  const float dx = std::cos(ang), dy = std::sin(ang);
  const float ex = x2 - x1, ey = y2 - y1;
  const float denom = dx * ey - dy * ex;
  return denom == 0.0f ? outer : (x1 * ey - y1 * ex) / denom;
}

}  // namespace

void Particle_ShapeAlpha(int32_t shape, uint8_t out[64 * 64]) {
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const float dx = x - 32.0f, dy = y - 32.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      float a = 0.0f;
      switch (shape) {
        case 0: {  // pixel
          const int32_t ax = std::abs(x - 32), ay = std::abs(y - 32);
          if (ax == 0 && ay == 0) a = 255;
          else if (ax + ay == 1) a = 118;
          else if (ax == 1 && ay == 1) a = 45;
          else if ((ax == 2 && ay == 0) || (ax == 0 && ay == 2)) a = 26;
          break;
        }
        case 1: {  // disk
          const float ex = x - 31.5f, ey = y - 31.0f;
          const float d = std::sqrt(ex * ex + ey * ey);
          a = std::clamp((27.7f - d) / 2.0f + 0.5f, 0.0f, 1.0f) * 255.0f;
          break;
        }
        case 2: {  // square
          const bool inner = x >= 4 && x <= 59 && y >= 4 && y <= 59;
          const bool border = x >= 3 && x <= 60 && y >= 3 && y <= 60;
          a = inner ? 255.0f : border ? 105.0f : 0.0f;
          break;
        }
        case 3: {  // line
          static const float kRows[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 56, 160, 255, 255, 255, 255, 255, 255, 221, 105, 18};
          static const float kEnds[4] = {36, 80, 132, 191};  // outermost first
          float col = 0.0f;
          if (x >= 8 && x <= 55) col = 255.0f;
          else if (x >= 4 && x < 8) col = kEnds[x - 4];
          else if (x > 55 && x <= 59) col = kEnds[59 - x];
          a = kRows[y] * col / 255.0f;
          break;
        }
        case 4: {  // star
          float cover = 0.0f;
          for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
              const float px = x + (sx + 0.5f) / 4.0f - 0.5f - 33.0f, py = y + (sy + 0.5f) / 4.0f - 0.5f - 33.0f;
              const float pr = std::sqrt(px * px + py * py);
              if (pr <= StarRadius(AngleDeg(px, py), 13.0f, 24.5f, 10.5f)) cover += 1.0f / 16.0f;
            }
          const float sr = std::sqrt((x - 33.0f) * (x - 33.0f) + (y - 33.0f) * (y - 33.0f));
          a = cover * (222.0f - 90.0f * std::min(sr / 24.5f, 1.0f));
          break;
        }
        case 5:  // circle
          a = 206.0f * std::exp(-((r - 25.0f) / 1.3f) * ((r - 25.0f) / 1.3f));
          break;
        case 6: {  // ring
          static const Knot k[] = {{0, 0}, {9, 10}, {16, 50}, {20, 110}, {24, 220}, {25.5f, 220}, {27, 90}, {28, 0}};
          a = Profile(k, r);
          break;
        }
        case 7: {  // sphere
          static const Knot k[] = {{0, 238}, {8, 160}, {15, 105}, {22, 55}, {30, 0}};
          a = Profile(k, r);
          break;
        }
        case 8: {  // flare
          static const Knot k[] = {{3, 255}, {6, 180}, {10, 100}, {15, 46}, {20, 25}, {28, 10}, {35, 10}, {36, 0}};
          a = Profile(k, r);
          break;
        }
        case 9: {  // spark: a core and thin irregular rays
          static const Knot k[] = {{3, 255}, {6, 125}, {12, 40}, {20, 8}, {29, 0}};
          a = Profile(k, r);
          if (r > 3.0f && r < 29.0f) {
            const float ang = AngleDeg(dx, dy);
            for (int32_t ray = 0; ray < 11; ++ray) {
              const float rayAngle = ray * (360.0f / 11.0f) + 17.0f * Lattice(ray, 3, 99u);
              const float length = 16.0f + 13.0f * Lattice(ray, 7, 99u);
              float d = std::fabs(ang - rayAngle);
              if (d > 180.0f) d = 360.0f - d;
              const float across = r * std::sin(std::min(d, 90.0f) * kPi / 180.0f);
              if (across < 0.9f && r < length) a = std::max(a, 150.0f * (1.0f - r / length) * (1.0f - across / 0.9f));
            }
          }
          break;
        }
        case 10: {  // explosion: a blob, lumpy, centre of mass a little high
          const float ey = y - 30.8f;
          const float er = std::sqrt(dx * dx + ey * ey);
          static const Knot k[] = {{0, 195}, {18, 170}, {24, 120}, {28, 55}, {31, 15}, {34, 0}};
          const float lump = 0.8f + 0.4f * Noise(x, y, 6.0f, 7u);
          a = Profile(k, er * (0.9f + 0.2f * Noise(x + 50, y, 9.0f, 11u))) * lump;
          if (er < 26.0f && (Hash(uint32_t(x * 64 + y) ^ 0xA5u) & 63u) == 0) a = 255.0f;
          break;
        }
        case 11: {  // cloud: faint and irregular over the whole image
          const float cx = x - 30.9f, cy = y - 28.4f;
          const float cr = std::sqrt(cx * cx + cy * cy);
          static const Knot k[] = {{0, 34}, {21, 30}, {32, 5}, {42, 0}};
          const float n = 0.65f * Noise(x, y, 14.0f, 23u) + 0.35f * Noise(x, y, 6.0f, 29u);
          a = std::min(92.0f, Profile(k, cr) * (0.3f + 1.7f * n));
          break;
        }
        case 12: {  // smoke
          static const Knot k[] = {{0, 205}, {8, 188}, {15, 146}, {20, 113}, {27, 54}, {31, 10}, {34, 0}};
          a = Profile(k, r);
          break;
        }
        case 13: {  // snow: six lobes at 30 + 60k degrees
          const float ang = AngleDeg(dx, dy);
          const float lobe = std::pow(std::fabs(std::cos(3.0f * (ang - 30.0f) * kPi / 180.0f)), 6.0f);
          const float edge = 16.7f + (25.0f - 16.7f) * lobe;
          a = std::clamp((edge - r) / 1.5f + 0.5f, 0.0f, 1.0f) * 255.0f;
          break;
        }
        default: break;
      }
      out[y * 64 + x] = Byte(a);
    }
  }
}
