// libFuzzer target: buffer decompression of any bytes, a compression round trip, and
// typed reads, peeks and base64 decoding over the same bytes, which must report
// reads past the end through their results and never crash.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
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
  if (size > (1u << 20)) return 0;
  int32_t n = static_cast<int32_t>(size);

  // Inflate whatever was given.
  Buffer_Standard packed(n, eBuffer_Grow, 1);
  if (n > 0) std::memcpy(packed.m_pData, data, size);
  packed.m_UsedSize = n;
  int32_t outSize = -1;
  uint8_t* out = packed.Decompress(&outSize);
  if (out != nullptr) {
    if (outSize < 0) __builtin_trap();
    MemoryManager::Free(out);
  } else if (outSize != 0) {
    __builtin_trap();
  }

  // Compress and inflate again: the bytes come back unchanged.
  int32_t zSize = 0;
  uint8_t* z = packed.Compress(0, -1, &zSize);
  if (z != nullptr) {
    Buffer_Standard zb(z, zSize, eBuffer_Fixed, 1, true);
    zb.m_UsedSize = zSize;
    int32_t back = 0;
    uint8_t* again = zb.Decompress(&back);
    if (again == nullptr || back != n || std::memcmp(again, data, size) != 0) __builtin_trap();
    MemoryManager::Free(again);
  } else if (n > 0) {
    __builtin_trap();
  }

  // Typed reads and peeks driven by the bytes, in each kind of buffer.
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  for (int kind : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap}) {
    Buffer_Standard b(n, kind, n > 0 ? 1 + data[0] % 8 : 1);
    if (n > 0) std::memcpy(b.m_pData, data, size);
    b.m_UsedSize = n;
    for (int32_t i = 0; i < 64; ++i) {
      int32_t type = n > 0 ? data[i % n] % 15 : 1;
      int32_t status = b.Read(type, &v);
      if (status == -1 && RValue_Kind(v) == VALUE_REAL && v.val != -3.0 && v.val != 0.0) __builtin_trap();
      b.Peek(n > 0 ? data[(i + 1) % n] : 0, type, &v);
    }
    b.Seek(1, n > 1 ? data[1] - 128 : 0);
  }
  BufferValue_SetUndefined(&v);

  // Base64 decoding of the bytes as text.
  std::string text(reinterpret_cast<const char*>(data), size);
  Buffer_Standard decoded;
  decoded.Base64Decode(text.c_str(), 0, -1);
  return 0;
}
