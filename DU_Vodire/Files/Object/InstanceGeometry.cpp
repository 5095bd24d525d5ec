// Collision geometry of instances: the mask rectangle in room coordinates, the
// bounding box around it, and the separating-axis tests between an oriented
// rectangle and another rectangle, an ellipse, a segment or a point.
#include <cmath>
#include <cstring>

#include "DU_Vodire/Platform/Instance.h"

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace {

struct Interval {
  float lo;
  float hi;
};

// The unit normal (-dy, dx) / length of the edge p -> q; false for an edge of
// length 0 (it gives no axis).
bool EdgeNormal(float px, float py, float qx, float qy, float* nx, float* ny) {
  const float dx = qx - px;
  const float dy = qy - py;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0f)) return false;
  *nx = -dy / length;
  *ny = dx / length;
  return true;
}

Interval Project(const float* points, int count, float nx, float ny) {
  Interval r{points[0] * nx + points[1] * ny, points[0] * nx + points[1] * ny};
  for (int i = 1; i < count; ++i) {
    const float p = points[2 * i] * nx + points[2 * i + 1] * ny;
    if (p < r.lo) r.lo = p;
    if (p > r.hi) r.hi = p;
  }
  return r;
}

inline bool Disjoint(Interval a, Interval b) { return a.hi < b.lo || b.hi < a.lo; }

// True when one of the rectangle's two edge normals separates the points.
bool RectAxesSeparate(const float rect[8], const float* points, int count) {
  for (int edge = 0; edge < 2; ++edge) {
    float nx, ny;
    if (!EdgeNormal(rect[2 * edge], rect[2 * edge + 1], rect[2 * edge + 2], rect[2 * edge + 3], &nx, &ny)) continue;
    if (Disjoint(Project(rect, 4, nx, ny), Project(points, count, nx, ny))) return true;
  }
  return false;
}

// RectAxesSeparate with the rectangle's normals and extents kept.
bool KeptAxesSeparate(const InstanceMaskRect& r, const float points[8]) {
  for (int edge = 0; edge < 2; ++edge) {
    if (!r.axisValid[edge]) continue;
    const Interval own{r.extent[edge][0], r.extent[edge][1]};
    if (Disjoint(own, Project(points, 4, r.axis[edge][0], r.axis[edge][1]))) return true;
  }
  return false;
}

}  // namespace

bool Geometry_OrientedRectsOverlap(const float a[8], const float b[8]) {
  return !RectAxesSeparate(a, b, 4) && !RectAxesSeparate(b, a, 4);
}

bool Geometry_KeptRectsOverlap(const InstanceMaskRect& a, const InstanceMaskRect& b) {
  return !KeptAxesSeparate(a, b.corners) && !KeptAxesSeparate(b, a.corners);
}

bool Geometry_OrientedRectEllipse(const float rect[8], float centre[2], float radiusX, float radiusY) {
  const float k = std::fabs(radiusY / radiusX);
  float scaled[8];
  for (int i = 0; i < 4; ++i) {
    scaled[2 * i] = rect[2 * i] * k;
    scaled[2 * i + 1] = rect[2 * i + 1];
  }
  centre[0] *= k;
  const float r = std::fabs(radiusY);
  for (int edge = 0; edge < 2; ++edge) {
    float nx, ny;
    if (!EdgeNormal(scaled[2 * edge], scaled[2 * edge + 1], scaled[2 * edge + 2], scaled[2 * edge + 3], &nx, &ny))
      continue;
    const float c = centre[0] * nx + centre[1] * ny;
    if (Disjoint(Project(scaled, 4, nx, ny), Interval{c - r, c + r})) return false;
  }
  return true;
}

bool Geometry_OrientedRectSegment(const float rect[8], const float segment[4]) {
  if (RectAxesSeparate(rect, segment, 2)) return false;
  float nx, ny;
  if (EdgeNormal(segment[0], segment[1], segment[2], segment[3], &nx, &ny) &&
      Disjoint(Project(rect, 4, nx, ny), Project(segment, 2, nx, ny)))
    return false;
  return true;
}

