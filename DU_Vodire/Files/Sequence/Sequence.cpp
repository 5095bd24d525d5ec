// Sequences, sequence instances, the sequence and instance tables, and the
// release of the whole subsystem at game end.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Keeps sequences and their playing instances in two tables of slots and enters each object in the
// collector's global container, so an entry lives at least until it is removed, destroyed or
// cleared. An object's index is its slot number, so removal empties the slot instead of erasing it
// and the other numbers never shift. An instance holds its sequence by number and looks it up in
// the table when it is marked. Tracks carry their own list links, and a sequence marks its
// top-level list by following them.
SequenceManager g_SequenceManager;

namespace {
ZRObjectBase* g_SequencePrototype = nullptr;
ZRObjectBase* g_InstancePrototype = nullptr;

const char* const kEventMembers[] = {"event_create",       "event_destroy",    "event_clean_up",
                                     "event_step",         "event_step_begin", "event_step_end",
                                     "event_async_system", "event_broadcast_message"};
}  // namespace

// ---------------------------------------------------------------- sequences

CSequence::CSequence() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE) {
  lifecycleBindings.capacity = 8;
  lifecycleBindings.Init();
  InitNativeClass(&g_SequencePrototype, "Sequence", "SequencePrototype", kSequenceProperties,
                  kSequencePropertyCount);
  // Each event member exists from construction on and holds -1, so reading it gives a number
  // before any event is assigned.
  RValue none;
  RValue_FromReal(&none, -1);
  for (const char* member : kEventMembers)
    ZRObjectBase::AddValue(this, member, &none, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  messageEventKeyframes = new CKeyFrameStore(kKeyMessage);
  ObjectGC_Barrier(this, messageEventKeyframes);
  momentKeyframes = new CKeyFrameStore(kKeyMoment);
  ObjectGC_Barrier(this, momentKeyframes);
}

CSequence::~CSequence() { lifecycleBindings.Destroy(); }

bool CSequence::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  MarkChild(messageEventKeyframes);
  MarkChild(momentKeyframes);
  // Marking follows the next links, so a track taken out of the list is no longer kept alive from
  // here. lastTrack stands in the same chain and needs no mark of its own.
  for (CSequenceBaseTrack* t = tracks; t != nullptr; t = t->next) MarkChild(t);
  return true;
}

bool CSequence::AddTrackFront(CSequenceBaseTrack* t) {
  // The links lie in the track itself, so entering a second list would overwrite those of the
  // first; a set listOwner refuses it.
  if (t == nullptr || t->listOwner != nullptr) return false;
  t->prev = nullptr;
  t->next = tracks;
  if (tracks != nullptr) tracks->prev = t;
  tracks = t;
  // Only the first track added becomes the last one: adding A and then B gives the list B, A with
  // lastTrack still at A.
  if (lastTrack == nullptr) lastTrack = t;
  t->listOwner = this;
  ObjectGC_Barrier(this, t);
  Sequence_NoteChange();
  return true;
}

// The loop ends because Sequence_UnlinkTrack moves the head on; it must be given the current head
// on each pass.
void CSequence::ClearTracks() {
  while (tracks != nullptr) Sequence_UnlinkTrack(tracks);
}

int32_t CSequence::TrackCount() const {
  int32_t n = 0;
  for (const CSequenceBaseTrack* t = tracks; t != nullptr; t = t->next) ++n;
  return n;
}

CSequenceBaseTrack* CSequence::SpriteFramesTrack() const {
  return tracks != nullptr && tracks->type == kTrackSpriteFrames ? tracks : nullptr;
}

