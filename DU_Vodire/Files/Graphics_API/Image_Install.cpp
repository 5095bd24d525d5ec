// The decoders as device texture creation sees them.
#include <climits>

#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

// Picks the decoder by the kind found in the data. Only the PNG branch honours applyScale, and
// GIFs are always read with bleeding on.
uint8_t* Image_Decode(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale) {
  *width = *height = -1;
  switch (Image_Kind(data, size)) {
    case ImageKind::Png: return PNG_Decode(data, size, width, height, applyScale);
    case ImageKind::Qoi:
    case ImageKind::Qoi2: return QOI_Decode(data, size, width, height);
    case ImageKind::Gif: return ReadGIF(data, size, width, height, true);
    case ImageKind::Jpeg: return ReadJPEG(data, size, width, height);
    default: return nullptr;
  }
}

bool Image_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height) {
  switch (Image_Kind(data, size)) {
    case ImageKind::Png: return PNG_GetSize(data, size, width, height);
    case ImageKind::Qoi:
    // The QOI reader's success is not enough here: a zero or negative side also counts as failure.
    case ImageKind::Qoi2: return QOI_GetSize(data, size, width, height) && *width > 0 && *height > 0;
    case ImageKind::Gif: return GIF_GetSize(data, size, width, height);
    case ImageKind::Jpeg: return JPEG_GetSize(data, size, width, height);
    default: return false;
  }
}

namespace {

// The decoders take signed sizes. A size of 3000000000 becomes 2147483647 instead of turning
// negative in the cast.
int32_t Clamp(uint32_t size) { return size > INT_MAX ? INT_MAX : static_cast<int32_t>(size); }

// The outputs are written only on success, and the check for sides below 1 keeps the unsigned
// casts from turning -1 into a huge size.
bool ReadSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  int32_t w = -1, h = -1;
  if (!Image_GetSize(data, Clamp(size), &w, &h) || w < 1 || h < 1) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

// Passes the decoder's buffer on without a copy, so the caller takes it over. On failure width and
// height keep their old values.
uint8_t* Decode(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, bool scale) {
  int32_t w = -1, h = -1;
  uint8_t* pixels = Image_Decode(data, Clamp(size), &w, &h, scale);
  if (pixels == nullptr) return nullptr;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return pixels;
}

// f starts at -1 because DDS_GetInfo can succeed without setting a format, as for a DX10 file that
// is not BC7; such a file is refused here.
bool ReadDds(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, int32_t* mips, uint32_t* format) {
  int32_t w = 0, h = 0, m = 0, f = -1;
  if (!DDS_GetInfo(data, Clamp(size), &w, &h, &m, &f, nullptr, nullptr) || f < 0) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  *mips = m;
  *format = static_cast<uint32_t>(f);
  return true;
}

// Points into the caller's data, so the result is valid only as long as that buffer is.
const uint8_t* DdsPixels(const uint8_t* data, uint32_t size) {
  const int32_t at = DDS_DataOffset(data, Clamp(size));
  return at < 0 ? nullptr : data + at;
}

}  // namespace

// The hooks take unsigned sizes and outputs, so they get the wrappers above and not the public
// decoders themselves.
void Image_InstallDecoders() {
  g_GR_ImageDecoder.readSize = ReadSize;
  g_GR_ImageDecoder.decode = Decode;
  g_GR_ImageDecoder.readDds = ReadDds;
  g_GR_ImageDecoder.ddsPixels = DdsPixels;
}
