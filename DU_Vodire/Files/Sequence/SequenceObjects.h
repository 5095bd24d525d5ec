// The sequence object model: every object of a sequence (the sequence, its
// tracks, keyframe stores, keyframes and keys), a sequence's playing instance,
// and animation curves with their channels and points. All are collectable
// objects: the tables (curve table, sequence and instance tables) keep their
// entries alive through the collector's global container, and everything below
// an entry lives while something marks it. Destructors release only what lies
// outside the collector (texts, arrays, map storage, tags), because a parent and
// its children may be freed in one batch on the collector's thread in any order.
//
// Change stamps: one global counter hands out stamps; an object's stamp is the
// counter value at its last change, and ChangedSince lets a parent ask cheaply
// whether anything below it changed since a given stamp (at most one refresh of
// an object per counter value).
//
// Everything here runs on the main thread, except the destructors, which may run
// on the collector's thread and touch nothing but the object itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Sequence/PathHashMap.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"
#include "DU_Vodire/Platform/HashMap.h"
#include "DU_Vodire/Platform/ObjectBase.h"

struct CAnimCurve;
struct CRoom;
struct CSequence;
struct CSequenceBaseTrack;
struct CKeyFrameStore;

// ---------------------------------------------------------------- change stamps

// The one source of stamps: 1 at program start, only grows.
extern int32_t g_SequenceChangeCounter;
// Moves the counter on without stamping an object: for an edit of what
// evaluation reads that no stamp covers (a track's interpolation, traits, tags,
// name or place in a list; a sequence's settings). Everything that caches across
// steps looks again.
void Sequence_NoteChange();
// The last stamp handed out.
inline int32_t Sequence_LastStamp() {
  return static_cast<int32_t>(static_cast<uint32_t>(g_SequenceChangeCounter) - 1u);
}

struct CSequenceBaseClass : ZRObjectBase {
  explicit CSequenceBaseClass(int32_t kind);
  ~CSequenceBaseClass() override;

  // Freed by the collector on the main thread: the pre-free (registry removal,
  // weak references), the members, then the object.
  void Free(bool keepSmallMap) override;
  // Freed through the collector's thread (the pre-free ran on the main thread).
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  // Pulls the children's stamps up into changeStamp (nothing by default).
  virtual void RefreshChangeStamp() {}
  // Whether this object or anything below it changed after `stamp`.
  bool ChangedSince(int32_t stamp);
  // A new stamp; returns the counter value after the increment.
  int32_t MarkChanged();

  // Queues a child for marking (null queues nothing).
  void MarkChild(ZRObjectBase* child) {
    if (child != nullptr && g_ObjectGC.pushForMark != nullptr) g_ObjectGC.pushForMark(child, this);
  }

  int32_t changeStamp;
  int32_t lastRefresh;
};

// ---------------------------------------------------------------- curves

struct CurveSample {
  float x, y;
};

struct CCurvePoint : CSequenceBaseClass {
  CCurvePoint();
  float posx = 0, value = 0;
  float bezierInX = 0, bezierInY = 0;    // handle into this point, relative to it
  float bezierOutX = 0, bezierOutY = 0;  // handle out of this point
};

struct CAnimCurveChannel : CSequenceBaseClass {
  CAnimCurveChannel();
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void RefreshChangeStamp() override;

