// The accessors of sequences, tracks, curves, channels and points. Every
// accessor gets the array index as its last argument (ARRAY_INDEX_NONE when the
// access is not indexed); array-valued properties are read whole or by index
// and can only be replaced whole.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceMatrix.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Gives scripts named read and write access to the fields of sequence objects, from sequences and
// tracks down to keys, playing instances and evaluation nodes. The tables near the end pair a
// property name with its getter and setter, and SequenceKey_InitClass picks the table of a key by
// its type. A getter fills `r` and finds the index in args[0]; a setter finds the new value in
// args[0] and the index in args[1]. Setters of whole object arrays check the full input first, so
// a refused write leaves the old content. Setters of sequence data typically finish by reporting
// the change, while node setters mark bits in scriptMask.
void SequenceValue_SetObject(RValue* result, ZRObjectBase* object) {
  RValue_FromObject(result, object);
  result->flags = 0;
}

// Builds a new script array with one entry per object, in list order, and hands it to `result`. An
// empty list gives an array of length 0, not an undefined value.
void SequenceObjects_ToArrayList(RValue* result, const std::vector<ZRObjectBase*>& objects) {
  RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    SequenceValue_SetObject(&a->items[i], objects[i]);
    // The array's holder now refers to the object, so the collector is told about the pair. A new
    // way of filling such an array needs the same call after each store.
    ObjectGC_Barrier(reinterpret_cast<ZRObjectBase*>(a->holder), objects[i]);
  }
  RValue_SetArray(result, a);
}

namespace {

// Shared by Plain for getters and setters alike, and passed as an argument to "%s" rather than as
// the format itself.
constexpr const char* kNotArray = "trying to index a property which is not an array";

// Reads the index argument at position `i`. A 64-bit integer is narrowed directly to its low 32
// bits; other kinds go through the usual argument conversion.
int32_t IndexArg(RValue* args, int i) {
  const RValue& v = args[i];
  if (RValue_Kind(v) == VALUE_INT64) return static_cast<int32_t>(v.v64);
  return ZRGetInt32(args, i);
}

// False (with the error) for an indexed access of a property that is not an array.
bool Plain(RValue* args, int indexAt) {
  // The position differs by direction: getters pass 0 because the index is their sole argument,
  // setters pass 1 because the value comes first. With the wrong position a setter would take its
  // new value for an index.
  if (IndexArg(args, indexAt) == ARRAY_INDEX_NONE) return true;
  ZRError("%s", kNotArray);
  return false;
}

// The cast is unchecked: `self` arrives as CInstance* merely because the accessor signature says
// so. An accessor must therefore stand only in the property table of the class it casts to, or it
// would read and write foreign memory.
template <typename T>
T* Self(CInstance* self) {
  return reinterpret_cast<T*>(self);
}

// A missing text reads as the empty string, so a script can't tell an absent name from an empty
// one.
void SetText(RValue& r, const std::optional<std::string>& text) { RValue_SetStringCopy(&r, text ? text->c_str() : ""); }
void SetReal(RValue& r, double d) { RValue_FromReal(&r, d); }

// Reports a value that was refused without raising an error; the property keeps its old value.
// Nothing is printed while there is no main console.
void Warn(const char* format, double value) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, value);
}

// Reads an array property whole or one entry ("Trying to access entry ..." out of range).
template <typename T>
void ReadEntries(RValue& r, RValue* args, const std::vector<T*>& list) {
  // With a list of 3 entries the indices 0, 1 and 2 are answered and 3 is an error. The
  // whole-array case must be tested first, since ARRAY_INDEX_NONE is a marker and not a position.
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
// The objects such a write drops are left to the collector even while it is
// switched off: a script may still hold one, and freeing it at once would leave
// that reference dangling; a requested collection (or switching it on) frees them.
template <typename T>
bool ArrayOf(RValue* args, int32_t kind, const char* property, const char* badEntry, std::vector<T*>* out) {
  // `out` is meaningful only when true comes back. A wrong element can leave it partly filled,
  // which is why callers build into a local list and return on false without looking at it.
  if (IndexArg(args, 1) != ARRAY_INDEX_NONE) {
    ZRError("Can't currently set an individual element of the %s property", property);
    return false;
  }
  const RValue& v = args[0];
  // The kind is tested before pRefArray is read, because that field is only meaningful for an
  // array value.
  if (RValue_Kind(v) != VALUE_ARRAY || v.pRefArray == nullptr) return false;
  const RefCountedArray* a = v.pRefArray;
  // An empty array may have no storage and is accepted: it yields an empty list, which clears the
  // property. Only a positive length without storage is refused.
  if (a->length > 0 && a->items == nullptr) {
    ZRError("Invalid array passed to %s property", property);
    return false;
  }
  out->clear();
  for (int32_t i = 0; i < a->length; ++i) {
    const RValue& e = a->items[i];
    // The kind check is what justifies the static_cast below, so `kind` and T have to name the
    // same class at each call. The tests run in order: value kind, null pointer, then the object's
    // own kind.
    if (RValue_Kind(e) != VALUE_OBJECT || e.pObj == nullptr || e.pObj->m_objectKind != kind) {
      // `badEntry` is used as the format with the index as its argument. A text without %d is fine
      // too, as the keyframes message shows; the index is then ignored.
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
  // The unsigned compare rejects negative values with the same test: -1 becomes 4294967295, which
  // is not below 3. The accepted modes are 0, 1 and 2.
  if (static_cast<uint32_t>(v) < 3u) {
    Self<CSequence>(self)->loopmode = v;
    Sequence_NoteChange();
  } else
    Warn("Trying to set loopmode property of sequence to out-of-bounds value %f\n", ZRGetReal(args, 0));
}
void G_SeqSpeed(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->playbackSpeed);
}
void S_SeqSpeed(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CSequence>(self)->playbackSpeed = static_cast<float>(ZRGetReal(args, 0));
  Sequence_NoteChange();
}
void G_SeqSpeedType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->playbackSpeedType);
}
void S_SeqSpeedType(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const int32_t v = ZRGetInt32(args, 0);
  // As with loopmode, the cast folds both bounds into one compare; only 0 and 1 pass.
  if (static_cast<uint32_t>(v) < 2u) {
    Self<CSequence>(self)->playbackSpeedType = v;
    Sequence_NoteChange();
  } else
    Warn("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n", ZRGetReal(args, 0));
}
// Marks the stores of the parameter tracks below `first` (through links) changed.
void MarkStoresOfParameterTracks(CSequenceBaseTrack* first) {
  // Walks the siblings in a loop and goes down by recursion. It descends below tracks that are not
  // parameter tracks too, since a parameter track may sit under any of them. A store that several
  // tracks link to is marked once for each of them.
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next) {
    if (t->IsParameter())
      if (CKeyFrameStore* store = t->GetLinkedKeyframeStore()) store->MarkChanged();
    MarkStoresOfParameterTracks(t->tracks);
  }
}
void G_SeqLength(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->length);
}
void S_SeqLength(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  // A negative length is stored as 0, so writing -5 reads back as 0. The new length is in place
  // before the stores are marked, so samples built afterwards see the new end.
  const float v = static_cast<float>(ZRGetReal(args, 0));
  auto* s = Self<CSequence>(self);
  s->length = v < 0 ? 0 : v;
  // The samples of a stretched last keyframe reach the sequence's end: every
  // parameter track of the sequence builds its samples again.
  MarkStoresOfParameterTracks(s->tracks);
  Sequence_NoteChange();
}
void G_SeqXOrigin(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->xorigin);
}
void S_SeqXOrigin(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CSequence>(self)->xorigin = static_cast<float>(ZRGetReal(args, 0));
  Sequence_NoteChange();
}
void G_SeqYOrigin(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->yorigin);
}
void S_SeqYOrigin(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CSequence>(self)->yorigin = static_cast<float>(ZRGetReal(args, 0));
  Sequence_NoteChange();
}
void G_SeqVolume(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequence>(self)->volume);
}
void S_SeqVolume(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const float v = static_cast<float>(ZRGetReal(args, 0));
  // Written as `v > 0 ? v : 0`, the test turns a NaN into 0 as well as a negative number, because
  // every comparison with NaN is false.
  Self<CSequence>(self)->volume = v > 0 ? v : 0;
  Sequence_NoteChange();
}