bool Geometry_OrientedRectPoint(const float rect[8], const float point[2]) {
  return !RectAxesSeparate(rect, point, 1);
}

// ---------------------------------------------------------------- mask rectangle

namespace {

// The corners of the instance's mask rectangle from its mask sprite's info (null
// when the sprite is missing: a point at the position).
void MaskCorners(const CInstance& i, int32_t sprite, const InstanceSpriteInfo* found, float out[8]) {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  if (found != nullptr) {
    const InstanceSpriteInfo& info = *found;
    if (info.nineSlice) {
      float b[4] = {0, 0, 0, 0};
      Sprite_NineSliceBounds(sprite, i.m_xscale, i.m_yscale, b);
      x0 = b[0];
      y0 = b[1];
      x1 = b[2];
      y1 = b[3];
    } else {
      const float left = static_cast<float>(info.bboxLeft < info.bboxRight ? info.bboxLeft : info.bboxRight);
      const float right = static_cast<float>(info.bboxLeft < info.bboxRight ? info.bboxRight : info.bboxLeft);
      const float top = static_cast<float>(info.bboxTop < info.bboxBottom ? info.bboxTop : info.bboxBottom);
      const float bottom = static_cast<float>(info.bboxTop < info.bboxBottom ? info.bboxBottom : info.bboxTop);
      x0 = (left - static_cast<float>(info.xorigin)) * i.m_xscale;
      x1 = (right - static_cast<float>(info.xorigin) + 1.0f) * i.m_xscale;
      y0 = (top - static_cast<float>(info.yorigin)) * i.m_yscale;
      y1 = (bottom - static_cast<float>(info.yorigin) + 1.0f) * i.m_yscale;
    }
  }
  const float a = -i.m_angle * 3.1415927f / 180.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float px[4] = {x0, x1, x1, x0};
  const float py[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = i.m_x + c * px[k] - s * py[k];
    out[2 * k + 1] = i.m_y + s * px[k] + c * py[k];
  }
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace

void CInstance::ComputeMaskRect(float out[8]) const {
  const int32_t sprite = m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex;
  InstanceSpriteInfo info;
  MaskCorners(*this, sprite, Sprite_InstanceInfo(sprite, &info) ? &info : nullptr, out);
}

const InstanceMaskRect& CInstance::KeptMaskRect(const InstanceSpriteInfo& info) {
  const int32_t sprite = m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex;
  const uint32_t from[12] = {static_cast<uint32_t>(sprite),
                             Bits(m_x),
                             Bits(m_y),
                             Bits(m_xscale),
                             Bits(m_yscale),
                             Bits(m_angle),
                             static_cast<uint32_t>(info.bboxLeft),
                             static_cast<uint32_t>(info.bboxTop),
                             static_cast<uint32_t>(info.bboxRight),
                             static_cast<uint32_t>(info.bboxBottom),
                             static_cast<uint32_t>(info.xorigin),
                             static_cast<uint32_t>(info.yorigin)};
  InstanceMaskRect& r = m_maskRect;
  if (r.kept && std::memcmp(r.from, from, sizeof from) == 0) return r;
  MaskCorners(*this, sprite, &info, r.corners);
  for (int edge = 0; edge < 2; ++edge) {
    const float* c = r.corners + 2 * edge;
    float nx = 0.0f, ny = 0.0f;
    r.axisValid[edge] = EdgeNormal(c[0], c[1], c[2], c[3], &nx, &ny);
    r.axis[edge][0] = nx;
    r.axis[edge][1] = ny;
    const Interval own = r.axisValid[edge] ? Project(r.corners, 4, nx, ny) : Interval{0.0f, 0.0f};
    r.extent[edge][0] = own.lo;
    r.extent[edge][1] = own.hi;
  }
  // The bounds of a nine-slice sprite come from more than its box and origin.
  r.kept = !info.nineSlice;
  std::memcpy(r.from, from, sizeof from);
  return r;
}

// The box and its check: bounds that are not finite numbers raise their script
// error there, once.
void CInstance::ComputeBoundingBox(bool force) { Collision_ComputeBoundingBox(this, force); }
