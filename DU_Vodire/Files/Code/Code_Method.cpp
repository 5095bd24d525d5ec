// Method values, the unbound-method cache and the shared method prototype.
#include "DU_Vodire/Files/Code/Code_Method.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

MethodCache g_MethodCache = {};

namespace {

constexpr uint32_t kMethodFlagFromScript = 1u << 2;

bool IsFunctionObject(const ZRObjectBase* o) { return o != nullptr && o->m_objectKind == OBJECT_KIND_FUNCTION; }

const char* ScriptName(const CScript* s) { return s != nullptr ? s->m_name : nullptr; }

// The compiled function of a script (null without a compiled entry).
ScriptCompiledFn ScriptFunction(const CScript* s) {
  return s != nullptr && s->m_compiled != nullptr ? reinterpret_cast<ScriptCompiledFn>(s->m_compiled->function)
                                                  : nullptr;
}

// The result is stored in the slot beside the key, so growing the cache does not need to hash
// again.
uint32_t HashKey(int32_t key) {
  // Integer mixing (the finaliser of a 32-bit murmur), masked to 31 bits; 0 is
  // the empty mark, so it becomes 1.
  uint32_t h = static_cast<uint32_t>(key);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  h &= 0x7FFFFFFFu;
  // Key 0, the first built-in, mixes to 0 and would look like an empty slot without this step.
  return h == 0 ? 1 : h;
}

// The cache starts with 8 slots.
struct MethodCacheInit {
  MethodCacheInit() {
    g_MethodCache.capacity = 8;
    MethodCache_Allocate(&g_MethodCache);
  }
} g_methodCacheInit;

// A null object is allowed and gives a struct value without an object, which Method_MakeFromIndex
// uses for a missing script.
void SetObject(RValue& r, ZRObjectBase* o) {
  RValue_Free(&r);
  r.v64 = 0;
  r.pObj = o;
  r.flags = 0;
  r.kind = VALUE_OBJECT;
}

// The new record is filled before the old value of r is released.
void SetText(RValue& r, const std::string& text) {
  auto* rec = RefCountedString_NewRecord();
  if (rec != nullptr) {
    RefCountedString_NewBuffer(rec, static_cast<uint32_t>(text.size()));
    if (rec->text != nullptr && !text.empty()) std::memcpy(rec->text, text.data(), text.size());
  }
  RValue_Free(&r);
  r.v64 = 0;
  r.pRefString = rec;
  r.flags = 0;
  r.kind = VALUE_STRING;
}

ZRObjectBase* g_MethodPrototype = nullptr;

}  // namespace

// ---------------------------------------------------------------- scripts

ZRObjectBase* Method_ScriptStaticStruct(CScript* script) {
  if (script == nullptr) return nullptr;
  if (script->m_staticStruct == nullptr) {
    script->m_staticStruct = Script_NewStaticStruct();
    if (script->m_name != nullptr) script->m_staticStruct->m_className = script->m_name;
  }
  return script->m_staticStruct;
}

// 100,005 asks for script 5; an index below 100,000 is looked up as a code index instead.
CScript* Method_ScriptOfIndex(int32_t index) {
  if (index >= FUNCTION_SCRIPT_BASE) return Script_Get(index - FUNCTION_SCRIPT_BASE);
  return Script_FindByCodeIndex(index);
}

// ---------------------------------------------------------------- the method cache

void MethodCache_Allocate(MethodCache* cache) {
  // The capacity must stay a power of two, because probing uses capacity - 1 as a bit mask;
  // starting at 8 and doubling keeps it so.
  if (cache->capacity < 8) cache->capacity = 8;
  cache->slots = static_cast<MethodCacheSlot*>(std::calloc(static_cast<size_t>(cache->capacity), sizeof(MethodCacheSlot)));
  cache->count = 0;
  // Rounds down: 8 slots give a threshold of 4, so the fifth insert doubles the cache to 16 slots
  // with a threshold of 9.
  cache->threshold = static_cast<int32_t>(cache->capacity * 0.6);
}