// Reads the keyframes of a store as a whole; an indexed read is an error here. A missing store
// reads as -1 rather than as an empty array, so a script can tell "no store" from "no keyframes".
void ReadStore(RValue& r, RValue* args, CKeyFrameStore* store) {
  if (!Plain(args, 0)) return;
  if (store == nullptr) {
    SetReal(r, -1);
    return;
  }
  SequenceObjects_ToArray(&r, store->keyframes);
}
// Common setter for the message, moment, track and store keyframes. `missing` is the error text
// for a null store, which lets tracks report their own wording.
void WriteStore(RValue* args, CKeyFrameStore* store, const char* missing = "Sequence data is corrupted") {
  // ArrayOf makes the same test, but it has to come before the store check here: an indexed write
  // is then reported as such even when the store is missing.
  if (IndexArg(args, 1) != ARRAY_INDEX_NONE) {
    ZRError("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (store == nullptr) {
    ZRError("%s", missing);
    return;
  }
  std::vector<Keyframe*> list;
  if (!ArrayOf(args, OBJECT_KIND_KEYFRAME, "keyframes", "Invalid value found in keyframe array passed to keyframes property",
               &list))
    return;
  // Reached only after each entry proved to be a keyframe, so the store never receives part of a
  // bad array. An empty array empties the store. The list is moved and must not be used
  // afterwards.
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

// Copies the linked siblings into a vector so that they can be counted and reached by index. The
// vector is a snapshot: relinking tracks later doesn't alter it.
std::vector<CSequenceBaseTrack*> TrackList(CSequenceBaseTrack* first) {
  std::vector<CSequenceBaseTrack*> list;
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next) list.push_back(t);
  return list;
}

// Shared by sequences and tracks for their direct children; deeper tracks are not included. The
// index follows the linked order, so index 0 is `first`.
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
  // This checks kinds and nothing else; the rules about where a track may stand follow below. No
  // link is changed in this function, so callers can refuse the write with the old list intact.
  if (!ArrayOf(args, OBJECT_KIND_SEQUENCE_TRACK, "tracks", "Entry %d in array passed to tracks property is not a track",
               list))
    return false;
  for (size_t i = 0; i < list->size(); ++i) {
    CSequenceBaseTrack* t = (*list)[i];
    bool twice = false;
    // Compares with the entries before it, so in [A, B, A] the error names entry 2, the repeat,
    // and not entry 0. The cost grows with the square of the array length.
    for (size_t j = 0; j < i; ++j) twice = twice || (*list)[j] == t;
    // A track already in the list of this same owner is allowed, since a script often reads the
    // tracks, changes the array and writes it back. The caller must empty the old list before it
    // links the new one.
    if (twice || (t->listOwner != nullptr && t->listOwner != owner)) {
      ZRError("Entry %d in array passed to tracks property is already in a track list", static_cast<int32_t>(i));
      return false;
    }
    // Only a track can end up below itself, so a sequence as owner skips this. The walk starts at
    // the owner itself and goes up: with A over B, giving A or B to B is refused. Such a loop
    // would make recursive walks like MarkStoresOfParameterTracks run without end.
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
  // The old tracks are dropped only after the whole array has passed, so a bad entry leaves the
  // sequence as it was.
  if (!TracksFor(args, s, &list)) return;
  // Clearing must come before linking, because the new array may hold tracks that are still in
  // this list. Writing [A, B, C] then gives the list C, B, A, and index 0 reads C.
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
  // The subtype is derived from the name, so the two are updated together. Setting the name
  // without the next call would leave subType describing the old name.
  t->name = std::string(ZRGetString(args, 0));
  t->SetSubTypeFromName();
}
void G_TrackSubType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->subType);
}
void G_TrackTraits(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  // Traits are returned as a 32-bit integer and not as a real, unlike most numbers here. The
  // 64-bit field is cleared before the 32-bit one is written, so no old bits remain in the value.
  r.kind = VALUE_INT32;
  r.v64 = 0;
  r.v32 = Self<CSequenceBaseTrack>(self)->traits;
}
void S_TrackTraits(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CSequenceBaseTrack>(self)->traits = ZRGetInt32(args, 0);
  Sequence_NoteChange();
}
void G_TrackTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadTracks(r, args, Self<CSequenceBaseTrack>(self)->tracks);
}
void S_TrackTracks(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* t = Self<CSequenceBaseTrack>(self);
  std::vector<CSequenceBaseTrack*> list;
  // After this check the old children are unlinked one at a time from the front until none is
  // left, and only then are the new ones linked. A child that appears in both lists is thus free
  // before it is added again.
  if (!TracksFor(args, t, &list)) return;
  while (t->tracks != nullptr) Sequence_UnlinkTrack(t->tracks);
  // From the last to the first, each at the front: the list ends in array order.
  for (auto it = list.rbegin(); it != list.rend(); ++it) t->AddSubTrackFront(*it);
}
void G_TrackVisible(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->IsVisible() ? 1 : 0);
}
// The state is kept inverted as a tag: tag 1 present means not visible. Writing true removes the
// tag, and writing false adds one only if none is there, so repeated writes of false don't stack
// tags.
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
// Works like the visible setter but with tag 2, whose presence means disabled. The two tags are
// independent, so a track can be hidden and still enabled.
void S_TrackEnabled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* t = Self<CSequenceBaseTrack>(self);
  if (ZRGetBool(args, 0))
    t->RemoveTag(2);
  else if (t->FindTag(2) == nullptr)
    t->SetTag(new TrackTag(2));
}
// Tag 0 marks a linked track. There is no setter beside it, so a script can ask for the link but
// not change it through this property.
void G_TrackLinked(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->FindTag(0) != nullptr ? 1 : 0);
}
void G_TrackLinkedTrack(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  // A track without a link target reads as -1, so scripts must check the value before using it as
  // an object.
  CSequenceBaseTrack* linked = Self<CSequenceBaseTrack>(self)->GetLinkedTrack();
  if (linked != nullptr)
    SequenceValue_SetObject(&r, linked);
  else
    SetReal(r, -1);
}
// Follows links, so a linked track shows the keyframes of its target. The setter takes the same
// path, which means a write through one linked track is seen by all tracks that share the store.
void G_TrackKeyframes(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadStore(r, args, Self<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore());
}
void S_TrackKeyframes(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // A linked track's keyframes are those of the track its link chain ends at.
  WriteStore(args, Self<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore(), "Track data is corrupted");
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
  // The checked list replaces the channels as a whole and is moved, so it must not be read after
  // this line.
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
  // Stale samples are rebuilt before the channel is marked changed; samples that are up to date
  // are left alone, because a name has no part in them.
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
  // The samples depend on the type, so the old ones are thrown away here instead of being kept
  // until someone asks. The iterations setter does the same.
  c->samples.clear();
  c->MarkChanged();
}
void G_ChannelIterations(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CAnimCurveChannel>(self)->iterations);
}
void S_ChannelIterations(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* c = Self<CAnimCurveChannel>(self);
  // The number is stored as given, without a range check. Clearing the samples afterwards keeps
  // results of the old iteration count from being read.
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
  // Only points reach this call, because ArrayOf returned false for anything else. An empty array
  // leaves the channel without points.
  c->SetPoints(std::move(list));
  c->MarkChanged();
}

void G_PointPosx(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CCurvePoint>(self)->posx);
}
void S_PointPosx(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CCurvePoint>(self)->posx = static_cast<float>(ZRGetReal(args, 0));
  // The change is reported on the point itself, after the field is written, so whatever reacts to
  // it finds the new position.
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

// ---------------------------------------------------------------- track extras

void G_TrackInterpolation(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceBaseTrack>(self)->interpolation);
}
void S_TrackInterpolation(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const int32_t v = ZRGetInt32(args, 0);
  // Accepts 0 and 1 only; negative values wrap to large unsigned numbers and fail the same test. A
  // refused value is printed and the old one stays.
  if (static_cast<uint32_t>(v) < 2u) {
    Self<CSequenceBaseTrack>(self)->interpolation = v;
    Sequence_NoteChange();
  } else
    Warn("Trying to set interpolation property of track to out-of-bounds value %f\n", ZRGetReal(args, 0));
}

