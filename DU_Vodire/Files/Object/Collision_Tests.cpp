// Bounding boxes and the collision tests of one instance against another
// instance, a point, a rectangle, a segment and an ellipse. Every test rejects
// by boxes first and then refines by the kind of the mask: axis-aligned
// rectangle, rotated rectangle, per-pixel mask or a skeleton's polygons (the
// last two only where the test is asked to be precise).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float kPiF = 3.1415927f;
constexpr uint32_t kNeverCollides = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY;

int32_t g_BoxesComputed = 0;

// The cosine and sine that turned the last turned box, by the bits of its angle
// in radians: a box is mostly worked out again at the angle of the one before
// (one instance's box asked for twice in a step, each of a turned pair in
// turn). It starts at +0, whose cosine is 1 and sine +0 exactly.
struct TurnMemo {
  uint32_t bits;
  float c, s;
};
TurnMemo g_LastTurn = {0u, 1.0f, 0.0f};

inline uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

inline float RoundEven(float v) { return std::nearbyintf(v); }

int32_t MaskSpriteOf(const CInstance* i) { return i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex; }

// The mask sprite's fields; false when it is missing or has no frames.
bool MaskSprite(const CInstance* i, InstanceSpriteInfo* info) {
  return Sprite_InstanceInfo(MaskSpriteOf(i), info) &&
         info->frameCount > 0;
}

bool UsesSkeleton(CInstance* i) { return i->HasSkeletonMask(); }

// The skeleton whose bounding polygons are the instance's shape (posed for the
// tests at the instance's frame, position, scales and angle).
CSkeletonInstance* ShapeSkeleton(CInstance* i) { return i->GetCollisionSkeleton(); }

// Skeleton shapes against the other tests' figures.
bool SkeletonPoint(CInstance* i, float x, float y) {
  CSkeletonInstance* k = ShapeSkeleton(i);
  return k != nullptr && k->CollidePoint(i->GetCollisionFrame(), i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle, x, y);
}
bool SkeletonRectangle(CInstance* i, float x1, float y1, float x2, float y2) {
  CSkeletonInstance* k = ShapeSkeleton(i);
  return k != nullptr &&
         k->CollideRectangle(i->GetCollisionFrame(), i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle, x1, y1, x2, y2);
}
bool SkeletonSegment(CInstance* i, float x1, float y1, float x2, float y2) {
  CSkeletonInstance* k = ShapeSkeleton(i);
  return k != nullptr &&
         k->CollideSegment(i->GetCollisionFrame(), i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle, x1, y1, x2, y2);
}
bool SkeletonEllipse(CInstance* i, float x1, float y1, float x2, float y2) {
  CSkeletonInstance* k = ShapeSkeleton(i);
  return k != nullptr &&
         k->CollideEllipse(i->GetCollisionFrame(), i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle, x1, y1, x2, y2);
}

// A placed mask: maps room points back into the sprite's pixels.
struct PlacedMask {
  InstanceSpriteInfo info;
  const uint8_t* bits = nullptr;
  int32_t rowBytes = 0;
  float x = 0, y = 0, xscale = 1, yscale = 1;
  float c = 1, s = 0;
  bool rotated = false;

  bool Init(const CInstance* i, bool integerPosition, bool truncatePosition) {
    if (!MaskSprite(i, &info)) return false;
    int32_t frame = static_cast<int32_t>(i->m_imageIndex);
    if (info.frameCount > 0) frame = ((frame % info.frameCount) + info.frameCount) % info.frameCount;
    bits = g_CollisionMaskData != nullptr ? g_CollisionMaskData(MaskSpriteOf(i), frame) : nullptr;
    rowBytes = ((info.bboxRight - info.bboxLeft + 1) + 7) / 8;
    x = i->m_x;
    y = i->m_y;
    if (integerPosition) {
      x = RoundEven(x);
      y = RoundEven(y);
    } else if (truncatePosition) {
      x = std::trunc(x);
      y = std::trunc(y);
    }
    xscale = i->m_xscale;
    yscale = i->m_yscale;
    rotated = std::fabs(i->m_angle) >= 0.0001f;
    const float a = i->m_angle * kPiF / 180.0f;
    c = std::cos(a);
    s = std::sin(a);
    return true;
  }

