// Helpers of the game's compiled code (see Kvl.h).
#include "game/link/Kvl.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Function/Function_Event.h"
#include "DU_Vodire/Files/Function/Function_Sprite.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "DU_Vodire/Win32/FatalError.h"

namespace kvl {

Context g_Context;

// ---------------------------------------------------------------- values

std::string Value::Text() const {
  if (Kind() == VALUE_STRING) {
    const char* text = RValue_StringText(&v);
    return text != nullptr ? text : "";
  }
  char* text = RValue_ToNewText(&v);
  std::string out = text != nullptr ? text : "";
  if (text != nullptr) ZRFree(text);
  return out;
}

Value Value::operator[](int32_t index) const {
  // The element of a copy of the array value: reading never writes, and the copy
  // keeps the array alive while the element is copied out.
  Value array(*this);
  return Value(*Array_GetElement(&array.v, index));
}

Value Value::operator[](const LinkSymbol& member) const { return detail::ReadTarget(*this, member, VARIABLE_NO_INDEX); }

void Value::SetAt(int32_t index, const Value& value) {
  RValue* cell = Array_BeginElementWrite(&v, index);
  RValue_AssignCopy(cell, &value.v);
  GC_PopContainers(1);
}

void Value::Set(const LinkSymbol& member, const Value& value) const {
  detail::WriteTarget(*this, member, VARIABLE_NO_INDEX, value);
}

int32_t Value::Length() const { return Kind() == VALUE_ARRAY && v.pRefArray != nullptr ? v.pRefArray->length : 0; }

namespace detail {

#define KVL_BINARY(name, fn)                          \
  Value name(const Value& a, const Value& b) {        \
    Value r;                                          \
    fn(&r.v, &a.v, &b.v);                             \
    return r;                                         \
  }
KVL_BINARY(Add, RValue_Add)
KVL_BINARY(Sub, RValue_Sub)
KVL_BINARY(Mul, RValue_Mul)
KVL_BINARY(Div, RValue_Div)
#undef KVL_BINARY

bool Equal(const Value& a, const Value& b) { return RValue_Equal(&a.v, &b.v); }
bool Less(const Value& a, const Value& b) { return RValue_Less(&a.v, &b.v); }
bool LessEqual(const Value& a, const Value& b) { return RValue_LessEqual(&a.v, &b.v); }

bool NumbersEqualAsValues(double a, double b) { return Value(a) == Value(b); }
bool NumberLessAsValues(double a, double b) { return Value(a) < Value(b); }
bool NumberLessEqualAsValues(double a, double b) { return Value(a) <= Value(b); }

}  // namespace detail

Value operator%(const Value& a, const Value& b) {
  Value r;
  RValue_Mod(&r.v, &a.v, &b.v);
  return r;
}
Value operator%(const Value& a, double b) { return a % Value(b); }
Value operator%(double a, const Value& b) { return Value(a) % b; }

Value detail::Negate(const Value& a) {
  Value r;
  RValue_RealMul(&r.v, -1.0, &a.v);
  return r;
}

const Value& Args::Undefined() {
  static const Value undefined;
  return undefined;
}

// ---------------------------------------------------------------- variables

namespace detail {

namespace {

const char* SelfName(CInstance* self) {
  const ZRObjectBase* o = reinterpret_cast<ZRObjectBase*>(self);
  return o != nullptr && o->m_className != nullptr ? o->m_className : "<unknown>";
}

bool IsBuiltin(int32_t id) { return id >= 0 && id <= VARIABLE_MAX_BUILTIN_ID; }

}  // namespace

// A global that holds a plain number, found without adding it: read and
// overwritten in place (its declaration flags kept).
inline RValue* GlobalNumberCell(const LinkSymbol& s, int32_t index) {
  return index == VARIABLE_NO_INDEX ? GlobalNumberCell(s) : nullptr;
}

Value ReadGlobal(const LinkSymbol& s, int32_t index) {
  if (const RValue* cell = GlobalNumberCell(s, index)) return Value::OfNumeric(*cell);
  Value r;
  bool ok;
  if (IsBuiltin(s.id)) {
    // The built-in's getter, as Variable_GetBuiltin calls it.
    r.v.v64 = 0, r.v.flags = 0, r.v.kind = VALUE_UNSET;
    const TGetVarRoutine getter = s.id < g_BuiltinVariableCount ? g_BuiltinVariables[s.id].getter : nullptr;
    ok = getter != nullptr && getter(Self(), index, &r.v);
  } else {
    ok = Variable_GetGlobal(s.id, index, &r.v, false, false);
  }
  if (!ok || r.Kind() == VALUE_UNSET) return GlobalNotSet(s);
  return r;
}

Value GlobalNotSet(const LinkSymbol& s) {
  ZRError("global variable name '%s' index (%d) not set before reading it.", s.name, s.id);
  return Value();
}

Value OwnNotSet(CInstance* self, const LinkSymbol& s, int32_t index) {
  ZRError("Variable %s.%s(%d, %d) not set before reading it.", SelfName(self), s.name, s.id, index);
  return Value();
}

void WriteGlobal(const LinkSymbol& s, int32_t index, const Value& value) {
  if (IsBuiltin(s.id)) {
    const BuiltinVariable& record = g_BuiltinVariables[s.id];
    if (record.setter == nullptr) {
      ZRError("unable to set built in variable %s\n", s.name);
      return;
    }
    Value copy(value);
    record.setter(Self(), index, &copy.v);
    return;
  }
  if (RValue_IsNumericKind(value.Kind())) {
    if (RValue* cell = GlobalNumberCell(s, index)) {
      const uint32_t flags = cell->flags;
      *cell = value.v;
      cell->flags = flags;
      return;
    }
  }
  Variable_SetGlobal(s.id, index, value.get());
}

// A member that holds a plain number: read and overwritten in place.
inline RValue* NumberCell(CInstance* self, const LinkSymbol& s, int32_t index) {
  return index == VARIABLE_NO_INDEX ? OwnNumberCell(self, s) : nullptr;
}

Value ReadOwn(CInstance* self, const LinkSymbol& s, int32_t index) {
  if (const RValue* cell = NumberCell(self, s, index)) return Value::OfNumeric(*cell);
  Value r;
  // An instance's built-in variable: its getter, as the variable layer calls it.
  const ZRObjectBase* object = reinterpret_cast<ZRObjectBase*>(self);
  const bool builtin = object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE &&
                       static_cast<uint32_t>(s.id) <= static_cast<uint32_t>(VARIABLE_MAX_BUILTIN_ID) &&
                       s.id < g_InstanceBuiltinCount;
  bool ok;
  if (builtin) {
    const TGetVarRoutine getter = g_BuiltinVariables[s.id].getter;
    ok = getter != nullptr && getter(self, index, &r.v);
  } else {
    ok = Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(self), s.id, index, &r.v, false, false);
  }
  if (!ok || r.Kind() == VALUE_UNSET) return OwnNotSet(self, s, index);
  return r;
}

void WriteOwn(CInstance* self, const LinkSymbol& s, int32_t index, const Value& value) {
  if (RValue_IsNumericKind(value.Kind())) {
    if (RValue* cell = NumberCell(self, s, index)) {
      *cell = value.v;  // what the assignment does for a number over a number
      return;
    }
  }
  // An instance's built-in variable: its setter, as the variable layer calls it.
  const ZRObjectBase* object = reinterpret_cast<ZRObjectBase*>(self);
  if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE &&
      static_cast<uint32_t>(s.id) <= static_cast<uint32_t>(VARIABLE_MAX_BUILTIN_ID) && s.id < g_InstanceBuiltinCount &&
      g_BuiltinVariables[s.id].setter != nullptr) {
    if (!GC_OnMainThread("You are writing a variable of a struct or instance on a thread")) return;
    g_BuiltinVariables[s.id].setter(self, index, const_cast<RValue*>(value.get()));
    return;
  }
  Variable_SetOnObject(reinterpret_cast<ZRObjectBase*>(self), s.id, index, value.get());
}

