/*
 * Keeps the table of built-in functions, resolves names to callable ids, and calls built-ins,
 * extension functions and methods. Function_Find encodes where a name was found in the range of
 * the id, and the ZRKVL_Call functions accept arguments as an array of pointers. Most callees read
 * contiguous values, so the pointers are gathered into an ArgumentArray first; compiled methods
 * take them directly. Local guard objects release each call's temporaries, which also covers a
 * callee that leaves by an exception.
 */
#include "DU_Vodire/Files/Code/Code_Function.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Extension.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

BuiltinFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinCount = 0;
int32_t g_BuiltinCapacity = 0;
BuiltinFunction* g_pCurrentFunction = nullptr;
const char EmptyText[] = "";

namespace {

constexpr int32_t kGrowBy = 500;

// Arguments of a call, contiguous: on the stack for the usual few, else a block.
struct ArgumentArray {
  // A count of 16 still fits inline, 17 allocates a block. Destruction gives back only the block,
  // so references held by the values must be released by the caller before that.
  static constexpr int32_t kInline = 16;
  RValue inlineValues[kInline];
  RValue* values;
  explicit ArgumentArray(int32_t count)
      : values(count <= kInline ? inlineValues
                                : static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(count)))) {}
  ~ArgumentArray() {
    if (values != inlineValues) MM_FREE(values);
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
};

// Restores the current function however the built-in leaves.
struct CurrentFunctionScope {
  BuiltinFunction* saved;
  explicit CurrentFunctionScope(BuiltinFunction* record) : saved(g_pCurrentFunction) { g_pCurrentFunction = record; }
  ~CurrentFunctionScope() { g_pCurrentFunction = saved; }
};

void ReleaseToUndefined(RValue* v) {
  RValue_Free(v);
  RValue_SetUndefined(v);
}

}  // namespace

void Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, bool /*flag*/) {
  // A full table is replaced by one 500 records larger, so capacity goes 0, 500, 1000. Records
  // move by plain memory copy, and earlier record addresses stop being valid.
  if (g_BuiltinCount >= g_BuiltinCapacity) {
    const int32_t capacity = g_BuiltinCapacity + kGrowBy;
    auto* table = static_cast<BuiltinFunction*>(MM_ALLOC(sizeof(BuiltinFunction) * static_cast<size_t>(capacity)));
    if (g_BuiltinFunctions != nullptr) {
      std::memcpy(table, g_BuiltinFunctions, sizeof(BuiltinFunction) * static_cast<size_t>(g_BuiltinCount));
      // A running built-in keeps its record address valid: the current function
      // pointer follows the table.
      if (g_pCurrentFunction >= g_BuiltinFunctions && g_pCurrentFunction < g_BuiltinFunctions + g_BuiltinCount)
        g_pCurrentFunction = table + (g_pCurrentFunction - g_BuiltinFunctions);
      MM_FREE(g_BuiltinFunctions);
    }
    g_BuiltinFunctions = table;
    g_BuiltinCapacity = capacity;
  }
  // Only the name pointer is stored, so the text must live as long as the table. Duplicate names
  // are accepted, and lookups return the earliest.
  g_BuiltinFunctions[g_BuiltinCount] = BuiltinFunction{name, function, argumentCount};
  ++g_BuiltinCount;
}

bool Function_Find(const char* name, int32_t* id) {
  *id = -1;
  if (name == nullptr || name[0] == '\0') return false;
  // Scripts are searched first, then extension functions, so either hides a built-in of the same
  // name. A built-in's id is its bare table index, while the other two are offset by their base.
  const int32_t index = Script_IndexByName(name);
  if (index >= 0) {
    *id = FUNCTION_SCRIPT_BASE + index;
    return true;
  }
  if (const int32_t ext = Extension_FindFunctionId(name); ext >= 0) {
    *id = FUNCTION_EXTENSION_BASE + ext;
    return true;
  }
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    const char* n = g_BuiltinFunctions[i].name;
    if (n != nullptr && std::strcmp(n, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

void Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount) {
  // The outputs stay untouched for an index outside the table, so a caller must preset them to
  // notice it.
  if (index < 0 || index >= g_BuiltinCount) return;
  const BuiltinFunction& f = g_BuiltinFunctions[index];
  if (name != nullptr) *name = f.name;
  if (function != nullptr) *function = f.function;
  if (argumentCount != nullptr) *argumentCount = f.argumentCount;
}

int32_t Function_Replace(const char* name, TBuiltinFunction function) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    const char* n = g_BuiltinFunctions[i].name;
    if (n != nullptr && std::strcmp(n, name) == 0) {
      // Name, argument count and index stay the same, so ids resolved earlier reach the new
      // routine.
      g_BuiltinFunctions[i].function = function;
      return i;
    }
  }
  return -1;
}

