// The binding of the packages' functions to the exports of their libraries (the
// records and ids of the extension function table, Code_Extension.h, which also
// makes the calls), and the extension files' initialisation and finalisation.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Extension.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/Extension/Extension_Interface.h"
#include "DU_Vodire/Files/Extension/Extension_Library.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// BindNative skips packages in this folder in both of its passes, so their functions get no table
// slot and their files load no library. RunFileFunctions still visits them, so their
// initialisation and finalisation scripts run.
constexpr const char* kUnboundFolder = "ZerrinGames";
// The export name of a runner-style function, completed by putting the plain name where %s stands;
// "Add" gives "?Add@@YAX" and so on. A match on it is call form 2.
constexpr const char* kRunnerStyleFormat = "?%s@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";

const char* const kInitialisers[] = {
    "?ZRExtensionInitialise@@YAXPEBUZRRunnerInterface@@_K@Z",
    "?ZRExtensionInitialise@@YA_NPEBUZRRunnerInterface@@_K@Z",
    "?ZRExtensionInitialise@@YANPEBUZRRunnerInterface@@_K@Z",
    "ZRExtensionInitialise",  // the plain C name: ELF symbols cannot carry the decorated names' '@'
};
// The runner-style form under a plain C name.
constexpr const char* kRunnerStylePrefix = "ZRNative_";

using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);

// Writes the types for the message about a function that was not found: three arguments typed 1,
// 0, 1 give "1, 0, 1". The list stops at kExtensionMaxArgTypes entries even when argc is larger.
std::string TypeList(int32_t argc, const int32_t* types) {
  std::string s;
  for (int32_t i = 0; i < argc && i < kExtensionMaxArgTypes; ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(types != nullptr ? types[i] : 0);
  }
  return s;
}

}  // namespace

// Tries four spellings of an export and takes the first that dlsym knows: the plain name (form 0),
// the "_name@bytes" form (1), the decorated runner-style name and the prefixed runner-style name
// (both 2). `callForm` is written only on success, so after a null return the caller's value is
// unchanged.
void* DLL_FindProc(void* module, const char* name, int32_t argc, const int32_t* argTypes, int32_t* callForm) {
  if (module == nullptr || name == nullptr) return nullptr;
  if (void* p = dlsym(module, name)) {
    *callForm = 0;
    return p;
  }
  // The "@" suffix counts argument bytes: 4 for a type 1 argument, 8 for the others and for
  // unknown types. Types 1, 0, 1 give 4 + 8 + 4, so "Add" is looked up as "_Add@16".
  int32_t bytes = 0;
  for (int32_t i = 0; i < argc && i < kExtensionMaxArgTypes; ++i)
    bytes += argTypes != nullptr && argTypes[i] == 1 ? 4 : 8;
  const std::string decorated = std::string("_").append(name).append("@").append(std::to_string(bytes));
  if (void* p = dlsym(module, decorated.c_str())) {
    *callForm = 1;
    return p;
  }
  char runner[1024];
  std::snprintf(runner, sizeof runner, kRunnerStyleFormat, name);
  if (void* p = dlsym(module, runner)) {
    *callForm = 2;
    return p;
  }
  if (void* p = dlsym(module, (std::string(kRunnerStylePrefix) + name).c_str())) {
    *callForm = 2;
    return p;
  }
  return nullptr;
}

// Lets DLL_Load reuse a module that a record still holds. Records whose library was freed have a
// null module and are passed over, so such a path is loaded afresh.
void* DLL_FindLoadedModule(const std::string& resolvedPath) {
  for (const auto& f : g_ExtensionFunctions.natives)
    if (f->module != nullptr && f->libraryPath == resolvedPath) return f->module;
  return nullptr;
}

