// The instance built-in variables. They are the first records of the built-in
// table, so their ids run from 0; on an instance they read and write the
// instance record, on any other object the same ids are plain members.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using namespace builtinvars;

// Implements the variables of an instance, mostly as macro-made getter and setter pairs that first
// check that self is an instance. Depth changes are also gathered in this list, where an instance
// is queued once however often its depth is written. Beside the accessors stand tables that match
// a getter to a field offset or form, and a setter to a function of a plain number, so that
// compiled code can skip the RValue. Tables and accessors must change together. Registration order
// fixes the ids, so these names must be registered before the global ones.
PendingLayerMoves g_PendingLayerMoves;

// Frees the list and returns it to its empty state. The slots remembered by instances are not
// reset; PendingLayerMoves_Add checks them against count and the entry itself, so an old slot does
// not pass for a queued move.
void PendingLayerMoves_Clear() {
  if (g_PendingLayerMoves.items != nullptr) MM_FREE(g_PendingLayerMoves.items);
  g_PendingLayerMoves = PendingLayerMoves{};
}

namespace {

// Kept out of line so that the growth code does not swell the depth setter. It does not look for
// duplicates; PendingLayerMoves_Add must have done so.
[[gnu::noinline]] void PendingLayerMoves_Append(CInstance* instance) {
  PendingLayerMoves& list = g_PendingLayerMoves;
  if (list.count == list.capacity) {
    // Capacity starts at 16 and doubles, to 32, 64 and so on, so that adding many instances costs
    // few reallocations.
    const int32_t capacity = list.capacity > 0 ? list.capacity * 2 : 16;
    auto* grown = static_cast<CInstance**>(MM_REALLOC(list.items, sizeof(CInstance*) * static_cast<size_t>(capacity)));
    if (grown == nullptr) return;
    list.items = grown;
    list.capacity = capacity;
  }
  // The slot is taken before count goes up, so it names the entry filled on the next line: with 3
  // entries queued, the instance gets slot 3 and count becomes 4.
  instance->m_layerMoveSlot = list.count;
  list.items[list.count++] = instance;
}

// In line in the depth setter: the instance already queued is the common case.
inline void PendingLayerMoves_Add(CInstance* instance) {
  const PendingLayerMoves& list = g_PendingLayerMoves;
  // A depth written many times a step, by many instances, costs no search of
  // the list: the instance remembers its place (kept up when the list is
  // compacted), trusted while that entry still holds it.
  const int32_t slot = instance->m_layerMoveSlot;
  // The range is tested before the entry is read, which covers instances that were not queued and
  // slots left over from a longer list. With slot 5 and a count of 2, the instance is simply
  // appended again.
  if (slot >= 0 && slot < list.count && list.items[slot] == instance) return;
  PendingLayerMoves_Append(instance);
}

// Getter and setter bodies with the instance taken from self: a getter on an
// object that is not an instance gives undefined and fails, a setter fails.
#define GETTER(Name, body)                                          \
  bool GV_##Name(CInstance* self, int32_t arrayIndex, RValue* r) {  \
    (void)arrayIndex;                                               \
    CInstance* inst = AsInstance(self);                             \
    if (inst == nullptr) {                                          \
      SetUndefined(r);                                              \
      return false;                                                 \
    }                                                               \
    body;                                                           \
    return true;                                                    \
  }
// A body may use inst, v and arrayIndex. It is a macro argument, so a comma outside parentheses,
// as in a declaration of two variables, would split it, even within braces.
#define SETTER(Name, body)                                          \
  bool SV_##Name(CInstance* self, int32_t arrayIndex, RValue* v) {  \
    (void)arrayIndex;                                               \
    CInstance* inst = AsInstance(self);                             \
    if (inst == nullptr) return false;                              \
    body;                                                           \
    return true;                                                    \
  }
