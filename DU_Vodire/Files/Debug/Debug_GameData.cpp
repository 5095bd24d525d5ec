// The records in which the runner describes values, instances, variables and
// structs to the remote debugger.
#include <cstring>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Variable slots below this number are sent as numbers, those from it upwards as -1 and a name. At
// 0, no slot from 0 up is sent by number in an instance's variables.
int32_t g_DebugNameThreshold = 0;

namespace {

// The objects behind handles the debugger was given, through weak references
// kept alive by the collector's global set: a handle is accepted back only while
// its object lives. The table is bounded; past the bound it starts again (older
// handles are then answered as missing).
constexpr size_t kMaxHandles = 65536;
std::unordered_map<uint64_t, CWeakRef*>& Handles() {
  static std::unordered_map<uint64_t, CWeakRef*> h;
  return h;
}

void Remember(uint64_t handle, ZRObjectBase* object) {
  auto& h = Handles();
  // A known handle with another target means the address now belongs to a different object. The
  // weak reference is already in the global set, so it is pointed at the new object instead of
  // being created and registered again.
  if (h.count(handle) != 0) {
    CWeakRef* w = h[handle];
    if (w->m_target == object) return;
    CWeakRef::SetTarget(w, object);
    ZRObjectBase::AddWeakRef(object, w);
    return;
  }
  // Tested only for a new handle, and before the insertion, so that the new entry survives the
  // clearing. The reference h stays valid because the map is emptied, not replaced.
  if (h.size() >= kMaxHandles) Debug_ForgetHandles();
  CWeakRef* w = WeakRef_Create(object);
  // Keeps the weak reference itself from being collected while the table holds its bare pointer;
  // the object it points to is not kept alive by this.
  GC_AddGlobalObject(w);
  h[handle] = w;
}

// The number is looked up, not used as a pointer, so one that was not handed out gives null, as
// does one whose object has died.
ZRObjectBase* Live(uint64_t handle) {
  auto& h = Handles();
  auto it = h.find(handle);
  return it == h.end() ? nullptr : it->second->m_target;
}

const char* Text(const RValue* v) {
  const char* t = RValue_StringText(v);
  return t != nullptr ? t : "<null>";
}

}  // namespace

void Debug_ForgetHandles() {
  // The references leave the global set before the table drops them; afterwards nothing here could
  // find them to unregister.
  for (auto& [handle, ref] : Handles()) GC_RemoveGlobalObject(ref);
  Handles().clear();
}

// Turns a value into the number the debugger can send back to Debug_WriteStructMembers or
// Debug_WriteArray, and records it on the way. Writing a value therefore changes the handle table.
uint64_t Debug_HandleOf(const RValue* v) {
  const uint32_t kind = RValue_Kind(*v);
  if (kind == VALUE_ARRAY && v->pRefArray != nullptr && v->pRefArray->holder != nullptr) {
    // The handle is the array's own address, but the weak reference goes to its holder, the object
    // the collector knows. Debug_WriteArray makes the way back from holder to array.
    Remember(reinterpret_cast<uint64_t>(v->pRefArray), v->pRefArray->holder);
    return reinterpret_cast<uint64_t>(v->pRefArray);
  }
  if (kind == VALUE_OBJECT && v->pObj != nullptr) {
    Remember(reinterpret_cast<uint64_t>(v->pObj), v->pObj);
    return reinterpret_cast<uint64_t>(v->pObj);
  }
  // Null pointers, arrays without a holder and other kinds give their raw 64 bits, and nothing is
  // remembered for them.
  return static_cast<uint64_t>(v->v64);
}

void Debug_WriteValue(DebugWriter& out, const RValue* v) {
  out.U32(v->kind);
  // The kind word went out whole, but the payload is chosen by its low 28 bits, so kind 0x10000000
  // above a plain one has the same payload.
  switch (v->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL: out.F64(v->val); break;
    case VALUE_STRING: out.String(v->pRefString != nullptr ? Text(v) : "<null>"); break;
    case VALUE_ARRAY: out.U64(Debug_HandleOf(v)); break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: out.U64(static_cast<uint64_t>(v->v64)); break;
    case VALUE_OBJECT:
      out.U64(Debug_HandleOf(v));
      // The object's kind follows its handle, so the debugger can tell a struct from other objects
      // without asking; a null object sends 0.
      out.S32(v->pObj != nullptr ? v->pObj->m_objectKind : 0);
      break;
    case VALUE_INT32: out.S32(v->v32); break;
    // Undefined, unset and other kinds consist of the kind word alone.
    default: break;
  }
}