// Returns the index of the record for this library path and name, or -1. A pair is recorded once:
// defining it again keeps the index and replaces the argument and result types, so indexes already
// handed out remain valid.
int32_t DLL_Define(void* module, const char* libraryPath, const char* name, int32_t callForm, int32_t argc,
                   const int32_t* argTypes, int32_t resultType) {
  if (module == nullptr || name == nullptr) return -1;
  const std::string path = libraryPath != nullptr ? libraryPath : "";
  int32_t index = -1;
  for (size_t i = 0; i < g_ExtensionFunctions.natives.size(); ++i) {
    if (g_ExtensionFunctions.natives[i]->libraryPath == path && g_ExtensionFunctions.natives[i]->name == name) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  if (index < 0) {
    int32_t form = callForm;
    void* entry = DLL_FindProc(module, name, argc, argTypes, &form);
    // Runner-style entries (form 2) are exempt from the argument limits. The limits are checked
    // before the missing entry is reported, so a function that breaks one gets that message even
    // if its library lacks it.
    if (entry == nullptr || form != 2) {
      if (argc >= 17) {
        g_MainConsole->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name,
                              argc);
        return -1;
      }
      bool text = false;
      for (int32_t i = 0; i < argc && argTypes != nullptr; ++i) text = text || argTypes[i] == 1;
      // Up to four arguments may mix text and numbers; from five on they must all be numbers. Five
      // arguments with one of type 1 are refused, sixteen numbers pass. Without a type list no
      // argument counts as text.
      if (argc >= 5 && text) {
        g_MainConsole->Output(
            "ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n", name);
        return -1;
      }
    }
    if (entry == nullptr) {
      // A caller that gives no types gets -1 without a console line.
      if (argTypes == nullptr) return -1;
      g_ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name,
                               path.c_str(), TypeList(argc, argTypes).c_str());
      return -1;
    }
    auto record = std::make_unique<DLL_RFunction>();
    record->libraryPath = path;
    record->module = module;
    record->name = name;
    record->entry = entry;
    record->callForm = form;
    g_ExtensionFunctions.natives.push_back(std::move(record));
    index = static_cast<int32_t>(g_ExtensionFunctions.natives.size() - 1);
  } else if (g_ExtensionFunctions.natives[static_cast<size_t>(index)]->module == nullptr) {
    // Defined again after its library was freed: bound to the module loaded now.
    DLL_RFunction& old = *g_ExtensionFunctions.natives[static_cast<size_t>(index)];
    int32_t form = callForm;
    void* entry = DLL_FindProc(module, name, argc, argTypes, &form);
    // The old record is changed only once the entry is found, so a failed rebinding leaves it
    // marked as freed.
    if (entry == nullptr) return -1;
    old.module = module;
    old.entry = entry;
    old.callForm = form;
  }
  DLL_RFunction& f = *g_ExtensionFunctions.natives[static_cast<size_t>(index)];
  f.argumentCount = argc;
  // Slots past argc are cleared, so a redefinition with fewer arguments leaves no types of the
  // earlier one behind.
  for (int32_t i = 0; i < kExtensionMaxArgTypes; ++i)
    f.argumentTypes[i] = argTypes != nullptr && i < argc ? argTypes[i] : 0;
  f.resultType = resultType;
  // A function with "RegisterCallbacks" anywhere in its name is called as soon as it is defined,
  // and again at each redefinition. It receives the runner's event and map functions as four plain
  // pointers, in this fixed order.
  if (std::strstr(name, "RegisterCallbacks") != nullptr && f.module != nullptr) {
    RegisterCallbacksFn callbacks = reinterpret_cast<RegisterCallbacksFn>(f.entry);
    callbacks(reinterpret_cast<void*>(&Async_PostMapEvent), reinterpret_cast<void*>(&DsMap_CreateFromPairsV),
              reinterpret_cast<void*>(&DsMap_AddReal), reinterpret_cast<void*>(&DsMap_AddString));
  }
  return index;
}

int32_t DLL_DefineByPath(const char* libraryPath, const char* name, int32_t callForm, int32_t argc,
                         const int32_t* argTypes, int32_t resultType) {
  std::string resolved;
  void* module = DLL_Load(libraryPath, &resolved);
  // A failed load needs no check here: DLL_Define turns a null module into -1. `resolved` is the
  // path of the name as asked for, even when another file name was the one that loaded, so later
  // loads and DLL_Free find the record by the same name.
  return DLL_Define(module, resolved.c_str(), name, callForm, argc, argTypes, resultType);
}

// Closes the library once, at the first live record with its path, and clears the module of all
// records of that path. The records stay in the list, because their indexes are held elsewhere,
// and DLL_Define can bind them again.
void DLL_Free(const char* libraryPath) {
  const std::string resolved = DLL_ResolvePath(libraryPath);
  bool freed = false;
  for (auto& f : g_ExtensionFunctions.natives) {
    if (f->module == nullptr || f->libraryPath != resolved) continue;
    if (!freed) {
      dlclose(f->module);
      freed = true;
    }
    f->module = nullptr;
  }
}