namespace {
void CollectFromTracks(const CSequenceBaseTrack* first, std::vector<int32_t>* out,
                       std::unordered_set<const CSequence*>* walked) {
  for (const CSequenceBaseTrack* t = first; t != nullptr; t = t->next) {
    const CKeyFrameStore* store = t->keyframes;
    if (store != nullptr && (t->type == kTrackInstance || t->type == kTrackSequence)) {
      for (const Keyframe* kf : store->keyframes) {
        kf->channels.ForEach([&](int32_t, void* p) {
          const auto* key = static_cast<const CTrackKey*>(p);
          if (key == nullptr) return;
          if (t->type == kTrackInstance) {
            // The linear search keeps the order of first meeting: keys 4, 7, 4 give 4, 7. An index
            // of -1 names no object.
            if (key->index != -1 && std::find(out->begin(), out->end(), key->index) == out->end())
              out->push_back(key->index);
          } else if (const CSequence* nested = g_SequenceManager.GetSequence(key->index);
                     nested != nullptr && walked->insert(nested).second) {
            // The insert succeeds only at the first meeting, so a sequence used by several keys is
            // entered once and a cycle such as A, B, A ends.
            CollectFromTracks(nested->tracks, out, walked);
          }
        });
      }
    }
    // Outside the test on the store, so sub-tracks are searched even under a track that has no
    // keys or is of another type.
    CollectFromTracks(t->tracks, out, walked);
  }
}
}  // namespace

std::vector<int32_t> CSequence::CollectObjects() const {
  std::vector<int32_t> out;
  // The starting sequence counts as walked already, so a key that leads back to it is not
  // followed.
  std::unordered_set<const CSequence*> walked{this};
  CollectFromTracks(tracks, &out, &walked);
  return out;
}

// ---------------------------------------------------------------- instances

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE) {
  particleSystems.capacity = 8;
  particleSystems.Init();
  trackStates.capacity = 8;
  trackStates.Init();
  InitNativeClass(&g_InstancePrototype, "SequenceInstance", "SequenceInstancePrototype", kInstanceProperties,
                  kInstancePropertyCount);
}

CSequenceInstance::~CSequenceInstance() {
  trackStates.Destroy();
  particleSystems.Destroy();
}

bool CSequenceInstance::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  // A number whose slot has been emptied gives null, which MarkChild ignores.
  MarkChild(g_SequenceManager.GetSequence(sequence));
  MarkChild(activeTracks);
  instanceStates.ForEach([this](PathKey&, SequenceInstanceState& state) {
    if (state.instanceId >= 0) MarkChild(Instance_Find(state.instanceId));
  });
  return true;
}

void CSequenceInstance::ReleaseInstances() {
  instanceStates.ForEach([](PathKey&, SequenceInstanceState& state) {
    if (state.instanceId < 0) return;
    CInstance* instance = Instance_Find(state.instanceId);
    if (instance == nullptr || !Instance_IsLive(instance)) return;  // gone already: left as it is
    // The flags and the link go before Instance_Destroy, so whatever runs during the destruction
    // finds the instance already detached.
    instance->SetFlag(kInstanceDrivenBySequence, false);
    instance->m_sequenceInstance = nullptr;
    // An instance the sequence did not make stays in existence and only loses its tie.
    if (state.createdBySequence) Instance_Destroy(instance, true);
    // With the id at -1, a later call passes this entry over.
    state.instanceId = -1;
  });
}

// ---------------------------------------------------------------- the tables

namespace {
// Puts an object in the lowest free slot and returns that slot's number, so a freed number is used
// again. With 4 slots and 3 held, slot 1 being free, the object goes into slot 1; with all 4 held
// the table grows to 8 and it goes into slot 4.
template <typename T>
int32_t Place(std::vector<T*>* table, int32_t* count, T* object) {
  if (*count == static_cast<int32_t>(table->size())) table->resize(table->empty() ? 1 : table->size() * 2, nullptr);
  for (size_t i = 0; i < table->size(); ++i) {
    if ((*table)[i] != nullptr) continue;
    (*table)[i] = object;
    ++*count;
    GC_AddGlobalObject(object);
    return static_cast<int32_t>(i);
  }
  return -1;
}
}  // namespace

CSequence* SequenceManager::NewSequence() {
  auto* s = new CSequence();
  // A new sequence starts with index 0, itself a valid slot number, so the real slot must be
  // written here.
  s->index = Place(&sequences, &sequenceCount, s);
  return s;
}

CSequenceInstance* SequenceManager::NewSequenceInstance() {
  auto* i = new CSequenceInstance();
  i->index = Place(&instances, &instanceCount, i);
  return i;
}

CSequence* SequenceManager::FindSequenceByName(const char* text) const {
  if (text == nullptr) return nullptr;
  // The comparison is exact and runs in slot order, so of two sequences with one name the lower
  // index wins.
  for (CSequence* s : sequences)
    if (s != nullptr && s->name && *s->name == text) return s;
  return nullptr;
}

