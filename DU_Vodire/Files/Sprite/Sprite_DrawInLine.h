// The sprite draw as callers that draw many sprites take it in line: the view
// culling test and the usual draw of a frame, a bitmap frame of a page entry on
// a device that draws nothing whose quad extends the open batch. Every other draw
// goes through CSprite (Sprite_Class.h), which owns the whole rule.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_TexturePages.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"

// What the in-view test reads that changes far less often than it is asked: the
// world matrix with its largest axis scale (noted again when its version moves),
// and the view's planes, with whether they are those of a flat view: the four side
// planes without a z term and the near and far planes with only one. With the
// world matrix the identity a finite point stays as it is, and a term whose
// coefficient is zero adds only a zero to a plane's dot product, so the test
// takes the other terms alone and decides as the whole test does (a zero added
// changes a sum only from -0 to +0, which compares the same). A point that
// is not finite gives every plane a NaN there, so none culls it.
//
// The flat planes are also kept lane by lane, so that the short test takes the
// four side planes at once and the near and far planes at once, each lane with
// the same products and sums in the same order as its plane on its own. The two
// spare lanes of the near and far set add 0 x z to +infinity, which is below no
// limit, so they cull nothing.
struct SpriteInViewCache {
  uint64_t matricesVersion = ~uint64_t(0);  // g_GR_D3D_MatricesVersion when both were noted
  uint64_t worldVersion = ~uint64_t(0);  // g_GR_D3D_WorldMatrixVersion when the world was noted
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float scale = 1;
  bool worldIdentity = true;
  const float* planes = nullptr;  // null until read
  bool flat = false;
  bool flatIdentity = false;  // flat && worldIdentity: the short test applies
  float plane[6][4] = {};
  // Of the flat planes (written with them): side plane i's x, y and constant
  // terms in lane i; the near and far planes' z and constant terms in lanes 0, 1.
  alignas(16) float sideX[4] = {}, sideY[4] = {}, sideD[4] = {};
  alignas(16) float depthZ[4] = {}, depthD[4] = {};
};
// Both are functions of the three matrices alone, so while none of them changed
// (g_GR_D3D_MatricesVersion) the cache holds (Sprite_Draw.cpp).
extern SpriteInViewCache g_SpriteInView;
// The world matrix noted again when it changed, and the view's planes read again.
void Sprite_NoteMatrices(SpriteInViewCache& c);
// The whole test: the point (null: the origin) through the world matrix, each
// plane's dot product against the radius scaled by the world's largest axis scale.
bool Sprite_InViewGeneral(const SpriteInViewCache& c, const float* point, float radius);

[[gnu::always_inline]] inline const SpriteInViewCache& Sprite_InViewInputs() {
  SpriteInViewCache& c = g_SpriteInView;
  if (c.matricesVersion != g_GR_D3D_MatricesVersion) [[unlikely]]
    Sprite_NoteMatrices(c);
  return c;
}

[[gnu::always_inline]] inline bool Sprite_InView(float x, float y, float z, float radius) {
  const SpriteInViewCache& c = Sprite_InViewInputs();
  if (!c.flatIdentity) [[unlikely]] {
    const float p[3] = {x, y, z};
    return Sprite_InViewGeneral(c, p, radius);
  }
  if (!((x - x) + (y - y) + (z - z) == 0.0f)) return true;
  const float limit = -(c.scale * radius);
#if defined(__SSE2__)
  const __m128 lim = _mm_set1_ps(limit);
  const __m128 side = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(c.sideX), _mm_set1_ps(x)),
                                            _mm_mul_ps(_mm_load_ps(c.sideY), _mm_set1_ps(y))),
                                 _mm_load_ps(c.sideD));
  const __m128 depth = _mm_add_ps(_mm_mul_ps(_mm_load_ps(c.depthZ), _mm_set1_ps(z)), _mm_load_ps(c.depthD));
  return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(side, lim), _mm_cmplt_ps(depth, lim))) == 0;
#else
  const float(*p)[4] = c.plane;
  return !(p[0][0] * x + p[0][1] * y + p[0][3] < limit || p[1][0] * x + p[1][1] * y + p[1][3] < limit ||
           p[2][0] * x + p[2][1] * y + p[2][3] < limit || p[3][0] * x + p[3][1] * y + p[3][3] < limit ||
           p[4][2] * z + p[4][3] < limit || p[5][2] * z + p[5][3] < limit);
#endif
}

// The page entry a frame number picks of count frames (count above 0): its whole
// part when it lies from 0 up to the count (the usual draw), else that wrapped.
// From 0 up to 2^31 the whole part is the value converted toward zero.
[[gnu::always_inline]] inline int32_t Sprite_SelectFrame(float frame, int32_t count) {
  if (frame >= 0.0f && frame < static_cast<float>(count)) return static_cast<int32_t>(frame);
  if (frame >= 0.0f && frame < 2147483648.0f) return static_cast<int32_t>(frame) % count;
  int32_t f = static_cast<int32_t>(std::floor(frame));
  f %= count;
  if (f < 0) f += count;
  return f;
}

// Whether a sprite culling test leaves out a draw of this radius at (x, y).
[[gnu::always_inline]] inline bool Sprite_Culled(float x, float y, float radius) {
  return g_SpriteCull && !Sprite_InView(x, y, g_DrawState.depth, radius);
}

// CSprite::Draw when it is the usual draw: true when it is (the draw is done, or
// culled as Draw culls it), false, with nothing drawn, for every other draw,
// which the caller then hands to Draw. Nothing the usual draw does (the batch
// submitted to make room included) reads the function running or the instance a
// skeleton is drawn for, and it raises no error. A false after the culling test
// leaves only what Draw does again (the view notes are a kept state that Draw
// finds up to date).
[[gnu::always_inline]] inline bool Sprite_DrawUsual(const CSprite* s, float frame, float x, float y, float xscale,
                                                    float yscale, uint32_t colour, float alpha) {
  // A frame below 0 is one the callers may read again from the instance.
  const int32_t count = s->frameCount;
  if (s->kind == kSpriteKindSkeleton || count <= 0 || !(frame >= 0.0f)) return false;
  const int32_t f = Sprite_SelectFrame(frame, count);
  if (Sprite_Culled(x, y, s->cullRadius * std::max(std::fabs(xscale), std::fabs(yscale)))) return true;
  if (s->kind == kSpriteKindVector || s->kind == kSpriteKindVector2 ||
      (s->nineSlice != nullptr && s->nineSlice->enabled) || !GR_D3D_DrawsNothing())
    return false;
  const TexturePageEntry* e = s->FrameEntry(f);
  if (e == nullptr || e->targetWidth == 0 || e->targetHeight == 0) return false;
  const TexturePage* p = GR_Texture_UsualPageOf(e);
  if (p == nullptr) return false;
  GR_Color_NoteQuadCorners(colour, alpha);
  // The room of one quad, as GR_D3D_AllocQuads takes it.
  if (GR_D3D_ReserveInPlace(kPrimTriangleList, p->texture, sizeof(VertexTex), 4, kQuadAround) == nullptr)
    GR_D3D_ReserveAny(kPrimTriangleList, p->texture, sizeof(VertexTex), 4, kQuadAround);
  return true;
}

