// Posing: bones' world transforms, slots, skins, world vertices, bounds and
// clipping (see Skeleton.h).
#include "libs/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;
bool g_YDown = false;

float Cross(float ax, float ay, float bx, float by, float px, float py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

void SetYDown(bool yDown) { g_YDown = yDown; }
bool IsYDown() { return g_YDown; }

// ---------------------------------------------------------------- bones

void Bone::SetToSetupPose() {
  x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
  shearX = data->shearX, shearY = data->shearY;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
  const float det = a * d - b * c;
  const float px = wx - worldX, py = wy - worldY;
  if (det == 0) {
    *lx = 0, *ly = 0;
    return;
  }
  *lx = (px * d - py * b) / det;
  *ly = (py * a - px * c) / det;
}

// ---------------------------------------------------------------- skeleton

Skeleton::Skeleton(const SkeletonData* d) : data(d) {
  bones.resize(d->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &d->bones[i];
    bones[i].parent = d->bones[i].parent;
  }
  slots.resize(d->slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &d->slots[i];
    slots[i].bone = d->slots[i].bone;
  }
  SetToSetupPose();
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    drawOrder[i] = static_cast<int32_t>(i);
    Slot& s = slots[i];
    s.color = s.data->color;
    s.dark = s.data->dark;
    s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.data->attachment);
  }
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin != nullptr) {
    if (Attachment* a = skin->Get(slot, name)) return a;
  }
  if (data->defaultSkin >= 0) return data->skins[static_cast<size_t>(data->defaultSkin)]->Get(slot, name);
  return nullptr;
}

void Skeleton::SetSkin(std::shared_ptr<Skin> newSkin) {
  if (newSkin == skin) return;
  if (newSkin != nullptr) {
    if (skin != nullptr) {
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.attachment == nullptr) continue;
        for (const Skin::Entry& e : skin->entries) {
          if (e.slot != static_cast<int32_t>(i) || e.attachment.get() != s.attachment) continue;
          if (Attachment* a = newSkin->Get(e.slot, e.name)) s.attachment = a;
          break;
        }
      }
    } else {
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.data->attachment.empty()) continue;
        if (Attachment* a = newSkin->Get(static_cast<int32_t>(i), s.data->attachment)) s.attachment = a;
      }
    }
  }
  skin = std::move(newSkin);
}

bool Skeleton::SetSkinByName(const std::string& name) {
  std::shared_ptr<Skin> s = data->FindSkinShared(name);
  if (s == nullptr) return false;
  SetSkin(std::move(s));
  return true;
}

void Skeleton::UpdateWorldTransform() {
  const float sx = scaleX, sy = g_YDown ? -scaleY : scaleY;
  for (Bone& bone : bones) {
    bone.arotation = bone.rotation;
    const float rx = (bone.rotation + bone.shearX) * kDegRad;
    const float ry = (bone.rotation + 90 + bone.shearY) * kDegRad;
    const float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    const float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    if (bone.parent < 0) {
      bone.a = la * sx, bone.b = lb * sx, bone.c = lc * sy, bone.d = ld * sy;
      bone.worldX = bone.x * sx + x;
      bone.worldY = bone.y * sy + y;
      continue;
    }
    const Bone& p = bones[static_cast<size_t>(bone.parent)];
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    switch (bone.data->inherit) {
      case Inherit::kNormal:
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
        continue;
      case Inherit::kOnlyTranslation:
        bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
        break;
      case Inherit::kNoRotationOrReflection: {
        // The parent's scale along its own axes, without its rotation.
        const float pa = sx != 0 ? p.a / sx : 0, pb = sx != 0 ? p.b / sx : 0;
        const float pc = sy != 0 ? p.c / sy : 0, pd = sy != 0 ? p.d / sy : 0;
        const float psx = std::sqrt(pa * pa + pc * pc);
        const float psy = psx > 0.0001f ? std::fabs(pa * pd - pb * pc) / psx : 0;
        bone.a = psx * la, bone.b = psx * lb, bone.c = psy * lc, bone.d = psy * ld;
        break;
      }
      case Inherit::kNoScale:
      case Inherit::kNoScaleOrReflection: {
        // The parent's rotation, without its scale.
        const float pa = sx != 0 ? p.a / sx : 0, pb = sx != 0 ? p.b / sx : 0;
        const float pc = sy != 0 ? p.c / sy : 0, pd = sy != 0 ? p.d / sy : 0;
        const float r = std::atan2(pc, pa);
        const float cr = std::cos(r), sr = std::sin(r);
        float flip = 1;
        if (bone.data->inherit == Inherit::kNoScale && pa * pd - pb * pc < 0) flip = -1;
        // R(r) x diag(1, flip) x local.
        const float za = cr, zb = -sr * flip, zc = sr, zd = cr * flip;
        bone.a = za * la + zb * lc;
        bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc;
        bone.d = zc * lb + zd * ld;
        break;
      }
    }
    bone.a *= sx, bone.b *= sx, bone.c *= sy, bone.d *= sy;
  }
}

