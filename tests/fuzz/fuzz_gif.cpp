// libFuzzer target: the GIF reader (with and without bleeding) on arbitrary bytes.
#include <cstdint>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  int32_t w, h;
  GIF_GetSize(data, static_cast<int32_t>(size), &w, &h);
  Image_FreePixels(ReadGIF(data, static_cast<int32_t>(size), &w, &h, size % 2 == 0));
  return 0;
}
