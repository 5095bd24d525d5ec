// CBitmap32: conversion from bitmaps, background removal, smoothing, crops,
// resizing, alpha masks and opaque bounds.
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Graphics/TBitmap.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Images larger than this are refused (the byte size is kept in 32 bits).
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

}  // namespace

// Frees the pixels and returns to the invalid 0 by 0 state. The builders and Allocate() begin with
// it, so a load that fails leaves an invalid, empty bitmap rather than the previous image, and a
// second load doesn't leak the first buffer. The null pointer it leaves makes a repeated call
// harmless, as when the destructor runs after a failed load.
void CBitmap32::Clear() {
  if (m_pixels != nullptr) MemoryManager::Free(m_pixels);
  m_pixels = nullptr;
  m_valid = false;
  m_width = m_height = m_size = 0;
}

// Drops the old image before it checks the new size, so after a refusal the bitmap is invalid with
// both sides 0. A size of 32768 by 16384 is refused: it needs 2147483648 bytes, one more than
// kMaxBytes.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
  Clear();
  if (width < 0 || height < 0) return false;
  const int64_t bytes = int64_t{width} * height * 4;
  if (bytes > kMaxBytes) return false;
  m_width = width;
  m_height = height;
  m_size = static_cast<int32_t>(bytes);
  // A size with a zero side is accepted but gets no buffer, so a valid bitmap may still have null
  // pixels. Code that copies has to look at m_size or the sides, not only at m_valid.
  if (bytes > 0) m_pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true));
  m_valid = true;
  return true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  // Sides below 1 are raised to 1. If the size is refused, the sides are 0 and the fill loop below
  // doesn't run.
  Allocate(std::max(width, 1), std::max(height, 1));
  // Swaps the lowest and third bytes of the colour and forces full alpha: 0x0000FF (red in the low
  // byte) becomes 0xFFFF0000.
  const uint32_t word = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  for (int64_t i = 0; i < int64_t{m_width} * m_height; ++i) m_pixels[i] = word;
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  if (keepAlpha)
    InitFromBitmap32(bitmap, removeBackground, smooth);
  else
    InitFromBitmap(bitmap, removeBackground, smooth);
}

CBitmap32::CBitmap32(const CBitmap32& other) {
  if (!other.m_valid) return;
  Allocate(other.m_width, other.m_height);
  if (m_size > 0) std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_size));
}

// Crops a rectangle that must lie wholly inside the source; nothing is clipped. From a 10 wide
// source, x 6 with width 4 is accepted, but x 7 with width 4 leaves the new bitmap invalid. The
// sums are done in 64 bits so that a large x plus width can't wrap round and pass the test.
CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!source.m_valid || x < 0 || y < 0 || width < 0 || height < 0 || int64_t{x} + width > source.m_width ||
      int64_t{y} + height > source.m_height)
    return;
  Allocate(width, height);
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(m_pixels + int64_t{row} * width, source.m_pixels + int64_t{y + row} * source.m_width + x,
                static_cast<size_t>(width) * 4);
}

CBitmap32::~CBitmap32() { Clear(); }

// Other formats are first copied into a temporary TBitmap. ConvertFromBitmap() checks the format
// again, so a copy that is still neither 24 nor 32 bits ends as an invalid bitmap.
void CBitmap32::InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  Clear();
  if (bitmap == nullptr) return;
  const int32_t format = bitmap->GetFormat();
  if (format == kBitmap24 || format == kBitmap32) {
    ConvertFromBitmap(bitmap, removeBackground, smooth);
    return;
  }
  TBitmap* copy = TBitmap::Create();
  copy->CopyFrom(bitmap);
  ConvertFromBitmap(copy, removeBackground, smooth);
  delete copy;
}

void CBitmap32::ConvertFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  Clear();
  if (bitmap == nullptr) return;
  const int32_t format = bitmap->GetFormat();
  if (format != kBitmap24 && format != kBitmap32) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  const int32_t bytesPerPixel = format == kBitmap32 ? 4 : 3;
  int32_t pitch = 0;
  uint8_t* row = nullptr;
  uint8_t* pixels = bitmap->Lock(0, &row, &pitch);
  // The pitch may exceed the packed row size, since rows are stepped by pitch below, but a smaller
  // one would make the reads overlap or leave the row and is refused. A negative pitch fails the
  // same test.
  if (pixels == nullptr || pitch < int64_t{w} * bytesPerPixel || !Allocate(w, h)) {
    bitmap->Unlock(pixels);
    Clear();
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels + int64_t{y} * pitch;
    uint32_t* dst = m_pixels + int64_t{y} * w;
    // Each pixel is made opaque, even from a 32-bit source whose fourth byte is skipped. Callers
    // that need the source's alpha must go through InitFromBitmap32().
    for (int32_t x = 0; x < w; ++x, src += bytesPerPixel)
      dst[x] = 0xFF000000u | src[0] | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
  }
  bitmap->Unlock(pixels);
  if (removeBackground) RemoveBackground(smooth);
}

