// Parameter tracks (real, colour, audio effect): each channel's keyframes and
// curves flattened into (position, value) samples on the sequence's timeline,
// rebuilt only when a keyframe or a curve it names changed, and read per step
// with one binary search. Also the integral of a channel (the image index an
// image-speed track has advanced) and the frame lookup of sprite-frames tracks.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"

namespace {

// Flattens each channel of a parameter track into one list of samples and reads values, colours
// and integrals from it. Sequence_EvaluateChannel checks the linked store for changes, has
// Sequence_BuildCurveCache refill the lists when needed, and then searches the list; the parameter
// and colour functions go through it. Sequence_IntegrateChannel only reads the lists, so an
// evaluation must have built them before. Sequence_SpriteFramesAt does without the cache and works
// on the keyframes directly.
CTrackKey* KeyOf(const Keyframe* kf, int32_t c) {
  void** entry = IntHashMap_Find(const_cast<IntHashMap*>(&kf->channels), c);
  return entry != nullptr ? static_cast<CTrackKey*>(*entry) : nullptr;
}

bool HasCurve(const CTrackKey* key) { return key->curve != -1 || key->hasEmbeddedCurve; }

// Both lists grow together, so an index valid in one is valid in the other; a new entry in
// curveBuilt is 0, meaning not built.
void Grow(CSequenceBaseTrack* t, int32_t c) {
  if (static_cast<int32_t>(t->curveCache.size()) <= c) {
    t->curveCache.resize(static_cast<size_t>(c) + 1);
    t->curveBuilt.resize(static_cast<size_t>(c) + 1, 0);
    // The lists moved: whatever points into them looks again.
    Sequence_NoteChange();
  }
}

// A built channel whose samples stand in position order may start its searches
// where the last one ended (see Sequence_FindSampleFrom).
void MarkIfOrdered(CSequenceBaseTrack* t, int32_t c) {
  const std::vector<CurveSample>& list = t->curveCache[static_cast<size_t>(c)];
  for (size_t i = 0; i < list.size(); ++i)
    if (!(list[i].x == list[i].x) || (i > 0 && !(list[i - 1].x <= list[i].x))) return;
  t->curveBuilt[static_cast<size_t>(c)] = kCurveBuiltOrdered;
}

// For 0x80FF4020 the channels 0 to 3 are 128, 32, 64 and 255. Sequence_EvaluateColour packs them
// back in the same order.
uint8_t ColourByte(uint32_t colour, int32_t c) {
  switch (c) {
    case 0: return static_cast<uint8_t>(colour >> 24);
    case 1: return static_cast<uint8_t>(colour);
    case 2: return static_cast<uint8_t>(colour >> 8);
    case 3: return static_cast<uint8_t>(colour >> 16);
    default: return 0;
  }
}

}  // namespace

