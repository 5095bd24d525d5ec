// Type tests, conversions, character codes, handles, methods and weak references.
#include "DU_Vodire/Files/Function/Function_Type.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

using namespace corelib;

// Starts null, so until something installs a hook, F_HandleParse accepts whatever index follows a
// known type name.
bool (*g_pHandleExistsHook)(uint32_t code, int32_t index) = nullptr;

// Fixes the parameter names that the bodies below rely on. A body that returns without writing to
// result leaves the caller's value there, and several use that as their answer for unusable input.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// The first instance a with-iteration over an id yields (self and other for -1, -2...).
ZRObjectBase* FirstInstance(int32_t id, CInstance* self, CInstance* other) {
  // With_FirstInstance takes a script value rather than an integer, so the id is wrapped as a real
  // first. Callers must handle a null return for an id that yields nothing.
  RValue target;
  RValue_FromReal(&target, id);
  return With_FirstInstance(self, other, &target);
}

}  // namespace

namespace {

// Null means either that the value is not an object or that it is an object value holding a null
// pointer. Callers need only the one test.
inline ZRObjectBase* StructObject(const RValue& v) {
  return RValue_Kind(v) == VALUE_OBJECT ? v.pObj : nullptr;
}
inline int32_t KindOfObject(const ZRObjectBase* o) { return ObjectHooks_Kind(o); }

// The kind is checked before the downcast, because static_cast does no check of its own and a
// struct or instance read as a CScriptRef would be undefined behaviour.
inline CScriptRef* FunctionObject(const RValue& v) {
  ZRObjectBase* o = StructObject(v);
  return (o != nullptr && KindOfObject(o) == OBJECT_KIND_FUNCTION) ? static_cast<CScriptRef*>(o) : nullptr;
}

const char* ScriptName(const CScript* s) { return s != nullptr ? s->m_name : nullptr; }

CScript* ScriptOfFunction(ScriptCompiledFn fn) { return Script_FindByFunction(reinterpret_cast<const void*>(fn)); }

// Frees the old contents before overwriting them, since the plain assignments below would
// otherwise drop whatever result still held. A null o is allowed and gives an object-kind value
// with a null pointer, which is why the type tests check pObj separately.
void SetObject(RValue& r, ZRObjectBase* o) {
  RValue_Free(&r);
  r.v64 = 0;
  r.pObj = o;
  r.flags = 0;
  r.kind = VALUE_OBJECT;
}

// Reads a value as a number with errors suppressed; false when it could not be read.
bool QuietReal(RValue* args, double* out) {
  // Suppression lasts as long as this local lives, so the read and the ErrorSeen check must both
  // stay inside this function. out is written even when the read fails, so callers look at the
  // return value first.
  ScopedErrorSuppression quiet;
  *out = ZRGetReal(args, 0);
  return !quiet.ErrorSeen();
}

// The prefix comes off first and the anonymous-struct test runs on what is left. So
// "kvl_Script_Foo" gives "Foo", while "kvl_Script____struct___12" becomes "___struct___12" and
// then "struct". The 11 is the length of "kvl_Script_" and must change with it.
std::string StripName(const char* name) {
  std::string s = name;
  if (s.rfind("kvl_Script_", 0) == 0) s = s.substr(11);
  if (s.rfind("___struct___", 0) == 0) return "struct";
  return s;
}

}  // namespace

bool Handle_Exists(uint32_t code, int32_t index) {
  // The null test comes first, so short-circuiting keeps an uninstalled hook from being called.
  return g_pHandleExistsHook == nullptr || g_pHandleExistsHook(code, index);
}

// ---------------------------------------------------------------- type tests

#define KIND_TEST(fname, kindWord) \
  BUILTIN(fname) { SetBool(result, args[0].kind == (kindWord)); }
// These tests match one exact kind and convert nothing: an int32 value fails is_real and a numeric
// string fails it too. F_IsNumeric is the one that accepts the whole group of number-like kinds.
KIND_TEST(F_IsReal, VALUE_REAL)
KIND_TEST(F_IsString, VALUE_STRING)
KIND_TEST(F_IsArray, VALUE_ARRAY)
KIND_TEST(F_IsBool, VALUE_BOOL)
KIND_TEST(F_IsPtr, VALUE_PTR)
KIND_TEST(F_IsInt32, VALUE_INT32)
KIND_TEST(F_IsInt64, VALUE_INT64)
KIND_TEST(F_IsUndefined, VALUE_UNDEFINED)
#undef KIND_TEST

