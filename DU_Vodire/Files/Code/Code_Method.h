// Method values: the function objects a built-in index or a script becomes
// (unbound ones cached per function index), the shared "[[Method]]" prototype
// and its "toString", and the way back from a method to its function index. The
// interpreter, the variables and the readers of saved data make them here; the
// method built-ins (method, method_get_index ...) sit on top.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct CScript;
struct CScriptRef;
struct ZRObjectBase;

// The static struct of a script of the script table, made (with the script's
// name as its class name) when the script has none yet; null for null.
ZRObjectBase* Method_ScriptStaticStruct(CScript* script);
// The script a function index names (100000 + script index, or a code index),
// null when none.
CScript* Method_ScriptOfIndex(int32_t index);

// The function index of a method (100000 + script index, or a built-in
// index), -1 when none.
int32_t Method_GetFunctionIndex(ZRObjectBase* method);
// Whether a function index names a built-in or an existing script.
bool Method_IndexExists(int32_t index);
// A new method of that function index bound to context (as the method built-in
// makes it); null for an index that names no function or without a context.
ZRObjectBase* Method_NewForIndex(int32_t index, ZRObjectBase* context);
// The method of a function index, bound to context when it is set (unbound
// ones come from the cache); null when the index names nothing usable.
// *noObject is set when the index names a missing script (the value is then a
// struct value without an object).
CScriptRef* Method_ForIndex(int32_t index, ZRObjectBase* context, bool* noObject);
// A new method object around a script, bound when context is set.
CScriptRef* Method_ForScript(CScript* script, ZRObjectBase* context);
// Binds a method to context (nothing for null).
void Method_Bind(CScriptRef* fn, ZRObjectBase* context);
// The shared method prototype (class "[[Method]]", object kind 29, member
// "toString"), made on first use and kept alive for the whole run.
ZRObjectBase* Method_GetPrototype();
// Forgets the shared method prototype and empties the unbound-method cache:
// for when the collector has released the global objects (game end and
// restart), after which they are made again on first use.
void Method_ForgetGlobals();
// result becomes the unbound method of a built-in index or script id (what the
// method built-in makes with an undefined context): a struct value without an
// object for a missing script, undefined for an index that names nothing.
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