// A setter whose whole work on an instance is one function of the number it is
// given: RW_Name is that function, which compiled code holding a plain number
// calls itself (Variable_InstanceRealSetter), and SV_Name converts the value as
// every setter does (AsReal) and calls it.
#define REAL_SETTER(Name, body)                        \
  void RW_##Name(CInstance* inst, double d) { body; }  \
  SETTER(Name, RW_##Name(inst, AsReal(v)))
// Values are kept as float, so a script that writes 0.1 reads back about 0.100000001. The setter
// stores the field and does nothing more; fields whose change affects other state, such as m_x, go
// through a method of the instance.
#define FLOAT_FIELD(Name, field)                 \
  GETTER(Name, SetReal(r, inst->field))          \
  REAL_SETTER(Name, inst->field = static_cast<float>(d))
// Flags are bits of the instance, given to scripts as the numbers 1 and 0.
#define FLAG_READ(Name, flag) GETTER(Name, SetReal(r, inst->HasFlag(flag) ? 1.0 : 0.0))

// ---------------------------------------------------------------- position and motion

GETTER(X, SetReal(r, inst->m_x))
REAL_SETTER(X, inst->SetPosition(static_cast<float>(d), inst->m_y))
GETTER(Y, SetReal(r, inst->m_y))
REAL_SETTER(Y, inst->SetPosition(inst->m_x, static_cast<float>(d)))
FLOAT_FIELD(Xprevious, m_xprevious)
FLOAT_FIELD(Yprevious, m_yprevious)
FLOAT_FIELD(Xstart, m_xstart)
FLOAT_FIELD(Ystart, m_ystart)
GETTER(Hspeed, SetReal(r, inst->m_hspeed))
REAL_SETTER(Hspeed, inst->SetHSpeed(static_cast<float>(d)))
GETTER(Vspeed, SetReal(r, inst->m_vspeed))
REAL_SETTER(Vspeed, inst->SetVSpeed(static_cast<float>(d)))
GETTER(Direction, SetReal(r, inst->m_direction))
REAL_SETTER(Direction, inst->SetDirection(d))
GETTER(Speed, SetReal(r, inst->m_speed))
REAL_SETTER(Speed, inst->SetSpeed(static_cast<float>(d)))
FLOAT_FIELD(Friction, m_friction)
FLOAT_FIELD(Gravity, m_gravity)
FLOAT_FIELD(GravityDirection, m_gravityDirection)

// ---------------------------------------------------------------- identity and flags

FLAG_READ(InCollisionTree, INSTANCE_FLAG_IN_COLLISION_TREE)
GETTER(ObjectIndex, SetRef(r, kRefObject, inst->m_objectIndex))

bool GV_Id(CInstance* self, int32_t, RValue* r) {
  // Written out because it differs from GETTER: on an object that is not an instance, id answers
  // -1 and succeeds, where the macro would give undefined and fail.
  CInstance* inst = AsInstance(self);
  if (inst == nullptr)
    SetReal(r, -1.0);
  else
    SetRef(r, kRefInstance, inst->m_id);
  return true;
}

// An alarm index: the array index when below 12 (compared without sign), else 0.
inline int32_t AlarmIndex(int32_t arrayIndex) {
  // Indices 0 to 11 stay as they are, while 12 and -1 both reach alarm 0.
  return static_cast<uint32_t>(arrayIndex) < static_cast<uint32_t>(INSTANCE_ALARM_COUNT) ? arrayIndex : 0;
}
GETTER(Alarm, SetReal(r, inst->GetAlarm(AlarmIndex(arrayIndex))))
SETTER(Alarm, inst->SetAlarm(AlarmIndex(arrayIndex), Real_TruncInt32(AsReal(v))))

FLAG_READ(Solid, INSTANCE_FLAG_SOLID)
bool SV_Solid(CInstance* self, int32_t, RValue* v) {
  // Written out because the two directions differ: switching solid on puts the instance up for
  // collision work, switching it off may take it out.
  CInstance* inst = AsInstance(self);
  if (inst == nullptr) return false;
  if (RoundedNonzero(v)) {
    // The box is marked out of date together with the solid flag, so the next read of a bbox_
    // variable computes it again.
    inst->SetFlag(INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY, true);
    Collision_MarkDirty(inst);
    return true;
  }
  inst->SetFlag(INSTANCE_FLAG_SOLID, false);
  // An instance that is no longer solid may still be needed for collisions: when everything is
  // tracked, or when its object has OBJECT_FLAG_COLLIDES or OBJECT_FLAG_TRACKED. It is removed
  // only when none of these holds; without an object, the global answer alone decides.
  bool keep = Collision_AllTracked();
  if (!keep && inst->m_object != nullptr)
    keep = (inst->m_object->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) != 0;
  if (!keep) Collision_RemoveInstance(inst);
  return true;
}

// Visible and persistent only change their bit, so unlike solid they need no further step.
FLAG_READ(Visible, INSTANCE_FLAG_VISIBLE)
SETTER(Visible, inst->SetFlag(INSTANCE_FLAG_VISIBLE, RoundedNonzero(v)))
FLAG_READ(Managed, INSTANCE_FLAG_MANAGED)
FLAG_READ(Persistent, INSTANCE_FLAG_PERSISTENT)
SETTER(Persistent, inst->SetFlag(INSTANCE_FLAG_PERSISTENT, RoundedNonzero(v)))

GETTER(Depth, SetReal(r, inst->m_depth))
// A depth that changes queues the instance's move to its new place in the
// draw order (done after the event); the same depth again moves nothing.
REAL_SETTER(Depth, {
  const float depth = static_cast<float>(d);
  if (depth != inst->m_depth) {
    // The comparison is made on the value already narrowed to float. Compared as a double, 0.1
    // would differ from the stored float each time, and the same depth would queue a move on every
    // write.
    inst->m_depth = depth;
    PendingLayerMoves_Add(inst);
  }
})

// ---------------------------------------------------------------- bounding box

#define BBOX(Name, field)                                                                              \
  GETTER(Name, {                                                                                       \
    if (inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) inst->ComputeBoundingBox(false);                      \
    SetReal(r, inst->field);                                                                           \
  })
BBOX(BboxLeft, m_bboxLeft)
BBOX(BboxRight, m_bboxRight)
BBOX(BboxTop, m_bboxTop)
BBOX(BboxBottom, m_bboxBottom)

// ---------------------------------------------------------------- sprite and image

inline int32_t ReadSpriteRef(RValue* v) { return ZRGetRefIndex(v, 0, kRefSprite, 0, nullptr, true, false); }

// Sprite and mask are written as references and not as plain numbers, so they have no RW_ function
// and go through the instance's own methods.
GETTER(SpriteIndex, SetRef(r, kRefSprite, inst->m_spriteIndex))
SETTER(SpriteIndex, inst->SetSpriteIndex(ReadSpriteRef(v)))
GETTER(ImageIndex, SetReal(r, inst->GetImageIndex()))
REAL_SETTER(ImageIndex, {
  inst->m_imageIndex = static_cast<float>(d);
  inst->m_frameCountSeen = -1.0f;
})
GETTER(ImageSingle, SetReal(r, inst->m_imageSpeed != 0.0f ? -1.0 : static_cast<double>(inst->GetImageIndex())))
SETTER(ImageSingle, {
  if (AsReal(v) < 0.0) {
    // A negative number means "play": the speed becomes 1 and the frame stays where it is. The
    // getter mirrors this by giving -1 whenever the speed is not 0.
    inst->m_imageSpeed = 1.0f;
  } else {
    // Zero or more means "hold this frame": writing 3 sets the index to 3 and the speed to 0,
    // after which image_single no longer reads -1.
    inst->m_imageIndex = Narrowed(v);
    // Reset together with m_imageIndex, as the image_index setter does; another place that sets
    // the index this way needs the same step.
    inst->m_frameCountSeen = -1.0f;
    inst->m_imageSpeed = 0.0f;
  }
})
GETTER(ImageNumber, SetReal(r, inst->GetImageNumber()))

inline bool SpriteOf(const CInstance* inst, InstanceSpriteInfo* info) {
  // info counts only when this returns true. SPRITE_SIZE leaves it uninitialised and gives 0 when
  // there is no sprite information.
  return Sprite_InstanceInfo(inst->m_spriteIndex, info);
}
// The product is made in float and then widened. The scale keeps its sign, so a sprite 32 wide at
// an xscale of -2 gives a sprite_width of -64.
#define SPRITE_SIZE(Name, member, scale)                                                                   \
  GETTER(Name, {                                                                                           \
    InstanceSpriteInfo info;                                                                               \
    SetReal(r, SpriteOf(inst, &info) ? static_cast<double>(static_cast<float>(info.member) * inst->scale) \
                                     : 0.0);                                                               \
  })
SPRITE_SIZE(SpriteWidth, width, m_xscale)
SPRITE_SIZE(SpriteHeight, height, m_yscale)
SPRITE_SIZE(SpriteXoffset, xorigin, m_xscale)
SPRITE_SIZE(SpriteYoffset, yorigin, m_yscale)

GETTER(ImageXscale, SetReal(r, inst->m_xscale))
REAL_SETTER(ImageXscale, inst->SetImageXScale(d))
GETTER(ImageYscale, SetReal(r, inst->m_yscale))
REAL_SETTER(ImageYscale, inst->SetImageYScale(d))
GETTER(ImageAngle, SetReal(r, inst->m_angle))
REAL_SETTER(ImageAngle, inst->SetImageAngle(d))
GETTER(ImageAlpha, SetReal(r, inst->m_alpha))
REAL_SETTER(ImageAlpha, {
  inst->m_alpha = static_cast<float>(d);
  inst->UpdateSimpleDrawFlag();
})
GETTER(ImageBlend, SetReal(r, static_cast<double>(inst->m_blend)))
SETTER(ImageBlend, {
  inst->m_blend = ZRGetUint32(v, 0);
  inst->UpdateSimpleDrawFlag();
})
FLOAT_FIELD(ImageSpeed, m_imageSpeed)
GETTER(MaskIndex, SetRef(r, kRefSprite, inst->m_maskIndex))
SETTER(MaskIndex, inst->SetMaskIndex(ReadSpriteRef(v)))

// ---------------------------------------------------------------- path and timeline

GETTER(PathIndex, SetRef(r, kRefPath, inst->m_pathState != nullptr ? inst->m_pathState->pathIndex : -1))
GETTER(PathPosition, SetReal(r, inst->m_pathState != nullptr ? inst->m_pathState->pathPosition : 0.0f))
SETTER(PathPosition, inst->SetPathPosition(Narrowed(v)))
GETTER(PathPositionprevious,
       SetReal(r, inst->m_pathState != nullptr ? inst->m_pathState->pathPositionPrevious : 0.0f))
SETTER(PathPositionprevious, inst->SetPathPositionPrevious(Narrowed(v)))
#define PATH_FIELD(Name, field, fallback)                                                      \
  GETTER(Name, SetReal(r, inst->m_pathState != nullptr ? inst->m_pathState->field : (fallback))) \
  SETTER(Name, inst->PathState(true)->field = Narrowed(v))
PATH_FIELD(PathSpeed, pathSpeed, 0.0f)
PATH_FIELD(PathScale, pathScale, 1.0f)
PATH_FIELD(PathOrientation, pathOrientation, 0.0f)
PATH_FIELD(TimelinePosition, timelinePosition, -1.0f)
PATH_FIELD(TimelineSpeed, timelineSpeed, -1.0f)
GETTER(PathEndaction, SetReal(r, inst->m_pathState != nullptr ? inst->m_pathState->pathEndAction : 0))
SETTER(PathEndaction, inst->PathState(true)->pathEndAction = Rounded(static_cast<double>(Narrowed(v))))
GETTER(TimelineIndex, SetReal(r, inst->m_pathState != nullptr ? inst->m_pathState->timelineIndex : -1))
SETTER(TimelineIndex, inst->PathState(true)->timelineIndex = Rounded(static_cast<double>(Narrowed(v))))
FLAG_READ(TimelineRunning, INSTANCE_FLAG_TIMELINE_RUNNING)
SETTER(TimelineRunning, inst->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, RoundedAboveHalf(v)))
FLAG_READ(TimelineLoop, INSTANCE_FLAG_TIMELINE_LOOP)
SETTER(TimelineLoop, inst->SetFlag(INSTANCE_FLAG_TIMELINE_LOOP, RoundedAboveHalf(v)))