  // The value at x (clamped to 0..1), from the samples (rebuilt when stale). A
  // channel with fewer than two samples answers its one sample's value, or 0.
  // While nothing changed since the last look (the counter stood still) the
  // samples are read at once.
  float Evaluate(float x) {
    if (__builtin_expect(samples.size() >= 2 && lastRefresh >= g_SequenceChangeCounter, 1)) return Interpolate(x);
    return EvaluateSlow(x);
  }
  float EvaluateSlow(float x);
  // Linear interpolation between the samples around x (at least two samples).
  float Interpolate(float x) const {
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    // The segment [mid, mid + 1] whose start is the last sample at or before x
    // (the first segment when none is): a search over samples 1 .. n - 2.
    const CurveSample* s = samples.data();
    const CurveSample* first = s + 1;
    size_t len = samples.size() - 2;
    while (len > 0) {
      const size_t half = len / 2;
      if (first[half].x <= x) {
        first += half + 1;
        len -= half + 1;
      } else {
        len = half;
      }
    }
    const CurveSample& a = first[-1];
    const CurveSample& b = first[0];
    if (a.x == b.x) return a.y;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
  }
  // Whether the samples must be rebuilt: none yet, or a point changed since the
  // channel's stamp (the points are asked at most once per counter value).
  bool SamplesStale();
  // Empties the samples and fills them by type; the stamp becomes the newest of its points'.
  void RebuildSamples();
  void BuildBezierSamples();
  void BuildCatmullRomSamples();
  // Replaces the points (write barrier for each); the samples are emptied.
  void SetPoints(std::vector<CCurvePoint*> points);

  std::optional<std::string> name;
  int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier; other values linear
  int32_t iterations = 16;
  std::vector<CCurvePoint*> points;
  std::vector<CurveSample> samples;
};

struct CAnimCurve : CSequenceBaseClass {
  CAnimCurve();
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void PreFree() override;
  void RefreshChangeStamp() override;
  // Replaces the channels (write barrier for each).
  void SetChannels(std::vector<CAnimCurveChannel*> channels);
  // Appends channel c's samples (rebuilt first when stale), each as
  // (x * scaleX + offsetX, y * scaleY), to list i of a parameter track's curve
  // cache: a key's curve laid onto the sequence's timeline. Nothing for a channel
  // the curve does not have.
  void AppendChannelSamples(std::vector<std::vector<CurveSample>>* cache, int32_t c, int32_t i, float offsetX,
                            float scaleX, float scaleY);

  int32_t index = -1;  // slot in the curve table; -1 when not in it
  std::optional<std::string> name;
  std::vector<CAnimCurveChannel*> channels;
  bool fromGameData = false;
};

// The curve table: slots of curves (null when free), the count of curves held.
struct AnimCurveManager {
  std::vector<CAnimCurve*> curves;
  int32_t count = 0;

  int32_t Length() const { return static_cast<int32_t>(curves.size()); }
  // A new empty curve in the first free slot (the table doubles when full),
  // entered in the collector's global container.
  CAnimCurve* NewCurve();
  CAnimCurve* GetCurve(int32_t index) const {
    return index >= 0 && index < Length() ? curves[static_cast<size_t>(index)] : nullptr;
  }
  bool Exists(int32_t index) const { return GetCurve(index) != nullptr; }
  const char* GetName(int32_t index) const;
  // The lowest index whose curve has exactly that name; -1 when none.
  int32_t FindByName(const char* name) const;
  // The indices of the curves, ascending.
  void ListIds(std::vector<int32_t>* out) const;
  bool Contains(const CAnimCurve* curve) const;
  // Empties the curve's slot and lets the collector free it once nothing holds
  // it; a curve not in the table changes nothing.
  void RemoveCurve(CAnimCurve* curve);
  // Every curve leaves the global container; the table is emptied.
  void Clear();
};
extern AnimCurveManager g_AnimCurveManager;

// ---------------------------------------------------------------- keys and keyframes

// The key classes are numbered by the track type that holds them; the two event
// lists of a sequence use these two numbers.
constexpr int32_t kKeyMessage = 100;
constexpr int32_t kKeyMoment = 101;

// One key payload (one channel of a keyframe). Which fields count depends on keyType.
struct CTrackKey : CSequenceBaseClass {
  explicit CTrackKey(int32_t keyType);
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  // Sets the embedded curve (write barrier).
  void SetEmbeddedCurve(CAnimCurve* curve);

