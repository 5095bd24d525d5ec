// Built-ins that look at values: type tests, conversions, character codes,
// reference handles, method values (with the unbound-method cache and the
// shared method prototype) and weak references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/ObjectSeams.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;
struct CScript;
struct ZRObjectBase;

// The static struct of a script of the script table, made (with the script's
// name as its class name) when the script has none yet; null for null.
ZRObjectBase* Type_ScriptStaticStruct(CScript* script);

// SEAM: whether a reference names something that exists, for the tables of
// other subsystems (assets, data structures, instances, buffers, surfaces ...).
// Null: every reference counts as existing.
extern bool (*g_pHandleExistsHook)(uint32_t code, int32_t index);

bool Handle_Exists(uint32_t code, int32_t index);
// The function index of a method (100000 + script index, or a built-in
// index), -1 when none.
int32_t Method_GetFunctionIndex(ZRObjectBase* method);
// Whether a function index names a built-in or an existing script.
bool Method_IndexExists(int32_t index);
// A new method of that function index bound to context (as the method built-in
// makes it); null for an index that names no function or without a context.
ZRObjectBase* Method_NewForIndex(int32_t index, ZRObjectBase* context);
// The shared method prototype (class "[[Method]]", object kind 29, member
// "toString"), made on first use and kept alive for the whole run.
ZRObjectBase* Method_GetPrototype();
// Forgets the shared method prototype and empties the unbound-method cache:
// for when the collector has released the global objects (game end and
// restart), after which they are made again on first use.
void Method_ForgetGlobals();
// The method built-in with an undefined context and a function index:
// result becomes the cached unbound method (the runtime's makeMethod hook).
void Method_MakeFromIndex(RValue* result, int32_t index);
// "function " and the method's name.
void Method_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The unbound-method cache: function index -> method object, robin-hood
// probing, 8 slots at start, doubled before an insert beyond 60 % use.
struct MethodCacheSlot {
  ZRObjectBase* object;
  int32_t key;
  uint32_t hash;  // 31 bits; 0 marks an empty slot
};
struct MethodCache {
  MethodCacheSlot* slots;
  int32_t capacity;
  int32_t count;
  int32_t threshold;
};
extern MethodCache g_MethodCache;
void MethodCache_Allocate(MethodCache* cache);
void MethodCache_Insert(MethodCache* cache, int32_t index, ZRObjectBase* method);
ZRObjectBase* MethodCache_Find(const MethodCache* cache, int32_t index);

// Installs the makeMethod hook and the method prototype seam.
void Type_InstallHooks();

// Tables, in registration order.
extern const CoreLibEntry g_TypeEntries[];  // is_bool .. is_instanceof
extern const size_t g_TypeEntryCount;
extern const CoreLibEntry g_ConversionEntries[];  // real, bool (string), int64, ptr, handle_parse (string_format), chr, ansi_char, ord
extern const size_t g_ConversionEntryCount;
extern const CoreLibEntry g_WeakRefEntries[];
extern const size_t g_WeakRefEntryCount;