namespace {

// Robin-hood insert without a growth check: the caller must leave at least one empty slot or the
// loop has no end. The entry in hand moves on from its home slot until it finds an empty slot or
// its own key.
void RawInsert(MethodCache* cache, int32_t key, uint32_t hash, ZRObjectBase* obj) {
  const uint32_t mask = static_cast<uint32_t>(cache->capacity - 1);
  MethodCacheSlot cur{obj, key, hash};
  uint32_t pos = hash & mask;
  uint32_t dist = 0;
  for (;;) {
    MethodCacheSlot& s = cache->slots[pos];
    if (s.hash == 0) {
      s = cur;
      ++cache->count;
      return;
    }
    // The key is already present: its object is replaced and the count stays the same.
    if (s.hash == cur.hash && s.key == cur.key) {
      s.object = cur.object;
      return;
    }
    // How far the resident sits from its home slot, wrapping round the end: with 8 slots, home 6
    // and position 1 give (1 - 6) & 7 = 3.
    const uint32_t theirs = (pos - (s.hash & mask)) & mask;
    // The resident is nearer its home than the entry in hand, so they swap and the displaced one
    // is carried on. MethodCache_Find relies on this order to stop early.
    if (theirs < dist) {
      const MethodCacheSlot t = s;
      s = cur;
      cur = t;
      dist = theirs;
    }
    pos = (pos + 1) & mask;
    ++dist;
  }
}

}  // namespace

void MethodCache_Insert(MethodCache* cache, int32_t index, ZRObjectBase* method) {
  if (cache->slots == nullptr) MethodCache_Allocate(cache);
  if (cache->count + 1 > cache->threshold) {
    // MethodCache_Allocate overwrites the slot pointer and resets the count, so the old array is
    // kept here, reinserted entry by entry (which counts them again) and then freed.
    MethodCacheSlot* old = cache->slots;
    const int32_t oldCap = cache->capacity;
    cache->capacity = oldCap * 2;
    MethodCache_Allocate(cache);
    for (int32_t i = 0; i < oldCap; ++i)
      if (old[i].hash != 0) RawInsert(cache, old[i].key, old[i].hash, old[i].object);
    std::free(old);
  }
  RawInsert(cache, index, HashKey(index), method);
}

ZRObjectBase* MethodCache_Find(const MethodCache* cache, int32_t index) {
  if (cache->slots == nullptr || cache->count == 0) return nullptr;
  const uint32_t hash = HashKey(index);
  const uint32_t mask = static_cast<uint32_t>(cache->capacity - 1);
  uint32_t pos = hash & mask;
  for (uint32_t dist = 0;; ++dist, pos = (pos + 1) & mask) {
    const MethodCacheSlot& s = cache->slots[pos];
    if (s.hash == 0) return nullptr;
    if (s.hash == hash && s.key == index) return s.object;
    // An entry with this key would have taken the place of a resident nearer its home, so the key
    // cannot lie further on.
    if (((pos - (s.hash & mask)) & mask) < dist) return nullptr;
  }
}

// ---------------------------------------------------------------- methods

void Method_Bind(CScriptRef* fn, ZRObjectBase* context) {
  if (context == nullptr) return;
  RValue_FromObject(&fn->m_boundSelf, context);
  fn->m_boundSelf.flags = 0;
  ObjectGC_Barrier(fn, context);
}

CScriptRef* Method_ForScript(CScript* script, ZRObjectBase* context) {
  const bool hasCode = script != nullptr && script->GetCode() != nullptr;
  ScriptCompiledFn compiled = ScriptFunction(script);
  // A script with code is run through m_script and gets no compiled pointer; otherwise the
  // compiled function is stored. Method_GetFunctionIndex tells the two cases apart by m_script.
  CScriptRef* fn = Method_New(nullptr, hasCode ? nullptr : compiled, nullptr);
  fn->m_className = "method";
  fn->SetPrototype(Method_GetPrototype());
  fn->m_name = ScriptName(script);
  fn->m_staticStruct = Method_ScriptStaticStruct(script);
  if (fn->m_staticStruct) ObjectGC_Barrier(fn, fn->m_staticStruct);
  // Tests the top bit of the code index, that is, whether the index is negative.
  if (script != nullptr && (static_cast<uint32_t>(script->m_codeIndex) & 0x80000000u))
    fn->m_flags |= kMethodFlagFromScript;
  if (hasCode) fn->m_script = script;
  Method_Bind(fn, context);
  return fn;
}

