// DDS headers of compressed-block textures (the blocks are not decoded here).
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

namespace {

// The 4-byte magic and the 124-byte header end at 128; the DX10 extension adds 20 bytes, which
// makes 148.
constexpr int32_t kHeaderEnd = 128;
constexpr int32_t kExtendedHeaderEnd = 148;
constexpr uint32_t kDxgiBc7 = 98;

// memcpy, because the file's bytes need not be aligned for a uint32_t. There is no bounds check
// here: callers check the size before they ask for a word.
uint32_t Word(const uint8_t* d, int32_t at) {
  uint32_t v;
  std::memcpy(&v, d + at, 4);
  return v;
}
// The first character goes in the low byte, as Word reads it on a little-endian machine: "DXT5"
// becomes 0x35545844.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

}  // namespace

// Checks only the pointer and the length; the magic and the other header fields are DDS_GetInfo's
// job.
int32_t DDS_DataOffset(const void* file, int32_t size) {
  const uint8_t* d = static_cast<const uint8_t*>(file);
  if (d == nullptr || size < kHeaderEnd) return -1;
  return Word(d, 84) == FourCC("DX10") ? kExtendedHeaderEnd : kHeaderEnd;
}

bool DDS_GetInfo(const void* file, int32_t size, int32_t* width, int32_t* height, int32_t* mipCount,
                 int32_t* textureFormat, uint32_t* extra1, uint32_t* extra2) {
  const uint8_t* d = static_cast<const uint8_t*>(file);
  if (d == nullptr || size < kHeaderEnd || std::memcmp(d, "DDS ", 4) != 0) return false;
  // The header size, the pixel format size and the pixel format flags. The flags must be exactly
  // the FourCC bit, so uncompressed layouts are refused.
  if (Word(d, 4) != 124 || Word(d, 76) != 32 || Word(d, 80) != 4) return false;
  const uint32_t fourCC = Word(d, 84);
  const uint32_t h = Word(d, 12), w = Word(d, 16);
  if (w == 0 || h == 0 || w > kImageMaxSide || h > kImageMaxSide) return false;
  if (fourCC == FourCC("DXT5")) {
    *textureFormat = 5;
  } else if (fourCC == 0xFFFFFFFFu) {
    *textureFormat = 17;
    if (extra1 != nullptr) *extra1 = Word(d, 32);
    if (extra2 != nullptr) *extra2 = Word(d, 36);
  } else if (fourCC == FourCC("DX10")) {
    if (size < kExtendedHeaderEnd) return false;
    // Any other DXGI format leaves *textureFormat untouched and still returns true. A caller has
    // to preset it to tell, as ReadDds does with -1.
    if (Word(d, 128) == kDxgiBc7) *textureFormat = 16;
  } else {
    return false;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *mipCount = static_cast<int32_t>(Word(d, 28));
  return true;
}