BUILTIN(F_IsStruct) {
  // Everything object-like except an instance counts as a struct here, so function objects and
  // weak references pass as well. The null test must precede KindOfObject, which is handed the
  // pointer.
  SetBool(result, args[0].kind == VALUE_OBJECT && args[0].pObj != nullptr &&
                      KindOfObject(args[0].pObj) != OBJECT_KIND_INSTANCE);
}
BUILTIN(F_IsMethod) {
  // A null object value answers false before the callable hook is asked.
  SetBool(result, args[0].kind == VALUE_OBJECT && args[0].pObj != nullptr && ObjectHooks_IsCallable(&args[0]));
}
BUILTIN(F_IsCallable) { SetBool(result, RValue_IsCallable(&args[0])); }
BUILTIN(F_IsHandle) { SetBool(result, RValue_Kind(args[0]) == VALUE_REF); }
BUILTIN(F_IsNumeric) {
  // Booleans and handles count as numeric, although is_real rejects both.
  const uint32_t k = RValue_Kind(args[0]);
  SetBool(result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF);
}

BUILTIN(F_IsNan) {
  const RValue& v = args[0];
  if (v.kind == VALUE_STRING) {
    // A string counts as NaN when it does not parse as a number: "abc" gives true and "12" gives
    // false. Null text is tested before the parser sees it, and the last test makes the empty
    // string NaN whatever the parser answers.
    const char* t = v.pRefString ? v.pRefString->text : nullptr;
    double d = 0;
    SetBool(result, t == nullptr || !String_ParseReal(t, &d) || *t == '\0');
    return;
  }
  // These kinds answer true without a conversion being tried, unlike the remaining kinds below,
  // where a failed read answers false.
  if (v.kind == VALUE_ARRAY || v.kind == VALUE_UNDEFINED || v.kind == VALUE_OBJECT) {
    SetBool(result, true);
    return;
  }
  double d = 0;
  const bool read = QuietReal(args, &d);
  SetBool(result, read && std::isnan(d));
}

BUILTIN(F_IsInfinity) {
  double d = 0;
  // A value that cannot be read as a number is reported as not infinite, and no script error is
  // raised.
  const bool read = QuietReal(args, &d);
  SetBool(result, read && std::isinf(d));
}

BUILTIN(F_Typeof) {
  if (args[0].kind == VALUE_UNSET) {
    ZRError("typeof : argument is unset");
    return;
  }
  SetString(result, RValue_KindName(&args[0]));
}

BUILTIN(F_Instanceof) {
  if (argc != 1) {
    ZRError("too many arguments to instanceof");
    return;
  }
  ZRObjectBase* o = StructObject(args[0]);
  // A value that is not an object leaves result untouched and is not an error.
  if (o == nullptr) return;
  switch (KindOfObject(o)) {
    case OBJECT_KIND_INSTANCE: SetString(result, "instance"); return;
    case OBJECT_KIND_ACCESSOR_PAIR: SetString(result, "accessor"); return;
    case OBJECT_KIND_FUNCTION: SetString(result, "function"); return;
    case OBJECT_KIND_WEAKREF: SetString(result, "weakref"); return;
    case OBJECT_KIND_STRUCT: break;
    default: return;
  }
  const char* name = nullptr;
  // The prototype's class name wins over the object's own. The own name is only a fallback, and a
  // struct with neither is either the global struct or unknown.
  if (o->m_prototype != nullptr && o->m_prototype->m_className != nullptr) name = o->m_prototype->m_className;
  if (name == nullptr) name = o->m_className;
  if (name == nullptr) {
    SetString(result, o == g_GlobalStruct ? "global" : "<unknown>");
    return;
  }
  SetString(result, StripName(name));
}

