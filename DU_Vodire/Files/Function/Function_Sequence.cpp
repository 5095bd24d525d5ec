// The sequence built-ins: sequence assets made, found, tested and destroyed by
// scripts, the tracks, keyframes and keyframe data scripts build sequences
// from, the objects a sequence's instance tracks use and the override of an
// instance track; and the sequence elements of layers (layer_sequence_*) with
// the playback they steer.
#include "DU_Vodire/Files/Function/Function_Sequence.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using Args = RValue*;

// Built-ins in this file store their failure answer through this first and overwrite it only on
// success, so any early return leaves a defined result.
void SetReal(RValue& r, double v) { LayerFn_SetReal(r, v); }
void SetObject(RValue& r, ZRObjectBase* o) {
  // The result becomes a plain 0 before the object is stored. F_sequence_get_objects keeps the
  // same order before it stores its array.
  LayerFn_SetReal(r, 0);
  SequenceValue_SetObject(&r, o);
}

// Reference type codes, worked out once: the argument reader takes them to tell which kind of
// asset a reference must name, and LayerFn_SetRef takes them to build references for scripts.
const uint32_t kSequenceRef = Asset_RefCode(kAssetSequence);
const uint32_t kObjectRef = Asset_RefCode(kAssetObject);

}  // namespace

// Null means that the argument names no sequence. Nothing is reported for a wrong struct or an
// unknown name here, so each caller decides whether to raise an error or to leave quietly.
CSequence* Sequence_FromArg(RValue* args, int index) {
  const RValue& v = args[index];
  switch (RValue_Kind(v)) {
    case VALUE_OBJECT:
      // The null test must come first because the kind is read through the pointer, and the kind
      // must match because static_cast checks nothing. A struct passes on its kind alone: whether
      // the manager still holds it is not asked, so callers that need that must call
      // ContainsSequence.
      return v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(v.pObj)
                                                                              : nullptr;
    case VALUE_STRING: return g_SequenceManager.FindSequenceByName(ZRGetString(args, index));
    default:
      // SequenceLength() is the upper limit for the reader's range check. F_sequence_exists passes
      // 0 and different flags at this point, because there an unknown index is an ordinary answer
      // and not an error.
      return g_SequenceManager.GetSequence(
          ZRGetRefIndex(args, index, kSequenceRef, g_SequenceManager.SequenceLength(), nullptr, false, false));
  }
}

namespace {

// ---------------------------------------------------------------- sequence assets

void F_sequence_create(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  CSequence* s = g_SequenceManager.NewSequence();
  // A sequence without a valid index counts as a failure too: layer elements and instances keep a
  // sequence by its index, so one below zero could not be found again.
  if (s == nullptr || s->index < 0) {
    ZRError("sequence_create() - could not create new sequence");
    return;
  }
  SetObject(r, s);
}

void F_sequence_destroy(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  // ZRError has no result, so this form reports and leaves in one statement, with the -1 from
  // above still in r.
  if (argc != 1) return ZRError("sequence_destroy() - requires a sequence ID or object");
  CSequence* s = Sequence_FromArg(args, 0);
  // ContainsSequence matters for struct arguments, which Sequence_FromArg hands back without a
  // lookup. Without it, a struct that the manager does not hold would reach RemoveSequence.
  if (s == nullptr || !g_SequenceManager.ContainsSequence(s)) return ZRError("sequence_destroy() - specified sequence not valid");
  // Sequences that came with the game data are refused, so scripts can remove only those made
  // while the game runs. A successful removal also leaves -1 in r.
  if (s->fromGameData) return ZRError("sequence_destroy() - can't delete a sequence created in the IDE");
  g_SequenceManager.RemoveSequence(s);
}

void F_sequence_exists(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, 0);
  if (argc != 1) return ZRError("sequence_exists() - requires a sequence ID or struct");
  const RValue& v = args[0];
  if (RValue_Kind(v) == VALUE_OBJECT) {
    // For a struct the question is whether the manager holds it, not whether the struct is still
    // reachable. A struct kept in a script variable can therefore answer 0. The kind is tested
    // before the cast, as in Sequence_FromArg.
    const bool held = v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_SEQUENCE &&
                      g_SequenceManager.ContainsSequence(static_cast<CSequence*>(v.pObj));
    SetReal(r, held ? 1 : 0);
    return;
  }
  // Read leniently: no range check; a value of another type raises the reader's error.
  const int32_t index = ZRGetRefIndex(args, 0, kSequenceRef, 0, nullptr, true, false);
  // Because the index was not range-checked, this relies on GetSequence giving null for a number
  // that names no sequence, negative ones included.
  SetReal(r, g_SequenceManager.GetSequence(index) != nullptr ? 1 : 0);
}

