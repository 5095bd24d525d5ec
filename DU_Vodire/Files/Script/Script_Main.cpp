/*
 * Keeps the run's scripts and global codes, finds scripts by index, name, function or code index,
 * and calls them by id. Script_LoadEntries fills the slots, then Script_Prepare attaches compiled
 * functions or bytecode objects and runs the global scripts; Script_Free ends the run. All of them
 * share one table, in which a script's slot number plus FUNCTION_SCRIPT_BASE is its id.
 * Script_CallById sends lower ids to built-in functions and the rest to that table.
 */
#include "DU_Vodire/Files/Script/Script_Main.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Optional hook: while it is null, Script_Prepare runs the global scripts without asking whether
// the game is to end.
bool (*g_pScriptGameEndRequested)() = nullptr;

namespace {

constexpr const char kScriptPrefix[] = "kvl_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

// scripts and names run in parallel: the same index describes the same slot, and an empty slot is
// null in both. The table owns its scripts, names and global codes.
struct ScriptTable {
  std::vector<CScript*> scripts;
  std::vector<std::string*> names;  // owned copies, null for empty slots
  std::vector<CCode*> globalCodes;
  // Lookup caches; both remember misses.
  std::unordered_map<const void*, CScript*> byFunction;
  std::unordered_map<int32_t, CScript*> byCodeIndex;
  ZRObjectBase* methodPrototype = nullptr;
};

// Built on first use, so callers do not depend on the order in which static objects are
// initialised.
ScriptTable& Table() {
  static ScriptTable t;
  return t;
}

// The caches hold plain pointers to the scripts deleted here, so they must be emptied in the same
// step.
void ClearScripts() {
  ScriptTable& t = Table();
  for (CScript* s : t.scripts) delete s;
  for (std::string* n : t.names) delete n;
  t.scripts.clear();
  t.names.clear();
  t.byFunction.clear();
  t.byCodeIndex.clear();
}

void ClearGlobalCodes() {
  ScriptTable& t = Table();
  for (CCode* c : t.globalCodes) delete c;
  t.globalCodes.clear();
}

}  // namespace

// Only m_code is owned and deleted. m_compiled points into the linked script table and must not be
// freed here.
CScript::~CScript() {
  delete m_code;
  m_code = nullptr;
  m_compiled = nullptr;
  m_staticStruct = nullptr;
  m_name = nullptr;
}

void Script_Init() {
  g_ReleaseConsole->Output("Script_Init called with Script_Main_number %d\n", Script_Count());
  ClearScripts();
}

bool Script_Load(const GameData& data) { return Script_LoadEntries(data.Scripts()); }

bool Script_LoadEntries(const std::vector<GameDataScript>& entries) {
  ClearScripts();
  ScriptTable& t = Table();
  t.scripts.assign(entries.size(), nullptr);
  t.names.assign(entries.size(), nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    const GameDataScript& e = entries[i];
    // An entry with offset 0 leaves a null slot instead of being skipped over, so later scripts
    // keep the index the data gave them.
    if (e.offset == 0) continue;
    auto* s = new CScript;
    s->m_name = e.name;
    // The top bit marks a constructor: code index 5 is stored as 0x80000005, which reads as
    // negative. Mask the bit off before using the field as an index, as Script_Prepare does.
    s->m_codeIndex = static_cast<int32_t>(e.codeIndex | (e.constructor ? 0x80000000u : 0u));
    t.scripts[i] = s;
    t.names[i] = new std::string(e.name != nullptr ? e.name : "");
  }
  return true;
}

ZRObjectBase* Script_MethodPrototype() { return Table().methodPrototype; }

namespace {

void MakeMethodPrototype() {
  ScriptTable& t = Table();
  // One prototype serves until Script_Free resets the pointer; repeated calls to Script_Prepare
  // reuse it.
  if (t.methodPrototype != nullptr) return;
  ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE);
  proto->m_className = "[[Method]]";
  proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  proto->SetPrototype(nullptr);
  CScriptRef* toString = NativeFunction_New(Script_MethodToString, 0);
  ZRObjectBase::AddObject(proto, "toString", toString, 0);
  GC_AddGlobalObject(proto);
  t.methodPrototype = proto;
}

}  // namespace