// Looks at direct children only and returns the first match, or null. If several children share a
// type, the mask and subject properties see the one nearest the front.
CSequenceBaseTrack* SubTrackOfType(const CSequenceBaseTrack* t, int32_t type) {
  for (CSequenceBaseTrack* s = t->tracks; s != nullptr; s = s->next)
    if (s->type == type) return s;
  return nullptr;
}
// Gives the child track itself, so a script that changes the result changes the clip mask's child.
// No child of that type reads as -1.
void ReadSubTrack(RValue& r, RValue* args, const CSequenceBaseTrack* t, int32_t type) {
  if (!Plain(args, 0)) return;
  if (CSequenceBaseTrack* s = SubTrackOfType(t, type))
    SequenceValue_SetObject(&r, s);
  else
    SetReal(r, -1);
}
// The first sub-track of a type is replaced in place by `sub`, or `sub` goes to the front.
void SetSubTrackOfType(CSequenceBaseTrack* t, CSequenceBaseTrack* sub, int32_t type) {
  CSequenceBaseTrack* old = SubTrackOfType(t, type);
  // Writing back the current sub-track does nothing. Without this test the track would be unlinked
  // first and then its stale neighbours used for the replacement.
  if (old == sub) return;
  // `sub` leaves its old list before any neighbour of `old` is read. It may stand right beside
  // `old` in this very list, and `old->prev` or `old->next` would then still point to `sub` and
  // link it to itself.
  if (sub->listOwner != nullptr) Sequence_UnlinkTrack(sub);
  if (old == nullptr) {
    t->AddSubTrackFront(sub);
    return;
  }
  // The new track takes over both neighbours of the old one, so the order of the others holds:
  // with X, old, Y the result is X, sub, Y.
  sub->prev = old->prev;
  sub->next = old->next;
  // The end pointers need care: if `old` was first, the head of the list moves to `sub`, and if it
  // was last, lastTrack does. With a single child both apply.
  if (old->prev != nullptr) old->prev->next = sub; else t->tracks = sub;
  if (old->next != nullptr) old->next->prev = sub; else t->lastTrack = sub;
  sub->parent = t;
  sub->listOwner = t;
  // The replaced track is fully detached. Clearing listOwner matters most, since TracksFor refuses
  // a track whose owner is another list.
  old->prev = old->next = nullptr;
  old->parent = nullptr;
  old->listOwner = nullptr;
  // `t` now refers to `sub` through raw links set by hand, so the collector is told here. The
  // branch that adds at the front leaves through AddSubTrackFront and doesn't reach this line.
  ObjectGC_Barrier(t, sub);
  Sequence_NoteChange();
}
void WriteSubTrack(RValue* args, CSequenceBaseTrack* t, int32_t type, const char* error) {
  if (!Plain(args, 1)) return;
  const RValue& v = args[0];
  CSequenceBaseTrack* sub = nullptr;
  if (RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_SEQUENCE_TRACK)
    sub = static_cast<CSequenceBaseTrack*>(v.pObj);
  // Three ways to fail share one error: no track given, a track of another type, or the clip mask
  // track itself. Nothing has been linked or unlinked at this point.
  if (sub == nullptr || sub->type != type || sub == t) {
    ZRError("%s", error);
    return;
  }
  SetSubTrackOfType(t, sub, type);
}
void G_TrackMask(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadSubTrack(r, args, Self<CSequenceBaseTrack>(self), kTrackClipMaskMask);
}
void S_TrackMask(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteSubTrack(args, Self<CSequenceBaseTrack>(self), kTrackClipMaskMask, "Attempting to set mask track to an invalid value");
}
void G_TrackSubject(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadSubTrack(r, args, Self<CSequenceBaseTrack>(self), kTrackClipMaskSubject);
}
void S_TrackSubject(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteSubTrack(args, Self<CSequenceBaseTrack>(self), kTrackClipMaskSubject,
                "Attempting to set subject track to an invalid value");
}

// ---------------------------------------------------------------- keyframes

void G_KfFrame(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<Keyframe>(self)->frame);
}
void S_KfFrame(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  // Frame and length are stored as single floats without a range check, so a large or finely
  // divided number may read back slightly rounded.
  Self<Keyframe>(self)->frame = static_cast<float>(ZRGetReal(args, 0));
  Self<Keyframe>(self)->MarkChanged();
}
void G_KfLength(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<Keyframe>(self)->length);
}
void S_KfLength(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<Keyframe>(self)->length = static_cast<float>(ZRGetReal(args, 0));
  Self<Keyframe>(self)->MarkChanged();
}
void G_KfStretch(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<Keyframe>(self)->stretch ? 1 : 0);
}
void S_KfStretch(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<Keyframe>(self)->stretch = ZRGetBool(args, 0);
  Self<Keyframe>(self)->MarkChanged();
}
void G_KfDisabled(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<Keyframe>(self)->disabled ? 1 : 0);
}
void S_KfDisabled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<Keyframe>(self)->disabled = ZRGetBool(args, 0);
  Self<Keyframe>(self)->MarkChanged();
}
// The keys of a keyframe in slot order.
std::vector<CTrackKey*> SlotKeys(const Keyframe* kf) {
  std::vector<CTrackKey*> keys;
  // A map without storage counts as empty. Checking `entries` first keeps the loop from reading
  // through a null pointer whatever the capacity says.
  if (kf->channels.entries == nullptr) return keys;
  // Slots with hash 0 are unused and skipped, so the result is dense: with keys in slots 1 and 3
  // of 4 the list has 2 entries. The order follows the hash slots and not the order of insertion.
  for (int32_t i = 0; i < kf->channels.capacity; ++i)
    if (kf->channels.entries[i].hash != 0) keys.push_back(static_cast<CTrackKey*>(kf->channels.entries[i].value));
  return keys;
}
void G_KfChannels(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  std::vector<CTrackKey*> keys = SlotKeys(Self<Keyframe>(self));
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    // Only the whole read is ordered by channel number; an indexed read counts the occupied slots.
    // The sort is stable, so keys with equal channel numbers keep their slot order.
    std::stable_sort(keys.begin(), keys.end(), [](const CTrackKey* a, const CTrackKey* b) { return a->channel < b->channel; });
    SequenceObjects_ToArray(&r, keys);
  } else if (i < 0 || i >= static_cast<int32_t>(keys.size())) {
    ZRError("trying to access index %d from an array with %d elements", i, static_cast<int32_t>(keys.size()));
  } else {
    SequenceValue_SetObject(&r, keys[static_cast<size_t>(i)]);
  }
}
void S_KfChannels(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  auto* kf = Self<Keyframe>(self);
  std::vector<CTrackKey*> list;
  // The old map is destroyed only after all entries proved to be keys. An empty array passes and
  // leaves a fresh map with no keys.
  if (!ArrayOf(args, OBJECT_KIND_TRACK_KEY, "channels", "Entry %d in array passed to channels property is not an keyframe channel",
               &list))
    return;
  // The map is made again from one slot, as a keyframe's map is made.
  kf->channels.Destroy();
  kf->channels.Init(1);
  for (CTrackKey* key : list) {
    // The map key is the channel number the object holds at this moment, so channel has to be set
    // on a key before it is put into the array.
    IntHashMap_Insert(&kf->channels, key->channel, key);
    // The map stores plain pointers, so the collector must be told about each key that the
    // keyframe now refers to.
    ObjectGC_Barrier(kf, key);
  }
  kf->MarkChanged();
}

// ---------------------------------------------------------------- keyframe data