namespace {
// The instance that a read or write through an instance id reaches: the id as
// the variable layer takes it from the target's kind (the low 32 bits of a
// reference, a number cut towards zero for a read, the whole-number reading for
// a write), an id from the first instance id, the instance with it not marked
// destroyed; null for every other target (a struct, an object index, noone...).
CInstance* InstanceOfId(int32_t id) {
  if (id < VARIABLE_SLOT_BASE) return nullptr;
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && !instance->HasFlag(INSTANCE_FLAG_DESTROYED) ? instance : nullptr;
}
CInstance* ReadInstanceOf(const RValue& target) {
  switch (RValue_Kind(target)) {
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return InstanceOfId(target.v32);
    case VALUE_REAL:
      return InstanceOfId(Real_TruncInt32(target.val));
    default:
      return nullptr;
  }
}
}  // namespace
// The whole-number reading of these kinds, as RValue_AsInt32 takes it (no
// error for any of them): a number or bool cut towards zero, the low 32 bits
// of the others.
CInstance* WriteInstanceOf(const RValue& target) {
  switch (RValue_Kind(target)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return InstanceOfId(Real_TruncInt32(target.val));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return InstanceOfId(target.v32);
    default:
      return nullptr;
  }
}
namespace {
// A member the object holds itself whose read is a copy of what it holds: set,
// no array (a read of one may take it into the current owner) and no accessor.
const RValue* CopiedMember(const ZRObjectBase* object, const LinkSymbol& s) {
  if (s.id < VARIABLE_SLOT_BASE) return nullptr;
  const RValue* cell = object->FindMemberInMap(s.id);
  if (cell == nullptr || ObjectProperty_Is(cell)) return nullptr;
  const uint32_t kind = RValue_Kind(*cell);
  return kind == VALUE_UNSET || kind == VALUE_ARRAY ? nullptr : cell;
}
}  // namespace

// The instance built-ins read by the form of their getter, filled when the ids
// are bound: while the table still holds the getter, the record is read here
// as the getter reads it, to the same value and kind.
struct FormRead {
  TGetVarRoutine getter = nullptr;
  InstanceFieldForm form;
};
FormRead g_FormReads[kFieldReadCapacity];

