// libFuzzer target: the run/delta image format, plain ("fioq") and wrapped in bzip2
// ("2zoq"); the first byte of the input chooses the magic so both forms are reached.
#include <cstdint>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (bytes.size() >= 4) std::memcpy(bytes.data(), (data[0] & 1) ? "2zoq" : "fioq", 4);
  int32_t w, h;
  QOI_GetSize(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h);
  Image_FreePixels(QOI_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h));
  return 0;
}
