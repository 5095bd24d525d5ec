/*
 * Runs calls of function values, getter and setter pairs, and the built-ins behind language
 * constructs such as new, this, throw and instanceof. A call reduces the value to its function
 * object, picks the bound self, puts bound arguments in front and then enters interpreted, native
 * or compiled code, whichever target is found first. Construction makes a struct, gives it the
 * constructor's static struct as prototype and runs the constructor with the new struct as self.
 * The static structs are made on first need and shared through the script or code that holds them.
 * g_InsideNewCount links a construction to the check that ZRKVL_CheckConstructorCall makes.
 */
#include "DU_Vodire/Files/Code/Code_Struct.h"

#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_ContainerScope.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Shared between F_NewKVLObject, which raises it to 1 around a constructor, and
// ZRKVL_CheckConstructorCall, which uses it up.
int32_t g_InsideNewCount = 0;

namespace {

// The prefix of compiled script names ("kvl_Script_").
constexpr size_t kScriptPrefixLength = 11;

// A C++ routine behind an accessor ("[[Call_Cpp_Builtin]]"): (self, index, value).
using CppAccessorFn = void (*)(CInstance* self, int32_t index, RValue* value);

// The old content of result is released first, so result must hold a valid value on entry.
void SetObjectResult(RValue& result, ZRObjectBase* obj) {
  RValue_Free(&result);
  RValue_FromObject(&result, obj);
  result.flags = 0;
}

// These casts change the type and not the address, so they depend on the object part lying at the
// start of an instance. AsInstance is also applied to plain structs: a callee can't assume that
// its self is a real instance.
ZRObjectBase* AsObject(CInstance* p) { return reinterpret_cast<ZRObjectBase*>(p); }
CInstance* AsInstance(ZRObjectBase* p) { return reinterpret_cast<CInstance*>(p); }

// The function object a value of struct or accessor kind holds, or null.
CScriptRef* FunctionIn(const RValue* v) {
  ZRObjectBase* o = RValue_ObjectOf(v);
  if (o == nullptr || o->m_objectKind != OBJECT_KIND_FUNCTION) return nullptr;
  return static_cast<CScriptRef*>(o);
}

// Only a non-null object counts as a bound self. For anything else the callers fall back to the
// self they were given.
ZRObjectBase* BoundSelf(const CScriptRef* fn) {
  return (fn->m_boundSelf.kind == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr) ? fn->m_boundSelf.pObj : nullptr;
}

// Calls a compiled function with pointers to the arguments.
void CallCompiled(ScriptCompiledFn fn, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args) {
  // Compiled functions take an array of pointers, not an array of values. The pointers lead to the
  // values in args, so a callee that writes to an argument changes them; a caller that must keep
  // its own passes an ArgumentCopies.
  std::vector<RValue*> ptrs(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int32_t i = 0; i < argc; ++i) ptrs[static_cast<size_t>(i)] = &args[i];
  fn(self, other, *result, argc, argc > 0 ? ptrs.data() : nullptr);
}

// Copies of arguments with references, released however the call ends.
struct ArgumentCopies {
  std::vector<RValue> values;
  ArgumentCopies(const RValue* args, int32_t argc) : values(static_cast<size_t>(argc > 0 ? argc : 0)) {
    for (int32_t i = 0; i < argc; ++i) RValue_Copy(&values[static_cast<size_t>(i)], &args[i]);
  }
  ~ArgumentCopies() {
    for (RValue& v : values) RValue_Free(&v);
  }
  // Null when empty, so a callee with no arguments gets a null array.
  RValue* data() { return values.empty() ? nullptr : values.data(); }
  ArgumentCopies(const ArgumentCopies&) = delete;
  ArgumentCopies& operator=(const ArgumentCopies&) = delete;
};

// A result slot for calls whose return value is dropped. It starts as undefined, so a callee can
// release it before writing, and whatever ends up in it is released even when an exception passes
// through.
struct Scratch {
  RValue v;
  Scratch() { RValue_SetUndefined(&v); }
  ~Scratch() { RValue_Free(&v); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// One shared constant that stands for a missing argument. Arg hands out its address, so a pointer
// from Arg must not be released or written through.
const RValue& UnsetValue() {
  static const RValue unset = {{0}, 0, VALUE_UNSET};
  return unset;
}

// Argument i, or the unset value beyond the count.
const RValue* Arg(RValue* args, int argc, int i) { return (args != nullptr && i < argc) ? &args[i] : &UnsetValue(); }

// A reference counts as a number here, so F_ExceptionUnhandledHandler reads it as a function
// index.
bool IsNumberLike(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF;
}

ZRObjectBase* NewStaticStruct() { return Script_NewStaticStruct(); }

// The script whose compiled function is fn: true with the constructor flag
// (bit 31 of its code index) and its static struct (made when absent).
bool ScriptOfFunction(ScriptCompiledFn fn, bool* isConstructor, ZRObjectBase** staticStruct) {
  CScript* s = Script_FindByFunction(reinterpret_cast<const void*>(fn));
  if (s == nullptr) return false;
  *isConstructor = (static_cast<uint32_t>(s->m_codeIndex) & 0x80000000u) != 0;
  // Kept on the script after the first request, so methods made later from the same function share
  // this struct as their statics and as the prototype of what they construct.
  if (s->m_staticStruct == nullptr) {
    s->m_staticStruct = Script_NewStaticStruct();
    if (s->m_name != nullptr) s->m_staticStruct->m_className = s->m_name;
  }
  *staticStruct = s->m_staticStruct;
  return true;
}

const char* ScriptName(int32_t index) {
  const CScript* s = Script_Get(index);
  return s != nullptr ? s->m_name : nullptr;
}

CCode* ScriptCode(int32_t index) {
  const CScript* s = Script_Get(index);
  return s != nullptr ? s->GetCode() : nullptr;
}

// Calls the part (0 getter, 1 setter) of a getter and setter pair.
void CallPairPart(ZRObjectBase* self, const RValue* pair, int32_t slot, RValue* result, RValue* argument) {
  ZRObjectBase* p = RValue_ObjectOf(pair);
  if (p == nullptr || p->m_objectKind != OBJECT_KIND_ACCESSOR_PAIR) return;
  const RValue* part = p->FindMemberInMap(slot);
  // A part that is absent is no error: a read through a pair without a getter leaves the undefined
  // value AccessorPair_Get has stored, and a write through a pair without a setter is dropped.
  if (part == nullptr || RValue_Kind(*part) == VALUE_UNSET || RValue_Kind(*part) == VALUE_UNDEFINED) return;
  ZRObjectBase* fnObj = RValue_ObjectOf(part);
  if (fnObj == nullptr) return;
  const int32_t argc = argument != nullptr ? 1 : 0;
  // The object that owns the property is the container for the whole call, whichever kind of
  // target runs below, and it is passed as both self and other.
  ContainerScope container(self);
  if (fnObj->m_objectKind == OBJECT_KIND_FUNCTION) {
    auto* fn = static_cast<CScriptRef*>(fnObj);
    if (fn->m_script != nullptr) {
      VM_CallInterpreted(fn, AsInstance(self), AsInstance(self), result, argc, argument);
      return;
    }
    if (fn->m_nativeFunction != nullptr) {
      fn->m_nativeFunction(*result, AsInstance(self), AsInstance(self), argc, argument);
      return;
    }
    if (fn->m_compiledFunction != nullptr) {
      CallCompiled(fn->m_compiledFunction, AsInstance(self), AsInstance(self), result, argc, argument);
      return;
    }
  }
  // Reached when the part is not a function object, or is one with none of the three targets. The
  // same routine type serves both directions: the last argument is the value to store for a setter
  // and the slot to fill for a getter.
  const RValue* cpp = fnObj->FindMemberByName("[[Call_Cpp_Builtin]]");
  if (cpp != nullptr && RValue_Kind(*cpp) == VALUE_PTR && cpp->ptr != nullptr) {
    auto call = reinterpret_cast<CppAccessorFn>(cpp->ptr);
    call(AsInstance(self), 0, argument != nullptr ? argument : result);
  }
}

}  // namespace

// ---------------------------------------------------------------- calls

namespace {

// The arguments bound into a method ("[[BoundArgs]]": a struct whose member 1
// holds an object with the arguments in its cells 0 to its slot count - 1), or
// null when it has none. Scripts can reach the member by name, so a list longer
// than a call's argument count (16 bits) is not taken.
const ZRObjectBase* BoundArguments(const CScriptRef* fn) {
  // Bound arguments are stored as a member, so a function without members is settled here without
  // a lookup by name.
  if (fn->m_members == nullptr) return nullptr;
  const RValue* holder = fn->FindMemberByName("[[BoundArgs]]");
  if (holder == nullptr || RValue_Kind(*holder) != VALUE_OBJECT || holder->pObj == nullptr) return nullptr;
  const RValue* inner = holder->pObj->FindMemberInMap(1);
  const ZRObjectBase* list = inner != nullptr ? RValue_ObjectOf(inner) : nullptr;
  return list != nullptr && list->m_slotCount > 0 && list->m_slotCount <= 0xFFFF ? list : nullptr;
}

// The order of the tests decides when more than one target is set: interpreted, then native, then
// compiled. With no target set nothing runs and result stays as it was.
int32_t CallUnbound(CInstance* self, CInstance* other, RValue* result, CScriptRef* function, int32_t argc,
                    RValue* args) {
  if (function->m_script != nullptr) {
    VM_CallInterpreted(function, self, other, result, argc, args);
  } else if (function->m_nativeFunction != nullptr) {
    ContainerScope container(AsObject(self));
    function->m_nativeFunction(*result, self, other, argc, args);
  } else if (function->m_compiledFunction != nullptr) {
    ContainerScope container(AsObject(self));
    CallCompiled(function->m_compiledFunction, self, other, result, argc, args);
  }
  // 2 reports that a script exception is pending after the call, 0 that none is. Method_CallValue
  // and Method_CallCallback add 1 for a value that is no function, so a caller must tell three
  // answers apart.
  return g_ScriptExceptionPending ? 2 : 0;
}

}  // namespace

int32_t Method_CallFunction(CInstance* self, CInstance* other, RValue* result, CScriptRef* function, int32_t argc,
                            RValue* args) {
  if (function == nullptr) return 0;
  // A negative count or a null array becomes no arguments, which also keeps the size sum below
  // from wrapping.
  if (argc < 0 || args == nullptr) argc = 0;
  if (const ZRObjectBase* bound = BoundArguments(function)) {
    // The bound arguments go in front of the given ones; the call works on
    // copies, so the caller's arguments stay its own whatever the callee writes.
    const int32_t n = bound->m_slotCount;
    // Built empty and resized afterwards, so that its destructor releases bound and given
    // arguments together. With two bound values a, b and one given value c, the callee sees a, b,
    // c and a count of 3.
    ArgumentCopies all(nullptr, 0);
    all.values.resize(static_cast<size_t>(n) + static_cast<size_t>(argc));
    // Each slot starts as undefined, so a hole in the bound list reaches the callee as undefined
    // and later arguments keep their positions.
    for (RValue& v : all.values) RValue_SetUndefined(&v);
    for (int32_t i = 0; i < n; ++i) {
      const RValue* cell = bound->FindMemberInMap(i);
      if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) RValue_Copy(&all.values[static_cast<size_t>(i)], cell);
    }
    for (int32_t i = 0; i < argc; ++i) RValue_Copy(&all.values[static_cast<size_t>(n + i)], &args[i]);
    return CallUnbound(self, other, result, function, n + argc, all.data());
  }
  // Without bound arguments no copies are made, and the callee works on the caller's own values.
  return CallUnbound(self, other, result, function, argc, args);
}

bool g_MethodSelfAsOther = true;

// Suppose instance A, whose other is B, calls a method bound to struct S. The method runs with
// self S, and with other A while g_MethodSelfAsOther is set or other B when it is clear. An
// unbound function keeps A and B.
int32_t Method_CallValue(CInstance* self, CInstance* other, RValue* result, const RValue* value, int32_t argc,
                         RValue* args) {
  CScriptRef* fn = value != nullptr ? RValue_FunctionOf(value) : nullptr;
  if (fn == nullptr) return 1;
  if (ZRObjectBase* bound = BoundSelf(fn)) {
    // This must come before self is replaced, or the method would get its bound struct as both
    // self and other.
    if (g_MethodSelfAsOther) other = self;
    self = AsInstance(bound);
  }
  return Method_CallFunction(self, other, result, fn, argc, args);
}

int32_t Method_CallCallback(ZRObjectBase* self, RValue* result, RValue* value, int argc, RValue* args) {
  CScriptRef* fn = value != nullptr ? RValue_FunctionOf(value) : nullptr;
  if (fn == nullptr) return 1;
  ZRObjectBase* bound = BoundSelf(fn);
  // Unlike Method_CallValue, other is the given self whether or not the function is bound, and
  // g_MethodSelfAsOther has no say.
  return Method_CallFunction(AsInstance(bound != nullptr ? bound : self), AsInstance(self), result, fn, argc, args);
}

void AccessorPair_Get(ZRObjectBase* self, RValue* result, const RValue* pair) {
  ZRObjectBase* p = RValue_ObjectOf(pair);
  if (p == nullptr || p->m_objectKind != OBJECT_KIND_ACCESSOR_PAIR) return;
  // Done only after the pair check, so a value that is no pair leaves result untouched. The
  // undefined value is what a pair without a getter reads as.
  RValue_Free(result);
  RValue_SetUndefined(result);
  CallPairPart(self, pair, 0, result, nullptr);
}

void AccessorPair_Set(ZRObjectBase* self, const RValue* value, const RValue* pair) {
  if (value == nullptr) return;
  Scratch scratch;
  RValue argument;
  // The setter gets a copy, so nothing it does to its argument reaches the caller's value. The
  // guard below releases the copy even if the setter throws, and the setter's own return value
  // goes into scratch and is dropped.
  RValue_Copy(&argument, value);
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } release{&argument};
  CallPairPart(self, pair, 1, &scratch.v, &argument);
}