bool OwnFormReadOf(CInstance* self, uint32_t id, RValue* out) {
  const FormRead& f = g_FormReads[id];
  if (!KeptGetterHolds(self, id, f.getter)) return false;
  const char* record = reinterpret_cast<const char*>(self);
  double number;
  switch (f.form.kind) {
    case INSTANCE_FIELD_REF: {
      int32_t index;
      std::memcpy(&index, record + f.form.offset, sizeof index);
      out->v64 = static_cast<int64_t>((static_cast<uint64_t>(f.form.bits) << 32) | static_cast<uint32_t>(index));
      out->flags = 0;
      out->kind = VALUE_REF;
      return true;
    }
    case INSTANCE_FIELD_UNSIGNED: {
      uint32_t field;
      std::memcpy(&field, record + f.form.offset, sizeof field);
      number = static_cast<double>(field);
      break;
    }
    case INSTANCE_FIELD_FLAG:
      number = self->HasFlag(f.form.bits) ? 1.0 : 0.0;
      break;
    case INSTANCE_FIELD_IMAGE_INDEX:
      number = self->GetImageIndex();
      break;
    default:
      return false;
  }
  out->val = number;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return true;
}

// A read or write through an instance id, and a read of a struct's member, go
// straight to what the variable layer reaches there: an instance's built-in by
// its getter or setter (or the typed form of a stock setter for a plain
// number), a member held as a number, text or struct by a copy of it. Elements,
// arrays, accessors and every other target take the layer's general path.
namespace {
// The object index a read through the target names: the id as the variable
// layer takes it from a number or an instance id's kinds, when it is one of an
// object (from 0, below the first instance id); -1 for every other target.
int32_t ReadObjectOf(const RValue& target) {
  int32_t id;
  switch (RValue_Kind(target)) {
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      id = target.v32;
      break;
    case VALUE_REAL:
      id = Real_TruncInt32(target.val);
      break;
    default:
      return -1;
  }
  return id >= 0 && id < VARIABLE_SLOT_BASE ? id : -1;
}
// ReadTarget past its plain numbers: instance is what an instance id names, if
// the target is one and no element is read (null otherwise).
[[gnu::noinline]] Value ReadTargetRest(const Value& target, const LinkSymbol& s, int32_t index, CInstance* instance) {
  Value r;
  if (index == VARIABLE_NO_INDEX) {
    if (instance == nullptr) {
      // An object index reads from the first instance of the object or its
      // children, as the variable layer's read by an instance id does: its
      // error records cleared, no instance an undefined value (no error), and
      // that instance read as one named by its own id is below.
      if (const int32_t object = ReadObjectOf(target.v); object >= 0) {
        g_VariableNoInstance = false;
        g_ArrayError.set = 0;
        instance = FirstOfObject(object);
        if (instance == nullptr) return r;
        double field;
        if (OwnFieldRead(instance, s, &field)) return Value(field);
      }
    }
    if (RValue_Kind(target.v) == VALUE_OBJECT) {
      if (target.v.pObj != nullptr)
        if (const RValue* cell = CopiedMember(target.v.pObj, s)) return Value(*cell);
    } else if (instance != nullptr) {
      if (OwnFormRead(instance, s, &r.v)) return r;
      if (TGetVarRoutine getter = OwnBuiltinGetter(instance, s)) {
        if (getter(instance, VARIABLE_NO_INDEX, &r.v) && r.Kind() != VALUE_UNSET) return r;
        r = Value();
      } else if (const RValue* cell = CopiedMember(instance, s)) {
        return Value(*cell);
      }
    }
  }
  const bool ok = Variable_GetFromTarget(target.get(), s.id, index, &r.v, false, false);
  if (!ok || r.Kind() == VALUE_UNSET) {
    ZRError("Variable <%s>.%s(%d, %d) not set before reading it.", target.Text().c_str(), s.name, s.id, index);
    RValue_SetUndefined(&r.v);
  }
  return r;
}
}  // namespace

// The numbers read here (a member of a struct or an instance held as a number,
// an instance's built-in read as its record's field) are what CopiedMember's
// copy and the field read give; the rest is ReadTargetRest's, kept apart so
// that these reads save few registers.
Value ReadTarget(const Value& target, const LinkSymbol& s, int32_t index) {
  CInstance* instance = nullptr;
  if (index == VARIABLE_NO_INDEX) {
    const ZRObjectBase* holder = nullptr;
    if (RValue_Kind(target.v) == VALUE_OBJECT) {
      holder = target.v.pObj;
    } else if ((instance = ReadInstanceOf(target.v)) != nullptr) {
      double field;
      if (OwnFieldRead(instance, s, &field)) return Value(field);
      holder = instance;
    }
    if (holder != nullptr && s.id >= VARIABLE_SLOT_BASE) {
      const RValue* cell = holder->FindMemberInMap(s.id);
      if (cell != nullptr && HoldsNumber(*cell)) return Value::OfNumeric(*cell);
    }
  }
  return ReadTargetRest(target, s, index, instance);
}