BUILTIN(F_IsInstanceof) {
  // Set before anything else, so every early return below answers false.
  SetBool(result, false);
  if (argc < 2) return;
  // The constructor's name.
  const char* ctor = nullptr;
  if (RValue_Kind(args[1]) == VALUE_OBJECT) {
    CScriptRef* fn = FunctionObject(args[1]);
    if (fn == nullptr) return;
    CScript* script = fn->m_script;
    // A function object may carry only its compiled function; the script, and with it the name to
    // compare, is then looked up from that pointer.
    if (script == nullptr && fn->m_compiledFunction) script = ScriptOfFunction(fn->m_compiledFunction);
    ctor = ScriptName(script);
  } else {
    const int32_t index = ZRGetInt32(args, 1);
    if (index == -1) return;
    // The low 24 bits select the built-in, so index 5 uses entry 5 as long as g_BuiltinCount is
    // above 5. An index that matches no built-in and has bit 24 clear is resolved as a script
    // below.
    if (index >= 0 && (index & 0xFFFFFF) < g_BuiltinCount) {
      ctor = Function_Get(index & 0xFFFFFF)->name;
    } else if (index & (1 << 24)) {
      return;
    } else {
      ctor = ScriptName(Method_ScriptOfIndex(index));
    }
  }
  if (ctor == nullptr) return;
  // The value's name.
  ZRObjectBase* o = StructObject(args[0]);
  if (o == nullptr) return;
  const char* name = nullptr;
  switch (KindOfObject(o)) {
    case OBJECT_KIND_INSTANCE:
      // An instance matches by its object's name, so there is no walk up a prototype chain in this
      // case.
      name = Object_GetName(static_cast<CInstance*>(o)->m_objectIndex);
      break;
    case OBJECT_KIND_ACCESSOR_PAIR: name = "accessor"; break;
    case OBJECT_KIND_FUNCTION: name = "function"; break;
    case OBJECT_KIND_WEAKREF: name = "weakref"; break;
    case OBJECT_KIND_STRUCT:
      // The walk starts at the prototype, so the struct's own m_className is not compared. With a
      // chain B then A and ctor "A", B fails, A matches and the loop ends. If nothing matches,
      // name stays null and the answer is false. The inner break leaves only the loop; the one
      // after it leaves the switch.
      for (ZRObjectBase* p = o->m_prototype; p != nullptr; p = p->m_prototype) {
        if (p->m_className != nullptr && std::strcmp(p->m_className, ctor) == 0) {
          name = p->m_className;
          break;
        }
      }
      break;
    default: return;
  }
  SetBool(result, name != nullptr && std::strcmp(name, ctor) == 0);
}

// ---------------------------------------------------------------- conversions

BUILTIN(F_Real) {
  // A real is passed through directly; other kinds, strings included, go through the general
  // conversion.
  if (RValue_Kind(args[0]) == VALUE_REAL) {
    SetReal(result, args[0].val);
    return;
  }
  SetReal(result, RValue_AsReal(&args[0]));
}
BUILTIN(F_Bool) { SetBool(result, RValue_AsBool(&args[0])); }
BUILTIN(F_Int64) { SetInt64(result, RValue_AsInt64(&args[0])); }
BUILTIN(F_Ptr) { SetPtr(result, reinterpret_cast<void*>(RValue_AsPtr(&args[0]))); }

BUILTIN(F_Chr) {
  const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 0));
  // Code 0 gives an empty string instead of a string holding a zero byte.
  if (c == 0) {
    SetString(result, "");
    return;
  }
  char buf[4];
  char* p = buf;
  UTF8_AddChar(&p, c);
  SetStringBytes(result, buf, static_cast<size_t>(p - buf));
}

BUILTIN(F_AnsiChar) {
  // Keeps only the low byte, so 321 becomes 65 and gives "A". The result is one raw byte, and a
  // value above 127 is therefore not valid UTF-8 by itself.
  const char b = static_cast<char>(ZRGetInt32(args, 0) & 0xFF);
  SetStringBytes(result, &b, 1);
}

BUILTIN(F_Ord) {
  const RValue& v = args[0];
  // A string value without text answers 0 here, before ZRGetString is asked for its characters.
  if (v.kind == VALUE_STRING && (v.pRefString == nullptr || v.pRefString->text == nullptr)) {
    SetReal(result, 0);
    return;
  }
  SetReal(result, static_cast<double>(UTF8_PeekChar(ZRGetString(args, 0))));
}

BUILTIN(F_HandleParse) {
  const char* text = ZRGetString(args, 0);
  // The expected form is "ref", a type name and an index, separated by single spaces. Text in
  // another form leaves result as it was, with no error raised.
  if (std::strncmp(text, "ref ", 4) != 0) return;
  std::string copy = text + 4;
  const size_t space = copy.find(' ');
  if (space == std::string::npos) return;
  const std::string type = copy.substr(0, space);
  std::string rest = copy.substr(space + 1);
  // Anything after the index is cut off, so "ref T 12 more" reads type T and index 12.
  const size_t next = rest.find(' ');
  if (next != std::string::npos) rest.resize(next);
  const int32_t code = RefType_FromName(type.c_str());
  if (code == -1) return;  // no type of that name: refused
  const int32_t index = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
  if (!Handle_Exists(static_cast<uint32_t>(code), index)) return;
  SetRef(result, static_cast<uint32_t>(code), index);
}