// ---------------------------------------------------------------- values

void ZRKVL_MakeMethod(RValue* result, ScriptCompiledFn function, ZRObjectBase* bound) {
  CScriptRef* fn = Method_New(nullptr, function, bound);
  bool isConstructor = false;
  ZRObjectBase* staticStruct = nullptr;
  if (function != nullptr && ScriptOfFunction(function, &isConstructor, &staticStruct)) {
    if (isConstructor) fn->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (staticStruct != nullptr) {
      fn->m_staticStruct = staticStruct;
      // The static struct is stored straight into a field, so the collector has to be told about
      // the new reference.
      ObjectGC_Barrier(fn, staticStruct);
    }
  }
  RValue_FromObject(result, fn);
  result->flags = 0;
}

// Nothing is released here before result is filled, so pass a value that owns nothing.
void ObjectBase_NewStruct(RValue* result) {
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue_FromObject(result, obj);
  result->flags = 0;
}

void Method_NewEmpty(RValue* result) {
  CScriptRef* fn = Method_New(nullptr, nullptr, nullptr);
  RValue_FromObject(result, fn);
  result->flags = 0;
}

namespace {
// Script index -> static struct (null included), until the game ends.
IntHashMap g_StaticStructCache = {};
}  // namespace

// Takes a function id, not a script index: ids below FUNCTION_SCRIPT_BASE are built-ins and have
// no static struct, and FUNCTION_SCRIPT_BASE + 7 looks up index 7.
ZRObjectBase* ZRKVL_GetStaticStruct(int32_t id) {
  if (id < FUNCTION_SCRIPT_BASE) return nullptr;
  const int32_t index = id - FUNCTION_SCRIPT_BASE;
  // Find returns the address of the kept entry, so a kept null, meaning nothing was found before,
  // differs from an index not yet looked up.
  if (void** kept = g_StaticStructCache.Find(index)) return static_cast<ZRObjectBase*>(*kept);
  ZRObjectBase* found = nullptr;
  if (CScript* script = Script_Get(index)) {
    if (script->m_staticStruct == nullptr) script->m_staticStruct = Script_NewStaticStruct();
    found = script->m_staticStruct;
  } else {
    // An index without a script may still belong to a code entry, found by walking the whole list.
    // The cache makes that walk happen once for an index.
    for (CCode* code = g_CodeListHead; code != nullptr; code = code->m_next) {
      if (code->m_index != index) continue;
      if (code->m_staticStruct == nullptr) code->m_staticStruct = Script_NewStaticStruct();
      found = code->m_staticStruct;
      break;
    }
  }
  // A failed search is kept as well. A script or code that gets this index later stays unseen
  // until ZRKVL_ForgetStaticStructs drops the cache.
  g_StaticStructCache.Insert(index, found);
  return found;
}

