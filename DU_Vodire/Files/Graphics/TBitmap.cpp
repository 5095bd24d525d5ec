// BMP-shaped image blocks: TBitmap and BitmapLoader.
#include "DU_Vodire/Files/Graphics/TBitmap.h"

#include <cstring>

#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Copying the bytes needs no alignment or matching type at the address; the value is taken in the
// machine's byte order.
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void WriteI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void WriteI16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The header of a block fits the block: rows of the stated depth lie inside it.
bool HeaderFits(const uint8_t* block, int64_t size, int32_t format) {
  // Tested first, because the reads below reach into the header.
  if (block == nullptr || size < kBitmapHeaderBytes) return false;
  const int64_t offset = ReadI32(block + kBitmapDataOffsetField);
  const int64_t width = ReadI32(block + kBitmapWidthField);
  const int64_t height = ReadI32(block + kBitmapHeightField);
  if (offset < kBitmapHeaderBytes || offset > size || width < 0 || height < 0) return false;
  const int64_t pitch = Bitmap_Pitch(format, static_cast<int32_t>(width < 0x40000000 ? width : 0x40000000));
  // Dividing the space avoids a pitch * height product that could overflow, and height 0 is let
  // through before the division. With size 452, offset 52 and height 10, a row may take 400 / 10 =
  // 40 bytes, which is 10 pixels of 32 bits.
  return height == 0 || pitch <= (size - offset) / height;
}

}  // namespace

// Rows are packed without the padding to four bytes that BMP files use: 10 pixels of 24 bits take
// 30 bytes, not 32.
int32_t Bitmap_Pitch(int32_t format, int32_t width) {
  switch (format) {
    case kBitmap1: return width / 8;
    case kBitmap4: return width / 2;
    case kBitmap8: return width;
    case kBitmap15:
    case kBitmap16: return 2 * width;
    case kBitmap24: return 3 * width;
    default: return 4 * width;
  }
}

int32_t Bitmap_FormatFromBits(int32_t bits) {
  switch (bits) {
    case 1: return kBitmap1;
    case 4: return kBitmap4;
    case 8: return kBitmap8;
    case 15: return kBitmap15;
    case 16: return kBitmap16;
    case 24: return kBitmap24;
    default: return kBitmap32;
  }
}

TBitmap* TBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() {
  if (m_block != nullptr) MemoryManager::Free(m_block);
  m_block = nullptr;
  ++m_changes;
}

// Only the pitch follows the new width; a block already held is neither resized nor dropped. Set
// the size and format before the first Lock, or call FreePixels so that the next Lock allocates to
// match.
void TBitmap::SetWidth(int32_t w) {
  ++m_changes;
  m_width = w;
  Recompute();
}

void TBitmap::SetHeight(int32_t h) {
  ++m_changes;
  m_height = h;
  Recompute();
}

void TBitmap::SetFormat(int32_t format) {
  ++m_changes;
  m_format = format;
  Recompute();
}

// Allocates on first use from the current pitch and height. A 10 x 4 image of 32 bits has pitch 40
// and a block of 52 + 160 = 212 bytes, with row 2 at 80 bytes into the pixels. The row is not
// range-checked.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) {
  if (m_block == nullptr) {
    const int64_t bytes = int64_t{kBitmapHeaderBytes} + int64_t{m_pitch > 0 ? m_pitch : 0} * (m_height > 0 ? m_height : 0);
    // The sum is made in 64 bits because m_blockSize holds only 32. On this return the caller's
    // row pointer and pitch are left unwritten.
    if (bytes > 0x7FFFFFFF) return nullptr;
    m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true));
    WriteI32(m_block + kBitmapDataOffsetField, kBitmapHeaderBytes);
    m_blockSize = static_cast<int32_t>(bytes);
    m_pixels = m_block + kBitmapHeaderBytes;
  }
  if (pitch != nullptr) *pitch = m_pitch;
  if (rowPointer != nullptr) *rowPointer = m_pixels + static_cast<int64_t>(row) * m_pitch;
  return m_pixels;
}

