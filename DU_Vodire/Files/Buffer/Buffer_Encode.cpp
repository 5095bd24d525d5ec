// Buffer encoding, compression and hashing: slots 9 to 13, 21 and 22
// of IBuffer.
#include <zlib.h>

#include <climits>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/Buffer/Digest.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// The used-bytes rule of base64 encoding and compression.
void UsedRange(const IBuffer* b, int32_t* offset, int32_t* size) {
  int32_t used = b->m_UsedSize;
  int32_t o = *offset;
  if (o > used - 1) o = used - 1;
  if (o < 0) o = 0;
  int32_t s = *size < 0 ? used : *size;
  if (s > used - o) s = used - o;
  if (s < 0) s = 0;
  *offset = o;
  *size = s;
}

// The capacity rule of the digests: calls feed(bytes, n) for each piece of the range.
template <typename Feed>
void CapacityRange(const IBuffer* b, int32_t offset, int32_t size, Feed feed) {
  int32_t cap = b->m_Size;
  if (cap <= 0 || b->m_pData == nullptr) return;
  int64_t s = size < 0 ? cap : size;
  if (b->m_Type == eBuffer_Wrap) {
    int64_t o = offset % cap;
    if (o < 0) o += cap;
    // The range runs round the end in pieces, each later one starting at byte 0.
    while (s > 0) {
      int64_t piece = cap - o;
      if (piece > s) piece = s;
      feed(b->m_pData + o, static_cast<uint32_t>(piece));
      s -= piece;
      o = 0;
    }
  } else {
    int64_t o = offset;
    if (o > cap - 1) o = cap - 1;
    if (o < 0) o = 0;
    if (s > cap - o) s = cap - o;
    if (s > 0) feed(b->m_pData + o, static_cast<uint32_t>(s));
  }
}

}  // namespace

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
  if (out == nullptr) return;
  UsedRange(this, &offset, &size);
  int64_t capacity = static_cast<int64_t>(size) * 4 / 3 + 4;
  if (capacity > INT32_MAX) return;
  char* text = static_cast<char*>(MM_ALLOC(static_cast<size_t>(capacity)));
  text[0] = '\0';
  Base64_EncodeInto(size > 0 ? m_pData + offset : nullptr, size, text, static_cast<int32_t>(capacity));
  BufferValue_SetString(out, text);
  MM_FREE(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size) {
  if (text == nullptr) return false;
  int32_t length = Base64_DecodedLength(text);
  if (length < 1) return false;
  uint8_t* block = static_cast<uint8_t*>(MM_ALLOC_ZERO(static_cast<size_t>(length)));
  Base64_DecodeInto(text, length, block, false);
  CopyMemoryToBuffer(this, block, length, 0, size, offset, m_Type == eBuffer_Grow || m_Size == 0,
                     m_Type == eBuffer_Wrap, false);
  MM_FREE(block);
  return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) {
  if (out == nullptr || m_Size == 0) return;
  MD5Context ctx;
  MD5_Init(&ctx);
  CapacityRange(this, offset, size, [&](const uint8_t* p, uint32_t n) { MD5_Update(&ctx, p, n); });
  MD5_Final(&ctx);
  char hex[33];
  MD5_ToHex(&ctx, hex);
  BufferValue_SetString(out, hex);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
  if (out == nullptr) return;
  // A buffer of capacity 0 digests no bytes.
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  CapacityRange(this, offset, size, [&](const uint8_t* p, uint32_t n) { SHA1_Input(&ctx, p, n); });
  SHA1_Result(&ctx);
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  BufferValue_SetString(out, hex);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size) {
  if (out == nullptr) return;
  // The reflected CRC-32 from 0xFFFFFFFF without final inversion (CRC32_Buffer) is
  // the complement of the standard CRC-32, which zlib chains over pieces.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  CapacityRange(this, offset, size, [&](const uint8_t* p, uint32_t n) { crc = ::crc32(crc, p, n); });
  uint32_t raw = ~static_cast<uint32_t>(crc);
  BufferValue_SetReal(out, static_cast<double>(raw));
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  UsedRange(this, &offset, &size);
  if (size < 1) return nullptr;
  int64_t reserve = static_cast<int64_t>(size) + size / 100 + 12;
  if (reserve > INT32_MAX) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(reserve)));
  uLongf destLen = static_cast<uLongf>(reserve);
  int rc = ::compress2(block, &destLen, m_pData + offset, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) {
    MM_FREE(block);
    return nullptr;
  }
  block = static_cast<uint8_t*>(MM_REALLOC(block, destLen));
  if (outSize != nullptr) *outSize = static_cast<int32_t>(destLen);
  return block;
}

uint8_t* IBuffer::Decompress(int32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  if (m_pData == nullptr || m_UsedSize < 1) return nullptr;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  int rc = ::inflateInit(&zs);
  if (rc != Z_OK) {
    g_MainConsole->Output("inflateInit failed with error:%d\n", rc);
    return nullptr;
  }
  // The output starts at max(2 x used, 8192) bytes. When full it grows by at least
  // that amount, and by half of what it has once that is more, so a stream that
  // expands a thousandfold costs a few dozen reallocations, not thousands.
  int64_t first = static_cast<int64_t>(m_UsedSize) * 2;
  if (first < 8192) first = 8192;
  int64_t capacity = first;
  uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(capacity)));
  zs.next_in = m_pData;
  zs.avail_in = static_cast<uInt>(m_UsedSize);
  zs.next_out = block;
  zs.avail_out = static_cast<uInt>(capacity);
  for (;;) {
    rc = ::inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK && zs.avail_out == 0) {
      // Full: grow, keeping what is there. The output of one buffer is at most what
      // an i32 size can describe.
      int64_t step = capacity / 2 > first ? capacity / 2 : first;
      if (capacity + step > INT32_MAX - 512) step = INT32_MAX - 512 - capacity;
      if (step <= 0) {
        rc = Z_BUF_ERROR;
      } else {
        uint8_t* grown = static_cast<uint8_t*>(MM_REALLOC(block, static_cast<size_t>(capacity + step)));
        block = grown;
        zs.next_out = block + capacity;
        zs.avail_out = static_cast<uInt>(step);
        capacity += step;
        continue;
      }
    } else if (rc == Z_OK) {
      // Input ended before the stream did.
      rc = Z_BUF_ERROR;
    }
    g_MainConsole->Output("inflate failed with error:%d %s\n", rc, zs.msg != nullptr ? zs.msg : "");
    ::inflateEnd(&zs);
    MM_FREE(block);
    return nullptr;
  }
  int64_t total = static_cast<int64_t>(zs.total_out);
  ::inflateEnd(&zs);
  if (outSize != nullptr) *outSize = static_cast<int32_t>(total);
  return block;
}