  int32_t keyType;
  int32_t channel = -1;
  int32_t index = -1;  // sprite, object, particle system, sequence, sound; image index (0) for sprite frames
  int32_t emitterIndex = -1, playbackMode = 0;  // audio
  bool boolValue = false;
  std::optional<std::string> text;  // string value, text, moment function name
  bool wrap = false;
  int32_t alignment = 0, fontIndex = -1;  // text
  float value = 0;                        // real, audio effect
  uint32_t colour = 0xFFFFFFFFu;          // colour
  bool hasEmbeddedCurve = false;
  int32_t curve = -1;                     // index into the curve table
  CAnimCurve* embeddedCurve = nullptr;
  std::vector<std::optional<std::string>> events;  // message keys
};

struct Keyframe : CSequenceBaseClass {
  explicit Keyframe(int32_t keyType);
  ~Keyframe() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void RefreshChangeStamp() override;
  // The key of the first occupied channel slot, in slot order; null when none.
  CTrackKey* GetFirstKey() const;

  int32_t keyType;
  float frame = 0, length = 0;
  bool stretch = false, disabled = false;
  IntHashMap channels{};  // channel number -> CTrackKey*
};

struct CKeyFrameStore : CSequenceBaseClass {
  explicit CKeyFrameStore(int32_t keyType);
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void RefreshChangeStamp() override;

  int32_t KeyframeCount() const { return static_cast<int32_t>(keyframes.size()); }
  // Adds a keyframe in frame order; false (nothing changed, the map stays the
  // caller's) when one with an equal frame exists. On true the keyframe takes
  // the map over (the caller's map is left empty).
  bool AddKeyframe(float frame, float length, bool stretch, bool disabled, IntHashMap* channels);
  // The keyframe covering a frame, or -1.
  int32_t GetKeyframeIndexAt(float frame, float sequenceLength) const;
  float GetKeyframeLength(int32_t index, float sequenceLength) const;
  bool FindKeyframeSpan(float from, float to, int32_t* start, int32_t* end, float direction, bool endInclusive,
                        float endPosition) const;
  bool FindKeyframeRanges(int32_t mode, float inverseAdvance, float length, float from, float to, float direction,
                          int32_t starts[2], int32_t ends[2], bool endInclusive, bool wrapped) const;
  // Replaces the whole array (in the order given; write barrier for each).
  void SetKeyframes(std::vector<Keyframe*> list);

  int32_t keyType;
  std::vector<Keyframe*> keyframes;
};

// ---------------------------------------------------------------- tracks

// Track tags: plain objects owned by the track's tag map, one per kind at most.
struct TrackTag {
  explicit TrackTag(int32_t k) : kind(k) {}
  virtual ~TrackTag() = default;
  int32_t kind;  // 0 link, 1 invisible, 2 disable
};
struct TagLink : TrackTag {
  explicit TagLink(int32_t id) : TrackTag(0), linkedId(id) {}
  ~TagLink() override { linked = nullptr; }
  int32_t linkedId;
  CSequenceBaseTrack* linked = nullptr;  // cached once resolved
};

// A channel's curve cache built with its samples in position order.
constexpr int8_t kCurveBuiltOrdered = 2;

// What playback's walk of a track's parameter sub-tracks did, kept so the next
// evaluation can do it again without the walk: the channel reads in their order
// (each list read as it stands, into a node value) and the masks and flags the
// walk left. It holds while the change counter stands at `stamp` (every edit of
// what the walk reads moves it) and the walk starts from the same masks.
struct TrackParameterPlan {
  static constexpr int32_t kReads = 8;
  static constexpr uint8_t kInterpolate = 1, kOrdered = 2;  // the list was built in position order
  struct Read {
    const std::vector<CurveSample>* list;
    uint8_t field;  // which node value (playback's table)
    uint8_t hint;   // which of the node's search hints
    uint8_t flags;
  };
  int32_t stamp = 0;
  // 0 none, 1 made (the reads hold), 2 the walk cannot be replayed at this stamp.
  uint8_t state = 0;
  uint8_t count = 0;
  uint8_t overrideFlags = 0;
  bool others = false;
  uint64_t inherited = 0, creationIn = 0, script = 0;  // what the walk started from
  uint64_t creationOut = 0, valueOut = 0;              // the masks it left
  Read reads[kReads];
};

