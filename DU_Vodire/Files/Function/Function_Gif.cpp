// Animated GIF writing over giflib, with the fixed palette and the neural-net
// colour quantiser.
#include "DU_Vodire/Files/Function/Function_Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Quantiser parameters.
constexpr int32_t kNetSize = 256;
// Learning and the contest start at this index, so the first three neurons keep exact colours that
// no sample can pull away.
constexpr int32_t kReserved = 3;  // black, white, background
constexpr int32_t kMaxNetPos = kNetSize - 1;
constexpr int32_t kInitRadius = 32;
constexpr int32_t kRadiusBiasShift = 6;
// The radius is held with 6 fraction bits: 32 << 6 = 2048. Without them, taking a thirtieth off a
// radius of 32 would soon stop having any effect in whole numbers.
constexpr int32_t kInitBiasRadius = kInitRadius << kRadiusBiasShift;
constexpr int32_t kRadiusDec = 30;
constexpr int32_t kAlphaBiasShift = 10;
constexpr int32_t kInitAlpha = 1 << kAlphaBiasShift;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
// Works out to exactly 1, the amount of bias a winning neuron loses per round in Contest.
constexpr double kBetaGamma = kBeta * kGamma;
// Equals the largest step the quantiser's constructor can choose, so a frame that passes this test
// is never shorter than one step.
constexpr int32_t kMinPixels = 503;

// One open animation.
struct GifSlot {
  // A null file marks the slot as free. Slot refuses such an index and Gif_Open reuses the place.
  GifFileType* file = nullptr;
  // The engine buffer that receives the encoded bytes. The slot owns it until Gif_Finish hands it
  // to the caller or Gif_FreeAll frees it.
  int32_t buffer = -1;
  // The canvas size. Frames are cut or padded to it, whatever the size of their source.
  int32_t width = 0;
  int32_t height = 0;
};
// The position in this vector is the number scripts hold, so entries are not moved or erased.
// Growing it moves the storage, so a GifSlot pointer must not be kept across Gif_Open.
std::vector<GifSlot> g_Gifs;

// Builds a new map on each call, and the caller owns it: Gif_Open gives it to the file record,
// while Gif_AddFrame frees its own after use.
ColorMapObject* FixedPalette() {
  GifColorType colours[256];
  for (int32_t i = 0; i < 256; ++i) Gif_FixedColour(i, &colours[i].Red, &colours[i].Green, &colours[i].Blue);
  return GifMakeMapObject(256, colours);
}

// The write callback given to EGifOpen. UserData holds the buffer's index, not a pointer, so the
// buffer is looked up anew for each write. giflib takes a count other than the one it asked for as
// a failed write, hence the unchanged return value.
int GifOutput(GifFileType* file, const GifByteType* bytes, int count) {
  const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData));
  IBuffer* buffer = Buffer_Get(index);
  if (buffer != nullptr && count > 0) buffer->WriteBytes(bytes, 1, count);
  return count;
}

// The one check of a script's animation number: out of range, or a slot already finished, gives
// null.
GifSlot* Slot(int32_t gif) {
  if (gif < 0 || gif >= static_cast<int32_t>(g_Gifs.size()) || g_Gifs[static_cast<size_t>(gif)].file == nullptr)
    return nullptr;
  return &g_Gifs[static_cast<size_t>(gif)];
}

// Puts the loop block and then the timing block in front of a frame's image data. giflib copies
// the bytes it is given, so the local arrays may go out of scope.
void AddLoopingExtensions(SavedImage* image, int32_t delay) {
  static const char kApplication[] = "NETSCAPE2.0";
  GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                       reinterpret_cast<unsigned char*>(const_cast<char*>(kApplication)));
  // The 1 is the sub-block's id and the two bytes after it are the repeat count, low byte first,
  // where 0 means no end.
  unsigned char loop[3] = {1, 0, 0};  // loop for ever
  GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, loop);
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  unsigned char control[4];
  EGifGCBToExtension(&gcb, control);
  GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, control);
}

