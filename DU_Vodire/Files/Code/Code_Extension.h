// The extension function table: the functions of the game's extension packages
// as scripts know them (500000 + id), the native records they are bound to, and
// the call of a bound function by its kind. The name lookup (Function_Find) and
// the interpreter's call of an extension id read it directly; the extension
// loader (DU_Vodire/Files/Extension) fills it: the names when the packages are
// read, the records and the ids' binding when the libraries are loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

constexpr int32_t kExtensionMaxArgTypes = 16;

// A native function: an export of a loaded library with its calling form.
struct DLL_RFunction {
  std::string libraryPath;
  void* module = nullptr;  // null once the library has been freed
  std::string name;
  void* entry = nullptr;
  int32_t callForm = 0;  // 0 plain, 1 "_name@bytes", 2 the runner-style signature
  int32_t argumentCount = 0;
  int32_t argumentTypes[kExtensionMaxArgTypes] = {};  // 0 number, 1 text
  int32_t resultType = 0;                             // 0 number, 1 text
};

// A function name of the lookup with its extension id.
struct ExtensionFunctionName {
  std::string name;
  int32_t id = -1;
};

struct ExtensionFunctionTable {
  // In the order the lookup searches them: package by package, the first
  // function of each name in the package (a later one of the same name in the
  // same package is never found).
  std::vector<ExtensionFunctionName> names;
  // By extension id.
  std::vector<int32_t> kind;    // -1 unbound, 0 bound to a native function
  std::vector<int32_t> native;  // native record index, -1 when not found
  // The native records (a record stays when its library is freed: defined
  // again, it binds to the library loaded then).
  std::vector<std::unique_ptr<DLL_RFunction>> natives;
};
extern ExtensionFunctionTable g_ExtensionFunctions;

// "-ext": calls of form 0 and 1 return at once (result 0).
extern bool g_ExtensionCallsSkipped;

// The id of the first name that matches with an id not negative; -1 when none.
int32_t Extension_FindFunctionId(const char* name);
// The id is bound to a native function.
bool Extension_IsBound(int32_t id);
// Calls extension function id by its kind; false when the id is not bound.
bool Extension_CallById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Calls native record `native` with script values: numbers and text pointers by
// the record's types for forms 0 and 1 (the argument count must match), the
// values themselves for form 2. The result is 0 when nothing is called.
void Extension_CallFunction(CInstance* self, CInstance* other, int32_t native, int32_t argc, RValue* args,
                            RValue* result);
const DLL_RFunction* DLL_GetFunction(int32_t index);
int32_t DLL_FunctionCount();
// Empties the table (the loader closes the records' libraries first).
void ExtensionTable_Clear();