template <int32_t CTrackKey::*Field>
void G_KeyInt(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CTrackKey>(self)->*Field);
}
template <int32_t CTrackKey::*Field>
void S_KeyInt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  // The integer is stored as given, with no check that a resource of that index exists.
  Self<CTrackKey>(self)->*Field = ZRGetInt32(args, 0);
  Self<CTrackKey>(self)->MarkChanged();
}
// Takes away both forms of curve, the index into the curve manager and the embedded object. The
// three fields belong together: a leftover flag or pointer would take precedence over an index set
// later, as G_KeyCurve shows.
void ClearCurve(CTrackKey* key) {
  key->curve = -1;
  key->hasEmbeddedCurve = false;
  key->embeddedCurve = nullptr;
}
void G_KeyValue(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CTrackKey>(self)->value);
}
void S_KeyValue(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  key->value = static_cast<float>(ZRGetReal(args, 0));
  // A fixed value and a curve exclude each other, so writing the value drops the curve. To use
  // both steps, a script has to set the curve last.
  ClearCurve(key);
  key->MarkChanged();
}
void G_KeyBool(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CTrackKey>(self)->boolValue ? 1 : 0);
}
void S_KeyBool(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CTrackKey>(self)->boolValue = ZRGetBool(args, 0);
  Self<CTrackKey>(self)->MarkChanged();
}
void G_KeyText(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetText(r, Self<CTrackKey>(self)->text);
}
void S_KeyText(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CTrackKey>(self)->text = std::string(ZRGetString(args, 0));
  Self<CTrackKey>(self)->MarkChanged();
}
void G_KeyWrap(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CTrackKey>(self)->wrap ? 1 : 0);
}
void S_KeyWrap(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  Self<CTrackKey>(self)->wrap = ZRGetBool(args, 0);
  Self<CTrackKey>(self)->MarkChanged();
}
void SetInt32Value(RValue& r, int32_t v) {
  // Writes the 64-bit field first and the 32-bit one after it, so that the upper half of the value
  // is zero and not left over from an earlier use.
  r.kind = VALUE_INT32;
  r.v64 = 0;
  r.v32 = v;
}
// One integer holds both alignments: horizontal in the low 8 bits, vertical above them. For 0x0102
// this returns 2 and G_KeyAlignV returns 1.
void G_KeyAlignH(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetInt32Value(r, Self<CTrackKey>(self)->alignment & 0xFF);
}
void S_KeyAlignH(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  // Replaces the low byte and keeps everything above it. Writing 0 to 0x0102 gives 0x0100, so the
  // vertical part is untouched.
  key->alignment = (key->alignment & ~0xFF) | (ZRGetInt32(args, 0) & 0xFF);
  key->MarkChanged();
}
void G_KeyAlignV(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  // The shift is done unsigned so that zeros come in from the left; a signed shift of a negative
  // value could bring in ones.
  if (Plain(args, 0)) SetInt32Value(r, static_cast<int32_t>(static_cast<uint32_t>(Self<CTrackKey>(self)->alignment) >> 8));
}
void S_KeyAlignV(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  // The low byte stays and the new value goes into bits 8 to 15; higher bits become 0. Writing 2
  // to 0x0102 gives 0x0202.
  key->alignment = (key->alignment & 0xFF) | ((ZRGetInt32(args, 0) & 0xFF) << 8);
  key->MarkChanged();
}
void G_KeyCurve(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const auto* key = Self<CTrackKey>(self);
  // An embedded curve wins over the index. The pointer is tested along with the flag, so a set
  // flag without an object falls back to the manager.
  CAnimCurve* c = key->hasEmbeddedCurve && key->embeddedCurve != nullptr ? key->embeddedCurve
                                                                         : g_AnimCurveManager.GetCurve(key->curve);
  if (c != nullptr)
    SequenceValue_SetObject(&r, c);
  else
    SetReal(r, -1);
}
void S_KeyCurve(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  const RValue& v = args[0];
  if (RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_ANIMCURVE) {
    auto* c = static_cast<CAnimCurve*>(v.pObj);
    // The old curve is cleared before either branch sets the new one, so the key ends with an
    // index or an embedded curve but not both.
    ClearCurve(key);
    // A curve with index -1 has no number the key could store, so the object itself is embedded. A
    // curve with a number is referred to by that number.
    if (c->index == -1) {
      key->SetEmbeddedCurve(c);
    } else {
      key->curve = c->index;
      ObjectGC_Barrier(key, c);
    }
  } else {
    // An object of another kind is given the index -1 instead of being converted to a number, so
    // an unrelated object isn't mistaken for a curve index.
    const int32_t i = RValue_Kind(v) == VALUE_OBJECT ? -1 : ZRGetInt32(args, 0);
    CAnimCurve* c = g_AnimCurveManager.GetCurve(i);
    // The lookup comes before ClearCurve, so an invalid curve raises the error and leaves the
    // key's present curve in place.
    if (c == nullptr) {
      ZRError("Invalid curve passed to curve property of keyframe channel");
      return;
    }
    ClearCurve(key);
    key->curve = i;
    // The key stores just a number, but it depends on the curve object behind it, so the collector
    // is told about the object as well.
    ObjectGC_Barrier(key, c);
  }
  key->MarkChanged();
}
void G_KeyColour(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  const uint32_t c = Self<CTrackKey>(self)->colour;
  // The packed colour has alpha in the top byte and red in the lowest, while scripts see [alpha,
  // red, green, blue] from 0 to 1. For 0x80FF8040 the parts are about 0.502, 0.251, 0.502 and 1.
  const float parts[4] = {static_cast<float>((c >> 24) / 255.0), static_cast<float>((c & 0xFF) / 255.0),
                          static_cast<float>(((c >> 8) & 0xFF) / 255.0), static_cast<float>(((c >> 16) & 0xFF) / 255.0)};
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    RefCountedArray* a = Array_NewWithLength(4);
    for (int k = 0; k < 4; ++k) RValue_FromReal(&a->items[k], parts[k]);
    RValue_SetArray(&r, a);
  } else if (static_cast<uint32_t>(i) >= 4u) {
    ZRError("trying to access index %d from an array with 4 elements", i);
  } else {
    SetReal(r, parts[i]);
  }
}
void S_KeyColour(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  const RValue& v = args[0];
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefCountedArray* a = v.pRefArray;
    if (a == nullptr || a->length != 4 || a->items == nullptr) {
      ZRError("Invalid array passed to color property");
      return;
    }
    uint32_t b[4];
    // A part is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127. Only the
    // low 8 bits are kept, so parts are meant to lie between 0 and 1.
    for (int k = 0; k < 4; ++k) b[k] = static_cast<uint32_t>(static_cast<int64_t>(RValue_AsReal(&a->items[k]) * 255.0)) & 0xFFu;
    // Puts script order back into storage order, the reverse of G_KeyColour. [1, 1, 0.5, 0] has
    // the bytes 255, 255, 127 and 0 and becomes 0xFF007FFF.
    key->colour = (b[0] << 24) | b[1] | (b[2] << 8) | (b[3] << 16);
  } else {
    // An integer is stored bit for bit, so it must already have red in the lowest byte. Node
    // colours read an integer the other way round, with blue lowest.
    key->colour = static_cast<uint32_t>(ZRGetInt32(args, 0));
  }
  // As with a real value, a fixed colour replaces a curve. The array error returns before this
  // line, so a bad array costs the key neither its colour nor its curve.
  ClearCurve(key);
  key->MarkChanged();
}
void G_KeySequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  // The key holds a sequence index, and the object is looked up on each read. An index that no
  // longer finds a sequence reads as -1.
  if (CSequence* s = g_SequenceManager.GetSequence(Self<CTrackKey>(self)->index))
    SequenceValue_SetObject(&r, s);
  else
    SetReal(r, -1);
}
void S_KeySequence(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* key = Self<CTrackKey>(self);
  const RValue& v = args[0];
  CSequence* s = nullptr;
  // For an object value only its own kind decides; it isn't tried as a number. Other values are
  // taken as a sequence index and looked up, so both ways end in a sequence or null.
  if (RValue_Kind(v) == VALUE_OBJECT)
    s = v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(v.pObj) : nullptr;
  else
    s = g_SequenceManager.GetSequence(ZRGetInt32(args, 0));
  if (s == nullptr) {
    ZRError("Invalid sequence passed to sequence property of keyframe channel");
    return;
  }
  // Only the index is kept in the key. The barrier after it reports the object itself, because the
  // collector can't see it through a plain number.
  key->index = s->index;
  ObjectGC_Barrier(key, s);
  key->MarkChanged();
}
void G_KeyEvents(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  const auto& events = Self<CTrackKey>(self)->events;
  const int32_t i = IndexArg(args, 0);
  const int32_t n = static_cast<int32_t>(events.size());
  if (i == ARRAY_INDEX_NONE) {
    RefCountedArray* a = Array_NewWithLength(n);
    // Entries are strings and not objects, so no barrier is needed here as there is in
    // SequenceObjects_ToArrayList. An absent event name appears as an empty string.
    for (int32_t k = 0; k < n; ++k) SetText(a->items[k], events[static_cast<size_t>(k)]);
    RValue_SetArray(&r, a);
  } else if (i < 0 || i >= n) {
    ZRError("Trying to access entry %d in an array with %d elements", i, n);
  } else {
    SetText(r, events[static_cast<size_t>(i)]);
  }
}
void S_KeyEvents(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (IndexArg(args, 1) != ARRAY_INDEX_NONE) {
    ZRError("Can't currently set an individual element of the events property");
    return;
  }
  const RValue& v = args[0];
  // A value that is no array is ignored without an error, the same as ArrayOf does for object
  // arrays.
  if (RValue_Kind(v) != VALUE_ARRAY || v.pRefArray == nullptr) return;
  const RefCountedArray* a = v.pRefArray;
  if (a->length > 0 && a->items == nullptr) {
    ZRError("Invalid array passed to events property");
    return;
  }
  // The names are gathered in a local list, and the key is changed only after the last one passed.
  // In ["a", 5] entry 1 raises the error and the old events stay.
  std::vector<std::optional<std::string>> texts;
  for (int32_t k = 0; k < a->length; ++k) {
    const RValue& e = a->items[k];
    if (RValue_Kind(e) != VALUE_STRING) {
      ZRError("Entry %d in array passed to events property is not a string", k);
      return;
    }
    // The array's storage is a run of RValues just like an argument list, so the argument reader
    // can be used on it with `k` as the position. The text is copied into the new list.
    texts.emplace_back(std::string(ZRGetString(a->items, k)));
  }
  // An empty array gets here with an empty list and so removes all events from the key.
  Self<CTrackKey>(self)->events = std::move(texts);
  Self<CTrackKey>(self)->MarkChanged();
}

// ---------------------------------------------------------------- sequence instances