void F_sequence_get(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("sequence_get() - requires a sequence ID");
  CSequence* s = Sequence_FromArg(args, 0);
  // A sequence that cannot be found is an error here, while F_sequence_get_objects answers the
  // same case with a quiet -1.
  if (s == nullptr) return ZRError("sequence_get() - specified sequence not valid");
  SetObject(r, s);
}

void F_sequence_get_objects(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("sequence_get_objects() - wrong number of arguments");
  CSequence* s = Sequence_FromArg(args, 0);
  if (s == nullptr) return;
  // The list is gathered before the array is made, so the array gets its final length at once:
  // three objects fill items 0 to 2. A sequence without objects answers an empty array, which
  // scripts can tell from the -1 of an unknown sequence.
  const std::vector<int32_t> objects = s->CollectObjects();
  RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) LayerFn_SetRef(a->items[i], kObjectRef, objects[i]);
  // The array is completely filled before r takes it, so a script never sees an item without its
  // object reference.
  LayerFn_SetReal(r, 0);
  RValue_SetArray(&r, a);
}

void F_sequence_instance_override_object(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 3) return ZRError("sequence_instance_override_object() - wrong number of arguments");
  const RValue& v = args[0];
  // Only the instance struct is accepted, such as the one layer_sequence_get_instance answers; a
  // number is not looked up. The kind test is what makes the cast below valid.
  if (RValue_Kind(v) != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_objectKind != OBJECT_KIND_SEQUENCE_INSTANCE)
    return ZRError("sequence_instance_override_object() - specified sequence instance is not valid");
  auto* si = static_cast<CSequenceInstance*>(v.pObj);
  // An instance keeps its sequence by index, so the asset has to be looked up on each use and may
  // be gone by now. In that case the call ends with -1 and no error.
  CSequence* s = g_SequenceManager.GetSequence(si->sequence);
  if (s == nullptr) return;
  // The object is checked against the number of objects, while the instance number is passed on
  // just as the script gave it.
  const int32_t object = ZRGetRefIndex(args, 1, kObjectRef, Object_Count(), nullptr, false, false);
  const int32_t instance = ZRGetInt32(args, 2);
  // The sequence is on the path stack while its tracks are synced. Push and Pop must stay paired:
  // a return added between them would leave s on the stack after this call.
  g_SequencePathStack.Push(s);
  SequenceInstance_SyncInstanceTracks(si, s->tracks, object, instance, -1);
  g_SequencePathStack.Pop();
  // An override by object is made at the instance's next step.
  si->resync = true;
}

// ---------------------------------------------------------------- building blocks

bool TrackTypeKnown(int32_t type) {
  // Types 12, 15 and 16 are refused, like anything below 1 or above 19. The last two still mean
  // something to KeyTypeOf: 16 gives "Unsupported track type" from sequence_track_new, yet
  // sequence_keyframe_new accepts it.
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 13: case 14:
    case 17: case 18: case 19: return true;
    default: return false;
  }
}
// The key class of a type: the track types with keys, 15 messages and 16 moments.
int32_t KeyTypeOf(int32_t type) {
  // These two are mapped before the general test because they are key classes without a track type
  // of their own in TrackTypeKnown. Anything unsupported ends as -1, which both callers test with
  // a comparison below 0.
  if (type == 15) return kKeyMessage;
  if (type == 16) return kKeyMoment;
  // Audio-effect keys come only with their tracks' data.
  return type != kTrackAudioEffect && SequenceData_TrackHasKeys(type) ? type : -1;
}

void F_sequence_track_new(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("sequencetrack_new() - requires a type parameter");
  const int32_t type = ZRGetInt32(args, 0);
  // The type is checked before the track is made, so a refused number allocates nothing.
  if (!TrackTypeKnown(type)) return ZRError("Unsupported track type");
  auto* t = new CSequenceBaseTrack(type);
  // The sub type is settled before r takes the track, so scripts only meet a track that already
  // has one.
  t->SetSubTypeFromName();
  SetObject(r, t);
}