// ---------------------------------------------------------------- event-scoped values

bool GV_AsyncLoad(CInstance*, int32_t, RValue* r) {
  // These event-scoped getters do not look at self, so they also answer on an object that is not
  // an instance.
  SetRef(r, kRefDsMap, g_BuiltinEventState.asyncLoad);
  return true;
}
bool GV_EventData(CInstance*, int32_t, RValue* r) {
  SetRef(r, kRefDsMap, g_BuiltinEventState.eventData);
  return true;
}
bool GV_DisplayAa(CInstance*, int32_t, RValue* r) {
  SetReal(r, GR_D3D_GetAASupport());
  return true;
}
bool GV_DeltaTime(CInstance*, int32_t, RValue* r) {
  SetReal(r, static_cast<double>(g_RunPacing.frameDelta));
  return true;
}
bool GV_WebglEnabled(CInstance*, int32_t, RValue* r) {
  SetReal(r, 1.0);
  return true;
}

// ---------------------------------------------------------------- layer and sequences

// The layer of the current room with the id, or null.
CLayer* CurrentRoomLayer(int32_t layerId) {
  // With no current room there is no layer either, so layer then reads -1 whatever m_layer holds.
  CRoom* room = World_CurrentRoom();
  return room != nullptr ? Layer_FindById(room, layerId) : nullptr;
}
GETTER(Layer, {
  const bool onLayer = inst->HasFlag(INSTANCE_FLAG_ON_LAYER) && CurrentRoomLayer(inst->m_layer) != nullptr;
  SetRef(r, kRefLayer, onLayer ? inst->m_layer : -1);
})
SETTER(Layer, {
  const int32_t layer = ZRGetRefIndex(v, 0, kRefLayer, 0, nullptr, true, false);
  if (inst->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
    // The instance leaves its old layer while m_layer still names that layer; the new id is stored
    // only afterwards.
    Layer_RemoveInstance(World_CurrentRoom(), inst);
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
  }
  inst->m_layer = layer;
  if (CLayer* target = CurrentRoomLayer(layer)) {
    // The flag goes on only when the layer exists in the current room. Writing 9 when there is no
    // layer 9 keeps 9 in m_layer but leaves the flag off, so layer reads -1.
    Layer_AddInstanceToLayer(World_CurrentRoom(), target, inst);
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
  }
})
FLAG_READ(InSequence, INSTANCE_FLAG_IN_SEQUENCE)
GETTER(SequenceInstance, {
  if (inst->m_sequenceInstance != nullptr)
    SetObject(r, inst->m_sequenceInstance);
  else
    SetUndefined(r);
})
FLAG_READ(DrawnBySequence, INSTANCE_FLAG_DRAWN_BY_SEQUENCE)
SETTER(DrawnBySequence, inst->SetFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE, ZRGetBool(v, 0)))