// Every track type is this class, told apart by `type` (Sequence_Data.h); the
// types with keys hold a keyframe store of their key class.
struct CSequenceBaseTrack : CSequenceBaseClass {
  explicit CSequenceBaseTrack(int32_t type);
  ~CSequenceBaseTrack() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void PreFree() override;

  CKeyFrameStore* GetKeyframeStore() const { return keyframes; }
  bool IsParameter() const { return SequenceData_TrackIsParameter(type); }
  // The track the link tag names (resolved through the track table and cached), or null.
  CSequenceBaseTrack* GetLinkedTrack();
  // The last track of the link chain from `track` (the track itself without a
  // link). A chain that comes back on itself stops at the track met again.
  static CSequenceBaseTrack* LastLinked(CSequenceBaseTrack* track);
  // The store of the last track of the link chain.
  CKeyFrameStore* GetLinkedKeyframeStore() { return LastLinked(this)->GetKeyframeStore(); }
  int32_t GetKeyframeCount();
  // A track without tags (the common case) is enabled and visible without a lookup.
  bool IsEnabled() const { return tags == nullptr || FindTag(2) == nullptr; }
  bool IsVisible() const { return tags == nullptr || FindTag(1) == nullptr; }
  TrackTag* FindTag(int32_t kind) const;
  // Adds (or replaces) the tag of its kind; the track owns it.
  void SetTag(TrackTag* tag);
  void RemoveTag(int32_t kind);
  // Parameter tracks: whether the keyframes changed since a stamp, and their stamp.
  bool KeyframesChangedSince(int32_t stamp) { return keyframes != nullptr && keyframes->ChangedSince(stamp); }
  int32_t GetKeyframesStamp() const { return keyframes != nullptr ? keyframes->changeStamp : -1; }
  // An embedded curve entered in the curve table and kept in ownedCurves.
  void AddOwnedCurve(CAnimCurve* curve);
  // The subType of the track's name (case-insensitive; 0 for no or another name).
  void SetSubTypeFromName();
  // Puts a sub-track at the front of this track's list; false when the track is
  // already in a list (a track stands in one list only) or would contain itself.
  bool AddSubTrackFront(CSequenceBaseTrack* sub);

  int32_t trackId;
  int32_t type;
  std::optional<std::string> name;
  int32_t subType = 0, traits = 0;
  bool creationOnly = false;
  int32_t interpolation = 0;  // real, colour and audio-effect tracks
  // Parameter tracks: per channel, the samples of the keys' curves laid onto the
  // timeline (built by playback through CAnimCurve::AppendChannelSamples).
  std::vector<std::vector<CurveSample>> curveCache;
  // Per channel: 0 never built, 1 built (its list may be empty), kCurveBuiltOrdered
  // built with the samples' positions in order (none decreasing, none NaN).
  std::vector<int8_t> curveBuilt;
  std::vector<CAnimCurve*> ownedCurves;
  CSequenceBaseTrack* parent = nullptr;
  CSequenceBaseTrack* tracks = nullptr;  // first sub-track
  CSequenceBaseTrack* lastTrack = nullptr;
  IntHashMap* tags = nullptr;  // kind -> TrackTag*; null until a tag is added
  CSequenceBaseTrack* next = nullptr;
  CSequenceBaseTrack* prev = nullptr;
  ZRObjectBase* listOwner = nullptr;  // the sequence or track whose list holds this track
  CKeyFrameStore* keyframes = nullptr;
  ZRObjectBase* effectBus = nullptr;  // audio tracks: made on demand by playback
  ZRObjectBase* effect = nullptr;     // audio-effect tracks: made on demand by playback
  TrackParameterPlan parameterPlan;   // made by playback
};