// Refills the list of one channel from the linked store. Constant keys give one or two samples of
// equal value, keys with a curve all samples of that curve. `length` matters only to a stretched
// last keyframe, which runs to length + 1.
void Sequence_BuildCurveCache(CSequenceBaseTrack* t, int32_t c, float length) {
  if (t == nullptr || c < 0) return;
  Grow(t, c);
  std::vector<CurveSample>& list = t->curveCache[static_cast<size_t>(c)];
  list.clear();
  t->curveBuilt[static_cast<size_t>(c)] = 1;
  const bool colour = t->type == kTrackColour;
  const CKeyFrameStore* store = t->GetLinkedKeyframeStore();
  if (store == nullptr) {
    MarkIfOrdered(t, c);
    return;
  }
  const float end = length + 1;
  const auto& kfs = store->keyframes;
  const size_t n = kfs.size();
  for (size_t k = 0; k < n; ++k) {
    const Keyframe* kf = kfs[k];
    if (kf == nullptr) continue;
    CTrackKey* key = KeyOf(kf, c);
    // A keyframe without a key for this channel lends its first key. Outside colour tracks that
    // holds only for a key with a curve, as a plain value belongs to its own channel.
    if (key == nullptr) {
      CTrackKey* first = kf->GetFirstKey();
      if (first == nullptr || (!colour && !HasCurve(first))) continue;
      key = first;
    }
    const float pos = kf->frame;
    const bool last = k + 1 == n;
    const float nextPos = last ? 0.0f : kfs[k + 1]->frame;
    if (!HasCurve(key)) {
      const float v = colour ? static_cast<float>(ColourByte(key->colour, c)) / 255.0f : key->value;
      list.push_back({pos, v});
      // Colour keys hold up to their last whole frame; real keys to their end.
      const float hold = colour ? 1.0f : 0.0f;
      // The second sample holds the value flat. For a keyframe at 10 with length 5 it sits at 14
      // for colour and 15 otherwise; stretched to a next keyframe at 20, at 19 or 20. Very short
      // keyframes keep the single sample.
      if (!kf->stretch) {
        if (kf->length > 1) list.push_back({pos + kf->length - hold, v});
      } else if (last) {
        if (end - pos > 1) list.push_back({end, v});
      } else if (pos + 1 < nextPos) {
        list.push_back({nextPos - hold, v});
      }
      continue;
    }
    // The width onto which the curve is laid, in whole frames. A stretched keyframe takes the
    // distance to its successor, or to the end if it is the last.
    float w = std::trunc(kf->length);
    if (kf->stretch) {
      if (last) {
        if (end <= 0) continue;
        w = std::trunc(end - pos);
      } else if (nextPos > pos) {
        w = std::trunc(nextPos - pos);
      }
    }
    CAnimCurve* curve = key->hasEmbeddedCurve ? key->embeddedCurve : g_AnimCurveManager.GetCurve(key->curve);
    if (curve == nullptr) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("Could not find anim curve.\n");
      continue;
    }
    if (curve->channels.empty()) continue;
    const int32_t channelCount = static_cast<int32_t>(curve->channels.size());
    // A channel beyond the curve's last one uses that last one, so a curve with a single channel
    // can drive all channels of a track.
    const int32_t cc = c < channelCount ? c : channelCount - 1;
    // Colour curves carry values up to 255, so they are scaled to match the constant keys, whose
    // bytes were divided by 255 above.
    curve->AppendChannelSamples(&t->curveCache, cc, c, pos, w, colour ? 1.0f / 255.0f : 1.0f);
  }
  MarkIfOrdered(t, c);
}