int32_t SequenceManager::FindByName(const char* text) const {
  const CSequence* s = FindSequenceByName(text);
  return s != nullptr ? s->index : -1;
}

// The text belongs to the sequence's name, so the pointer holds only while that name is unchanged
// and the sequence lives. Null means either no sequence or no name.
const char* SequenceManager::GetName(int32_t index) const {
  const CSequence* s = GetSequence(index);
  return s != nullptr && s->name ? s->name->c_str() : nullptr;
}

// Appends without emptying the list first; slots A, free, B add 0 and 2.
void SequenceManager::ListIndices(std::vector<int32_t>* out) const {
  for (size_t i = 0; i < sequences.size(); ++i)
    if (sequences[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

// Compares addresses only and never reads through the pointer.
bool SequenceManager::ContainsSequence(const CSequence* s) const {
  return s != nullptr && std::find(sequences.begin(), sequences.end(), s) != sequences.end();
}

// A sequence not in the table changes nothing: lowering the count for it would
// leave the count below the entries held, and the next sequence made would not
// grow the table when it must.
void SequenceManager::RemoveSequence(CSequence* s) {
  if (s == nullptr) return;
  auto it = std::find(sequences.begin(), sequences.end(), s);
  if (it == sequences.end()) return;
  *it = nullptr;
  --sequenceCount;
  GC_RemoveGlobalObject(s);
}

void SequenceManager::DestroyInstance(CSequenceInstance* instance) {
  if (instance == nullptr) return;
  // The audio, instance and particle states are playback's: it stops their
  // sounds, releases their instances and destroys their particle systems before
  // it ends an instance. Here the maps are emptied.
  instance->ReleaseInstances();
  instance->particleSystems.Clear();
  // The callback must see each value before Clear drops the entries. It takes pointers, so the key
  // is passed through a local copy.
  if (instance->trackStates.callback != nullptr)
    instance->trackStates.ForEach([instance](int32_t key, void* value) {
      int32_t k = key;
      instance->trackStates.callback(&k, &value);
    });
  instance->trackStates.Clear();
  // Only an instance of the table lowers its count (as for sequences).
  auto it = std::find(instances.begin(), instances.end(), instance);
  // An instance outside the table has still had its game instances released and its maps emptied
  // by this point.
  if (it == instances.end()) return;
  *it = nullptr;
  --instanceCount;
  GC_RemoveGlobalObject(instance);
}

// Objects only leave the container here; the releases DestroyInstance makes for an instance are
// not run.
void SequenceManager::Clear() {
  for (CSequence*& s : sequences) {
    if (s != nullptr) GC_RemoveGlobalObject(s);
    s = nullptr;
  }
  sequences.clear();
  sequences.shrink_to_fit();
  // The count must fall with the table, since Place grows it only when the two are equal: a count
  // of 3 over an empty table would find no slot and return -1.
  sequenceCount = 0;
  for (CSequenceInstance*& i : instances) {
    if (i != nullptr) GC_RemoveGlobalObject(i);
    i = nullptr;
  }
  instances.clear();
  instances.shrink_to_fit();
  instanceCount = 0;
}

void SequenceManager::CreateRoomSequenceLayer(CRoom* room, const std::vector<int32_t>& list) {
  if (room == nullptr || list.empty()) return;
  // Made before the numbers are checked, so a list that names no sequence still leaves an empty
  // layer.
  CLayer* layer = Layer_Create(room, 0, "Sequence");
  if (layer == nullptr) return;
  for (int32_t n : list) {
    // Any slot that holds a sequence: a number past the count of sequences can
    // still name one when an earlier slot is free.
    if (GetSequence(n) == nullptr) continue;
    // A number that appears twice in the list gets two elements.
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    if (e == nullptr) return;
    e->m_sequenceIndex = n;
    e->m_instanceId = -1;
    e->m_x = e->m_y = 0;
    Layer_AddElement(room, layer, e, false);
  }
}

void Sequence_ReleaseAll() {
  g_SequenceManager.Clear();
  g_AnimCurveManager.Clear();
  // The path stack holds addresses as plain integers, which keep nothing alive, so they are
  // dropped together with the tables.
  g_SequencePathStack.items.clear();
}