void G_InstSequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const auto* si = Self<CSequenceInstance>(self);
  if (CSequence* s = g_SequenceManager.GetSequence(si->sequence))
    SequenceValue_SetObject(&r, s);
  else
    SetReal(r, si->sequence);
}
void S_InstSequence(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* si = Self<CSequenceInstance>(self);
  const RValue& v = args[0];
  CSequence* s = nullptr;
  if (RValue_Kind(v) == VALUE_OBJECT) {
    if (v.pObj == nullptr) {
      // Bad input to this property is printed on the console and then dropped, without ZRError.
      // The instance goes on with the sequence it had.
      if (g_MainConsole != nullptr) g_MainConsole->Output("sequence property - invalid sequence specified\n");
      return;
    }
    if (v.pObj->m_objectKind != OBJECT_KIND_SEQUENCE) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("sequence property - specified object is not a sequence\n");
      return;
    }
    // The null and kind tests above must come first, since the cast itself checks nothing.
    s = static_cast<CSequence*>(v.pObj);
  } else {
    s = g_SequenceManager.GetSequence(ZRGetInt32(args, 0));
    if (s == nullptr) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("sequence property - specified sequence does not exist\n");
      return;
    }
  }
  // The instance keeps the index, so later reads look the sequence up again. Head position and
  // direction are not reset by this write.
  si->sequence = s->index;
  ObjectGC_Barrier(si, s);
  if (g_MainConsole != nullptr) g_MainConsole->Output("setting sequence ID %d!!!\n", s->index);
}
void G_InstHead(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->headPosition);
}
void S_InstHead(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  auto* si = Self<CSequenceInstance>(self);
  float p = static_cast<float>(ZRGetReal(args, 0));
  // The negated test catches NaN as well as negative numbers, because a comparison with NaN is
  // false; both become 0.
  if (!(p >= 0)) p = 0;
  // The upper bound applies only when the sequence exists; with an unknown sequence the position
  // is kept as given. For a length of 60, writing 75 stores 60.
  if (const CSequence* s = g_SequenceManager.GetSequence(si->sequence); s != nullptr && p > s->length) p = s->length;
  // Both positions are set to the same value, so the jump doesn't look like a stretch of playback
  // between the last position and the new one.
  si->headPosition = si->lastHeadPosition = p;
}
void G_InstDirection(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->headDirection);
}
void S_InstDirection(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  // Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero and NaN meet neither test and leave
  // the direction unchanged, so this can't be used to stop playback.
  const double v = ZRGetReal(args, 0);
  if (v > 0) Self<CSequenceInstance>(self)->headDirection = 1;
  if (v < 0) Self<CSequenceInstance>(self)->headDirection = -1;
}
void G_InstSpeedScale(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->speedScale);
}
void S_InstSpeedScale(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 1)) Self<CSequenceInstance>(self)->speedScale = static_cast<float>(ZRGetReal(args, 0));
}
void G_InstVolume(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->volume);
}
void S_InstVolume(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  const float v = static_cast<float>(ZRGetReal(args, 0));
  // Negative volumes are stored as 0. There is no upper bound, so values above 1 are kept.
  Self<CSequenceInstance>(self)->volume = v < 0 ? 0 : v;
}
void G_InstPaused(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->paused ? 1 : 0);
}
void G_InstFinished(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Self<CSequenceInstance>(self)->finished ? 1 : 0);
}
// Copies the linked nodes into a list to count them, then answers like ReadTracks. Serves the top
// level of an instance and the children of a node; deeper levels are reached through each node's
// own activeTracks.
void ReadNodes(RValue& r, RValue* args, TrackEvalNode* first) {
  std::vector<TrackEvalNode*> list;
  for (TrackEvalNode* n = first; n != nullptr; n = n->next) list.push_back(n);
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    SequenceObjects_ToArray(&r, list);
  } else if (i < 0 || i >= static_cast<int32_t>(list.size())) {
    ZRError("trying to access index %d from an array with %d elements", i, static_cast<int32_t>(list.size()));
  } else {
    SequenceValue_SetObject(&r, list[static_cast<size_t>(i)]);
  }
}
void G_InstActiveTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadNodes(r, args, Self<CSequenceInstance>(self)->activeTracks);
}
bool PlaysInstance(const CLayerElement* e, int32_t index) {
  // The order of the tests matters: the element's kind has to be known before it is cast to a
  // sequence element and its instance id is read.
  return e != nullptr && e->m_kind == kLayerElementSequence &&
         static_cast<const CLayerSequenceElement*>(e)->m_instanceId == index;
}
// This getter also writes: it keeps the id it finds in the instance, so that the next read can
// usually skip the search.
void G_InstElementID(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  auto* si = Self<CSequenceInstance>(self);
  CRoom* room = g_RunRoom;
  int32_t found = -1;
  if (room != nullptr) {
    // The remembered id is trusted only after the element was looked up again and still plays this
    // instance. The element may be gone, or its id may stand for something else by now.
    if (si->elementID >= 0 && PlaysInstance(Layer_FindElement(room, si->elementID, nullptr), si->index)) {
      found = si->elementID;
    } else {
      // Full search over layers and elements. The `break` leaves only the inner loop; the outer
      // one ends through its `found < 0` test.
      for (CLayer* l = room->m_layersFirst; l != nullptr && found < 0; l = l->m_next)
        for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next)
          if (PlaysInstance(e, si->index)) {
            found = e->m_id;
            break;
          }
    }
  }
  // Without a room or a match this stores -1, which drops the old id and sends the next read to
  // the full search.
  si->elementID = found;
  SetReal(r, found);
}
// The value belongs to the current event and not to the instance, so `self` is unused and all
// instances read the same.
void G_InstAsyncLoad(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, g_BuiltinEventState.asyncLoad);
}
void G_InstEventData(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, g_BuiltinEventState.eventData);
}

// ---------------------------------------------------------------- evaluation nodes

TrackEvalNode* Node(CInstance* self) { return Self<TrackEvalNode>(self); }