// Drops only the lookup table; the structs themselves stay with their scripts and code entries.
void ZRKVL_ForgetStaticStructs() { g_StaticStructCache.Destroy(); }

void ZRKVL_CheckConstructorCall(ZRObjectBase* newStruct, ZRObjectBase* staticStruct) {
  // Under new the count goes from 1 to 0 and passes. A constructor called like a plain function
  // starts from 0, reaches -1 and raises the error.
  --g_InsideNewCount;
  if (g_InsideNewCount < 0) ZRError("calling a constructor directly - constructors should only be called using new\n");
  if (newStruct != nullptr) newStruct->SetPrototype(staticStruct);
}

ZRObjectBase* Struct_NewStaticStruct() {
  // Has to run first, because g_ObjectPrototype is used as the prototype below.
  JS_CreatePrototypes();
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  obj->m_className = "[[Method]]";
  obj->m_getOwnProperty = JS_GetOwnProperty;
  obj->SetPrototype(g_ObjectPrototype);
  // Registered with the collector as a global object, since the script and code fields that point
  // to it are plain C++ pointers.
  GC_AddGlobalObject(obj);
  return obj;
}

// ---------------------------------------------------------------- the specials

void F_NewKVLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue_Free(&result);
  // The new struct goes into result before the constructor is looked at, so the early returns
  // below leave a bare struct there.
  JS_NewObject(result, nullptr, nullptr, 0, nullptr);
  ZRObjectBase* made = result.pObj;
  const RValue* ctor = Arg(args, argc, 0);
  RValue method;
  RValue_SetUndefined(&method);
  const uint32_t kind = RValue_Kind(*ctor);
  if (kind != VALUE_OBJECT) {
    if (kind == VALUE_UNSET) {
      Script_ReferenceError("Trying to find a constructor which does not exist");
      return;
    }
    // The constructor may also come as a number, which is turned into a method through the global
    // struct.
    const int32_t n = ZRGetInt32(args, 0);
    const char* scriptName = n >= FUNCTION_SCRIPT_BASE ? ScriptName(n - FUNCTION_SCRIPT_BASE) : nullptr;
    if (scriptName != nullptr && g_GlobalStruct != nullptr) {
      // The member name is the script name without its prefix: "kvl_Script_Foo" becomes "Foo"
      // after 11 characters are skipped, and a name without the prefix is used whole.
      const char* name = std::strncmp(scriptName, "kvl_Script_", kScriptPrefixLength) == 0
                             ? scriptName + kScriptPrefixLength
                             : scriptName;
      RValue* cell = g_GlobalStruct->FindMemberByName(name);
      if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) {
        // A plain assignment that takes no reference: the global struct keeps the method alive, so
        // this local must not be released.
        method = *cell;
        ctor = &method;
      } else {
        // No global member yet, so a method is made from the index and stored under the name,
        // where the next construction finds it. The local reference is then released and the
        // stored member read back.
        RValue made;
        RValue_SetUndefined(&made);
        Method_MakeFromIndex(&made, n);
        ZRObjectBase::AddValue(g_GlobalStruct, name, &made, 0);
        RValue_Free(&made);
        cell = g_GlobalStruct->FindMemberByName(name);
        if (cell != nullptr) {
          method = *cell;
          ctor = &method;
        }
      }
    }
  }
  CScriptRef* fn = RValue_FunctionOf(ctor);
  if (fn == nullptr) {
    ZRError("Trying to construct something that isn't a function");
    return;
  }
  if ((fn->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0) ZRError("target function for 'new' must be a constructor");
  // Set before the constructor runs, so its body can already reach the statics through the new
  // struct.
  if (fn->m_staticStruct != nullptr) made->SetPrototype(fn->m_staticStruct);
  ContainerScope container(made);
  // Inside the constructor, other is the code that wrote new: instance A constructing Foo gives
  // self the new struct and other A. A bound constructor gets its bound object as other instead.
  CInstance* callOther = self;
  if (ZRObjectBase* bound = BoundSelf(fn)) callOther = AsInstance(bound);
  if (fn->m_script != nullptr) {
    if (const char* name = fn->m_script->m_name) {
      made->m_className = name;
      if (made->m_prototype != nullptr) made->m_prototype->m_className = name;
    }
  }
  // The old count returns on every exit. When a constructor that has already gone from 1 to 0
  // constructs another struct, the inner one starts at 1 again and the outer one finds its 0
  // afterwards.
  struct InsideNew {
    int32_t saved = g_InsideNewCount;
    InsideNew() { g_InsideNewCount = 1; }
    ~InsideNew() { g_InsideNewCount = saved; }
  } insideNew;
  Scratch scratch;
  // The first argument is the constructor itself: new Foo(1, 2) arrives with argc 3, and the
  // constructor gets a count of 2 starting at args + 1.
  const int32_t n = argc > 1 ? argc - 1 : 0;
  RValue* rest = argc > 1 ? args + 1 : nullptr;
  if (fn->m_compiledFunction != nullptr) {
    CallCompiled(fn->m_compiledFunction, AsInstance(made), callOther, &scratch.v, n, rest);
  } else {
    // Only targets other than a compiled function get copies of the arguments; a compiled one
    // works on the caller's values. In both cases the return value goes to scratch, so result
    // stays the new struct.
    ArgumentCopies copies(rest, n);
    Method_CallFunction(AsInstance(made), callOther, &scratch.v, fn, n, copies.data());
  }
  (void)other;
}