// ---------------------------------------------------------------- methods

BUILTIN(F_Method) {
  // Undefined is the answer for every path that returns before a method is made, including a call
  // with fewer than two arguments.
  SetUndefined(result);
  ZRObjectBase* context = nullptr;
  // An undefined first argument leaves context null, which asks for a method with no bound self.
  if (argc > 0 && RValue_Kind(args[0]) != VALUE_UNDEFINED) {
    if (RValue_Kind(args[0]) == VALUE_OBJECT) {
      context = args[0].pObj;
    } else {
      const int32_t id = ZRGetInt32(args, 0);
      context = FirstInstance(id, self, other);
      // Id -16 may find no instance without an error and then goes on with a null context. Any
      // other id that finds nothing stops here.
      if (context == nullptr && id != -16) {
        ZRError("Unable to find instance for id %d", id);
        return;
      }
    }
  }
  if (argc < 2) return;
  if (RValue_Kind(args[1]) == VALUE_OBJECT) {
    CScriptRef* fn = FunctionObject(args[1]);
    if (fn == nullptr) return;
    CScript* script = fn->m_script;
    if (script == nullptr && fn->m_compiledFunction) script = ScriptOfFunction(fn->m_compiledFunction);
    if (script == nullptr) {
      // Without a script, only a native function with a context to bind needs a new object. In the
      // other cases the argument is handed back as a copy.
      if (fn->m_nativeFunction != nullptr && context != nullptr) {
        // A built-in's function object is shared (the unbound cache holds it), so
        // binding one makes a new object that keeps its name and length.
        const RValue* length = fn->FindMemberByName("length");
        const int32_t count = length != nullptr ? static_cast<int32_t>(RValue_AsReal(length)) : 0;
        CScriptRef* bound = NativeFunction_New(fn->m_nativeFunction, count);
        bound->m_name = fn->m_name;
        Method_Bind(bound, context);
        SetObject(result, bound);
        return;
      }
      SetCopy(result, &args[1]);
      return;
    }
    SetObject(result, Method_ForScript(script, context));
    return;
  }
  const int32_t index = ZRGetInt32(args, 1);
  bool noObject = false;
  CScriptRef* fn = Method_ForIndex(index, context, &noObject);
  // noObject separates two kinds of null: when it is set, result becomes an object value with a
  // null pointer; when it is not, result stays undefined.
  if (fn != nullptr || noObject) SetObject(result, fn);
}

BUILTIN(F_MethodGetIndex) {
  CScriptRef* fn = FunctionObject(args[0]);
  if (fn == nullptr) return;
  SetRef(result, REF_TYPE_SCRIPT, Method_GetFunctionIndex(fn));
}

BUILTIN(F_MethodGetSelf) {
  CScriptRef* fn = FunctionObject(args[0]);
  if (fn == nullptr || RValue_Kind(fn->m_boundSelf) != VALUE_OBJECT || fn->m_boundSelf.pObj == nullptr) return;
  ZRObjectBase* bound = fn->m_boundSelf.pObj;
  // A bound instance is returned as a handle made from its id, while a bound struct is returned as
  // the object itself.
  if (KindOfObject(bound) == OBJECT_KIND_INSTANCE) {
    const int32_t id = static_cast<CInstance*>(bound)->m_id;
    SetRef(result, REF_TYPE_INSTANCE, id);
    return;
  }
  SetObject(result, bound);
}