void Extension_BindNative() {
  // The first pass finds the highest function id so that the tables can be indexed by id directly.
  // Ids 0 and 2 give three slots, with slot 1 left at -1; with no functions the tables are empty.
  int32_t largest = -1;
  for (const auto& pkg : g_ExtensionPackages) {
    if (!pkg || pkg->folderName == kUnboundFolder) continue;
    for (const auto& file : pkg->files)
      for (const auto& fn : file->functions) largest = std::max(largest, fn->id);
  }
  ExtensionFunctionTable& table = g_ExtensionFunctions;
  table.kind.assign(static_cast<size_t>(largest + 1), -1);
  table.native.assign(static_cast<size_t>(largest + 1), -1);

  for (const auto& pkg : g_ExtensionPackages) {
    if (!pkg || pkg->folderName == kUnboundFolder) continue;
    for (const auto& file : pkg->files) {
      const size_t dot = file->fileName.rfind('.');
      // Only files with an extension that does not begin with "kvl" are handed to the loader.
      if (dot == std::string::npos || file->fileName.compare(dot + 1, 3, "kvl") == 0) continue;
      std::string resolved;
      void* module = DLL_Load(file->fileName.c_str(), &resolved);
      for (const auto& fn : file->functions) {
        if (fn->id < 0) continue;
        fn->owner = pkg.get();
        const size_t id = static_cast<size_t>(fn->id);
        int32_t flags[kExtensionMaxArgTypes + 1] = {};
        // DLL_Define knows two argument types here: 1 stays 1 and every other value becomes 0.
        for (int32_t i = 0; i <= kExtensionMaxArgTypes; ++i) flags[i] = fn->ArgumentType(i) == 1 ? 1 : 0;
        // When the library did not load, this stores -1 as the native index while the kind is
        // still set to 0.
        table.native[id] = DLL_Define(module, resolved.c_str(), fn->externalName.c_str(), fn->kind == 12 ? 0 : 1,
                                      fn->argumentCount, flags, fn->returnType == 1 ? 1 : 0);
        table.kind[id] = 0;
      }
      if (module == nullptr) continue;
      // Runs after the file's functions are bound. The names are tried in order and only the first
      // one exported is called; whatever it returns is ignored.
      for (const char* name : kInitialisers) {
        int32_t form = 0;
        void* init = DLL_FindProc(module, name, 0, nullptr, &form);
        if (init == nullptr) continue;
        // This interface table lives on the stack for the one call, and hides the function table
        // of the same name in this block.
        ZRRunnerInterface table;
        ExtensionInterface_Fill(&table);
        reinterpret_cast<void (*)(const ZRRunnerInterface*, size_t)>(init)(&table, kRunnerInterfaceSize);
        break;
      }
    }
  }
}

namespace {

// The self and other of one initialisation or finalisation call: an instance
// record of no object, in no room and unknown to the id map, kept alive for the
// call and then left to the collector.
class TemporaryInstance {
 public:
  // Registered as a global object so that a collection during the call cannot take the instance,
  // which nothing else need refer to.
  TemporaryInstance() : m_instance(new CInstance(0.0f, 0.0f, 0, -1, false)) { GC_AddGlobalObject(m_instance); }
  ~TemporaryInstance() {
    GC_RemoveGlobalObject(m_instance);
    // With the collector running the instance is left to it, and deleting it here as well would
    // free it twice. With the collector off nobody else would free it.
    if (!GC_IsEnabled()) delete m_instance;
  }
  TemporaryInstance(const TemporaryInstance&) = delete;
  TemporaryInstance& operator=(const TemporaryInstance&) = delete;
  CInstance* Get() const { return m_instance; }

 private:
  CInstance* m_instance;
};

// Walks the files in package order and stops at the first failure, so later files are not run. A
// script of the given name wins over a native function; the prefixed script name is tried before
// the plain one.
bool RunFileFunctions(bool init) {
  for (const auto& pkg : g_ExtensionPackages) {
    if (!pkg) continue;
    for (const auto& file : pkg->files) {
      const std::string& name = init ? file->initFunction : file->finalFunction;
      if (name.empty()) continue;
      const TemporaryInstance temporary;
      CInstance* self = temporary.Get();
      int32_t script = Script_IndexByName(("kvl_Script_" + name).c_str());
      if (script < 0) script = Script_IndexByName(name.c_str());
      if (script >= 0) {
        RValue result;
        RValue_InitUnset(&result);
        result.flags = 0;
        const bool ok = Script_CallById(FUNCTION_SCRIPT_BASE + script, self, self, 0, &result, nullptr);
        RValue_Free(&result);
        if (!ok) {
          ZRErrorText(Error_LastReport().c_str());
          return false;
        }
        continue;
      }
      const CExtensionFunction* fn = pkg->FindFunction(name.c_str());
      if (fn == nullptr) {
        ZRError(init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                name.c_str());
        return false;
      }
      // A function that is declared but not bound, for example because its library did not load,
      // is skipped without failing the run. Only a name found neither as a script nor in the
      // package is an error.
      if (!Extension_IsBound(fn->id)) continue;
      RValue result;
      RValue_InitUnset(&result);
      result.flags = 0;
      Extension_CallFunction(self, self, g_ExtensionFunctions.native[static_cast<size_t>(fn->id)], 0, nullptr, &result);
      RValue_Free(&result);
    }
  }
  return true;
}

}  // namespace

bool Extension_Initialize() { return RunFileFunctions(true); }
bool Extension_Finalize() { return RunFileFunctions(false); }

// The libraries are closed first, while the records holding their handles can still be walked.
// Each handle is cleared from all records before dlclose, so that none is closed twice.
void Extension_Clear() {
  for (auto& f : g_ExtensionFunctions.natives) {
    // Several records share a module; close each once.
    if (f->module == nullptr) continue;
    void* module = f->module;
    for (auto& g : g_ExtensionFunctions.natives)
      if (g->module == module) g->module = nullptr;
    dlclose(module);
  }
  ExtensionTable_Clear();
  g_ExtensionPackages.clear();
  DLL_ResetDiagnosis();
}