// The getters above that give one float field of the instance record as it is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIELD_READ(Name, field)                                                            \
  {&GV_##Name, static_cast<int32_t>(offsetof(CInstance, field))}
struct FieldRead {
  // The getter's address is the key by which Variable_InstanceFloatField finds the entry.
  TGetVarRoutine getter;
  // Distance in bytes from the start of CInstance to the float.
  int32_t offset;
};
// A getter belongs here only if it returns its field unchanged, since a reader using the offset
// bypasses the getter. The bbox_ getters stay out because they may first have to compute the box,
// and image_index because it goes through GetImageIndex.
const FieldRead kFloatFieldReads[] = {
    FIELD_READ(X, m_x),
    FIELD_READ(Y, m_y),
    FIELD_READ(Xprevious, m_xprevious),
    FIELD_READ(Yprevious, m_yprevious),
    FIELD_READ(Xstart, m_xstart),
    FIELD_READ(Ystart, m_ystart),
    FIELD_READ(Hspeed, m_hspeed),
    FIELD_READ(Vspeed, m_vspeed),
    FIELD_READ(Direction, m_direction),
    FIELD_READ(Speed, m_speed),
    FIELD_READ(Friction, m_friction),
    FIELD_READ(Gravity, m_gravity),
    FIELD_READ(GravityDirection, m_gravityDirection),
    FIELD_READ(Depth, m_depth),
    FIELD_READ(ImageXscale, m_xscale),
    FIELD_READ(ImageYscale, m_yscale),
    FIELD_READ(ImageAngle, m_angle),
    FIELD_READ(ImageAlpha, m_alpha),
    FIELD_READ(ImageSpeed, m_imageSpeed),
};
#undef FIELD_READ
// The getters above that read the record in another form (BuiltinVars.h).
struct FormRead {
  TGetVarRoutine getter;
  // Form, offset and code together. The code is the reference kind for a reference and the bit for
  // a flag; the forms that need no offset or code carry 0.
  InstanceFieldForm form;
};
#define REF_READ(Name, field, code) {&GV_##Name, {INSTANCE_FIELD_REF, static_cast<int32_t>(offsetof(CInstance, field)), code}}
#define FLAG_FORM(Name, flag) {&GV_##Name, {INSTANCE_FIELD_FLAG, 0, flag}}
// These forms describe the record of an instance, so the caller must know that it holds one: the
// -1 that GV_Id gives for other objects is not expressed here.
const FormRead kFormReads[] = {
    REF_READ(SpriteIndex, m_spriteIndex, kRefSprite),
    REF_READ(MaskIndex, m_maskIndex, kRefSprite),
    REF_READ(ObjectIndex, m_objectIndex, kRefObject),
    REF_READ(Id, m_id, kRefInstance),
    {&GV_ImageBlend, {INSTANCE_FIELD_UNSIGNED, static_cast<int32_t>(offsetof(CInstance, m_blend)), 0}},
    {&GV_ImageIndex, {INSTANCE_FIELD_IMAGE_INDEX, 0, 0}},
    FLAG_FORM(Visible, INSTANCE_FLAG_VISIBLE),
    FLAG_FORM(Solid, INSTANCE_FLAG_SOLID),
    FLAG_FORM(Persistent, INSTANCE_FLAG_PERSISTENT),
    FLAG_FORM(Managed, INSTANCE_FLAG_MANAGED),
    FLAG_FORM(InCollisionTree, INSTANCE_FLAG_IN_COLLISION_TREE),
};
#undef REF_READ
#undef FLAG_FORM
// A reader by offset takes the bytes as the type its form implies. Should one of these members
// change type, the build stops here instead of numbers being misread at run time.
static_assert(std::is_same_v<decltype(CInstance::m_spriteIndex), int32_t> &&
              std::is_same_v<decltype(CInstance::m_maskIndex), int32_t> &&
              std::is_same_v<decltype(CInstance::m_objectIndex), int32_t> &&
              std::is_same_v<decltype(CInstance::m_id), int32_t> && std::is_same_v<decltype(CInstance::m_blend), uint32_t>,
              "the whole-number fields read by form");
#pragma GCC diagnostic pop
// The same guard for the float table; a field added to kFloatFieldReads needs its line below.
#define FLOAT_TYPED(field) static_assert(std::is_same_v<decltype(CInstance::field), float>, #field " is a float")
FLOAT_TYPED(m_x);
FLOAT_TYPED(m_y);
FLOAT_TYPED(m_xprevious);
FLOAT_TYPED(m_yprevious);
FLOAT_TYPED(m_xstart);
FLOAT_TYPED(m_ystart);
FLOAT_TYPED(m_hspeed);
FLOAT_TYPED(m_vspeed);
FLOAT_TYPED(m_direction);
FLOAT_TYPED(m_speed);
FLOAT_TYPED(m_friction);
FLOAT_TYPED(m_gravity);
FLOAT_TYPED(m_gravityDirection);
FLOAT_TYPED(m_depth);
FLOAT_TYPED(m_xscale);
FLOAT_TYPED(m_yscale);
FLOAT_TYPED(m_angle);
FLOAT_TYPED(m_alpha);
FLOAT_TYPED(m_imageSpeed);
#undef FLOAT_TYPED

// The setters above whose work is one function of a number, with that function.
struct RealWrite {
  TSetVarRoutine setter;
  // Takes the instance and a double, with the instance check and the conversion already left
  // behind.
  TSetRealRoutine real;
};
// Both names are built from one word, so a setter cannot be paired with another variable's
// function. It compiles only for variables made with REAL_SETTER or FLOAT_FIELD.
#define REAL_WRITE(Name) {&SV_##Name, &RW_##Name}
const RealWrite kRealWrites[] = {
    REAL_WRITE(X),           REAL_WRITE(Y),           REAL_WRITE(Xprevious),   REAL_WRITE(Yprevious),
    REAL_WRITE(Xstart),      REAL_WRITE(Ystart),      REAL_WRITE(Hspeed),      REAL_WRITE(Vspeed),
    REAL_WRITE(Direction),   REAL_WRITE(Speed),       REAL_WRITE(Friction),    REAL_WRITE(Gravity),
    REAL_WRITE(GravityDirection), REAL_WRITE(Depth),  REAL_WRITE(ImageIndex),  REAL_WRITE(ImageXscale),
    REAL_WRITE(ImageYscale), REAL_WRITE(ImageAngle),  REAL_WRITE(ImageAlpha),  REAL_WRITE(ImageSpeed),
};
#undef REAL_WRITE

}  // namespace

