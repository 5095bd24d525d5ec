// Variables: the built-in table, the name tables and the reads and writes by id.
#include "DU_Vodire/Files/Variable/Variable.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Built-in variables by id, where the id is the place in registration order. Ids from
// VARIABLE_SLOT_BASE up belong to script variables instead, whose names sit in NameTables and
// whose values sit in the member map of their object. Reads and writes by target first find the
// object or instances meant, then mostly end in Variable_GetFromObject or Variable_SetOnObject,
// which choose between an accessor from this table and the member map. Variable_InitBuiltins has
// to run before names are resolved, or a built-in name would be given a script slot.
BuiltinVariable g_BuiltinVariables[VARIABLE_BUILTIN_CAPACITY] = {};
int32_t g_BuiltinVariableCount = 0;
// Ids below this are the instance built-ins. IsInstanceBuiltin tests against it, so it must match
// the point where the global ones start.
int32_t g_InstanceBuiltinCount = 0;
// Goes up before each change to the table, so a differing value means that records may have
// changed since it was last looked at.
uint64_t g_BuiltinTableWrites = 0;
void (*g_pRegisterInstanceBuiltins)() = nullptr;
void (*g_pRegisterGlobalBuiltins)() = nullptr;
void (*g_pVariableMessageBox)(const char* text) = nullptr;
// Asked before a write in Variable_SetOnObject. When it returns true nothing is stored there and
// the caller is told the write succeeded.
bool (*g_pRollbackWriteGuard)(ZRObjectBase* object, int32_t id, const RValue* value) = nullptr;
// Below 15, names by id come from the legacy table; from 15 on, from slotNames.
int32_t g_VariableBytecodeVersion = 17;
// Set when a search for a target comes up empty, which lets ReportReadFailure tell a missing
// instance from a failed read. The reads by target clear it first.
bool g_VariableNoInstance = false;

