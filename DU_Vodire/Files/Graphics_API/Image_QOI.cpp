// The runner's own image format ("fioq"), plain or wrapped in bzip2 ("2zoq").
//
//   0 "fioq"   4 u16 width   6 u16 height   8 u32 (unwrapped size in "2zoq")   12 ops
//
// Ops keep a current pixel (0, 0, 0, 255) and a table of 64 pixels; deltas are
// two's-complement fields added modulo 256; after every DIFF and COLOR op the
// current pixel goes to table[(r ^ g ^ b ^ a) & 63]. There is no end marker: the
// decode stops after width x height pixels.
#include <bzlib.h>

#include <cstring>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

constexpr uint32_t kMagicPlain = 0x716F6966;   // "fioq"
constexpr uint32_t kMagicBzip2 = 0x716F7A32;   // "2zoq"
constexpr int32_t kHeaderBytes = 12;
// The longest op is five bytes a pixel: an unwrapped stream can be no longer.
constexpr int64_t kMaxOpBytesPerPixel = 5;
// The most pixels an op byte can write (a two-byte RUN16 writes 8224): a stream too
// short to fill the image is cut, and is refused before the image is allocated.
constexpr int64_t kMaxPixelsPerOpByte = 4112;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Half(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t Signed(uint32_t v, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((v & ((1u << bits) - 1)) ^ sign) - static_cast<int32_t>(sign);
}

// Decodes the ops of a complete stream into `out` (pixels pixels); false when the
// ops end before every pixel is written.
bool DecodeOps(const uint8_t* data, int64_t size, uint8_t* out, int64_t pixels) {
  uint8_t table[64][4] = {};
  uint8_t px[4] = {0, 0, 0, 255};
  int64_t at = kHeaderBytes;
  int64_t written = 0;
  auto need = [&](int64_t n) { return size - at >= n; };
  while (written < pixels) {
    if (!need(1)) return false;
    const uint8_t op = data[at++];
    int64_t run = 1;
    bool store = true;
    if (op < 0x40) {
      std::memcpy(px, table[op], 4);
      store = false;
    } else if (op < 0x60) {
      run = (op & 0x1F) + 1;
      store = false;
    } else if (op < 0x80) {
      if (!need(1)) return false;
      run = ((op & 0x1F) << 8 | data[at++]) + 32 + 1;
      store = false;
    } else if (op < 0xC0) {
      px[0] = static_cast<uint8_t>(px[0] + Signed(op >> 4, 2));
      px[1] = static_cast<uint8_t>(px[1] + Signed(op >> 2, 2));
      px[2] = static_cast<uint8_t>(px[2] + Signed(op, 2));
    } else if (op < 0xE0) {
      if (!need(1)) return false;
      const uint8_t b = data[at++];
      px[0] = static_cast<uint8_t>(px[0] + Signed(op, 5));
      px[1] = static_cast<uint8_t>(px[1] + Signed(b >> 4, 4));
      px[2] = static_cast<uint8_t>(px[2] + Signed(b, 4));
    } else if (op < 0xF0) {
      if (!need(2)) return false;
      const uint32_t v = uint32_t{op} << 16 | uint32_t{data[at]} << 8 | data[at + 1];
      at += 2;
      px[0] = static_cast<uint8_t>(px[0] + Signed(v >> 15, 5));
      px[1] = static_cast<uint8_t>(px[1] + Signed(v >> 10, 5));
      px[2] = static_cast<uint8_t>(px[2] + Signed(v >> 5, 5));
      px[3] = static_cast<uint8_t>(px[3] + Signed(v, 5));
    } else {
      for (int ch = 0; ch < 4; ++ch) {
        if (op & (8 >> ch)) {
          if (!need(1)) return false;
          px[ch] = data[at++];
        }
      }
    }
    if (store) std::memcpy(table[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63], px, 4);
    // A run never writes past the last pixel.
    if (run > pixels - written) run = pixels - written;
    for (int64_t i = 0; i < run; ++i, ++written) std::memcpy(out + written * 4, px, 4);
  }
  return true;
}

}  // namespace

bool QOI_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size < 8) {
    *width = *height = -1;
    return false;
  }
  const uint8_t* d = static_cast<const uint8_t*>(data);
  *width = Half(d + 4);
  *height = Half(d + 6);
  return true;
}

uint8_t* QOI_Decode(const void* data, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (d == nullptr || size < kHeaderBytes) return nullptr;
  const uint32_t magic = Word(d);
  if (magic != kMagicPlain && magic != kMagicBzip2) return nullptr;
  const int32_t w = Half(d + 4), h = Half(d + 6);
  if (w == 0 || h == 0 || !Image_SizeAllowed(w, h)) return nullptr;
  const int64_t pixels = int64_t{w} * h;

  const uint8_t* stream = d;
  int64_t streamSize = size;
  uint8_t* unwrapped = nullptr;
  if (magic == kMagicBzip2) {
    const uint32_t wanted = Word(d + 8);
    if (wanted < kHeaderBytes || wanted > kHeaderBytes + pixels * kMaxOpBytesPerPixel) return nullptr;
    unwrapped = static_cast<uint8_t*>(MemoryManager::Alloc(wanted, __FILE__, __LINE__, false));
    unsigned int got = wanted;
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unwrapped), &got,
                                              const_cast<char*>(reinterpret_cast<const char*>(d + kHeaderBytes)),
                                              static_cast<unsigned int>(size - kHeaderBytes), 1, 0);
    if (rc != BZ_OK) {
      MemoryManager::Free(unwrapped);
      return nullptr;
    }
    stream = unwrapped;
    streamSize = got;
  }
  // The inner stream must be a plain stream of the outer size: the block holds
  // exactly the outer header's pixels.
  if (streamSize < kHeaderBytes || Word(stream) != kMagicPlain || Half(stream + 4) != w || Half(stream + 6) != h ||
      pixels > (streamSize - kHeaderBytes) * kMaxPixelsPerOpByte) {
    if (unwrapped != nullptr) MemoryManager::Free(unwrapped);
    return nullptr;
  }
  uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(pixels) * 4, __FILE__, __LINE__, true));
  const bool ok = DecodeOps(stream, streamSize, out, pixels);
  if (unwrapped != nullptr) MemoryManager::Free(unwrapped);
  if (!ok) {
    MemoryManager::Free(out);
    return nullptr;
  }
  *width = w;
  *height = h;
  return out;
}