void WriteTarget(const Value& target, const LinkSymbol& s, int32_t index, const Value& value) {
  if (index == VARIABLE_NO_INDEX && ObjectGC_IsMainThread()) {
    if (CInstance* instance = WriteInstanceOf(target.v)) {
      if (OwnRealWrite(instance, s, value.v)) return;
      if (TSetVarRoutine setter = OwnBuiltinSetter(instance, s)) {
        if (!setter(instance, VARIABLE_NO_INDEX, const_cast<RValue*>(value.get())))
          ZRError("Unable to set variable %s on <%s>", s.name, target.Text().c_str());
        return;
      }
    }
  }
  if (!Variable_SetOnTargetChecked(target.get(), s.id, index, value.get()))
    ZRError("Unable to set variable %s on <%s>", s.name, target.Text().c_str());
}

// ---------------------------------------------------------------- calls

void CallSymbol(const LinkSymbol& f, int argc, RValue** args, RValue* result) {
  if (f.id >= FUNCTION_EXTENSION_BASE) {
    ZRKVL_CallExtension(Self(), Other(), result, argc, f.id, args);
  } else if (f.id >= FUNCTION_SCRIPT_BASE) {
    RValue callee;
    RValue_FromReal(&callee, f.id);
    ZRKVL_CallMethod(Self(), Other(), result, argc, &callee, args);
  } else {
    ZRKVL_CallBuiltin(Self(), Other(), result, argc, f.id, args);
  }
}

// The float fields read in line, filled when the ids are bound.
FieldRead g_FieldReads[kFieldReadCapacity];
uint64_t g_LinkGeneration = 0;
RealWrite g_RealWrites[kFieldReadCapacity];
ViewNumberRead g_ViewCameraRead;

namespace {
// The built-in table's functions as they were when the game's ids were bound.
// (g_LinkedCount: its size, kept with it by kvl_LinkBound.)
std::vector<TBuiltinFunction> g_LinkedTable;
uint32_t g_LinkedCount = 0;
[[gnu::always_inline]] inline bool AsLinked(const LinkSymbol& f) {
  return static_cast<uint32_t>(f.id) < g_LinkedCount && f.id < g_BuiltinCount &&
         g_BuiltinFunctions[f.id].function == g_LinkedTable.data()[f.id];
}
}  // namespace

// The built-ins' own typed forms, called as the table's entry would call them.
bool DrawSetColour(uint32_t colour) {
  return AsLinked(kvlf_draw_set_colour) && (Direct_draw_set_colour(colour), true);
}
bool DrawGetColour(double* out) { return AsLinked(kvlf_draw_get_colour) && (*out = Direct_draw_get_colour(), true); }
bool DrawSetAlpha(float alpha) { return AsLinked(kvlf_draw_set_alpha) && (Direct_draw_set_alpha(alpha), true); }
bool DrawGetAlpha(double* out) { return AsLinked(kvlf_draw_get_alpha) && (*out = Direct_draw_get_alpha(), true); }
bool DrawLine(float x1, float y1, float x2, float y2) {
  return AsLinked(kvlf_draw_line) && (Direct_draw_line(x1, y1, x2, y2), true);
}
bool DrawCircle(float x, float y, float r, bool outline) {
  return AsLinked(kvlf_draw_circle) && (Direct_draw_circle(x, y, r, outline), true);
}
bool DrawVertex(float x, float y) { return AsLinked(kvlf_draw_vertex) && (Direct_draw_vertex(x, y), true); }
bool DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  return AsLinked(kvlf_draw_line_width_color) &&
         (Direct_draw_line_width_colour(x1, y1, x2, y2, width, colour1, colour2), true);
}
bool DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  return AsLinked(kvlf_draw_circle_color) && (Direct_draw_circle_colour(x, y, r, centre, edge, outline), true);
}
bool SetTexFilter(bool on) { return AsLinked(kvlf_gpu_set_tex_filter) && (Direct_gpu_set_tex_filter(on), true); }
bool GuiWidth(double* out) { return AsLinked(kvlf_display_get_gui_width) && (*out = GUI_Width(), true); }
bool GuiHeight(double* out) { return AsLinked(kvlf_display_get_gui_height) && (*out = GUI_Height(), true); }

