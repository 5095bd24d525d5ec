/*
 * Supplies the fallback behaviour behind the replaceable function table g_ObjectSeams, so that
 * objects can be used before a subsystem installs its own routines. Names become slot ids, and
 * those ids find the member cells that the property defaults read, delete or define. The property
 * defaults resolve names through the table rather than calling the name defaults directly, so a
 * replaced lookup also takes effect here. The name table and the method prototype are shared by
 * the whole process, while the scratch ring and the main-thread answer are kept per thread.
 */
#include "DU_Vodire/Platform/ObjectSeams.h"

#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// The default name table: one slot id per name from 100000 upwards.
struct NameTable {
  std::unordered_map<std::string, int32_t> ids;
  std::vector<std::string> names;
};
NameTable& Names() {
  static NameTable* table = new NameTable;  // lives to the end of the process
  return *table;
}

// Set during static initialisation, so whichever thread runs that counts as the main thread.
const std::thread::id g_MainThreadId = std::this_thread::get_id();

ZRObjectBase* g_DefaultMethodPrototype = nullptr;

}  // namespace

int32_t ObjectSeam_DefaultFindOrAddSlot(const char* name) {
  if (name == nullptr) return -1;
  NameTable& t = Names();
  auto it = t.ids.find(name);
  if (it != t.ids.end()) return it->second;
  // Taken before the append, so the id minus 100000 is the name's index: the first name gets
  // 100000, the third 100002.
  const int32_t id = 100000 + static_cast<int32_t>(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(name, id);
  return id;
}

int32_t ObjectSeam_DefaultFindSlot(const char* name) {
  if (name == nullptr) return -1;
  NameTable& t = Names();
  auto it = t.ids.find(name);
  return it != t.ids.end() ? it->second : -1;
}

int32_t ObjectSeam_DefaultBuiltinIndex(const char*) { return -1; }

void ObjectSeam_ResetNames() {
  // Numbering restarts at 100000, so an id handed out earlier can later stand for a different
  // name.
  Names().ids.clear();
  Names().names.clear();
}

const char* ObjectSeam_SlotName(int32_t slot) {
  NameTable& t = Names();
  // Widened first because a very negative slot minus 100000 would overflow 32 bits. The text
  // returned below stays valid only until the table grows or is reset.
  const int64_t i = static_cast<int64_t>(slot) - 100000;
  if (i < 0 || i >= static_cast<int64_t>(t.names.size())) return nullptr;
  return t.names[static_cast<size_t>(i)].c_str();
}

void ObjectSeam_DefaultGetOwnProperty(ZRObjectBase* obj, RValue* out, const char* name) {
  RValue_InitUnset(out);
  out->flags = 0;
  if (obj == nullptr || obj->m_members == nullptr) return;
  const int32_t slot = g_ObjectSeams.findOrAddSlot(name);
  // The cell keeps its count, so a string with count 1 still has count 1 and releasing out would
  // take the cell's own reference.
  if (RValue* cell = obj->FindMemberInMap(slot)) *out = *cell;  // bitwise, no reference
}

void ObjectSeam_DefaultDeleteProperty(ZRObjectBase* obj, RValue* out, const char* name, bool strict) {
  // Deleting from a null object, or a member that is absent or already unset, counts as success;
  // only a non-configurable member gives false.
  bool done = true;
  if (obj != nullptr && obj->m_members != nullptr) {
    const int32_t slot = g_ObjectSeams.findSlotOrBuiltin(name);
    RValue* cell = slot >= 0 ? obj->FindMemberInMap(slot) : nullptr;
    if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) {
      if ((cell->flags & MEMBER_CONFIGURABLE) != 0) {
        RValue_Free(cell);
        // The cell stays in the map as unset, so a later define treats the member as new and needs
        // an extensible object again.
        RValue_InitUnset(cell);
        cell->flags = 0;
      } else {
        done = false;
      }
    }
  }
  (void)strict;  // refusing in strict mode is reported by the property semantics layer
  if (out != nullptr) {
    out->val = done ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = VALUE_BOOL;
  }
}