bool Script_Prepare(const std::vector<uint32_t>& globalScripts) {
  ScriptTable& t = Table();
  if (g_KeepAliveContainer != nullptr) MakeMethodPrototype();
  // Every script gets its code before the first global script runs below, since a global script
  // may call any of them.
  for (CScript* s : t.scripts) {
    if (s == nullptr) continue;
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(s->m_codeIndex) & 0x7FFFFFFFu);
    if (!Code_BytecodeMode()) {
      // The mask makes index non-negative, so only the upper bound needs a test. A script outside
      // the table gets null, and Script_CallById then returns false for it unless it has a
      // bytecode object.
      s->m_compiled = (g_CompiledScripts != nullptr && index < g_CompiledScriptCount) ? &g_CompiledScripts[index]
                                                                                     : nullptr;
    } else if (g_CodeGameData.codeOffsets != nullptr) {
      // Deletes the object of an earlier call first, so preparing twice does not leak it.
      delete s->m_code;
      s->m_code = new CCode(static_cast<uint32_t>(index), 0);
    }
  }
  ClearGlobalCodes();
  t.globalCodes.reserve(globalScripts.size());
  CInstance* global = reinterpret_cast<CInstance*>(g_GlobalStruct);
  for (uint32_t codeIndex : globalScripts) {
    // Asked before each global script, so an end requested by one stops those after it.
    // Script_Prepare still returns true in that case.
    if (g_pScriptGameEndRequested != nullptr && g_pScriptGameEndRequested()) break;
    auto* code = new CCode(codeIndex, 0);
    // Stored before it runs; the table keeps the object until ClearGlobalCodes, beyond the end of
    // its execution.
    t.globalCodes.push_back(code);
    RValue scratch;
    RValue_SetUndefined(&scratch);
    Code_ExecuteReporting(global, global, code, &scratch, 0);
    RValue_Free(&scratch);
  }
  return true;
}

// The counts are logged before clearing, while they still describe the run that ends.
void Script_Free() {
  ScriptTable& t = Table();
  g_ReleaseConsole->Output("Script_Free called with %d and global %d\n", Script_Count(),
                           static_cast<int32_t>(t.globalCodes.size()));
  ClearScripts();
  ClearGlobalCodes();
  // The prototype goes with the run's other global objects.
  t.methodPrototype = nullptr;
}

CScript* Script_Get(int32_t index) {
  const ScriptTable& t = Table();
  if (index < 0 || index >= static_cast<int32_t>(t.scripts.size())) return nullptr;
  return t.scripts[static_cast<size_t>(index)];
}

// Takes an id or a bare index: FUNCTION_SCRIPT_BASE + 3 and 3 both test slot 3.
bool Script_Exists(int32_t value) {
  if (value >= FUNCTION_SCRIPT_BASE) value -= FUNCTION_SCRIPT_BASE;
  return Script_Get(value) != nullptr;
}

int32_t Script_Count() { return static_cast<int32_t>(Table().scripts.size()); }
int32_t Script_GlobalScriptCount() { return static_cast<int32_t>(Table().globalCodes.size()); }

// Appends to the vector without clearing it.
void Script_GetIds(std::vector<int32_t>* ids) {
  for (int32_t i = 0; i < Script_Count(); ++i) ids->push_back(FUNCTION_SCRIPT_BASE + i);
}

// Searches from the end, so the highest index wins when names repeat. The name must match in full,
// prefix included, and the result is a bare index, not an id.
int32_t Script_IndexByName(const char* name) {
  if (name == nullptr) return -1;
  const ScriptTable& t = Table();
  for (int32_t i = static_cast<int32_t>(t.scripts.size()) - 1; i >= 0; --i) {
    const std::string* n = t.names[static_cast<size_t>(i)];
    if (t.scripts[static_cast<size_t>(i)] != nullptr && n != nullptr && *n == name) return i;
  }
  return -1;
}

// Accepts the name with or without its prefix: "jump" finds a script stored as "kvl_Script_jump"
// or as "jump". A match in slot 3 returns FUNCTION_SCRIPT_BASE + 3, and the highest matching slot
// wins whichever form it has.
int32_t Script_Find(const char* name) {
  if (name == nullptr) return -1;
  char prefixed[1024];
  std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
  const ScriptTable& t = Table();
  for (int32_t i = static_cast<int32_t>(t.scripts.size()) - 1; i >= 0; --i) {
    const std::string* n = t.names[static_cast<size_t>(i)];
    if (t.scripts[static_cast<size_t>(i)] == nullptr || n == nullptr) continue;
    if (*n == prefixed || *n == name) return FUNCTION_SCRIPT_BASE + i;
  }
  return -1;
}

// The pointer leads into the table's own string, past the prefix if there is one, so it is valid
// only until the scripts are cleared. Bad ids and empty slots give "<undefined>".
const char* Script_GetName(int32_t id) {
  if (id >= FUNCTION_SCRIPT_BASE) id -= FUNCTION_SCRIPT_BASE;
  const ScriptTable& t = Table();
  if (id < 0 || id >= static_cast<int32_t>(t.scripts.size()) || t.scripts[static_cast<size_t>(id)] == nullptr ||
      t.names[static_cast<size_t>(id)] == nullptr)
    return "<undefined>";
  const std::string& n = *t.names[static_cast<size_t>(id)];
  if (n.compare(0, kScriptPrefixLength, kScriptPrefix) == 0) return n.c_str() + kScriptPrefixLength;
  return n.c_str();
}

// Call this only after Script_Prepare has set m_compiled: a miss is cached as null and stays so
// until ClearScripts.
CScript* Script_FindByFunction(const void* function) {
  ScriptTable& t = Table();
  auto it = t.byFunction.find(function);
  if (it != t.byFunction.end()) return it->second;
  CScript* found = nullptr;
  for (CScript* s : t.scripts) {
    if (s != nullptr && s->m_compiled != nullptr && s->m_compiled->function == function) {
      found = s;
      break;
    }
  }
  t.byFunction.emplace(function, found);
  return found;
}

