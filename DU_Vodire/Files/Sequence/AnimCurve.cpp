// Animation curves: points, channels and their samples (linear, Catmull-Rom,
// Bezier), evaluation, and the curve table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Turns the points of a channel into a list of (x, y) samples on demand and answers evaluations
// from that list. EvaluateSlow and AppendChannelSamples both ask SamplesStale first, call
// RebuildSamples if needed, and only then raise the channel's change stamp. Changes travel upward
// through the RefreshChangeStamp methods: a channel takes the newest stamp of its points, a curve
// the newest of its channels. The curve table gives a curve its index and registers it as a global
// object with the collector until RemoveCurve or Clear takes it out.
AnimCurveManager g_AnimCurveManager;

namespace {
ZRObjectBase* g_PointPrototype = nullptr;
ZRObjectBase* g_ChannelPrototype = nullptr;
ZRObjectBase* g_CurvePrototype = nullptr;

void Note(const char* text) {
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}

// The Catmull-Rom scratch pairs, shared by every channel (main thread only).
std::vector<CurveSample> g_Scratch;

// A channel holds at most about this many samples: a density beyond it (from
// corrupt data or a script) would only exhaust memory, so the steps per segment
// are lowered to fit; any density a curve is drawn with stays far below.
constexpr int64_t kMaxSamples = int64_t{1} << 20;
// Zero or a negative request gives 0 steps, and the sample builders then emit only the last point.
// Otherwise the result is at least 1: with 4 segments the limit is 1048576 / 4 = 262144 steps
// each. Treating 0 segments as 1 keeps the division valid.
int32_t StepsPerSegment(int64_t requested, size_t segments) {
  if (requested <= 0) return 0;
  const int64_t most = std::max<int64_t>(1, kMaxSamples / static_cast<int64_t>(std::max<size_t>(segments, 1)));
  return static_cast<int32_t>(std::min(requested, most));
}
}  // namespace

// ---------------------------------------------------------------- points and channels

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_POINT) {
  InitNativeClass(&g_PointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties, kPointPropertyCount);
}

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL) {
  InitNativeClass(&g_ChannelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelProperties,
                  kChannelPropertyCount);
}

bool CAnimCurveChannel::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  for (CCurvePoint* p : points) MarkChild(p);
  return true;
}

// Replaces the whole list and tells the collector about each new reference. Emptying the samples
// forces a rebuild at the next evaluation whatever the stamps say, since the new points may carry
// older stamps than the channel.
void CAnimCurveChannel::SetPoints(std::vector<CCurvePoint*> list) {
  points = std::move(list);
  for (CCurvePoint* p : points) ObjectGC_Barrier(this, p);
  samples.clear();
}

bool CAnimCurveChannel::SamplesStale() {
  if (samples.empty()) return true;
  // The points are compared only once per value of the global change counter; until it passes
  // lastRefresh, the earlier answer stands.
  if (lastRefresh >= g_SequenceChangeCounter) return false;
  bool changed = false;
  for (CCurvePoint* p : points) {
    if (p != nullptr && p->ChangedSince(changeStamp)) {
      changed = true;
      break;
    }
  }
  lastRefresh = g_SequenceChangeCounter;
  // The answer holds until the samples are rebuilt, also when the counter
  // stands still before that.
  if (changed) samples.clear();
  return changed;
}

// Type 1 is Catmull-Rom, type 2 Bezier, and any other value takes the points themselves as
// samples. The channel's stamp is raised to that of its newest point, so those points no longer
// count as changed.
void CAnimCurveChannel::RebuildSamples() {
  samples.clear();
  if (type == 1) {
    BuildCatmullRomSamples();
  } else if (type == 2) {
    BuildBezierSamples();
  } else {
    for (CCurvePoint* p : points)
      if (p != nullptr) samples.push_back({p->posx, p->value});
  }
  for (CCurvePoint* p : points)
    if (p != nullptr) changeStamp = std::max(changeStamp, p->changeStamp);
}

// The stamp itself is raised inside RebuildSamples, so a changed point leaves both the samples and
// the stamp up to date. Comparing against the copy taken on entry gives each point the same
// yardstick.
void CAnimCurveChannel::RefreshChangeStamp() {
  const int32_t own = changeStamp;
  bool changed = false;
  for (CCurvePoint* p : points)
    if (p != nullptr && p->ChangedSince(own)) changed = true;
  if (changed) RebuildSamples();
}