void F_NewKVLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue_Free(&result);
  RefCountedArray* array = Array_New();
  RValue_SetUndefined(&result);
  RValue_SetArray(&result, array);
  // The array owner is 0 while the elements are stored, and the previous owner comes back even if
  // storing one throws.
  struct Owner {
    int64_t saved = g_CurrentArrayOwner;
    Owner() { g_CurrentArrayOwner = 0; }
    ~Owner() { g_CurrentArrayOwner = saved; }
  } owner;
  ContainerScope container(AsObject(self));
  // Filled from the highest index down: with three arguments the write to index 2 gives the array
  // its full length, and the writes to 1 and 0 need no growth.
  for (int i = argc - 1; i >= 0 && args != nullptr; --i) Array_SetElement(&result, &args[i], AsObject(self), i);
}

void F_This(RValue& result, CInstance* self, CInstance*, int, RValue*) { SetObjectResult(result, AsObject(self)); }

void F_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { SetObjectResult(result, AsObject(other)); }

void F_Global(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObjectResult(result, g_GlobalStruct); }

void F_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetObjectResult(result, g_GlobalStruct);
}

void F_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  // Read before the console is checked, so an argument of the wrong type raises its error even
  // when there is no console.
  const char* text = ZRGetString(args, 0);
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text != nullptr ? text : "");
}