// Width, height, format and pitch stay, so a later Lock makes a new block of the same shape.
void TBitmap::FreePixels() {
  if (m_block != nullptr) MemoryManager::Free(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
  ++m_changes;
}

void TBitmap::CopyFrom(IBitmap* other) {
  FreePixels();
  if (other == nullptr) return;
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  // The block is reached through TBitmap's private fields and the cast checks nothing, so `other`
  // has to be a TBitmap.
  TBitmap* source = static_cast<TBitmap*>(other);
  // A source without pixels passes on its size only; this bitmap keeps its own format.
  if (source->m_block == nullptr) {
    ++m_changes;
    Recompute();
    return;
  }
  const int32_t bits = ReadI16(source->m_block + kBitmapBitsField);
  const int32_t format = Bitmap_FormatFromBits(bits);
  // A refused header leaves no block, but the size taken from the source's getters remains.
  if (!HeaderFits(source->m_block, source->m_blockSize, format)) {
    ++m_changes;
    Recompute();
    return;
  }
  m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(source->m_blockSize), __FILE__, __LINE__, false));
  std::memcpy(m_block, source->m_block, static_cast<size_t>(source->m_blockSize));
  m_blockSize = source->m_blockSize;
  // The offset comes from the copied header, since an attached block may start its rows beyond
  // byte 52.
  m_pixels = m_block + ReadI32(m_block + kBitmapDataOffsetField);
  m_width = ReadI32(m_block + kBitmapWidthField);
  m_height = ReadI32(m_block + kBitmapHeightField);
  m_format = format;
  Recompute();
  ++m_changes;
}

// The block belongs to the bitmap whatever the answer, so the caller must not free it after a
// false. A refusal leaves the current pixels as they were. The header's depth field is not
// consulted: rows are taken as 32-bit.
bool TBitmap::AttachBlock(uint8_t* block, int32_t size) {
  if (!HeaderFits(block, size, kBitmap32)) {
    if (block != nullptr) MemoryManager::Free(block);
    return false;
  }
  if (m_block != nullptr) MemoryManager::Free(m_block);
  m_block = block;
  m_blockSize = size;
  m_pixels = block + ReadI32(block + kBitmapDataOffsetField);
  m_width = ReadI32(block + kBitmapWidthField);
  m_height = ReadI32(block + kBitmapHeightField);
  m_format = kBitmap32;
  m_pitch = 4 * m_width;
  ++m_changes;
  return true;
}

// ---------------------------------------------------------------- BitmapLoader

BitmapLoader* BitmapLoader::CreateFromPixels(const void* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width < 1 || height < 1) return nullptr;
  // The source rows are expected tightly packed: a 2 x 3 image takes 52 + 24 = 76 bytes.
  const int64_t bytes = int64_t{kBitmapHeaderBytes} + int64_t{width} * height * 4;
  if (bytes > 0x7FFFFFFF) return nullptr;
  BitmapLoader* loader = new BitmapLoader();
  loader->m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true));
  uint8_t* b = loader->m_block;
  WriteI32(b + kBitmapDataOffsetField, kBitmapHeaderBytes);
  // The information header starts at this field, and 12 + 40 = 52 is where the rows begin.
  WriteI32(b + kBitmapHeaderSizeField, 40);
  WriteI32(b + kBitmapWidthField, width);
  WriteI32(b + kBitmapHeightField, height);
  WriteI16(b + kBitmapPlanesField, 1);
  WriteI16(b + kBitmapBitsField, 32);
  WriteI32(b + kBitmapCompressionField, 0);
  std::memcpy(b + kBitmapHeaderBytes, pixels, static_cast<size_t>(bytes - kBitmapHeaderBytes));
  loader->m_blockSize = static_cast<int32_t>(bytes);
  loader->m_count = 1;
  return loader;
}

BitmapLoader::~BitmapLoader() {
  if (m_block != nullptr) MemoryManager::Free(m_block);
}

TBitmap* BitmapLoader::GetBitmap(int32_t index) {
  if (index < 0 || index >= m_count || m_block == nullptr) return nullptr;
  // AttachBlock takes ownership, so each bitmap gets its own copy. Handing over m_block would free
  // it twice, while copies outlive the loader and can be changed independently.
  uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(m_blockSize), __FILE__, __LINE__, false));
  std::memcpy(copy, m_block, static_cast<size_t>(m_blockSize));
  TBitmap* bitmap = TBitmap::Create();
  // The answer needs no test: CreateFromPixels wrote a header whose rows fill the block exactly.
  bitmap->AttachBlock(copy, m_blockSize);
  return bitmap;
}
