// The base of every sequence object (change stamps, release), the track class
// with its tags and links, and the track table.
#include <strings.h>

#include <cstring>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Gives sequence objects a shared change clock and tracks their lifetime, tags, links and place in
// sibling lists. Edits here move one global counter, and an object's ChangedSince compares that
// counter with its last refresh to decide whether to recompute its own stamp. A new track enters a
// global table under its id, which lets a link that stores just an id be resolved later and then
// cached. List membership is guarded by listOwner: a track must be unlinked before it can be added
// again, and both operations keep the neighbours and the owner's first and last pointers in step.
int32_t g_SequenceChangeCounter = 1;

namespace {
// Takes a stamp: the counter's value, the counter moving on by one (wrapping at
// 32 bits rather than overflowing).
int32_t TakeStamp() {
  // The caller gets the value from before the step, so a fresh stamp is one below the counter.
  // With the counter at 5, the stamp is 5 and the counter becomes 6.
  const int32_t stamp = g_SequenceChangeCounter;
  g_SequenceChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(stamp) + 1u);
  return stamp;
}
}  // namespace

// Stamps no object. Moving the counter is enough to make the next ChangedSince on an object
// refresh itself, since its lastRefresh is then behind.
void Sequence_NoteChange() { TakeStamp(); }

// Holds plain pointers keyed by track id. The track constructor adds an entry and PreFree takes it
// out, so an entry must not outlast its track.
IntHashMap g_SequenceTrackTable{};
int32_t g_SequenceTrackIdCounter = 0;
SequencePathStack g_SequencePathStack;

// ---------------------------------------------------------------- the base

CSequenceBaseClass::CSequenceBaseClass(int32_t kind) : ZRObjectBase(0, VALUE_UNSET) {
  m_objectKind = kind;
  ObjectGC_Register(this);
  // The counter is already one past this stamp, so the first ChangedSince on a new object runs a
  // refresh.
  changeStamp = lastRefresh = TakeStamp();
}

CSequenceBaseClass::~CSequenceBaseClass() = default;

