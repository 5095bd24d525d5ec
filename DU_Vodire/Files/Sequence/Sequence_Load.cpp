// Builds the run-time objects from the ACRV and SEQN records, and installs the
// two chunk readers on the game data.
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// The record's texts point into the file image, so names are copied into strings. A null name
// leaves the object's own name as it was. Objects are built from the inside out: a channel is
// marked changed once it holds its points, and the curve once it holds its channels.
void FillCurve(CAnimCurve* curve, const CurveRecord& r) {
  if (r.name != nullptr) curve->name = std::string(r.name);
  std::vector<CAnimCurveChannel*> channels;
  channels.reserve(r.channels.size());
  for (const CurveChannelRecord& cr : r.channels) {
    auto* ch = new CAnimCurveChannel();
    if (cr.name != nullptr) ch->name = std::string(cr.name);
    ch->type = cr.type;
    ch->iterations = cr.iterations;
    std::vector<CCurvePoint*> points;
    points.reserve(cr.points.size());
    for (const CurvePointRecord& pr : cr.points) {
      auto* p = new CCurvePoint();
      p->posx = pr.posx;
      p->value = pr.value;
      p->bezierInX = pr.bezierInX;
      p->bezierInY = pr.bezierInY;
      p->bezierOutX = pr.bezierOutX;
      p->bezierOutY = pr.bezierOutY;
      p->MarkChanged();
      points.push_back(p);
    }
    ch->SetPoints(std::move(points));
    ch->MarkChanged();
    channels.push_back(ch);
  }
  curve->SetChannels(std::move(channels));
  curve->MarkChanged();
}

// Null gives an empty optional and "" gives an optional holding an empty string, so "no text" and
// "empty text" stay distinct. The characters are copied, and the result does not depend on the
// file image.
std::optional<std::string> Copy(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// keyType is the key type of the store that will hold the key. It is either a track type or one of
// kKeyMessage and kKeyMoment, which share this switch. A type without a case gives a key with just
// its channel set.
CTrackKey* BuildKey(int32_t keyType, const SequenceKeyRecord& r) {
  auto* k = new CTrackKey(keyType);
  k->channel = r.channel;
  switch (keyType) {
    case kKeyMessage: {
      // A null entry is pushed as an empty optional, so the later messages keep their positions.
      for (const char* t : r.texts) k->events.push_back(Copy(t));
      break;
    }
    case kKeyMoment: k->text = Copy(r.text); break;
    case kTrackGraphic:
    case kTrackInstance:
    case kTrackParticle:
    case kTrackSequence:
    case kTrackSpriteFrames: k->index = r.index; break;
    // For example, the word 0x101 gives true and 0x100 gives false although it is not zero.
    case kTrackBool: k->boolValue = (r.word & 0xFFu) != 0; break;  // only the low byte counts
    case kTrackString: k->text = Copy(r.text); break;
    case kTrackAudio:
      k->index = r.index;
      k->emitterIndex = r.emitterIndex;
      k->playbackMode = r.playbackMode;
      break;
    case kTrackText:
      k->text = Copy(r.text);
      // Wrapping is on for exactly 1; a word of 2 leaves it off. The alignment keeps its low 16
      // bits, so 0x00020001 becomes 1.
      k->wrap = r.word == 1;
      k->alignment = static_cast<int32_t>(r.alignment & 0xFFFFu);
      k->fontIndex = r.fontIndex;
      break;
    case kTrackReal:
    case kTrackAudioEffect:
    case kTrackColour:
      if (keyType == kTrackColour)
        k->colour = r.word;
      else
        k->value = r.value;
      k->curve = r.curveIndex;
      // The flag alone is not enough: the list is tested too, because embedded[0] is read below.
      if (r.embeddedFlag != 0 && !r.embedded.empty()) {
        // A curve embedded in a key is the key's alone: it stays out of the curve table.
        auto* curve = new CAnimCurve();
        FillCurve(curve, r.embedded[0]);
        k->SetEmbeddedCurve(curve);
      }
      break;
    default: break;
  }
  return k;
}

// Adds the keyframes to a store; a keyframe at a frame the store already holds is dropped.
void AddKeyframes(CKeyFrameStore* store, int32_t keyType, const std::vector<SequenceKeyframeRecord>& list,
                  float sequenceLength) {
  const bool event = keyType == kKeyMessage || keyType == kKeyMoment;
  for (const SequenceKeyframeRecord& kr : list) {
    float frame = kr.frame;
    float length = kr.length;
    // With a sequence length of 60, an event at 59.9999 moves to 60, while one at 59.9997 stays
    // where it is. An event at or past the end is not moved.
    if (event) {
      // An event just short of the end is taken to be at the end; events have no length.
      if (frame > sequenceLength - 0.0002f && frame < sequenceLength) frame = sequenceLength;
      length = 0;
    }
    // One map per keyframe, from channel number to key.
    IntHashMap map{};
    map.capacity = 1;
    map.Init();
    for (const SequenceKeyRecord& r : kr.keys) IntHashMap_Insert(&map, r.channel, BuildKey(keyType, r));
    // The map is destroyed here just when the store refuses the keyframe; after a successful add
    // its contents belong to the store.
    if (!store->AddKeyframe(frame, length, kr.stretch != 0, kr.disabled != 0, &map)) map.Destroy();
  }
}

// Builds a track with its whole subtree by calling itself for the sub-tracks. sequenceLength is
// passed down unchanged, because AddKeyframes needs it at each level. Tags are set before the link
// is looked up further down.
CSequenceBaseTrack* BuildTrack(const SequenceTrackRecord& r, float sequenceLength) {
  auto* t = new CSequenceBaseTrack(r.type);
  t->name = Copy(r.name);
  t->subType = r.subType;
  t->traits = r.traits;
  t->creationOnly = r.creationOnly != 0;
  // Kind 0 carries a track id and becomes a TagLink, kinds 1 and 2 need no more than their number,
  // and other kinds add no tag.
  for (const SequenceTagRecord& tag : r.tags) {
    if (tag.kind == 0)
      t->SetTag(new TagLink(tag.linkId));
    else if (tag.kind == 1 || tag.kind == 2)
      t->SetTag(new TrackTag(tag.kind));
  }
  for (const SequenceResourceRecord& res : r.resources) {
    if (res.curve.empty()) continue;
    // Unlike a curve embedded in a key, this one is made by the manager and takes a slot in the
    // curve table. It does not get the fromGameData mark that Sequence_LoadCurves sets.
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    FillCurve(curve, res.curve[0]);
    t->AddOwnedCurve(curve);
  }
  // Sub-tracks read as A, B, C end up in the order C, B, A, like the top-level tracks of a
  // sequence.
  for (const SequenceTrackRecord& sub : r.tracks) t->AddSubTrackFront(BuildTrack(sub, sequenceLength));
  if (!SequenceData_TrackHasKeys(r.type)) return t;
  t->interpolation = r.interpolation;
  // A linked track's keyframes go into the store at the end of its link chain.
  CKeyFrameStore* store = t->GetLinkedTrack() != nullptr ? t->GetLinkedKeyframeStore() : t->GetKeyframeStore();
  // When the link chain yields no store, the track's own store is used.
  if (store == nullptr) store = t->GetKeyframeStore();
  // The keys are built for the store's key type and not for r.type, since the store may belong to
  // another track at the end of the chain.
  if (store != nullptr) AddKeyframes(store, store->keyType, r.keyframes, sequenceLength);
  return t;
}

}  // namespace

