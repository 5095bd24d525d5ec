// Keys, keyframes and keyframe stores: adding keyframes in frame order, the
// covering-keyframe search and the range search that tells playback which
// keyframes the head passed in one step.
#include <algorithm>
#include <cfloat>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {
// Keeps a track's keyframes in frame order and answers which keyframe covers a position and which
// ones a playback step touched. The searches are binary and rest on that order: AddKeyframe
// maintains it, while SetKeyframes takes a list as given. FindKeyframeRanges splits a step that
// wraps or turns around into at most two plain spans and has FindKeyframeSpan search each. Keys,
// keyframes and stores report their references to the collector, and their stamps rise from curve
// and key through keyframe to store.
ZRObjectBase* g_KeyframePrototype = nullptr;

bool CurveKey(int32_t keyType) {
  return keyType == kTrackReal || keyType == kTrackColour || keyType == kTrackAudioEffect;
}
}  // namespace

// ---------------------------------------------------------------- keys

CTrackKey::CTrackKey(int32_t type) : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY), keyType(type) {
  SequenceKey_InitClass(this, keyType);
  // Sprite-frames keys start with a usable index.
  if (keyType == kTrackSpriteFrames) index = 0;
  if (keyType == kKeyMoment) {
    RValue none;
    RValue_FromReal(&none, -1);
    ZRObjectBase::AddValue(this, "event", &none, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  }
}

// A key keeps the curve it names alive itself (by its index, as the table has
// it now), so a store need not hold its keys' curves as well.
bool CTrackKey::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  if (CurveKey(keyType)) {
    MarkChild(g_AnimCurveManager.GetCurve(curve));
    MarkChild(embeddedCurve);
  } else if (keyType == kTrackSequence) {
    MarkChild(g_SequenceManager.GetSequence(index));
  }
  return true;
}

// The flag follows the pointer, so passing null also switches the key back to the curve named by
// its index.
void CTrackKey::SetEmbeddedCurve(CAnimCurve* c) {
  embeddedCurve = c;
  hasEmbeddedCurve = c != nullptr;
  ObjectGC_Barrier(this, c);
}

// ---------------------------------------------------------------- keyframes

Keyframe::Keyframe(int32_t type) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME), keyType(type) {
  InitNativeClass(&g_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties,
                  kKeyframePropertyCount);
  channels.capacity = 1;
  channels.Init();
}

Keyframe::~Keyframe() { channels.Destroy(); }

bool Keyframe::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  channels.ForEach([this](int32_t, void* key) { MarkChild(static_cast<ZRObjectBase*>(key)); });
  return true;
}

void Keyframe::RefreshChangeStamp() {
  // All comparisons use the stamp on entry while the field itself is raised. With a stamp of 10, a
  // curve at 12 and a key at 15, the keyframe ends at 15 in either order.
  const int32_t own = changeStamp;
  const bool byCurve = keyType == kTrackReal || keyType == kTrackAudioEffect;
  channels.ForEach([&](int32_t, void* p) {
    auto* key = static_cast<CTrackKey*>(p);
    if (key == nullptr) return;
    if (byCurve) {
      // Real and audio-effect keys change through the curves they name too.
      if (CAnimCurve* c = g_AnimCurveManager.GetCurve(key->curve); c != nullptr && c->ChangedSince(own))
        changeStamp = std::max(changeStamp, c->changeStamp);
    }
    // A key's own change (a script setting its value) counts for every key class.
    if (key->ChangedSince(own)) {
      changeStamp = std::max(changeStamp, key->changeStamp);
    }
  });
}

// Goes by position in the hash table, where hash 0 marks a free entry, so the first key is not
// necessarily that of the lowest channel. An empty map gives null.
CTrackKey* Keyframe::GetFirstKey() const {
  if (channels.entries == nullptr || channels.count <= 0) return nullptr;
  for (int32_t i = 0; i < channels.capacity; ++i)
    if (channels.entries[i].hash != 0) return static_cast<CTrackKey*>(channels.entries[i].value);
  return nullptr;
}

// ---------------------------------------------------------------- stores

CKeyFrameStore::CKeyFrameStore(int32_t type) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE), keyType(type) {
  m_className = "SequenceKeyframeStore";
  SetPrototype(Struct_GetPrototype());
  SequenceKeyframeStore_AddProperty(this);
}

bool CKeyFrameStore::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  for (Keyframe* k : keyframes) MarkChild(k);
  return true;
}

void CKeyFrameStore::RefreshChangeStamp() {
  const int32_t own = changeStamp;
  for (Keyframe* k : keyframes)
    if (k != nullptr && k->ChangedSince(own)) changeStamp = std::max(changeStamp, k->changeStamp);
}

