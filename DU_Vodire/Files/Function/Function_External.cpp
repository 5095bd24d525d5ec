// The extension queries (the game data's packages by name: version and options)
// and external_define, external_call and external_free: definitions at run time in
// the extension loader's table of native functions, so a library is found,
// loaded, called and freed exactly as the game data's extensions are.
#include "DU_Vodire/Files/Function/Function_External.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

constexpr int32_t kMaxArguments = kExtensionMaxArgTypes;

// The libraries external_define named, for External_FreeAll.
std::vector<std::string> g_Libraries;

// The package queries check their argument count before reading anything, then
// find the package by name; an unknown package gives undefined.
bool CheckCount(int argc, int expected, const char* message) {
  if (argc == expected) return true;
  ZRError(message);
  return false;
}

int32_t PackageArgument(RValue* args) { return Extension_FindPackage(ZRGetString(args, 0)); }

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetBool(result, false);
  if (!CheckCount(argc, 1, "extension_exists() - requires one argument to be passed in")) return;
  corelib::SetBool(result, PackageArgument(args) >= 0);
}

template <void (*Query)(int32_t, RValue*)>
void QueryPackage(RValue& result, RValue* args) {
  const int32_t package = PackageArgument(args);
  corelib::SetUndefined(result);
  Query(package, &result);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (!CheckCount(argc, 1, "extension_get_version() - requires one argument to be passed in")) return;
  QueryPackage<Extension_GetVersion>(result, args);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (!CheckCount(argc, 1, "extension_get_option_count() - requires one argument to be passed in")) return;
  QueryPackage<Extension_GetOptionCount>(result, args);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (!CheckCount(argc, 1, "extension_get_option_names() - requires one argument to be passed in")) return;
  QueryPackage<Extension_GetOptionNames>(result, args);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (!CheckCount(argc, 1, "extension_get_options() - requires one argument to be passed in")) return;
  QueryPackage<Extension_GetOptions>(result, args);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (!CheckCount(argc, 2, "extension_get_option_value() - requires two arguments to be passed in")) return;
  const int32_t package = PackageArgument(args);
  const std::string option = ZRGetString(args, 1);
  corelib::SetUndefined(result);
  Extension_GetOptionValue(package, option.c_str(), &result);
}

// A live wallpaper runs no native code of the game: the error is raised, and when
// the error handling lets the call go on, it carries on.
void RefusedInWallpaper(const char* name) {
  if (g_CommandLine.wallpaper) ZRError("Error :: %s invalid in a Live Wallpaper\n", name);
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetReal(result, -1);
  RefusedInWallpaper("external_define");
  if (argc < 5) {
    ZRError("Wrong number of arguments to external_define()");
    return;
  }
  const std::string library = ZRGetString(args, 0);
  const std::string function = ZRGetString(args, 1);
  ZRGetInt32(args, 2);  // the calling convention: one convention on this platform
  const int32_t resultType = ZRGetInt32(args, 3);
  const int32_t count = ZRGetInt32(args, 4);
  if (argc != count + 5) {
    ZRError("Wrong number of arguments to external_define()");
    return;
  }
  if (count > kMaxArguments) {
    ZRError("DLL functions can have at most 16 arguments");
    return;
  }
  int32_t types[kMaxArguments] = {};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = ZRGetInt32(args, 5 + i);
    if (count > 4 && type != 0) {
      ZRError("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    types[i] = type == 1 ? 1 : 0;
  }
  const int32_t id = DLL_DefineByPath(library.c_str(), function.c_str(), 0, count, types, resultType == 1 ? 1 : 0);
  if (id < 0) {
    ZRError("Error defining an external function.");
    return;
  }
  if (std::find(g_Libraries.begin(), g_Libraries.end(), library) == g_Libraries.end()) g_Libraries.push_back(library);
  corelib::SetReal(result, static_cast<double>(id));
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  RefusedInWallpaper("external_call");
  const int32_t id = argc >= 1 ? ZRGetInt32(args, 0) : -1;
  if (id < 0) {
    corelib::SetReal(result, -1);
    return;
  }
  // The unknown id, the freed library and the wrong argument count give 0.
  RValue_Free(&result);
  Extension_CallFunction(self, other, id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetUndefined(result);
  RefusedInWallpaper("external_free");
  const char* library = ZRGetString(args, 0);
  if (library == nullptr || library[0] == '\0') return;
  DLL_Free(library);
}

}  // namespace

void External_FreeAll() {
  for (const std::string& library : g_Libraries) DLL_Free(library.c_str());
  g_Libraries.clear();
}

const CoreLibEntry g_ExternalEntries[] = {
    CORELIB_ENTRY("extension_exists", F_ExtensionExists, 1, 0),
    CORELIB_ENTRY("extension_get_version", F_ExtensionGetVersion, 1, 0),
    CORELIB_ENTRY("extension_get_option_count", F_ExtensionGetOptionCount, 1, 0),
    CORELIB_ENTRY("extension_get_option_names", F_ExtensionGetOptionNames, 1, 0),
    CORELIB_ENTRY("extension_get_options", F_ExtensionGetOptions, 1, 0),
    CORELIB_ENTRY("extension_get_option_value", F_ExtensionGetOptionValue, 2, 0),
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    CORELIB_ENTRY("external_free", F_ExternalFree, 1, 1),
};
const size_t g_ExternalEntryCount = sizeof g_ExternalEntries / sizeof g_ExternalEntries[0];