// Finds only scripts that have a bytecode object; those with just a compiled function are passed
// over. As with the function lookup, the first answer for an index is kept.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  ScriptTable& t = Table();
  auto it = t.byCodeIndex.find(codeIndex);
  if (it != t.byCodeIndex.end()) return it->second;
  CScript* found = nullptr;
  for (CScript* s : t.scripts) {
    if (s != nullptr && s->m_code != nullptr && s->m_code->m_index == codeIndex) {
      found = s;
      break;
    }
  }
  t.byCodeIndex.emplace(codeIndex, found);
  return found;
}

// Each call makes a new struct, so the caller has to keep the one it got.
ZRObjectBase* Script_NewStaticStruct() {
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  obj->m_className = "[[Method]]";
  obj->SetPrototype(Object_GetPrototype());
  GC_AddGlobalObject(obj);
  return obj;
}

void Script_MethodToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  std::string text = "function";
  const CScriptRef* method = nullptr;
  if (argc > 0 && args != nullptr) method = RValue_FunctionOf(&args[0]);
  // The first argument takes precedence; self is tried only when that gives no function. A method
  // named "jump" yields "function jump", one without a name just "function".
  if (method == nullptr && self != nullptr) {
    auto* obj = reinterpret_cast<ZRObjectBase*>(self);
    if (obj->m_objectKind == OBJECT_KIND_FUNCTION) method = static_cast<const CScriptRef*>(obj);
  }
  if (method != nullptr && method->m_name != nullptr && method->m_name[0] != '\0') {
    text += ' ';
    text += method->m_name;
  }
  // Freed only once the text is complete, so the name is still readable if result shares its value
  // with an argument.
  RValue_Free(&result);
  RValue_SetStringCopy(&result, text.c_str());
}

namespace {

// The interpreter's current argument array (saved and replaced around calls by id).
RValue* g_CurrentArgs = nullptr;
int32_t g_CurrentArgCount = 0;

struct ArgsScope {
  RValue* savedArgs;
  int32_t savedCount;
  ArgsScope(RValue* args, int32_t n) : savedArgs(g_CurrentArgs), savedCount(g_CurrentArgCount) {
    g_CurrentArgs = args;
    g_CurrentArgCount = n;
  }
  ~ArgsScope() {
    g_CurrentArgs = savedArgs;
    g_CurrentArgCount = savedCount;
  }
};

// Restores the previous function on every way out, so after a nested built-in call the outer one
// is current again.
struct CurrentFunctionScope {
  BuiltinFunction* saved;
  explicit CurrentFunctionScope(BuiltinFunction* f) : saved(g_pCurrentFunction) { g_pCurrentFunction = f; }
  ~CurrentFunctionScope() { g_pCurrentFunction = saved; }
};

}  // namespace

bool Script_CallById(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
  ArgsScope scope(args, argc);
  if (id < FUNCTION_SCRIPT_BASE) {
    const BuiltinFunction* record = Function_Get(id);
    // An unknown built-in returns false before anything is called, and result is left as it was.
    if (record == nullptr || record->function == nullptr) return false;
    CurrentFunctionScope current(const_cast<BuiltinFunction*>(record));
    ScopedStackTraceFrame frame(record->name, -1);
    record->function(*result, self, other, argc, args);
    return true;
  }
  CScript* script = Script_Get(id - FUNCTION_SCRIPT_BASE);
  if (script == nullptr) return false;
  // The bytecode object takes precedence over a compiled function when a script has both.
  if (script->m_code != nullptr) {
    Code_ExecuteOrErrorValue(self, other, script->m_code, result, self != nullptr ? 1u : 0u);
    // The arguments are used up on this path: each is released and set to undefined, so a later
    // release by the caller finds nothing to free twice. The built-in and compiled paths do not do
    // this here.
    for (int32_t i = 0; i < argc; ++i) {
      RValue_Free(&args[i]);
      RValue_SetUndefined(&args[i]);
    }
    return true;
  }
  if (script->m_compiled == nullptr || script->m_compiled->function == nullptr) return false;
  // Compiled functions take an array of pointers, not of values, so one is built for the length of
  // the call. A count of zero or less gives no array, and null is passed.
  std::vector<RValue*> pointers(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int32_t i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &args[i];
  auto fn = reinterpret_cast<CodeScriptFn>(script->m_compiled->function);
  fn(self, other, *result, argc, pointers.empty() ? nullptr : pointers.data());
  return true;
}

// Passes the array's items in place, without copying, so a bytecode script leaves them undefined.
// argc must not exceed the number of items, and a null array goes with an argc of 0.
bool Script_CallByIdArray(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                          RefCountedArray* array) {
  return Script_CallById(id, self, other, argc, result, array != nullptr ? array->items : nullptr);
}
