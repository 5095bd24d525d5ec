// GIF: the first image of a GIF held in memory, over giflib.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

struct GifSource {
  const uint8_t* data;
  int32_t size;
  int32_t cursor;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  GifSource* s = static_cast<GifSource*>(gif->UserData);
  if (count < 0 || count > s->size - s->cursor) return 0;
  std::memcpy(out, s->data + s->cursor, static_cast<size_t>(count));
  s->cursor += count;
  return count;
}

uint16_t Half(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Walks the blocks before the library does, so that no image whose raster would be
// over the limits is ever allocated. False for such an image; a structure the walk
// cannot follow is left for the library to reject.
bool ImagesWithinLimits(const uint8_t* d, int32_t size) {
  if (size < 13) return true;
  int64_t at = 13;
  if (d[10] & 0x80) at += 3LL << ((d[10] & 7) + 1);
  auto skipSubBlocks = [&]() {
    while (at < size) {
      const uint8_t n = d[at++];
      if (n == 0) return true;
      at += n;
    }
    return false;
  };
  while (at < size) {
    const uint8_t kind = d[at++];
    if (kind == 0x3B) return true;
    if (kind == 0x21) {
      ++at;
      if (!skipSubBlocks()) return true;
    } else if (kind == 0x2C) {
      if (size - at < 9) return true;
      const int64_t w = std::max<int>(Half(d + at + 4), 1), h = std::max<int>(Half(d + at + 6), 1);
      if (!Image_SizeAllowed(w, h)) return false;
      // A code of at most 12 bits yields at most 4096 pixels: an image whose data
      // cannot fill it is cut, and is refused before its raster is allocated.
      if (w * h > (size - at) * 4096) return false;
      const uint8_t flags = d[at + 8];
      at += 9;
      if (flags & 0x80) at += 3LL << ((flags & 7) + 1);
      ++at;  // LZW minimum code size
      if (!skipSubBlocks()) return true;
    } else {
      return true;
    }
  }
  return true;
}

// Transparent pixels take the average colour of their opaque neighbours. Only the
// image's rectangle and a pixel around it can change: the rest of the screen has no
// opaque pixel near it.
void Bleed(uint8_t* px, int32_t w, int32_t h, int64_t left, int64_t top, int64_t width, int64_t height) {
  const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, left - 1));
  const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, top - 1));
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(w, left + width + 1));
  const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(h, top + height + 1));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* p = px + (int64_t{y} * w + x) * 4;
      if (p[3] != 0) continue;
      int sum[3] = {0, 0, 0}, n = 0;
      for (int32_t yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
          const uint8_t* q = px + (int64_t{yy} * w + xx) * 4;
          if (q[3] == 0) continue;
          sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
          ++n;
        }
      if (n == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / n);
    }
}

}  // namespace

bool GIF_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (d == nullptr || size < 10 || std::memcmp(d, "GIF8", 4) != 0) return false;
  *width = Half(d + 6);
  *height = Half(d + 8);
  return true;
}

uint8_t* ReadGIF(const void* data, int32_t size, int32_t* width, int32_t* height, bool bleed) {
  *width = *height = -1;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (d == nullptr || size < 13) {
    g_MainConsole->Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  const int32_t w = Half(d + 6), h = Half(d + 8);
  if (!Image_SizeAllowed(w, h) || !ImagesWithinLimits(d, size)) return nullptr;
  GifSource source{d, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
  if (gif == nullptr) {
    g_MainConsole->Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    g_MainConsole->Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  const SavedImage& image = gif->SavedImages[0];
  int transparent = -1;
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = image.ExtensionBlocks[i];
    if (e.Function == GRAPHICS_EXT_FUNC_CODE && e.ByteCount == 4 && (e.Bytes[0] & 1)) transparent = e.Bytes[3];
  }
  uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, true));
  const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : image.ImageDesc.ColorMap;
  if (map != nullptr && image.RasterBits != nullptr) {
    // The image is placed at its position on the screen; what lies outside is cut.
    const GifImageDesc& desc = image.ImageDesc;
    for (int32_t y = 0; y < desc.Height; ++y) {
      const int64_t sy = int64_t{desc.Top} + y;
      if (sy < 0 || sy >= h) continue;
      for (int32_t x = 0; x < desc.Width; ++x) {
        const int64_t sx = int64_t{desc.Left} + x;
        if (sx < 0 || sx >= w) continue;
        const int index = image.RasterBits[int64_t{y} * desc.Width + x];
        uint8_t* p = out + (sy * w + sx) * 4;
        if (index >= map->ColorCount) continue;  // no colour: stays transparent black
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = index == transparent ? 0 : 255;
      }
    }
    if (bleed) Bleed(out, w, h, desc.Left, desc.Top, desc.Width, desc.Height);
  }
  DGifCloseFile(gif, &error);
  *width = w;
  *height = h;
  return out;
}