void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = argc >= 1 ? ZRGetString(args, 0) : "";
  ZRErrorText(text != nullptr ? text : "");
}

// Constructs through the function object's own m_construct routine, where F_NewKVLObject runs a
// script constructor on a struct it made itself. The routine gets the function as self and the
// arguments after the first.
void F_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
  if (argc >= 1 && args != nullptr && RValue_Kind(args[0]) == VALUE_OBJECT) {
    ZRObjectBase* obj = args[0].pObj;
    if (obj == nullptr || obj->m_objectKind != OBJECT_KIND_FUNCTION) {
      ZRError("Trying to construct something that isn't a function");
      return;
    }
    auto* fn = static_cast<CScriptRef*>(obj);
    if (fn->m_construct == nullptr) {
      ZRError("Trying to construct something that does not have a constructor");
      return;
    }
    ContainerScope container(fn);
    RValue_Free(&result);
    RValue_SetUndefined(&result);
    fn->m_construct(result, fn, other, argc - 1, argc > 1 ? args + 1 : nullptr);
    return;
  }
  if (argc >= 1 && args != nullptr && RValue_Kind(args[0]) != VALUE_UNSET) {
    ZRError("Trying to construct something which isn't an object");
    return;
  }
  Script_ReferenceError("Trying to find a constructor which does not exist");
}

