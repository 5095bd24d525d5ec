// external_define, external_call and external_free: definitions at run time in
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

namespace {

constexpr int32_t kMaxArguments = kExtensionMaxArgTypes;

// The libraries external_define named, for External_FreeAll.
std::vector<std::string> g_Libraries;

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetReal(result, -1);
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
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    CORELIB_ENTRY("external_free", F_ExternalFree, 1, 1),
};
const size_t g_ExternalEntryCount = sizeof g_ExternalEntries / sizeof g_ExternalEntries[0];
