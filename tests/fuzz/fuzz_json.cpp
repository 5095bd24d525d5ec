// libFuzzer target of json_parse and json_decode's readers: the input is parsed
// into script values and into data structures. Whatever parses must print to a
// text that parses again, and from there on print and parse back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

void Start() {
  GC_ResetForTests();
  GC_SetThreadedSweep(false);
  Variable_InitBuiltins();
  Variable_InitNameTables(0, 0);
  Object_CreateGlobals(0);
  Compare_Install();
}

std::string Text(const char* text) {
  RValue value;
  RValue_SetUndefined(&value);
  if (!Json_Parse(&value, text)) std::abort();
  std::string printed = Json_Stringify(&value, (text[0] & 1) != 0);
  RValue_Free(&value);
  return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Start();
    return true;
  }();
  (void)started;
  const std::string input(reinterpret_cast<const char*>(data), size);
  RValue value;
  RValue_SetUndefined(&value);
  if (Json_Parse(&value, input.c_str())) {
    const std::string first = Json_Stringify(&value, false);
    const std::string second = Text(first.c_str());
    if (Text(second.c_str()) != second) std::abort();
  }
  RValue_Free(&value);

  const int32_t map = Json_DecodeToDsMap(input.c_str(), -1);
  if (map >= 0) {
    std::string text;
    if (!Json_DsMapToString(map, &text)) std::abort();
    DS_DestroyMap(map);
  }
  static int runs = 0;
  if (++runs % 256 == 0) GC_CollectAll();
  return 0;
}