void F_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1 && args != nullptr) {
    // Works on the argument slot itself and not on a copy, so the slot the caller passed is
    // undefined afterwards.
    RValue_Free(&args[0]);
    RValue_SetUndefined(&args[0]);
  }
  RValue_Free(&result);
  RValue_SetUndefined(&result);
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue handler;
  RValue_Copy(&handler, argc >= 1 && args != nullptr ? &args[0] : &UnsetValue());
  // A call without an argument counts as undefined, which is accepted and removes the current
  // handler.
  if (argc < 1) RValue_SetUndefined(&handler);
  const uint32_t kind = RValue_Kind(handler);
  if (IsNumberLike(kind)) {
    // A number must name a built-in, from 0 to g_BuiltinCount - 1, or an existing script at
    // FUNCTION_SCRIPT_BASE or above.
    const int32_t n = RValue_AsInt32(&handler);
    const bool valid = (n >= 0 && n < g_BuiltinCount) ||
                       (n >= FUNCTION_SCRIPT_BASE && Script_Get(n - FUNCTION_SCRIPT_BASE) != nullptr);
    if (!valid) {
      RValue_Free(&handler);
      ZRError("attempting to call invalid function with script index %d", n);
      // Errors suppressed: the argument is installed as it is.
      RValue_Copy(&handler, &args[0]);
    } else {
      // A valid number is replaced by a method object, so the stored handler is a value that can
      // be called like any other.
      RValue made;
      RValue_SetUndefined(&made);
      Method_MakeFromIndex(&made, n);
      RValue_Free(&handler);
      handler = made;
    }
  } else if (kind != VALUE_UNDEFINED && !JS_IsCallable(&handler)) {
    // The guard releases the copy if ZRError throws. If it returns, the copy is about to become
    // the installed handler, so the guard is disarmed.
    struct Release {
      RValue* v;
      bool armed = true;
      ~Release() {
        if (armed) RValue_Free(v);
      }
    } release{&handler};
    ZRError("argument needs to be callable");
    release.armed = false;
  }
  // The old handler leaves the collector's global objects before the new one joins them. In the
  // reverse order, installing the same object twice could end with it unregistered.
  if (ZRObjectBase* old = RValue_ObjectOf(&g_ExceptionUnhandledHandler))
    if (RValue_Kind(g_ExceptionUnhandledHandler) == VALUE_OBJECT) GC_RemoveGlobalObject(old);
  if (RValue_Kind(handler) == VALUE_OBJECT && handler.pObj != nullptr) GC_AddGlobalObject(handler.pObj);
  // The old handler moves into result without a copy or a release: the reference the global held
  // now belongs to the caller.
  RValue previous = g_ExceptionUnhandledHandler;
  g_ExceptionUnhandledHandler = handler;
  RValue_Free(&result);
  result = previous;
}