CScriptRef* Method_ForIndex(int32_t index, ZRObjectBase* context, bool* noObject) {
  *noObject = false;
  // Only unbound methods are shared; a bound one is made anew on each call, since it carries its
  // own context.
  if (context == nullptr) {
    if (ZRObjectBase* hit = MethodCache_Find(&g_MethodCache, index)) return static_cast<CScriptRef*>(hit);
  }
  if (index == -1) return nullptr;
  CScriptRef* fn = nullptr;
  // The low 24 bits choose the built-in, so 0x1000005 names built-in 5 just as 5 does. With a
  // table of 2,000 entries, 100,003 falls past it and goes on to the script lookup as script 3.
  if ((index & 0xFFFFFF) < g_BuiltinCount && index >= 0) {
    const BuiltinFunction* b = Function_Get(index & 0xFFFFFF);
    fn = NativeFunction_New(b->function, b->argumentCount);
    fn->m_name = b->name;
  } else if (index & (1 << 24)) {
    return nullptr;
  } else {
    CScript* script = Method_ScriptOfIndex(index);
    // Nothing is cached for a missing script, so a later call looks it up again.
    if (script == nullptr) {
      *noObject = true;
      return nullptr;
    }
    fn = Method_ForScript(script, nullptr);
  }
  if (context == nullptr) {
    // The cache holds a plain pointer, so the object is also registered as global to keep it alive
    // while it is cached.
    MethodCache_Insert(&g_MethodCache, index, fn);
    GC_AddGlobalObject(fn);
  } else {
    Method_Bind(fn, context);
  }
  return fn;
}

void Method_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  const char* name = nullptr;
  // A null self or another kind of object gives "function " with no name.
  if (IsFunctionObject(obj)) name = static_cast<CScriptRef*>(obj)->m_name;
  SetText(result, std::string("function ") + (name ? name : ""));
}

// Drops the pointers without releasing the objects. The cache keeps its slot array, capacity and
// threshold, so it does not shrink back to 8 slots.
void Method_ForgetGlobals() {
  g_MethodPrototype = nullptr;
  ZRKVL_ForgetStaticStructs();
  if (g_MethodCache.slots != nullptr) {
    std::memset(static_cast<void*>(g_MethodCache.slots), 0, sizeof(MethodCacheSlot) * static_cast<size_t>(g_MethodCache.capacity));
    g_MethodCache.count = 0;
  }
}

ZRObjectBase* Method_GetPrototype() {
  // A reference to the shared pointer: it is set as soon as the object is allocated, so a call
  // made while toString is being built gets this object instead of starting another.
  ZRObjectBase*& proto = g_MethodPrototype;
  if (proto == nullptr) {
    proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    proto->m_className = "[[Method]]";
    proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_prototype = nullptr;
    proto->m_getOwnProperty = JS_GetOwnProperty;
    CScriptRef* toString = NativeFunction_New(Method_ToString, 0);
    ZRObjectBase::AddObject(proto, "toString", toString, 0);
    GC_AddGlobalObject(proto);
  }
  return proto;
}

void Method_MakeFromIndex(RValue* result, int32_t index) {
  bool noObject = false;
  CScriptRef* fn = Method_ForIndex(index, nullptr, &noObject);
  // A null method has two meanings here: with noObject set the result is a struct value without an
  // object, otherwise undefined.
  if (fn != nullptr || noObject) {
    SetObject(*result, fn);
  } else {
    RValue_Free(result);
    RValue_SetUndefined(result);
  }
}

ZRObjectBase* Method_NewForIndex(int32_t index, ZRObjectBase* context) {
  // Without a context Method_ForIndex would hand out the shared cached object, not a new one, so
  // null is refused first.
  if (context == nullptr || !Method_IndexExists(index)) return nullptr;
  bool noObject = false;
  return Method_ForIndex(index, context, &noObject);
}

// Narrower than Method_ForIndex: code indexes below 100,000 that lie outside the built-in table,
// and indexes with bit 24 set, are not accepted.
bool Method_IndexExists(int32_t index) {
  if (index >= 0 && index < g_BuiltinCount) return true;
  return index >= FUNCTION_SCRIPT_BASE && (index & (1 << 24)) == 0 && Method_ScriptOfIndex(index) != nullptr;
}

int32_t Method_GetFunctionIndex(ZRObjectBase* method) {
  if (!IsFunctionObject(method)) return -1;
  auto* fn = static_cast<CScriptRef*>(method);
  if (fn->m_script != nullptr || fn->m_compiledFunction != nullptr) {
    // Searches from the end, so when several scripts share one compiled function the highest index
    // is returned.
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
      CScript* s = Script_Get(i);
      if (s == nullptr) continue;
      if (fn->m_script != nullptr ? s == fn->m_script : ScriptFunction(s) == fn->m_compiledFunction)
        return i + FUNCTION_SCRIPT_BASE;
    }
    // A script method that matches no entry ends here and is not tried against the built-ins.
    return -1;
  }
  if (fn->m_nativeFunction != nullptr) {
    for (int32_t i = g_BuiltinCount - 1; i >= 0; --i)
      if (g_BuiltinFunctions[i].function == fn->m_nativeFunction) return i;
  }
  return -1;
}