  // What a row of room points at py shares: its offset from the instance, turned.
  struct Row {
    float dy, sdy, cdy;
  };
  Row RowAt(float py) const {
    const float dy = py - y;
    return {dy, s * dy, c * dy};
  }

  // Whether the mask pixel under the room point is set (no mask: the box is solid).
  bool Hit(float px, float py) const { return HitInRow(RowAt(py), px); }
  bool HitInRow(const Row& row, float px) const {
    if (xscale == 0.0f || yscale == 0.0f) return false;
    float dx = px - x, dy = row.dy;
    if (rotated) {
      // The instance turns counter-clockwise on screen (y down): undo it.
      const float rx = c * dx - row.sdy;
      const float ry = s * dx + row.cdy;
      dx = rx;
      dy = ry;
    }
    const float lx = dx / xscale + static_cast<float>(info.xorigin);
    const float ly = dy / yscale + static_cast<float>(info.yorigin);
    const int32_t ix = FloorToInt(lx);
    const int32_t iy = FloorToInt(ly);
    if (ix < info.bboxLeft || ix > info.bboxRight || iy < info.bboxTop || iy > info.bboxBottom) return false;
    if (bits == nullptr) return true;
    const int32_t mx = ix - info.bboxLeft, my = iy - info.bboxTop;
    return (bits[my * rowBytes + (mx >> 3)] >> (7 - (mx & 7)) & 1) != 0;
  }

  // static_cast<int32_t>(std::floor(v)) without the call: a cut toward zero, one
  // less for a negative fraction. The cut gives INT32_MIN for -2^31 and for what
  // lies outside the int range (NaN among it): those take the floor.
  static int32_t FloorToInt(float v) {
#if defined(__SSE2__)
    const int32_t cut = _mm_cvttss_si32(_mm_set_ss(v));
    if (cut == INT32_MIN) return static_cast<int32_t>(std::floor(v));
    return static_cast<float>(cut) > v ? cut - 1 : cut;
#else
    return static_cast<int32_t>(std::floor(v));
#endif
  }
};

// Pixel centres of [l, r) x [t, b): x = floor(l) + 0.5 + i below ceil(r). rowTest(py)
// gives the test of the pixels of the row at py, test(px). Where floats are
// further apart than a pixel (beyond 2^24) a step of one leaves a coordinate
// where it is: that centre is the last of its row or column.
template <class R>
bool AnyPixelCentre(float l, float t, float r, float b, R&& rowTest) {
  const float x0 = std::floor(l) + 0.5f, y0 = std::floor(t) + 0.5f;
  const float xe = std::ceil(r), ye = std::ceil(b);
  for (float py = y0; py < ye; py += 1.0f) {
    if (py >= t && py <= b) {
      const auto test = rowTest(py);
      // px only grows: past r no later one is taken.
      for (float px = x0; px < xe && px <= r; px += 1.0f) {
        if (px >= l && test(px)) return true;
        if (px + 1.0f == px) break;
      }
    }
    if (py + 1.0f == py) break;
  }
  return false;
}

bool PrecisePair(const CInstance* a, const CInstance* b) {
  ProfileScope profile(kProfilePhase, kPhasePreciseCollision);
  const bool compat = g_CollisionCompatibility;
  PlacedMask ma, mb;
  if (!ma.Init(a, compat, false) || !mb.Init(b, compat, false)) return false;
  if (ma.xscale == 0 || ma.yscale == 0 || mb.xscale == 0 || mb.yscale == 0) return false;
  const float l = std::max(a->m_bboxLeft, b->m_bboxLeft), t = std::max(a->m_bboxTop, b->m_bboxTop);
  const float r = std::min(a->m_bboxRight, b->m_bboxRight) + (compat ? 1.0f : 0.0f);
  const float bo = std::min(a->m_bboxBottom, b->m_bboxBottom) + (compat ? 1.0f : 0.0f);
  return AnyPixelCentre(l, t, r, bo, [&](float py) {
    const PlacedMask::Row rowA = ma.RowAt(py), rowB = mb.RowAt(py);
    return [&, rowA, rowB](float px) { return ma.HitInRow(rowA, px) && mb.HitInRow(rowB, px); };
  });
}