// Cubic Bezier with handles stored as offsets from their own point. With fewer than 2 points, or a
// null one, the samples stay empty and EvaluateSlow falls back to the first point's value. With 3
// points and iterations = 4 there are 8 steps in each of 2 segments, plus the final point: 17
// samples.
void CAnimCurveChannel::BuildBezierSamples() {
  const size_t n = points.size();
  if (n < 2 || std::count(points.begin(), points.end(), nullptr) != 0) {
    Note("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    return;
  }
  const int32_t steps = StepsPerSegment(2 * int64_t{iterations}, n - 1);
  if (steps > 0) {
    const float dt = 1.0f / static_cast<float>(steps);
    samples.reserve((n - 1) * static_cast<size_t>(steps) + 1);
    // Each segment stops one step short of its end, because that end is the first sample of the
    // next segment. The last point has no such successor and is added after the loops.
    for (size_t i = 0; i + 1 < n; ++i) {
      const CCurvePoint& p = *points[i];
      const CCurvePoint& q = *points[i + 1];
      for (int32_t k = 0; k < steps; ++k) {
        const float t = static_cast<float>(k) * dt, u = 1.0f - t;
        // The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const float x = a * p.posx + b * (p.posx + p.bezierOutX) + c * (q.posx + q.bezierInX) + d * q.posx;
        const float y = a * p.value + b * (p.value + p.bezierOutY) + c * (q.value + q.bezierInY) + d * q.value;
        samples.push_back({x, y});
      }
    }
  }
  samples.push_back({points[n - 1]->posx, points[n - 1]->value});
}

void CAnimCurveChannel::BuildCatmullRomSamples() {
  const size_t n = points.size();
  if (n < 2 || std::count(points.begin(), points.end(), nullptr) != 0) {
    Note("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    return;
  }
  float minV = points[0]->value, maxV = points[0]->value;
  for (CCurvePoint* p : points) {
    minV = std::min(minV, p->value);
    maxV = std::max(maxV, p->value);
  }
  // Values are divided by their range when it exceeds 1, so that large values do not swamp the x
  // distances in the knot spacing. A smaller range is left unscaled, which also avoids dividing by
  // 0 on a flat curve.
  const float scale = maxV - minV > 1.0f ? maxV - minV : 1.0f;
  const float inverse = 1.0f / scale;
  // The scratch list only grows, so it may hold leftovers of a longer channel beyond entry n + 1;
  // nothing here reads them.
  if (g_Scratch.size() < n + 2) g_Scratch.resize(n + 2);
  for (size_t i = 0; i < n; ++i) g_Scratch[i + 1] = {points[i]->posx, (points[i]->value - minV) * inverse};
  // The first and last points are doubled, because each segment needs a neighbour on both sides.
  g_Scratch[0] = g_Scratch[1];
  g_Scratch[n + 1] = g_Scratch[n];
  auto step = [](const CurveSample& a, const CurveSample& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    float d2 = dx * dx + dy * dy;
    // Coinciding pairs, such as the doubled end points, would give equal knots and a division by 0
    // below. With 0.0001 the knot step becomes sqrt(0.01) = 0.1.
    if (d2 == 0.0f) d2 = 0.0001f;
    return std::pow(std::sqrt(static_cast<double>(d2)), 0.5);
  };
  // One weighted sum of two pairs, rounded to single precision.
  auto mix = [](double wa, const CurveSample& a, double wb, const CurveSample& b) {
    return CurveSample{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y)};
  };
  const int32_t steps = StepsPerSegment(iterations, n - 1);
  if (steps > 0) samples.reserve((n - 1) * static_cast<size_t>(steps) + 1);
  for (size_t s = 0; s + 1 < n; ++s) {
    const CurveSample p0 = g_Scratch[s], p1 = g_Scratch[s + 1], p2 = g_Scratch[s + 2], p3 = g_Scratch[s + 3];
    // Knots are spaced by the square root of the distance between pairs, which is the centripetal
    // form of Catmull-Rom.
    const double t0 = 0, t1 = step(p0, p1), t2 = t1 + step(p1, p2), t3 = t2 + step(p2, p3);
    float prevX = p1.x;
    for (int32_t k = 0; k < steps; ++k) {
      const double t = t1 + k * (t2 - t1) / steps;
      // Repeated linear mixing: three mixes of neighbouring pairs, then two, then one. At k = 0, t
      // equals t1 and the result is p1, so the curve passes through its points.
      const CurveSample a1 = mix((t1 - t) / (t1 - t0), p0, (t - t0) / (t1 - t0), p1);
      const CurveSample a2 = mix((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
      const CurveSample a3 = mix((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
      const CurveSample b1 = mix((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
      const CurveSample b2 = mix((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
      const CurveSample c = mix((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
      // Keeps x from running backwards or beyond the segment's end, so that points in x order
      // yield samples in x order. Only x is limited; the value may overshoot the points.
      const float x = std::min(std::max(c.x, prevX), p2.x);
      prevX = x;
      // Undoes the scaling of the values made for the scratch pairs.
      samples.push_back({x, c.y * scale + minV});
    }
  }
  samples.push_back({points[n - 1]->posx, points[n - 1]->value});
}

float CAnimCurveChannel::EvaluateSlow(float x) {
  if (SamplesStale()) {
    RebuildSamples();
    // The channel is as new as the last stamp handed out. (The counter itself is
    // the next stamp: a point changed right after would get the channel's own
    // stamp and not count as newer.)
    changeStamp = Sequence_LastStamp();
  }
  // Fewer than two samples (no points, one point, or a smooth channel that could
  // not be sampled): the one value there is, or 0.
  const size_t n = samples.size();
  if (n < 2) {
    if (n == 1) return samples[0].y;
    return points.empty() || points[0] == nullptr ? 0.0f : points[0]->value;
  }
  return Interpolate(x);
}

// ---------------------------------------------------------------- curves

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE) {
  InitNativeClass(&g_CurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties,
                  kCurvePropertyCount);
}

bool CAnimCurve::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  for (CAnimCurveChannel* c : channels) MarkChild(c);
  return true;
}

// The table holds plain pointers, so a curve must leave it before it is freed. The Contains test
// lets curves that were never entered, or were removed earlier, pass straight on.
void CAnimCurve::PreFree() {
  if (g_AnimCurveManager.Contains(this)) g_AnimCurveManager.RemoveCurve(this);
  ZRObjectBase::PreFree();
}

// Channels are asked through ChangedSince against the stamp on entry, not the one being raised, so
// the order of the channels does not affect the result.
void CAnimCurve::RefreshChangeStamp() {
  const int32_t own = changeStamp;
  for (CAnimCurveChannel* c : channels)
    if (c != nullptr && c->ChangedSince(own)) changeStamp = std::max(changeStamp, c->changeStamp);
}

void CAnimCurve::SetChannels(std::vector<CAnimCurveChannel*> list) {
  channels = std::move(list);
  for (CAnimCurveChannel* c : channels) ObjectGC_Barrier(this, c);
}

// Adds the samples of channel c to list i of the cache, moved and scaled onto a timeline. With
// offsetX 10 and scaleX 20, a sample at x 0.5 lands at 20. It appends, so the caller clears the
// list first and calls in keyframe order. A bad index or null channel adds nothing.
void CAnimCurve::AppendChannelSamples(std::vector<std::vector<CurveSample>>* cache, int32_t c, int32_t i,
                                      float offsetX, float scaleX, float scaleY) {
  if (c < 0 || c >= static_cast<int32_t>(channels.size()) || channels[static_cast<size_t>(c)] == nullptr || i < 0)
    return;
  CAnimCurveChannel* ch = channels[static_cast<size_t>(c)];
  if (ch->SamplesStale()) {
    ch->RebuildSamples();
    ch->changeStamp = Sequence_LastStamp();
  }
  if (cache->size() <= static_cast<size_t>(i)) cache->resize(static_cast<size_t>(i) + 1);
  // Taken after the resize, which may move the lists.
  std::vector<CurveSample>& list = (*cache)[static_cast<size_t>(i)];
  for (const CurveSample& s : ch->samples) list.push_back({s.x * scaleX + offsetX, s.y * scaleY});
}

// ---------------------------------------------------------------- the curve table

CAnimCurve* AnimCurveManager::NewCurve() {
  auto* curve = new CAnimCurve();
  // A full table doubles in size (1, 2, 4, 8), with the new entries null.
  if (count == Length()) curves.resize(curves.empty() ? 1 : curves.size() * 2, nullptr);
  // The lowest free entry is used, so the index of a removed curve can later name a different one.
  for (size_t i = 0; i < curves.size(); ++i) {
    if (curves[i] != nullptr) continue;
    curves[i] = curve;
    curve->index = static_cast<int32_t>(i);
    ++count;
    GC_AddGlobalObject(curve);
    return curve;
  }
  return nullptr;  // (cannot happen: the table grew above)
}

const char* AnimCurveManager::GetName(int32_t index) const {
  const CAnimCurve* c = GetCurve(index);
  return c != nullptr && c->name ? c->name->c_str() : nullptr;
}

// Of several curves with the same name, the one lowest in the table is found.
int32_t AnimCurveManager::FindByName(const char* text) const {
  if (text == nullptr) return -1;
  for (const CAnimCurve* c : curves)
    if (c != nullptr && c->name && *c->name == text) return c->index;
  return -1;
}

// Every entry of the whole table: walking only the first `count` entries would
// miss the curves that sit after a removed one.
void AnimCurveManager::ListIds(std::vector<int32_t>* out) const {
  for (size_t i = 0; i < curves.size(); ++i)
    if (curves[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

bool AnimCurveManager::Contains(const CAnimCurve* curve) const {
  return curve != nullptr && std::find(curves.begin(), curves.end(), curve) != curves.end();
}

// The entry is set to null rather than erased, so the other curves keep their indices. The curve
// is not deleted here; it only loses its registration as a global object.
void AnimCurveManager::RemoveCurve(CAnimCurve* curve) {
  if (curve == nullptr) return;
  auto it = std::find(curves.begin(), curves.end(), curve);
  if (it == curves.end()) return;
  *it = nullptr;
  --count;
  curve->index = -1;
  GC_RemoveGlobalObject(curve);
}

void AnimCurveManager::Clear() {
  for (CAnimCurve*& c : curves) {
    if (c == nullptr) continue;
    c->index = -1;
    GC_RemoveGlobalObject(c);
    c = nullptr;
  }
  curves.clear();
  curves.shrink_to_fit();
  count = 0;
}
