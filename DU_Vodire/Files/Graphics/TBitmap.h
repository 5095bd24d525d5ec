// In-memory images that carry pixels between the image decoders, surfaces,
// sprites and texture creation.
//
// IBitmap / TBitmap: a decoded image of one of seven pixel formats held in a
// block laid out like a BMP file without its two-byte signature (file header
// fields, then the 40-byte information header, then the rows, top row first).
// IBitmapLoader / BitmapLoader: a source of one or more such images, made from a
// block of 32-bit pixels (the sprite loader turns decoded files into frames
// through it).
//
// Every block comes from the memory manager. A block handed in from outside
// (AttachBlock, CopyFrom) is checked: a header whose data offset, size or bit depth
// does not fit the block size is refused and the bitmap stays empty.
#pragma once

#include <cstdint>

// Byte offsets of the image block header.
constexpr int32_t kBitmapDataOffsetField = 8;
constexpr int32_t kBitmapHeaderSizeField = 12;
constexpr int32_t kBitmapWidthField = 16;
constexpr int32_t kBitmapHeightField = 20;
constexpr int32_t kBitmapPlanesField = 24;
constexpr int32_t kBitmapBitsField = 26;
constexpr int32_t kBitmapCompressionField = 28;
constexpr int32_t kBitmapHeaderBytes = 52;  // where the rows start in every block made here

// Pixel formats and their bits per pixel.
enum BitmapFormat : int32_t {
  kBitmap1 = 1, kBitmap4 = 2, kBitmap8 = 3, kBitmap15 = 4, kBitmap16 = 5, kBitmap24 = 6, kBitmap32 = 7,
};

// Row length in bytes of a format at a width (divisions truncate).
int32_t Bitmap_Pitch(int32_t format, int32_t width);
// The format for a bit depth (1, 4, 8, 15, 16, 24; anything else is 32-bit).
int32_t Bitmap_FormatFromBits(int32_t bits);

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void SetWidth(int32_t w) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t h) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() = 0;
  // The pixels (allocating a zeroed block first when there is none), the address of
  // `row` and the pitch.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) = 0;
  virtual void Unlock(uint8_t* pixels) = 0;
  virtual void CopyFrom(IBitmap* other) = 0;
  virtual void FreePixels() = 0;
  virtual void* GetHandle() = 0;
  // Takes ownership of an image block of 32-bit pixels; false (block freed) when its
  // header does not fit its size.
  virtual bool AttachBlock(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  static TBitmap* Create();
  ~TBitmap() override;

  void SetWidth(int32_t w) override;
  int32_t GetWidth() override { return m_width; }
  void SetHeight(int32_t h) override;
  int32_t GetHeight() override { return m_height; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() override { return m_format; }
  uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) override;
  void Unlock(uint8_t*) override {}
  void CopyFrom(IBitmap* other) override;
  void FreePixels() override;
  void* GetHandle() override { return m_handle; }
  bool AttachBlock(uint8_t* block, int32_t size) override;

  const uint8_t* Block() const { return m_block; }
  int32_t BlockSize() const { return m_blockSize; }
  int32_t Pitch() const { return m_pitch; }
  int32_t ChangeCount() const { return m_changes; }

 private:
  TBitmap() = default;
  void Recompute() { m_pitch = Bitmap_Pitch(m_format, m_width); }

  uint8_t* m_block = nullptr;
  void* m_handle = nullptr;
  uint8_t* m_pixels = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_format = kBitmap32;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_pitch = 0;
  int32_t m_changes = -1;
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsAnimation() = 0;
  virtual int32_t GetCount() = 0;
  // A new bitmap the caller owns, or null for an index outside the images.
  virtual TBitmap* GetBitmap(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  // One image of width x height 32-bit pixels copied from `pixels`; null for a size
  // below 1 or one whose block would not fit in 32 bits.
  static BitmapLoader* CreateFromPixels(const void* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override;
  bool IsAnimation() override { return false; }
  int32_t GetCount() override { return m_count; }
  TBitmap* GetBitmap(int32_t index) override;

 private:
  BitmapLoader() = default;
  uint8_t* m_block = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_count = 0;
};
