// RIFF WAVE images of integer PCM (8 or 16 bits, mono or stereo) into sample
// buffers. The image is outside data: every chunk header, chunk body and the
// sample data are checked against the image's size before they are read.
#include "DU_Vodire/ZRAL/src/ZROpenAL/ZROpenAL.h"

#include <cstring>

namespace {

// The readers do no checking of their own: call Has for the bytes first. Values are assembled
// little-endian whatever the host's byte order.
struct Cursor {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos = 0;
  // Compares with the bytes left instead of adding to pos, so a huge n can't overflow.
  bool Has(uint64_t n) const { return pos <= size && n <= size - pos; }
  uint32_t U32() {
    const uint8_t* p = data + pos;
    pos += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint16_t U16() {
    const uint8_t* p = data + pos;
    pos += 2;
    return uint16_t(p[0] | p[1] << 8);
  }
};

}  // namespace

uint32_t CreatePcmBuffer(const void* data, uint32_t size, uint32_t channels, uint32_t bits, float rate) {
  uint32_t format;
  if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  else return 0;
  uint32_t name = 0;
  zralGenBuffers(1, &name);
  if (zralGetError() != 0 || name == 0) return 0;
  // The upper bound is the largest float below 2^32. Rates outside the range, NaN included, become
  // 0 and lead to the failure path below.
  uint32_t freq = rate >= 1 && rate < 4294967040.0f ? uint32_t(rate) : 0;
  zralBufferData(name, format, data, int32_t(size > 0x7FFFFFFFu ? 0 : size), freq);
  if (zralGetError() != 0 || freq == 0) {
    // The name was already generated, so it is deleted here; the caller gets a filled buffer or 0.
    zralDeleteBuffers(1, &name);
    return 0;
  }
  return name;
}

uint32_t ReadWaveImage(const void* image, uint64_t size) {
  if (!image || size < 12) return 0;
  Cursor c{static_cast<const uint8_t*>(image), size};
  if (memcmp(c.data, "RIFF", 4) != 0 || memcmp(c.data + 8, "WAVE", 4) != 0) return 0;
  c.pos = 12;
  bool haveFormat = false;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Ends at the first data chunk, or with 0 when fewer than 8 bytes are left for a header.
  for (;;) {
    if (!c.Has(8)) return 0;
    char id[4];
    memcpy(id, c.data + c.pos, 4);
    c.pos += 4;
    uint32_t chunkSize = c.U32();
    if (!c.Has(chunkSize)) return 0;
    if (memcmp(id, "fmt ", 4) == 0) {
      if (chunkSize < 16) return 0;
      uint64_t end = c.pos + chunkSize;
      tag = c.U16();
      channels = c.U16();
      rate = c.U32();
      c.pos += 4 + 2;  // byte rate, block alignment
      bits = c.U16();
      // Skips any extension: of an 18-byte chunk 16 are read and 2 passed over.
      c.pos = end;
      if (tag != 1) return 0;
      haveFormat = true;
    } else if (memcmp(id, "data", 4) == 0) {
      // The samples can't be interpreted without the format, so it must come first.
      if (!haveFormat) return 0;
      return CreatePcmBuffer(c.data + c.pos, chunkSize, channels, bits, float(rate));
    } else {
      c.pos += chunkSize;
    }
    // Chunks are padded to even length: one of 5 bytes takes 6.
    if (chunkSize & 1) {
      if (!c.Has(1)) return 0;
      c.pos += 1;
    }
  }
}
