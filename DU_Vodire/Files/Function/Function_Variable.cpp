// Variables, struct members and statics by name or hash, and variable_clone.
#include "DU_Vodire/Files/Function/Function_Variable.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using corelib::SetBool;
using corelib::SetReal;

// Tests the pointer as well as the kind, so after a true answer the callers can dereference pObj.
// An object value with a null pointer gives false, and the callers must then keep it from being
// read as an instance number.
bool IsStructValue(const RValue* v) { return RValue_Kind(*v) == VALUE_OBJECT && v->pObj != nullptr; }

// The object a target names: a struct directly, else the first instance of the
// with-iteration over the target's integer.
ZRObjectBase* TargetObject(CInstance* self, CInstance* other, RValue* target) {
  if (IsStructValue(target)) return target->pObj;
  // Only an object value with a null pointer gets this far; it names nothing and must not go
  // through the integer conversion below.
  if (RValue_Kind(*target) == VALUE_OBJECT) return nullptr;
  RValue id;
  RValue_FromReal(&id, RValue_AsInt32(target));
  id.flags = 0;
  return With_FirstInstance(self, other, &id);
}

// The slot of a name for a read: its built-in variable index, else its slot
// (-1 when the name was never used).
int32_t ReadSlot(const char* name) {
  const int32_t builtin = Variable_BuiltinIndex(name);
  return builtin >= 0 ? builtin : Variable_FindSlotOrBuiltin(name);
}

// Looks at the object's own member map first, then at each prototype in turn. An unset cell does
// not end the search: a member that is unset on the struct but set on its prototype still counts
// as present.
bool InChain(ZRObjectBase* object, int32_t slot) {
  for (ZRObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    RValue* cell = o->FindMemberInMap(slot);
    if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) return true;
  }
  return false;
}

// An instance is asked through the general getter and the value thrown away; other objects are
// answered from the member maps along the prototype chain. A null object or a negative slot, which
// is what ReadSlot gives for a name never used, answers false.
bool HasVariable(ZRObjectBase* object, int32_t slot) {
  if (object == nullptr || slot < 0) return false;
  if (object->m_objectKind == OBJECT_KIND_INSTANCE) {
    RValue v;
    RValue_SetUndefined(&v);
    const bool ok = Variable_GetFromObject(object, slot, VARIABLE_NO_INDEX, &v, false, false);
    const bool present = ok && RValue_Kind(v) != VALUE_UNSET;
    // Freed whatever the answer, since the getter may have put a counted value such as a string or
    // array into v.
    RValue_Free(&v);
    return present;
  }
  return InChain(object, slot);
}

// The result becomes undefined first, so a missing object, an unknown name and an unset variable
// all read as undefined.
void ReadVariable(RValue& result, ZRObjectBase* object, int32_t slot) {
  corelib::SetUndefined(result);
  if (object == nullptr || slot < 0) return;
  RValue v;
  RValue_SetUndefined(&v);
  if (Variable_GetFromObject(object, slot, VARIABLE_NO_INDEX, &v, false, false) && RValue_Kind(v) != VALUE_UNSET) {
    RValue_Free(&result);
    // This moves the value: the result takes over the reference v held, so v must not be freed on
    // this path. The other branch frees it because nothing took it over.
    result = v;
  } else {
    RValue_Free(&v);
  }
}

// The name check of the setters; false stops the set only when the error did.
void CheckName(const char* name, const char* emptyMessage) {
  // The second character is looked at only after the first has matched '@', so a name of one
  // character is never read past its terminator.
  if (name[0] == '\0')
    ZRError("%s", emptyMessage);
  else if (name[0] == '@' && name[1] == '@')
    ZRError("illegal to use internal names (names that start with @@)");
}

// The writing counterpart of ReadSlot: a name seen for the first time gets a slot here, where a
// read would answer -1.
int32_t WriteSlot(const char* name) {
  const int32_t builtin = Variable_BuiltinIndex(name);
  return builtin >= 0 ? builtin : Variable_FindOrAddSlot(name);
}