// PreFree has to come first, while the members it reads are still there; for a track it takes the
// object out of the global table and the curve manager.
void CSequenceBaseClass::Free(bool keepSmallMap) {
  PreFree();
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

// Does not call PreFree, so that step must already have run: otherwise the track table would keep
// a pointer to a deleted track. The batch is handed to FreeMembers, where Free passes null.
void CSequenceBaseClass::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

bool CSequenceBaseClass::ChangedSince(int32_t stamp) {
  if (lastRefresh < g_SequenceChangeCounter) {
    RefreshChangeStamp();
    // Read again after the refresh, so counter steps taken during it count as seen and do not
    // cause another refresh on the next call.
    lastRefresh = g_SequenceChangeCounter;
  }
  return stamp < changeStamp;
}

// Stamps the object but returns the counter after the step. At counter 5 the object is stamped 5
// and the caller gets 6; ChangedSince(4) is then true and ChangedSince(6) false.
int32_t CSequenceBaseClass::MarkChanged() {
  changeStamp = TakeStamp();
  return g_SequenceChangeCounter;
}

// ---------------------------------------------------------------- subTypes

namespace {
// Several names may share a number: "rotation" and "image_angle" both give 8. The match ignores
// case, so spellings that differ only in case need no second row.
const struct {
  const char* name;
  int32_t subType;
} kSubTypes[] = {
    {"position", 14},
    {"scale", 15},
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"image_angle", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"image_blend", 10},
    {"mask", 12},
    {"subject", 13},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
    {"texteffect_thickness", 24},
    {"texteffect_coreColour", 25},
    {"texteffect_glowStart", 26},
    {"texteffect_glowEnd", 27},
    {"texteffect_glowColour", 28},
    {"texteffect_outlineDist", 29},
    {"texteffect_outlineColour", 30},
    {"textEffect_shadowSoftness", 31},
    {"textEffect_shadowOffset", 32},
    {"textEffect_shadowColour", 33},
    {"audioEffect_bus", 34},
    {"audioEffect_bitcrusher", 35},
    {"audioEffect_compressor", 36},
    {"audioEffect_delay", 37},
    {"audioEffect_gain", 38},
    {"audioEffect_hishelf", 39},
    {"audioEffect_hpf2", 40},
    {"audioEffect_loshelf", 41},
    {"audioEffect_lpf2", 42},
    {"audioEffect_peakeq", 43},
    {"audioEffect_reverb1", 44},
    {"audioEffect_tremolo", 45},
};

const char* TrackClassName(int32_t type) {
  switch (type) {
    case kTrackReal: return "SequenceRealTrack";
    case kTrackColour: return "SequenceColourTrack";
    case kTrackAudioEffect: return "SequenceAudioEffectTrack";
    case kTrackClipMask: return "SequenceClipMaskTrack";
    default: return "SequenceTrack";
  }
}
const char* TrackPrototypeName(int32_t type) {
  switch (type) {
    case kTrackReal: return "SequenceRealTrackPrototype";
    case kTrackColour: return "SequenceColourPrototype";
    case kTrackAudioEffect: return "SequenceAudioEffectTrackPrototype";
    case kTrackClipMask: return "SequenceClipMaskTrackPrototype";
    default: return "SequenceTrackPrototype";
  }
}
// Slot 0 is shared by the types without a slot of their own. They also share the class name and
// the property table, so a type given its own table needs its own slot and names as well.
ZRObjectBase* g_TrackPrototypes[5] = {};
ZRObjectBase** TrackPrototypeHolder(int32_t type) {
  switch (type) {
    case kTrackReal: return &g_TrackPrototypes[1];
    case kTrackColour: return &g_TrackPrototypes[2];
    case kTrackAudioEffect: return &g_TrackPrototypes[3];
    case kTrackClipMask: return &g_TrackPrototypes[4];
    default: return &g_TrackPrototypes[0];
  }
}

// The constructor takes a negative result as "no keyframe store", so a track type with keys must
// have a value of 0 or more.
int32_t KeyTypeOfTrack(int32_t type) { return SequenceData_TrackHasKeys(type) ? type : -1; }

}  // namespace

// Null and unknown names both give 0, which no table row uses. "Image_Angle" gives 8.
int32_t Sequence_SubTypeOfName(const char* name) {
  if (name == nullptr) return 0;
  for (const auto& s : kSubTypes)
    if (strcasecmp(s.name, name) == 0) return s.subType;
  return 0;
}

// ---------------------------------------------------------------- tracks

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), trackId(g_SequenceTrackIdCounter++), type(trackType) {
  IntHashMap_Insert(&g_SequenceTrackTable, trackId, this);
  const bool parameter = type == kTrackReal || type == kTrackColour || type == kTrackAudioEffect;
  const NativeProperty* table = parameter                  ? kParameterTrackProperties
                                : type == kTrackClipMask   ? kClipMaskTrackProperties
                                                           : kTrackProperties;
  const int32_t count = parameter                  ? kParameterTrackPropertyCount
                        : type == kTrackClipMask   ? kClipMaskTrackPropertyCount
                                                   : kTrackPropertyCount;
  InitNativeClass(TrackPrototypeHolder(type), TrackClassName(type), TrackPrototypeName(type), table, count);
  const int32_t keyType = KeyTypeOfTrack(type);
  if (keyType >= 0) {
    keyframes = new CKeyFrameStore(keyType);
    // Tells the collector about the new reference, as the other places here that store a collected
    // object in a track do.
    ObjectGC_Barrier(this, keyframes);
  }
}

// The map holds bare pointers, so the tags are deleted one by one before it is destroyed. Curves
// and the keyframe store are collected objects and are not deleted here.
CSequenceBaseTrack::~CSequenceBaseTrack() {
  if (tags != nullptr) {
    tags->ForEach([](int32_t, void* tag) { delete static_cast<TrackTag*>(tag); });
    tags->Destroy();
    delete tags;
    tags = nullptr;
  }
}