namespace {
// What the table's call sets around a built-in: the function running.
struct Running {
  BuiltinFunction* saved;
  explicit Running(BuiltinFunction* entry) : saved(g_pCurrentFunction) { g_pCurrentFunction = entry; }
  ~Running() { g_pCurrentFunction = saved; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};
}  // namespace

bool EventUser(int32_t n) {
  if (!AsLinked(kvlf_event_user)) return false;
  Running running(&g_BuiltinFunctions[kvlf_event_user.id]);
  Direct_event_user(g_Context.self, g_Context.other, n);
  return true;
}
bool SetFog(int32_t enable, int32_t colour, float start, float end) {
  return AsLinked(kvlf_gpu_set_fog) && (Direct_gpu_set_fog(enable, colour, start, end), true);
}

namespace {
// The sprite a reference or a number inside the sprite table names, and its
// slot; null for any other or an empty slot.
[[gnu::always_inline]] inline CSprite* SpriteNamed(const RValue& sprite, int32_t* index) {
  if (!builtinvars::IndexInTable(sprite, builtinvars::kRefSprite, Sprite_Count(), index)) return nullptr;
  return Sprite_Get(*index);  // null: the table's error for an empty slot
}
}  // namespace

// Flattened: the usual draw's batch and page reads are in line.
[[gnu::flatten]] bool DrawSpriteExtNumbers(const RValue& sprite, float frame, float x, float y, float xscale,
                                           float yscale, float angle, uint32_t colour, float alpha) {
  if (!AsLinked(kvlf_draw_sprite_ext)) return false;
  int32_t index;
  CSprite* s = SpriteNamed(sprite, &index);
  if (s == nullptr) return false;
  Running running(&g_BuiltinFunctions[kvlf_draw_sprite_ext.id]);
  Sprite_DrawExt(Self(), s, frame, x, y, xscale, yscale, angle, colour, alpha);
  return true;
}
}  // namespace detail

bool SpriteExtRun::Find(const RValue& sprite) {
  if (!detail::AsLinked(kvlf_draw_sprite_ext)) return false;
  id_ = kvlf_draw_sprite_ext.id;
  function_ = g_BuiltinFunctions[id_].function;
  link_ = detail::g_LinkGeneration;
  sprite_ = detail::SpriteNamed(sprite, &index_);
  return sprite_ != nullptr;
}
// The table's entry and the sprite's slot are looked at again for each draw:
// while the binding is the same and the entry still holds the function linked
// then, the built-in is the linked one, and the sprite is the one the direct
// form would find in the slot now.
// (Within one binding the built-in's id is the one found then.)
[[gnu::flatten]] bool SpriteExtRun::DrawOne(float frame, float x, float y, uint32_t colour) const {
  if (link_ != detail::g_LinkGeneration || id_ >= g_BuiltinCount) return false;
  BuiltinFunction* const entry = &g_BuiltinFunctions[id_];
  if (entry->function != function_ || Sprite_Get(index_) != sprite_) return false;
  detail::Running running(entry);
  Sprite_DrawExt(Self(), sprite_, frame, x, y, xscale_, yscale_, angle_, colour, alpha_);
  return true;
}

namespace detail {
bool DrawLinePath(const Value& colour, const Value& x0, const Value& y0, const double* xy, size_t points) {
  uint32_t c;
  double x, y;
  if (!AsLinked(kvlf_draw_set_colour) || !AsLinked(kvlf_draw_line) || points > INT32_MAX ||
      !directs::Colour(colour, &c) || !directs::Real(x0, &x) || !directs::Real(y0, &y))
    return false;
  Direct_draw_line_path(c, x, y, xy, static_cast<int32_t>(points));
  return true;
}
bool DrawCircles(const Value& colour, const double* xy, size_t points, const Value& r, bool outline) {
  uint32_t c;
  float radius;
  if (!AsLinked(kvlf_draw_set_colour) || !AsLinked(kvlf_draw_circle) || points > INT32_MAX ||
      !directs::Colour(colour, &c) || !directs::Float(r, &radius))
    return false;
  Direct_draw_circles(c, xy, static_cast<int32_t>(points), radius, outline);
  return true;
}
bool DrawVertices(const double* xy, size_t points) {
  if (!AsLinked(kvlf_draw_vertex) || points > INT32_MAX) return false;
  Direct_draw_vertices(xy, static_cast<int32_t>(points));
  return true;
}
bool InstanceExists(int32_t target, bool* out) {
  if (!AsLinked(kvlf_instance_exists)) return false;
  *out = Instance_Exists(Self(), Other(), target);
  return true;
}
bool ExistsAsValue(const Value& v) {
  if (!v.IsNumber() && v.Kind() != VALUE_REF) return false;
  if (v.Real() < 0) return false;
  return instance_exists(v).Truth();
}
CInstance* FirstOfObject(int32_t object) {
  if (object < 0 || object >= VARIABLE_SLOT_BASE) return nullptr;
  CInstance* first = nullptr;
  World_ForEachOfTarget(
      object,
      [](ZRObjectBase* instance, void* context) {
        *static_cast<CInstance**>(context) = static_cast<CInstance*>(instance);
        return false;
      },
      &first);
  return first;
}
bool ObjectExistsAsLinked(int32_t object, CInstance** first) {
  // For an object index the built-in's walk and the read's are the same walk
  // over the same live instances (self and other play no part).
  if (object < 0 || object >= VARIABLE_SLOT_BASE || !AsLinked(kvlf_instance_exists)) return false;
  *first = FirstOfObject(object);
  return true;
}
bool ColourFunctionsAsLinked() {
  return AsLinked(kvlf_make_colour_rgb) && AsLinked(kvlf_colour_get_red) && AsLinked(kvlf_colour_get_green) &&
         AsLinked(kvlf_colour_get_blue);
}

bool CameraViewField(int32_t camera, int32_t field, double* out) {
  switch (field) {
    case 0: *out = Direct_camera_get_view_x(camera); return true;
    case 1: *out = Direct_camera_get_view_y(camera); return true;
    case 2: *out = Direct_camera_get_view_width(camera); return true;
    case 3: *out = Direct_camera_get_view_height(camera); return true;
    case 4: *out = Direct_camera_get_view_angle(camera); return true;
    default: return false;
  }
}

void CallCompiled(ScriptFn script, int argc, RValue** args, RValue* result) {
  script(Self(), Other(), *result, argc, args);
}

void CallMethodValue(const Value& callee, int argc, RValue** args, RValue* result) {
  ZRKVL_CallMethod(Self(), Other(), result, argc, callee.get(), args);
}

// ---------------------------------------------------------------- with-blocks

static_assert(sizeof(WithScope::state) == sizeof(WithBlockState), "WithScope holds a WithBlockState");

WithScope::WithScope() : self(Self()), other(Other()), saved(g_Context) {}

WithScope::~WithScope() {
  if (open) ZRKVL_WithEnd(reinterpret_cast<WithBlockState*>(state), &self, &other);
  g_Context = saved;
}

bool WithBegin(WithScope& scope, const Value& target) {
  // A block over one instance by its id (a number or reference from the first
  // instance id) runs once as that instance when it is active and not marked
  // destroyed, and not at all otherwise: what the runtime's block does, without
  // the one-entry list it makes and frees for it.
  const uint32_t kind = RValue_Kind(target.v);
  if (kind == VALUE_REAL || kind == VALUE_REF) {
    // RValue_AsInt32's reading of either kind (no error for them).
    const int32_t id = kind == VALUE_REAL ? Real_TruncInt32(target.v.val) : target.v.v32;
    if (id >= INSTANCE_FIRST_ID) {
      CInstance* instance = InstanceOfId(id);
      if (!With_IsActive(instance)) return false;
      scope.other = scope.self;
      scope.self = instance;
      g_Context = {scope.self, scope.other};
      return true;
    }
  }
  auto* state = reinterpret_cast<WithBlockState*>(scope.state);
  *state = WithBlockState{};
  const int32_t count = ZRKVL_WithBegin(state, &scope.self, &scope.other, target.get());
  scope.open = true;
  if (count <= 0) return false;
  g_Context = {scope.self, scope.other};
  return true;
}

bool WithNext(WithScope& scope) {
  if (!scope.open) return false;  // the block over one instance: its one pass is done
  if (!ZRKVL_WithNext(reinterpret_cast<WithBlockState*>(scope.state), &scope.self, &scope.other)) return false;
  g_Context = {scope.self, scope.other};
  return true;
}

}  // namespace detail