void Function_Clear() {
  if (g_BuiltinFunctions != nullptr) MM_FREE(g_BuiltinFunctions);
  g_BuiltinFunctions = nullptr;
  g_BuiltinCount = 0;
  g_BuiltinCapacity = 0;
  g_pCurrentFunction = nullptr;
}

const char* Function_NameOf(const BuiltinFunction* record) {
  if (record == nullptr || record->name == nullptr) return "Unknown Function";
  return record->name;
}

// The pointer leads into the table itself and is valid only until Function_Add grows it or
// Function_Clear frees it.
const BuiltinFunction* Function_Get(int32_t index) {
  if (index < 0 || index >= g_BuiltinCount) return nullptr;
  return &g_BuiltinFunctions[index];
}

RValue* ZRKVL_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                          RValue** args) {
  if (index < 0 || index >= g_BuiltinCount || g_BuiltinFunctions[index].function == nullptr) {
    // Refused: nothing is called through an index outside the table.
    ReleaseToUndefined(result);
    // ZRError can return while errors are suppressed, so the result was made undefined beforehand
    // and is handed back in that state.
    ZRError("attempting to call built-in function index %d outside the table of %d built-ins", index,
            g_BuiltinCount);
    return result;
  }
  if (argc < 0 || args == nullptr) argc = 0;
  ArgumentArray array(argc);
  // Bit copies (no reference taken), except for an argument that is the result
  // itself: that one takes a reference, so that clearing the result below cannot
  // free what the built-in is about to read.
  bool aliased = false;
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i] == result) {
      // In a call like x = f(x), args[0] and result are the same slot. Without this extra
      // reference, clearing the result would release the text or array that the built-in still has
      // to read.
      RValue_Copy(&array.values[i], args[i]);
      aliased = true;
    } else {
      std::memcpy(&array.values[i], args[i], sizeof(RValue));
    }
  }
  // Declared after the array, so it is destroyed first and can still reach the values. It releases
  // just the copies that took a reference; the bit copies belong to the caller.
  struct ReleaseAliased {
    ArgumentArray& a;
    RValue** args;
    RValue* result;
    int32_t n;
    bool any;
    ~ReleaseAliased() {
      if (!any) return;
      for (int32_t i = 0; i < n; ++i)
        if (args[i] == result) RValue_Free(&a.values[i]);
    }
  } releaseAliased{array, args, result, argc, aliased};
  // The result is undefined before the built-in runs.
  ReleaseToUndefined(result);
  BuiltinFunction* record = &g_BuiltinFunctions[index];
  CurrentFunctionScope scope(record);
  record->function(*result, self, other, argc, array.values);
  return result;
}

RValue* ZRKVL_CallExtension(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t id,
                            RValue** args) {
  if (argc < 0 || args == nullptr) argc = 0;
  ArgumentArray array(argc);
  // Here every argument takes its own reference, so the release below covers all of them and a
  // result that is also an argument needs no special case.
  for (int32_t i = 0; i < argc; ++i) RValue_Copy(&array.values[i], args[i]);
  struct Release {
    ArgumentArray& a;
    int32_t n;
    ~Release() {
      for (int32_t i = 0; i < n; ++i) ReleaseToUndefined(&a.values[i]);
    }
  } release{array, argc};
  // An id that is not bound (a package whose functions are known by name but not
  // bound, or no function at all) calls nothing and leaves the result as it was.
  const int32_t index = id - FUNCTION_EXTENSION_BASE;
  if (index >= 0) Extension_CallById(self, other, index, argc, array.values, result);
  return result;
}

