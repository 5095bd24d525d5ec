// The object built-ins (existence, name, default sprite and mask, parent, flags,
// physics, ancestry; changes reach the object record only) and the script
// built-ins (existence, name, calling a script, method or built-in chosen at run
// time).
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

using resource::Args;
using resource::SetReal;

const uint32_t kObjectRef = Asset_RefCode(kAssetObject);
// Used to read script arguments. TargetOf and F_ScriptGetName sort out method values first, so
// only other values reach the reference reader there.
const uint32_t kScriptRef = Asset_RefCode(kAssetScript);

// The object of argument i with the range check; null for a missing object.
CObject* ObjectArg(Args& a, int i) {
  // The range check comes first and the lookup second. Since the lookup can still give null,
  // callers test the pointer before they touch the record.
  return ObjectTable_Find(resource::CheckedIndex(a.v(), i, kObjectRef, Object_Count(), nullptr));
}

void F_ObjectExists(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, Object_Exists(resource::LenientIndex(a.v(), 0, kObjectRef)) ? 1 : 0);
}
void F_ObjectGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetText(r, Object_GetName(resource::UncheckedIndex(a.v(), 0, kObjectRef)));
}

template <int Field>  // 0 sprite, 1 mask
void F_ObjectGetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // This -1 is the answer for a missing object. A record that stores -1 gives the same number, so
  // a script cannot tell the two cases apart by the result.
  SetReal(r, -1);
  const CObject* o = ObjectArg(a, 0);
  if (o != nullptr) SetReal(r, Field == 0 ? o->spriteIndex : o->maskIndex);
}
void F_ObjectGetParent(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetRef(r, kObjectRef, -1);
  const CObject* o = ObjectArg(a, 0);
  if (o != nullptr) resource::SetRef(r, kObjectRef, o->parentIndex);
}
// Flag is a bit mask, and the masked value is turned into 1 or 0. With flags 6 and Flag 2 the mask
// leaves 2, and the script receives 1.
template <uint32_t Flag>
void F_ObjectGetFlag(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, 0);
  const CObject* o = ObjectArg(a, 0);
  if (o != nullptr) SetReal(r, (o->flags & Flag) != 0 ? 1 : 0);
}
void F_ObjectGetPhysics(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, 0);
  const CObject* o = ObjectArg(a, 0);
  if (o != nullptr) SetReal(r, o->usesPhysics ? 1 : 0);
}
// Compares parents only, so an object does not count as its own ancestor. If object 5 has parent 3
// and 3 has parent 1, asking for 5 and 1 first compares 3, moves to object 3, then matches 1 and
// answers 1.
void F_ObjectIsAncestor(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, 0);
  const CObject* o = ObjectArg(a, 0);
  if (o == nullptr) return;
  const int32_t ancestor = resource::CheckedIndex(a.v(), 1, kObjectRef, Object_Count(), nullptr);
  // Follows parent indices; a cycle in changed data cannot hold the loop longer
  // than the table is long.
  for (int32_t steps = 0; o != nullptr && steps <= Object_Count(); ++steps) {
    if (o->parentIndex == ancestor) {
      SetReal(r, 1);
      return;
    }
    // A parent index that finds no object ends the loop, and the 0 stored at the start remains the
    // result.
    o = ObjectTable_Find(o->parentIndex);
  }
}
template <int Field>  // 0 sprite, 1 mask
void F_ObjectSetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  (void)r;
  CObject* o = ObjectArg(a, 0);
  // Read before the null test, so the second argument is converted whether or not the object
  // exists.
  const int32_t value = a.I(1);
  if (o == nullptr) return;
  (Field == 0 ? o->spriteIndex : o->maskIndex) = value;
}
template <uint32_t Flag>
void F_ObjectSetFlag(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  (void)r;
  CObject* o = ObjectArg(a, 0);
  const bool on = a.B(1);
  if (o == nullptr) return;
  // Changes the bits of Flag alone. With Flag 2, flags 5 become 7 when switched on, and 7 becomes
  // 5 when switched off.
  o->flags = on ? (o->flags | Flag) : (o->flags & ~Flag);
}