// ---------------------------------------------------------------- globals

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  const int32_t builtin = Variable_BuiltinIndex(name);
  const int32_t slot = builtin >= 0 ? builtin : Variable_FindSlot(name);
  SetBool(result, slot >= 0 && HasVariable(reinterpret_cast<ZRObjectBase*>(ObjectHooks_GlobalObject()), slot));
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  corelib::SetUndefined(result);
  // Built-in names stop here and read as undefined, while F_VariableGlobalExists does look their
  // index up on the global object.
  if (Variable_BuiltinIndex(name) >= 0) return;
  ReadVariable(result, reinterpret_cast<ZRObjectBase*>(ObjectHooks_GlobalObject()), Variable_FindSlot(name));
}

void F_VariableGlobalSet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  corelib::SetUndefined(result);
  // Setting a built-in name through this call does nothing and raises no error.
  if (Variable_BuiltinIndex(name) >= 0) return;
  Variable_SetGlobal(Variable_FindOrAddSlot(name), VARIABLE_NO_INDEX, &args[1]);
}

// ---------------------------------------------------------------- members

bool ExistsOnTarget(CInstance* self, CInstance* other, RValue* target, int32_t slotIfKnown, const char* name) {
  // The variable is named in one of two ways: by name, resolved through ReadSlot, or with a null
  // name by slotIfKnown. A struct target is asked directly and starts no iteration.
  if (IsStructValue(target)) {
    const int32_t slot = name != nullptr ? ReadSlot(name) : slotIfKnown;
    return HasVariable(target->pObj, slot);
  }
  if (RValue_Kind(*target) == VALUE_OBJECT) return false;
  // Each instance the target names, in turn.
  RValue id;
  RValue_FromReal(&id, RValue_AsInt32(target));
  id.flags = 0;
  WithBlockState state;
  // The iteration rewrites self and other as it moves along, so it works on local copies.
  CInstance* s = self;
  CInstance* o = other;
  bool found = false;
  if (ZRKVL_WithBegin(&state, &s, &o, &id) > 0) {
    do {
      const int32_t slot = name != nullptr ? ReadSlot(name) : slotIfKnown;
      if (HasVariable(reinterpret_cast<ZRObjectBase*>(s), slot)) {
        found = true;
        // Leaves the loop and not the function, so that ZRKVL_WithEnd below still closes the
        // iteration. One instance having the variable is enough for a true answer.
        break;
      }
    } while (ZRKVL_WithNext(&state, &s, &o));
  }
  ZRKVL_WithEnd(&state, &s, &o);
  return found;
}

void F_Exists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  SetBool(result, ExistsOnTarget(self, other, &args[0], -1, ZRGetString(args, 1)));
}

// The hash a script passes is the slot number itself, as F_VariableGetHash hands it out. A
// negative one answers false before the target is looked at.
void F_ExistsFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t slot = ZRGetInt32(args, 1);
  SetBool(result, slot >= 0 && ExistsOnTarget(self, other, &args[0], slot, nullptr));
}

// A number naming several instances reads from the first one only, unlike F_Exists, which tries
// them in turn. Target and name are resolved before ReadVariable clears the result.
void F_Get(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  const int32_t slot = ReadSlot(ZRGetString(args, 1));
  ReadVariable(result, object, slot);
}

void F_GetFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  ReadVariable(result, TargetObject(self, other, &args[0]), ZRGetInt32(args, 1));
}

void F_Set(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const char* name = ZRGetString(args, 1);
  CheckName(name, "variable_struct_set: illegal to use empty names");
  corelib::SetUndefined(result);
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  // The slot is looked up only once there is an object, so setting on a target that names nothing
  // does not add the name to the slot table.
  if (object != nullptr) Variable_SetOnObject(object, WriteSlot(name), VARIABLE_NO_INDEX, &args[2]);
}

void F_SetFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  corelib::SetUndefined(result);
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  if (object != nullptr) Variable_SetOnObject(object, ZRGetInt32(args, 1), VARIABLE_NO_INDEX, &args[2]);
}