bool Finite(float v) { return std::isfinite(v); }

void RaiseBadBounds(CInstance* i) {
  const double top = i->m_bboxTop, bottom = i->m_bboxBottom, left = i->m_bboxLeft, right = i->m_bboxRight;
  if (i->m_object != nullptr)
    ZRError(
        "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f left %f "
        "right %f\n",
        i->m_id, i->m_objectIndex, i->ObjectName(), top, bottom, left, right);
  else
    ZRError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f right %f\n",
            i->m_id, i->m_objectIndex, top, bottom, left, right);
}

void PlaceRect(const CInstance* i, float out[8]) { i->ComputeMaskRect(out); }

}  // namespace

// ---------------------------------------------------------------- bounding box

void Collision_ComputeBoundingBox(CInstance* i, bool updateTree) {
  ProfileScope profile(kProfilePhase, kPhaseComputeBoundingBox);
  ++g_BoxesComputed;
  const RTreeBox previous{i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
  const bool compat = g_CollisionCompatibility;
  bool moveEntry = updateTree;
  float skeletonBox[4];
  // The mask sprite is read in place: its box, origin and kinds are all the box
  // needs. Only an instance with a mask index or a skeleton asks whether its
  // shape is a skeleton's (CInstance::HasSkeletonMask's question); one whose
  // skeleton gave no bounds looks its mask sprite up again after the posing,
  // which may change what it is.
  const CSprite* mask = Sprite_Get(MaskSpriteOf(i));
  const bool skeletal = mask != nullptr && (i->m_maskIndex >= 0 || i->m_skeleton != nullptr) &&
                        mask->maskKind == SPRITE_KIND_SKELETON;
  CSkeletonInstance* shape = skeletal ? ShapeSkeleton(i) : nullptr;
  if (shape != nullptr) {
    CInstance* saved = g_SkeletonDrawingInstance;
    g_SkeletonDrawingInstance = i;
    const bool any = shape->GetBoundingBox(skeletonBox, i->GetCollisionFrame(), i->m_x, i->m_y, i->m_xscale, i->m_yscale,
                                           i->m_angle);
    g_SkeletonDrawingInstance = saved;
    if (!any) shape = nullptr;
  }
  bool point = false;
  if (shape == nullptr && skeletal) {
    point = UsesSkeleton(i);
    mask = Sprite_Get(MaskSpriteOf(i));
  }
  if (shape != nullptr) {
    // The box of the skeleton's turned bounding polygons, which are a precise
    // shape: the precise tests ask the polygons, and an animated skeleton is
    // searched for in every collision pass.
    i->m_bboxLeft = skeletonBox[0];
    i->m_bboxTop = skeletonBox[1];
    i->m_bboxRight = skeletonBox[2];
    i->m_bboxBottom = skeletonBox[3];
    i->SetFlag(INSTANCE_FLAG_PRECISE_MASK, true);
  } else if (point || mask == nullptr || mask->frameCount <= 0) {
    // No skeleton bounds and no mask sprite: a point at the position.
    i->m_bboxLeft = i->m_bboxRight = i->m_x;
    i->m_bboxTop = i->m_bboxBottom = i->m_y;
    i->SetFlag(INSTANCE_FLAG_PRECISE_MASK, false);
    moveEntry = false;
  } else {
    const float x = i->m_x, y = i->m_y, xs = i->m_xscale, ys = i->m_yscale;
    // The sprite's box in whole pixels, as the sprite table gives it to the instances.
    const float sl = static_cast<float>(static_cast<int32_t>(mask->bboxLeft));
    const float sr = static_cast<float>(static_cast<int32_t>(mask->bboxRight));
    const float st = static_cast<float>(static_cast<int32_t>(mask->bboxTop));
    const float sb = static_cast<float>(static_cast<int32_t>(mask->bboxBottom));
    const float ox = static_cast<float>(mask->xorigin), oy = static_cast<float>(mask->yorigin);
    const bool nine = mask->nineSlice != nullptr && mask->nineSlice->enabled;
    if (i->m_angle == 0.0f) {
      float left, right, top, bottom;
      if (nine) {
        float b[4] = {0, 0, 0, 0};
        Sprite_NineSliceBounds(MaskSpriteOf(i), xs, ys, b);
        left = b[0] + x;
        top = b[1] + y;
        right = b[2] + x;
        bottom = b[3] + y;
      } else {
        left = (sl - ox) * xs + x;
        right = xs * (sr - sl + 1.0f) + left;
        top = (st - oy) * ys + y;
        bottom = ys * (sb - st + 1.0f) + top;
        if (compat) {
          left = RoundEven(left);
          right = RoundEven(right);
          top = RoundEven(top);
          bottom = RoundEven(bottom);
        }
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        if (compat) {
          right -= 1.0f;
          bottom -= 1.0f;
        }
      }
      i->m_bboxLeft = left;
      i->m_bboxRight = right;
      i->m_bboxTop = top;
      i->m_bboxBottom = bottom;
    } else {
      float l, t, r, b;
      if (nine) {
        float nb[4] = {0, 0, 0, 0};
        Sprite_NineSliceBounds(MaskSpriteOf(i), xs, ys, nb);
        l = nb[0];
        t = nb[1];
        r = nb[2] + (compat ? 1.0f : 0.0f);
        b = nb[3] + (compat ? 1.0f : 0.0f);
      } else {
        const float lo = std::min(sl, sr) - ox, hi = std::max(sl, sr) - ox;
        const float lo2 = std::min(st, sb) - oy, hi2 = std::max(st, sb) - oy;
        l = lo * xs;
        r = (hi + 1.0f) * xs;
        t = lo2 * ys;
        b = (hi2 + 1.0f) * ys;
      }
      const float a = i->m_angle * kPiF / 180.0f;
      const uint32_t bits = BitsOf(a);
      if (bits != g_LastTurn.bits) g_LastTurn = {bits, std::cos(a), std::sin(a)};
      const float c = g_LastTurn.c, s = g_LastTurn.s;
      float left = x + std::min(c * l, c * r) + std::min(s * t, s * b);
      float right = x + std::max(c * l, c * r) + std::max(s * t, s * b);
      float top = y + std::min(c * t, c * b) - std::max(s * l, s * r);
      float bottom = y + std::max(c * t, c * b) - std::min(s * l, s * r);
      if (compat) {
        left = RoundEven(left);
        top = RoundEven(top);
        right = RoundEven(right) - 1.0f;
        bottom = RoundEven(bottom) - 1.0f;
      }
      i->m_bboxLeft = left;
      i->m_bboxRight = right;
      i->m_bboxTop = top;
      i->m_bboxBottom = bottom;
    }
    i->SetFlag(INSTANCE_FLAG_PRECISE_MASK, mask->maskKind == kMaskPrecise);
  }
  i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  if (!Finite(i->m_bboxLeft) || !Finite(i->m_bboxRight) || !Finite(i->m_bboxTop) || !Finite(i->m_bboxBottom)) {
    RaiseBadBounds(i);
    return;
  }
  if (moveEntry) Collision_UpdateInstance(i, previous);
}

namespace {

void PrepareIfDirty(CInstance* i) {
  if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(i, true);
}

// A skeleton's polygons (skel's) against another instance, always as a precise
// test: both posed and measured; a's edges count a hair short of their box (one
// unit further in compatibility mode), the other's one unit further out. The
// other's polygons, or its per-pixel mask, decide; any other mask meets the
// skeleton wherever the boxes do.
bool SkeletonInstance(CInstance* skel, CInstance* other, bool compat) {
  skel->PrepareForCollision(true);
  other->PrepareForCollision(true);
  const float t = compat ? 1.0f : -0.00001f;
  if (other->m_bboxLeft >= skel->m_bboxRight + t || skel->m_bboxLeft >= other->m_bboxRight + 1.0f ||
      other->m_bboxTop >= skel->m_bboxBottom + t || skel->m_bboxTop >= other->m_bboxBottom + 1.0f)
    return false;
  InstanceSpriteInfo info;
  if (!MaskSprite(other, &info)) return false;
  CSkeletonInstance* k = ShapeSkeleton(skel);
  if (k == nullptr) return false;
  if (CSkeletonInstance* ko = ShapeSkeleton(other))
    return k->CollideSkeleton(skel->GetCollisionFrame(), skel->m_x, skel->m_y, skel->m_xscale, skel->m_yscale,
                              skel->m_angle, ko, other->GetCollisionFrame(), other->m_x, other->m_y, other->m_xscale,
                              other->m_yscale, other->m_angle);
  if (info.kind != kMaskPrecise) return true;
  const CSprite* mask = Sprite_Get(MaskSpriteOf(other));
  const float box[4] = {other->m_bboxLeft, other->m_bboxTop, other->m_bboxRight, other->m_bboxBottom};
  return k->CollideMask(skel->GetCollisionFrame(), skel->m_x, skel->m_y, skel->m_xscale, skel->m_yscale, skel->m_angle,
                        mask, box, std::trunc(other->GetImageIndex()), other->m_x, other->m_y, other->m_xscale,
                        other->m_yscale, other->m_angle);
}

}  // namespace

// ---------------------------------------------------------------- instance against instance

bool Collision_InstanceInstance(CInstance* a, CInstance* b, bool prepare) {
  ProfileScope profile(kProfilePhase, kPhaseCollisionInstance);
  if (a == b || (a->m_instanceFlags & kNeverCollides) != 0 || (b->m_instanceFlags & kNeverCollides) != 0) return false;
  const bool compat = g_CollisionCompatibility;
  if (UsesSkeleton(a)) return SkeletonInstance(a, b, compat);
  if (UsesSkeleton(b)) return SkeletonInstance(b, a, compat);
  if (prepare) {
    PrepareIfDirty(b);
    PrepareIfDirty(a);
  }
  const float t = compat ? 1.0f : 0.0f;
  if (b->m_bboxLeft >= a->m_bboxRight + t || a->m_bboxLeft >= b->m_bboxRight + t || b->m_bboxTop >= a->m_bboxBottom + t ||
      a->m_bboxTop >= b->m_bboxBottom + t)
    return false;
  InstanceSpriteInfo ia, ib;
  if (!MaskSprite(a, &ia) || !MaskSprite(b, &ib)) return false;
  const int32_t ka = ia.kind, kb = ib.kind;
  const bool anyPrecise = ka == kMaskPrecise || kb == kMaskPrecise;
  if (ka == kMaskRotatedRectangle || kb == kMaskRotatedRectangle ||
      (anyPrecise && (b->m_angle != 0.0f || a->m_angle != 0.0f))) {
    // Each instance meets several others in a pass: its rectangle is kept.
    if (!Geometry_KeptRectsOverlap(a->KeptMaskRect(ia), b->KeptMaskRect(ib))) return false;
  }
  if (anyPrecise) return PrecisePair(a, b);
  if (compat) return true;
  const float l = std::max(a->m_bboxLeft, b->m_bboxLeft), tp = std::max(a->m_bboxTop, b->m_bboxTop);
  const float r = std::min(a->m_bboxRight, b->m_bboxRight), bo = std::min(a->m_bboxBottom, b->m_bboxBottom);
  if (std::floor(l + 0.49999f) == std::floor(r + 0.5f)) return false;
  if (std::floor(tp + 0.49999f) == std::floor(bo + 0.5f)) return false;
  return true;
}

// ---------------------------------------------------------------- point

bool Collision_InstancePoint(CInstance* i, float x, float y, bool precise) {
  i->PrepareForCollision(true);
  const bool compat = g_CollisionCompatibility;
  const float t = compat ? 1.0f : 0.0f;
  if (x >= i->m_bboxRight + t || i->m_bboxLeft > x || y >= i->m_bboxBottom + t || i->m_bboxTop > y) return false;
  if ((i->m_instanceFlags & kNeverCollides) != 0) return false;
  InstanceSpriteInfo info;
  if (!MaskSprite(i, &info)) return false;
  if (info.kind == kMaskRotatedRectangle) {
    float rect[8];
    PlaceRect(i, rect);
    const float p[2] = {x, y};
    if (!Geometry_OrientedRectPoint(rect, p)) return false;
  }
  if (precise && UsesSkeleton(i)) return SkeletonPoint(i, x, y);
  if (precise && info.kind == kMaskPrecise) {
    ProfileScope profile(kProfilePhase, kPhasePreciseCollision);
    PlacedMask m;
    if (!m.Init(i, compat, !compat)) return false;
    // A whole pixel is sampled at its centre, as the area tests sample theirs.
    if (compat) return m.Hit(RoundEven(x) + 0.5f, RoundEven(y) + 0.5f);
    return m.Hit(x, y);
  }
  return true;
}

// ---------------------------------------------------------------- rectangle

bool Collision_InstanceRectangle(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
  i->PrepareForCollision(true);
  const bool compat = g_CollisionCompatibility;
  const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  const float u = compat ? 1.0f : 0.0f;
  if (l >= i->m_bboxRight + u || i->m_bboxLeft > r || t >= i->m_bboxBottom + u || i->m_bboxTop > b) return false;
  if ((i->m_instanceFlags & kNeverCollides) != 0) return false;
  InstanceSpriteInfo info;
  if (!MaskSprite(i, &info)) return false;
  if (info.kind == kMaskRotatedRectangle) {
    float rect[8], box[8] = {l, t, r, t, r, b, l, b};
    PlaceRect(i, rect);
    if (!Geometry_OrientedRectsOverlap(rect, box)) return false;
  }
  if (precise && i->HasFlag(INSTANCE_FLAG_PRECISE_MASK)) {
    if (UsesSkeleton(i)) return SkeletonRectangle(i, x1, y1, x2, y2);
    PlacedMask m;
    if (!m.Init(i, compat, false)) return false;
    float L = std::max(l, i->m_bboxLeft), T = std::max(t, i->m_bboxTop);
    float R = std::min(r, i->m_bboxRight + u), B = std::min(b, i->m_bboxBottom + u);
    if (compat) {
      L = RoundEven(L);
      T = RoundEven(T);
      R = RoundEven(R) + 1.0f;
      B = RoundEven(B) + 1.0f;
    }
    return AnyPixelCentre(L, T, R, B, [&](float py) {
      const PlacedMask::Row row = m.RowAt(py);
      return [&, row](float px) { return m.HitInRow(row, px); };
    });
  }
  if (compat) return true;
  if (std::floor(std::max(l, i->m_bboxLeft) + 0.5f) == std::floor(std::min(r, i->m_bboxRight) + 0.5f)) return false;
  if (std::floor(std::max(t, i->m_bboxTop) + 0.5f) == std::floor(std::min(b, i->m_bboxBottom) + 0.5f)) return false;
  return true;
}

// ---------------------------------------------------------------- segment

bool Collision_InstanceLine(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
  i->PrepareForCollision(true);
  const bool compat = g_CollisionCompatibility;
  const float u = compat ? 1.0f : 0.0f;
  if (std::min(x1, x2) >= i->m_bboxRight + u || i->m_bboxLeft > std::max(x1, x2) ||
      std::min(y1, y2) >= i->m_bboxBottom + u || i->m_bboxTop > std::max(y1, y2))
    return false;
  const float t = compat ? 1.0f : -0.00001f;
  if ((i->m_instanceFlags & kNeverCollides) != 0) return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (i->m_bboxLeft > x1) {
    if (x2 != x1) y1 += (y2 - y1) * (i->m_bboxLeft - x1) / (x2 - x1);
    x1 = i->m_bboxLeft;
  }
  if (x2 > i->m_bboxRight + t) {
    const float nx = i->m_bboxRight + t;
    if (x2 != x1) y2 = y1 + (y2 - y1) * (nx - x1) / (x2 - x1);
    x2 = nx;
  }
  if (y1 < i->m_bboxTop && y2 < i->m_bboxTop) return false;
  if (compat) {
    if (y1 >= i->m_bboxBottom + 1.0f && y2 >= i->m_bboxBottom + 1.0f) return false;
  } else if (y1 > i->m_bboxBottom && y2 > i->m_bboxBottom) {
    return false;
  }
  InstanceSpriteInfo info;
  if (!MaskSprite(i, &info)) return false;
  if (info.kind == kMaskRotatedRectangle) {
    float rect[8];
    const float seg[4] = {x1, y1, x2, y2};
    PlaceRect(i, rect);
    if (!Geometry_OrientedRectSegment(rect, seg)) return false;
  }
  if (precise && i->HasFlag(INSTANCE_FLAG_PRECISE_MASK)) {
    if (UsesSkeleton(i)) return SkeletonSegment(i, x1, y1, x2, y2);
    PlacedMask m;
    if (!m.Init(i, compat, false)) return false;
    if (compat) {
      x1 = RoundEven(x1);
      y1 = RoundEven(y1);
      x2 = RoundEven(x2);
      y2 = RoundEven(y2);
    }
    // Samples one unit apart along the longer axis; whole pixels at their centres.
    const float dx = x2 - x1, dy = y2 - y1;
    const float centre = compat ? 0.5f : 0.0f;
    const int32_t steps = static_cast<int32_t>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    for (int32_t k = 0; k <= steps; ++k) {
      const float f = steps > 0 ? static_cast<float>(k) / static_cast<float>(steps) : 0.0f;
      if (m.Hit(x1 + dx * f + centre, y1 + dy * f + centre)) return true;
    }
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- ellipse

bool Collision_InstanceEllipse(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
  i->PrepareForCollision(true);
  const bool compat = g_CollisionCompatibility;
  const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  const float u = compat ? 1.0f : -0.00001f;
  if (l >= i->m_bboxRight + u || i->m_bboxLeft > r || t >= i->m_bboxBottom + u || i->m_bboxTop > b) return false;
  if ((i->m_instanceFlags & kNeverCollides) != 0) return false;
  if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2))
    return Collision_InstanceRectangle(i, x1, y1, x2, y2, precise);
  const double L = RoundEven(l), T = RoundEven(t), R = RoundEven(r), B = RoundEven(b);
  const double cx = (L + R) / 2, cy = (T + B) / 2, rx = (R - L) / 2, ry = (B - T) / 2;
  const float ecx = (x1 + x2) / 2, ecy = (y1 + y2) / 2;
  const bool centreInX = ecx >= i->m_bboxLeft && ecx <= i->m_bboxRight;
  const bool centreInY = ecy >= i->m_bboxTop && ecy <= i->m_bboxBottom;
  if (!centreInX && !centreInY) {
    auto inside = [&](double px, double py) {
      const double a = (px - cx) / rx, c = (py - cy) / ry;
      return a * a + c * c <= 1.0;
    };
    if (!inside(i->m_bboxLeft, i->m_bboxTop) && !inside(i->m_bboxLeft, i->m_bboxBottom) &&
        !inside(i->m_bboxRight, i->m_bboxTop) && !inside(i->m_bboxRight, i->m_bboxBottom))
      return false;
  }
  InstanceSpriteInfo info;
  if (!MaskSprite(i, &info)) return false;
  if (info.kind == kMaskRotatedRectangle) {
    float rect[8], centre[2] = {ecx, ecy};
    PlaceRect(i, rect);
    if (!Geometry_OrientedRectEllipse(rect, centre, std::fabs(x1 - x2) / 2, std::fabs(y1 - y2) / 2)) return false;
  }
  if (precise && i->HasFlag(INSTANCE_FLAG_PRECISE_MASK)) {
    if (UsesSkeleton(i)) return SkeletonEllipse(i, x1, y1, x2, y2);
    PlacedMask m;
    if (!m.Init(i, true, false)) return false;
    const float pl = static_cast<float>(std::max<double>(L, i->m_bboxLeft));
    const float pt = static_cast<float>(std::max<double>(T, i->m_bboxTop));
    const float pr = static_cast<float>(std::min<double>(R, i->m_bboxRight + 1.0f));
    const float pb = static_cast<float>(std::min<double>(B, i->m_bboxBottom + 1.0f));
    return AnyPixelCentre(pl, pt, pr, pb, [&](float py) {
      const double c = (py - cy) / ry;
      const PlacedMask::Row row = m.RowAt(py);
      return [&, c, row](float px) {
        const double a = (px - cx) / rx;
        return a * a + c * c <= 1.0 && m.HitInRow(row, px);
      };
    });
  }
  return true;
}

int32_t Collision_BoxesComputedCount() { return g_BoxesComputed; }
void Collision_ResetBoxCount() { g_BoxesComputed = 0; }