// Returns false without changing anything when a keyframe already starts at exactly this frame;
// the caller then still owns `map`. On success the map's table passes to the new keyframe.
bool CKeyFrameStore::AddKeyframe(float frame, float length, bool stretch, bool disabled, IntHashMap* map) {
  for (const Keyframe* k : keyframes)
    if (k->frame == frame) return false;
  // Finds the first keyframe that starts later: with frames 0, 10 and 20, a new one at 15 goes
  // before 20. The list must already be in order.
  auto at = std::upper_bound(keyframes.begin(), keyframes.end(), frame,
                             [](float f, const Keyframe* k) { return f < k->frame; });
  auto* kf = new Keyframe(keyType);
  kf->frame = frame;
  kf->length = length;
  kf->stretch = stretch;
  kf->disabled = disabled;
  if (map != nullptr) {
    // The table made by the constructor is released before it is overwritten. The copy shares the
    // caller's entries, so the caller's map is then reset to leave a single owner.
    kf->channels.Destroy();
    kf->channels = *map;
    *map = IntHashMap{};
    kf->channels.ForEach([kf](int32_t, void* key) { ObjectGC_Barrier(kf, static_cast<ZRObjectBase*>(key)); });
  }
  keyframes.insert(at, kf);
  ObjectGC_Barrier(this, kf);
  kf->MarkChanged();
  MarkChanged();
  return true;
}

// The list is not sorted here, so it must arrive in ascending frame order for the searches to
// work.
void CKeyFrameStore::SetKeyframes(std::vector<Keyframe*> list) {
  keyframes = std::move(list);
  for (Keyframe* k : keyframes) ObjectGC_Barrier(this, k);
  // The keyframes' own stamps may be older than the store's: the store's must move.
  MarkChanged();
}

namespace {
// A stretched keyframe lasts until the next one starts, and the last one without limit.
float Span(const std::vector<Keyframe*>& kfs, size_t i) {
  const Keyframe* k = kfs[i];
  if (!k->stretch) return k->length;
  return i + 1 < kfs.size() ? kfs[i + 1]->frame - k->frame : FLT_MAX;
}
// The end is exclusive: a keyframe at 10 with length 5 covers 10 up to, but not including, 15.
bool Covers(const std::vector<Keyframe*>& kfs, size_t i, float f) {
  return kfs[i]->frame <= f && f < kfs[i]->frame + Span(kfs, i);
}
}  // namespace