void F_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The operands arrive in reverse: argument 0 is the function on the right of instanceof,
  // argument 1 the value on the left.
  const RValue* rhs = Arg(args, argc, 0);
  RValue* lhs = argc >= 2 && args != nullptr ? &args[1] : nullptr;
  if (lhs == nullptr || RValue_Kind(*lhs) == VALUE_UNSET) {
    Script_ReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (RValue_Kind(*rhs) == VALUE_UNSET) {
    Script_ReferenceError("rhs of instanceof does not exist");
    return;
  }
  RValue_Free(&result);
  // False is stored before the remaining checks, so a return after an error that does not throw
  // still gives a bool.
  RValue_FromBool(&result, 0);
  result.flags = 0;
  if (RValue_Kind(*rhs) != VALUE_OBJECT) {
    ZRError("Trying to look for instances of something which isn't an object");
    return;
  }
  ZRObjectBase* obj = rhs->pObj;
  if (obj == nullptr) return;
  if (obj->m_objectKind != OBJECT_KIND_FUNCTION) {
    ZRError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  auto* fn = static_cast<CScriptRef*>(obj);
  if (fn->m_hasInstance == nullptr) {
    ZRError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  const int32_t answer = fn->m_hasInstance(fn, lhs);
  if (answer == 2) {
    ZRError("Left-hand side of instanceof is not an object");
    return;
  }
  // The result is already a bool, so changing the number alone turns it into true. Answers other
  // than 1 and 2 leave it false.
  if (answer == 1) result.val = 1.0;
}

void F_Null(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_NULL;
}

void F_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObjectResult(result, nullptr); }

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  ZRObjectBase* found = nullptr;
  // Without an argument found stays null, and the result is then made from a null object.
  if (argc >= 1 && args != nullptr) found = With_FirstInstance(self, other, &args[0]);
  SetObjectResult(result, found);
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Free(&result);
  JS_NewObject(result, nullptr, nullptr, 0, nullptr);
  ZRObjectBase* obj = result.pObj;
  ContainerScope container(obj);
  // Arguments come as name and value pairs. With five of them the pairs at 0 and 2 are used and
  // the last name, which has no value, is ignored; a pair whose name is not a string is skipped.
  for (int i = 0; i + 1 < argc && args != nullptr; i += 2) {
    if (RValue_Kind(args[i]) != VALUE_STRING || args[i].pRefString == nullptr || args[i].pRefString->text == nullptr)
      continue;
    // A repeated name leads to the same member, so the last value given for it wins.
    RValue* cell = obj->GetOrAddSlot(Variable_FindOrAddSlot(args[i].pRefString->text));
    RValue_AssignValue(cell, &args[i + 1]);
    // Written after the assignment, so the flags are those of an ordinary member whatever the
    // source value carried.
    cell->flags = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
  }
}

void F_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ZRObjectBase* pair = ZRObjectBase::AllocPooled(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR_PAIR);
  // The call passes the setter first and the getter second, the reverse of the slot order that
  // CallPairPart reads.
  const RValue* parts[2] = {Arg(args, argc, 1), Arg(args, argc, 0)};  // slot 0 getter, slot 1 setter
  for (int32_t slot = 0; slot < 2; ++slot) {
    RValue* cell = pair->GetOrAddSlot(slot);
    RValue_Free(cell);
    CScriptRef* fn = FunctionIn(parts[slot]);
    if (fn != nullptr) {
      cell->v64 = 0;
      cell->pObj = fn;
      cell->kind = VALUE_ACCESSOR;
      ObjectGC_Barrier(pair, fn);
    } else {
      // Anything that is no function becomes undefined, which CallPairPart takes as an absent
      // part.
      RValue_SetUndefined(cell);
    }
    cell->flags = 0;
  }
  SetObjectResult(result, pair);
}