// ---------------------------------------------------------------- built-ins

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The failure value is set first, so the early return below needs no result of its own.
  corelib::SetReal(result, -1);
  if (argc < 2) {
    ZRError("gif_open: must specify dimensions for gif");
    return;
  }
  const int32_t gif = Gif_Open(ZRGetInt32(args, 0), ZRGetInt32(args, 1));
  // The background can only be set once the slot exists, since it is stored in the file record as
  // a palette index.
  if (gif >= 0 && argc >= 3) Gif_SetBackground(gif, ZRGetUint32(args, 2));
  corelib::SetReal(result, gif);
}

constexpr uint32_t kRefTypeSurface = 0x08000004u;
constexpr uint32_t kSurfaceRGBA8 = 6;

// gif_add_surface (gif, surface, delay, [x offset, y offset], [quantise]): 0 when
// a frame was added or the surface could not be read back, else -1.
void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetReal(result, -1);
  const int32_t gif = ZRGetInt32(args, 0);
  const int32_t surface = static_cast<int32_t>(ZRGetRefChecked(args, 1, kRefTypeSurface, nullptr, true, false));
  const int32_t delay = ZRGetInt32(args, 2);
  int32_t xOffset = 0, yOffset = 0;
  // The offsets count only as a pair: with four arguments the lone x offset is ignored.
  if (argc >= 5) {
    xOffset = ZRGetInt32(args, 3);
    yOffset = ZRGetInt32(args, 4);
  }
  // Only whether the quantise argument is 0 counts: anything else (and no
  // argument) learns a palette for the frame.
  const bool quantise = argc >= 6 ? ZRGetInt32(args, 5) != 0 : true;
  // Leaves the -1 set at the top as the result.
  if (!Gif_IsOpen(gif) || !GR_Surface_Exists(surface)) return;
  const uint32_t format = GR_Surface_GetFormat(surface);
  if (format != kSurfaceRGBA8) {
    if (g_MainConsole != nullptr)
      g_MainConsole->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                            GR_Surface_FormatName(format), "surface_rgba8unorm");
    return;
  }
  const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
  Texture* t = GR_Texture_GetHandle(GR_Surface_GetTexture(surface));
  // A texture may not have its device object yet. Asking for it here lets the read-back below work
  // on a surface that has not been used so far.
  if (t != nullptr && t->device == nullptr) GR_D3D_PrefetchTexture(t);
  uint8_t* pixels = nullptr;
  if (t != nullptr && t->device != nullptr && t->device->texture != nullptr) {
    GR_D3D_FlushBatch();  // what is batched for the surface lands first
    pixels = GR_D3D_ReadTexturePixels(t, 0, 0, w, h);
  }
  if (pixels == nullptr) {
    corelib::SetReal(result, 0);  // the frame is dropped
    return;
  }
  // Frees the read-back pixels when the function is left, after Gif_AddFrame has taken what it
  // needs from them.
  struct Release {
    uint8_t* p;
    ~Release() { MemoryManager::Free(p); }
  } release{pixels};
  // A frame too small to quantise ("Gif too small") is not added.
  corelib::SetReal(result, Gif_AddFrame(gif, pixels, w, h, delay, xOffset, yOffset, quantise) ? 0 : -1);
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t gif = ZRGetInt32(args, 0);
  const char* name = ZRGetString(args, 1);
  // This ends the animation and empties its slot, so the number is no longer valid afterwards,
  // whatever becomes of the file.
  const int32_t buffer = Gif_Finish(gif);
  if (buffer < 0) {
    corelib::SetReal(result, -1);
    return;
  }
  if (IBuffer* b = Buffer_Get(buffer)) b->Save(name, 0, b->m_UsedSize);
  // The buffer was only a stop on the way to the file. gif_save_buffer returns it to the script
  // instead.
  Buffer_Free(buffer);
  corelib::SetReal(result, 0);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetReal(result, Gif_Finish(ZRGetInt32(args, 0)));
}

}  // namespace

// Packs the colour as 3 bits red, 3 bits green and 2 bits blue. For (200, 100, 50) the levels are
// 6, 3 and 0, which gives (6 * 8 + 3) * 4 + 0 = 204.
int32_t Gif_NearestFixedIndex(uint8_t red, uint8_t green, uint8_t blue) {
  const int32_t r = static_cast<int32_t>(std::floor(static_cast<float>(red) * 8.0f / 256.0f));
  const int32_t g = static_cast<int32_t>(std::floor(static_cast<float>(green) * 8.0f / 256.0f));
  const int32_t b = static_cast<int32_t>(std::floor(static_cast<float>(blue) * 4.0f / 256.0f));
  return (r * 8 + g) * 4 + b;
}

