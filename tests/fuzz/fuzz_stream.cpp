// libFuzzer target: memory streams read from outside data: hexadecimal text, typed
// reads and strings past the end, and inflation of a length-prefixed zlib stream.
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Support/Support_Stream.h"
#include "DU_Vodire/Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  {
    TStream s;
    s.ReadHexString(std::string(reinterpret_cast<const char*>(data), size).c_str());
    s.Seek(0, 0);
    for (int i = 0; i < 8; ++i) {
      s.ReadInteger();
      char* text = nullptr;
      s.ReadString(&text);
      if (text) MemoryManager::Free(text);
      s.ReadReal();
    }
  }
  TStream view(const_cast<uint8_t*>(data), static_cast<int64_t>(size), true);
  delete ZDecompressStream(&view);
  return 0;
}