bool CSequenceBaseTrack::MarkForGC(uint32_t* bits, int32_t bitCount) {
  // When the base returns false, no children are queued.
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  for (CAnimCurve* c : ownedCurves) MarkChild(c);
  MarkChild(parent);
  // The list's owner (sequence or parent track) queues every track of the list:
  // a live track keeps its owner, and so its neighbours on both sides, alive. A
  // track that kept only the tracks after it would let a script's track outlive
  // the owner and the tracks before it, which its owner and previous links still
  // name.
  MarkChild(listOwner);
  for (CSequenceBaseTrack* t = tracks; t != nullptr; t = t->next) MarkChild(t);
  // A linked track's own store is kept as well as the one it reads through the
  // link: it goes back to its own keys when the link is cleared.
  MarkChild(keyframes);
  // Reads the cached pointer directly instead of calling GetLinkedTrack, so marking never looks up
  // an id or fills the cache. A link not yet resolved holds nothing to mark. Kind 0 is cast to
  // TagLink, so no other tag class may use that kind.
  if (TagLink* link = static_cast<TagLink*>(FindTag(0)); link != nullptr && link->linked != nullptr) {
    MarkChild(link->linked);
    MarkChild(link->linked->keyframes);
  }
  MarkChild(effectBus);
  MarkChild(effect);
  return true;
}

void CSequenceBaseTrack::PreFree() {
  for (CAnimCurve*& c : ownedCurves) {
    // The manager is asked first, so a curve it no longer holds is left alone. Each slot is then
    // nulled, leaving no pointer for a later pass to follow.
    if (c != nullptr && g_AnimCurveManager.Contains(c)) g_AnimCurveManager.RemoveCurve(c);
    c = nullptr;
  }
  // The entry goes only if it still names this track; another track stored under the same id keeps
  // its place.
  if (void** entry = IntHashMap_Find(&g_SequenceTrackTable, trackId); entry != nullptr && *entry == this)
    IntHashMap_Remove(&g_SequenceTrackTable, trackId);
  ZRObjectBase::PreFree();
}

CSequenceBaseTrack* Sequence_FindTrack(int32_t id) {
  void** entry = IntHashMap_Find(&g_SequenceTrackTable, id);
  return entry != nullptr ? static_cast<CSequenceBaseTrack*>(*entry) : nullptr;
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
  if (tags == nullptr) return nullptr;
  void** entry = IntHashMap_Find(tags, kind);
  return entry != nullptr ? static_cast<TrackTag*>(*entry) : nullptr;
}

// The track takes ownership of the tag and holds one per kind: an older tag of that kind is
// deleted. The map is made on the first tag, so tracks without tags carry none.
void CSequenceBaseTrack::SetTag(TrackTag* tag) {
  if (tag == nullptr) return;
  if (tags == nullptr) {
    tags = new IntHashMap{};
    tags->capacity = 8;
    tags->Init();
  }
  if (TrackTag* old = FindTag(tag->kind)) delete old;
  IntHashMap_Insert(tags, tag->kind, tag);
  Sequence_NoteChange();
}

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
  if (TrackTag* old = FindTag(kind)) {
    // Taken out of the map before it is deleted, so the map never holds a dead pointer.
    IntHashMap_Remove(tags, kind);
    delete old;
    Sequence_NoteChange();
  }
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  auto* link = static_cast<TagLink*>(FindTag(0));
  if (link == nullptr) return nullptr;
  if (link->linked != nullptr) return link->linked;
  // A failed lookup is not cached, so a link to a track created later resolves on a later call.
  CSequenceBaseTrack* found = Sequence_FindTrack(link->linkedId);
  if (found != nullptr) {
    link->linked = found;
    // The cache is a reference the collector must see, also mid-marking.
    ObjectGC_Barrier(this, found);
  }
  return found;
}

