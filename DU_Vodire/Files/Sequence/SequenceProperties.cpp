// The accessors of sequences, tracks, curves, channels and points. Every
// accessor gets the array index as its last argument (ARRAY_INDEX_NONE when the
// access is not indexed); array-valued properties are read whole or by index
// and can only be replaced whole.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

void SequenceValue_SetObject(RValue* result, ZRObjectBase* object) {
  RValue_FromObject(result, object);
  result->flags = 0;
}

void SequenceObjects_ToArrayList(RValue* result, const std::vector<ZRObjectBase*>& objects) {
  RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    SequenceValue_SetObject(&a->items[i], objects[i]);
    ObjectGC_Barrier(reinterpret_cast<ZRObjectBase*>(a->holder), objects[i]);
  }
  RValue_SetArray(result, a);
}

namespace {

constexpr const char* kNotArray = "trying to index a property which is not an array";

int32_t IndexArg(RValue* args, int i) {
  const RValue& v = args[i];
  if (RValue_Kind(v) == VALUE_INT64) return static_cast<int32_t>(v.v64);
  return ZRGetInt32(args, i);
}

// False (with the error) for an indexed access of a property that is not an array.
bool Plain(RValue* args, int indexAt) {
  if (IndexArg(args, indexAt) == ARRAY_INDEX_NONE) return true;
  ZRError("%s", kNotArray);
  return false;
}

template <typename T>
T* Self(CInstance* self) {
  return reinterpret_cast<T*>(self);
}

void SetText(RValue& r, const std::optional<std::string>& text) { RValue_SetStringCopy(&r, text ? text->c_str() : ""); }
void SetReal(RValue& r, double d) { RValue_FromReal(&r, d); }

void Warn(const char* format, double value) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, value);
}

// Reads an array property whole or one entry ("Trying to access entry ..." out of range).
template <typename T>
void ReadEntries(RValue& r, RValue* args, const std::vector<T*>& list) {
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    SequenceObjects_ToArray(&r, list);
    return;
  }
  if (i < 0 || i >= static_cast<int32_t>(list.size())) {
    ZRError("Trying to access entry %d in an array with %d elements", i, static_cast<int32_t>(list.size()));
    return;
  }
  SequenceValue_SetObject(&r, list[static_cast<size_t>(i)]);
}

// The objects of a whole array written to a property, each of `kind`. False
// when nothing is to change: an indexed write (error), a value that is no array
// (silently), an array without storage (error), or a wrong element (error).
template <typename T>
bool ArrayOf(RValue* args, int32_t kind, const char* property, const char* badEntry, std::vector<T*>* out) {
  if (IndexArg(args, 1) != ARRAY_INDEX_NONE) {
    ZRError("Can't currently set an individual element of the %s property", property);
    return false;
  }
  const RValue& v = args[0];
  if (RValue_Kind(v) != VALUE_ARRAY || v.pRefArray == nullptr) return false;
  const RefCountedArray* a = v.pRefArray;
  if (a->length > 0 && a->items == nullptr) {
    ZRError("Invalid array passed to %s property", property);
    return false;
  }
  out->clear();
  for (int32_t i = 0; i < a->length; ++i) {
    const RValue& e = a->items[i];
    if (RValue_Kind(e) != VALUE_OBJECT || e.pObj == nullptr || e.pObj->m_objectKind != kind) {
      ZRError(badEntry, i);
      return false;
    }
    out->push_back(static_cast<T*>(e.pObj));
  }
  return true;
}

// ---------------------------------------------------------------- sequence