namespace {
// A camera id as the int reader reads a number: the low 32 bits of the truncation.
int32_t CameraId(double camera) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncInt64(camera))));
}
// The five getters' typed forms of one camera (each -1 for none).
void ReadCameraView(int32_t camera, double view[5]) {
  view[0] = Direct_camera_get_view_x(camera);
  view[1] = Direct_camera_get_view_y(camera);
  view[2] = Direct_camera_get_view_width(camera);
  view[3] = Direct_camera_get_view_height(camera);
  view[4] = Direct_camera_get_view_angle(camera);
}
}  // namespace

void CameraView(const Value& camera, Value& x, Value& y, Value& width, Value& height, Value& angle) {
  double id;
  if (detail::directs::Real(camera, &id)) {
    double view[5];
    ReadCameraView(CameraId(id), view);
    x = Value(view[0]);
    y = Value(view[1]);
    width = Value(view[2]);
    height = Value(view[3]);
    angle = Value(view[4]);
    return;
  }
  x = camera_get_view_x(camera);
  y = camera_get_view_y(camera);
  width = camera_get_view_width(camera);
  height = camera_get_view_height(camera);
  angle = camera_get_view_angle(camera);
}

bool CameraViewNumbers(const Value& camera, double view[5]) {
  double id;
  return detail::directs::Real(camera, &id) && CameraViewNumbers(id, view);
}

const CCamera* CameraNumbered(double camera) { return Camera_Find(CameraId(camera)); }

bool CameraViewNumbers(double camera, double view[5]) {
  if (CameraNumbered(camera) == nullptr) return false;
  ReadCameraView(CameraId(camera), view);
  return true;
}

namespace detail {

namespace {
// The speed and then a finite direction written to an instance.
void SetSpeedAndDirectionOf(CInstance* self, double speed, double direction) {
  // The speed setter's narrowing (a NaN is stored as it is); its computation
  // of the components is the one the direction setter makes again.
  self->m_speed = static_cast<float>(speed);
  self->SetDirection(direction);
}
}  // namespace

// Two numbers and a direction the setter takes (a direction that is no finite
// number leaves it and the components as the speed write left them); false,
// nothing written, for anything else.
bool SetSpeedAndDirectionReal(double speed, double direction) {
  CInstance* self = Self();
  const ZRObjectBase* object = reinterpret_cast<ZRObjectBase*>(self);
  if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE || !std::isfinite(direction) ||
      !GC_OnMainThread("You are writing a variable of a struct or instance on a thread"))
    return false;
  SetSpeedAndDirectionOf(self, speed, direction);
  return true;
}