// The function returned skips both AsInstance and AsReal, so the caller must pass a real instance
// and a number already converted. Null means that the setter has no such function and must be
// called itself.
TSetRealRoutine Variable_InstanceRealSetter(TSetVarRoutine setter) {
  if (setter == nullptr) return nullptr;
  for (const RealWrite& w : kRealWrites)
    if (w.setter == setter) return w.real;
  return nullptr;
}

// Queues the draw-order move for a caller that has recognised the depth function. The depth is
// neither compared nor stored here, so both are left to the caller. For another function nothing
// is queued and the answer is false.
bool Variable_QueueDepthMove(TSetRealRoutine write, CInstance* instance) {
  if (write != &RW_Depth) return false;
  PendingLayerMoves_Add(instance);
  return true;
}

// offset is written only when the answer is true; on false the caller's variable keeps its old
// content and must not be used.
bool Variable_InstanceFloatField(TGetVarRoutine getter, int32_t* offset) {
  if (getter == nullptr) return false;
  for (const FieldRead& f : kFloatFieldReads)
    if (f.getter == getter) {
      *offset = f.offset;
      return true;
    }
  return false;
}

// Looks in the other table, under the same rule: form is filled only on success. No getter is in
// both tables, so the order in which a caller asks does not matter.
bool Variable_InstanceFieldForm(TGetVarRoutine getter, InstanceFieldForm* form) {
  if (getter == nullptr) return false;
  for (const FormRead& f : kFormReads)
    if (f.getter == getter) {
      *form = f.form;
      return true;
    }
  return false;
}