// Copies the words unchanged, alpha included. There is no conversion fallback as in
// InitFromBitmap(): a source that isn't 32-bit leaves the bitmap invalid.
void CBitmap32::InitFromBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth) {
  Clear();
  if (bitmap == nullptr || bitmap->GetFormat() != kBitmap32) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  int32_t pitch = 0;
  uint8_t* row = nullptr;
  uint8_t* pixels = bitmap->Lock(0, &row, &pitch);
  if (pixels == nullptr || pitch < int64_t{w} * 4 || !Allocate(w, h)) {
    bitmap->Unlock(pixels);
    Clear();
    return;
  }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(m_pixels + int64_t{y} * w, pixels + int64_t{y} * pitch, static_cast<size_t>(w) * 4);
  bitmap->Unlock(pixels);
  if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::RemoveBackground(bool smooth) {
  if (!m_valid || m_width == 0 || m_height == 0) return;
  const int32_t w = m_width, h = m_height;
  uint32_t* p = m_pixels;
  // The bottom left pixel gives the background colour. Alpha is left out of the comparison, so
  // each pixel of that colour becomes transparent wherever it lies, not just those joined to the
  // corner.
  const uint32_t key = p[int64_t{h - 1} * w] & 0xFFFFFF;
  for (int64_t i = 0; i < int64_t{w} * h; ++i)
    if ((p[i] & 0xFFFFFF) == key) p[i] &= 0xFFFFFF;
  // Edge bleed: transparent pixels take the colour of an opaque neighbour so that
  // filtering at the edge does not pull in the key colour.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& px = p[int64_t{y} * w + x];
      if (px >= 0x1000000) continue;
      const int32_t nx[4] = {x - 1, x + 1, x, x};
      const int32_t ny[4] = {y, y, y - 1, y + 1};
      // The first opaque neighbour wins, in the order left, right, above, below. The pixel keeps
      // alpha 0, so it never serves as a source for the next one and the colour spreads by one
      // pixel only.
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
        const uint32_t n = p[int64_t{ny[k]} * w + nx[k]];
        if (n >= 0x1000000) {
          px = (px & 0xFF000000u) | (n & 0xFFFFFF);
          break;
        }
      }
    }
  }
  if (!smooth) return;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (p[int64_t{y} * w + x] >= 0x1000000) continue;
      // Each transparent pixel takes 32 from the alpha of its neighbours, diagonals included, so
      // the loss grows with the number of transparent neighbours: three turn 255 into 159. Alpha
      // below 32 is left alone, so a pixel that starts at 255 ends no lower than 31 and doesn't
      // turn transparent during the pass.
      for (int32_t yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
          uint32_t& n = p[int64_t{yy} * w + xx];
          if (n >= 0x20000000u) n -= 0x20000000u;
        }
    }
  }
}

void CBitmap32::GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const {
  *left = *top = *right = *bottom = 0.0f;
  if (!m_valid || m_width == 0 || m_height == 0) return;
  // The bounds start inside out and close in on the opaque pixels. Right and bottom are inclusive:
  // a single opaque pixel at 3, 2 gives 3, 2, 3, 2.
  int32_t l = m_width - 1, t = m_height - 1, r = 0, b = 0;
  for (int32_t y = 0; y < m_height; ++y)
    for (int32_t x = 0; x < m_width; ++x)
      if (m_pixels[int64_t{y} * m_width + x] >= 0x1000000) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  // With no opaque pixel in an 8 wide bitmap, l is still 7 and r still 0, so the zeros written at
  // the start stand.
  if (l > r) return;
  *left = static_cast<float>(l);
  *top = static_cast<float>(t);
  *right = static_cast<float>(r);
  *bottom = static_cast<float>(b);
}

TBitmap* CBitmap32::ToBitmap() const {
  if (!m_valid) return nullptr;
  TBitmap* bitmap = TBitmap::Create();
  bitmap->SetFormat(kBitmap32);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  uint8_t* row = nullptr;
  int32_t pitch = 0;
  uint8_t* pixels = bitmap->Lock(0, &row, &pitch);
  if (pixels != nullptr && m_size > 0) std::memcpy(pixels, m_pixels, static_cast<size_t>(m_size));
  bitmap->Unlock(pixels);
  return bitmap;
}

// Works on the overlap of the two bitmaps from the top left corner; pixels beyond the mask keep
// their alpha.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32* mask) {
  if (!m_valid || mask == nullptr || !mask->m_valid) return;
  const int32_t w = std::min(m_width, mask->m_width), h = std::min(m_height, mask->m_height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& px = m_pixels[int64_t{y} * m_width + x];
      const uint32_t m = mask->m_pixels[int64_t{y} * mask->m_width + x];
      // The mask's strength is the mean of its three colour bytes, so their order doesn't matter
      // and its own alpha is ignored. A mask word of 0x00FF8000 gives 127: alpha 255 drops to 127,
      // while alpha 64 stays, as the mask can only lower it.
      const uint32_t grey = ((m & 0xFF) + (m >> 8 & 0xFF) + (m >> 16 & 0xFF)) / 3;
      const uint32_t alpha = std::min(px >> 24, grey);
      px = (px & 0xFFFFFF) | alpha << 24;
    }
}

// Scales by taking the nearest source pixel, without blending. A size below 1 or above the byte
// limit is ignored and the old image stays, unlike in Allocate().
void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!m_valid || (width == m_width && height == m_height)) return;
  if (width < 1 || height < 1 || int64_t{width} * height * 4 > kMaxBytes) return;
  uint32_t* fresh = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(width) * height * 4, __FILE__, __LINE__, true));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Rounding down keeps the source position below the old side: from 4 to 8 wide, x 5 reads
      // column 2 and x 7 reads column 3.
      const int64_t sx = int64_t{m_width} * x / width, sy = int64_t{m_height} * y / height;
      if (m_pixels != nullptr) fresh[int64_t{y} * width + x] = m_pixels[sy * m_width + sx];
    }
  // The old buffer can go only now, since the loop above reads from it.
  if (m_pixels != nullptr) MemoryManager::Free(m_pixels);
  m_pixels = fresh;
  m_width = width;
  m_height = height;
  m_size = width * height * 4;
}