bool SetSpeedAndDirectionOfInstance(CInstance* self, double speed, double direction) {
  if (!std::isfinite(direction)) return false;
  SetSpeedAndDirectionOf(self, speed, direction);
  return true;
}

void SetSpeedAndDirectionAsWrites(Number speed, Number direction) {
  var::speed = speed;
  var::direction = direction;
}

}  // namespace detail

void SetSpeedAndDirection(const Value& speed, const Value& direction) {
  if (detail::IsReal(speed.v) && detail::IsReal(direction.v) &&
      detail::SetSpeedAndDirectionReal(speed.v.val, direction.v.val))
    return;
  var::speed = speed;
  var::direction = direction;
}

Value VarName::GetMember(const RValue* cell) const {
  if (cell != nullptr && !ObjectProperty_Is(cell)) {
    const uint32_t kind = RValue_Kind(*cell);
    if (kind != VALUE_UNSET && kind != VALUE_ARRAY) return Value(*cell);
  }
  return detail::ReadOwn(Self(), *symbol, VARIABLE_NO_INDEX);
}

// GetMember's copy made in *out itself (what the value's copy makes).
void VarName::ReadMember(const RValue* cell, RValue* out) const {
  if (cell != nullptr && !ObjectProperty_Is(cell)) {
    const uint32_t kind = RValue_Kind(*cell);
    if (kind != VALUE_UNSET && kind != VALUE_ARRAY) {
      if (RValue_IsCountedKind(cell->kind))
        RValue_Copy(out, cell);
      else
        *out = *cell;
      return;
    }
  }
  *out = detail::ReadOwn(Self(), *symbol, VARIABLE_NO_INDEX).Release();
}
// A read by the getter's form writes the whole value, so it is made in *out
// itself; any other is GetRest's (whose form read then finds nothing).
void VarName::ReadRest(RValue* out) const {
  if (detail::OwnFormRead(Self(), *symbol, out)) return;
  *out = GetRest().Release();
}

Value VarName::GetRest() const {
  CInstance* self = Self();
  Value r;
  if (detail::OwnFormRead(self, *symbol, &r.v)) return r;
  if (TGetVarRoutine getter = detail::OwnBuiltinGetter(self, *symbol)) return detail::ReadBuiltinOwn(getter, self, *symbol);
  return detail::ReadOwn(self, *symbol, VARIABLE_NO_INDEX);
}

bool VarName::exists() const {
  if (Self() == nullptr) return false;
  Value r;
  return Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(Self()), symbol->id, VARIABLE_NO_INDEX, &r.v, false,
                                false) &&
         r.Kind() != VALUE_UNSET;
}

// ---------------------------------------------------------------- making values

Value MakeStruct() {
  Value r;
  JS_NewObject(&r.v);
  return r;
}

Value MakeArray(int32_t length) {
  Value r;
  RValue_SetArray(&r.v, Array_NewWithLength(length > 0 ? length : 0));
  return r;
}

Value Array(std::initializer_list<Value> items) {
  Value r = MakeArray(static_cast<int32_t>(items.size()));
  int32_t i = 0;
  for (const Value& item : items) r.SetAt(i++, item);
  return r;
}

Value Method(ScriptFn script) {
  Value method;
  ZRKVL_MakeMethod(&method.v, script, nullptr);
  return method;
}

void BindGlobalScript(const LinkSymbol& v, ScriptFn script) { SetGlobal(v, Method(script).v); }

Value StepFactor() {
  // global::delta_time's read by the getter kept, and the two operations, a
  // number's in line.
  const TGetVarRoutine getter = detail::DeltaTimeGetterNow();
  if (getter == nullptr) return global::delta_time / 1000000 * 60;
  const Value frameTime = detail::ReadBuiltinGlobal(getter, kvlv_delta_time, VARIABLE_NO_INDEX);
  if (detail::IsReal(frameTime.v)) return Value((Number(frameTime.v.val) / 1000000 * 60).d);
  return frameTime / 1000000 * 60;
}

namespace detail {

DeltaTimeGetter g_DeltaTimeGetter;

TGetVarRoutine FindDeltaTimeGetter() {
  g_DeltaTimeGetter = {g_BuiltinTableWrites, g_LinkGeneration, GlobalBuiltinGetter(kvlv_delta_time)};
  return g_DeltaTimeGetter.getter;
}

void ReleaseRead(RValue& r) { Value held = Value::Adopt(r); }

}  // namespace detail

// ---------------------------------------------------------------- the older forms

namespace {

constexpr int kMaxArgs = 16;

// The argument pointers of a call; the callee may not keep them. A call with
// more arguments than the list holds is a fault of the game's code: it stops
// the game rather than calling with some arguments missing.
struct ArgList {
  RValue* pointers[kMaxArgs] = {};
  int count = 0;
  explicit ArgList(std::initializer_list<const RValue*> args) {
    if (args.size() > static_cast<size_t>(kMaxArgs))
      FatalError_Report("Compiled game code called a function with more than 16 arguments", true);
    for (const RValue* a : args)
      if (count < kMaxArgs) pointers[count++] = const_cast<RValue*>(a);
  }
};

}  // namespace