BUILTIN(F_MethodCall) {
  if (argc < 1) {
    ZRError("method_call : wrong number of arguments");
    return;
  }
  std::vector<RValue*> ptrs;
  if (argc >= 2) {
    if (args[1].kind != VALUE_ARRAY) {
      ZRError("method_call : argument 1 must be an array");
      return;
    }
    RefCountedArray* arr = args[1].pRefArray;
    const int64_t n = arr ? arr->length : 0;
    int64_t offset = argc > 2 ? ZRGetInt32(args, 2) : 0;
    int64_t count = argc > 3 ? ZRGetInt32(args, 3) : n;
    // A negative offset counts from the end: with 5 items, -2 becomes 3. The upper clamp allows n
    // itself, which selects nothing for a forward count, and a value still below zero after the
    // addition becomes 0.
    if (offset < 0) offset += n;
    if (offset > n) offset = n;
    if (offset < 0) offset = 0;
    if (count >= 0) {
      // Trims the count to what remains: 5 items, offset 3 and count 4 pass items 3 and 4.
      if (count > n - offset) count = n - offset;
      for (int64_t k = 0; k < count; ++k) ptrs.push_back(&arr->items[offset + k]);
    } else {
      // A negative count passes items in descending order starting at the offset: offset 3 and
      // count -2 give items 3 and 2. An offset equal to n is moved to the last item, so 5 items,
      // offset 5 and count -3 give 4, 3 and 2. For an empty array c drops to 0 and nothing is
      // read.
      int64_t c = -count;
      if (c > offset + 1) c = offset + 1;
      int64_t start = offset;
      if (start >= n) {
        start = n - 1;
        if (c > n) c = n;
      }
      for (int64_t k = 0; k < c && start - k >= 0; ++k) ptrs.push_back(&arr->items[start - k]);
    }
  }
  // The arguments are copies: the call may change the array.
  std::vector<RValue> copies(ptrs.size());
  // Repoints each entry from the array's storage to its copy. copies got its full size up front
  // and must not grow afterwards, or these pointers would dangle.
  for (size_t i = 0; i < ptrs.size(); ++i) {
    RValue_Copy(&copies[i], ptrs[i]);
    ptrs[i] = &copies[i];
  }
  // Declared after copies, so its destructor runs first and frees the values while the vector
  // still exists. This covers every way out of the function.
  struct Release {
    std::vector<RValue>* v;
    ~Release() {
      for (RValue& x : *v) RValue_Free(&x);
    }
  } release{&copies};
  // The callee is copied before result is freed, so the call does not depend on the argument slot
  // staying unchanged.
  RValue callee;
  RValue_Copy(&callee, &args[0]);
  struct ReleaseOne {
    RValue* v;
    ~ReleaseOne() { RValue_Free(v); }
  } releaseCallee{&callee};
  RValue_Free(&result);
  RValue_SetUndefined(&result);
  ZRKVL_CallMethod(self, other, &result, static_cast<int32_t>(ptrs.size()), &callee, ptrs.data());
}

// ---------------------------------------------------------------- weak references

BUILTIN(F_WeakRefCreate) {
  if (argc != 1) {
    ZRError("incorrect number of arguments to weak_ref_create");
    return;
  }
  ZRObjectBase* target = nullptr;
  if (RValue_Kind(args[0]) == VALUE_OBJECT) {
    target = args[0].pObj;
  } else {
    // A value that is not an object is read as an id, and the reference goes to the first instance
    // that id yields.
    const int32_t id = ZRGetInt32(args, 0);
    target = FirstInstance(id, self, other);
  }
  if (target == nullptr) {
    ZRError("invalid argument passed to weak_ref_create");
    return;
  }
  SetObject(result, WeakRef_Create(target));
}

BUILTIN(F_WeakRefAlive) {
  if (argc != 1) {
    ZRError("incorrect number of arguments to weak_ref_alive");
    return;
  }
  ZRObjectBase* o = StructObject(args[0]);
  // Something that is not a weak reference leaves result as it was, so it is not reported as a
  // dead target.
  if (o == nullptr || KindOfObject(o) != OBJECT_KIND_WEAKREF) return;
  // A null m_target is what marks the target as gone.
  SetBool(result, static_cast<CWeakRef*>(o)->m_target != nullptr);
}