void G_SeqName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetText(r, Self<CSequence>(self)->name);
}
void S_SeqName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequence>(self)->name = std::string(ZRGetString(args, 0));
}
void G_SeqLoopmode(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->loopmode);
}
void S_SeqLoopmode(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const int32_t v = ZRGetInt32(args, 0);
  if (static_cast<uint32_t>(v) < 3u)
    Self<CSequence>(self)->loopmode = v;
  else
    Warn("Trying to set loopmode property of sequence to out-of-bounds value %f\n", ZRGetReal(args, 0));
}
void G_SeqSpeed(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->playbackSpeed);
}
void S_SeqSpeed(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequence>(self)->playbackSpeed = static_cast<float>(ZRGetReal(args, 0));
}
void G_SeqSpeedType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->playbackSpeedType);
}
void S_SeqSpeedType(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const int32_t v = ZRGetInt32(args, 0);
  if (static_cast<uint32_t>(v) < 2u)
    Self<CSequence>(self)->playbackSpeedType = v;
  else
    Warn("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n", ZRGetReal(args, 0));
}
void G_SeqLength(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->length);
}
void S_SeqLength(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const float v = static_cast<float>(ZRGetReal(args, 0));
  Self<CSequence>(self)->length = v < 0 ? 0 : v;
}
void G_SeqXOrigin(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->xorigin);
}
void S_SeqXOrigin(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequence>(self)->xorigin = static_cast<float>(ZRGetReal(args, 0));
}
void G_SeqYOrigin(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->yorigin);
}
void S_SeqYOrigin(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequence>(self)->yorigin = static_cast<float>(ZRGetReal(args, 0));
}
void G_SeqVolume(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->volume);
}
void S_SeqVolume(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const float v = static_cast<float>(ZRGetReal(args, 0));
  Self<CSequence>(self)->volume = v > 0 ? v : 0;
}

void ReadStore(RValue& r, RValue* args, CKeyFrameStore* store) {
  if (!Plain(args, 0)) return;
  if (store == nullptr) {
    SetReal(r, -1);
    return;
  }
  SequenceObjects_ToArray(&r, store->keyframes);
}
void WriteStore(RValue* args, CKeyFrameStore* store) {
  if (IndexArg(args, 1) != ARRAY_INDEX_NONE) {
    ZRError("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (store == nullptr) {
    ZRError("Sequence data is corrupted");
    return;
  }
  std::vector<Keyframe*> list;
  if (!ArrayOf(args, OBJECT_KIND_KEYFRAME, "keyframes", "Invalid value found in keyframe array passed to keyframes property",
               &list))
    return;
  store->SetKeyframes(std::move(list));
}
void G_SeqMessages(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadStore(r, args, Self<CSequence>(self)->messageEventKeyframes);
}
void S_SeqMessages(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteStore(args, Self<CSequence>(self)->messageEventKeyframes);
}
void G_SeqMoments(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadStore(r, args, Self<CSequence>(self)->momentKeyframes);
}
void S_SeqMoments(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteStore(args, Self<CSequence>(self)->momentKeyframes);
}

std::vector<CSequenceBaseTrack*> TrackList(CSequenceBaseTrack* first) {
  std::vector<CSequenceBaseTrack*> list;
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next) list.push_back(t);
  return list;
}

void ReadTracks(RValue& r, RValue* args, CSequenceBaseTrack* first) {
  const std::vector<CSequenceBaseTrack*> list = TrackList(first);
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    SequenceObjects_ToArray(&r, list);
  } else if (i < 0 || i >= static_cast<int32_t>(list.size())) {
    ZRError("trying to access index %d from an array with %d elements", i, static_cast<int32_t>(list.size()));
  } else {
    SequenceValue_SetObject(&r, list[static_cast<size_t>(i)]);
  }
}

// The tracks of a whole array written to a list owned by `owner`. A track stands
// in one list only: an array naming a track twice, or a track another list holds,
// is refused.
bool TracksFor(RValue* args, ZRObjectBase* owner, std::vector<CSequenceBaseTrack*>* list) {
  if (!ArrayOf(args, OBJECT_KIND_SEQUENCE_TRACK, "tracks", "Entry %d in array passed to tracks property is not a track",
               list))
    return false;
  for (size_t i = 0; i < list->size(); ++i) {
    CSequenceBaseTrack* t = (*list)[i];
    bool twice = false;
    for (size_t j = 0; j < i; ++j) twice = twice || (*list)[j] == t;
    if (twice || (t->listOwner != nullptr && t->listOwner != owner)) {
      ZRError("Entry %d in array passed to tracks property is already in a track list", static_cast<int32_t>(i));
      return false;
    }
    if (owner->m_objectKind == OBJECT_KIND_SEQUENCE_TRACK) {
      for (const CSequenceBaseTrack* p = static_cast<CSequenceBaseTrack*>(owner); p != nullptr; p = p->parent) {
        if (p == t) {
          ZRError("Entry %d in array passed to tracks property contains the track it is given to",
                  static_cast<int32_t>(i));
          return false;
        }
      }
    }
  }
  return true;
}