// ---------------------------------------------------------------- world vertices

void VertexAttachment_ComputeWorldVertices(const Attachment& a, const Skeleton& skeleton, const Slot& slot,
                                           int32_t start, int32_t count, float* out, int32_t offset,
                                           int32_t stride) {
  const int32_t end = offset + (count >> 1) * stride;
  if (a.bones.empty()) {
    const Bone& bone = skeleton.bones[static_cast<size_t>(slot.bone)];
    for (int32_t v = start, w = offset; w < end; v += 2, w += stride) {
      const float vx = a.vertices[static_cast<size_t>(v)], vy = a.vertices[static_cast<size_t>(v + 1)];
      out[w] = vx * bone.a + vy * bone.b + bone.worldX;
      out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  // Skip the weighted entries of the vertices before `start`.
  int32_t v = 0, skip = 0;
  for (int32_t i = 0; i < start; i += 2) {
    const int32_t n = a.bones[static_cast<size_t>(v)];
    v += n + 1;
    skip += n;
  }
  const int32_t* bones = a.bones.data();
  const float* weights = a.vertices.data();
  for (int32_t w = offset, b = skip * 3; w < end; w += stride) {
    float wx = 0, wy = 0;
    int32_t n = bones[v++];
    n += v;
    for (; v < n; ++v, b += 3) {
      const Bone& bone = skeleton.bones[static_cast<size_t>(bones[v])];
      const float vx = weights[b], vy = weights[b + 1], weight = weights[b + 2];
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w] = wx;
    out[w + 1] = wy;
  }
}

void RegionAttachment_ComputeWorldVertices(const Attachment& a, const Bone& bone, float* out, int32_t offset,
                                           int32_t stride) {
  for (int i = 0; i < 4; ++i) {
    const float ox = a.offset[2 * i], oy = a.offset[2 * i + 1];
    out[offset + i * stride] = ox * bone.a + oy * bone.b + bone.worldX;
    out[offset + i * stride + 1] = ox * bone.c + oy * bone.d + bone.worldY;
  }
}

// ---------------------------------------------------------------- bounds

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
  boxes.clear();
  count = 0;
  for (const Slot& slot : skeleton.slots) {
    const Attachment* a = slot.attachment;
    if (a == nullptr || a->type != AttachmentType::kBoundingBox) continue;
    boxes.push_back(a);
    if (static_cast<int32_t>(polygons.size()) <= count) polygons.emplace_back();
    std::vector<float>& poly = polygons[static_cast<size_t>(count++)];
    poly.resize(static_cast<size_t>(a->worldVerticesLength));
    VertexAttachment_ComputeWorldVertices(*a, skeleton, slot, 0, a->worldVerticesLength, poly.data(), 0, 2);
  }
  if (updateBox) UpdateBox();
}

void SkeletonBounds::UpdateBox() {
  if (count == 0) {
    minX = minY = maxX = maxY = 0;
    return;
  }
  minX = minY = 3.4e38f;
  maxX = maxY = -3.4e38f;
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    for (size_t k = 0; k + 1 < p.size(); k += 2) {
      minX = std::min(minX, p[k]), maxX = std::max(maxX, p[k]);
      minY = std::min(minY, p[k + 1]), maxY = std::max(maxY, p[k + 1]);
    }
  }
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::PolygonContainsPoint(const float* p, int32_t floats, float x, float y) {
  bool inside = false;
  for (int32_t i = 0, j = floats - 2; i < floats; j = i, i += 2) {
    const float yi = p[i + 1], yj = p[j + 1];
    if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
      const float xi = p[i], xj = p[j];
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
    }
  }
  return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const float* p, int32_t floats, float x1, float y1, float x2,
                                              float y2) {
  // Parametric: the segment at t and the edge at u meet when both lie in [0, 1]
  // (axis-aligned edges included, where comparing coordinates would round).
  const double dx = x2 - x1, dy = y2 - y1;
  double x3 = p[floats - 2], y3 = p[floats - 1];
  for (int32_t i = 0; i < floats; i += 2) {
    const double x4 = p[i], y4 = p[i + 1];
    const double ex = x4 - x3, ey = y4 - y3;
    const double denom = dx * ey - dy * ex;
    if (denom != 0) {
      const double t = ((x3 - x1) * ey - (y3 - y1) * ex) / denom;
      const double u = ((x3 - x1) * dy - (y3 - y1) * dx) / denom;
      if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    x3 = x4, y3 = y4;
  }
  return false;
}

const std::vector<float>* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    if (PolygonContainsPoint(p.data(), static_cast<int32_t>(p.size()), x, y)) return &p;
  }
  return nullptr;
}