BUILTIN(F_WeakRefAnyAlive) {
  if (argc < 1 || argc > 3) {
    ZRError("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (RValue_Kind(args[0]) != VALUE_ARRAY) {
    ZRError("first argument to weak_ref_any_alive is not an array");
    return;
  }
  RefCountedArray* arr = args[0].pRefArray;
  if (arr == nullptr || arr->items == nullptr) {
    ZRError("array passed to weak_ref_any_alive is invalid");
    return;
  }
  const int64_t n = arr->length;
  int64_t offset = argc > 1 ? ZRGetInt32(args, 1) : 0;
  int64_t length = argc > 2 ? ZRGetInt32(args, 2) : n;
  // With 5 items, offset -2 becomes 3 and the default length 5 is cut to 2, so items 3 and 4 are
  // examined. Offset -9 is still negative after the addition and becomes 0.
  if (offset < 0) offset += n;
  if (offset < 0) offset = 0;
  if (length > n - offset) length = n - offset;
  // An empty range returns before result is set to false, so it leaves the caller's value in
  // place.
  if (offset >= n || length < 1) return;
  SetBool(result, false);
  for (int64_t i = offset; i < offset + length; ++i) {
    ZRObjectBase* o = StructObject(arr->items[i]);
    if (o == nullptr || KindOfObject(o) != OBJECT_KIND_WEAKREF) {
      result.kind = VALUE_UNDEFINED;
      continue;
    }
    if (static_cast<CWeakRef*>(o)->m_target != nullptr) result.val = 1.0;
  }
}

#undef BUILTIN

// The header's extern declaration gives this const array external linkage; without that include it
// would be local to this source file.
const CoreLibEntry g_TypeEntries[] = {
    CORELIB_ENTRY("is_bool", F_IsBool, 1, 1),
    CORELIB_ENTRY("is_real", F_IsReal, 1, 1),
    CORELIB_ENTRY("is_numeric", F_IsNumeric, 1, 1),
    CORELIB_ENTRY("is_string", F_IsString, 1, 1),
    CORELIB_ENTRY("is_array", F_IsArray, 1, 1),
    CORELIB_ENTRY("is_undefined", F_IsUndefined, 1, 1),
    CORELIB_ENTRY("is_int32", F_IsInt32, 1, 1),
    CORELIB_ENTRY("is_int64", F_IsInt64, 1, 1),
    CORELIB_ENTRY("is_ptr", F_IsPtr, 1, 1),
    CORELIB_ENTRY("is_struct", F_IsStruct, 1, 1),
    CORELIB_ENTRY("is_callable", F_IsCallable, 1, 1),
    CORELIB_ENTRY("is_handle", F_IsHandle, 1, 1),
    CORELIB_ENTRY("method", F_Method, 2, 0),
    CORELIB_ENTRY("method_get_index", F_MethodGetIndex, 1, 1),
    CORELIB_ENTRY("method_get_self", F_MethodGetSelf, 1, 1),
    CORELIB_ENTRY("method_call", F_MethodCall, -1, 0),
    CORELIB_ENTRY("is_method", F_IsMethod, 1, 1),
    CORELIB_ENTRY("is_nan", F_IsNan, 1, 1),
    CORELIB_ENTRY("is_infinity", F_IsInfinity, 1, 1),
    CORELIB_ENTRY("typeof", F_Typeof, 1, 1),
    CORELIB_ENTRY("instanceof", F_Instanceof, 1, 0),
    CORELIB_ENTRY("is_instanceof", F_IsInstanceof, 2, 1),
};
// Computed here because the header declares the array without a bound, so code that sees only the
// header cannot take its size. New entries are counted automatically.
const size_t g_TypeEntryCount = sizeof(g_TypeEntries) / sizeof(g_TypeEntries[0]);

// The names on the left are what scripts call, so renaming a function on the right does not affect
// them.
const CoreLibEntry g_ConversionEntries[] = {
    CORELIB_ENTRY("real", F_Real, 1, 1),
    CORELIB_ENTRY("bool", F_Bool, 1, 1),
    CORELIB_ENTRY("int64", F_Int64, 1, 1),
    CORELIB_ENTRY("ptr", F_Ptr, 1, 1),
    CORELIB_ENTRY("handle_parse", F_HandleParse, 1, 1),
    CORELIB_ENTRY("chr", F_Chr, 1, 1),
    CORELIB_ENTRY("ansi_char", F_AnsiChar, 1, 1),
    CORELIB_ENTRY("ord", F_Ord, 1, 1),
};
const size_t g_ConversionEntryCount = sizeof(g_ConversionEntries) / sizeof(g_ConversionEntries[0]);

const CoreLibEntry g_WeakRefEntries[] = {
    CORELIB_ENTRY("weak_ref_create", F_WeakRefCreate, 1, 0),
    CORELIB_ENTRY("weak_ref_alive", F_WeakRefAlive, 1, 0),
    CORELIB_ENTRY("weak_ref_any_alive", F_WeakRefAnyAlive, -1, 0),
};
const size_t g_WeakRefEntryCount = sizeof(g_WeakRefEntries) / sizeof(g_WeakRefEntries[0]);