// ---------------------------------------------------------------- scripts

bool IsMethod(const RValue& v) {
  // The kind is tested first because pObj has a meaning only for an object value; the null test
  // must likewise come before m_objectKind is read.
  return RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_FUNCTION;
}

// Turns the first argument into one function id, the form CallTarget expects. A method supplies
// its own function index, and anything else is read as a script reference.
int32_t TargetOf(RValue* args) {
  if (IsMethod(args[0])) return Method_GetFunctionIndex(args[0].pObj);
  return ZRGetRefIndex(args, 0, kScriptRef, 0, nullptr, true, false);
}

// The cast makes negative ids huge, so -1 becomes 4294967295 and fails the first test. The second
// test then limits the id to the registered built-ins.
bool IsBuiltin(int32_t id) { return static_cast<uint32_t>(id) <= 99999u && id < Function_Count(); }

// Calls the target with copies of the arguments; a script's result replaces r.
void CallTarget(RValue& r, CInstance* self, CInstance* other, int32_t id, const RValue* args, int32_t count) {
  if (count < 0) count = 0;
  // A built-in reads as many arguments as it is registered with: fewer passed
  // here are padded with undefined values, so that it never reads past them.
  const BuiltinFunction* record = IsBuiltin(id) ? Function_Get(id) : nullptr;
  // A built-in registered with 3 arguments and called with 1 gets room for 3. One registered with
  // -1, or a script, gets room for exactly what was passed.
  const int32_t room = record != nullptr && record->argumentCount > count ? record->argumentCount : count;
  std::vector<RValue> copies(static_cast<size_t>(room));
  // Every entry must be a valid value before copying starts, because the padding is read as it
  // stands and the cleanup below frees the whole list.
  for (RValue& c : copies) RValue_SetUndefined(&c);
  for (int32_t i = 0; i < count; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], &args[i]);
  RValue* list = copies.empty() ? nullptr : copies.data();
  const int32_t saved = g_InsideNewCount;
  // Holds for the duration of the call only. The destructor of restore puts the old value back and
  // frees the copies on each return below, and also when an exception passes through.
  g_InsideNewCount = 1;
  struct Restore {
    int32_t saved;
    std::vector<RValue>& copies;
    ~Restore() {
      g_InsideNewCount = saved;
      for (RValue& c : copies) RValue_Free(&c);
    }
  } restore{saved, copies};
  if (IsBuiltin(id)) {
    // A built-in writes straight into r. The count passed is the caller's own, so the padding
    // exists in the list but is not counted.
    Script_CallById(id, self, other, count, &r, list);
    return;
  }
  // Script ids start at FUNCTION_SCRIPT_BASE while Script_Exists takes the index without it: base
  // + 7 is tested as 7. Script_CallById below takes the full id.
  if (!Script_Exists(id - FUNCTION_SCRIPT_BASE) || id < FUNCTION_SCRIPT_BASE) {
    ZRError("Trying to execute non-existing script.");
    return;
  }
  // The script writes into a temporary, so the value already in r stays alive until the script has
  // finished.
  RValue temp;
  RValue_SetUndefined(&temp);
  Script_CallById(id, self, other, count, &temp, list);
  ZRObjectBase* dropped = nullptr;
  // Has to be fetched before r is freed. When the script returned undefined, the object r held
  // until now is reported to the collector afterwards.
  if (RValue_Kind(temp) == VALUE_UNDEFINED) dropped = RValue_ObjectOf(&r);
  RValue_Free(&r);
  r = temp;  // the temporary's reference moves into the result
  if (dropped != nullptr) GC_NoteDroppedReference(dropped);
}

void F_ScriptExists(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, Script_Exists(resource::LenientIndex(a.v(), 0, kScriptRef)) ? 1 : 0);
}