const std::vector<float>* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    if (PolygonIntersectsSegment(p.data(), static_cast<int32_t>(p.size()), x1, y1, x2, y2)) return &p;
  }
  return nullptr;
}

// ---------------------------------------------------------------- clipping

bool Triangulate(const float* poly, int32_t n, std::vector<uint16_t>* out, std::vector<uint16_t>* scratch) {
  out->clear();
  std::vector<uint16_t> own;
  std::vector<uint16_t>& idx = scratch != nullptr ? *scratch : own;
  if (n < 3 || n > 65535) return false;
  float area = 0;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) area += poly[2 * j] * poly[2 * i + 1] - poly[2 * i] * poly[2 * j + 1];
  if (area == 0) return false;
  const float sign = area > 0 ? 1.0f : -1.0f;
  idx.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) idx[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
  int32_t guard = 0;
  while (idx.size() > 3) {
    const size_t m = idx.size();
    bool found = false;
    for (size_t i = 0; i < m; ++i) {
      const uint16_t a = idx[(i + m - 1) % m], b = idx[i], c = idx[(i + 1) % m];
      const float ax = poly[2 * a], ay = poly[2 * a + 1], bx = poly[2 * b], by = poly[2 * b + 1];
      const float cx = poly[2 * c], cy = poly[2 * c + 1];
      if (Cross(ax, ay, bx, by, cx, cy) * sign <= 0) continue;  // reflex or flat
      bool inside = false;
      for (size_t k = 0; k < m && !inside; ++k) {
        const uint16_t q = idx[k];
        if (q == a || q == b || q == c) continue;
        const float px = poly[2 * q], py = poly[2 * q + 1];
        inside = Cross(ax, ay, bx, by, px, py) * sign >= 0 && Cross(bx, by, cx, cy, px, py) * sign >= 0 &&
                 Cross(cx, cy, ax, ay, px, py) * sign >= 0;
      }
      if (inside) continue;
      out->insert(out->end(), {a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
      break;
    }
    // A self-touching polygon may have no ear; cut the first corner and go on.
    if (!found) {
      out->insert(out->end(), {idx[m - 1], idx[0], idx[1]});
      idx.erase(idx.begin());
    }
    if (++guard > 65536) return false;
  }
  out->insert(out->end(), {idx[0], idx[1], idx[2]});
  return true;
}

void SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const Attachment& clip) {
  if (clipAttachment_ != nullptr) return;
  const int32_t n = clip.worldVerticesLength / 2;
  polygon_.resize(static_cast<size_t>(clip.worldVerticesLength));
  VertexAttachment_ComputeWorldVertices(clip, skeleton, slot, 0, clip.worldVerticesLength, polygon_.data(), 0, 2);
  std::vector<uint16_t>& tris = triangles_;
  if (!Triangulate(polygon_.data(), n, &tris, &corners_)) return;
  clipTriangles_.clear();
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    float v[6];
    for (int k = 0; k < 3; ++k) v[2 * k] = polygon_[2 * tris[t + k]], v[2 * k + 1] = polygon_[2 * tris[t + k] + 1];
    if (Cross(v[0], v[1], v[2], v[3], v[4], v[5]) < 0) {
      std::swap(v[2], v[4]);
      std::swap(v[3], v[5]);
    }
    clipTriangles_.insert(clipTriangles_.end(), v, v + 6);
  }
  clipAttachment_ = &clip;
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
  if (clipAttachment_ != nullptr && clipAttachment_->endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
  clipAttachment_ = nullptr;
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, int32_t triangleCount,
                                     const float* uvs) {
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
    const float x0 = vertices[2 * i0], y0 = vertices[2 * i0 + 1];
    const float x1 = vertices[2 * i1], y1 = vertices[2 * i1 + 1];
    const float x2 = vertices[2 * i2], y2 = vertices[2 * i2 + 1];
    const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    if (det == 0) continue;
    for (size_t c = 0; c + 5 < clipTriangles_.size(); c += 6) {
      const float* ct = clipTriangles_.data() + c;
      scratchA_.assign({x0, y0, x1, y1, x2, y2});
      for (int e = 0; e < 3 && scratchA_.size() >= 6; ++e) {
        const float ex = ct[2 * e], ey = ct[2 * e + 1];
        const float fx = ct[(2 * e + 2) % 6], fy = ct[(2 * e + 3) % 6];
        scratchB_.clear();
        const size_t m = scratchA_.size() / 2;
        for (size_t k = 0; k < m; ++k) {
          const float px = scratchA_[2 * k], py = scratchA_[2 * k + 1];
          const float qx = scratchA_[2 * ((k + 1) % m)], qy = scratchA_[2 * ((k + 1) % m) + 1];
          const float sp = Cross(ex, ey, fx, fy, px, py), sq = Cross(ex, ey, fx, fy, qx, qy);
          if (sp >= 0) scratchB_.insert(scratchB_.end(), {px, py});
          if ((sp >= 0) != (sq >= 0)) {
            const float s = sp / (sp - sq);
            scratchB_.insert(scratchB_.end(), {px + (qx - px) * s, py + (qy - py) * s});
          }
        }
        scratchA_.swap(scratchB_);
      }
      const size_t m = scratchA_.size() / 2;
      if (m < 3) continue;
      const size_t base = clippedVertices.size() / 2;
      if (base + m > 65535) return;  // the index type holds no more
      for (size_t k = 0; k < m; ++k) {
        const float px = scratchA_[2 * k], py = scratchA_[2 * k + 1];
        const float a = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det;
        const float b = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det;
        const float g = 1 - a - b;
        clippedVertices.insert(clippedVertices.end(), {px, py});
        clippedUVs.push_back(uvs[2 * i0] * a + uvs[2 * i1] * b + uvs[2 * i2] * g);
        clippedUVs.push_back(uvs[2 * i0 + 1] * a + uvs[2 * i1 + 1] * b + uvs[2 * i2 + 1] * g);
      }
      for (size_t k = 1; k + 1 < m; ++k)
        clippedTriangles.insert(clippedTriangles.end(), {static_cast<uint16_t>(base), static_cast<uint16_t>(base + k),
                                                         static_cast<uint16_t>(base + k + 1)});
    }
  }
}

}  // namespace sk