void F_sequence_keyframe_new(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("sequencekeyframe_new() - requires a type parameter");
  const int32_t keyType = KeyTypeOf(ZRGetInt32(args, 0));
  if (keyType < 0) return ZRError("Unsupported keyframe type");
  // The keyframe gets the key type that KeyTypeOf answered and not the script's raw number. The
  // two differ where 15 and 16 are mapped to their key constants.
  SetObject(r, new Keyframe(keyType));
}

void F_sequence_keyframedata_new(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("sequencekeyframedata_new() - requires a type parameter");
  // This is the same gate as in F_sequence_keyframe_new, so a keyframe and its data accept exactly
  // the same type numbers.
  const int32_t keyType = KeyTypeOf(ZRGetInt32(args, 0));
  if (keyType < 0) return ZRError("Unsupported keyframe type");
  SetObject(r, new CTrackKey(keyType));
}

// ---------------------------------------------------------------- sequence elements

constexpr uint64_t kMaskRotation = uint64_t{1} << 8, kMaskPosition = uint64_t{1} << 14,
                   kMaskScale = uint64_t{1} << 15, kMaskHead = uint64_t{1} << 48;

// The kind passed to LayerFn_Element is what justifies the downcast. Callers must be ready for
// null.
CLayerSequenceElement* Element(RValue* args) {
  return static_cast<CLayerSequenceElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementSequence));
}
// Takes null so that the answer of Element can be passed straight in. The instance id is used only
// once the element has started; until then the element has a position and scale but no playback to
// steer. The manager is asked every time, so even a started element may give null.
CSequenceInstance* LiveInstance(CLayerSequenceElement* e) {
  return e != nullptr && e->m_started ? g_SequenceManager.GetSequenceInstance(e->m_instanceId) : nullptr;
}

void F_layer_sequence_create(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (!LayerFn_Count(argc, 4, "layer_sequence_create() - wrong number of arguments")) return;
  CRoom* room = LayerFn_Room();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) return ZRError("layer_sequence_create() - could not find specified layer in current room");
  CSequence* s = Sequence_FromArg(args, 3);
  if (s == nullptr) return ZRError("layer_sequence_create() - couldn't find specified sequence\n");
  // All arguments are read and resolved before the element is made, so a missing layer or
  // sequence, or a bad coordinate, leaves no element behind without a layer.
  const double x = ZRGetReal(args, 1), y = ZRGetReal(args, 2);
  CLayerSequenceElement* e = Layer_NewSequenceElement();
  e->m_x = static_cast<float>(x);
  e->m_y = static_cast<float>(y);
  // The element keeps the index and not the pointer; F_sequence_instance_exists later compares
  // against this field.
  e->m_sequenceIndex = s->index;
  // The last argument tells whether the element joins the room that is running now, since
  // LayerFn_Room may answer another one.
  SetReal(r, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

void F_layer_sequence_destroy(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  if (!LayerFn_Count(argc, 1, "layer_sequence_destroy() - wrong number of arguments")) return;
  CRoom* room = LayerFn_Room();
  const int32_t id = ZRGetInt32(args, 0);
  CLayerElement* e = room != nullptr ? Layer_FindElement(room, id, nullptr) : nullptr;
  // The event has to come before the deletion, while the element and its instance can still be
  // found. An element that has not started has no instance, so null is passed on in that case.
  if (e != nullptr && e->m_kind == kLayerElementSequence)
    Sequence_PerformElementEvent(LiveInstance(static_cast<CLayerSequenceElement*>(e)), 1, 0);
  Layer_DeleteElement(room, id, true);
}

void F_layer_sequence_exists(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, 0);
  if (!LayerFn_Count(argc, 2, "layer_sequence_exists() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(LayerFn_Room(), args, 0);
  // An undefined id answers 0 here, before ZRGetInt32 is asked to read it as a number.
  if (layer == nullptr || RValue_Kind(args[1]) == VALUE_UNDEFINED) return;
  LayerFn_SetElementExists(r, layer, ZRGetInt32(args, 1), kLayerElementSequence);
}

// The five element setters print their complaint on the console, raising nothing.
template <float CLayerSequenceElement::*Field, uint64_t Bit>
void ElementSetter(RValue& r, int argc, Args args, const char* name) {
  SetReal(r, -1);
  if (argc != 2) return ZRError("%s() - wrong number of arguments", name);
  CLayerSequenceElement* e = Element(args);
  // A wrong argument count raises an error, but an element that is not there only prints a line,
  // and only if a console exists. A script that keeps setting a removed element therefore goes on
  // running.
  if (e == nullptr) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("%s() - invalid sequence element specified", name);
    return;
  }
  e->*Field = ZRGetFloat(args, 1);
  // The bit marks the value as changed by a script. Bits belong to pairs: x and y share the
  // position bit, and the two scales share the scale bit. Setting x to 32 stores 32 in m_x and
  // sets bit 14 (16384), which marks the whole position.
  e->m_changeMask |= Bit;
}
// The macro argument gives both the function's name and, through #fn, the text in its messages, so
// it must be spelled exactly like the script name registered below.
#define SEQ_SETTER(fn, field, bit) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args args) { \
    ElementSetter<&CLayerSequenceElement::field, bit>(r, argc, args, #fn); \
  }
SEQ_SETTER(layer_sequence_x, m_x, kMaskPosition)
SEQ_SETTER(layer_sequence_y, m_y, kMaskPosition)
SEQ_SETTER(layer_sequence_xscale, m_xscale, kMaskScale)
SEQ_SETTER(layer_sequence_yscale, m_yscale, kMaskScale)
SEQ_SETTER(layer_sequence_angle, m_angle, kMaskRotation)
#undef SEQ_SETTER

template <float CLayerSequenceElement::*Field>
void ElementGetter(RValue& r, int argc, Args args, const char* name) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("%s() - wrong number of arguments", name);
  // Position, scale and angle live on the element itself, so these answers work before the element
  // has started, unlike the playback queries further down.
  if (CLayerSequenceElement* e = Element(args)) SetReal(r, e->*Field);
}
#define SEQ_GETTER(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args args) { \
    ElementGetter<&CLayerSequenceElement::field>(r, argc, args, #fn); \
  }