// ---------------------------------------------------------------- parameter tracks

// What an audio-effect channel gives before its first sample, and whether its
// values are whole numbers (rounded down).
struct ChannelDefault {
  float value = 0;
  bool integer = false;
};

// The value of channel c of a parameter track at a head position, from the
// channel's samples (rebuilt when the keyframes or the curves they name changed
// since the last build). False, with *out untouched, for a channel without
// samples. `audio` (audio-effect tracks) gives the value before the first sample;
// channel 0 of such a track steps, and whole-number parameters round down.
bool Sequence_EvaluateChannel(CSequenceBaseTrack* track, int32_t c, float head, float length, float* out,
                              const ChannelDefault* audio = nullptr);
// The common case of Sequence_EvaluateChannel inline: a real or colour channel
// already built, nothing changed anywhere since the track last looked. False
// (nothing written) when the full routine must run. With a hint (the sample the
// caller's last search on this channel ended on) the search starts there when
// the samples are in order, and the hint is moved to where it ends.
inline bool Sequence_EvaluateChannelCached(const CSequenceBaseTrack* t, int32_t c, float head, float* out,
                                           uint16_t* hint = nullptr);
// The same, refused for a disabled track or one whose own store is missing or empty.
bool Sequence_EvaluateParameter(CSequenceBaseTrack* track, int32_t c, float head, float length, float* out,
                                const ChannelDefault* audio = nullptr);
// A colour track's four channels packed (red in the low byte, alpha in the top one).
bool Sequence_EvaluateColour(CSequenceBaseTrack* track, float head, float length, uint32_t* out);
// Rebuilds one channel's samples from the keyframes (of the linked store) and their curves.
void Sequence_BuildCurveCache(CSequenceBaseTrack* track, int32_t c, float length);
// The area under channel c between two head positions, from the built samples.
bool Sequence_IntegrateChannel(CSequenceBaseTrack* track, int32_t c, float from, float to, float* out);
// A sprite-frames track's frame at a head position (interpolated towards the next
// keyframe's frame); -1 when no keyframe covers it.
float Sequence_SpriteFramesAt(CSequenceBaseTrack* track, float head);