// Returns false and leaves `out` alone if the channel has no samples. `audio` supplies a default
// that applies before the first sample; without it the first value holds there. After the last
// sample, the last value holds.
bool Sequence_EvaluateChannel(CSequenceBaseTrack* t, int32_t c, float head, float length, float* out,
                              const ChannelDefault* audio) {
  if (out == nullptr || t == nullptr || c < 0) return false;
  const int32_t slots = static_cast<int32_t>(t->curveCache.size());
  bool rebuild = true;
  if (c < slots && t->curveBuilt[static_cast<size_t>(c)] != 0 && !t->curveCache[static_cast<size_t>(c)].empty()) {
    rebuild = false;
    // The store is asked only once per value of the change counter, which keeps repeated reads
    // within a step cheap.
    if (t->lastRefresh < g_SequenceChangeCounter) {
      // A linked track's samples come from the store it links to.
      CKeyFrameStore* store = t->GetLinkedKeyframeStore();
      rebuild = store != nullptr && store->ChangedSince(t->changeStamp);
      t->lastRefresh = g_SequenceChangeCounter;
    }
  }
  if (rebuild) {
    // The channels already built are refilled along with the requested one, because the stamp set
    // below speaks for the whole track: a channel left out would keep old samples and still pass
    // as current. On an empty cache, a request for channel 2 builds 0, 1 and 2.
    const int32_t upTo = std::max(slots, c + 1);
    for (int32_t i = 0; i < upTo; ++i) {
      if (i >= static_cast<int32_t>(t->curveCache.size()) || t->curveBuilt[static_cast<size_t>(i)] != 0)
        Sequence_BuildCurveCache(t, i, length);
    }
    CKeyFrameStore* store = t->GetLinkedKeyframeStore();
    if (store != nullptr) t->changeStamp = std::max(t->changeStamp, store->changeStamp);
    t->lastRefresh = g_SequenceChangeCounter;
  }
  // Taken only after the rebuild, since growing the cache may move the lists.
  const std::vector<CurveSample>& s = t->curveCache[static_cast<size_t>(c)];
  const size_t n = s.size();
  if (n == 0) return false;
  // Channel 0 of an audio effect is stepped even on an interpolating track.
  const bool interpolate = t->interpolation != 0 && !(audio != nullptr && c == 0);
  float v;
  if (head < s[0].x) {
    if (audio == nullptr) {
      v = s[0].y;
    } else if (interpolate && n > 1 && head >= 0 && s[0].x > 0) {
      // A ramp from the default to the first sample, as between samples; a lone
      // sample is no ramp's end, and the default holds until it.
      const float f = head / s[0].x;
      // With a default of 1 and a first sample of 0 at position 10, head 5 gives 0.5.
      v = (1 - f) * audio->value + f * s[0].y;
    } else {
      v = audio->value;
    }
  } else if (head > s[n - 1].x) {
    v = s[n - 1].y;
  } else {
    // Ends on the last sample at or before the head; where two share a position, the later one
    // wins, so a jump takes effect at once.
    size_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
      if (s[mid].x <= head)
        lo = mid;
      else
        hi = mid;
      mid = (lo + hi) / 2;
    }
    const size_t i = mid;
    if (interpolate && i + 1 < n) {
      const float span = s[i + 1].x - s[i].x;
      const float f = span > 0 ? (head - s[i].x) / span : 0.0f;
      v = (1 - f) * s[i].y + f * s[i + 1].y;
    } else {
      v = s[i].y;
    }
  }
  if (audio != nullptr && audio->integer) v = std::floor(v);
  *out = v;
  return true;
}

namespace {
bool Usable(CSequenceBaseTrack* t) {
  return t != nullptr && t->IsEnabled() && t->keyframes != nullptr && !t->keyframes->keyframes.empty();
}
}  // namespace

bool Sequence_EvaluateParameter(CSequenceBaseTrack* t, int32_t c, float head, float length, float* out,
                                const ChannelDefault* audio) {
  if (!Usable(t)) return false;
  return Sequence_EvaluateChannel(t, c, head, length, out, audio);
}

// All four channels must have a value; if one has none, the result is false and `out` stays as it
// was.
bool Sequence_EvaluateColour(CSequenceBaseTrack* t, float head, float length, uint32_t* out) {
  if (out == nullptr || !Usable(t)) return false;
  float v[4] = {1, 1, 1, 1};
  for (int32_t c = 0; c < 4; ++c)
    if (!Sequence_EvaluateChannel(t, c, head, length, &v[c])) return false;
  uint32_t b[4];
  for (int32_t c = 0; c < 4; ++c) {
    // A negative value (a curve overshooting) counts as none of the channel.
    const float scaled = v[c] * 255.0f;
    // The fraction is cut off, so 0.5 gives 127. The wide integer leaves room for overshooting
    // values, which the next line limits to 255.
    const int64_t i = scaled > 0 ? static_cast<int64_t>(scaled) : 0;
    b[c] = static_cast<uint32_t>(std::min<int64_t>(i, 255));
  }
  *out = (b[0] << 24) | (b[3] << 16) | (b[2] << 8) | b[1];
  return true;
}