namespace {

// Members of an object's own table, in table order, skipping unset values.
template <class F>
void EachMember(const ZRObjectBase* o, F&& f) {
  const MemberMap* m = o->m_members;
  if (m == nullptr) return;
  for (int32_t i = 0; i < m->capacity; ++i) {
    const MemberMapEntry& e = m->entries[i];
    // The table is walked by capacity, not by number of members, so free entries turn up in
    // between; a hash of 0 marks them.
    if (e.hash == 0 || e.cell == nullptr) continue;
    if (RValue_Kind(*e.cell) == VALUE_UNSET) continue;
    f(e.slot, e.cell);
  }
}

void WriteInstanceVariables(DebugWriter& out, const CInstance* inst) {
  const size_t at = out.Placeholder();
  uint32_t n = 0;
  EachMember(inst, [&](int32_t slot, const RValue* cell) {
    // With a threshold of 500, slot 12 goes out as 12 and slot 600 as -1 followed by its name, so
    // -1 tells the reader to expect a string.
    if (slot < g_DebugNameThreshold) {
      out.S32(slot);
    } else {
      out.S32(-1);
      out.String(Variable_GetName(slot));
    }
    Debug_WriteValue(out, cell);
    ++n;
  });
  out.Patch(at, n);
}

// An instance built-in's value as a number: 0 when it gives none (a body
// without the room's world leaves the world's figures undefined).
float BuiltinNumber(CInstance* i, const char* name) {
  const int32_t id = Variable_BuiltinIndex(name);
  if (id < 0) return 0;
  RValue r;
  // Starts as a valid undefined value, so the RValue_Free below has something sound to work on
  // even if the getter writes nothing.
  r.v64 = 0;
  r.flags = 0;
  r.kind = VALUE_UNDEFINED;
  float value = 0;
  // A getter that fails and a result that is not a number both leave value at 0; the result is
  // freed either way.
  if (Variable_GetBuiltin(i, id, VARIABLE_NO_INDEX, &r) && RValue_IsNumericKind(RValue_Kind(r)))
    value = static_cast<float>(RValue_AsReal(&r));
  RValue_Free(&r);
  return value;
}

// The 18 physics fields, from the instance's body through the phy_ built-ins
// (degrees, room units), all 0 without a body.
void WritePhysics(DebugWriter& out, CInstance* i) {
  if (i->m_physics == nullptr) {
    // A zero word has the same bits as 0.0f, so this matches flags and floats alike and the block
    // stays 18 words, 72 bytes, long.
    for (int k = 0; k < 18; ++k) out.U32(0);
    return;
  }
  // Built-ins come back as floats, so a flag is decided at one half: 1.0 gives 1 and 0.0 gives 0.
  auto flag = [&](const char* name) { out.U32(BuiltinNumber(i, name) > 0.5f ? 1u : 0u); };
  auto number = [&](const char* name) { out.F32(BuiltinNumber(i, name)); };
  flag("phy_active");
  flag("phy_fixed_rotation");
  // The order of the names is the order on the wire; the fields carry no tags.
  for (const char* name : {"phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                           "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation"})
    number(name);
  flag("phy_bullet");
  number("phy_com_x");
  number("phy_com_y");
  flag("phy_dynamic");
  flag("phy_kinematic");
  number("phy_inertia");
  number("phy_mass");
  flag("phy_sleeping");
}

}  // namespace

// Up to the layer, the record is a fixed run of untagged fields. Whatever the instance lacks is
// filled with a default of the same width, so a field added, dropped or moved shifts all that
// follow it.
void Debug_WriteInstance(DebugWriter& out, CInstance* i) {
  out.U32(static_cast<uint32_t>(i->m_id));
  out.U32(static_cast<uint32_t>(i->m_objectIndex));
  for (float f : {i->m_x, i->m_y, i->m_direction, i->m_friction, i->m_gravity, i->m_gravityDirection, i->m_hspeed,
                  i->m_vspeed, i->m_speed, i->m_xprevious, i->m_yprevious})
    out.F32(f);
  out.U32(static_cast<uint32_t>(i->m_spriteIndex));
  out.F32(i->m_alpha);
  out.F32(i->m_angle);
  out.U32(i->m_blend);
  out.F32(i->m_imageIndex);
  out.U32(static_cast<uint32_t>(i->GetImageNumber()));
  out.F32(i->m_imageSpeed);
  out.F32(i->m_xscale);
  out.F32(i->m_yscale);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) out.U32(static_cast<uint32_t>(i->m_alarms[a]));
  const InstancePathState* p = i->m_pathState;
  // Without a path state the index is 0xFFFFFFFF and the scale 1; the other path fields are 0.
  out.U32(p != nullptr ? static_cast<uint32_t>(p->pathIndex) : 0xFFFFFFFFu);
  out.F32(p != nullptr ? p->pathPosition : 0);
  out.F32(p != nullptr ? p->pathPositionPrevious : 0);
  out.U32(p != nullptr ? static_cast<uint32_t>(p->pathEndAction) : 0);
  out.F32(p != nullptr ? p->pathScale : 1);
  out.F32(p != nullptr ? p->pathSpeed : 0);
  out.F32(p != nullptr ? p->pathOrientation : 0);
  out.F32(i->m_xstart);
  out.F32(i->m_ystart);
  out.U32(i->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  out.F32(i->m_depth);
  out.U32(i->HasFlag(INSTANCE_FLAG_VISIBLE) ? 1 : 0);
  out.S32(i->m_maskIndex);
  out.U32(i->HasFlag(INSTANCE_FLAG_SOLID) ? 1 : 0);
  // The box is computed lazily, so a dirty one is brought up to date before its four sides are
  // read.
  if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
  out.F32(i->m_bboxTop);
  out.F32(i->m_bboxBottom);
  out.F32(i->m_bboxLeft);
  out.F32(i->m_bboxRight);
  // The sprite's size and origin, scaled as the instance draws it.
  if (const CSprite* sprite = Sprite_Exists(i->m_spriteIndex) ? Sprite_Get(i->m_spriteIndex) : nullptr) {
    // The sign of the scale is kept: a sprite 32 wide at xscale -2 sends -64.
    out.F32(static_cast<float>(sprite->width) * i->m_xscale);
    out.F32(static_cast<float>(sprite->height) * i->m_yscale);
    out.F32(static_cast<float>(sprite->xorigin) * i->m_xscale);
    out.F32(static_cast<float>(sprite->yorigin) * i->m_yscale);
  } else {
    for (int k = 0; k < 4; ++k) out.F32(0);
  }
  WritePhysics(out, i);
  // The time line shares the path state's storage, so both the state and a valid index are needed;
  // otherwise index, speed and position go out as -1.
  const bool timeline = p != nullptr && p->timelineIndex >= 0;
  out.U32(timeline ? static_cast<uint32_t>(p->timelineIndex) : 0xFFFFFFFFu);
  out.U32(i->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0);
  out.F32(timeline ? p->timelineSpeed : -1.0f);
  out.F32(timeline ? p->timelinePosition : -1.0f);
  out.U32(i->HasFlag(INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0);
  out.F32(static_cast<float>(i->m_layer));
  RValue seq;
  // A real -1 stands for no sequence. A present one passes through Debug_WriteValue, which also
  // remembers its handle for later requests.
  if (i->m_sequenceInstance != nullptr)
    RValue_FromObject(&seq, i->m_sequenceInstance);
  else
    RValue_FromReal(&seq, -1);
  Debug_WriteValue(out, &seq);
  WriteInstanceVariables(out, i);
}

// Answers false before writing a byte, so on failure the caller's record is as it was. On success
// it sends a count, then a name and value for each member.
bool Debug_WriteStructMembers(DebugWriter& out, uint64_t handle) {
  ZRObjectBase* o = Live(handle);
  // Only plain objects are structs here (kinds above 29 never are).
  if (o == nullptr || o->m_objectKind > 29 || reinterpret_cast<uint64_t>(o) != handle) return false;
  const size_t at = out.Placeholder();
  uint32_t n = 0;
  // Goes from the struct up through its prototypes, so inherited members are listed too. A name
  // set on two levels appears twice, the nearer one first.
  for (const ZRObjectBase* p = o; p != nullptr; p = p->m_prototype) {
    // For a chain of struct, parent, root, the first two are listed. A struct with no prototype is
    // its own last link and is still listed.
    if (p->m_prototype == nullptr && p != o) break;  // the root prototype
    // Such a level is left out, but the walk goes on to its prototype.
    if (p->m_className != nullptr && std::strcmp(p->m_className, "[[Method]]") == 0) continue;
    EachMember(p, [&](int32_t slot, const RValue* cell) {
      out.String(Variable_GetName(slot));
      if (RValue_Kind(*cell) == VALUE_UNDEFINED) {
        Debug_WriteValue(out, cell);
      } else {
        // Read as scripts read it, with the struct itself as owner: an accessor
        // gives its getter's value.
        RValue read;
        read.v64 = 0;
        read.flags = 0;
        read.kind = VALUE_UNDEFINED;
        Variable_ReadSlot(&read, const_cast<RValue*>(cell), o, ARRAY_NO_INDEX, false, false);
        Debug_WriteValue(out, &read);
        // The read may have produced a value of its own, such as a getter's string, so it is
        // released once written.
        RValue_Free(&read);
      }
      ++n;
    });
  }
  out.Patch(at, n);
  return true;
}

bool Debug_WriteArray(DebugWriter& out, uint64_t handle) {
  ZRObjectBase* holder = Live(handle);
  const auto* thing = holder != nullptr && holder->m_objectKind == OBJECT_KIND_ARRAY ? static_cast<GCArrayThing*>(holder) : nullptr;
  // The holder must still own the array at that address; if it has taken another since, the handle
  // counts as missing.
  const RefCountedArray* a = thing != nullptr && reinterpret_cast<uint64_t>(thing->m_array) == handle ? thing->m_array : nullptr;
  const uint32_t length = a != nullptr ? static_cast<uint32_t>(a->length) : 0;
  // The header goes out even for a missing array, as three zeros, so unlike
  // Debug_WriteStructMembers a false result here comes after bytes were written. An array of 5
  // sends 5, 0, 5 and then its items.
  out.U32(length);
  out.U32(0);
  out.U32(length);
  for (uint32_t k = 0; k < length; ++k) Debug_WriteValue(out, &a->items[k]);
  return a != nullptr;
}

void Debug_WriteGlobals(DebugWriter& out, bool wanted) {
  const size_t at = out.Placeholder();
  // Leaves the reserved word as the whole section; Patch is reached only when globals are listed.
  if (!wanted || g_GlobalStruct == nullptr) return;
  uint32_t n = 0;
  EachMember(g_GlobalStruct, [&](int32_t slot, const RValue* cell) {
    // Functions and containers kept in the global struct are not shown as variables.
    if (RValue_Kind(*cell) == VALUE_OBJECT && cell->pObj != nullptr &&
        (cell->pObj->m_objectKind == OBJECT_KIND_FUNCTION || cell->pObj->m_objectKind == OBJECT_KIND_CONTAINER))
      return;
    // Slots under 100000 are left out, and the base is taken off the rest below: slot 100012 sent
    // by number goes out as 12.
    if (slot < 100000) return;
    const char* name = Variable_GetName(slot);
    // The threshold is compared with the full slot, before the base is subtracted. A slot without
    // a name falls back to its number.
    if (slot >= g_DebugNameThreshold && name != nullptr) {
      out.S32(-1);
      out.String(name);
    } else {
      out.S32(slot - 100000);
    }
    Debug_WriteValue(out, cell);
    ++n;
  });
  out.Patch(at, n);
}

void Debug_WriteInstanceList(DebugWriter& out, bool wanted) {
  const size_t at = out.Placeholder();
  if (!wanted) return;
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  uint32_t n = 0;
  // Follows the room's m_active list only, and sends just id and object index; the details come
  // from Debug_WriteInstance.
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) {
    out.U32(static_cast<uint32_t>(i->m_id));
    out.U32(static_cast<uint32_t>(i->m_objectIndex));
    ++n;
  }
  out.Patch(at, n);
}

void Debug_WriteRenderState(DebugWriter& out, bool wanted) {
  if (!wanted) {
    out.U32(0);
    return;
  }
  // The number of words that follow: 37 of render state, then colour, alpha and a closing 0. It
  // has to change together with the buffer and the writes below.
  out.U32(40);
  uint8_t words[37 * 4];
  g_RenderStateManager.WriteStatesTo(words);
  out.Raw(words, sizeof words);
  out.U32(GR_Draw_GetColor());
  out.U32(Colour_AlphaToByte(GR_Draw_GetAlpha()));
  out.U32(0);
}

// A failure is the single word -1. Success sends the page, the surface id (-1 for a texture),
// width, height, byte count and the pixels.
void Debug_WriteImage(DebugWriter& out, int32_t id, bool isTexture) {
  if (!GR_D3D_GraphicsReady) {
    out.S32(-1);
    return;
  }
  GR_D3D_FlushBatch();  // what is batched for a surface lands first
  // A surface is read through the texture page behind it; an id that does not exist gives -1 and
  // ends in the failure answer.
  const int32_t page = isTexture ? id : (GR_Surface_Exists(id) ? GR_Surface_GetTexture(id) : -1);
  Texture* t = page >= 0 ? GR_Texture_GetHandle(page) : nullptr;
  // A texture not yet on the device is brought there first; the device test that follows catches
  // the case where this did not work.
  if (t != nullptr && t->device == nullptr) GR_D3D_PrefetchTexture(t);
  // Only RGBA8 is accepted, since the byte count below takes four bytes a pixel: 256 by 128 gives
  // 131072.
  if (t == nullptr || t->format != kTexFmtRGBA8 || t->device == nullptr || t->width == 0 || t->height == 0) {
    out.S32(-1);
    return;
  }
  uint8_t* pixels = GR_D3D_ReadTexturePixels(t, 0, 0, static_cast<int32_t>(t->width), static_cast<int32_t>(t->height));
  if (pixels == nullptr) {
    out.S32(-1);
    return;
  }
  out.S32(page);
  out.S32(isTexture ? -1 : id);
  out.U32(t->width);
  out.U32(t->height);
  const uint32_t bytes = t->width * t->height * 4;
  out.U32(bytes);
  out.Raw(pixels, bytes);
  // The pixel buffer belongs to this function once it is returned, so it is released after being
  // copied out.
  MM_FREE(pixels);
}

void Debug_WriteGraphicsState(DebugWriter& out, bool wanted) {
  // Both counts stand ahead of both lists, so the two words are reserved together before the first
  // entry is written.
  const size_t textures = out.Placeholder();
  const size_t surfaces = out.Placeholder();
  if (!wanted) return;
  uint32_t n = 0;
  for (int32_t page = 0; page < GR_Texture_PageCount(); ++page) {
    // Page numbers may have gaps; the count covers only pages that exist.
    if (GR_Texture_Lookup(page) == nullptr) continue;
    out.S32(page);
    ++n;
  }
  out.Patch(textures, n);
  const std::vector<int32_t> ids = GR_Surface_Ids();
  for (int32_t id : ids) {
    out.S32(id);
    out.S32(GR_Surface_GetTexture(id));
  }
  out.Patch(surfaces, static_cast<uint32_t>(ids.size()));
}

void Debug_WriteSelfOrOther(DebugWriter& out, CInstance* object) {
  // The pointer may really be a struct or another object, so the kind is tested before the
  // instance id is read.
  if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE) {
    out.U32(static_cast<uint32_t>(object->m_id));
    return;
  }
  // This marker says a full value follows instead of an id. A null object still sends one, of kind
  // unset, so the reader can rely on it.
  out.U32(0xFFFFFFFFu);
  RValue v;
  if (object != nullptr) {
    RValue_FromObject(&v, reinterpret_cast<ZRObjectBase*>(object));
  } else {
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
  }
  Debug_WriteValue(out, &v);
}

void Debug_WriteLocals(DebugWriter& out, const ZRObjectBase* locals, bool wanted) {
  const size_t at = out.Placeholder();
  if (!wanted || locals == nullptr || locals->m_members == nullptr) return;
  const MemberMap* m = locals->m_members;
  uint32_t n = 0;
  for (int32_t i = 0; i < m->capacity; ++i) {
    const MemberMapEntry& e = m->entries[i];
    // Unlike EachMember, this keeps unset locals, and the slot number is sent without regard to
    // the name threshold.
    if (e.hash == 0 || e.cell == nullptr) continue;
    out.S32(e.slot);
    Debug_WriteValue(out, e.cell);
    ++n;
  }
  out.Patch(at, n);
}

namespace {

// One frame of the call stack.
void WriteFrame(DebugWriter& out, const uint8_t* code, uint32_t offset, CInstance* self, CInstance* other,
                const RValue* args, uint32_t argc, const ZRObjectBase* locals) {
  // For the frames WriteCalls finds, this is the m_code address that the description sections
  // send, so a frame can be matched to its object event, script or room code.
  out.U64(reinterpret_cast<uint64_t>(code));
  out.U32(offset);
  Debug_WriteSelfOrOther(out, self);
  Debug_WriteSelfOrOther(out, other);
  // Null arguments announce 0 whatever argc says, in step with the loop's own test.
  out.U32(args != nullptr ? argc : 0);
  for (uint32_t k = 0; args != nullptr && k < argc; ++k) Debug_WriteValue(out, &args[k]);
  Debug_WriteLocals(out, locals, true);
}

// The call frames a run holds, innermost first (at most 100), up to its
// bottom frame.
uint32_t WriteCalls(DebugWriter& out, const VMContext* c) {
  uint32_t n = 0;
  const VMFrame* f = c->frame;
  // The marker and the caller pointers tell a real call frame from the bottom of the run; the
  // limit of 100 counts for each run, not for the whole call stack.
  while (f != nullptr && n < 100 && f->marker == kVMFrameMarker && f->callerBuffer != nullptr && f->callerCode != nullptr) {
    // Arguments and the previous frame are stored as distances down from the stack's top, not as
    // pointers, so both are worked out from Top(). A negative distance means there is no further
    // frame.
    const auto* args = reinterpret_cast<const RValue*>(c->Top() - f->callerArguments);
    WriteFrame(out, f->callerBuffer->m_code, f->returnPosition, f->callerSelf, f->callerOther, args,
               f->callerArgumentCount, f->callerLocals);
    ++n;
    f = f->previousFrame < 0 ? nullptr : reinterpret_cast<const VMFrame*>(c->Top() - f->previousFrame);
  }
  return n;
}

}  // namespace

void Debug_WriteCallStack(DebugWriter& out, bool wanted) {
  if (!wanted) {
    out.U32(0xFFFFFFFFu);
    return;
  }
  const VMContext* ctx = g_VMCurrentContext;
  const uint32_t argc = ctx != nullptr && ctx->arguments != nullptr ? ctx->argumentCount : 0;
  // The current function's arguments lead the record, apart from the frames.
  out.U32(argc);
  for (uint32_t k = 0; k < argc; ++k) Debug_WriteValue(out, &ctx->arguments[k]);
  const size_t at = out.Placeholder();
  uint32_t n = 0;
  // Goes from the current run outwards. An outer run first gets a frame for the place where it
  // stands, then its callers; the current run gets only callers. Two calls in the current run and
  // one in an outer run give 2 + 1 + 1 = 4 frames.
  for (const VMContext* c = ctx; c != nullptr; c = c->previous) {
    if (c != ctx) {
      WriteFrame(out, c->bytecode, static_cast<uint32_t>(c->position), c->self, c->other, c->arguments, c->argumentCount,
                 c->locals);
      ++n;
    }
    n += WriteCalls(out, c);
  }
  out.Patch(at, n);
}
