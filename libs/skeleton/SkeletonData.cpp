// Skeleton data lookups, skins, region offsets and timeline sampling.
#include <algorithm>
#include <cmath>

#include "libs/skeleton/SkeletonData.h"

namespace sk {

namespace {
// Answers lookups by name and works out numbers derived from loaded data. UpdateOffset turns a
// region's placement into four corner points and their texture coordinates; Skin keeps attachments
// by slot and name; ValueAt samples a timeline's flat key array at a given time. Property and
// Drives belong together: the first folds kind and target into one number, the second searches an
// animation's sorted list of such numbers. The Find functions are linear scans, and a miss gives
// -1 or null.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
}

// Builds the corners around the centre, then turns them by rotation and shifts them by x and y.
// The results are stored, so it has to run again after the placement, size or region changes.
void Attachment::UpdateOffset() {
  const float ow = region != nullptr && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : width;
  const float oh = region != nullptr && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : height;
  const float pw = region != nullptr ? static_cast<float>(region->width) : width;
  const float ph = region != nullptr ? static_cast<float>(region->height) : height;
  const float ox = region != nullptr ? region->offsetX : 0, oy = region != nullptr ? region->offsetY : 0;
  // Scale from original image units to attachment units. A 100 wide attachment on a 50 wide
  // original gives 2, so a packed part 40 wide at offsetX 5 spans -40 to 40 (scaleX 1).
  const float rsx = ow != 0 ? width / ow * scaleX : scaleX;
  const float rsy = oh != 0 ? height / oh * scaleY : scaleY;
  const float lx = -width / 2 * scaleX + ox * rsx;
  const float ly = -height / 2 * scaleY + oy * rsy;
  const float lx2 = lx + pw * rsx;
  const float ly2 = ly + ph * rsy;
  const float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
  const float xs[4] = {lx, lx, lx2, lx2}, ys[4] = {ly, ly2, ly2, ly};
  for (int i = 0; i < 4; ++i) {
    offset[2 * i] = xs[i] * c - ys[i] * s + x;
    offset[2 * i + 1] = xs[i] * s + ys[i] * c + y;
  }
  if (region != nullptr) {
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    if (region->degrees == 90) {
      const float r[8] = {u, v, u2, v, u2, v2, u, v2};
      std::copy(r, r + 8, regionUVs);
    } else {
      const float r[8] = {u, v2, u, v, u2, v, u2, v2};
      std::copy(r, r + 8, regionUVs);
    }
  }
}

Attachment* Skin::Get(int32_t slot, const std::string& name) const {
  for (const Entry& e : entries)
    if (e.slot == slot && e.name == name) return e.attachment.get();
  return nullptr;
}

// Replaces in place when the pair exists, so adding through this call keeps one entry per slot and
// name.
void Skin::Set(int32_t slot, const std::string& name, std::shared_ptr<Attachment> attachment) {
  for (Entry& e : entries) {
    if (e.slot == slot && e.name == name) {
      e.attachment = std::move(attachment);
      return;
    }
  }
  entries.push_back({slot, name, std::move(attachment)});
}

void Skin::CopyFrom(const Skin& other) {
  for (const Entry& e : other.entries) Set(e.slot, e.name, e.attachment);
}

float Timeline::ValueAt(float t, int32_t v) const {
  const int32_t stride = values + 1;
  const int32_t n = FrameCount();
  if (n == 0) return 0;
  if (t < frames[0]) return frames[static_cast<size_t>(1 + v)];
  // The key at or before t.
  int32_t lo = 0, hi = n - 1;
  // Also catches a timeline of one key, so the search below starts with two different keys.
  if (t >= frames[static_cast<size_t>(hi) * stride]) return frames[static_cast<size_t>(hi) * stride + 1 + v];
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    // Equal times go to the later key: with times 0, 1, 1, 2 and t = 1 the search ends on the
    // third key.
    if (frames[static_cast<size_t>(mid) * stride] <= t) lo = mid;
    else hi = mid;
  }
  const float t0 = frames[static_cast<size_t>(lo) * stride], t1 = frames[static_cast<size_t>(hi) * stride];
  const float v0 = frames[static_cast<size_t>(lo) * stride + 1 + v], v1 = frames[static_cast<size_t>(hi) * stride + 1 + v];
  switch (curves[static_cast<size_t>(lo)]) {
    case 1: return v0;
    case 2: {
      const float* s = bezier.data() + bezierStart[static_cast<size_t>(lo)] + v * kBezierSamples * 2;
      // The samples run from the first key's end to the second's start.
      float px = t0, py = v0;
      for (int i = 0; i < kBezierSamples; ++i) {
        const float sx = s[2 * i], sy = s[2 * i + 1];
        // Interpolates from the previous sample; a zero span gives the sample itself instead of
        // dividing by zero.
        if (sx >= t) {
          const float span = sx - px;
          return span > 0 ? py + (t - px) / span * (sy - py) : sy;
        }
        px = sx, py = sy;
      }
      const float span = t1 - px;
      return span > 0 ? py + (t - px) / span * (v1 - py) : v1;
    }
    default: {
      const float span = t1 - t0;
      return span > 0 ? v0 + (t - t0) / span * (v1 - v0) : v1;
    }
  }
}

uint64_t Timeline::Property() const {
  // Translate and its x/y parts (and scale, shear) drive the same values.
  TimelineKind k = kind;
  // Folding makes kRGB and kAlpha of slot 3 give the same number as kRGBA of slot 3.
  switch (k) {
    case TimelineKind::kTranslateX: case TimelineKind::kTranslateY: k = TimelineKind::kTranslate; break;
    case TimelineKind::kScaleX: case TimelineKind::kScaleY: k = TimelineKind::kScale; break;
    case TimelineKind::kShearX: case TimelineKind::kShearY: k = TimelineKind::kShear; break;
    case TimelineKind::kRGB: case TimelineKind::kAlpha: k = TimelineKind::kRGBA; break;
    default: break;
  }
  // A slot's deform keys of different attachments are different properties.
  if (k == TimelineKind::kDeform && attachment != nullptr)
    return (static_cast<uint64_t>(k) << 32) | (static_cast<uint32_t>(target) & 0xFFFFu) |
           (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(attachment) >> 4) << 16);
  return (static_cast<uint64_t>(k) << 32) | static_cast<uint32_t>(target);
}

bool Animation::Drives(uint64_t property) const {
  // Needs properties sorted, as Animation_ leaves them.
  return std::binary_search(properties.begin(), properties.end(), property);
}

int32_t SkeletonData::FindBone(const std::string& n) const {
  for (const BoneData& b : bones)
    if (b.name == n) return b.index;
  return -1;
}

int32_t SkeletonData::FindSlot(const std::string& n) const {
  for (const SlotData& s : slots)
    if (s.name == n) return s.index;
  return -1;
}

// The pointer outlives the temporary shared_ptr because skins still owns the object.
const Skin* SkeletonData::FindSkin(const std::string& n) const { return FindSkinShared(n).get(); }

std::shared_ptr<Skin> SkeletonData::FindSkinShared(const std::string& n) const {
  for (const auto& s : skins)
    if (s->name == n) return s;
  return nullptr;
}

const Animation* SkeletonData::FindAnimation(const std::string& n) const {
  for (const Animation& a : animations)
    if (a.name == n) return &a;
  return nullptr;
}

int32_t SkeletonData::FindEvent(const std::string& n) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].name == n) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace sk