CSequenceBaseTrack* CSequenceBaseTrack::LastLinked(CSequenceBaseTrack* track) {
  // A chain holds at most every track once: more steps than there are tracks
  // means it came back on itself, and the walk stops.
  const int32_t limit = g_SequenceTrackTable.count + 1;
  // Track must not be null. For A to B to C the result is C, and an unlinked track gives itself.
  CSequenceBaseTrack* t = track;
  for (int32_t steps = 0; steps < limit; ++steps) {
    CSequenceBaseTrack* n = t->GetLinkedTrack();
    // A loop back to the start ends here: A to B to A gives B. A loop that misses the start, such
    // as A to B to C to B, ends by the limit instead; with three tracks in the table that is four
    // steps, ending on C.
    if (n == nullptr || n == track) return t;
    t = n;
  }
  return t;
}

int32_t CSequenceBaseTrack::GetKeyframeCount() {
  CKeyFrameStore* store = GetLinkedKeyframeStore();
  return store != nullptr ? store->KeyframeCount() : 0;
}

// Keeps the curve alive through MarkForGC until PreFree takes it out of the curve manager. Null is
// ignored, and adding a curve twice lists it twice.
void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
  if (curve == nullptr) return;
  ownedCurves.push_back(curve);
  ObjectGC_Barrier(this, curve);
}

// Overwrites the current subType even when the name is missing or unknown, which sets it to 0.
void CSequenceBaseTrack::SetSubTypeFromName() {
  subType = Sequence_SubTypeOfName(name ? name->c_str() : nullptr);
  Sequence_NoteChange();
}

namespace {
// Whether `inner` is `outer` or lies below it.
bool Within(const CSequenceBaseTrack* inner, const CSequenceBaseTrack* outer) {
  for (const CSequenceBaseTrack* t = inner; t != nullptr; t = t->parent)
    if (t == outer) return true;
  return false;
}
}  // namespace

// Refuses null, a track already in a list, and this track or one of its ancestors, which would
// make the tree a cycle. On refusal nothing is changed. Adding A to the list B, C gives A, B, C
// with lastTrack still C; in an empty list A becomes both ends.
bool CSequenceBaseTrack::AddSubTrackFront(CSequenceBaseTrack* sub) {
  if (sub == nullptr || sub->listOwner != nullptr || Within(this, sub)) return false;
  sub->prev = nullptr;
  sub->next = tracks;
  if (tracks != nullptr) tracks->prev = sub;
  tracks = sub;
  if (lastTrack == nullptr) lastTrack = sub;
  sub->parent = this;
  sub->listOwner = this;
  ObjectGC_Barrier(this, sub);
  Sequence_NoteChange();
  return true;
}

void Sequence_UnlinkTrack(CSequenceBaseTrack* t) {
  if (t == nullptr || t->listOwner == nullptr) return;
  CSequenceBaseTrack** first;
  CSequenceBaseTrack** last;
  // The owner is either a sequence or a parent track, and its kind decides the cast. Both keep a
  // first and a last pointer that must follow the change.
  if (t->listOwner->m_objectKind == OBJECT_KIND_SEQUENCE) {
    auto* s = static_cast<CSequence*>(t->listOwner);
    first = &s->tracks;
    last = &s->lastTrack;
  } else {
    auto* p = static_cast<CSequenceBaseTrack*>(t->listOwner);
    first = &p->tracks;
    last = &p->lastTrack;
  }
  // A missing neighbour means the track is at that end, so the owner's pointer moves instead.
  // Taking B from A, B, C joins A and C; taking a sole track sets both ends to null.
  if (t->prev != nullptr) t->prev->next = t->next; else *first = t->next;
  if (t->next != nullptr) t->next->prev = t->prev; else *last = t->prev;
  t->next = t->prev = nullptr;
  // With listOwner cleared, AddSubTrackFront will accept the track again.
  t->listOwner = nullptr;
  t->parent = nullptr;
  Sequence_NoteChange();
}