void G_SeqTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadTracks(r, args, Self<CSequence>(self)->tracks);
}
void S_SeqTracks(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* s = Self<CSequence>(self);
  std::vector<CSequenceBaseTrack*> list;
  if (!TracksFor(args, s, &list)) return;
  s->ClearTracks();
  // Each is put at the front: the list holds the tracks in the reverse order.
  for (CSequenceBaseTrack* t : list) s->AddTrackFront(t);
}

// ---------------------------------------------------------------- tracks

void G_TrackType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->type);
}
void G_TrackName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetText(r, Self<CSequenceBaseTrack>(self)->name);
}
void S_TrackName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* t = Self<CSequenceBaseTrack>(self);
  t->name = std::string(ZRGetString(args, 0));
  t->SetSubTypeFromName();
}
void G_TrackSubType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->subType);
}
void G_TrackTraits(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->traits);
}
void S_TrackTraits(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequenceBaseTrack>(self)->traits = ZRGetInt32(args, 0);
}
void G_TrackTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadTracks(r, args, Self<CSequenceBaseTrack>(self)->tracks);
}
void S_TrackTracks(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* t = Self<CSequenceBaseTrack>(self);
  std::vector<CSequenceBaseTrack*> list;
  if (!TracksFor(args, t, &list)) return;
  while (t->tracks != nullptr) Sequence_UnlinkTrack(t->tracks);
  for (CSequenceBaseTrack* sub : list) t->AddSubTrackFront(sub);
}
void G_TrackVisible(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->IsVisible() ? 1 : 0);
}
void S_TrackVisible(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* t = Self<CSequenceBaseTrack>(self);
  if (ZRGetBool(args, 0))
    t->RemoveTag(1);
  else if (t->FindTag(1) == nullptr)
    t->SetTag(new TrackTag(1));
}
void G_TrackEnabled(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->IsEnabled() ? 1 : 0);
}
void S_TrackEnabled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* t = Self<CSequenceBaseTrack>(self);
  if (ZRGetBool(args, 0))
    t->RemoveTag(2);
  else if (t->FindTag(2) == nullptr)
    t->SetTag(new TrackTag(2));
}
void G_TrackLinked(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->FindTag(0) != nullptr ? 1 : 0);
}
void G_TrackLinkedTrack(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  CSequenceBaseTrack* linked = Self<CSequenceBaseTrack>(self)->GetLinkedTrack();
  if (linked != nullptr)
    SequenceValue_SetObject(&r, linked);
  else
    SetReal(r, -1);
}
void G_TrackKeyframes(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadStore(r, args, Self<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore());
}
void S_TrackKeyframes(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteStore(args, Self<CSequenceBaseTrack>(self)->GetKeyframeStore());
}

// ---------------------------------------------------------------- curves, channels, points

void G_CurveName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetText(r, Self<CAnimCurve>(self)->name);
}
void S_CurveName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* c = Self<CAnimCurve>(self);
  c->name = std::string(ZRGetString(args, 0));
  c->ChangedSince(c->changeStamp);
  c->MarkChanged();
}
void G_CurveChannels(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadEntries(r, args, Self<CAnimCurve>(self)->channels);
}
void S_CurveChannels(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* c = Self<CAnimCurve>(self);
  std::vector<CAnimCurveChannel*> list;
  if (!ArrayOf(args, OBJECT_KIND_ANIMCURVE_CHANNEL, "channels",
               "Entry %d in array passed to channels property is not an animation curve channel", &list))
    return;
  c->SetChannels(std::move(list));
  c->ChangedSince(c->changeStamp);
  c->MarkChanged();
}

