// libFuzzer target: the options.ini reader and the options it applies.
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Runner/Options.h"
#include "DU_Vodire/Win32/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OptionsIni ini = OptionsIni::FromText(std::string(reinterpret_cast<const char*>(data), size));
  CommandLineSettings settings;
  RunnerOptions options;
  Options_ReadIni(&ini, settings, options);
  return 0;
}