SEQ_GETTER(layer_sequence_get_x, m_x)
SEQ_GETTER(layer_sequence_get_y, m_y)
SEQ_GETTER(layer_sequence_get_xscale, m_xscale)
SEQ_GETTER(layer_sequence_get_yscale, m_yscale)
SEQ_GETTER(layer_sequence_get_angle, m_angle)
#undef SEQ_GETTER

// The instance built-ins: the count checked, the live instance found (null: the preset stands).
CSequenceInstance* Instance(int argc, int want, Args args, const char* name, CLayerSequenceElement** element = nullptr) {
  // On a wrong count *element is not written, so a caller that passes one must set it to null
  // beforehand.
  if (argc != want) {
    ZRError("%s() - wrong number of arguments", name);
    return nullptr;
  }
  CLayerSequenceElement* e = Element(args);
  // The element is handed out even if it has no live instance. The reverse cannot happen: a
  // non-null instance implies a non-null element, which is why F_layer_sequence_headpos uses e
  // without testing it.
  if (element != nullptr) *element = e;
  return LiveInstance(e);
}

void F_layer_sequence_headpos(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  CLayerSequenceElement* e = nullptr;
  CSequenceInstance* si = Instance(argc, 2, args, "layer_sequence_headpos", &e);
  if (si == nullptr) return;
  const CSequence* s = g_SequenceManager.GetSequence(si->sequence);
  float p = ZRGetFloat(args, 1);
  // Written as a negated comparison so that NaN also becomes 0. With a length of 60, -5 becomes 0,
  // 59.5 stays and 75 becomes 60. If the sequence is gone, only the lower bound applies.
  if (!(p > 0)) p = 0;
  if (s != nullptr && !(s->length > p)) p = s->length;
  // Asking for the present position must not set the change bit. Both fields are compared because
  // the last position can differ from the present one.
  if (si->headPosition == p && si->lastHeadPosition == p) return;
  // Both positions move together, so the jump leaves no span between the last head position and
  // the new one.
  si->headPosition = si->lastHeadPosition = p;
  e->m_changeMask |= kMaskHead;
}