// The reverse of Gif_NearestFixedIndex, giving the middle of each level's range. Index 204 splits
// into 6, 3 and 0 and comes out as (207, 111, 31), so pure black and pure white are not in this
// palette.
void Gif_FixedColour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const int32_t r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
  *red = static_cast<uint8_t>(std::floor((r + 0.5) * 255.0 / 8.0));
  *green = static_cast<uint8_t>(std::floor((g + 0.5) * 255.0 / 8.0));
  *blue = static_cast<uint8_t>(std::floor((b + 0.5) * 255.0 / 4.0));
}

bool Gif_IsOpen(int32_t gif) { return Slot(gif) != nullptr; }

int32_t Gif_Open(int32_t width, int32_t height) {
  // GIF stores the canvas size in 16 bits per side.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return -1;
  size_t slot = 0;
  while (slot < g_Gifs.size() && g_Gifs[slot].file != nullptr) ++slot;
  // No free slot was found, so the table doubles (1, 2, 4, ...) and slot now names the first of
  // the new, empty entries.
  if (slot == g_Gifs.size()) g_Gifs.resize(std::max<size_t>(1, g_Gifs.size() * 2));
  const int32_t buffer = Buffer_Create(16384, eBuffer_Grow, 1);
  if (buffer < 0) return -1;
  int error = 0;
  // The buffer's index travels as the user pointer and GifOutput turns it back into a number.
  GifFileType* file = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), GifOutput, &error);
  if (file == nullptr) {
    Buffer_Free(buffer);
    return -1;
  }
  file->SWidth = width;
  file->SHeight = height;
  file->SColorResolution = 8;
  file->SBackGroundColor = 0;
  file->AspectByte = 0;
  file->SColorMap = FixedPalette();
  g_Gifs[slot] = GifSlot{file, buffer, width, height};
  return static_cast<int32_t>(slot);
}

// Takes the nearest entry of the fixed palette, because that is the file's global table. Frames
// added without quantising also use this index where the source does not reach.
void Gif_SetBackground(int32_t gif, uint32_t colour) {
  if (GifSlot* s = Slot(gif))
    s->file->SBackGroundColor =
        Gif_NearestFixedIndex(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour >> 16));
}

