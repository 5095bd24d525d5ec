// libFuzzer target: the command-line tokenizer and parser.
#include <cstdint>
#include <string>

#include "DU_Vodire/Win32/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero byte
  CommandLineSettings settings;
  CommandLineTokens tokens;
  CommandLine_ParseInto(text.c_str(), settings, tokens);
  CommandLine_ParseInto(text.c_str(), settings, tokens);  // a second pass keeps the old values
  return 0;
}