// The order below gives the ids, counted from 0, so a name inserted in the middle moves those
// after it.
void Variable_BuiltinInstance_Register() {
  Variable_RegisterBuiltin("x", GV_X, SV_X);
  Variable_RegisterBuiltin("y", GV_Y, SV_Y);
  Variable_RegisterBuiltin("xprevious", GV_Xprevious, SV_Xprevious);
  Variable_RegisterBuiltin("yprevious", GV_Yprevious, SV_Yprevious);
  Variable_RegisterBuiltin("xstart", GV_Xstart, SV_Xstart);
  Variable_RegisterBuiltin("ystart", GV_Ystart, SV_Ystart);
  Variable_RegisterBuiltin("hspeed", GV_Hspeed, SV_Hspeed);
  Variable_RegisterBuiltin("vspeed", GV_Vspeed, SV_Vspeed);
  Variable_RegisterBuiltin("direction", GV_Direction, SV_Direction);
  Variable_RegisterBuiltin("speed", GV_Speed, SV_Speed);
  Variable_RegisterBuiltin("friction", GV_Friction, SV_Friction);
  Variable_RegisterBuiltin("gravity", GV_Gravity, SV_Gravity);
  Variable_RegisterBuiltin("gravity_direction", GV_GravityDirection, SV_GravityDirection);
  Variable_RegisterBuiltin("in_collision_tree", GV_InCollisionTree, nullptr);
  Variable_RegisterBuiltin("object_index", GV_ObjectIndex, nullptr);
  Variable_RegisterBuiltin("id", GV_Id, nullptr);
  Variable_RegisterBuiltin("alarm", GV_Alarm, SV_Alarm);
  Variable_RegisterBuiltin("solid", GV_Solid, SV_Solid);
  Variable_RegisterBuiltin("visible", GV_Visible, SV_Visible);
  Variable_RegisterBuiltin("managed", GV_Managed, nullptr);
  Variable_RegisterBuiltin("persistent", GV_Persistent, SV_Persistent);
  Variable_RegisterBuiltin("depth", GV_Depth, SV_Depth);
  // The box has no setters, because it is computed from the instance's other state when it is out
  // of date.
  Variable_RegisterBuiltin("bbox_left", GV_BboxLeft, nullptr);
  Variable_RegisterBuiltin("bbox_right", GV_BboxRight, nullptr);
  Variable_RegisterBuiltin("bbox_top", GV_BboxTop, nullptr);
  Variable_RegisterBuiltin("bbox_bottom", GV_BboxBottom, nullptr);
  Variable_RegisterBuiltin("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
  Variable_RegisterBuiltin("image_index", GV_ImageIndex, SV_ImageIndex);
  Variable_RegisterBuiltin("image_single", GV_ImageSingle, SV_ImageSingle);
  Variable_RegisterBuiltin("image_number", GV_ImageNumber, nullptr);
  // Derived from the sprite and the scale on each read; a script changes the size through
  // image_xscale and image_yscale.
  Variable_RegisterBuiltin("sprite_width", GV_SpriteWidth, nullptr);
  Variable_RegisterBuiltin("sprite_height", GV_SpriteHeight, nullptr);
  Variable_RegisterBuiltin("sprite_xoffset", GV_SpriteXoffset, nullptr);
  Variable_RegisterBuiltin("sprite_yoffset", GV_SpriteYoffset, nullptr);
  Variable_RegisterBuiltin("image_xscale", GV_ImageXscale, SV_ImageXscale);
  Variable_RegisterBuiltin("image_yscale", GV_ImageYscale, SV_ImageYscale);
  Variable_RegisterBuiltin("image_angle", GV_ImageAngle, SV_ImageAngle);
  Variable_RegisterBuiltin("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
  Variable_RegisterBuiltin("image_blend", GV_ImageBlend, SV_ImageBlend);
  Variable_RegisterBuiltin("image_speed", GV_ImageSpeed, SV_ImageSpeed);
  Variable_RegisterBuiltin("mask_index", GV_MaskIndex, SV_MaskIndex);
  // Path and timeline numbers live in a separate record that an instance may lack. Reads then give
  // fixed values, such as 1 for path_scale and -1 for timeline_position, without making the
  // record; writes to path_speed and its like ask for it with PathState(true).
  Variable_RegisterBuiltin("path_index", GV_PathIndex, nullptr);
  Variable_RegisterBuiltin("path_position", GV_PathPosition, SV_PathPosition);
  Variable_RegisterBuiltin("path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious);
  Variable_RegisterBuiltin("path_speed", GV_PathSpeed, SV_PathSpeed);
  Variable_RegisterBuiltin("path_scale", GV_PathScale, SV_PathScale);
  Variable_RegisterBuiltin("path_orientation", GV_PathOrientation, SV_PathOrientation);
  Variable_RegisterBuiltin("path_endaction", GV_PathEndaction, SV_PathEndaction);
  Variable_RegisterBuiltin("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
  Variable_RegisterBuiltin("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
  Variable_RegisterBuiltin("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
  // Running and loop are flags of the instance itself, so they work without the path record.
  Variable_RegisterBuiltin("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
  Variable_RegisterBuiltin("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
  Variable_RegisterBuiltin("async_load", GV_AsyncLoad, nullptr);
  Variable_RegisterBuiltin("event_data", GV_EventData, nullptr);
  // The physics names take their ids at this point, so moving the call would change the ids of the
  // names registered after it.
  RegisterPhysicsVariables();
  Variable_RegisterBuiltin("display_aa", GV_DisplayAa, nullptr);
  Variable_RegisterBuiltin("delta_time", GV_DeltaTime, nullptr);
  Variable_RegisterBuiltin("webgl_enabled", GV_WebglEnabled, nullptr);
  Variable_RegisterBuiltin("layer", GV_Layer, SV_Layer);
  Variable_RegisterBuiltin("in_sequence", GV_InSequence, nullptr);
  Variable_RegisterBuiltin("sequence_instance", GV_SequenceInstance, nullptr);
  Variable_RegisterBuiltin("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence);
}
