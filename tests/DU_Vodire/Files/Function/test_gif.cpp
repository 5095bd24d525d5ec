// GIF writing: files read back with giflib show the frames, palettes, delays,
// the looping extension and the pixels that were added.
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Function/Function_Gif.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_GifEntryCount; ++i)
    if (std::string(g_GifEntries[i].name) == name) return g_GifEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

// An RGBA image filled by a function of (x, y).
struct Image {
  int32_t w, h;
  std::vector<uint8_t> rgba;
  template <typename F>
  Image(int32_t width, int32_t height, F colour) : w(width), h(height), rgba(static_cast<size_t>(width) * height * 4) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = c & 0xFF;
        p[1] = (c >> 8) & 0xFF;
        p[2] = (c >> 16) & 0xFF;
        p[3] = 255;
      }
  }
};

// A GIF read back from bytes with giflib.
struct ReadBack {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  GifFileType* gif = nullptr;
  explicit ReadBack(std::vector<uint8_t> b) : bytes(std::move(b)) {
    int error = 0;
    gif = DGifOpen(this, Read, &error);
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~ReadBack() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
  static int Read(GifFileType* f, GifByteType* out, int n) {
    auto* self = static_cast<ReadBack*>(f->UserData);
    const size_t take = std::min(static_cast<size_t>(n), self->bytes.size() - self->pos);
    std::memcpy(out, self->bytes.data() + self->pos, take);
    self->pos += take;
    return static_cast<int>(take);
  }
  GifColorType Colour(int frame, int x, int y) const {
    const SavedImage& img = gif->SavedImages[frame];
    const GifByteType index = img.RasterBits[y * img.ImageDesc.Width + x];
    const ColorMapObject* map = img.ImageDesc.ColorMap != nullptr ? img.ImageDesc.ColorMap : gif->SColorMap;
    return map->Colors[index];
  }
};

std::vector<uint8_t> BufferBytes(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return {};
  return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_UsedSize);
}

class Gif : public CoreLibTest {
 protected:
  void TearDown() override {
    Gif_FreeAll();
    Buffer_FreeAll();
    CoreLibTest::TearDown();
  }
};

TEST_F(Gif, FixedPaletteTable) {
  struct Case {
    uint8_t r, g, b;
    int32_t index;
  } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 224}, {0, 255, 0, 28}, {0, 0, 255, 3}, {32, 64, 64, 41}};
  for (const Case& c : cases) EXPECT_EQ(Gif_NearestFixedIndex(c.r, c.g, c.b), c.index);
  uint8_t r, g, b;
  Gif_FixedColour(255, &r, &g, &b);
  EXPECT_EQ(r, 239);  // floor(7.5 * 255 / 8)
  EXPECT_EQ(g, 239);
  EXPECT_EQ(b, 223);  // floor(3.5 * 255 / 4)
  Gif_FixedColour(0, &r, &g, &b);
  EXPECT_EQ(r, 15);
  EXPECT_EQ(b, 31);
}

TEST_F(Gif, FramesDelaysLoopingAndOffsetsReadBack) {
  const Val gif = Call(Find("gif_open"), {N(40), N(30), N(0x00FF00)});  // green background
  ASSERT_EQ(gif.Real(), 0);
  Image red(40, 30, [](int32_t, int32_t) { return 0x0000FFu; });
  // Left half blue, right half white.
  Image split(40, 30, [](int32_t x, int32_t) { return x < 20 ? 0xFF0000u : 0xFFFFFFu; });
  ASSERT_TRUE(Gif_AddFrame(0, red.rgba.data(), red.w, red.h, 5, 0, 0, false));
  ASSERT_TRUE(Gif_AddFrame(0, split.rgba.data(), split.w, split.h, 25, 10, 20, false));
  EXPECT_FALSE(Gif_AddFrame(3, red.rgba.data(), red.w, red.h, 5, 0, 0, false));
  const Val buffer = Call(Find("gif_save_buffer"), {N(0)});
  ASSERT_GE(buffer.Real(), 0);
  const std::vector<uint8_t> bytes = BufferBytes(static_cast<int32_t>(buffer.Real()));
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  ReadBack back(bytes);
  ASSERT_NE(back.gif, nullptr);
  EXPECT_EQ(back.gif->SWidth, 40);
  EXPECT_EQ(back.gif->SHeight, 30);
  EXPECT_EQ(back.gif->SBackGroundColor, Gif_NearestFixedIndex(0, 255, 0));
  ASSERT_EQ(back.gif->ImageCount, 2);
  ASSERT_NE(back.gif->SColorMap, nullptr);
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    Gif_FixedColour(i, &r, &g, &b);
    const GifColorType c = back.gif->SColorMap->Colors[i];
    ASSERT_TRUE(c.Red == r && c.Green == g && c.Blue == b) << i;
  }
  const int delays[] = {5, 25};
  for (int f = 0; f < 2; ++f) {
    const SavedImage& img = back.gif->SavedImages[f];
    EXPECT_EQ(img.ImageDesc.Width, 40);
    EXPECT_EQ(img.ImageDesc.Height, 30);
    ASSERT_NE(img.ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(img.ImageDesc.ColorMap->ColorCount, 256);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(back.gif, f, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, delays[f]);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    bool looping = false;
    for (int e = 0; e + 1 < img.ExtensionBlockCount; ++e) {
      const ExtensionBlock& app = img.ExtensionBlocks[e];
      const ExtensionBlock& sub = img.ExtensionBlocks[e + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
          sub.Bytes[1] == 0 && sub.Bytes[2] == 0)
        looping = true;
    }
    EXPECT_TRUE(looping) << f;
  }
  uint8_t r, g, b;
  Gif_FixedColour(Gif_NearestFixedIndex(255, 0, 0), &r, &g, &b);
  EXPECT_EQ(back.Colour(0, 7, 7).Red, r);
  EXPECT_EQ(back.Colour(0, 7, 7).Green, g);
  // The second frame reads the source at (x + 10, y + 20): the blue half ends at x 10,
  // and rows from 10 on lie below the source and keep the background.
  Gif_FixedColour(Gif_NearestFixedIndex(0, 0, 255), &r, &g, &b);
  EXPECT_EQ(back.Colour(1, 9, 0).Blue, b);
  EXPECT_EQ(back.Colour(1, 9, 0).Red, r);
  Gif_FixedColour(Gif_NearestFixedIndex(255, 255, 255), &r, &g, &b);
  EXPECT_EQ(back.Colour(1, 10, 0).Red, r);
  Gif_FixedColour(Gif_NearestFixedIndex(0, 255, 0), &r, &g, &b);
  EXPECT_EQ(back.Colour(1, 5, 10).Green, g);
  EXPECT_EQ(back.Colour(1, 5, 10).Red, r);
  EXPECT_EQ(back.Colour(1, 35, 29).Green, g);
  Buffer_Free(static_cast<int32_t>(buffer.Real()));
}