void Sequence_LoadRecord(CSequence* s, const SequenceRecord& r) {
  if (!r.present) return;
  s->name = Copy(r.name);
  s->loopmode = r.loopmode;
  s->playbackSpeed = r.playbackSpeed;
  s->playbackSpeedType = r.playbackSpeedType;
  // The length must be set before the keyframes and tracks are added: it is the end to which late
  // events are moved.
  s->length = r.length;
  s->xorigin = static_cast<float>(r.xorigin);
  s->yorigin = static_cast<float>(r.yorigin);
  s->volume = r.volume;
  AddKeyframes(s->messageEventKeyframes, kKeyMessage, r.messages, s->length);
  // Each track goes to the front: the list runs from the last track read back to the first.
  for (const SequenceTrackRecord& tr : r.tracks) s->AddTrackFront(BuildTrack(tr, s->length));
  for (const SequenceEventRecord& e : r.events) {
    if (e.function == nullptr || e.function[0] == '\0') continue;
    // Counts each event with a function name, even when no binding follows. An event with key 9,
    // or with an unknown function, raises the count but adds nothing to the map.
    ++s->lifecycleBindingCount;
    int32_t id = -1;
    // Only the seven event numbers name an event: the map holds no others, as
    // preparing would pass over them.
    if (e.key >= 0 && e.key <= 6 && Function_Find(e.function, &id))
      IntHashMap_Insert(&s->lifecycleBindings, e.key, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }
  AddKeyframes(s->momentKeyframes, kKeyMoment, r.moments, s->length);
}

void Sequence_LoadCurves(const std::vector<CurveRecord>& records) {
  for (const CurveRecord& r : records) {
    // The slot is taken before the record is tested, so curve indices stored in keys keep matching
    // the record numbers.
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    if (!r.present) continue;
    FillCurve(curve, r);
    curve->fromGameData = true;
  }
}

void Sequence_LoadSequences(const std::vector<SequenceRecord>& records) {
  for (const SequenceRecord& r : records) {
    CSequence* s = g_SequenceManager.NewSequence();
    Sequence_LoadRecord(s, r);
    // Set for an empty record as well, whereas an empty curve record leaves its curve unmarked.
    s->fromGameData = true;
  }
}

bool Sequence_LoadSpriteSequences(const GameDataView& file, std::string* error) {
  for (int32_t i = 0; i < Sprite_Count(); ++i) {
    CSprite* sprite = Sprite_Get(i);
    // An offset of 0 means no sequence. A sprite that already has one is passed over, so a
    // repeated call does not build it twice.
    if (sprite == nullptr || sprite->sequenceAt == 0 || sprite->sequence != nullptr) continue;
    SequenceRecord record;
    if (!SequenceData_ReadRecord(file, sprite->sequenceAt, sprite->sequenceAlign, &record, error)) {
      if (error != nullptr) {
        static const std::string kLead = "Error on load\n";
        // The lead is cut off and put back in front, so it appears once: "Error on load\nX"
        // becomes the lead, then the chunk and sprite name, then X.
        std::string why = error->compare(0, kLead.size(), kLead) == 0 ? error->substr(kLead.size()) : *error;
        *error = kLead + "Chunk SPRT: sequence of sprite " + Sprite_GetName(i) + ": " + why;
      }
      return false;
    }
    auto* s = new CSequence();
    Sequence_LoadRecord(s, record);
    s->fromGameData = true;
    // The origin went from integer to float in Sequence_LoadRecord and comes back here, which is
    // exact up to a magnitude of 16777216.
    sprite->xorigin = static_cast<int32_t>(s->xorigin);
    sprite->yorigin = static_cast<int32_t>(s->yorigin);
    if (GC_IsEnabled()) GC_AddGlobalObject(s);
    sprite->sequence = s;
  }
  return true;
}

void Sequence_InstallReaders(GameData& data) {
  // The tables are emptied first, so that the new records are numbered from the start.
  Sequence_ReleaseAll();
  // A sprite's own sequence has the sequence records' layout inside the sprite
  // chunk: it is read here, once the sprites are.
  if (GameDataChunkReader sprites = data.ChunkReader(GameData_Tag("SPRT"))) {
    // The earlier SPRT reader is kept by value and runs first, because the loop over sprites needs
    // them to exist. Without an earlier reader this step is not installed. The lambdas hold data
    // by reference, so it must outlive them.
    data.SetChunkReader(GameData_Tag("SPRT"), [&data, sprites](const GameDataChunk& c) {
      if (!sprites(c)) return false;
      std::string error;
      // The message goes in as an argument and not as the format, so a percent sign in a sprite
      // name is printed as it is.
      if (!Sequence_LoadSpriteSequences(c.file, &error)) return data.Fail("%s", error.c_str());
      return true;
    });
  }
  data.SetChunkReader(GameData_Tag("ACRV"), [&data](const GameDataChunk& c) {
    std::vector<CurveRecord> records;
    std::string error;
    if (!AnimCurveData_ReadChunk(c, &records, &error)) return data.Fail("%s", error.c_str());
    Sequence_LoadCurves(records);
    return true;
  });
  data.SetChunkReader(GameData_Tag("SEQN"), [&data](const GameDataChunk& c) {
    std::vector<SequenceRecord> records;
    std::string error;
    if (!SequenceData_ReadChunk(c, &records, &error)) return data.Fail("%s", error.c_str());
    Sequence_LoadSequences(records);
    return true;
  });
}

namespace {

constexpr uint32_t kMemberAttributes = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// Indexed by event number, so the order matters: key 0 is "event_create" and key 3 is
// "event_step".
const char* const kLifecycleMembers[] = {"event_create",     "event_destroy",  "event_clean_up",    "event_step",
                                         "event_step_begin", "event_step_end", "event_async_system"};

// The method of a function id (unbound); undefined when the id names nothing.
void MethodOf(int32_t id, RValue* out) {
  RValue_SetUndefined(out);
  Method_MakeFromIndex(out, id);
}
bool IsMethod(const RValue& v) {
  // The pointer is tested before the object kind is read through it.
  return RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_FUNCTION;
}

}  // namespace

// Lifecycle functions were already resolved to ids in Sequence_LoadRecord, so here they just
// become methods. Moment functions are still names and are looked up now.
void Sequence_PrepareAll() {
  for (CSequence* s : g_SequenceManager.sequences) {
    if (s == nullptr) continue;
    s->lifecycleBindings.ForEach([s](int32_t key, void* value) {
      if (key < 0 || key > 6) return;  // no event of that number
      RValue m;
      MethodOf(static_cast<int32_t>(reinterpret_cast<intptr_t>(value)), &m);
      // An id that yields no method leaves the member as it was.
      if (IsMethod(m)) ZRObjectBase::AddValue(s, kLifecycleMembers[key], &m, kMemberAttributes);
      RValue_Free(&m);
    });
    for (Keyframe* kf : s->momentKeyframes->keyframes) {
      CTrackKey* key = kf->GetFirstKey();
      if (key == nullptr) continue;  // a moment without a key binds nothing
      int32_t id = -1;
      if (key->text && Function_Find(key->text->c_str(), &id)) {
        RValue m;
        MethodOf(id, &m);
        ZRObjectBase::AddValue(key, "event", &m, kMemberAttributes);
        RValue_Free(&m);
      }
      // The name is dropped whether or not it was found, so a second run binds nothing more to
      // this key.
      key->text.reset();
    }
  }
}