// Sets the member and also returns a value: the new one when kPost is false, the old one when it
// is true. With x holding 3 and 5 being set, variable_struct_set_pre returns 5 and
// variable_struct_set_post returns 3.
template <bool kPost>
void F_SetWithResult(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const char* name = ZRGetString(args, 1);
  CheckName(name, kPost ? "variable_struct_set: illegal to use empty names" : "illegal to use empty names");
  corelib::SetUndefined(result);
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  if (object == nullptr) return;
  const int32_t slot = WriteSlot(name);
  RValue value;
  RValue_Copy(&value, &args[2]);  // the argument may be the result's storage
  // The old value has to be read before the set below replaces it. A member that did not exist yet
  // gives undefined.
  if (kPost) ReadVariable(result, object, slot);
  Variable_SetOnObject(object, slot, VARIABLE_NO_INDEX, &value);
  if (!kPost) corelib::SetCopy(result, &value);
  RValue_Free(&value);
}

// Matches a slot without a name, or a name starting with "<u". F_GetNames leaves these out of its
// list.
bool IsPlaceholderName(const char* name) { return name == nullptr || (name[0] == '<' && name[1] == 'u'); }

// Lists the object's own members, not those of its prototypes, in the order of the hash table,
// which need not be the order they were set in. A target that names nothing gives an empty array.
void F_GetNames(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  RefCountedArray* array = Array_New();
  RValue out;
  RValue_SetUndefined(&out);
  RValue_SetArray(&out, array);
  int32_t n = 0;
  if (object != nullptr && object->m_members != nullptr) {
    const MemberMap* map = object->m_members;
    for (int32_t i = 0; i < map->capacity; ++i) {
      const MemberMapEntry& e = map->entries[i];
      // A hash of 0 marks a free place in the table, so the loop has to run over the capacity and
      // not the count.
      if (e.hash == 0 || e.cell == nullptr) continue;
      const char* name = Variable_GetName(e.slot);
      if (IsPlaceholderName(name)) continue;
      RValue text;
      corelib::InitString(&text, name, std::strlen(name));
      // The array has its own counter, so skipped places leave no gaps: members at table places 2
      // and 5 become elements 0 and 1.
      Array_SetElement(&out, &text, nullptr, n++);
      RValue_Free(&text);
    }
  }
  RValue_Free(&result);
  result = out;
}

void F_NamesCount(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  ZRObjectBase* object = TargetObject(self, other, &args[0]);
  // Separates a target that names nothing, which gives -1, from an object without members, which
  // gives 0.
  if (object == nullptr) {
    SetReal(result, -1);
    return;
  }
  // This is the map's own count. F_GetNames skips placeholder names, so its array can be shorter
  // than this number.
  SetReal(result, object->m_members != nullptr ? object->m_members->count : 0);
}

// Takes the member out of the table (later entries of its probe run move back)
// and gives its cell back to the cell pool.
void RemoveSlot(ZRObjectBase* object, int32_t slot) {
  // Only the object's own map is changed. A struct whose prototype has a member of the same name
  // still has that one, and InChain goes on finding it.
  if (object == nullptr || slot < 0 || object->m_members == nullptr) return;
  RValue* cell = MemberMap_Remove(object->m_members, slot);
  // The member was not there, so removing the same name twice does nothing the second time.
  if (cell == nullptr) return;
  // The order matters: the value is released first, then the cell is made undefined so that it
  // keeps no released reference, and only then does it go back to the pool, after which it must
  // not be touched.
  RValue_Free(cell);
  RValue_SetUndefined(cell);
  ObjectCell_Free(cell);
}

void F_Remove(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  corelib::SetUndefined(result);
  RemoveSlot(TargetObject(self, other, &args[0]), ReadSlot(ZRGetString(args, 1)));
}

void F_RemoveFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  corelib::SetUndefined(result);
  RemoveSlot(TargetObject(self, other, &args[0]), ZRGetInt32(args, 1));
}