void G_ChannelName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetText(r, Self<CAnimCurveChannel>(self)->name);
}
void S_ChannelName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* c = Self<CAnimCurveChannel>(self);
  c->name = std::string(ZRGetString(args, 0));
  if (c->SamplesStale()) c->RebuildSamples();
  c->MarkChanged();
}
void G_ChannelType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CAnimCurveChannel>(self)->type);
}
void S_ChannelType(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* c = Self<CAnimCurveChannel>(self);
  c->type = ZRGetInt32(args, 0);
  c->samples.clear();
  c->MarkChanged();
}
void G_ChannelIterations(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CAnimCurveChannel>(self)->iterations);
}
void S_ChannelIterations(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* c = Self<CAnimCurveChannel>(self);
  c->iterations = ZRGetInt32(args, 0);
  c->samples.clear();
  c->MarkChanged();
}
void G_ChannelPoints(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadEntries(r, args, Self<CAnimCurveChannel>(self)->points);
}
void S_ChannelPoints(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* c = Self<CAnimCurveChannel>(self);
  std::vector<CCurvePoint*> list;
  if (!ArrayOf(args, OBJECT_KIND_ANIMCURVE_POINT, "points", "Entry %d in array passed to points property is not a point",
               &list))
    return;
  c->SetPoints(std::move(list));
  c->MarkChanged();
}

void G_PointPosx(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CCurvePoint>(self)->posx);
}
void S_PointPosx(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CCurvePoint>(self)->posx = static_cast<float>(ZRGetReal(args, 0));
  Self<CCurvePoint>(self)->MarkChanged();
}
void G_PointValue(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CCurvePoint>(self)->value);
}
void S_PointValue(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CCurvePoint>(self)->value = static_cast<float>(ZRGetReal(args, 0));
  Self<CCurvePoint>(self)->MarkChanged();
}

}  // namespace

const NativeProperty kSequenceProperties[] = {
    {"name", G_SeqName, S_SeqName},
    {"loopmode", G_SeqLoopmode, S_SeqLoopmode},
    {"playbackSpeed", G_SeqSpeed, S_SeqSpeed},
    {"playbackSpeedType", G_SeqSpeedType, S_SeqSpeedType},
    {"length", G_SeqLength, S_SeqLength},
    {"xorigin", G_SeqXOrigin, S_SeqXOrigin},
    {"yorigin", G_SeqYOrigin, S_SeqYOrigin},
    {"volume", G_SeqVolume, S_SeqVolume},
    {"messageEventKeyframes", G_SeqMessages, S_SeqMessages},
    {"momentKeyframes", G_SeqMoments, S_SeqMoments},
    {"tracks", G_SeqTracks, S_SeqTracks},
};
const int32_t kSequencePropertyCount = sizeof kSequenceProperties / sizeof kSequenceProperties[0];

const NativeProperty kTrackProperties[] = {
    {"type", G_TrackType, nullptr},
    {"name", G_TrackName, S_TrackName},
    {"subType", G_TrackSubType, nullptr},
    {"traits", G_TrackTraits, S_TrackTraits},
    {"tracks", G_TrackTracks, S_TrackTracks},
    {"visible", G_TrackVisible, S_TrackVisible},
    {"enabled", G_TrackEnabled, S_TrackEnabled},
    {"linked", G_TrackLinked, nullptr},
    {"linkedTrack", G_TrackLinkedTrack, nullptr},
    {"keyframes", G_TrackKeyframes, S_TrackKeyframes},
};
const int32_t kTrackPropertyCount = sizeof kTrackProperties / sizeof kTrackProperties[0];

const NativeProperty kCurveProperties[] = {
    {"name", G_CurveName, S_CurveName},
    {"channels", G_CurveChannels, S_CurveChannels},
};
const int32_t kCurvePropertyCount = sizeof kCurveProperties / sizeof kCurveProperties[0];

const NativeProperty kChannelProperties[] = {
    {"name", G_ChannelName, S_ChannelName},
    {"type", G_ChannelType, S_ChannelType},
    {"iterations", G_ChannelIterations, S_ChannelIterations},
    {"points", G_ChannelPoints, S_ChannelPoints},
};
const int32_t kChannelPropertyCount = sizeof kChannelProperties / sizeof kChannelProperties[0];

const NativeProperty kPointProperties[] = {
    {"posx", G_PointPosx, S_PointPosx},
    {"value", G_PointValue, S_PointValue},
};
const int32_t kPointPropertyCount = sizeof kPointProperties / sizeof kPointProperties[0];