void F_layer_sequence_headdir(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  CSequenceInstance* si = Instance(argc, 2, args, "layer_sequence_headdir");
  if (si == nullptr) return;
  const float v = ZRGetFloat(args, 1);
  // Only the sign counts: 2.5 gives 1 and -0.1 gives -1. Zero and NaN pass neither test and leave
  // the direction as it was, so the second test must not become a plain else.
  if (v > 0) si->headDirection = 1;
  if (v < 0) si->headDirection = -1;
}

void F_layer_sequence_speedscale(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  // The scale is stored as given, with no clamp on zero or negative values, and no change bit is
  // set.
  if (CSequenceInstance* si = Instance(argc, 2, args, "layer_sequence_speedscale")) si->speedScale = ZRGetFloat(args, 1);
}

void F_layer_sequence_pause(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  // Whatever Instance found goes straight on, null included. F_layer_sequence_play must test for
  // null because it reads the instance itself.
  SequenceInstance_Pause(Instance(argc, 1, args, "layer_sequence_pause"));
}

void F_layer_sequence_play(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  CSequenceInstance* si = Instance(argc, 1, args, "layer_sequence_play");
  if (si == nullptr) return;
  SequenceInstance_Resume(si);
  // Resuming is enough for an instance that was only paused, and its head stays where it was. The
  // rest rewinds one that had run to its end.
  if (!si->finished) return;
  const CSequence* s = g_SequenceManager.GetSequence(si->sequence);
  // The restart point depends on the direction: playing forwards starts at 0, playing backwards at
  // the last frame, so a length of 60 gives 59. If the sequence cannot be found the head stays
  // put, but the finished mark is still cleared.
  if (si->headDirection < 0) {
    if (s != nullptr) si->headPosition = si->lastHeadPosition = s->length - 1;
  } else {
    si->headPosition = si->lastHeadPosition = 0;
  }
  si->finished = false;
}

// This must be a macro because expr names si, which exists only inside the generated body. The
// preset is the answer without a live instance. For the direction it is 1, since -1 would read as
// playing backwards.
#define SEQ_INSTANCE_GET(fn, preset, expr)                                 \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args args) {     \
    SetReal(r, preset);                                                     \
    if (CSequenceInstance* si = Instance(argc, 1, args, #fn)) SetReal(r, expr); \
  }
SEQ_INSTANCE_GET(layer_sequence_get_headpos, -1, si->headPosition)
SEQ_INSTANCE_GET(layer_sequence_get_headdir, 1, si->headDirection)
SEQ_INSTANCE_GET(layer_sequence_get_speedscale, -1, si->speedScale)
SEQ_INSTANCE_GET(layer_sequence_is_paused, -1, si->paused ? 1 : 0)
SEQ_INSTANCE_GET(layer_sequence_is_finished, -1, si->finished ? 1 : 0)
#undef SEQ_INSTANCE_GET

void F_layer_sequence_get_length(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  CSequenceInstance* si = Instance(argc, 1, args, "layer_sequence_get_length");
  if (si == nullptr) return;
  // The length belongs to the sequence and not to the instance, so it takes a second lookup, and
  // -1 stays if that fails.
  if (const CSequence* s = g_SequenceManager.GetSequence(si->sequence)) SetReal(r, s->length);
}

void F_layer_sequence_get_sequence(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  CSequenceInstance* si = Instance(argc, 1, args, "layer_sequence_get_sequence");
  if (si == nullptr) return;
  if (CSequence* s = g_SequenceManager.GetSequence(si->sequence)) SetObject(r, s);
}

void F_layer_sequence_get_instance(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  SetReal(r, -1);
  // This struct is the form that sequence_instance_override_object requires as its first argument.
  if (CSequenceInstance* si = Instance(argc, 1, args, "layer_sequence_get_instance")) SetObject(r, si);
}

void F_sequence_instance_exists(RValue& r, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(r, 0);
  // The answer is a boolean, unlike the 0 or 1 real of sequence_exists, and it is false on every
  // early return.
  RValue_FromBool(&r, 0);
  if (argc != 1) return ZRError("sequence_instance_exists() - wrong number of arguments");
  const int32_t index = ZRGetInt32(args, 0);
  CRoom* room = LayerFn_Room();
  if (room == nullptr) return;
  for (int32_t i = 0; i < room->m_sequenceElements.count; ++i) {
    CLayerElement* e = Layer_FindElement(room, room->m_sequenceElements.data[i], nullptr);
    // The number is compared with the sequence index that each element was created with, so the
    // argument names a sequence and not an element or a running instance. The first match ends the
    // search. Whether the element has started plays no part.
    if (e != nullptr && e->m_kind == kLayerElementSequence &&
        static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex == index) {
      RValue_FromBool(&r, 1);
      return;
    }
  }
}

}  // namespace