// Area under the channel between a and b, with the first value held before the samples and the
// last one after them. An empty or reversed range gives 0, and a negative total is returned as 0.
bool Sequence_IntegrateChannel(CSequenceBaseTrack* t, int32_t c, float a, float b, float* out) {
  if (out == nullptr || !Usable(t) || c < 0 || c >= static_cast<int32_t>(t->curveCache.size())) return false;
  const std::vector<CurveSample>& s = t->curveCache[static_cast<size_t>(c)];
  if (s.empty()) return false;
  if (!(b - a > 0)) {
    *out = 0;
    return true;
  }
  if (s.size() == 1) {
    *out = (b - a) * s[0].y;
    return true;
  }
  double sum = 0;
  // With a first sample at 10 and a range from 4 to 20, the part before it adds 6 times the first
  // value.
  const float before = std::min(s[0].x, b) - a;
  if (before > 0) sum += before * s[0].y;
  const bool linear = t->interpolation == 1;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const CurveSample& p = s[i];
    const CurveSample& q = s[i + 1];
    // Segments outside the range are skipped and the others cut to it, so partly covered ones add
    // only their share.
    if (!(p.x < b && q.x > a)) continue;
    const float from = std::max(p.x, a);
    const float to = std::min(q.x, b);
    if (!(to > from)) continue;
    if (!linear) {
      sum += static_cast<double>(to - from) * p.y;
    } else {
      const float span = q.x - p.x;
      const auto at = [&](float x) { return span > 0 ? p.y + (x - p.x) / span * (q.y - p.y) : p.y; };
      // Width times the mean of the two end values. For samples (0, 0) and (10, 10), the range 5
      // to 10 adds 5 * (5 + 10) * 0.5 = 37.5; the stepped form adds 0, the value at the segment's
      // start.
      sum += static_cast<double>(to - from) * (at(from) + at(to)) * 0.5;
    }
  }
  const float lastX = s.back().x;
  const float after = b - std::max(lastX, a);
  if (after > 0) sum += after * s.back().y;
  *out = sum < 0 ? 0.0f : static_cast<float>(sum);
  return true;
}

// Returns a fractional frame index, or -1 when no keyframe covers the head. Between two keyframes
// the index moves evenly: from 0 at position 0 to 8 at position 16, head 4 gives 2.
float Sequence_SpriteFramesAt(CSequenceBaseTrack* t, float head) {
  if (t == nullptr || t->keyframes == nullptr) return -1;
  const auto& kfs = t->keyframes->keyframes;
  const size_t n = kfs.size();
  if (n == 0) return -1;
  const auto spanEnd = [&](size_t i) {
    if (!kfs[i]->stretch) return kfs[i]->frame + kfs[i]->length;
    return i + 1 < n ? kfs[i + 1]->frame : FLT_MAX;
  };
  size_t lo = 0, hi = n, mid = n / 2;
  while (mid != lo) {
    if (kfs[mid]->frame <= head)
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  // The search yields index 0 even for a head before the first keyframe, so both ends are tested
  // here.
  if (!(kfs[mid]->frame <= head && head < spanEnd(mid))) return -1;
  const CTrackKey* cur = kfs[mid]->GetFirstKey();
  const CTrackKey* next = mid + 1 < n ? kfs[mid + 1]->GetFirstKey() : nullptr;
  if (cur == nullptr) return next != nullptr ? static_cast<float>(next->index) : -1.0f;
  const float pos = kfs[mid]->frame;
  if (next != nullptr) {
    // Cannot be 0 with keyframes in frame order: the search chose the last one starting at or
    // before the head, so the next starts after it.
    const float span = kfs[mid + 1]->frame - pos;
    return static_cast<float>(cur->index) + (head - pos) / span * static_cast<float>(next->index - cur->index);
  }
  // Without a following key, the index advances by one over the keyframe's length; a length of 0
  // counts as 1 to keep the division valid.
  const float len = kfs[mid]->length != 0 ? kfs[mid]->length : 1.0f;
  return static_cast<float>(cur->index) + (head - pos) / len;
}