int32_t ObjectSeam_DefaultDefineOwnProperty(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag) {
  if (obj == nullptr || value == nullptr) return throwFlag ? 2 : 0;
  const int32_t slot = g_ObjectSeams.findOrAddSlot(name);
  RValue* cell = obj->FindMemberInMap(slot);
  const bool present = cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET;
  if (!present && !obj->IsExtensible()) return throwFlag ? 2 : 0;
  // Either bit is enough to allow redefinition; only a member with neither is refused.
  if (present && (cell->flags & (MEMBER_CONFIGURABLE | MEMBER_WRITABLE)) == 0) return throwFlag ? 2 : 0;
  cell = obj->GetOrAddSlot(slot);
  // RValue_CopyCounted hands GC_TopRoot() to the write barrier, so obj is pushed for the barrier
  // to see it as the container of the stored value.
  GC_PushContainer(obj);
  RValue_AssignValue(cell, value);
  GC_PopContainer();
  cell->flags = value->flags;
  return 1;
}

int32_t ObjectSeam_DefaultCallCallback(ZRObjectBase* self, RValue* result, RValue* callee, int argc, RValue* args) {
  CScriptRef* fn = callee != nullptr ? RValue_FunctionOf(callee) : nullptr;
  if (fn == nullptr) return 1;
  fn->Call(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), result, argc, args);
  return 0;
}

ZRObjectBase* ObjectSeam_DefaultMethodPrototype() {
  if (g_DefaultMethodPrototype == nullptr) {
    ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_className = "[[Method]]";
    proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
    // Copied once at creation: replacing the table's callback later does not change an existing
    // prototype.
    proto->m_getOwnProperty = g_ObjectSeams.getOwnProperty;
    g_DefaultMethodPrototype = proto;
    GC_AddGlobalObject(proto);
  }
  return g_DefaultMethodPrototype;
}

void ObjectSeam_ForgetMethodPrototype() { g_DefaultMethodPrototype = nullptr; }

void ObjectSeam_DefaultStructToString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetStringCopy(&result, "{ }");
  // RValue_SetStringCopy leaves flags alone, and it releases the old content, so result must
  // already hold a valid value.
  result.flags = 0;
}

RValue* ObjectSeam_DefaultScratchValue() {
  // A ring of scratch values; a value is released when its place comes round
  // again (zero-filled places read as the number 0 and need no release).
  constexpr int kRing = 64;
  thread_local RValue ring[kRing] = {};
  thread_local int next = 0;
  RValue* v = &ring[next];
  next = (next + 1) % kRing;
  // With 64 places, the value from call 1 is released by call 65 on the same thread. It is then
  // set to undefined because releasing an array leaves its kind and pointer in place.
  RValue_Free(v);
  RValue_SetUndefined(v);
  return v;
}

// Every object allocation and every store of an object asks: each thread works
// its answer out once (-1: not yet; a constant start needs no guard on reads).
__thread int8_t t_ObjectSeamIsMainThread __attribute__((tls_model("initial-exec"))) = -1;

bool ObjectSeam_DefaultIsMainThread() {
  if (__builtin_expect(t_ObjectSeamIsMainThread < 0, 0))
    t_ObjectSeamIsMainThread = std::this_thread::get_id() == g_MainThreadId ? 1 : 0;
  return t_ObjectSeamIsMainThread != 0;
}

// Entries are matched to the struct's fields by position; the first three share one signature, so
// swapping them would still compile.
ObjectSeams g_ObjectSeams = {
    ObjectSeam_DefaultFindOrAddSlot,
    ObjectSeam_DefaultFindSlot,
    ObjectSeam_DefaultBuiltinIndex,
    ObjectSeam_DefaultGetOwnProperty,
    ObjectSeam_DefaultDeleteProperty,
    ObjectSeam_DefaultDefineOwnProperty,
    ObjectSeam_DefaultCallCallback,
    ObjectSeam_DefaultMethodPrototype,
    ObjectSeam_DefaultStructToString,
    ObjectSeam_DefaultScratchValue,
    ObjectSeam_DefaultIsMainThread,
};