// The order of these calls is part of the contract, because built-ins are referred to by index: a
// new one must not go between them. The count beside each function agrees with the one its body
// checks.
void Sequence_RegisterFunctions() {
  Function_Add("sequence_create", F_sequence_create, 0, false);
  Function_Add("sequence_destroy", F_sequence_destroy, 1, false);
  Function_Add("sequence_get", F_sequence_get, 1, false);
  Function_Add("sequence_keyframe_new", F_sequence_keyframe_new, 1, false);
  Function_Add("sequence_keyframedata_new", F_sequence_keyframedata_new, 1, false);
  Function_Add("sequence_track_new", F_sequence_track_new, 1, false);
  Function_Add("sequence_get_objects", F_sequence_get_objects, 1, false);
  Function_Add("sequence_instance_override_object", F_sequence_instance_override_object, 3, false);
  Function_Add("sequence_exists", F_sequence_exists, 1, false);
}

// The sequence elements' group follows the whole layer family (after its texts,
// with layer_sequence_get_instance first) rather than sitting between the layer
// family's instance query and its texts: the group came last, and compiled code
// and saved data name built-ins by their index, which moving it would change.
void SequenceLayer_RegisterFunctions() {
  // These names and counts have to agree with the functions above: layer_sequence_create takes 4
  // here and checks for 4 itself.
  Function_Add("layer_sequence_get_instance", F_layer_sequence_get_instance, 1, false);
  Function_Add("layer_sequence_create", F_layer_sequence_create, 4, false);
  Function_Add("layer_sequence_destroy", F_layer_sequence_destroy, 1, false);
  Function_Add("layer_sequence_exists", F_layer_sequence_exists, 2, false);
  Function_Add("layer_sequence_x", F_layer_sequence_x, 2, false);
  Function_Add("layer_sequence_y", F_layer_sequence_y, 2, false);
  Function_Add("layer_sequence_angle", F_layer_sequence_angle, 2, false);
  Function_Add("layer_sequence_xscale", F_layer_sequence_xscale, 2, false);
  Function_Add("layer_sequence_yscale", F_layer_sequence_yscale, 2, false);
  Function_Add("layer_sequence_headpos", F_layer_sequence_headpos, 2, false);
  Function_Add("layer_sequence_headdir", F_layer_sequence_headdir, 2, false);
  Function_Add("layer_sequence_pause", F_layer_sequence_pause, 1, false);
  Function_Add("layer_sequence_play", F_layer_sequence_play, 1, false);
  Function_Add("layer_sequence_speedscale", F_layer_sequence_speedscale, 2, false);
  Function_Add("layer_sequence_get_x", F_layer_sequence_get_x, 1, false);
  Function_Add("layer_sequence_get_y", F_layer_sequence_get_y, 1, false);
  Function_Add("layer_sequence_get_angle", F_layer_sequence_get_angle, 1, false);
  Function_Add("layer_sequence_get_xscale", F_layer_sequence_get_xscale, 1, false);
  Function_Add("layer_sequence_get_yscale", F_layer_sequence_get_yscale, 1, false);
  Function_Add("layer_sequence_get_headpos", F_layer_sequence_get_headpos, 1, false);
  Function_Add("layer_sequence_get_headdir", F_layer_sequence_get_headdir, 1, false);
  Function_Add("layer_sequence_get_sequence", F_layer_sequence_get_sequence, 1, false);
  Function_Add("layer_sequence_is_paused", F_layer_sequence_is_paused, 1, false);
  Function_Add("layer_sequence_is_finished", F_layer_sequence_is_finished, 1, false);
  Function_Add("layer_sequence_get_speedscale", F_layer_sequence_get_speedscale, 1, false);
  Function_Add("layer_sequence_get_length", F_layer_sequence_get_length, 1, false);
  Function_Add("sequence_instance_exists", F_sequence_instance_exists, 1, false);
}