double ToReal(const RValue& v) {
  if (RValue_Kind(v) == VALUE_STRING) {
    double d = 0;
    const char* text = RValue_StringText(&v);
    return text != nullptr && String_ParseReal(text, &d) ? d : 0;
  }
  if (!RValue_IsNumericKind(RValue_Kind(v))) return 0;
  return RValue_ToReal(&v);
}

std::string ToText(const RValue& v) {
  if (RValue_Kind(v) != VALUE_STRING || RValue_StringText(&v) == nullptr) return "";
  return RValue_StringText(&v);
}

int32_t ToInstanceId(const RValue& v) {
  if (RValue_Kind(v) == VALUE_REF) return static_cast<int32_t>(static_cast<uint32_t>(v.v64 & 0xFFFFFFFFu));
  if (RValue_IsNumericKind(RValue_Kind(v))) return static_cast<int32_t>(RValue_ToReal(&v));
  return -4;
}

Value Call(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args) {
  ArgList list(args);
  const Context saved = g_Context;
  g_Context = {self, self};
  Value r;
  detail::CallSymbol(f, list.count, list.pointers, &r.v);
  g_Context = saved;
  return r;
}

Value CallValue(CInstance* self, const RValue& callee, std::initializer_list<const RValue*> args) {
  ArgList list(args);
  Value r;
  ZRKVL_CallMethod(self, self, &r.v, list.count, &callee, list.pointers);
  return r;
}

Value CallScript(CInstance* self, ScriptFn script, std::initializer_list<const RValue*> args) {
  ArgList list(args);
  Value r;
  script(self, self, r.v, list.count, list.pointers);
  return r;
}

Value Global(const LinkSymbol& v, int32_t index) {
  Value r;
  Variable_GetGlobal(v.id, index, &r.v, false, false);
  return r;
}

void SetGlobal(const LinkSymbol& v, const RValue& value, int32_t index) { Variable_SetGlobal(v.id, index, &value); }

void SetGlobal(const LinkSymbol& v, double d, int32_t index) {
  Value value(d);
  Variable_SetGlobal(v.id, index, &value.v);
}

Value Own(CInstance* self, const LinkSymbol& v) {
  Value r;
  Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &r.v, false, false);
  return r;
}

void SetOwn(CInstance* self, const LinkSymbol& v, const RValue& value) {
  Variable_SetOnObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &value);
}

int32_t InstanceId(CInstance* self) { return self != nullptr ? self->m_id : -1; }

const RValue* Arg(int argc, RValue** args, int i) {
  static RValue undefined = [] {
    RValue u;
    RValue_SetUndefined(&u);
    return u;
  }();
  return i < argc && args != nullptr && args[i] != nullptr ? args[i] : &undefined;
}

RValue& Return(RValue& result, const RValue& value) {
  RValue_AssignCopy(&result, &value);
  return result;
}

}  // namespace kvl

void kvl_LinkBound() {
  ++kvl::detail::g_LinkGeneration;
  using kvl::detail::g_LinkedTable;
  const int32_t n = g_BuiltinFunctions != nullptr && g_BuiltinCount > 0 ? g_BuiltinCount : 0;
  g_LinkedTable.assign(static_cast<size_t>(n), nullptr);
  for (int32_t i = 0; i < n; ++i) g_LinkedTable[static_cast<size_t>(i)] = g_BuiltinFunctions[i].function;
  kvl::detail::g_LinkedCount = static_cast<uint32_t>(n);
  // The instance built-ins read as a field of the instance record, those read
  // by the form of their getter, and those written by a typed form of their
  // setter.
  using kvl::detail::g_FieldReads;
  using kvl::detail::g_FormReads;
  using kvl::detail::g_RealWrites;
  for (uint32_t id = 0; id < kvl::detail::kFieldReadCapacity; ++id) {
    g_FieldReads[id] = {};
    g_FormReads[id] = {};
    g_RealWrites[id] = {};
    if (static_cast<int32_t>(id) >= g_InstanceBuiltinCount) continue;
    const TGetVarRoutine getter = g_BuiltinVariables[id].getter;
    int32_t offset;
    if (Variable_InstanceFloatField(getter, &offset)) g_FieldReads[id] = {getter, offset};
    InstanceFieldForm form;
    if (Variable_InstanceFieldForm(getter, &form)) g_FormReads[id] = {getter, form};
    const TSetVarRoutine setter = g_BuiltinVariables[id].setter;
    if (const TSetRealRoutine real = Variable_InstanceRealSetter(setter)) g_RealWrites[id] = {setter, real};
  }
  // view_camera, read by its typed form.
  using kvl::detail::g_ViewCameraRead;
  g_ViewCameraRead = {};
  if (const TGetVarRoutine getter = kvl::detail::GlobalBuiltinGetter(kvlv_view_camera))
    if (const TViewNumberRoutine view = Variable_ViewCameraNumber(getter)) g_ViewCameraRead = {getter, view};
}