// Names the first object the target resolves to. The text is not a copy: it belongs to the object,
// its class or the program, so the caller must not free it or keep it past them. An instance
// without a named object does not fall back to its class name; it ends in the unknown case.
const char* Variable_TargetClassName(CInstance* self, CInstance* other, int32_t target, int32_t) {
  WithIterator it;
  it.Init(target, self, other, 0);
  const ZRObjectBase* o = it.Get();
  const char* name = nullptr;
  if (o != nullptr && o->m_objectKind == OBJECT_KIND_INSTANCE) {
    const CObject* object = static_cast<const CInstance*>(o)->m_object;
    if (object != nullptr && !object->name.empty()) name = object->name.c_str();
  } else if (o != nullptr && o->m_objectKind == OBJECT_KIND_ACCESSOR_PAIR) {
    name = "accessor";
  } else if (o != nullptr && o->m_objectKind == OBJECT_KIND_FUNCTION) {
    name = "function";
  } else if (o != nullptr && o->m_className != nullptr) {
    name = o->m_className;
    // Drops the ten characters of the prefix and the one after them: "kvl_Script_Foo" becomes
    // "Foo". The test for at least 11 characters keeps the pointer inside the text.
    if (std::strncmp(name, "kvl_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
    // Runs after the prefix is gone, so "kvl_Script____struct___12" is first cut to
    // "___struct___12" and then shown as "struct".
    if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
  }
  if (name == nullptr) {
    g_VariableNoInstance = true;
    return "<unknown_object>";
  }
  return name;
}
// Supplies the level to search after an object that has no prototype of its own. Null means that
// such an object is searched alone.
ZRObjectBase* (*g_pVariableStaticStruct)() = nullptr;

namespace {

// Name maps: text to id. Keys are owned by the map.
using NameMap = std::unordered_map<std::string, int32_t>;

// Made on the first call and never deleted, so it can be used from static constructors and
// destructors in other files. Names() works the same way.
NameMap& BuiltinNames() {
  static NameMap* map = new NameMap();
  return *map;
}

// Owned copies of names: blocks that never move, so the texts handed out stay valid
// until the tables are replaced.
char* CopyName(const char* name) {
  const size_t length = std::strlen(name);
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  return copy;
}

// Two texts by position and one map from text to id. slotNames and legacy hold separate copies of
// a name, because each frees its own entries; sharing one pointer between them would free it
// twice.
struct NameTables {
  std::vector<std::string> linkOrder;  // names in the order the link step bound them
  std::vector<char*> slotNames;        // by id - 100000, owned (null: never named)
  NameMap nameToSlot;
  std::vector<char*> legacy;           // the legacy name table, owned

  // Frees the texts before dropping the vectors, which hold bare pointers. Names obtained from
  // Variable_GetName for script slots are dead afterwards.
  void Clear() {
    for (char* n : slotNames) delete[] n;
    for (char* n : legacy) delete[] n;
    linkOrder.clear();
    slotNames.clear();
    legacy.clear();
    nameToSlot.clear();
  }
};
NameTables& Names() {
  static NameTables* tables = new NameTables();
  return *tables;
}

// Puts a copy of name at the position, growing the table with nulls: position 5 in a table of 2
// makes it 6 long, with 2 to 4 unnamed. The old text is freed before the new one is copied, so
// name must not point at the entry being replaced.
void SetSlotName(int32_t position, const char* name) {
  NameTables& t = Names();
  if (position < 0) return;
  if (static_cast<size_t>(position) >= t.slotNames.size()) t.slotNames.resize(static_cast<size_t>(position) + 1, nullptr);
  char*& entry = t.slotNames[static_cast<size_t>(position)];
  delete[] entry;
  entry = CopyName(name);
}

inline bool IsInstance(const ZRObjectBase* o) { return o != nullptr && o->m_objectKind == OBJECT_KIND_INSTANCE; }

// The unsigned comparison also turns away negative ids, which become very large. A struct fails
// the last test, so the same id on a struct is an ordinary member.
inline bool IsInstanceBuiltin(const ZRObjectBase* o, int32_t id) {
  return static_cast<uint32_t>(id) <= static_cast<uint32_t>(VARIABLE_MAX_BUILTIN_ID) && id < g_InstanceBuiltinCount &&
         IsInstance(o);
}

// Overwrites without freeing, so the value must not own anything when it comes in.
inline void SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

}  // namespace

// ---------------------------------------------------------------- built-in variables

void Variable_InitBuiltins() {
  // Names are freed and the counts put back to zero before registering, so ids start again from 0
  // on each call.
  ++g_BuiltinTableWrites;
  BuiltinNames().clear();
  for (auto& record : g_BuiltinVariables) {
    if (record.name != nullptr) MM_FREE(record.name);
    record = BuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
  g_InstanceBuiltinCount = 0;
  if (g_pRegisterInstanceBuiltins != nullptr) g_pRegisterInstanceBuiltins();
  // Taken between the two hooks, which is what splits the ids. If the first registers 120
  // variables, 0 to 119 are instance built-ins and the global ones start at 120; swapping the
  // hooks would break IsInstanceBuiltin.
  g_InstanceBuiltinCount = g_BuiltinVariableCount;
  if (g_pRegisterGlobalBuiltins != nullptr) g_pRegisterGlobalBuiltins();
}

// The new id is the current count. A name registered twice gets two records, and lookups by name
// find the later one. When the table is full the variable is reported and dropped, and the count
// does not move.
void Variable_RegisterBuiltin(const char* name, TGetVarRoutine getter, TSetVarRoutine setter) {
  if (g_BuiltinVariableCount >= VARIABLE_BUILTIN_CAPACITY) {
    const char* text = "INTERNAL ERROR: Adding too many variables";
    if (g_pVariableMessageBox != nullptr)
      g_pVariableMessageBox(text);
    else if (g_MainConsole != nullptr)
      g_MainConsole->Output("%s\n", text);
    return;
  }
  if (name == nullptr) name = "";
  ++g_BuiltinTableWrites;
  BuiltinVariable& record = g_BuiltinVariables[g_BuiltinVariableCount];
  if (record.name != nullptr) MM_FREE(record.name);
  const size_t length = std::strlen(name);
  record.name = static_cast<char*>(MM_ALLOC(length + 1));
  std::memcpy(record.name, name, length + 1);
  record.getter = getter;
  record.setter = setter;
  // Follows the setter, as it does in Variable_SetBuiltinAccessors, so the two never disagree.
  record.settable = setter != nullptr;
  BuiltinNames()[name] = g_BuiltinVariableCount;
  ++g_BuiltinVariableCount;
}

// An unknown name resolves to -1, which Variable_SetBuiltinAccessors turns away, so the result is
// false and the table is untouched.
bool Variable_BindBuiltin(const char* name, TGetVarRoutine getter, TSetVarRoutine setter) {
  return Variable_SetBuiltinAccessors(Variable_BuiltinIndex(name), getter, setter);
}

// Swaps the routines and leaves name and id alone, so ids already resolved stay good. The limit is
// the table's capacity, not the number registered.
bool Variable_SetBuiltinAccessors(int32_t id, TGetVarRoutine getter, TSetVarRoutine setter) {
  if (id < 0 || id >= VARIABLE_BUILTIN_CAPACITY) return false;
  ++g_BuiltinTableWrites;
  BuiltinVariable& record = g_BuiltinVariables[id];
  record.getter = getter;
  record.setter = setter;
  record.settable = setter != nullptr;
  return true;
}

int32_t Variable_BuiltinIndex(const char* name) {
  if (name == nullptr) return -1;
  const NameMap& map = BuiltinNames();
  auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

// Gives a placeholder instead of null for an index out of range, so the result can go straight
// into a message.
const char* Variable_BuiltinName(int32_t index) {
  if (index < 0 || index >= g_BuiltinVariableCount || g_BuiltinVariables[index].name == nullptr)
    return "<unknown built-in variable>";
  return g_BuiltinVariables[index].name;
}

// Reaches instance and global built-ins alike, since it does not look at what self is. The result
// is made unset first, so a false return for a bad id or a missing getter still leaves it
// readable.
bool Variable_GetBuiltin(CInstance* self, int32_t id, int32_t arrayIndex, RValue* result) {
  SetUnset(result);
  if (static_cast<uint32_t>(id) > static_cast<uint32_t>(VARIABLE_MAX_BUILTIN_ID)) return false;
  if (id >= g_BuiltinVariableCount || g_BuiltinVariables[id].getter == nullptr) return false;
  return g_BuiltinVariables[id].getter(self, arrayIndex, result);
}

void Variable_BuiltinFree() {
  ++g_BuiltinTableWrites;
  for (auto& record : g_BuiltinVariables) {
    if (record.name != nullptr) MM_FREE(record.name);
    record = BuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
  // Pointer and count are reset together; with a count of 0 Variable_IsGlobalDeclared answers
  // false without touching the freed flags.
  if (g_GlobalDeclarationFlags != nullptr) MM_FREE(g_GlobalDeclarationFlags);
  g_GlobalDeclarationFlags = nullptr;
  g_GlobalDeclarationFlagCount = 0;
}

// ---------------------------------------------------------------- name tables

void Variable_InitNameTables(int32_t linkNameCount, int32_t slotCount) {
  NameTables& t = Names();
  t.Clear();
  // The counts just reserve room and create no entries; a negative one is taken as 0.
  t.linkOrder.reserve(linkNameCount > 0 ? static_cast<size_t>(linkNameCount) : 0);
  t.slotNames.reserve(slotCount > 0 ? static_cast<size_t>(slotCount) : 0);
}

// Looks among the bound names first, then the built-ins, then adds a slot at the end of slotNames.
// With three slots named and a base of 100000, a new name gets 100003. A name bound to a negative
// id by Variable_SetSlotName counts as unbound here and is bound anew.
int32_t Variable_GlobalSlotByName(const char* name) {
  if (name == nullptr) return -1;
  NameTables& t = Names();
  auto it = t.nameToSlot.find(name);
  if (it != t.nameToSlot.end() && it->second >= 0) return it->second;
  const int32_t builtin = Variable_BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  const int32_t position = static_cast<int32_t>(t.slotNames.size());
  SetSlotName(position, name);
  t.linkOrder.emplace_back(name);
  t.nameToSlot[name] = VARIABLE_SLOT_BASE + position;
  return VARIABLE_SLOT_BASE + position;
}

// Like Variable_GlobalSlotByName, but a bound id is returned whatever its sign, and the link order
// is not extended.
int32_t Variable_FindOrAddSlot(const char* name) {
  if (name == nullptr) return -1;
  NameTables& t = Names();
  auto it = t.nameToSlot.find(name);
  if (it != t.nameToSlot.end()) return it->second;
  const int32_t builtin = Variable_BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  const int32_t position = static_cast<int32_t>(t.slotNames.size());
  SetSlotName(position, name);
  t.nameToSlot[name] = VARIABLE_SLOT_BASE + position;
  return VARIABLE_SLOT_BASE + position;
}

// Numbers names by their place in the legacy table and leaves nameToSlot alone, so
// Variable_FindSlot does not learn a name added here. Built-ins win over script names. The search
// is linear and steps over entries not yet named.
int32_t Variable_FindOrAddId(const char* name) {
  if (name == nullptr) return -1;
  const int32_t builtin = Variable_BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  NameTables& t = Names();
  for (size_t i = 0; i < t.legacy.size(); ++i)
    if (t.legacy[i] != nullptr && std::strcmp(t.legacy[i], name) == 0) return VARIABLE_SLOT_BASE + static_cast<int32_t>(i);
  t.legacy.push_back(CopyName(name));
  return VARIABLE_SLOT_BASE + static_cast<int32_t>(t.legacy.size() - 1);
}

// Changes the lookup from text to id and nothing else; Variable_GetName for that id still gives
// the earlier text.
void Variable_SetSlotName(const char* name, int32_t id) {
  if (name != nullptr) Names().nameToSlot[name] = id;
}

// Leaves count unnamed entries for Variable_BindLinkedName to fill. Names added by
// Variable_FindOrAddId go after them: with a count of 10, the first lands at position 10.
void Variable_ResetLegacyNames(int32_t count) {
  NameTables& t = Names();
  for (char* n : t.legacy) delete[] n;
  t.legacy.assign(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
}

// Records the name in both tables and in the map, so that lookups agree whichever table the
// bytecode version selects. Ids below VARIABLE_SLOT_BASE are ignored, as their position would be
// negative.
void Variable_BindLinkedName(const char* name, int32_t id) {
  if (name == nullptr || id < VARIABLE_SLOT_BASE) return;
  const auto position = static_cast<size_t>(id - VARIABLE_SLOT_BASE);
  SetSlotName(static_cast<int32_t>(position), name);
  NameTables& t = Names();
  if (position >= t.legacy.size()) t.legacy.resize(position + 1, nullptr);
  delete[] t.legacy[position];
  t.legacy[position] = CopyName(name);
  t.nameToSlot[name] = id;
}

int32_t Variable_FindSlot(const char* name) {
  if (name == nullptr) return -1;
  const NameMap& map = Names().nameToSlot;
  auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

// A script slot wins over a built-in of the same name; Variable_SlotByNameFor asks in the opposite
// order.
int32_t Variable_FindSlotOrBuiltin(const char* name) {
  const int32_t slot = Variable_FindSlot(name);
  if (slot >= 0) return slot;
  return Variable_BuiltinIndex(name);
}

// Built-ins are found for any lookupKind. Script slots are looked up for kinds 0, 1, 2 and 4, and
// any other kind gives -1.
int32_t Variable_SlotByNameFor(const char* name, int32_t lookupKind) {
  const int32_t builtin = Variable_BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  if (lookupKind == 0 || lookupKind == 1 || lookupKind == 2 || lookupKind == 4) return Variable_FindSlot(name);
  return -1;
}

// A slot beyond the table gives the placeholder, while a slot inside it that was never named gives
// null.
const char* Variable_GetName(int32_t id) {
  if (id < VARIABLE_SLOT_BASE) return Variable_BuiltinName(id);
  const size_t position = static_cast<size_t>(id - VARIABLE_SLOT_BASE);
  const NameTables& t = Names();
  if (g_VariableBytecodeVersion < 15) {
    return position < t.legacy.size() ? t.legacy[position] : "<unknown variable>";
  }
  if (position >= t.slotNames.size()) return "<unknown variable>";
  return t.slotNames[position];
}

// Must choose its table by the same version test as Variable_GetName, or the positions counted
// would not be the ones that can be named.
int32_t Variable_SlotNameCount() {
  const NameTables& t = Names();
  return static_cast<int32_t>(g_VariableBytecodeVersion < 15 ? t.legacy.size() : t.slotNames.size());
}

// ---------------------------------------------------------------- reading

bool Variable_GetFromObject(ZRObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow) {
  if (object == nullptr) {
    SetUnset(result);
    return false;
  }
  // Instance built-ins go to their getter before the member map is searched, so a member with such
  // an id cannot hide one.
  if (IsInstanceBuiltin(object, id)) {
    TGetVarRoutine getter = g_BuiltinVariables[id].getter;
    if (getter == nullptr) return false;
    return getter(reinterpret_cast<CInstance*>(object), arrayIndex, result);
  }
  ZRObjectBase* holder = object;
  RValue* cell = object->FindMemberInMap(id);
  if (cell == nullptr) {
    // Climbs the prototypes until the member turns up. The static struct stands in just when the
    // object has no prototype of its own.
    ZRObjectBase* level = object->m_prototype;
    if (level == nullptr && g_pVariableStaticStruct != nullptr) level = g_pVariableStaticStruct();
    for (; level != nullptr && cell == nullptr; level = level->m_prototype) {
      cell = level->FindMemberInMap(id);
      if (cell != nullptr) holder = level;
    }
  }
  if (cell == nullptr) {
    if (!forWriting) {
      SetUnset(result);
      return false;
    }
    // A missing member that is about to be indexed for writing starts as a new array on the object
    // itself, not on a prototype. The barrier tells the collector about the new reference from
    // object to array.
    cell = object->GetOrAddSlot(id);
    RValue_Free(cell);
    RefCountedArray* rec = Array_New();
    RValue_SetArray(cell, rec);
    ObjectGC_Barrier(object, rec->holder);
    holder = object;
  }
  // The owner is the level the member was found on, while object stays the one the read was made
  // on. The old owner is put back so that a read nested in another leaves the outer one's owner
  // intact.
  ZRObjectBase* const savedOwner = g_VariableOwner;
  g_VariableOwner = holder;
  const bool ok = Variable_ReadSlot(result, cell, object, arrayIndex, forWriting, grow);
  g_VariableOwner = savedOwner;
  return ok;
}

namespace {

struct FirstFound {
  ZRObjectBase* instance;
};
// Returning false ends the walk at the first instance; WriteOne and WriteCell return true to go on
// to the rest.
bool TakeFirst(ZRObjectBase* instance, void* context) {
  static_cast<FirstFound*>(context)->instance = instance;
  return false;
}

// Null when the walk meets no instance.
ZRObjectBase* FirstOfTarget(int32_t target) {
  FirstFound found{nullptr};
  World_ForEachOfTarget(target, TakeFirst, &found);
  return found.instance;
}

// An instance marked destroyed, or destroyed while rolled back, is not reached
// through its id (a deactivated one is).
bool GoneById(const CInstance* instance) {
  return instance->HasFlag(INSTANCE_FLAG_DESTROYED) || instance->HasFlag(INSTANCE_FLAG_ROLLBACK_DESTROYED);
}

// The instance with that id that is not gone, or null.
ZRObjectBase* InstanceById(int32_t id) {
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && !GoneById(instance) ? instance : nullptr;
}

bool RoomActive() { return World_CurrentRoom() != nullptr; }

// The object named in the error of a failed write; a missing one is "(null)"
// (a failed read names it as Object_GetName does).
const char* ObjectName(int32_t index) {
  const CObject* object = ObjectTable_Find(index);
  return object != nullptr ? object->name.c_str() : "(null)";
}

// The array error is tested first because it is the most specific: the variable was found and just
// its index was wrong. This relies on the caller clearing g_ArrayError and g_VariableNoInstance
// before the read, or an old failure would be reported.
void ReportReadFailure(int32_t target, int32_t id, int32_t arrayIndex) {
  if (g_ArrayError.set) {
    ZRError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayError.index, g_ArrayError.length, target,
            id, id, arrayIndex);
  } else if (g_VariableNoInstance) {
    ZRError("Unable to find any instance for object index '%d' name '%s'", target, Object_GetName(target));
  } else {
    // A read through self names the instance the interpreter runs for.
    if (target == TARGET_SELF && g_VMCurrentContext != nullptr) {
      const CInstance* self = g_VMCurrentContext->self;
      if (self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE) target = self->m_id;
    }
    ZRError("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
}

}  // namespace

bool Variable_GetFirstOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                               bool grow) {
  // An object without instances is no failure here: the result is left as it was and true is
  // returned, where Variable_GetByTargetId returns false.
  ZRObjectBase* instance = FirstOfTarget(objectIndex);
  if (instance == nullptr) return true;
  return Variable_GetFromObject(instance, id, arrayIndex, result, forWriting, grow);
}

bool Variable_GetByInstanceId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                              bool grow) {
  bool ok = false;
  // Both flags are cleared before the read because ReportReadFailure chooses its message by them.
  g_VariableNoInstance = false;
  g_ArrayError.set = 0;
  // The number's range decides what it means. From VARIABLE_SLOT_BASE up it is an instance id,
  // from 0 to below that an object index, and the negative values are the special targets. With a
  // base of 100000, 100005 is one instance and 7 is the first instance of object 7. A negative
  // target without a branch here falls through with ok false and is reported.
  if (target >= VARIABLE_SLOT_BASE) {
    ZRObjectBase* instance = InstanceById(target);
    if (instance == nullptr) return true;
    ok = Variable_GetFromObject(instance, id, arrayIndex, result, forWriting, grow);
  } else if (target == TARGET_GLOBAL) {
    ok = Variable_GetFromObject(g_GlobalStruct, id, arrayIndex, result, forWriting, grow);
  } else if (target == TARGET_NOONE) {
    RValue_Free(result);
    RValue_SetUndefined(result);
    return true;
  } else if (target == TARGET_ALL) {
    if (!RoomActive()) return false;
    ZRObjectBase* instance = FirstOfTarget(TARGET_ALL);
    if (instance != nullptr) return Variable_GetFromObject(instance, id, arrayIndex, result, forWriting, grow);
    g_VariableNoInstance = true;
    ok = false;
  } else if (target >= 0) {
    return Variable_GetFirstOfObject(target, id, arrayIndex, result, forWriting, grow);
  }
  if (!ok) ReportReadFailure(target, id, arrayIndex);
  return ok;
}

bool Variable_GetByTargetId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow) {
  // Raises no error itself. An empty search returns false with g_VariableNoInstance set, while a
  // negative target other than TARGET_ALL returns false with it clear.
  g_VariableNoInstance = false;
  ZRObjectBase* instance = nullptr;
  if (target == TARGET_ALL) {
    instance = FirstOfTarget(TARGET_ALL);
  } else if (target >= VARIABLE_SLOT_BASE) {
    instance = InstanceById(target);
  } else if (target >= 0) {
    instance = FirstOfTarget(target);
  } else {
    return false;
  }
  if (instance == nullptr) {
    g_VariableNoInstance = true;
    return false;
  }
  return Variable_GetFromObject(instance, id, arrayIndex, result, forWriting, grow);
}

bool Variable_GetFromTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow) {
  if (RValue_Kind(*target) == VALUE_OBJECT) {
    ZRObjectBase* object = target->pObj;
    if (object == nullptr) return false;
    // Cleared so that a failure below is not blamed on an index error left by an earlier read.
    g_ArrayError.set = 0;
    const bool ok = Variable_GetFromObject(object, id, arrayIndex, result, forWriting, grow);
    if (!ok) {
      // An instance is named by its object index, any other object by -1.
      const int32_t named = IsInstance(object) ? static_cast<CInstance*>(object)->m_objectIndex : -1;
      if (g_ArrayError.set) {
        ZRError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayError.index, g_ArrayError.length, named,
                id, id, arrayIndex);
      } else {
        ZRError("Unable to get variable %s from object %p\n", Variable_GetName(id), static_cast<void*>(object));
      }
    }
    return ok;
  }
  int32_t id32;
  switch (RValue_Kind(*target)) {
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      // Taken from the 32-bit member, so an id held as a 64-bit number has to fit in 32 bits.
      id32 = target->v32;
      break;
    case VALUE_REAL:
      // The fraction is dropped: 100003.7 names instance 100003.
      id32 = Real_TruncInt32(target->val);
      break;
    default:
      id32 = RValue_AsInt32(target);
      break;
  }
  return Variable_GetByInstanceId(id32, id, arrayIndex, result, forWriting, grow);
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* result, bool forWriting, bool grow) {
  ZRObjectBase* global = g_GlobalStruct;
  if (global == nullptr) return false;
  RValue* cell = global->GetOrAddSlot(id);
  // An indexed write needs an array to go into, so any other value in the global is freed and
  // replaced by a new one. An existing array is kept.
  if (forWriting && !(RValue_Kind(*cell) == VALUE_ARRAY && cell->pRefArray != nullptr)) {
    RValue_Free(cell);
    RefCountedArray* rec = Array_New();
    RValue_SetArray(cell, rec);
    ObjectGC_Barrier(global, rec->holder);
  }
  ZRObjectBase* const savedOwner = g_VariableOwner;
  g_VariableOwner = global;
  const bool ok = Variable_ReadSlot(result, cell, global, arrayIndex, forWriting, grow);
  g_VariableOwner = nullptr;
  (void)savedOwner;
  // A global that reads as unset may be the name of a function, and then the result is a method
  // made from that function. Built-in ids are left out, as they name no script slot.
  if (RValue_Kind(*result) == VALUE_UNSET && id >= VARIABLE_SLOT_BASE) {
    int32_t function = -1;
    const char* name = Variable_GetName(id);
    if (name != nullptr && Function_Find(name, &function) && function >= 0) {
      Method_MakeFromIndex(result, function);
      return true;
    }
  }
  return ok;
}

// An id past the flag table counts as undeclared.
bool Variable_IsGlobalDeclared(int32_t id) {
  if (id < VARIABLE_SLOT_BASE) return false;
  const int32_t position = id - VARIABLE_SLOT_BASE;
  return position < g_GlobalDeclarationFlagCount && g_GlobalDeclarationFlags[position] != 0;
}

// ---------------------------------------------------------------- writing

bool Variable_SetOnObject(ZRObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  // The thread test and the rollback guard come before the built-in branch, so they cover setters
  // as well as members.
  if (object == nullptr) return false;
  if (!GC_OnMainThread("You are writing a variable of a struct or instance on a thread")) return false;
  if (g_pRollbackWriteGuard != nullptr && g_pRollbackWriteGuard(object, id, value)) return true;
  if (IsInstanceBuiltin(object, id)) {
    const BuiltinVariable& record = g_BuiltinVariables[id];
    if (record.setter == nullptr) {
      ZRError("unable to set built in variable %s\n", Variable_BuiltinName(id));
      return false;
    }
    // The setter type takes a pointer to a value that may be changed, hence the cast.
    return record.setter(reinterpret_cast<CInstance*>(object), arrayIndex, const_cast<RValue*>(value));
  }
  // Pushed for the length of the assignment and popped below. A return added in between would
  // leave the container stack one entry too deep.
  GC_PushContainer(object);
  RValue* cell = object->FindMemberInMap(id);
  // An inherited member is reused when it is a property, so that the assignment reaches the
  // property. An ordinary inherited value is left alone and the object gets its own member, which
  // then hides it from reads.
  if (cell == nullptr && object->m_prototype != nullptr) {
    RValue* inherited = object->m_prototype->FindMemberInMap(id);
    if (inherited != nullptr && ObjectProperty_Is(inherited)) cell = inherited;
  }
  if (cell == nullptr) cell = object->GetOrAddSlot(id);
  RValue_Assign(cell, value, object, arrayIndex);
  GC_PopContainers(1);
  return true;
}

namespace {

// Carries one write through World_ForEachOfTarget. Its result starts as false for WriteOne, so a
// walk that meets nothing counts as a failure.
struct WriteContext {
  int32_t id;
  int32_t arrayIndex;
  const RValue* value;
  bool result;
  int32_t written;
};
bool WriteOne(ZRObjectBase* instance, void* context) {
  auto* c = static_cast<WriteContext*>(context);
  // Each instance overwrites the result, so the last one written decides what the caller sees.
  c->result = Variable_SetOnObject(instance, c->id, c->arrayIndex, c->value);
  ++c->written;
  return true;
}

}  // namespace

// Writes to all instances the target covers, not the first alone as the reads do. Having none to
// write to is an error, except that TARGET_ALL without a room fails quietly.
bool Variable_SetByTargetIdChecked(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (target >= VARIABLE_SLOT_BASE) {
    CInstance* instance = Instance_Find(target);
    if (instance == nullptr) {
      ZRError("Unable to find any instance for object index '%d'", target);
      return false;
    }
    if (GoneById(instance)) return false;  // left alone, quietly
    return Variable_SetOnObject(instance, id, arrayIndex, value);
  }
  if (target == TARGET_ALL) {
    if (!RoomActive()) return false;
    WriteContext c{id, arrayIndex, value, false, 0};
    World_ForEachOfTarget(TARGET_ALL, WriteOne, &c);
    if (c.written == 0) ZRError("Unable to find any instance for object index '%d'", target);
    return c.result;
  }
  if (target < 0) return false;
  WriteContext c{id, arrayIndex, value, false, 0};
  const int32_t found = World_ForEachOfTarget(target, WriteOne, &c);
  if (found == 0) ZRError("Unable to find any instance for object index '%d' name '%s'", target, ObjectName(target));
  return c.result;
}

namespace {

// Assigns straight into the instance's own member, without the built-in setters, the rollback
// guard or the search for inherited properties that Variable_SetOnObject has.
bool WriteCell(ZRObjectBase* instance, void* context) {
  auto* c = static_cast<WriteContext*>(context);
  if (!GC_OnMainThread("You are writing a variable of an instance on a thread")) return true;
  GC_PushContainer(instance);
  RValue_Assign(instance->GetOrAddSlot(c->id), c->value, instance, c->arrayIndex);
  GC_PopContainers(1);
  ++c->written;
  return true;
}

}  // namespace

// The result says whether the kind of target is handled, not whether anything was written: an id
// or object with no instance still gives true. Negative targets other than TARGET_ALL give false.
bool Variable_SetByInstanceId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  WriteContext c{id, arrayIndex, value, true, 0};
  if (target >= VARIABLE_SLOT_BASE) {
    if (ZRObjectBase* instance = InstanceById(target)) WriteCell(instance, &c);
    return true;
  }
  if (target == TARGET_ALL || target >= 0) {
    if (target >= 0 || RoomActive()) World_ForEachOfTarget(target, WriteCell, &c);
    return true;
  }
  return false;
}

// An object is written directly and a number goes by instance id or object index. Any other kind,
// such as a string, fails without an error here.
bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
  switch (RValue_Kind(*target)) {
    case VALUE_OBJECT:
      return Variable_SetOnObject(target->pObj, id, arrayIndex, value);
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
      return Variable_SetByTargetIdChecked(RValue_AsInt32(target), id, arrayIndex, value);
    default:
      return false;
  }
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value) {
  ZRObjectBase* global = g_GlobalStruct;
  if (global == nullptr) return;
  if (!GC_OnMainThread("You are writing a global variable on a thread")) return;
  GC_PushContainer(global);
  RValue* cell = global->GetOrAddSlot(id);
  const bool wasUnset = RValue_Kind(*cell) == VALUE_UNSET;
  // Saved before the assignment, which may change them. A cell that already held a value gets its
  // own flags back, and one written for the first time gets 7.
  const uint32_t flags = cell->flags;
  RValue_Assign(cell, value, global, arrayIndex);
  cell->flags = wasUnset ? 7u : flags;
  GC_PopContainers(1);
}