void F_StructForeach(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  corelib::SetUndefined(result);
  if (!IsStructValue(&args[0])) {
    ZRError("struct_foreach :: argument 0 should be of type struct");
    return;
  }
  RValue* fn = ZRGetCallable(args, 1, self, other);
  if (fn == nullptr) return;
  RValue callee;
  // Holds the callable in a value of its own for the whole walk, whatever the calls do to the
  // variable it came from.
  RValue_Copy(&callee, fn);
  ZRObjectBase* object = args[0].pObj;
  // The walk takes the members present when it starts.
  std::vector<int32_t> slots;
  if (object->m_members != nullptr)
    for (int32_t i = 0; i < object->m_members->capacity; ++i)
      if (object->m_members->entries[i].hash != 0) slots.push_back(object->m_members->entries[i].slot);
  for (int32_t slot : slots) {
    // The callback may add or remove members, so the walk keeps slot numbers and looks each cell
    // up again. A kept cell pointer could already be back in the pool. Members removed meanwhile
    // are skipped, and new ones are not visited.
    RValue* cell = object->FindMemberInMap(slot);
    if (cell == nullptr) continue;
    const char* name = Variable_GetName(slot);
    RValue a[2];
    corelib::InitString(&a[0], name, std::strlen(name));
    // The callback gets a copy of the value, so its argument stays valid even if it removes the
    // member.
    RValue_Copy(&a[1], cell);
    RValue* ptrs[2] = {&a[0], &a[1]};
    RValue ret;
    RValue_SetUndefined(&ret);
    ZRKVL_CallMethod(self, other, &ret, 2, &callee, ptrs);
    // What the callback returns is dropped; no return value ends the walk early.
    RValue_Free(&ret);
    RValue_Free(&a[0]);
    RValue_Free(&a[1]);
  }
  RValue_Free(&callee);
}

// The hash is the slot number, and a new name is added to the table, so a script can ask for the
// hash before the variable exists. The one name tested here gives -1, which the exists, get and
// remove calls by hash treat as no variable.
void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  SetReal(result, std::strcmp(name, "@@Dispose@@") == 0 ? -1 : Variable_FindOrAddSlot(name));
}

// ---------------------------------------------------------------- statics

void F_StaticGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetUndefined(result);
  ZRObjectBase* found = nullptr;
  // Instances fail this test, and since they are object values they fail the number branch too, so
  // they give undefined.
  if (IsStructValue(&args[0]) && args[0].pObj->m_objectKind != OBJECT_KIND_INSTANCE) {
    ZRObjectBase* o = args[0].pObj;
    // A method leads to the static struct it carries; other objects give their prototype. The kind
    // test is what makes the cast to CScriptRef valid.
    if (o->m_className != nullptr && std::strcmp(o->m_className, "method") == 0 &&
        o->m_objectKind == OBJECT_KIND_FUNCTION)
      found = static_cast<CScriptRef*>(o)->m_staticStruct;
    else
      found = o->m_prototype;
  } else if (RValue_Kind(args[0]) != VALUE_OBJECT) {
    const int32_t index = ZRGetInt32(args, 0);
    // Numbers from 100000 up are brought down to a script index, so 100007 and 7 both reach script
    // 7.
    CScript* script = Script_Get(index >= 100000 ? index - 100000 : index);
    if (script != nullptr) found = Method_ScriptStaticStruct(script);
  }
  if (found != nullptr) {
    RValue_Free(&result);
    RValue_FromObject(&result, found);
    result.flags = 0;
  }
}

void F_StaticSet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetUndefined(result);
  ZRObjectBase* object = ZRGetStruct(args, 0);
  ZRObjectBase* statics = ZRGetStruct(args, 1);
  if (object == nullptr) return;
  // Walks up from the new statics looking for the object itself. If B already has A as its
  // prototype, static_set(A, B) is refused, and so is static_set(A, A): the link would close a
  // ring, and walks such as the one in InChain would never end.
  for (ZRObjectBase* p = statics; p != nullptr; p = p->m_prototype)
    if (p == object) {
      ZRError("static_set :: infinite loop detected, unable to set");
      return;
    }
  object->SetPrototype(statics);  // with the collector's write barrier
}

// ---------------------------------------------------------------- variable_clone

struct CloneState {
  std::unordered_map<const void*, RValue> copies;  // source array record or object -> its clone
  // The same pairing for objects only, source to clone, which the fixup uses to find where a
  // method's bound struct went.
  std::unordered_map<ZRObjectBase*, ZRObjectBase*> objects;
  // Arrays, objects and methods the fixup has already reached, so that cycles end and shared ones
  // are handled once.
  std::unordered_set<const void*> visited;
  ~CloneState() {
    // The map holds a reference of its own to each clone, apart from the one handed out as the
    // result.
    for (auto& c : copies) RValue_Free(&c.second);
  }
};