// Starts from the identity so that nothing of the old matrix is left, then builds it from the
// node's fields. A matrix that a script wrote by hand is lost as soon as one of the transform
// fields is written.
void Rebuild(TrackEvalNode* n) {
  std::memcpy(n->matrix, kSequenceIdentity, sizeof n->matrix);
  Sequence_BuildNodeTransform(n->matrix, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
}

template <float TrackEvalNode::*Field>
void G_NodeFloat(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (Plain(args, 0)) SetReal(r, Node(self)->*Field);
}
// Transform values: the matrix is rebuilt; `flag` marks an origin set by the script.
template <float TrackEvalNode::*Field, int32_t Bit, uint8_t Flag>
void S_NodeTransform(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  TrackEvalNode* n = Node(self);
  n->*Field = static_cast<float>(ZRGetReal(args, 0));
  // The field must be stored before the rebuild, since Rebuild reads all transform fields from the
  // node.
  Rebuild(n);
  // Bit marks the value as set by the script. Related fields can share one bit: posx and posy both
  // use 14, so writing only posx marks the position as a whole.
  n->scriptMask |= uint64_t{1} << Bit;
  n->overrideFlags |= Flag;
}
// For values that take no part in the matrix, such as gain or image speed. It differs from
// S_NodeTransform only in leaving out the rebuild; a field used by Rebuild must not be bound to
// this one.
template <float TrackEvalNode::*Field, int32_t Bit, uint8_t Flag>
void S_NodeNumber(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  TrackEvalNode* n = Node(self);
  n->*Field = static_cast<float>(ZRGetReal(args, 0));
  n->scriptMask |= uint64_t{1} << Bit;
  // Flag is 0 for most of the rows that use this setter, and then the line changes nothing.
  n->overrideFlags |= Flag;
}
// Bits 8, 14 and 15 are those of rotation, position and scale in kEvalNodeProperties, because a
// matrix covers all three. If a bit changes in that table, it has to change here too.
constexpr uint64_t kMatrixBits = (uint64_t{1} << 8) | (uint64_t{1} << 14) | (uint64_t{1} << 15);
void G_NodeMatrix(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  const TrackEvalNode* n = Node(self);
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    RefCountedArray* a = Array_NewWithLength(16);
    for (int k = 0; k < 16; ++k) RValue_FromReal(&a->items[k], n->matrix[k]);
    RValue_SetArray(&r, a);
  } else if (static_cast<uint32_t>(i) >= 16u) {
    ZRError("trying to access index %d from an array with 16 elements", i);
  } else {
    SetReal(r, n->matrix[i]);
  }
}
void S_NodeMatrix(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  TrackEvalNode* n = Node(self);
  // Unlike the object arrays, the matrix can be written one entry at a time, so the index selects
  // between two ways of writing.
  const int32_t i = IndexArg(args, 1);
  if (i == ARRAY_INDEX_NONE) {
    const RValue& v = args[0];
    // Length and storage are checked before the first entry is copied, so a wrong array leaves the
    // matrix untouched. The length must be exactly 16.
    if (RValue_Kind(v) != VALUE_ARRAY || v.pRefArray == nullptr || v.pRefArray->length != 16 ||
        v.pRefArray->items == nullptr) {
      ZRError("Invalid array passed to matrix property");
      return;
    }
    for (int k = 0; k < 16; ++k) n->matrix[k] = static_cast<float>(RValue_AsReal(&v.pRefArray->items[k]));
  } else if (static_cast<uint32_t>(i) >= 16u) {
    ZRError("Trying to access index %d from an array with 16 elements", i);
    return;
  } else {
    n->matrix[i] = static_cast<float>(ZRGetReal(args, 0));
  }
  // Both ways of writing get here, the errors don't. The position, scale and rotation fields are
  // not derived back from the matrix and still read as before.
  n->scriptMask |= kMatrixBits;
}
// Node colours are stored r, g, b, a and shown [alpha, red, green, blue].
void ReadNodeColour(RValue& r, RValue* args, const float* rgba) {
  const float parts[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
  const int32_t i = IndexArg(args, 0);
  if (i == ARRAY_INDEX_NONE) {
    RefCountedArray* a = Array_NewWithLength(4);
    for (int k = 0; k < 4; ++k) RValue_FromReal(&a->items[k], parts[k]);
    RValue_SetArray(&r, a);
  } else if (static_cast<uint32_t>(i) >= 4u) {
    ZRError("trying to access index %d from an array with 4 elements", i);
  } else {
    SetReal(r, parts[i]);
  }
}
void WriteNodeColour(RValue* args, TrackEvalNode* n, float* rgba, int32_t bit, const char* error) {
  const int32_t i = IndexArg(args, 1);
  // Maps the script's index to the stored place: alpha, index 0, goes to place 3, and red, index
  // 1, to place 0. It is the reverse of the order built in ReadNodeColour, and the two have to
  // agree.
  static const int kSlot[4] = {3, 0, 1, 2};
  if (i != ARRAY_INDEX_NONE) {
    if (static_cast<uint32_t>(i) >= 4u) {
      ZRError("Trying to access index %d from an array with 4 elements", i);
      return;
    }
    rgba[kSlot[i]] = static_cast<float>(ZRGetReal(args, 0));  // one component: not marked
    return;
  }
  const RValue& v = args[0];
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefCountedArray* a = v.pRefArray;
    if (a == nullptr || a->length != 4 || a->items == nullptr) {
      ZRError("%s", error);
      return;
    }
    for (int k = 0; k < 4; ++k) rgba[kSlot[k]] = static_cast<float>(RValue_AsReal(&a->items[k]));
  } else {
    // An integer is read with alpha in the top byte, then red, green and blue. 0x80FF0000 gives an
    // alpha of about 0.502, red 1, and green and blue 0.
    const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 0));
    rgba[3] = static_cast<float>((c >> 24) / 255.0);
    rgba[0] = static_cast<float>(((c >> 16) & 0xFF) / 255.0);
    rgba[1] = static_cast<float>(((c >> 8) & 0xFF) / 255.0);
    rgba[2] = static_cast<float>((c & 0xFF) / 255.0);
  }
  // Reached after a whole colour was written, from an array or an integer. The bit comes from the
  // caller, 10 for multiply and 9 for add, since both colours share this function.
  n->scriptMask |= uint64_t{1} << bit;
}
void G_NodeMultiply(RValue& r, CInstance* self, CInstance*, int, RValue* args) { ReadNodeColour(r, args, Node(self)->colormultiply); }
void S_NodeMultiply(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteNodeColour(args, Node(self), Node(self)->colormultiply, 10, "Invalid array passed to colorMultiply property");
}
void G_NodeAdd(RValue& r, CInstance* self, CInstance*, int, RValue* args) { ReadNodeColour(r, args, Node(self)->coloradd); }
void S_NodeAdd(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteNodeColour(args, Node(self), Node(self)->coloradd, 9, "Invalid array passed to colorAdd property");
}
// A node without a track counts as type -1, so that the typed accessors below fall to their
// default instead of reading through a null track.
int32_t NodeTrackType(const TrackEvalNode* n) { return n->track != nullptr ? n->track->type : -1; }
// The field is shown only if the node plays a track of the fitting type; otherwise the default
// given in the table is returned, -4 for instanceID and -1 for the others.
template <int32_t TrackEvalNode::*Field, int32_t Type, int32_t Default>
void G_NodeRef(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const TrackEvalNode* n = Node(self);
  SetReal(r, NodeTrackType(n) == Type ? n->*Field : Default);
}
void G_NodeSequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const TrackEvalNode* n = Node(self);
  if (NodeTrackType(n) == kTrackSequence && n->sequence != nullptr)
    SequenceValue_SetObject(&r, n->sequence);
  else
    SetReal(r, -1);
}
template <float TrackEvalNode::*Field>
void G_NodeText(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const TrackEvalNode* n = Node(self);
  // On nodes of other track types the text properties read as -1, and the matching setter ignores
  // writes to them without an error.
  SetReal(r, NodeTrackType(n) == kTrackText ? n->*Field : -1.0f);
}
template <float TrackEvalNode::*Field, int32_t Bit>
void S_NodeText(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  TrackEvalNode* n = Node(self);
  if (NodeTrackType(n) != kTrackText) return;
  n->*Field = static_cast<float>(ZRGetReal(args, 0));
  n->scriptMask |= uint64_t{1} << Bit;
}
template <float TextEffectValues::*Field>
void G_FxNumber(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const TrackEvalNode* n = Node(self);
  // Effect values live in a separate block that a node may not have. Reading doesn't create it: a
  // node without the block, or not of a text track, gives 0.
  SetReal(r, NodeTrackType(n) == kTrackText && n->textEffects != nullptr ? n->textEffects->*Field : 0.0f);
}
template <float TextEffectValues::*Field, int32_t Bit>
void S_FxNumber(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  TrackEvalNode* n = Node(self);
  if (NodeTrackType(n) != kTrackText) return;
  // Effects() is used here and not the textEffects pointer, which may still be null before the
  // first write. The type test above keeps nodes of other tracks from getting that far.
  n->Effects()->*Field = static_cast<float>(ZRGetReal(args, 0));
  n->scriptMask |= uint64_t{1} << Bit;
}
template <bool TextEffectValues::*Field>
void G_FxFlag(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  const TrackEvalNode* n = Node(self);
  SetReal(r, NodeTrackType(n) == kTrackText && n->textEffects != nullptr && n->textEffects->*Field ? 1 : 0);
}
template <bool TextEffectValues::*Field>
void S_FxFlag(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 1)) return;
  TrackEvalNode* n = Node(self);
  if (NodeTrackType(n) != kTrackText) return;
  n->Effects()->*Field = ZRGetBool(args, 0);
}
template <uint32_t TextEffectValues::*Colour, float TextEffectValues::*Alpha>
void G_FxColour(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  const TrackEvalNode* n = Node(self);
  const int32_t i = IndexArg(args, 0);
  float parts[4] = {0, 0, 0, 0};
  if (NodeTrackType(n) == kTrackText && n->textEffects != nullptr) {
    // Effect colours are kept in two parts: three bytes with red lowest, and alpha apart as a
    // float. The script still sees one array [alpha, red, green, blue]; without an effect block
    // all four are 0.
    const uint32_t c = n->textEffects->*Colour;
    parts[0] = n->textEffects->*Alpha;
    for (int k = 0; k < 3; ++k) parts[k + 1] = static_cast<float>(((c >> (8 * k)) & 0xFF) / 255.0);
  }
  if (i == ARRAY_INDEX_NONE) {
    RefCountedArray* a = Array_NewWithLength(4);
    for (int k = 0; k < 4; ++k) RValue_FromReal(&a->items[k], parts[k]);
    RValue_SetArray(&r, a);
  } else if (static_cast<uint32_t>(i) >= 4u) {
    ZRError("trying to access index %d from an array with 4 elements", i);
  } else {
    SetReal(r, parts[i]);
  }
}
template <uint32_t TextEffectValues::*Colour, float TextEffectValues::*Alpha, int32_t Bit>
void S_FxColour(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  TrackEvalNode* n = Node(self);
  // Nodes of other track types leave before the index is even looked at, so a bad index on them
  // raises no error.
  if (NodeTrackType(n) != kTrackText) return;
  const int32_t i = IndexArg(args, 1);
  const RValue& v = args[0];
  if (i != ARRAY_INDEX_NONE) {
    if (static_cast<uint32_t>(i) >= 4u) {
      ZRError("Trying to access index %d from an array with 4 elements", i);
      return;
    }
    TextEffectValues* fx = n->Effects();
    if (i == 0) {
      fx->*Alpha = static_cast<float>(ZRGetReal(args, 0));
    } else {
      const uint32_t b = static_cast<uint32_t>(static_cast<int64_t>(ZRGetReal(args, 0) * 255.0)) & 0xFFu;
      // Index 1, 2 and 3 map to the shifts 0, 8 and 16. Writing 0.5 at index 3 to 0x0000FF puts
      // 127 into the top of the three bytes and gives 0x7F00FF.
      const int shift = 8 * (i - 1);
      fx->*Colour = (fx->*Colour & ~(0xFFu << shift)) | (b << shift);
    }
    n->scriptMask |= uint64_t{1} << Bit;
    return;
  }
  // Colour and alpha are worked out in locals first. A bad array returns before Effects() is
  // called, so the node's effect values remain as they were.
  uint32_t packed;
  float alpha;
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefCountedArray* a = v.pRefArray;
    if (a == nullptr || a->length != 4 || a->items == nullptr) {
      ZRError("Invalid array passed to colorMultiply property");
      return;
    }
    alpha = static_cast<float>(RValue_AsReal(&a->items[0]));
    packed = 0;
    for (int k = 0; k < 3; ++k)
      packed |= (static_cast<uint32_t>(static_cast<int64_t>(RValue_AsReal(&a->items[k + 1]) * 255.0)) & 0xFFu) << (8 * k);
  } else {
    const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 0));
    alpha = static_cast<float>((c >> 24) / 255.0);
    // The integer has red in bits 16 to 23, but storage has red lowest, so red and blue change
    // places and green stays. 0x80FF8040 gives 0x4080FF and an alpha of about 0.502.
    packed = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
  }
  TextEffectValues* fx = n->Effects();
  fx->*Colour = packed;
  fx->*Alpha = alpha;
  n->scriptMask |= uint64_t{1} << Bit;
}
void G_NodeTrack(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  if (Node(self)->track != nullptr)
    SequenceValue_SetObject(&r, Node(self)->track);
  else
    SetReal(r, -1);
}
void G_NodeParent(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  if (!Plain(args, 0)) return;
  if (Node(self)->parent != nullptr)
    SequenceValue_SetObject(&r, Node(self)->parent);
  else
    SetReal(r, -1);
}
void G_NodeActiveTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  ReadNodes(r, args, Node(self)->activeTracks);
}

