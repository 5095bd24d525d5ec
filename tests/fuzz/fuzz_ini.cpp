// libFuzzer target: the ini parser on any text, the writer on what it parsed, and the
// parser again on the written text.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/File/IniFile.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/fuzz/dropping_console.h"

namespace {

using fuzz_support::DroppingConsole;
DroppingConsole s_console;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_MainConsole = &s_console;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;  // no name: never written to disk
  ini.OpenFromString(text.c_str());
  for (const auto& section : ini.Sections()) {
    for (const auto& key : section.second.keys) {
      if (ini.GetValue(section.first.c_str(), key.first.c_str()) == nullptr) __builtin_trap();
    }
  }
  ini.SetValue("fuzz", "k", text.c_str());
  ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
  char* written = ini.Write(true);
  IniFile again;
  again.OpenFromString(written);
  if (again.GetValue("fuzz", "k") == nullptr && ini.FindSection("fuzz") != nullptr &&
      text.find_first_of("\"\r\n") == std::string::npos) {
    // A value without quotes or line breaks always survives a write and a read.
    __builtin_trap();
  }
  MemoryManager::Free(written);
  if (!ini.Sections().empty()) ini.DeleteSection(ini.Sections().begin()->first.c_str());
  return 0;
}