void Clone(CloneState& st, const RValue* src, RValue* out, int32_t depth);

void CloneMembers(CloneState& st, ZRObjectBase* from, ZRObjectBase* to, int32_t depth) {
  if (from->m_members == nullptr) return;
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < from->m_members->capacity; ++i)
    if (from->m_members->entries[i].hash != 0) slots.push_back(from->m_members->entries[i].slot);
  for (int32_t slot : slots) {
    RValue* cell = from->FindMemberInMap(slot);
    // Clone raises an error for an unset value, so unset members are left out before they reach
    // it.
    if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) continue;
    RValue v;
    RValue_InitUnset(&v);
    v.flags = 0;
    Clone(st, cell, &v, depth - 1);
    Variable_SetOnObject(to, slot, VARIABLE_NO_INDEX, &v);
    RValue_Free(&v);
  }
}

void Clone(CloneState& st, const RValue* src, RValue* out, int32_t depth) {
  const uint32_t kind = RValue_Kind(*src);
  const void* key = kind == VALUE_ARRAY ? static_cast<const void*>(src->pRefArray)
                    : kind == VALUE_OBJECT ? static_cast<const void*>(src->pObj)
                                           : nullptr;
  if (key != nullptr) {
    // A source met before gives the clone already made. This keeps sharing intact, so [a, a]
    // becomes an array holding one new array twice, and it ends the recursion on data that
    // contains itself.
    auto it = st.copies.find(key);
    if (it != st.copies.end()) {
      RValue_Copy(out, &it->second);
      return;
    }
  }
  // At the limit, arrays and objects are shared with the source. With depth 1, [[1]] gives a new
  // outer array around the same inner one; with depth 0 the outer array itself comes back. The
  // lookup above comes first, so a container that already has a clone still gives that clone here.
  if (depth <= 0 && key != nullptr) {
    RValue_Copy(out, src);
    return;
  }
  switch (kind) {
    case VALUE_UNSET:
      ZRError("variable_clone :: argument is unset");
      return;
    case VALUE_REAL: case VALUE_STRING: case VALUE_PTR: case VALUE_UNDEFINED: case VALUE_INT32:
    case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
      RValue_Copy(out, src);
      return;
    case VALUE_ARRAY: {
      const RefCountedArray* from = src->pRefArray;
      if (from == nullptr) {
        RValue_Copy(out, src);
        return;
      }
      RefCountedArray* to = from->length > 0 ? Array_NewWithLength(from->length) : Array_New();
      RValue made;
      RValue_SetUndefined(&made);
      RValue_SetArray(&made, to);
      // Entered before the elements are cloned, so an array that contains itself finds its own
      // clone.
      RValue_Copy(&st.copies[key], &made);
      for (int32_t i = from->length - 1; i >= 0; --i) {
        RValue e;
        RValue_InitUnset(&e);
        e.flags = 0;
        Clone(st, &from->items[i], &e, depth - 1);
        Array_SetElement(&made, &e, nullptr, i);
        RValue_Free(&e);
      }
      *out = made;
      return;
    }
    case VALUE_OBJECT: {
      ZRObjectBase* from = src->pObj;
      if (from == nullptr) {
        ZRError("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
      }
      // A static struct is shared by what is built on it, and cloned structs keep pointing at it
      // through their prototype, so it is refused as a source.
      if (from->m_objectKind == OBJECT_KIND_PROTOTYPE) {
        ZRError("variable_clone(): Unable to clone a static structure");
        return;
      }
      ZRObjectBase* to = nullptr;
      if (from->m_objectKind == OBJECT_KIND_STRUCT) {
        RValue made;
        Struct_New(&made);
        to = made.pObj;
      } else if (from->m_objectKind == OBJECT_KIND_FUNCTION) {
        auto* f = static_cast<CScriptRef*>(from);
        CScriptRef* m = Method_New(f->m_nativeFunction, f->m_compiledFunction, nullptr);
        m->m_script = f->m_script;
        RValue_Copy(&m->m_capturedScope, &f->m_capturedScope);
        // For now the clone stays bound to the source's own struct; FixupElement moves it to the
        // cloned struct if there is one.
        RValue_Copy(&m->m_boundSelf, &f->m_boundSelf);
        // These pointers are written straight into the method's fields, so the collector has to be
        // told about each one.
        if (ZRObjectBase* b = RValue_ObjectOf(&m->m_boundSelf)) ObjectGC_Barrier(m, b);
        m->m_staticStruct = f->m_staticStruct;
        if (m->m_staticStruct != nullptr) ObjectGC_Barrier(m, m->m_staticStruct);
        m->m_hasInstance = f->m_hasInstance;
        m->m_construct = f->m_construct;
        m->m_name = f->m_name;
        to = m;
      } else {
        DebugConsole_Printf(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        RValue_Copy(out, src);
        return;
      }
      to->m_className = from->m_className;
      // The prototype is shared, not cloned, so the clone sees the same statics as its source.
      to->SetPrototype(from->m_prototype);
      RValue made;
      RValue_FromObject(&made, to);
      made.flags = 0;
      RValue_Copy(&st.copies[key], &made);
      // Both maps must know the clone before its members are copied, so that a member pointing
      // back at the struct receives the clone.
      st.objects[from] = to;
      CloneMembers(st, from, to, depth);
      *out = made;
      return;
    }
    default:
      // Leaves out as the caller set it up: undefined for the top value, unset for members and
      // elements.
      return;  // vectors, accessors, null and iterators are not copied
  }
}

void FixupScriptRefs(CloneState& st, RValue* value, int32_t depth);

void FixupElement(CloneState& st, RValue* v, int32_t depth) {
  if (RValue_Kind(*v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_objectKind == OBJECT_KIND_FUNCTION) {
    auto* m = static_cast<CScriptRef*>(v->pObj);
    // A method held in several places is rebound once.
    if (!st.visited.insert(m).second) return;
    ZRObjectBase* bound = RValue_ObjectOf(&m->m_boundSelf);
    // The bound struct is rebound only if it was cloned as well. When s holds n and a function f
    // bound to s, the clone's f works on the clone's n; a method bound to something outside the
    // cloned data keeps its binding.
    auto it = bound != nullptr ? st.objects.find(bound) : st.objects.end();
    if (it != st.objects.end()) {
      RValue rebound;
      RValue_FromObject(&rebound, it->second);
      rebound.flags = m->m_boundSelf.flags;
      // The old binding is released before it is overwritten, and the new one keeps its flags. The
      // barrier follows because the method now points at another object.
      RValue_Free(&m->m_boundSelf);
      m->m_boundSelf = rebound;
      ObjectGC_Barrier(m, it->second);
    }
    return;
  }
  FixupScriptRefs(st, v, depth - 1);
}

void FixupScriptRefs(CloneState& st, RValue* value, int32_t depth) {
  // Follows the depth limit of Clone: a container with no depth left may be the source's own, and
  // walking on would lead into the source's data.
  if (depth < 1) return;
  const uint32_t kind = RValue_Kind(*value);
  if (kind == VALUE_ARRAY) {
    RefCountedArray* a = value->pRefArray;
    if (a == nullptr) {
      ZRError("Fixup_Scriptrefs: NULL array pointer");
      return;
    }
    // Each array is walked once, so one that contains itself does not recurse without end.
    if (!st.visited.insert(a).second) return;
    for (int32_t i = a->length - 1; i >= 0; --i) FixupElement(st, &a->items[i], depth);
  } else if (kind == VALUE_OBJECT) {
    ZRObjectBase* o = value->pObj;
    if (o == nullptr) {
      ZRError("Fixup_Scriptrefs: NULL object pointer");
      return;
    }
    if (!st.visited.insert(o).second || o->m_members == nullptr) return;
    for (int32_t i = 0; i < o->m_members->capacity; ++i) {
      const MemberMapEntry& e = o->m_members->entries[i];
      if (e.hash != 0 && e.cell != nullptr) FixupElement(st, e.cell, depth);
    }
  }
}

void F_VariableClone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t depth = 128;
  // A negative depth counts as 0, which hands arrays and structs back shared. Without the second
  // argument the limit is 128 levels.
  if (argc >= 2) depth = std::max(0, ZRGetInt32(args, 1));
  if (argc < 1) {
    corelib::SetUndefined(result);
    return;
  }
  CloneState st;
  RValue out;
  RValue_SetUndefined(&out);
  Clone(st, &args[0], &out, depth);
  st.visited.clear();
  // Rebinding needs a pass of its own: a method may be cloned before the struct it is bound to, so
  // the source-to-clone map is complete only once Clone has returned.
  FixupScriptRefs(st, &out, depth);
  RValue_Free(&result);
  result = out;
}

}  // namespace

RValue* Direct_variable_struct_set(CInstance* self, CInstance* other, RValue* target, const char* name,
                                   RValue* value) {
  // The target and value are plain bit copies that take no reference, so only the name string made
  // here is freed. The pointer returned is the caller's own value.
  RValue args[3];
  args[0] = *target;
  corelib::InitString(&args[1], name, std::strlen(name));
  args[2] = *value;
  RValue result;
  RValue_SetUndefined(&result);
  F_Set(result, self, other, 3, args);
  RValue_Free(&args[1]);
  RValue_Free(&result);
  return value;
}

// The instance, struct and short struct_ names share their functions, so a change to F_Get or
// F_Set reaches all of them. variable_clone is entered with -1 in place of the argument counts;
// its function is the only one here that reads argc.
const CoreLibEntry g_VariableEntries[] = {
    CORELIB_ENTRY("variable_global_exists", F_VariableGlobalExists, 1, 1),
    CORELIB_ENTRY("variable_global_get", F_VariableGlobalGet, 1, 1),
    CORELIB_ENTRY("variable_global_set", F_VariableGlobalSet, 2, 2),
    CORELIB_ENTRY("variable_instance_exists", F_Exists, 2, 2),
    CORELIB_ENTRY("variable_instance_get", F_Get, 2, 2),
    CORELIB_ENTRY("variable_instance_set", F_Set, 3, 3),
    CORELIB_ENTRY("variable_instance_get_names", F_GetNames, 1, 1),
    CORELIB_ENTRY("variable_instance_names_count", F_NamesCount, 1, 1),
    CORELIB_ENTRY("variable_struct_exists", F_Exists, 2, 2),
    CORELIB_ENTRY("variable_struct_get", F_Get, 2, 2),
    CORELIB_ENTRY("variable_struct_set", F_Set, 3, 3),
    CORELIB_ENTRY("variable_struct_set_pre", F_SetWithResult<false>, 3, 3),
    CORELIB_ENTRY("variable_struct_set_post", F_SetWithResult<true>, 3, 3),
    CORELIB_ENTRY("variable_struct_get_names", F_GetNames, 1, 1),
    CORELIB_ENTRY("variable_struct_names_count", F_NamesCount, 1, 1),
    CORELIB_ENTRY("variable_struct_remove", F_Remove, 2, 2),
    CORELIB_ENTRY("struct_exists", F_Exists, 2, 2),
    CORELIB_ENTRY("struct_exists_from_hash", F_ExistsFromHash, 2, 2),
    CORELIB_ENTRY("struct_get", F_Get, 2, 2),
    CORELIB_ENTRY("struct_get_from_hash", F_GetFromHash, 2, 2),
    CORELIB_ENTRY("struct_set", F_Set, 3, 3),
    CORELIB_ENTRY("struct_set_from_hash", F_SetFromHash, 3, 3),
    CORELIB_ENTRY("struct_get_names", F_GetNames, 1, 1),
    CORELIB_ENTRY("struct_names_count", F_NamesCount, 1, 1),
    CORELIB_ENTRY("struct_remove", F_Remove, 2, 2),
    CORELIB_ENTRY("struct_remove_from_hash", F_RemoveFromHash, 2, 2),
    CORELIB_ENTRY("struct_foreach", F_StructForeach, 2, 2),
    CORELIB_ENTRY("variable_get_hash", F_VariableGetHash, 1, 1),
    CORELIB_ENTRY("static_get", F_StaticGet, 1, 1),
    CORELIB_ENTRY("static_set", F_StaticSet, 2, 2),
    {"variable_clone", F_VariableClone, -1},
};
const size_t g_VariableEntryCount = sizeof g_VariableEntries / sizeof g_VariableEntries[0];