// ---------------------------------------------------------------- keyframe stores

void G_StoreKeyframes(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  // The store's own property also answers indexed reads, which the keyframes property of tracks
  // and sequences refuses in ReadStore.
  const auto* store = Self<CKeyFrameStore>(self);
  const int32_t i = IndexArg(args, 0);
  const int32_t n = store->KeyframeCount();
  if (i == ARRAY_INDEX_NONE) {
    SequenceObjects_ToArray(&r, store->keyframes);
  } else if (i < 0 || i >= n) {
    ZRError("trying to access index %d from an array with %d elements", i, n);
  } else {
    SequenceValue_SetObject(&r, store->keyframes[static_cast<size_t>(i)]);
  }
}
void S_StoreKeyframes(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  WriteStore(args, Self<CKeyFrameStore>(self));
}

}  // namespace

// A row is name, getter, setter. The functions cast `self` to CSequence, so this table must be
// given to sequences only.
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
// Counted by the compiler from the table, so a new row needs no other change here.
const int32_t kSequencePropertyCount = sizeof kSequenceProperties / sizeof kSequenceProperties[0];

// type, subType, linked and linkedTrack have no setter. subType still changes when the name is
// written, through S_TrackName.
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

// The rows common to the special track kinds, repeated from kTrackProperties because a table has
// to be one plain array. A property added to one of the two lists has to be added to the other as
// well.
#define SEQ_TRACK_COMMON                                                                              \
  {"type", G_TrackType, nullptr}, {"name", G_TrackName, S_TrackName}, {"subType", G_TrackSubType, nullptr}, \
      {"traits", G_TrackTraits, S_TrackTraits}, {"tracks", G_TrackTracks, S_TrackTracks},                   \
      {"visible", G_TrackVisible, S_TrackVisible}, {"enabled", G_TrackEnabled, S_TrackEnabled},             \
      {"linked", G_TrackLinked, nullptr}, {"linkedTrack", G_TrackLinkedTrack, nullptr},                     \
      {"keyframes", G_TrackKeyframes, S_TrackKeyframes}

const NativeProperty kParameterTrackProperties[] = {
    SEQ_TRACK_COMMON,
    {"interpolation", G_TrackInterpolation, S_TrackInterpolation},
};
const int32_t kParameterTrackPropertyCount = sizeof kParameterTrackProperties / sizeof kParameterTrackProperties[0];

// mask and subject have no fields of their own; both are found among the sub-tracks by type, so a
// write to them also changes what the tracks property shows.
const NativeProperty kClipMaskTrackProperties[] = {
    SEQ_TRACK_COMMON,
    {"mask", G_TrackMask, S_TrackMask},
    {"subject", G_TrackSubject, S_TrackSubject},
};
const int32_t kClipMaskTrackPropertyCount = sizeof kClipMaskTrackProperties / sizeof kClipMaskTrackProperties[0];
#undef SEQ_TRACK_COMMON

const NativeProperty kKeyframeProperties[] = {
    {"frame", G_KfFrame, S_KfFrame},          {"length", G_KfLength, S_KfLength},
    {"stretch", G_KfStretch, S_KfStretch},    {"disabled", G_KfDisabled, S_KfDisabled},
    {"channels", G_KfChannels, S_KfChannels},
};
const int32_t kKeyframePropertyCount = sizeof kKeyframeProperties / sizeof kKeyframeProperties[0];

namespace {
using KeyProps = std::vector<NativeProperty>;
constexpr NativeProperty kChannel{"channel", G_KeyInt<&CTrackKey::channel>, S_KeyInt<&CTrackKey::channel>};
// Most key kinds keep their resource number in the same `index` field. This gives that field the
// name that fits the kind, so spriteIndex and soundIndex use identical accessors.
constexpr NativeProperty kIndexAs(const char* name) {
  return {name, G_KeyInt<&CTrackKey::index>, S_KeyInt<&CTrackKey::index>};
}
const NativeProperty kKeyBase[] = {kChannel};
const NativeProperty kKeyGraphic[] = {kChannel, kIndexAs("spriteIndex")};
const NativeProperty kKeyInstance[] = {kChannel, kIndexAs("objectIndex")};
const NativeProperty kKeyParticle[] = {kChannel, kIndexAs("particleSystemIndex")};
const NativeProperty kKeySequence[] = {kChannel, {"sequence", G_KeySequence, S_KeySequence}};
const NativeProperty kKeySpriteFrames[] = {kChannel, kIndexAs("imageIndex")};
const NativeProperty kKeyAudio[] = {kChannel,
                                    kIndexAs("soundIndex"),
                                    {"emitterIndex", G_KeyInt<&CTrackKey::emitterIndex>, S_KeyInt<&CTrackKey::emitterIndex>},
                                    {"playbackMode", G_KeyInt<&CTrackKey::playbackMode>, S_KeyInt<&CTrackKey::playbackMode>}};
const NativeProperty kKeyReal[] = {kChannel, {"value", G_KeyValue, S_KeyValue}, {"curve", G_KeyCurve, S_KeyCurve}};
// Both spellings are bound to the same functions, so a write through one is read back through the
// other.
const NativeProperty kKeyColour[] = {kChannel,
                                     {"color", G_KeyColour, S_KeyColour},
                                     {"colour", G_KeyColour, S_KeyColour},
                                     {"curve", G_KeyCurve, S_KeyCurve}};
// The name "value" stands for a different field in each kind of key: a bool here, a text for
// string keys and a float for real keys.
const NativeProperty kKeyBool[] = {kChannel, {"value", G_KeyBool, S_KeyBool}};
const NativeProperty kKeyString[] = {kChannel, {"value", G_KeyText, S_KeyText}};
const NativeProperty kKeyText[] = {kChannel,
                                   {"text", G_KeyText, S_KeyText},
                                   {"wrap", G_KeyWrap, S_KeyWrap},
                                   {"alignmentV", G_KeyAlignV, S_KeyAlignV},
                                   {"alignmentH", G_KeyAlignH, S_KeyAlignH},
                                   {"fontIndex", G_KeyInt<&CTrackKey::fontIndex>, S_KeyInt<&CTrackKey::fontIndex>}};
const NativeProperty kKeyMessageTable[] = {kChannel, {"events", G_KeyEvents, S_KeyEvents}};

// Describes one script class of keys: the type it serves, its names and its property table.
// `holder` is the one field that changes at run time, which is why the array below is not const.
struct KeyClass {
  int32_t keyType;
  const char* name;
  const char* prototype;
  const NativeProperty* table;
  int32_t count;
  ZRObjectBase* holder;
};
// The class name has to be a string literal, because the prototype name is made by joining
// literals: "SequenceBoolKeyframeData" gives "SequenceBoolKeyframeDataPrototype". `table` has to
// be a real array, or sizeof would measure a pointer.
#define SEQ_KEY(type, cls, table) {type, cls, cls "Prototype", table, sizeof table / sizeof table[0], nullptr}
KeyClass g_KeyClasses[] = {
    SEQ_KEY(kTrackGraphic, "SequenceGraphicKeyframeData", kKeyGraphic),
    SEQ_KEY(kTrackAudio, "SequenceAudioKeyframeData", kKeyAudio),
    SEQ_KEY(kTrackReal, "SequenceRealKeyframeData", kKeyReal),
    SEQ_KEY(kTrackColour, "SequenceColourKeyframeData", kKeyColour),
    SEQ_KEY(kTrackBool, "SequenceBoolKeyframeData", kKeyBool),
    SEQ_KEY(kTrackString, "SequenceStringKeyframeData", kKeyString),
    SEQ_KEY(kTrackSequence, "SequenceSequenceKeyframeData", kKeySequence),
    SEQ_KEY(kTrackSpriteFrames, "SequenceSpriteFramesKeyframeData", kKeySpriteFrames),
    SEQ_KEY(kTrackInstance, "SequenceInstanceKeyframeData", kKeyInstance),
    SEQ_KEY(kTrackText, "SequenceTextKeyframeData", kKeyText),
    SEQ_KEY(kTrackParticle, "SequenceParticleKeyframeData", kKeyParticle),
    SEQ_KEY(kTrackAudioEffect, "SequenceAudioEffectKeyframeData", kKeyReal),
    SEQ_KEY(kKeyMessage, "SequenceMessageEventKeyframeData", kKeyMessageTable),
    SEQ_KEY(-1, "SequenceKeyframeData", kKeyBase),  // moments and any other key
};
#undef SEQ_KEY
}  // namespace

