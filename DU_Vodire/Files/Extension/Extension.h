// Extension packages: the game's native libraries and the functions they offer
// to scripts. The "EXTN" records of the game data become the package table
// (packages, their files, functions and options), which lives for the run. On it
// sit the library loading (Extension_Library.h: dlopen of the game folder's or
// the system's libraries), the binding of the functions to the libraries'
// exports, the initialisation and finalisation of the extension files, and the
// table of runner services handed to a library's initialiser
// (Extension_Interface.h).
//
// Scripts know an extension function as 500000 + its id. The names, the ids'
// binding, the native records and the calls are the extension function table's
// (Code_Extension.h, in the interpreter's library), which the loading here fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Extension.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct GameDataExtensionPackage;

struct CExtensionPackage;

struct CExtensionFunction {
  std::string name;
  std::string externalName;
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;
  int32_t argumentTypes[kExtensionMaxArgTypes] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t returnType = 2;
  CExtensionPackage* owner = nullptr;  // set when the function is bound

  // 2 (number) past the sixteenth type.
  int32_t ArgumentType(int32_t i) const { return i >= 0 && i < kExtensionMaxArgTypes ? argumentTypes[i] : 2; }
  void SetArgumentType(int32_t i, int32_t type) {
    if (i >= 0 && i < kExtensionMaxArgTypes) argumentTypes[i] = type;
  }
};

struct CExtensionFile {
  std::string fileName;
  uint32_t kind = 0;
  std::string initFunction;
  std::string finalFunction;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

struct CExtensionOption {
  std::string name;
  std::string value;  // base64 text
  int32_t kind = 0;   // 0 boolean, 1 number, 2 text
  bool hasValue = false;  // the record stores a value (an option without one reads as undefined)
};

struct CExtensionPackage {
  std::string name;
  std::string version;
  std::string folderName;
  std::string fourthText;
  std::vector<std::unique_ptr<CExtensionFile>> files;
  std::vector<std::unique_ptr<CExtensionOption>> options;

  // First match in file order, then function order; null when none.
  CExtensionFunction* FindFunction(const char* name) const;
  CExtensionOption* FindOption(const char* name) const;
};

// The package table (null slots for empty records).
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

// Fills the package table from the game data's records (replacing it). Each new
// package draws one number from the runner's random generator (its default
// folder name "temp<n>"), as the records' folder names then replace.
void Extension_Load(const std::vector<GameDataExtensionPackage>& records);
// Empties the package table and the native tables (runner shutdown, tests).
void Extension_Clear();

int32_t Extension_FindPackage(const char* name);
// (The function-name lookup, Extension_FindFunctionId, is the extension function
// table's: Extension_Load gives it the packages' names.)

// Queries behind the extension built-ins; undefined for an index outside the table.
void Extension_GetVersion(int32_t package, RValue* out);
void Extension_GetOptionCount(int32_t package, RValue* out);
void Extension_GetOptionValue(int32_t package, const char* option, RValue* out);
// A new array of the option names in order (a repeated name is listed again).
void Extension_GetOptionNames(int32_t package, RValue* out);
// A new struct with one member per option name, holding the first such option's value.
void Extension_GetOptions(int32_t package, RValue* out);
// Decodes an option's value by its kind: bool "True", single-precision number, text.
void Extension_DecodeOption(const CExtensionOption& option, RValue* out);

// --- Native functions -----------------------------------------------------------

// Binds every native function of every package (not "ZerrinGames" ones): loads the
// libraries, defines the functions and runs each library's initialiser with the
// runner interface.
void Extension_BindNative();
bool Extension_Initialize();
bool Extension_Finalize();

int32_t DLL_Define(void* module, const char* libraryPath, const char* name, int32_t callForm, int32_t argc,
                   const int32_t* argTypes, int32_t resultType);
int32_t DLL_DefineByPath(const char* libraryPath, const char* name, int32_t callForm, int32_t argc,
                         const int32_t* argTypes, int32_t resultType);
void DLL_Free(const char* libraryPath);
// Finds the export: the plain name (form 0), "_name@bytes" (form 1), the runner-style
// decorated name (form 2). Null when none.
void* DLL_FindProc(void* module, const char* name, int32_t argc, const int32_t* argTypes, int32_t* callForm);
// The loaded module of a resolved path that a record holds, null when none.
void* DLL_FindLoadedModule(const std::string& resolvedPath);
