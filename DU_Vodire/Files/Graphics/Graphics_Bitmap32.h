// CBitmap32: a plain 32-bit bitmap (one word a pixel, rows from the top) made
// from an IBitmap or from a size and colour. Sprites keep their frames' collision
// and editing data in it (background removal, edge smoothing, cropping, resizing,
// alpha from a mask, opaque bounds) and texture pages are made from it.
//
// A word made from a system colour holds blue in bits 0-7, green 8-15, red 16-23
// and alpha 24-31; words copied from an IBitmap keep the source's byte order. A
// pixel is transparent when its word is below 0x1000000.
#pragma once

#include <cstdint>

class IBitmap;
class TBitmap;

class CBitmap32 {
 public:
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  CBitmap32(const CBitmap32& other);
  CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32&) = delete;

  bool IsValid() const { return m_valid; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  // The byte size and the pixels.
  uint32_t* GetData(int32_t* byteSize) const {
    if (byteSize != nullptr) *byteSize = m_size;
    return m_pixels;
  }
  uint32_t* Pixels() const { return m_pixels; }

  void GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const;
  // A new 32-bit TBitmap of the pixels (caller deletes it); null when invalid.
  TBitmap* ToBitmap() const;
  void SetAlphaFromBitmap(const CBitmap32* mask);
  void Resize(int32_t width, int32_t height);

  // Builders of the (bitmap, ...) constructor, public for tests.
  void InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  void InitFromBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
  void ConvertFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);

 private:
  CBitmap32() = default;
  void Clear();
  bool Allocate(int32_t width, int32_t height);
  void RemoveBackground(bool smooth);

  bool m_valid = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_size = 0;
  uint32_t* m_pixels = nullptr;
};