TEST_F(Gif, QuantisedFrameKeepsBlackWhiteAndTheFirstColour) {
  ASSERT_EQ(Gif_Open(64, 48), 0);
  // A gradient with a distinct top-left colour.
  Image img(64, 48, [](int32_t x, int32_t y) {
    if (x == 0 && y == 0) return 0x123456u;
    return static_cast<uint32_t>((x * 4) | ((y * 5) << 8) | (((x + y) * 2) << 16));
  });
  ASSERT_TRUE(Gif_AddFrame(0, img.rgba.data(), img.w, img.h, 10, 0, 0, true));
  ReadBack back(BufferBytes(Gif_Finish(0)));
  ASSERT_NE(back.gif, nullptr);
  ASSERT_EQ(back.gif->ImageCount, 1);
  const ColorMapObject* map = back.gif->SavedImages[0].ImageDesc.ColorMap;
  ASSERT_NE(map, nullptr);
  auto has = [&](int r, int g, int b) {
    for (int i = 0; i < map->ColorCount; ++i)
      if (map->Colors[i].Red == r && map->Colors[i].Green == g && map->Colors[i].Blue == b) return true;
    return false;
  };
  EXPECT_TRUE(has(0, 0, 0));
  EXPECT_TRUE(has(255, 255, 255));
  EXPECT_TRUE(has(0x56, 0x34, 0x12));
  const GifColorType topLeft = back.Colour(0, 0, 0);
  EXPECT_EQ(topLeft.Red, 0x56);
  EXPECT_EQ(topLeft.Green, 0x34);
  EXPECT_EQ(topLeft.Blue, 0x12);
  // On average a pixel is close to its source colour.
  int64_t total = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 64 + x) * 4];
      const GifColorType c = back.Colour(0, x, y);
      total += std::abs(c.Red - p[0]) + std::abs(c.Green - p[1]) + std::abs(c.Blue - p[2]);
    }
  EXPECT_LT(total / (64 * 48), 32);
}

TEST_F(Gif, QuantiserStrideAndErrors) {
  std::vector<uint32_t> pixels(499 * 2, 0x808080u);
  EXPECT_EQ(GifQuantiser(pixels.data(), static_cast<int32_t>(pixels.size())).Step(), 491);
  pixels.resize(1000);
  EXPECT_EQ(GifQuantiser(pixels.data(), static_cast<int32_t>(pixels.size())).Step(), 499);
  EXPECT_EQ(Err([&] { Call(Find("gif_open"), {N(10)}); }), "gif_open: must specify dimensions for gif");
  ASSERT_EQ(Gif_Open(10, 10), 0);
  Image tiny(10, 10, [](int32_t, int32_t) { return 0u; });
  EXPECT_EQ(Err([&] { Gif_AddFrame(0, tiny.rgba.data(), 10, 10, 1, 0, 0, true); }), "Gif too small");
  // Slots: a fresh table gives 0 then 1; a finished slot is used again.
  EXPECT_EQ(Gif_Open(4, 4), 1);
  const int32_t buffer = Gif_Finish(0);
  EXPECT_GE(buffer, 0);
  Buffer_Free(buffer);
  EXPECT_EQ(Gif_Open(4, 4), 0);
  EXPECT_EQ(Call(Find("gif_save_buffer"), {N(7)}).Real(), -1);
}

}  // namespace