void SequenceKey_InitClass(ZRObjectBase* key, int32_t keyType) {
  // Starts with the last entry as the fallback for types that aren't listed. That entry must stay
  // last; new key classes belong above it.
  KeyClass* c = &g_KeyClasses[sizeof g_KeyClasses / sizeof g_KeyClasses[0] - 1];
  for (KeyClass& k : g_KeyClasses)
    if (k.keyType == keyType) {
      c = &k;
      break;
    }
  // The address of the entry's holder is passed, so keys of one class share one holder instead of
  // each getting their own.
  key->InitNativeClass(&c->holder, c->name, c->prototype, c->table, c->count);
}

// Apart from the playback settings, these are read-only for scripts. async_load and event_data
// don't belong to the instance; they read the state of the current event.
const NativeProperty kInstanceProperties[] = {
    {"sequence", G_InstSequence, S_InstSequence},
    {"headPosition", G_InstHead, S_InstHead},
    {"headDirection", G_InstDirection, S_InstDirection},
    {"speedScale", G_InstSpeedScale, S_InstSpeedScale},
    {"volume", G_InstVolume, S_InstVolume},
    {"paused", G_InstPaused, nullptr},
    {"finished", G_InstFinished, nullptr},
    {"activeTracks", G_InstActiveTracks, nullptr},
    {"elementID", G_InstElementID, nullptr},
    {"async_load", G_InstAsyncLoad, nullptr},
    {"event_data", G_InstEventData, nullptr},
};
const int32_t kInstancePropertyCount = sizeof kInstanceProperties / sizeof kInstanceProperties[0];

// The four node macros that take a bit pass it on as the scriptMask position. NODE_T is for fields
// that Rebuild uses and NODE_N for the rest; a transform field under NODE_N would change without
// its matrix.
#define NODE_T(name, field, bit, flag) \
  {name, G_NodeFloat<&TrackEvalNode::field>, S_NodeTransform<&TrackEvalNode::field, bit, flag>}
#define NODE_N(name, field, bit, flag) \
  {name, G_NodeFloat<&TrackEvalNode::field>, S_NodeNumber<&TrackEvalNode::field, bit, flag>}
#define NODE_TEXT(name, field, bit) {name, G_NodeText<&TrackEvalNode::field>, S_NodeText<&TrackEvalNode::field, bit>}
#define NODE_FX(name, field, bit) \
  {name, G_FxNumber<&TextEffectValues::field>, S_FxNumber<&TextEffectValues::field, bit>}
// Takes two members, as an effect colour is split into packed bytes and a float alpha. Both are
// marked with the one bit.
#define NODE_FXC(name, colour, alpha, bit)                                     \
  {name, G_FxColour<&TextEffectValues::colour, &TextEffectValues::alpha>, \
   S_FxColour<&TextEffectValues::colour, &TextEffectValues::alpha, bit>}
#define NODE_FLAG(name, field) {name, G_FxFlag<&TextEffectValues::field>, S_FxFlag<&TextEffectValues::field>}
// Rows that belong together share a bit: the three falloff values use 7, scalex and scaley 15, and
// both shadow offsets 32. Bits above 31 are in use, so the mask has to stay 64 bits wide.
const NativeProperty kEvalNodeProperties[] = {
    NODE_T("posx", posx, 14, 0),
    NODE_T("posy", posy, 14, 0),
    NODE_T("rotation", rotation, 8, 0),
    NODE_T("scalex", scalex, 15, 0),
    NODE_T("scaley", scaley, 15, 0),
    NODE_T("xorigin", xorigin, 16, kNodeXOriginSet),
    NODE_T("yorigin", yorigin, 16, kNodeYOriginSet),
    NODE_N("gain", gain, 5, 0),
    NODE_N("pitch", pitch, 6, 0),
    NODE_N("falloffRef", falloffRef, 7, 0),
    NODE_N("falloffMax", falloffMax, 7, 0),
    NODE_N("falloffFactor", falloffFactor, 7, 0),
    NODE_N("imageindex", imageindex, 18, kNodeImageIndexSet),
    NODE_N("imagespeed", imagespeed, 17, kNodeImageSpeedSet),
    {"matrix", G_NodeMatrix, S_NodeMatrix},
    {"colormultiply", G_NodeMultiply, S_NodeMultiply},
    {"colourmultiply", G_NodeMultiply, S_NodeMultiply},
    {"coloradd", G_NodeAdd, S_NodeAdd},
    {"colouradd", G_NodeAdd, S_NodeAdd},
    {"spriteIndex", G_NodeRef<&TrackEvalNode::spriteIndex, kTrackGraphic, -1>, nullptr},
    {"emitterIndex", G_NodeRef<&TrackEvalNode::emitterIndex, kTrackAudio, -1>, nullptr},
    {"soundIndex", G_NodeRef<&TrackEvalNode::soundIndex, kTrackAudio, -1>, nullptr},
    {"instanceID", G_NodeRef<&TrackEvalNode::instanceID, kTrackInstance, -4>, nullptr},
    {"sequenceID", G_NodeRef<&TrackEvalNode::sequenceID, kTrackSequence, -1>, nullptr},
    {"sequence", G_NodeSequence, nullptr},
    NODE_TEXT("frameSizeX", frameSizeX, 20),
    NODE_TEXT("frameSizeY", frameSizeY, 20),
    NODE_TEXT("characterSpacing", characterSpacing, 21),
    NODE_TEXT("lineSpacing", lineSpacing, 22),
    NODE_TEXT("paragraphSpacing", paragraphSpacing, 23),
    NODE_FX("thickness", thickness, 24),
    NODE_FXC("coreColor", coreColour, coreAlpha, 25),
    NODE_FXC("coreColour", coreColour, coreAlpha, 25),
    NODE_FX("glowStart", glowStart, 26),
    NODE_FX("glowEnd", glowEnd, 27),
    NODE_FXC("glowColor", glowColour, glowAlpha, 28),
    NODE_FXC("glowColour", glowColour, glowAlpha, 28),
    NODE_FX("outlineDist", outlineDist, 29),
    NODE_FXC("outlineColor", outlineColour, outlineAlpha, 30),
    NODE_FXC("outlineColour", outlineColour, outlineAlpha, 30),
    NODE_FX("shadowSoftness", shadowSoftness, 31),
    NODE_FX("shadowOffsetX", shadowOffsetX, 32),
    NODE_FX("shadowOffsetY", shadowOffsetY, 32),
    NODE_FXC("shadowColor", shadowColour, shadowAlpha, 33),
    NODE_FXC("shadowColour", shadowColour, shadowAlpha, 33),
    NODE_FLAG("effectsEnabled", effectsEnabled),
    NODE_FLAG("glowEnabled", glowEnabled),
    NODE_FLAG("outlineEnabled", outlineEnabled),
    NODE_FLAG("dropShadowEnabled", dropShadowEnabled),
    {"track", G_NodeTrack, nullptr},
    {"parent", G_NodeParent, nullptr},
    {"activeTracks", G_NodeActiveTracks, nullptr},
};
const int32_t kEvalNodePropertyCount = sizeof kEvalNodeProperties / sizeof kEvalNodeProperties[0];

void SequenceKeyframeStore_AddProperty(ZRObjectBase* store) {
  // The store gets its single property by hand instead of through a table. If no accessor could be
  // made, the store is simply left without it.
  ZRObjectBase* accessor = Property_Create(nullptr, G_StoreKeyframes, S_StoreKeyframes);
  if (accessor != nullptr) ZRObjectBase::AddObject(store, "keyframes", accessor, MEMBER_ENUMERABLE);
}
