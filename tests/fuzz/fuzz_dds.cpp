// libFuzzer target: the DDS header reader and the leading-byte detection.
#include <cstdint>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

// Tells the image kind of the input, then asks where the DDS pixel data starts if the header was
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  (void)Image_Kind(data, static_cast<int64_t>(size));
  int32_t w, h, mips, format = -1;
  uint32_t e1, e2;
  if (DDS_GetInfo(data, static_cast<int32_t>(size), &w, &h, &mips, &format, &e1, &e2)) {
    const int32_t at = DDS_DataOffset(data, static_cast<int32_t>(size));
    // An offset equal to the size passes: the header may end exactly where the bytes do.
    if (at < 0 || at > static_cast<int32_t>(size)) __builtin_trap();
  }
  return 0;
}