// The sample a binary search ends on, for a head between the first sample's
// position and the last's (the last sample at or before head when the samples
// are in order).
__attribute__((always_inline)) inline size_t Sequence_FindSample(const CurveSample* s, size_t n, float head) {
  size_t lo = 0, mid = n / 2, hi = n;
  while (mid != lo) {
    if (s[mid].x <= head)
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  return mid;
}

// The last sample at or before head in samples ordered by position, where the
// first is at or before head and the last at or after it: the hinted sample or
// the one after it when either is that sample, a binary search otherwise.
__attribute__((always_inline)) inline size_t Sequence_FindSampleFrom(const CurveSample* s, size_t n, float head,
                                                                     uint16_t* hint) {
  const size_t h = *hint;
  if (h < n && s[h].x <= head) {
    if (h + 1 == n || !(s[h + 1].x <= head)) return h;
    if (h + 2 == n || !(s[h + 2].x <= head)) {
      *hint = static_cast<uint16_t>(h + 1);
      return h + 1;
    }
  }
  const size_t mid = Sequence_FindSample(s, n, head);
  *hint = mid < 0xFFFFu ? static_cast<uint16_t>(mid) : 0;
  return mid;
}

__attribute__((always_inline)) inline bool Sequence_EvaluateChannelCached(const CSequenceBaseTrack* t, int32_t c,
                                                                       float head, float* out, uint16_t* hint) {
  if (static_cast<uint32_t>(c) >= t->curveCache.size() || t->lastRefresh < g_SequenceChangeCounter) return false;
  const int8_t built = t->curveBuilt[static_cast<size_t>(c)];
  if (built == 0) return false;
  const std::vector<CurveSample>& samples = t->curveCache[static_cast<size_t>(c)];
  const size_t n = samples.size();
  if (n == 0) return false;
  const CurveSample* s = samples.data();
  if (head < s[0].x) {
    *out = s[0].y;
    return true;
  }
  if (head > s[n - 1].x) {
    *out = s[n - 1].y;
    return true;
  }
  const size_t mid = hint != nullptr && built == kCurveBuiltOrdered ? Sequence_FindSampleFrom(s, n, head, hint)
                                                                    : Sequence_FindSample(s, n, head);
  if (t->interpolation != 0 && mid + 1 < n) {
    const float span = s[mid + 1].x - s[mid].x;
    const float f = span > 0 ? (head - s[mid].x) / span : 0.0f;
    *out = (1 - f) * s[mid].y + f * s[mid + 1].y;
  } else {
    *out = s[mid].y;
  }
  return true;
}

// The subType of a track name, as the table of track parameters gives it.
int32_t Sequence_SubTypeOfName(const char* name);

// The track table (track id -> track) and the id counter (0 at start, never reset).
extern IntHashMap g_SequenceTrackTable;
extern int32_t g_SequenceTrackIdCounter;
CSequenceBaseTrack* Sequence_FindTrack(int32_t id);

// Unlinks a track from the list that holds it (a sequence's or a track's).
void Sequence_UnlinkTrack(CSequenceBaseTrack* track);

// ---------------------------------------------------------------- sequences

struct CSequence : CSequenceBaseClass {
  CSequence();
  ~CSequence() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;

  // Puts a track at the front of the top-level list; false when it already stands
  // in a list.
  bool AddTrackFront(CSequenceBaseTrack* track);
  // Empties the top-level list (the tracks are dropped, the collector frees them).
  void ClearTracks();
  int32_t TrackCount() const;
  // The sprite-frames track of a sprite's own sequence: its first track when that
  // is one, else null (a frames track further down the list is not the sprite's).
  CSequenceBaseTrack* SpriteFramesTrack() const;
  // Every object index the sequence's instance tracks use, each once, in the
  // order first met, through nested sequences. Each sequence is walked once, so
  // a sequence that contains itself ends the walk.
  std::vector<int32_t> CollectObjects() const;

  int32_t index = 0;
  std::optional<std::string> name;
  int32_t loopmode = 0;  // 0 once, 1 loop, 2 ping-pong
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  float length = 0, xorigin = 0, yorigin = 0;
  float volume = 1;
  bool fromGameData = false;
  CKeyFrameStore* messageEventKeyframes = nullptr;
  CKeyFrameStore* momentKeyframes = nullptr;
  CSequenceBaseTrack* tracks = nullptr;
  CSequenceBaseTrack* lastTrack = nullptr;
  int32_t lifecycleBindingCount = 0;
  IntHashMap lifecycleBindings{};  // event number -> function index (in the value's low 32 bits)
};

// ---------------------------------------------------------------- evaluation nodes

// The text-effect values of a text track's node.
struct TextEffectValues {
  bool effectsEnabled = false;
  float thickness = 0;
  uint32_t coreColour = 0xFFFFFFFFu;
  float coreAlpha = 1;
  bool glowEnabled = false;
  float glowStart = 0, glowEnd = 32;
  uint32_t glowColour = 0xFFFFFFFFu;
  float glowAlpha = 1;
  bool outlineEnabled = false;
  float outlineDist = 1;
  uint32_t outlineColour = 0xFF000000u;
  float outlineAlpha = 1;
  bool dropShadowEnabled = false;
  float shadowSoftness = 0, shadowOffsetX = 0, shadowOffsetY = 0;
  uint32_t shadowColour = 0xFF000000u;
  float shadowAlpha = 1;
};

// Parameter codes (a parameter track's subType), one bit each in the masks.
enum SequenceParam : int32_t {
  kParamGain = 5,
  kParamPitch = 6,
  kParamFalloff = 7,
  kParamRotation = 8,
  kParamBlendAdd = 9,
  kParamBlendMultiply = 10,
  kParamPosition = 14,
  kParamScale = 15,
  kParamOrigin = 16,
  kParamImageSpeed = 17,
  kParamImageIndex = 18,
  kParamFrameSize = 20,
  kParamCharacterSpacing = 21,
  kParamLineSpacing = 22,
  kParamParagraphSpacing = 23,
  kParamThickness = 24,
  kParamCoreColour = 25,
  kParamGlowStart = 26,
  kParamGlowEnd = 27,
  kParamGlowColour = 28,
  kParamOutlineDist = 29,
  kParamOutlineColour = 30,
  kParamShadowSoftness = 31,
  kParamShadowOffset = 32,
  kParamShadowColour = 33,
  kParamAudioBus = 34,
  kParamAudioEffectFirst = 35,
  kParamAudioEffectLast = 45,
};
constexpr uint64_t ParamBit(int32_t code) { return uint64_t{1} << code; }

// overrideFlags bits.
constexpr uint8_t kNodeXOriginSet = 1, kNodeYOriginSet = 2, kNodeImageSpeedSet = 4, kNodeImageIndexSet = 8;

// One evaluated track of a playing sequence instance. Nodes persist between
// steps; a track list maps to a chain of nodes (first in the owner's slot, the
// rest by `next`), so the n-th evaluated track reuses the n-th node.
struct TrackEvalNode : CSequenceBaseClass {
  TrackEvalNode();
  ~TrackEvalNode() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  // The record of text effects, made on first need.
  TextEffectValues* Effects();

  // How many channel reads of a node remember where their last key search ended
  // (a power of two: the reads past them share theirs).
  static constexpr int32_t kSearchHints = 8;

  // What every evaluation reads and writes comes first, in the order a step
  // touches it: the links, the masks, the transform's inputs, the transform.
  CSequenceBaseTrack* track = nullptr;
  TrackEvalNode* next = nullptr;
  TrackEvalNode* activeTracks = nullptr;
  uint64_t creationMask = 0;
  uint64_t valueMask = 0;
  // Parameters a script wrote through the node's properties: evaluation leaves them.
  uint64_t scriptMask = 0;
  float evaluatedHead = -1;
  float posx = 0, posy = 0, rotation = 0;
  float scalex = 1, scaley = 1;
  float xorigin = 0, yorigin = 0;
  uint8_t overrideFlags = 0;
  // Per channel read (in the order the node's parameter tracks are read, modulo
  // their count): the sample the last search ended on, where the next starts.
  uint16_t searchHint[kSearchHints] = {};
  float matrix[16] = {};  // local transform, row vectors (p x M)
  // Composed down the tree, read only when their parameter is keyed somewhere.
  float colormultiply[4] = {1, 1, 1, 1};  // r, g, b, a
  float coloradd[4] = {0, 0, 0, 0};
  float gain = 1, pitch = 1;
  float falloffRef = 100, falloffMax = 10000, falloffFactor = 1;
  float imageindex = 0, imagespeed = 1;
  // Rarely used: by some track kinds, by scripts and by the drawing.
  float integratedImageIndex = 0;
  // The time inside the shown sprite's own sequence that the last step's
  // message search reached; -1 when none was searched.
  float spriteSequenceTime = -1;
  TrackEvalNode* parent = nullptr;
  TextEffectValues* textEffects = nullptr;  // owned
  int32_t spriteIndex = -1;
  int32_t emitterIndex = -1, soundIndex = -1;
  int32_t instanceID = -4;
  CSequence* sequence = nullptr;
  int32_t sequenceID = -1;
  float frameSizeX = 0, frameSizeY = 0, characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};


// The state a sequence instance keeps per path (filled by playback).
struct SequenceAudioState {
  int32_t soundInstance = -1, startDirection = 0, emitter = -1, spare = 0;
};
struct SequenceInstanceState {
  int32_t instanceId = -1;
  bool createdBySequence = false;
  int32_t objectIndex = -1;  // an override by object not made yet
  int32_t spare[3] = {};
};

// The two flags of a game instance driven by a sequence's instance track.
constexpr uint32_t kInstanceDrivenBySequence = 0x20000u | 0x800000u;

struct CSequenceInstance : CSequenceBaseClass {
  CSequenceInstance();
  ~CSequenceInstance() override;
  // Marks the sequence it plays, its evaluation tree and the game instances its
  // instance tracks drive.
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  // Lets go of the game instances its instance tracks drove: each live one loses
  // the sequence's flags and link, and is destroyed when the sequence made it.
  void ReleaseInstances();

  int32_t index = -1;
  TrackEvalNode* activeTracks = nullptr;  // first node of the evaluation tree (playback)
  int32_t sequence = -1;
  float headPosition = 0, lastHeadPosition = 0;
  float headDirection = 1, speedScale = 1, volume = 1;
  bool paused = false, finished = false, started = false, wrappedThisStep = false;
  bool resync = false;  // an override waits for the next synchronisation of the instance tracks
  int32_t elementID = -1;
  PathHashMap<SequenceAudioState> audioStates{8};
  PathHashMap<SequenceInstanceState> instanceStates{8};
  IntHashMap particleSystems{};  // track id -> particle system id (low 32 bits)
  IntHashMap trackStates{};
};

// The sequence and active-instance tables.
struct SequenceManager {
  std::vector<CSequence*> sequences;
  std::vector<CSequenceInstance*> instances;
  int32_t sequenceCount = 0, instanceCount = 0;

  int32_t SequenceLength() const { return static_cast<int32_t>(sequences.size()); }
  int32_t InstanceLength() const { return static_cast<int32_t>(instances.size()); }
  CSequence* NewSequence();
  CSequenceInstance* NewSequenceInstance();
  CSequence* GetSequence(int32_t index) const {
    return index >= 0 && index < SequenceLength() ? sequences[static_cast<size_t>(index)] : nullptr;
  }
  CSequenceInstance* GetSequenceInstance(int32_t index) const {
    return index >= 0 && index < InstanceLength() ? instances[static_cast<size_t>(index)] : nullptr;
  }
  CSequence* FindSequenceByName(const char* name) const;
  int32_t FindByName(const char* name) const;
  const char* GetName(int32_t index) const;
  void ListIndices(std::vector<int32_t>* out) const;
  bool ContainsSequence(const CSequence* s) const;
  // Empties the sequence's slot and lets the collector free it; a sequence not
  // in the table changes nothing (the count stays exact).
  void RemoveSequence(CSequence* s);
  // Ends an instance: its particle systems and track states are released, its
  // slot emptied and the collector lets it go.
  void DestroyInstance(CSequenceInstance* instance);
  // Every sequence and instance leaves the global container; both tables empty.
  void Clear();
  // A room's list of sequences: a layer "Sequence" at depth 0 with one sequence
  // element (no instance yet, at 0, 0) per number that names a sequence; the
  // other numbers are passed over. Nothing for an empty list.
  void CreateRoomSequenceLayer(CRoom* room, const std::vector<int32_t>& list);
};
extern SequenceManager g_SequenceManager;

// ---------------------------------------------------------------- the path stack

struct SequencePathStack {
  std::vector<uint64_t> items;
  void Push(const ZRObjectBase* object) { items.push_back(reinterpret_cast<uintptr_t>(object)); }
  void Pop() {
    if (!items.empty()) items.pop_back();
  }
  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  // The current path as an owned key.
  PathKey Copy() const { return PathKey::Copy(items.data(), Count()); }
};
extern SequencePathStack g_SequencePathStack;

// ---------------------------------------------------------------- the whole subsystem

// Game end: every sequence, instance and curve leaves its table and the global container.
void Sequence_ReleaseAll();