void F_ScriptGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  RValue_Free(&r);
  // Undefined is the answer for a method whose function index is negative; the other paths below
  // replace it with a text.
  RValue_SetUndefined(&r);
  int32_t id = 0;
  if (IsMethod(a[0])) {
    id = Method_GetFunctionIndex(a[0].pObj);
    if (id < 0) return;  // a function object without a name
  } else {
    id = ZRGetRefIndex(a.v(), 0, kScriptRef, 0, nullptr, true, false);
  }
  // Only a script reference can arrive here with a negative id, as a method has already returned.
  // Ids from the script base upwards are scripts, and the rest are looked up among the built-ins.
  if (id < 0) return resource::SetText(r, "<undefined>");
  if (id >= FUNCTION_SCRIPT_BASE) return resource::SetText(r, Script_GetName(id));
  if (const BuiltinFunction* f = Function_Get(id)) return resource::SetText(r, f->name);
  resource::SetText(r, "<unknown>");
}

void F_ScriptExecute(RValue& r, CInstance* self, CInstance* other, int argc, RValue* argv) {
  // Without a target there is nothing to call.
  if (argc < 1 || argv == nullptr) return ZRError("Trying to execute non-existing script.");
  const int32_t id = TargetOf(argv);
  CallTarget(r, self, other, id, argv + 1, argc - 1);
}

void F_ScriptExecuteExt(RValue& r, CInstance* self, CInstance* other, int argc, RValue* argv) {
  if (argc < 1 || argv == nullptr) return ZRError("Trying to execute non-existing script.");
  const RValue* source = nullptr;
  int32_t length = 0;
  if (argc >= 2 && RValue_Kind(argv[1]) == VALUE_ARRAY && argv[1].pRefArray != nullptr) {
    source = argv[1].pRefArray->items;
    length = argv[1].pRefArray->length;
  }
  if (argc >= 3) {
    const int32_t offset = ZRGetInt32(argv, 2);
    // An offset equal to the length is allowed and passes no arguments. With 5 items and offset 2,
    // 3 items remain.
    if (offset < 0 || offset > length) return ZRError("array base offset %d is out of range 0..%d", offset, length);
    source = source != nullptr ? source + offset : nullptr;
    length -= offset;
  }
  if (argc >= 4) {
    const int32_t count = ZRGetInt32(argv, 3);
    // The count can only shorten the list. With 3 items left, a count of 10 keeps 3, a count of 2
    // keeps 2 and a negative count passes none.
    if (count < length) length = count < 0 ? 0 : count;
  }
  // Leaving argument 1 out is allowed and calls the target without arguments; a value that is
  // present must be an array.
  if (argc >= 2 && RValue_Kind(argv[1]) != VALUE_ARRAY)
    return ZRError("script_execute_ext : argument 2 is not an array");
  const int32_t id = TargetOf(argv);
  // The items still belong to the script's array here. CallTarget makes its copies before the
  // target runs.
  CallTarget(r, self, other, id, source, source != nullptr ? length : 0);
}

}  // namespace

void Resource_RegisterObjects() {
  Function_Add("object_exists", F_ObjectExists, 1, false);
  Function_Add("object_get_name", F_ObjectGetName, 1, false);
  Function_Add("object_get_sprite", F_ObjectGetIndex<0>, 1, false);
  Function_Add("object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, false);
  Function_Add("object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, false);
  Function_Add("object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, false);
  Function_Add("object_get_mask", F_ObjectGetIndex<1>, 1, false);
  Function_Add("object_get_parent", F_ObjectGetParent, 1, false);
  Function_Add("object_get_physics", F_ObjectGetPhysics, 1, false);
  Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2, false);
  Function_Add("object_set_sprite", F_ObjectSetIndex<0>, 2, false);
  Function_Add("object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, false);
  Function_Add("object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, false);
  Function_Add("object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, false);
  Function_Add("object_set_mask", F_ObjectSetIndex<1>, 2, false);
}

void Resource_RegisterScripts() {
  Function_Add("script_exists", F_ScriptExists, 1, false);
  Function_Add("script_get_name", F_ScriptGetName, 1, false);
  // The count -1 stands for a variable number of arguments. It is never greater than a real count,
  // so CallTarget adds no padding for these two.
  Function_Add("script_execute", F_ScriptExecute, -1, false);
  Function_Add("script_execute_ext", F_ScriptExecuteExt, -1, false);
}
