// libFuzzer target: the PNG reader (header probe, private decode with halving, the
// shared context) on arbitrary bytes.
#include <cstdint>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  int32_t w, h;
  PNG_GetSize(data, static_cast<int32_t>(size), &w, &h);
  Image_SetTextureScale(size > 0 && (data[size - 1] & 1) ? 2 : 1);
  Image_FreePixels(PNG_Decode(data, static_cast<int32_t>(size), &w, &h, true));
  PNG_LoadImage(data, static_cast<int32_t>(size), &w, &h, false);
  PNG_FreeContext();
  return 0;
}
