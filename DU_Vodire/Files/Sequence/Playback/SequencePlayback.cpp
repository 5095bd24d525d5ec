// Playback of sequence elements: the head's advance and wrap, the passed event
// keyframes, the step's sequence phases and the delivery of messages and
// moments, pause and resume, the instances and emitters a sequence instance
// owns, and the start and stop of elements with their room.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>

#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlaybackInternal.h"
#include "DU_Vodire/Files/Sequence/SequenceMatrix.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"

SequenceEventQueues g_SequenceQueues;
double (*g_SequenceFrameRate)() = [] { return g_GameClock.GetFPS(); };

// ---------------------------------------------------------------- the playhead

float Sequence_PositiveFMod(float x, float y) {
  if (y <= 0 || (x >= 0 && x < y)) return x;
  return std::fmod(std::fmod(x, y) + y, y);
}

void Sequence_WrapPlayhead(const CSequence* s, float* head, float* direction, bool* finished, bool* wrapped) {
  *finished = false;
  *wrapped = false;
  const float length = s->length;
  switch (s->loopmode) {
    case 0:
      if (*head <= 0) {
        *head = 0;
        if (*direction < 0) *finished = *wrapped = true;
      } else if (*head >= length) {
        *head = length;
        if (*direction > 0) *finished = *wrapped = true;
      }
      break;
    case 1:
      if (*head < 0 || *head >= length) {
        *head = Sequence_PositiveFMod(*head, length);
        *wrapped = true;
      }
      break;
    case 2:
      if (*head < 0 || *head >= length) {
        float h = *head < 0 ? -*head : *head;
        const float q = length > 0 ? h / length : 0;
        const float r = Sequence_PositiveFMod(h, length);
        // The direction comes from the parity of the lengths passed, so a head
        // that overshoots several lengths in one step lands right.
        if ((static_cast<int64_t>(q) & 1) != 0) {
          *head = length - r;
          *direction = -1;
        } else {
          *head = r;
          *direction = 1;
        }
        *wrapped = true;
      }
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- passed events

namespace {

// The keyframes of a store the head passed, in the order it met them.
template <typename Append>
void CollectPassed(const CKeyFrameStore* store, const CSequence* s, float speed, float direction, float from,
                   float to, bool wrapped, Append&& append) {
  if (store == nullptr || store->keyframes.empty()) return;
  if (speed < 0) {
    speed = -speed;
    direction = -direction;
  }
  int32_t starts[2], ends[2];
  if (!store->FindKeyframeRanges(s->loopmode, speed != 0 ? 1.0f / speed : 0.0f, s->length, from, to, direction,
                                 starts, ends, true, wrapped))
    return;
  for (int r = 0; r < 2; ++r) {
    if (starts[r] == -1) continue;
    const int32_t step = starts[r] > ends[r] ? -1 : 1;
    for (int32_t i = starts[r];; i += step) {
      if (i >= 0 && i < store->KeyframeCount()) append(store->keyframes[static_cast<size_t>(i)]);
      if (i == ends[r]) break;
    }
  }
}

float StepSpeed(const CSequence* s, double frameRate) {
  float speed = s->playbackSpeed;
  if (s->playbackSpeedType == 0) speed = static_cast<float>(static_cast<double>(speed) / frameRate);
  return speed;
}

}  // namespace

void SequenceInstance_CollectMessages(CSequenceInstance* si, CSequence* s, int32_t elementId, double frameRate) {
  if (si == nullptr || s == nullptr) return;
  float speed = StepSpeed(s, frameRate);
  // A speed scale of exactly 0 leaves the search its unscaled threshold.
  if (si->speedScale != 0) speed *= si->speedScale;
  CollectPassed(s->messageEventKeyframes, s, speed, si->headDirection, si->lastHeadPosition, si->headPosition,
                si->wrappedThisStep, [&](Keyframe* kf) { g_SequenceQueues.messages.push_back({kf, elementId, nullptr}); });
}

void SequenceInstance_CollectMoments(CSequenceInstance* si, CSequence* s, double frameRate) {
  if (si == nullptr || s == nullptr) return;
  float speed = StepSpeed(s, frameRate);
  if (si->speedScale != 0) speed *= si->speedScale;
  CollectPassed(s->momentKeyframes, s, speed, si->headDirection, si->lastHeadPosition, si->headPosition,
                si->wrappedThisStep, [&](Keyframe* kf) { g_SequenceQueues.moments.push_back({kf, -1, si}); });
}

void Sequence_CollectPassedEvents(CSequence* s, int32_t elementId, double frameRate, float speedMultiplier,
                                  float direction, float from, float to) {
  if (s == nullptr) return;
  float speed = StepSpeed(s, frameRate);
  if (speedMultiplier != 0) speed *= speedMultiplier;
  CollectPassed(s->messageEventKeyframes, s, speed, direction, from, to, false,
                [&](Keyframe* kf) { g_SequenceQueues.spriteMessages.push_back({kf, elementId, nullptr}); });
}

// ---------------------------------------------------------------- sprite elements with a sequence

namespace {

// The frame the sprite-frames key covering the head names (its first channel
// holding a key), -1 when no key covers it. A key lasts its length; one that
// stretches lasts until the next key starts (the last such key never ends). A
// head at the sequence's end is inside the last key when that key ends there.
float SpriteFrameAt(const CKeyFrameStore* store, float head, float length) {
  const auto& kfs = store->keyframes;
  const size_t n = kfs.size();
  const auto spanEnd = [&](size_t i) {
    if (!kfs[i]->stretch) return kfs[i]->frame + kfs[i]->length;
    return i + 1 < n ? kfs[i + 1]->frame : FLT_MAX;
  };
  size_t lo = 0, hi = n;  // the last key starting at or before the head: kfs[lo]
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (kfs[mid]->frame <= head) lo = mid;
    else hi = mid;
  }
  const float end = spanEnd(lo);
  const bool inside = kfs[lo]->frame <= head && (head < end || (lo + 1 == n && head == length && end == length));
  const CTrackKey* key = inside ? kfs[lo]->GetFirstKey() : nullptr;
  return key != nullptr ? static_cast<float>(key->index) : -1.0f;
}

// The keys of the sprite-frames track of a sprite's sequence, or null when it
// has none or the track has no keys.
const CKeyFrameStore* SpriteFramesKeys(const CSequence* s) {
  const CSequenceBaseTrack* frames = s != nullptr ? s->SpriteFramesTrack() : nullptr;
  if (frames == nullptr || frames->keyframes == nullptr || frames->keyframes->keyframes.empty()) return nullptr;
  return frames->keyframes;
}

void SpriteSequenceStep(CLayerSpriteElement* e, const CSprite* sprite, float fps) {
  CSequence* s = sprite->sequence;
  const float from = e->m_playhead;
  const float per = sprite->playbackSpeedType != 0 ? 1.0f : fps;
  // Without a clock rate a sprite playing by the second stands still, as the
  // other elements do.
  if (per != 0.0f) e->m_playhead += sprite->playbackSpeed / per * e->m_playheadDir * e->m_imageSpeed;
  bool finished = false, wrapped = false;
  Sequence_WrapPlayhead(s, &e->m_playhead, &e->m_playheadDir, &finished, &wrapped);
  if (const CKeyFrameStore* keys = SpriteFramesKeys(s)) e->m_imageIndex = SpriteFrameAt(keys, e->m_playhead, s->length);
  Sequence_CollectPassedEvents(s, e->m_id, fps, sprite->playbackSpeed, e->m_playheadDir, from, e->m_playhead);
}

// layer_sprite_index through the sprite's sequence. A frame that is no finite
// number names no key: it is stored as it is and the playhead stays.
bool SpriteSequenceFrame(CLayerSpriteElement* e, const CSprite* sprite, float frame) {
  CSequenceBaseTrack* frames = sprite->sequence->SpriteFramesTrack();
  if (frames == nullptr) return false;
  const int32_t count = frames->GetKeyframeCount();
  if (count < 1) return false;
  if (!std::isfinite(frame)) {
    e->m_imageIndex = frame;
    return true;
  }
  const float wrapped = PositiveFMod(frame, static_cast<float>(count));
  const int32_t i = std::min(static_cast<int32_t>(wrapped), count - 1);
  const Keyframe* k = frames->GetLinkedKeyframeStore()->keyframes[static_cast<size_t>(i)];
  e->m_playhead = k->frame + (wrapped - static_cast<float>(i)) * k->length;
  e->m_imageIndex = wrapped;
  return true;
}


}  // namespace

float Sequence_SpriteFramesIndexAt(const CSequence* s, float head) {
  const CKeyFrameStore* keys = SpriteFramesKeys(s);
  return keys != nullptr ? SpriteFrameAt(keys, head, s->length) : -1.0f;
}

namespace {

// An instance's animation on a sprite that plays by its own sequence: as a
// sprite element's, at the sequence's own playback speed (it stands for the
// sprite's), scaled by the instance's image speed.
bool InstanceSpriteSequenceStep(CInstance* i, const CSprite* sprite, float fps) {
  CSequence* s = sprite->sequence;
  const float from = i->m_sequenceHead;
  i->m_sequenceHeadPrevious = from;
  float direction = i->m_sequenceDirection < 0 ? -1.0f : 1.0f;
  const float per = s->playbackSpeedType != 0 ? 1.0f : fps;
  // Without a clock rate a sequence played by the second stands still.
  if (per != 0.0f) i->m_sequenceHead += s->playbackSpeed / per * direction * i->m_imageSpeed;
  bool finished = false, wrapped = false;
  Sequence_WrapPlayhead(s, &i->m_sequenceHead, &direction, &finished, &wrapped);
  i->m_sequenceDirection = direction < 0 ? -1 : 1;
  if (const CKeyFrameStore* keys = SpriteFramesKeys(s)) i->m_imageIndex = SpriteFrameAt(keys, i->m_sequenceHead, s->length);
  // A one-shot sequence held at its end has ended once, in the step it got there.
  return wrapped && i->m_sequenceHead != from;
}

bool SpriteFirstFrameTime(const CSprite* sprite, float* time) {
  const CKeyFrameStore* keys = SpriteFramesKeys(sprite->sequence);
  if (keys == nullptr) return false;
  *time = keys->keyframes.front()->frame;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- evaluation of an element

namespace {

CSequenceInstance* InstanceOf(const CLayerSequenceElement* e) {
  return e != nullptr ? g_SequenceManager.GetSequenceInstance(e->m_instanceId) : nullptr;
}

// Stops every sound of the instance; emitters routed to a bus of their own leave it.
void StopAllSounds(CSequenceInstance* si) {
  const AudioBusStruct* main = AudioBus_GetMain();
  const int32_t mainHandle = main != nullptr ? static_cast<int32_t>(AudioBus_GetHandle(main)) : -1;
  si->audioStates.ForEach([&](PathKey&, SequenceAudioState& state) {
    if (state.soundInstance != -1) Audio_SoundStop(state.soundInstance);
    const int32_t bus = Audio_EmitterGetBusHandle(state.emitter);
    if (bus >= 0 && bus != mainHandle) Audio_BusClearEmitters(static_cast<uint32_t>(bus));
    state.soundInstance = -1;
  });
}

}  // namespace

namespace {
// A script error raised inside an evaluation (an effect that does not fit its
// bus) unwinds through it: the path stack goes back to where it stood.
struct PathStackGuard {
  size_t depth = g_SequencePathStack.items.size();
  ~PathStackGuard() {
    if (g_SequencePathStack.items.size() > depth) g_SequencePathStack.items.resize(depth);
  }
};
}  // namespace

void Sequence_EvaluateElement(CLayer* layer, CLayerSequenceElement* element, bool draw) {
  CSequenceInstance* si = InstanceOf(element);
  if (si == nullptr) return;
  const PathStackGuard guard;
  if (element->m_changeMask == 0 && (draw || (si->paused && si->started) || si->finished)) return;
  const double fps = g_SequenceFrameRate();
  si->wrappedThisStep = false;
  if (!si->started || si->resync) {
    if (CSequence* s = g_SequenceManager.GetSequence(si->sequence)) {
      g_SequencePathStack.Push(s);
      SequenceInstance_SyncInstanceTracks(si, s->tracks, -1, -1, layer != nullptr ? layer->m_id : -1);
      SequenceInstance_CreateAudioEmitters(si, s->tracks);
      g_SequencePathStack.Pop();
    }
    si->started = true;
    si->resync = false;
  }
  CSequence* s = g_SequenceManager.GetSequence(si->sequence);
  if (s == nullptr) return;
  g_SequencePathStack.Push(s);
  si->lastHeadPosition = si->headPosition;
  const bool moving = !draw && !si->paused && !si->finished;
  if (moving) si->headPosition = si->speedScale * si->headDirection * StepSpeed(s, fps) + si->headPosition;
  bool finished, wrapped;
  Sequence_WrapPlayhead(s, &si->headPosition, &si->headDirection, &finished, &wrapped);
  si->wrappedThisStep = wrapped;
  float root[16];
  std::memcpy(root, kSequenceIdentity, sizeof root);
  const float lx = layer != nullptr ? layer->m_xoffset : 0.0f, ly = layer != nullptr ? layer->m_yoffset : 0.0f;
  if (s->xorigin != 0 || s->yorigin != 0 || element->m_x != 0 || element->m_y != 0 || element->m_angle != 0 ||
      element->m_xscale != 1 || element->m_yscale != 1 || lx != 0 || ly != 0)
    Sequence_BuildNodeTransform(root, lx + element->m_x, ly + element->m_y, element->m_xscale, element->m_yscale,
                                element->m_angle, s->xorigin, s->yorigin);
  Sequence_EvaluateTracks(layer, element, s, si, &si->activeTracks, si, nullptr, root, nullptr, s->tracks,
                          si->headPosition, si->lastHeadPosition, si->headDirection, false);
  if (moving) {
    // Most sequences send neither: their searches are not entered.
    if (s->messageEventKeyframes != nullptr && !s->messageEventKeyframes->keyframes.empty())
      SequenceInstance_CollectMessages(si, s, element->m_id, fps);
    if (s->momentKeyframes != nullptr && !s->momentKeyframes->keyframes.empty())
      SequenceInstance_CollectMoments(si, s, fps);
  }
  if (finished) {
    SequenceInstance_SetInstancesDriven(si, false);
    StopAllSounds(si);
  }
  si->finished = finished;
  element->m_changeMask = 0;
  g_SequencePathStack.Pop();
}

// ---------------------------------------------------------------- events

namespace {

// Calls a method member with the sequence instance as self, whatever it was bound to.
void CallMember(ZRObjectBase* holder, const char* member, CSequenceInstance* self) {
  RValue* value = holder->FindMemberByName(member);
  if (value == nullptr) return;
  CScriptRef* fn = RValue_FunctionOf(value);
  if (fn == nullptr) return;
  RValue_Free(&fn->m_boundSelf);
  RValue_SetUndefined(&fn->m_boundSelf);
  RValue result;
  RValue_SetUndefined(&result);
  Method_CallCallback(self, &result, value, 0, nullptr);
  RValue_Free(&result);
}

// A copy of the room's list of sequence element ids (event methods may start or
// stop elements while it is walked). The copies' storage is kept from step to
// step, one per level of nesting, so steady playback allocates nothing.
class ElementIds {
 public:
  explicit ElementIds(const CRoom* room) : m_ids(Level()) {
    m_ids.assign(room->m_sequenceElements.data, room->m_sequenceElements.data + room->m_sequenceElements.count);
  }
  ~ElementIds() { --s_depth; }
  ElementIds(const ElementIds&) = delete;
  ElementIds& operator=(const ElementIds&) = delete;
  const std::vector<int32_t>& ids() const { return m_ids; }

 private:
  static std::vector<int32_t>& Level() {
    if (s_levels.size() <= s_depth) s_levels.emplace_back();
    return s_levels[s_depth++];
  }
  static inline std::deque<std::vector<int32_t>> s_levels;
  static inline size_t s_depth = 0;
  std::vector<int32_t>& m_ids;
};

const char* RoomEventMember(int32_t type, int32_t number) {
  if (type == kEventStep) {
    switch (number) {
      case 0: return "event_step";
      case 1: return "event_step_begin";
      case 2: return "event_step_end";
      default: return nullptr;
    }
  }
  if (type == kEventOther && number == 75) return "event_async_system";
  if (type == kEventOther && number == 76) return "event_broadcast_message";
  return nullptr;
}

}  // namespace

void Sequence_PerformElementEvent(CSequenceInstance* si, int32_t type, int32_t number) {
  if (si == nullptr) return;
  const char* member = nullptr;
  switch (type) {
    case 0: member = "event_create"; break;
    case 1: member = "event_destroy"; break;
    case 12: member = "event_clean_up"; break;
    case kEventStep: member = RoomEventMember(type, number); break;
    default: break;
  }
  if (member == nullptr) return;
  CSequence* s = g_SequenceManager.GetSequence(si->sequence);
  if (s != nullptr) CallMember(s, member, si);
}

void Sequence_PerformRoomEvent(CRoom* room, int32_t type, int32_t number) {
  if (room == nullptr) return;
  const char* member = RoomEventMember(type, number);
  if (member == nullptr) return;
  // An event method may start or stop elements: walk a copy of the list.
  const ElementIds copy(room);
  for (int32_t id : copy.ids()) {
    CLayerElement* e = Layer_FindElement(room, id, nullptr);
    if (e == nullptr || e->m_kind != kLayerElementSequence) continue;
    CSequenceInstance* si = InstanceOf(static_cast<CLayerSequenceElement*>(e));
    if (si == nullptr || si->paused || si->finished) continue;
    CSequence* s = g_SequenceManager.GetSequence(si->sequence);
    if (s != nullptr) CallMember(s, member, si);
  }
}

void Sequence_UpdateRoom(CRoom* room) {
  if (room == nullptr) return;
  g_SequenceQueues.messages.clear();
  g_SequenceQueues.moments.clear();
  const ElementIds copy(room);
  for (int32_t id : copy.ids()) {
    CLayer* layer = nullptr;
    CLayerElement* e = Layer_FindElement(room, id, &layer);
    if (e != nullptr && e->m_kind == kLayerElementSequence)
      Sequence_EvaluateElement(layer, static_cast<CLayerSequenceElement*>(e), false);
  }
  Sequence_DispatchMessages();
  // Entries are read by index: a moment's method may queue more (they wait for the next step).
  const size_t count = g_SequenceQueues.moments.size();
  for (size_t i = 0; i < count && i < g_SequenceQueues.moments.size(); ++i) {
    const SequenceQueueEntry entry = g_SequenceQueues.moments[i];
    if (entry.keyframe == nullptr || entry.instance == nullptr) continue;
    CTrackKey* key = entry.keyframe->GetFirstKey();
    if (key != nullptr) CallMember(key, "event", entry.instance);
  }
}

namespace {

void Dispatch(std::vector<SequenceQueueEntry>& queue, const char* eventType) {
  for (size_t i = 0; i < queue.size(); ++i) {
    const SequenceQueueEntry entry = queue[i];
    if (entry.keyframe == nullptr) continue;
    CTrackKey* key = entry.keyframe->GetFirstKey();
    if (key == nullptr) continue;
    for (size_t t = 0; t < key->events.size(); ++t) {
      const std::string text = key->events[t] ? *key->events[t] : std::string();
      const DsMapTriple pairs[3] = {{"event_type", 0, eventType},
                                    {"element_id", static_cast<double>(entry.elementId), nullptr},
                                    {"message", 0, text.c_str()}};
      g_BuiltinEventState.eventData = DsMap_CreateFromPairs(3, pairs);
      Sequence_PerformRoomEvent(g_RunRoom, kEventOther, 76);
      PerformEvent_Walk(kEventOther, 76);
      if (g_BuiltinEventState.eventData >= 0) DsMap_Destroy(g_BuiltinEventState.eventData);
      g_BuiltinEventState.eventData = -1;
    }
  }
}

}  // namespace

void Sequence_DispatchMessages() { Dispatch(g_SequenceQueues.messages, "sequence event"); }
void Sequence_DispatchSpriteMessages() { Dispatch(g_SequenceQueues.spriteMessages, "sprite event"); }
void Sequence_ClearSpriteMessages() { g_SequenceQueues.spriteMessages.clear(); }

// ---------------------------------------------------------------- pause, resume, sounds

void SequenceInstance_Pause(CSequenceInstance* si) {
  if (si == nullptr || si->paused) return;
  si->paused = true;
  si->audioStates.ForEach([](PathKey&, SequenceAudioState& state) {
    if (state.soundInstance != -1 && !Audio_SoundIsPaused(state.soundInstance)) Audio_SoundPause(state.soundInstance);
  });
  SequenceInstance_SetInstancesDriven(si, false);
}

void SequenceInstance_Resume(CSequenceInstance* si) {
  if (si == nullptr || !si->paused) return;
  si->paused = false;
  si->audioStates.ForEach([](PathKey&, SequenceAudioState& state) {
    if (state.soundInstance != -1 && Audio_SoundIsPaused(state.soundInstance)) Audio_SoundResume(state.soundInstance);
  });
}

void SequenceInstance_ReleaseSounds(CSequenceInstance* si) {
  if (si == nullptr) return;
  si->audioStates.ForEach([](PathKey&, SequenceAudioState& state) {
    if (state.soundInstance != -1) Audio_SoundStop(state.soundInstance);
    if (state.emitter != -1 && Audio_EmitterExists(state.emitter)) Audio_EmitterFree(state.emitter);
    state.soundInstance = -1;
  });
  si->audioStates.Clear();
}

void SequenceInstance_Destroy(CSequenceInstance* si) {
  if (si == nullptr) return;
  SequenceInstance_ReleaseSounds(si);
  si->particleSystems.ForEach([](int32_t, void* value) {
    const int32_t system = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    if (system >= 0 && ParticleSystem_Exists(system)) ParticleSystem_Destroy(system);
  });
  si->particleSystems.Clear();
  g_SequenceManager.DestroyInstance(si);
}

// ---------------------------------------------------------------- the walks over the track tree

namespace {

template <typename Work>
void WalkTracks(CSequenceBaseTrack* first, Work&& work) {
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next) {
    g_SequencePathStack.Push(t);
    work(t);
    if (t->type == kTrackSequence && t->keyframes != nullptr) {
      for (Keyframe* kf : t->keyframes->keyframes) {
        if (kf == nullptr) continue;
        g_SequencePathStack.Push(kf);
        kf->channels.ForEach([&](int32_t, void* p) {
          auto* key = static_cast<CTrackKey*>(p);
          if (key == nullptr || key->index == -1) return;
          g_SequencePathStack.Push(key);
          CSequence* nested = g_SequenceManager.GetSequence(key->index);
          // A sequence already on the path would make the walk endless.
          if (nested != nullptr && !SeqEval_OnPath(nested)) {
            g_SequencePathStack.Push(nested);
            WalkTracks(nested->tracks, work);
            g_SequencePathStack.Pop();
          }
          g_SequencePathStack.Pop();
        });
        g_SequencePathStack.Pop();
      }
    }
    WalkTracks(t->tracks, work);
    g_SequencePathStack.Pop();
  }
}

// Each key of a track's own store with an index, the path pushed while `each` runs.
template <typename Each>
void ForEachIndexedKey(CSequenceBaseTrack* t, Each&& each) {
  if (t->keyframes == nullptr) return;
  for (Keyframe* kf : t->keyframes->keyframes) {
    if (kf == nullptr) continue;
    g_SequencePathStack.Push(kf);
    kf->channels.ForEach([&](int32_t, void* p) {
      auto* key = static_cast<CTrackKey*>(p);
      if (key == nullptr || key->index == -1) return;
      g_SequencePathStack.Push(key);
      each(key);
      g_SequencePathStack.Pop();
    });
    g_SequencePathStack.Pop();
  }
}

CInstance* MakeInstance(CSequenceInstance* si, int32_t objectIndex, int32_t layerId) {
  CLayer* layer = layerId != -1 && g_RunRoom != nullptr ? Layer_FindById(g_RunRoom, layerId) : nullptr;
  CInstance* inst = layer != nullptr ? Instance_CreateOnLayer(objectIndex, 0, 0, layer, nullptr)
                                     : Instance_Create(0, 0, objectIndex, 0);
  if (inst != nullptr) ObjectGC_Barrier(si, inst);
  return inst;
}

}  // namespace

void SequenceInstance_SyncInstanceTracks(CSequenceInstance* si, CSequenceBaseTrack* first, int32_t replace,
                                         int32_t replacement, int32_t layerId) {
  if (si == nullptr) return;
  WalkTracks(first, [&](CSequenceBaseTrack* t) {
    if (t->type != kTrackInstance) return;
    ForEachIndexedKey(t, [&](CTrackKey* key) {
      const uint64_t* path = g_SequencePathStack.items.data();
      const int32_t n = g_SequencePathStack.Count();
      const int32_t found = si->instanceStates.Find(path, n);
      if (replace == -3 || replace == key->index) {
        if (found >= 0) {
          SequenceInstanceState& old = si->instanceStates.slots[found].value;
          if (old.createdBySequence && old.instanceId >= 0)
            if (CInstance* inst = Instance_Find(old.instanceId)) Instance_Destroy(inst, true);
          si->instanceStates.RemoveAt(found);
        }
        SequenceInstanceState state;
        if (replacement > 9999) {
          state.instanceId = replacement;
        } else {
          state.objectIndex = replacement;
          state.createdBySequence = true;
        }
        si->instanceStates.Insert(g_SequencePathStack.Copy(), state);
        return;
      }
      if (found < 0) {
        CInstance* inst = MakeInstance(si, key->index, layerId);
        if (inst == nullptr) return;
        SequenceInstanceState state;
        state.instanceId = inst->m_id;
        state.createdBySequence = true;
        si->instanceStates.Insert(g_SequencePathStack.Copy(), state);
        return;
      }
      SequenceInstanceState& state = si->instanceStates.slots[found].value;
      if (state.objectIndex != -1 && state.instanceId == -1) {
        if (CInstance* inst = MakeInstance(si, state.objectIndex, layerId)) state.instanceId = inst->m_id;
      }
    });
  });
}

void SequenceInstance_CreateAudioEmitters(CSequenceInstance* si, CSequenceBaseTrack* first) {
  if (si == nullptr) return;
  // A clip mask's mask and subject tracks are reached by the ordinary walk of
  // its sub-tracks, once each; a second pass over them from its mask and its
  // subject would find every path already made, and only change the order in
  // which the emitters are made.
  WalkTracks(first, [&](CSequenceBaseTrack* t) {
    if (t->type != kTrackAudio) return;
    ForEachIndexedKey(t, [&](CTrackKey*) {
      if (si->audioStates.Find(g_SequencePathStack.items.data(), g_SequencePathStack.Count()) >= 0) return;
      const int32_t emitter = Audio_EmitterCreate();
      // An emitter the audio layer could not make leaves no entry: the next walk tries again.
      if (emitter < 0 || !Audio_EmitterExists(emitter)) return;
      SequenceAudioState state;
      state.emitter = emitter;
      state.spare = 1;
      si->audioStates.Insert(g_SequencePathStack.Copy(), state);
    });
  });
}

void SequenceInstance_SetInstancesDriven(CSequenceInstance* si, bool driven) {
  if (si == nullptr) return;
  si->instanceStates.ForEach([&](PathKey&, SequenceInstanceState& state) {
    if (state.instanceId < 0) return;
    CInstance* inst = Instance_Find(state.instanceId);
    if (inst == nullptr) return;
    inst->SetFlag(INSTANCE_FLAG_IN_SEQUENCE, driven);
    inst->m_sequenceInstance = driven ? si : nullptr;
    if (driven) ObjectGC_Barrier(inst, si);
  });
}

// ---------------------------------------------------------------- elements with their room

bool Sequence_StartElement(CRoom* room, CLayer* layer, CLayerSequenceElement* e) {
  (void)layer;
  CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
  if (si == nullptr || si->index < 0) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("Couldn't create new sequence instance for layer element\n");
    return false;
  }
  si->sequence = e->m_sequenceIndex;
  si->headPosition = e->m_headPosition;
  if (CSequence* s = g_SequenceManager.GetSequence(e->m_sequenceIndex)) {
    ObjectGC_Barrier(si, s);
    si->speedScale = e->m_speedScale;
  }
  if (room != nullptr) room->AddSequenceElement(e->m_id);
  e->m_instanceId = si->index;
  Sequence_PerformElementEvent(si, 0, 0);
  return true;
}

void Sequence_StopElement(CRoom* room, CLayerSequenceElement* e) {
  (void)room;  // the layer code took the element out of the room's list
  CSequenceInstance* si = InstanceOf(e);
  e->m_instanceId = -1;
  if (si == nullptr) return;
  Sequence_PerformElementEvent(si, 12, 0);
  SequenceInstance_Destroy(si);
}

void Sequence_InstallPlayback() {
  g_LayerSequenceHooks.start = Sequence_StartElement;
  g_LayerSequenceHooks.stop = Sequence_StopElement;
  g_LayerSequenceHooks.spriteStep = SpriteSequenceStep;
  g_LayerSequenceHooks.spriteFrame = SpriteSequenceFrame;
  g_LayerSequenceHooks.instanceStep = InstanceSpriteSequenceStep;
  g_LayerSequenceHooks.spriteFirstFrameTime = SpriteFirstFrameTime;
  g_LayerSequenceHooks.roomSequences = [](CRoom* room, const std::vector<int32_t>& list) {
    g_SequenceManager.CreateRoomSequenceLayer(room, list);
  };
  RunServices& s = g_RunServices;
  s.sequenceRoomEvent = [](int32_t type, int32_t number) { Sequence_PerformRoomEvent(g_RunRoom, type, number); };
  s.sequenceUpdate = [] { Sequence_UpdateRoom(g_RunRoom); };
  s.sequenceSpriteMessages = [] {
    Sequence_DispatchSpriteMessages();
    Sequence_ClearSpriteMessages();
  };
}