bool Gif_AddFrame(int32_t gif, const uint8_t* rgba, int32_t sourceWidth, int32_t sourceHeight, int32_t delay,
                  int32_t xOffset, int32_t yOffset, bool quantise) {
  GifSlot* s = Slot(gif);
  if (s == nullptr) return false;
  const int32_t w = s->width, h = s->height;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<GifByteType> raster(count, static_cast<GifByteType>(s->file->SBackGroundColor));
  // The coordinates are 64 bits wide, since a canvas position plus a script's offset can pass the
  // 32-bit range.
  auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < sourceWidth && y < sourceHeight; };
  auto pixelAt = [&](int64_t x, int64_t y) { return rgba + (y * sourceWidth + x) * 4; };
  ColorMapObject* colours = nullptr;
  if (!quantise) {
    colours = FixedPalette();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int64_t sx = static_cast<int64_t>(x) + xOffset, sy = static_cast<int64_t>(y) + yOffset;
        if (!inside(sx, sy)) continue;
        const uint8_t* p = pixelAt(sx, sy);
        raster[static_cast<size_t>(y) * w + x] = static_cast<GifByteType>(Gif_NearestFixedIndex(p[0], p[1], p[2]));
      }
  } else {
    // Canvas pixels outside the source stay 0, which is black. The raster's background fill does
    // not show in this branch, as each of its entries is overwritten by Lookup.
    std::vector<uint32_t> pixels(count, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int64_t sx = static_cast<int64_t>(x) + xOffset, sy = static_cast<int64_t>(y) + yOffset;
        if (!inside(sx, sy)) continue;
        const uint8_t* p = pixelAt(sx, sy);
        pixels[static_cast<size_t>(y) * w + x] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
      }
    if (count < static_cast<size_t>(kMinPixels)) {
      ZRError("Gif too small");
      return false;
    }
    // All the learning happens in this constructor. Palette and Lookup then refer to the same
    // sorted order, so the raster's indices fit the table made from rgb.
    GifQuantiser q(pixels.data(), static_cast<int32_t>(count));
    uint8_t rgb[256 * 3];
    q.Palette(rgb);
    GifColorType table[256];
    for (int32_t i = 0; i < 256; ++i) table[i] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    colours = GifMakeMapObject(256, table);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = pixels[i];
      raster[i] = static_cast<GifByteType>(q.Lookup((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
  SavedImage frame;
  // Clears the fields not set below, among them the extension block list.
  std::memset(&frame, 0, sizeof frame);
  frame.ImageDesc.Left = 0;
  frame.ImageDesc.Top = 0;
  frame.ImageDesc.Width = w;
  frame.ImageDesc.Height = h;
  frame.ImageDesc.Interlace = false;
  frame.ImageDesc.ColorMap = colours;
  frame.RasterBits = raster.data();
  // giflib copies the raster and the table; the extension blocks are added to the
  // frame in the record itself.
  SavedImage* saved = GifMakeSavedImage(s->file, &frame);
  if (saved != nullptr) {
    saved->ExtensionBlockCount = 0;
    saved->ExtensionBlocks = nullptr;
    AddLoopingExtensions(saved, delay);
  }
  // The saved frame has its own copy of the table, so this one is released in both branches.
  GifFreeMapObject(colours);
  return true;
}

int32_t Gif_Finish(int32_t gif) {
  GifSlot* s = Slot(gif);
  if (s == nullptr) return -1;
  // The encoder frees its record after writing but, up to giflib 5.2.1, not the
  // frames in it nor the global table it replaced by a copy: those are freed here.
  SavedImage* images = s->file->SavedImages;
  const int count = s->file->ImageCount;
  ColorMapObject* global = s->file->SColorMap;
  // Encoding goes through GifOutput into the slot's buffer. The three values above are read first
  // because the file record must not be touched after this call.
  EGifSpew(s->file);
#if GIFLIB_MAJOR < 5 || (GIFLIB_MAJOR == 5 && (GIFLIB_MINOR < 2 || (GIFLIB_MINOR == 2 && GIFLIB_RELEASE <= 1)))
  GifFreeMapObject(global);
  for (int i = 0; i < count; ++i) {
    SavedImage& image = images[i];
    if (image.ImageDesc.ColorMap != nullptr) GifFreeMapObject(image.ImageDesc.ColorMap);
    free(image.RasterBits);
    GifFreeExtensions(&image.ExtensionBlockCount, &image.ExtensionBlocks);
  }
  free(images);
#else
  (void)images;
  (void)count;
  (void)global;
#endif
  const int32_t buffer = s->buffer;
  *s = GifSlot{};
  return buffer;
}

void Gif_FreeAll() {
  for (GifSlot& s : g_Gifs) {
    if (s.file == nullptr) continue;
    int error = 0;
    GifFreeSavedImages(s.file);
    // Closing can still send the GIF trailer through GifOutput, so the buffer is freed only after
    // it.
    EGifCloseFile(s.file, &error);
    Buffer_Free(s.buffer);
    s = GifSlot{};
  }
}

// ---------------------------------------------------------------- quantiser

GifQuantiser::GifQuantiser(const uint32_t* pixels, int32_t count, int32_t sampleFactor)
    : m_pixels(pixels), m_count(count), m_sampleFactor(sampleFactor) {
  for (int32_t c = 0; c < 3; ++c) {
    // Black and white are fixed here. The third reserved entry is a placeholder until Learn puts
    // the first sampled pixel in it.
    m_network[0][c] = 0.0;
    m_network[1][c] = 255.0;
    m_network[2][c] = 0.0;
  }
  for (int32_t i = kReserved; i < kNetSize; ++i) {
    // Spreads the trainable neurons along the grey line, from 0 at index 3 to about 254 at index
    // 255.
    const double grey = 255.0 * (i - kReserved) / (kNetSize - kReserved);
    m_network[i][0] = m_network[i][1] = m_network[i][2] = grey;
  }
  for (int32_t i = 0; i < kNetSize; ++i) {
    m_freq[i] = 1.0 / kNetSize;
    m_bias[i] = 0.0;
  }
  // The steps are primes, and one that does not divide the pixel count visits all pixels before it
  // repeats. With 998 pixels a step of 499 would see only positions 0 and 499, so 491 is taken.
  if (count % 499 != 0)
    m_step = 499;
  else if (count % 491 != 0)
    m_step = 491;
  else if (count % 487 != 0)
    m_step = 487;
  else
    m_step = 503;
  if (count > 0) Learn();
  for (int32_t i = 0; i < kNetSize; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      // Adding 0.5 before the cut rounds to the nearest whole value.
      int32_t v = static_cast<int32_t>(m_network[i][c] + 0.5);
      m_map[i][c] = std::clamp(v, 0, 255);
    }
    // Remembers which neuron the row came from, as BuildIndex reorders the rows.
    m_map[i][3] = i;
  }
  BuildIndex();
}

// Matches exactly, so a near-black sample still takes part in the training. On a match Learn
// changes no neuron.
int32_t GifQuantiser::Reserved(double b, double g, double r) const {
  for (int32_t i = 0; i < kReserved; ++i)
    if (m_network[i][0] == b && m_network[i][1] == g && m_network[i][2] == r) return i;
  return -1;
}

// Finds the closest neuron and, apart from it, the closest after bias, which is the one returned
// for training. Neurons that rarely win gain bias and so get a turn, which spreads the palette
// over the image's colours.
int32_t GifQuantiser::Contest(double b, double g, double r) {
  double bestd = 1e30, bestbiasd = 1e30;
  int32_t bestpos = -1, bestbiaspos = -1;
  for (int32_t i = kReserved; i < kNetSize; ++i) {
    const double* n = m_network[i];
    const double dist = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    const double biasdist = dist - m_bias[i];
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    // All trainable neurons lose 1/1024 of their frequency and gain bias equal to what is left.
    // The winner then loses a full 1, so one that wins about once in 256 rounds keeps its bias
    // roughly level.
    m_freq[i] -= kBeta * m_freq[i];
    m_bias[i] += kBetaGamma * m_freq[i];
  }
  m_freq[bestpos] += kBeta;
  m_bias[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

// Moves the neuron the fraction alpha of the way to the sample: at 0.25 a value of 100 goes to 120
// for a sample of 180.
void GifQuantiser::AlterSingle(double alpha, int32_t i, double b, double g, double r) {
  double* n = m_network[i];
  n[0] -= alpha * (n[0] - b);
  n[1] -= alpha * (n[1] - g);
  n[2] -= alpha * (n[2] - r);
}

void GifQuantiser::AlterNeighbours(double alpha, int32_t rad, int32_t i, double b, double g, double r) {
  // Both limits are exclusive. Stopping at kReserved - 1 keeps the walk down from reaching the
  // reserved neurons.
  const int32_t lo = std::max(i - rad, kReserved - 1);
  const int32_t hi = std::min(i + rad, kNetSize);
  int32_t j = i + 1, k = i - 1, q = 0;
  const double radSq = static_cast<double>(rad) * rad;
  while (j < hi || k > lo) {
    // The pull fades with distance: with rad 32 the nearest neighbours get the full alpha (q = 0)
    // and those at q = 16 get three quarters of it.
    const double a = alpha * (radSq - static_cast<double>(q) * q) / radSq;
    ++q;
    if (j < hi) AlterSingle(a, j++, b, g, r);
    if (k > lo) AlterSingle(a, k--, b, g, r);
  }
}

void GifQuantiser::Learn() {
  // With the default sample factor of 30 this is 30 + 29 / 3 = 39.
  const int32_t alphadec = 30 + (m_sampleFactor - 1) / 3;
  // A 640 by 480 frame gives 307200 / 30 = 10240 samples, so the schedule below shrinks after
  // every 102 of them.
  const int32_t samplepixels = m_count / m_sampleFactor;
  // Small frames (fewer than 100 samples) shrink their schedule every sample.
  const int32_t delta = std::max(1, samplepixels / 100);
  int32_t alpha = kInitAlpha;
  int32_t radius = kInitBiasRadius;
  int32_t rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  int64_t pos = 0;
  for (int32_t i = 0; i < samplepixels;) {
    const uint32_t p = m_pixels[pos];
    const double b = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, r = p & 0xFF;
    // The first pixel becomes the background neuron, and the Reserved call that follows then
    // matches it or black or white, so this sample trains nothing.
    if (i == 0) {
      m_network[2][0] = b;
      m_network[2][1] = g;
      m_network[2][2] = r;
    }
    int32_t j = Reserved(b, g, r);
    if (j < 0) j = Contest(b, g, r);
    if (j >= kReserved) {
      const double a = static_cast<double>(alpha) / kInitAlpha;
      AlterSingle(a, j, b, g, r);
      if (rad > 0) AlterNeighbours(a, rad, j, b, g, r);
    }
    // Wraps round the image: with 1000 pixels and a step of 499 the positions run 0, 499, 998,
    // 497.
    pos += m_step;
    while (pos >= m_count) pos -= m_count;
    ++i;
    if (i % delta == 0) {
      // The first time, alpha goes from 1024 to 998 and the radius from 2048 to 1980, which makes
      // rad 30.
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
    }
  }
}

// Sorts the rows by green with a selection sort and notes for each green value where Lookup should
// begin. If rows 0 to 3 have green 0 and row 4 has green 10, then m_index[0] is 2 and m_index[1]
// to m_index[9] are 4.
void GifQuantiser::BuildIndex() {
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < kNetSize; ++i) {
    int32_t smallpos = i, smallval = m_map[i][1];
    for (int32_t j = i + 1; j < kNetSize; ++j)
      if (m_map[j][1] < smallval) {
        smallpos = j;
        smallval = m_map[j][1];
      }
    if (smallpos != i)
      for (int32_t c = 0; c < 4; ++c) std::swap(m_map[i][c], m_map[smallpos][c]);
    if (smallval != previous) {
      m_index[previous] = (start + i) >> 1;
      for (int32_t j = previous + 1; j < smallval; ++j) m_index[j] = i;
      previous = smallval;
      start = i;
    }
  }
  // Closes the last run of equal greens; greens above it start at the last row.
  m_index[previous] = (start + kMaxNetPos) >> 1;
  for (int32_t j = previous + 1; j < 256; ++j) m_index[j] = kMaxNetPos;
}

void GifQuantiser::Palette(uint8_t* rgb) const {
  for (int32_t i = 0; i < kNetSize; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(m_map[i][2]);
    rgb[i * 3 + 1] = static_cast<uint8_t>(m_map[i][1]);
    rgb[i * 3 + 2] = static_cast<uint8_t>(m_map[i][0]);
  }
}

// Searches outwards from the green's starting row, i upwards and j downwards. The rows are sorted
// by green, so a direction ends as soon as its green difference alone is no better than the best
// total distance.
int32_t GifQuantiser::Lookup(int32_t b, int32_t g, int32_t r) const {
  // Higher than the largest possible distance, 3 * 255 = 765, so the first row looked at is
  // accepted.
  int32_t bestd = 1000, best = -1;
  int32_t i = m_index[g & 0xFF], j = i - 1;
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const int32_t* p = m_map[i];
      int32_t dist = p[1] - g;
      if (dist >= bestd) {
        i = kNetSize;
      } else {
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        // Red is added only if green and blue alone still beat the best, which saves work on most
        // rows that lose.
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = i;
          }
        }
        ++i;
      }
    }
    if (j >= 0) {
      const int32_t* p = m_map[j];
      int32_t dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = j;
          }
        }
        --j;
      }
    }
  }
  return best < 0 ? 0 : best;
}

// gif_open and gif_add_surface look at argc themselves for their optional arguments. The header's
// extern declaration gives this const table external linkage.
const CoreLibEntry g_GifEntries[] = {
    {"gif_open", F_GifOpen, -1},
    {"gif_add_surface", F_GifAddSurface, 3},
    CORELIB_ENTRY("gif_save", F_GifSave, 2, 2),
    CORELIB_ENTRY("gif_save_buffer", F_GifSaveBuffer, 1, 1),
};
const size_t g_GifEntryCount = sizeof g_GifEntries / sizeof g_GifEntries[0];