RValue* ZRKVL_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                         RValue** args) {
  const uint32_t kind = RValue_Kind(*callee);
  // The upper 32 bits of a reference's payload hold its type, and only script references can be
  // called.
  if (kind == VALUE_REF && static_cast<uint32_t>(static_cast<uint64_t>(callee->v64) >> 32) != REF_TYPE_SCRIPT) {
    ZRError("argument is not a method, unable to call");
    return result;
  }
  RValue made;
  RValue_InitUnset(&made);
  made.flags = 0;
  const RValue* method = callee;
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF) {
    const int32_t n = RValue_AsInt32(callee);
    const bool isBuiltin = n >= 0 && n < g_BuiltinCount;
    const bool isScript = n >= FUNCTION_SCRIPT_BASE && Script_Get(n - FUNCTION_SCRIPT_BASE) != nullptr;
    if (!isBuiltin && !isScript) {
      // On this refusal the result keeps its earlier value, as it is made undefined only once the
      // callee has been accepted.
      ZRError("attempting to call invalid function with script index %d", n);
      return result;
    }
    // A number is wrapped in a temporary method, so indexes and method values share the path
    // below; releaseMade drops it after the call.
    Method_MakeFromIndex(&made, n);
    method = &made;
  }
  struct ReleaseMade {
    RValue* v;
    ~ReleaseMade() { RValue_Free(v); }
  } releaseMade{&made};
  if (method->kind != VALUE_OBJECT || method->pObj == nullptr || !ObjectHooks_IsFunctionObject(method->pObj)) {
    ZRError("argument is not a method, unable to call");
    return result;
  }
  ReleaseToUndefined(result);
  if (argc < 0 || args == nullptr) argc = 0;
  auto* fn = static_cast<CScriptRef*>(method->pObj);
  // A bound struct or instance is the self; the caller's self becomes the other
  // unless the game's options keep the caller's other.
  if (fn->m_boundSelf.kind == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr) {
    if (g_MethodSelfAsOther) other = self;
    self = reinterpret_cast<CInstance*>(fn->m_boundSelf.pObj);
  }
  if (fn->m_compiledFunction != nullptr) {
    // Compiled code gets the caller's argument pointers without copies, and null when there are
    // none.
    fn->m_compiledFunction(self, other, *result, argc, argc > 0 ? args : nullptr);
    return result;
  }
  ArgumentArray array(argc);
  for (int32_t i = 0; i < argc; ++i) {
    // A null argument pointer becomes undefined, so the callee finds a value in each slot.
    if (args[i] != nullptr)
      RValue_Copy(&array.values[i], args[i]);
    else
      RValue_SetUndefined(&array.values[i]);
  }
  struct Release {
    ArgumentArray& a;
    int32_t n;
    ~Release() {
      for (int32_t i = 0; i < n; ++i) ReleaseToUndefined(&a.values[i]);
    }
  } release{array, argc};
  Method_CallFunction(self, other, result, fn, argc, array.values);
  return result;
}

char* ZRStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  // One more than the length, so the terminator is copied too. The copy comes from the memory
  // manager and goes back through ZRFreeBlock, not free.
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MM_ALLOC(n));
  std::memcpy(copy, text, n);
  return copy;
}

void ZRFreeBlock(void* block) {
  if (block != nullptr) MM_FREE(block);
}

void* ZRRealloc(void* block, size_t size) { return MM_REALLOC(block, size); }

size_t String_LengthBounded(const char* buffer, size_t bound) {
  // The search never reads past bound: "abc" with bound 8 gives 3, and with bound 2 gives 2
  // because no terminator was met.
  const void* zero = std::memchr(buffer, 0, bound);
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - buffer) : bound;
}

void DebugConsole_Printf(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes out as an argument of "%s", so a percent sign in it is not formatted a
  // second time. Text beyond 4095 characters is cut, and without a main console it is dropped.
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}