// Returns -1 when no keyframe covers the position. With frames 0, 10 and 20 of length 5, position
// 12 hits index 1 at once; position 17 narrows to index 1, which ended at 15, and gives -1.
int32_t CKeyFrameStore::GetKeyframeIndexAt(float f, float sequenceLength) const {
  const size_t n = keyframes.size();
  if (n == 0) return -1;
  size_t lo = 0, hi = n, mid = n / 2;
  while (mid != lo) {
    if (Covers(keyframes, mid, f)) return static_cast<int32_t>(mid);
    if (keyframes[mid]->frame <= f)
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  if (Covers(keyframes, mid, f)) return static_cast<int32_t>(mid);
  // A keyframe that ends on the sequence's last position still covers it.
  if (mid == n - 1 && f == sequenceLength && keyframes[mid]->frame + Span(keyframes, mid) == sequenceLength)
    return static_cast<int32_t>(mid);
  return -1;
}

// For stretched keyframes the result is one less than the distance to the next start: a keyframe
// at 10 followed by one at 20 gives 9. The last one is measured against the sequence length in the
// same way. A bad index gives 0.
float CKeyFrameStore::GetKeyframeLength(int32_t index, float sequenceLength) const {
  if (index < 0 || index >= KeyframeCount()) return 0;
  const Keyframe* k = keyframes[static_cast<size_t>(index)];
  if (!k->stretch) return k->length;
  if (index + 1 < KeyframeCount()) return keyframes[static_cast<size_t>(index) + 1]->frame - k->frame - 1;
  return sequenceLength - k->frame - 1;
}

// Finds the keyframes touched between two positions. With keyframes of length 1 at 0, 10 and 20, a
// step from 9 to 21 gives start 1 and end 2; the same step backwards gives start 2 and end 1, so
// the indices follow the direction of play. On false, the outputs are left untouched.
bool CKeyFrameStore::FindKeyframeSpan(float from, float to, int32_t* start, int32_t* end, float direction,
                                      bool endInclusive, float endPosition) const {
  const size_t n = keyframes.size();
  if (n == 0) return false;
  const bool reversed = from > to;
  const float lo = reversed ? to : from, hi = reversed ? from : to;
  bool lowInclusive, highInclusive;
  // The side the head comes from is inclusive and the side it reaches is exclusive, so a keyframe
  // starting where two steps meet is not taken as newly started by both. The far side counts only
  // with endInclusive, at endPosition going forward or at 0 going backward.
  if (direction > 0) {
    lowInclusive = true;
    highInclusive = endInclusive && hi == endPosition;
  } else {
    lowInclusive = endInclusive && lo == 0;
    highInclusive = true;
  }
  const Keyframe* first = keyframes[0];
  if (highInclusive ? first->frame > hi : first->frame >= hi) return false;
  const Keyframe* last = keyframes[n - 1];
  if (!last->stretch) {
    const float lastEnd = last->frame + last->length;
    if (lo > lastEnd || (!lowInclusive && lastEnd == lo)) return false;
  }
  // Finds the last keyframe starting at or before the low end, or index 0 if there is none. If
  // that one had already ended, the span begins with the next.
  size_t l = 0, h = n, m = n / 2;
  while (m != l) {
    if (keyframes[m]->frame <= lo)
      l = m;
    else
      h = m;
    m = (l + h) / 2;
  }
  size_t s = m;
  const float sEnd = keyframes[s]->frame + keyframes[s]->length;
  if (lo > sEnd || (!lowInclusive && sEnd == lo)) ++s;
  // Finds the last keyframe that starts before the high end, or on it when that end is inclusive.
  l = 0, h = n, m = n / 2;
  while (m != l) {
    const bool before = highInclusive ? keyframes[m]->frame <= hi : keyframes[m]->frame < hi;
    if (before)
      l = m;
    else
      h = m;
    m = (l + h) / 2;
  }
  const size_t e = m;
  // The step lies wholly in a gap: with the keyframes above, 3 to 5 gives s = 1 and e = 0.
  if (e < s) return false;
  *start = static_cast<int32_t>(reversed ? e : s);
  *end = static_cast<int32_t>(reversed ? s : e);
  return true;
}

bool CKeyFrameStore::FindKeyframeRanges(int32_t mode, float inverseAdvance, float length, float from, float to,
                                        float direction, int32_t starts[2], int32_t ends[2], bool endInclusive,
                                        bool wrapped) const {
  // An index of -1 marks a slot without keyframes; slot 0 is the leg before a wrap or turn, slot 1
  // the leg after it.
  starts[0] = starts[1] = ends[0] = ends[1] = -1;
  bool any = false;
  auto span = [&](float a, float b, int i, float d, bool e, float p) {
    if (FindKeyframeSpan(a, b, &starts[i], &ends[i], d, e, p)) any = true;
  };
  switch (mode) {
    case 0: span(from, to, 0, direction, endInclusive, length); break;
    case 1:
      if (direction > 0) {
        if (!wrapped && from <= to) {
          span(from, to, 0, direction, endInclusive, length);
        } else {
          // With length 60, a step from 58 to 3 becomes 58 to 60 and 0 to 3. The first leg is
          // dropped when the head already stood on an inclusive end, whose keyframes would
          // otherwise be reported twice.
          if (!(endInclusive && from == length)) span(from, length, 0, direction, endInclusive, length);
          span(0, to, 1, direction, endInclusive, length);
        }
      } else {
        if (!wrapped && to <= from) {
          span(from, to, 0, direction, endInclusive, length);
        } else {
          if (!(endInclusive && from == 0)) span(from, 0, 0, direction, endInclusive, length);
          span(length, to, 1, direction, endInclusive, length);
        }
      }
      break;
    case 2: {
      // A turn at an end shows as a step shorter than the advance. With inverseAdvance 0.5 the
      // advance is 2 and the threshold 1.98, the 1 percent leaving room for rounding. A
      // non-positive inverseAdvance gives 0, so only the order of the positions and `wrapped`
      // decide.
      const float threshold = 0.99f * (inverseAdvance > 0 ? 1.0f / inverseAdvance : 0.0f);
      if (direction > 0) {
        if (!wrapped && from <= to && to - from >= threshold) {
          span(from, to, 0, direction, false, -1);
        } else {
          // The direction is the one after the turn, so the first leg runs against it. Going from
          // 0.5 to 1.5 with an advance of 2 means 0.5 down to 0, then 0 up to 1.5. The first leg
          // excludes the turning point, which the second includes.
          if (!(endInclusive && from <= 0)) span(from, 0, 0, -direction, false, -1);
          span(0, to, 1, direction, endInclusive, length);
        }
      } else {
        if (!wrapped && to <= from && from - to >= threshold) {
          span(from, to, 0, direction, false, -1);
        } else {
          if (!(endInclusive && from >= length)) span(from, length, 0, -direction, false, -1);
          span(length, to, 1, direction, endInclusive, length);
        }
      }
      break;
    }
    default: return false;
  }
  return any;
}