void F_CopyStatic(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  int32_t index = ZRGetInt32(args, 0);
  // The parent may be given as a function id or a bare script index: FUNCTION_SCRIPT_BASE + 5 and
  // 5 mean the same script.
  if (index >= FUNCTION_SCRIPT_BASE) index -= FUNCTION_SCRIPT_BASE;
  CCode* code = VM_RunningCode();
  if (code == nullptr) return;
  // The running code is the child constructor; its static struct must exist before it can be
  // linked to the parent's.
  if (code->m_staticStruct == nullptr) {
    code->m_staticStruct = NewStaticStruct();
    if (code->m_name != nullptr) code->m_staticStruct->m_className = code->m_name;
  }
  CCode* parent = ScriptCode(index);
  // Members missing in the child's statics are then found in the parent's. Nothing is linked when
  // the parent has no static struct yet, or when both are the same struct, which would make it its
  // own prototype.
  if (parent != nullptr && parent->m_staticStruct != nullptr && parent->m_staticStruct != code->m_staticStruct)
    code->m_staticStruct->SetPrototype(parent->m_staticStruct);
}

void F_SetStatic(RValue&, CInstance* self, CInstance*, int, RValue*) {
  ZRObjectBase* obj = AsObject(self);
  if (obj == nullptr) return;
  CCode* code = VM_RunningCode();
  // Without running code, or with code that has no static struct, the prototype is cleared.
  obj->SetPrototype(code != nullptr ? code->m_staticStruct : nullptr);
}

namespace {

// The script exception specials of the interpreter's try-blocks. Compiled code
// has no try-blocks; "@@throw@@" still throws, and the rest keep the pending
// exception state consistent for the interpreter that replaces them.
void F_TryHook(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  // A throw without a value throws undefined.
  Script_ThrowValue(argc >= 1 && args != nullptr ? &args[0] : &undefined);
}
void F_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) { g_ScriptExceptionPending = false; }
void F_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // With nothing pending the finally block has ended normally and execution goes on. Otherwise the
  // exception it interrupted is thrown again.
  if (!g_ScriptExceptionPending) return;
  RValue_Free(&result);
  RValue_Copy(&result, &g_ScriptPendingException);
  RValue pending;
  // The throw works from a copy of its own and not from the global pending value, and the guard
  // releases that copy even when the throw unwinds through here.
  RValue_Copy(&pending, &g_ScriptPendingException);
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } release{&pending};
  Script_ThrowValue(&pending);
}

}  // namespace

// The count given here does not limit what a routine reads: F_NewKVLObject and F_NewKVLArray are
// added with 0 yet take as many arguments as the call has.
void Function_AddSpecials() {
  Function_Add("@@NewKVLObject@@", F_NewKVLObject, 0, false);
  Function_Add("@@NewKVLArray@@", F_NewKVLArray, 0, false);
  Function_Add("@@This@@", F_This, 0, false);
  Function_Add("@@Global@@", F_Global, 0, false);
  Function_Add("@@try_hook@@", F_TryHook, 2, false);
  Function_Add("@@try_unhook@@", F_TryUnhook, 0, false);
  Function_Add("@@throw@@", F_Throw, 1, false);
  Function_Add("@@finish_catch@@", F_FinishCatch, 0, false);
  Function_Add("@@finish_finally@@", F_FinishFinally, 0, false);
  Function_Add("$PRINT", F_Print, 1, false);
  Function_Add("$FAIL", F_Fail, 1, false);
  Function_Add("$ERROR", F_Fail, 1, false);
  Function_Add("ERROR", F_Fail, 1, false);
  Function_Add("testFailed", F_Fail, 1, false);
  Function_Add("@@typeof@@", JS_TypeOf, 1, false);
  Function_Add("@@new@@", F_New, 1, false);
  Function_Add("@@delete@@", F_Delete, 1, false);
  Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, false);
  Function_Add("@@instanceof@@", F_InstanceOf, 2, false);
  Function_Add("@@Null@@", F_Null, 0, false);
  Function_Add("@@NullObject@@", F_NullObject, 0, false);
  Function_Add("@@Other@@", F_Other, 0, false);
  Function_Add("@@GetInstance@@", F_GetInstance, 1, false);
  Function_Add("@@GlobalScope@@", F_GlobalScope, 0, false);
  Function_Add("@@NewObject@@", F_NewObject, 0, false);
  Function_Add("@@NewProperty@@", F_NewProperty, 0, false);
  Function_Add("@@CopyStatic@@", F_CopyStatic, 1, false);
  Function_Add("@@SetStatic@@", F_SetStatic, 1, false);
}
