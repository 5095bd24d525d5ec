// Image decoding: every format from its leading bytes, hostile inputs, halving by
// the texture scale, the PNG writer and the asynchronous launchers.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/common/recording_console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The rgba vector must hold w * h pixels, because the encoder is given only a raw pointer. The
// output arrives through the callback, possibly in several pieces, so it is appended to the vector
// passed as the user pointer rather than assigned.
Bytes EncodePng(const std::vector<uint32_t>& rgba, int w, int h) {
  Bytes out;
  EXPECT_TRUE(PNG_Encode(
      reinterpret_cast<const uint8_t*>(rgba.data()), w, h,
      [](void* user, const void* b, size_t n) {
        auto* o = static_cast<Bytes*>(user);
        o->insert(o->end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
      },
      &out));
  return out;
}

// A PNG of another colour type written straight through libpng.
Bytes WritePngRaw(int w, int h, int colourType, int depth, const Bytes& rows,
                  const std::vector<png_color>& palette = {}, const Bytes& trns = {}) {
  Bytes out;
  // Null error handlers leave libpng's defaults, which end the program on an error here because no
  // jump buffer is set. Callers must therefore pass a valid pairing of colour type and bit depth.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep b, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), b, b + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before its transparency, and both before png_write_info, which
  // writes out the chunks that precede the pixel data. Entry i of trns is the alpha of palette
  // entry i.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // The rows are packed one after another with equal lengths, so the stride follows from the total
  // size. h must not be zero.
  const size_t stride = rows.size() / h;
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows.data() + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpegGrey(int w, int h, uint8_t value) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error manager goes in before jpeg_create_compress, since creation itself can already
  // report an error through it.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer with malloc and may replace it as it grows. mem and size are
  // final only after jpeg_finish_compress, which is why the bytes are copied out after that call
  // and then released with free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so the colour space has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(w, value);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// A 2 x 1 GIF: palette (red, green), pixel 1 is index 1; with a graphics-control
// block naming index 1 transparent when asked.
Bytes TwoPixelGif(bool transparent) {
  // Screen size 2 x 1 in little-endian words, then 0x80 for a global palette of two entries.
  // Signature, screen descriptor and palette take 6 + 7 + 6 = 19 bytes, so without the
  // transparency block the image descriptor starts at offset 19, which GifRefusals relies on.
  Bytes g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 255, 0};
  if (transparent) g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, 1, 0});
  // Image descriptor, LZW minimum code size 2, data for indices 0, 1 (clear, 0, 1, end).
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B});
  // The LZW data is four 3-bit codes packed from the low bit up, with clear = 4 and end = 5: 4 + 0
  // * 8 + 1 * 64 + 5 * 512 = 0x0A44, stored as 0x44, 0x0A.
  return g;
}

// The header is 12 bytes: the signature, width and height as little-endian words, and four zero
// bytes. The opcodes start at offset 12.
Bytes Qoi(uint16_t w, uint16_t h, const Bytes& ops) {
  Bytes d = {'f', 'i', 'o', 'q', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
             static_cast<uint8_t>(h >> 8), 0, 0, 0, 0};
  for (uint8_t op : ops) d.push_back(op);
  return d;
}

Bytes Bzip2Wrap(const Bytes& plain) {
  // bzip2 asks for room of the input size plus 1% plus 600 bytes, and this is more than that. n
  // goes in as the capacity and comes back as the packed length.
  Bytes packed(plain.size() * 2 + 600);
  unsigned int n = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &n,
                                     const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                     static_cast<unsigned int>(plain.size()), 9, 0, 0),
            BZ_OK);
  // The wrapper repeats width and height from the plain header, then gives the unwrapped size in
  // bytes 8 to 11 in host byte order, then the bzip2 stream from offset 12. The stream holds the
  // whole plain file, its own header included.
  Bytes d = {'2', 'z', 'o', 'q', plain[4], plain[5], plain[6], plain[7]};
  const uint32_t size = static_cast<uint32_t>(plain.size());
  d.insert(d.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
  d.insert(d.end(), packed.begin(), packed.begin() + n);
  return d;
}

// Copies n pixels, which must all be present at px, into words. On a little-endian machine the
// bytes R, G, B, A read as 0xAABBGGRR, so opaque red is 0xFF0000FF in the expected values below.
std::vector<uint32_t> Words(const uint8_t* px, int n) {
  std::vector<uint32_t> w(n);
  std::memcpy(w.data(), px, static_cast<size_t>(n) * 4);
  return w;
}

// The texture scale and the shared PNG context outlive a single test, so TearDown puts both back
// even when an assertion ends a test early. The recording console keeps the messages that some
// tests search for.
class ImageDecode : public ::testing::Test {
 protected:
  void TearDown() override {
    Image_SetTextureScale(1);
    PNG_FreeContext();
  }
  test_common::RecordingConsole console;
};

TEST_F(ImageDecode, KindFromLeadingBytes) {
  struct Case {
    Bytes bytes;
    ImageKind kind;
  } cases[] = {
      {{'R', 'A', 'W', ' '}, ImageKind::Raw},     {{0x89, 'P', 'N', 'G'}, ImageKind::Png},
      {{'f', 'i', 'o', 'q'}, ImageKind::Qoi},     {{'2', 'z', 'o', 'q'}, ImageKind::Qoi2},
      {{'G', 'I', 'F', '8'}, ImageKind::Gif},     {{0xFF, 0xD8, 0xFF, 0xE0}, ImageKind::Jpeg},
      {{'D', 'D', 'S', ' '}, ImageKind::Dds},     {{'B', 'M', 0, 0}, ImageKind::Unknown},
      {{0x89, 'P'}, ImageKind::Unknown},
  };
  // The length is passed along with the bytes, so the two-byte start of a PNG signature must give
  // Unknown rather than a guess from too little data.
  for (const Case& c : cases) EXPECT_EQ(Image_Kind(c.bytes.data(), c.bytes.size()), c.kind);
}

TEST_F(ImageDecode, PngRoundTripThroughTheWriter) {
  // The alpha values include 0 and partial ones, and the colour under them must survive:
  // 0x00FF0000 has to come back as blue with zero alpha, not as plain zero.
  const std::vector<uint32_t> px = {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0xFFFFFFFF, 0x01020304, 0xFEDCBA98};
  Bytes png = EncodePng(px, 3, 2);
  int32_t w, h;
  EXPECT_TRUE(PNG_GetSize(png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, 3);
  uint8_t* out = PNG_Decode(png.data(), png.size(), &w, &h, false);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 6), px);
  Image_FreePixels(out);
}

TEST_F(ImageDecode, PngColourTypesBecomeRgba) {
  // Palette with a transparent entry.
  std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
  // Index 0 is opaque red and index 1 is blue with alpha 0, which keeps its blue: 0x00FF0000.
  Bytes pal = WritePngRaw(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette, {255, 0});
  int32_t w, h;
  uint8_t* out = PNG_Decode(pal.data(), pal.size(), &w, &h, false);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 2), (std::vector<uint32_t>{0xFF0000FF, 0x00FF0000}));
  Image_FreePixels(out);
  // Grey, 16-bit grey and 2-bit grey.
  struct Case {
    int depth;
    Bytes row;
    uint32_t expected;
  } cases[] = {{8, {0x40}, 0xFF404040}, {16, {0x80, 0x01}, 0xFF808080}, {2, {0x40}, 0xFF555555}};
  // Narrow greys are widened to the full range and wide ones reduced to eight bits. The 2-bit row
  // 0x40 has the value 1 in its top two bits, and 1 * 255 / 3 = 0x55. The 16-bit sample 0x8001
  // becomes 0x80.
  for (const Case& c : cases) {
    Bytes grey = WritePngRaw(1, 1, PNG_COLOR_TYPE_GRAY, c.depth, c.row);
    out = PNG_Decode(grey.data(), grey.size(), &w, &h, false);
    ASSERT_NE(out, nullptr) << c.depth;
    EXPECT_EQ(Words(out, 1)[0], c.expected) << c.depth;
    Image_FreePixels(out);
  }
}

TEST_F(ImageDecode, SharedContextKeepsItsImageUntilFreed) {
  Bytes a = EncodePng({0xFF0000FF}, 1, 1), b = EncodePng({0xFF00FF00, 0xFF00FF00}, 2, 1);
  int32_t w, h;
  uint8_t* first = PNG_LoadImage(a.data(), a.size(), &w, &h, false);
  ASSERT_NE(first, nullptr);
  // While the context holds an image, a second load ignores its input and returns the held pixels
  // with their size, so the width stays 1 although b is 2 wide. The context owns these pixels:
  // they go with PNG_FreeContext, not Image_FreePixels, and first must not be used after that.
  EXPECT_EQ(PNG_LoadImage(b.data(), b.size(), &w, &h, false), first);
  EXPECT_EQ(w, 1);
  PNG_FreeContext();
  ASSERT_NE(PNG_LoadImage(b.data(), b.size(), &w, &h, false), nullptr);
  EXPECT_EQ(w, 2);
}

TEST_F(ImageDecode, TextureScaleHalvesScalableImages) {
  struct Case {
    int w, h, ew, eh;
  } cases[] = {{256, 128, 64, 32}, {3, 100, 1, 50}};
  // A scale of 4 means two halvings: 256 x 128 goes to 128 x 64 and then 64 x 32. Halving stops
  // once a side is down to 1, so 3 x 100 becomes 1 x 50 and not 1 x 25. The images are one flat
  // colour, so averaging leaves the pixel value unchanged.
  Image_SetTextureScale(4);
  for (const Case& c : cases) {
    Bytes png = EncodePng(std::vector<uint32_t>(c.w * c.h, 0xFF808080), c.w, c.h);
    int32_t w, h;
    uint8_t* out = PNG_Decode(png.data(), png.size(), &w, &h, true);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
    EXPECT_EQ(Words(out, 1)[0], 0xFF808080u);
    Image_FreePixels(out);
  }
}

TEST_F(ImageDecode, DamagedPngsAreRefused) {
  Bytes good = EncodePng(std::vector<uint32_t>(64, 0xFF102030), 8, 8);
  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  Bytes huge = good;
  huge[16] = 0x7F;  // width 0x7F000008 in the header (its CRC no longer matches either)
  Bytes notPng = {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0};
  for (const Bytes* b : {&cut, &huge, &notPng}) {
    // Starting from 0 shows that a failed decode writes -1 into both sizes rather than leaving
    // them alone.
    int32_t w = 0, h = 0;
    EXPECT_EQ(PNG_Decode(b->data(), b->size(), &w, &h, false), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
  }
  EXPECT_NE(console.Text().find("Not a PNG\n"), std::string::npos);
  EXPECT_NE(console.Text().find("ReadPNG :: a PNG error occured\n"), std::string::npos);
}

TEST_F(ImageDecode, QoiOps) {
  struct Case {
    const char* name;
    uint16_t w, h;
    Bytes ops;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"RUN8 r=1", 2, 1, {0x41}, {0xFF000000, 0xFF000000}},
      {"DIFF8 red -1", 1, 1, {0xB0}, {0xFF0000FF}},
      {"COLOR rgba then INDEX", 2, 1, {0xFF, 1, 2, 3, 4, (1 ^ 2 ^ 3 ^ 4) & 63}, {0x04030201, 0x04030201}},
      {"DIFF16 +15 -8 +7", 1, 1, {0xC0 | 15, 0x87}, {0xFF07F80F}},
      {"RUN16 of 33 then stop at the last pixel", 3, 11, {0x60, 0x00}, std::vector<uint32_t>(33, 0xFF000000)},
      {"DIFF24 alpha -1", 1, 1, {0xE0, 0x00, 0x1F}, {0xFE000000}},
  };
  // The previous pixel starts as opaque black and differences are signed and wrap: 0xB0 carries
  // red bits 11, which is -1, so 0 becomes 255. Runs store the length less a base: 0x41 covers two
  // pixels, and 0x60, 0x00 covers 33. The INDEX slot is the xor of the four channels, 1 ^ 2 ^ 3 ^
  // 4 = 4. In DIFF16, 0xCF ends in 01111 for red +15, and 0x87 splits into 1000 for green -8 and
  // 0111 for blue +7. The low five bits of DIFF24, 0x1F, are alpha -1.
  for (const Case& c : cases) {
    Bytes d = Qoi(c.w, c.h, c.ops);
    int32_t w, h;
    uint8_t* out = QOI_Decode(d.data(), d.size(), &w, &h);
    ASSERT_NE(out, nullptr) << c.name;
    EXPECT_EQ(Words(out, w * h), c.expected) << c.name;
    Image_FreePixels(out);
  }
}

TEST_F(ImageDecode, QoiRefusals) {
  Bytes cut = Qoi(4, 1, {0x41});                    // two of four pixels
  Bytes zero = Qoi(0, 1, {0x40});
  Bytes colourCut = Qoi(1, 1, {0xFF, 1, 2});        // four channels promised, two there
  // Seven bytes stop in the middle of the height, short of the 12-byte header.
  Bytes shortHeader = {'f', 'i', 'o', 'q', 1, 0, 1};
  for (const Bytes* b : {&cut, &zero, &colourCut, &shortHeader}) {
    int32_t w, h;
    EXPECT_EQ(QOI_Decode(b->data(), b->size(), &w, &h), nullptr);
  }
}

TEST_F(ImageDecode, QoiWrappedInBzip2) {
  // The first opcode takes red from 0 to 255 and the second repeats that pixel once, giving two
  // red pixels.
  Bytes plain = Qoi(2, 1, {0xB0, 0x40});
  Bytes wrapped = Bzip2Wrap(plain);
  int32_t w, h;
  uint8_t* out = QOI_Decode(wrapped.data(), wrapped.size(), &w, &h);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 2), (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF}));
  Image_FreePixels(out);
  Bytes damaged = wrapped;
  // The middle byte lies past the 12-byte wrapper header, so the damage hits the bzip2 stream
  // while the sizes stay intact.
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_EQ(QOI_Decode(damaged.data(), damaged.size(), &w, &h), nullptr);
  // An unwrapped size far beyond what the pixels can need is refused before allocating.
  Bytes greedy = wrapped;
  // The size is little-endian and its top byte is 0, so it now claims 0x00FFFFFF bytes for a 2 x 1
  // image.
  greedy[8] = greedy[9] = greedy[10] = 0xFF;
  EXPECT_EQ(QOI_Decode(greedy.data(), greedy.size(), &w, &h), nullptr);
}

TEST_F(ImageDecode, GifTransparencyAndBleed) {
  int32_t w, h;
  Bytes opaque = TwoPixelGif(false);
  uint8_t* out = ReadGIF(opaque.data(), opaque.size(), &w, &h, false);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 2), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00}));
  Image_FreePixels(out);
  Bytes clear = TwoPixelGif(true);
  out = ReadGIF(clear.data(), clear.size(), &w, &h, false);
  ASSERT_NE(out, nullptr);
  // Without the last argument the transparent pixel keeps its palette green and only its alpha
  // drops to 0. With it, the colour changes as well, but alpha is still 0.
  EXPECT_EQ(Words(out, 2)[1], 0x0000FF00u);
  Image_FreePixels(out);
  out = ReadGIF(clear.data(), clear.size(), &w, &h, true);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 2)[1], 0x000000FFu);  // takes the red of its opaque neighbour
  Image_FreePixels(out);
  EXPECT_TRUE(GIF_GetSize(clear.data(), clear.size(), &w, &h));
  EXPECT_EQ(w, 2);
}

TEST_F(ImageDecode, GifRefusals) {
  Bytes cut = TwoPixelGif(false);
  // These six bytes are the LZW code size, the data block and its terminator, and the trailer, so
  // the file ends right after the image descriptor.
  cut.erase(cut.end() - 6, cut.end());  // its last six bytes gone
  Bytes huge = TwoPixelGif(false);
  huge[6] = huge[7] = 0xFF;  // a 65535-wide screen
  Bytes hugeImage = TwoPixelGif(false);
  // Offset 19 is the descriptor's marker byte, followed by left and top, so width is at 5 and
  // height at 7. The screen still says 2 x 1, so the frame's own size has to be checked too.
  hugeImage[19 + 5] = hugeImage[19 + 6] = 0xFF;  // the image descriptor's width
  hugeImage[19 + 7] = hugeImage[19 + 8] = 0xFF;
  for (const Bytes* b : {&cut, &huge, &hugeImage}) {
    int32_t w, h;
    EXPECT_EQ(ReadGIF(b->data(), b->size(), &w, &h, true), nullptr);
  }
}

TEST_F(ImageDecode, JpegGreyAndDamage) {
  Bytes jpeg = EncodeJpegGrey(16, 8, 0x80);
  int32_t w, h;
  EXPECT_TRUE(JPEG_GetSize(jpeg.data(), jpeg.size(), &w, &h));
  EXPECT_EQ(w, 16);
  uint8_t* out = ReadJPEG(jpeg.data(), jpeg.size(), &w, &h);
  ASSERT_NE(out, nullptr);
  // JPEG is lossy, so the grey level may be off by 2, but the three channels must agree exactly
  // and alpha must be opaque.
  for (uint32_t word : Words(out, 16 * 8)) {
    const int r = word & 0xFF, g = word >> 8 & 0xFF, b = word >> 16 & 0xFF;
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_NEAR(r, 0x80, 2);
    EXPECT_EQ(word >> 24, 255u);
  }
  Image_FreePixels(out);
  // Cut data ends the image early but never hangs or reads past the end.
  Bytes cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  out = ReadJPEG(cut.data(), cut.size(), &w, &h);
  Image_FreePixels(out);
  Bytes garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
  EXPECT_EQ(ReadJPEG(garbage.data(), garbage.size(), &w, &h), nullptr);
  EXPECT_NE(console.Text().find("ReadJPEG :: "), std::string::npos);
}

TEST_F(ImageDecode, DdsHeaders) {
  auto dds = [](const char* fourCC, uint32_t dxgi) {
    // 160 bytes cover the 128-byte DDS header and the 20-byte extension that follows it for DX10,
    // whose first word at offset 128 is the DXGI format.
    Bytes d(160, 0);
    std::memcpy(d.data(), "DDS ", 4);
    // Pairs of byte offset and value. Height (offset 12) comes before width (16), then the mip
    // count at 28. The 7 and 9 at offsets 32 and 36 sit in words the DDS header reserves.
    const uint32_t words[][2] = {{4, 124}, {12, 32}, {16, 64}, {28, 3}, {76, 32}, {80, 4}, {32, 7}, {36, 9}};
    for (auto& wv : words) std::memcpy(d.data() + wv[0], &wv[1], 4);
    std::memcpy(d.data() + 84, fourCC, 4);
    std::memcpy(d.data() + 128, &dxgi, 4);
    return d;
  };
  struct Case {
    const char* fourCC;
    uint32_t dxgi;
    bool ok;
    int32_t format;
  } cases[] = {{"DXT5", 0, true, 5}, {"DX10", 98, true, 16}, {"DX10", 71, true, -1},
               {"\xFF\xFF\xFF\xFF", 0, true, 17}, {"DXT1", 0, false, -1}};
  for (const Case& c : cases) {
    Bytes d = dds(c.fourCC, c.dxgi);
    int32_t w = 0, h = 0, mips = 0, format = -1;
    uint32_t e1 = 0, e2 = 0;
    EXPECT_EQ(DDS_GetInfo(d.data(), d.size(), &w, &h, &mips, &format, &e1, &e2), c.ok) << c.fourCC;
    // The return value and the format are separate answers: DX10 with 71 is accepted but yields
    // format -1, whereas DXT1 is refused outright and its outputs are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(format, c.format) << c.fourCC;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(mips, 3);
    // For format 17 the two reserved words come back as the extra values: 7 * 10 + 9 = 79.
    if (c.format == 17) { EXPECT_EQ(e1 * 10 + e2, 79u); }
  }
  Bytes shortFile = dds("DXT5", 0);
  // 100 bytes is less than the 128-byte header.
  shortFile.resize(100);
  int32_t w, h, m, f;
  EXPECT_FALSE(DDS_GetInfo(shortFile.data(), shortFile.size(), &w, &h, &m, &f, nullptr, nullptr));
}

TEST_F(ImageDecode, WritePngFileIntoTheSaveArea) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/spd_png_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  LoadSave_Reset();
  LoadSave_SetSaveDirectory((std::string(dir) + "/").c_str());
  const std::vector<uint32_t> px = {0xFF0000FF, 0xFF00FF00};
  // Nothing here creates the shots directory, so the write has to succeed without it being there
  // beforehand.
  ASSERT_TRUE(write_png_file("shots/two.png", reinterpret_cast<const uint8_t*>(px.data()), 2, 1));
  uint32_t size = 0;
  uint8_t* file = LoadSave_ReadSaveFile("shots/two.png", &size);
  ASSERT_NE(file, nullptr);
  int32_t w, h;
  uint8_t* out = PNG_Decode(file, size, &w, &h, false);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Words(out, 2), px);
  Image_FreePixels(out);
  // The file bytes and the decoded pixels have different release functions: MemoryManager::Free
  // for what LoadSave returned, Image_FreePixels for the pixels.
  MemoryManager::Free(file);
  LoadSave_DeleteSaveFile("shots/two.png");
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

// Where a decode callback leaves its outcome for the waiting test. The lock guards the other
// fields, and calls tells the waiter that the callback has run.
struct AsyncResult {
  std::mutex lock;
  std::condition_variable done;
  int calls = 0;
  int32_t w = 0, h = 0;
  uint32_t first = 0;
};

// The callback takes ownership of the pixels and must free them, so it keeps just the first one.
// px is null when decoding failed, and first then stays 0.
void OnDecoded(uint8_t* px, int32_t w, int32_t h, void* user) {
  AsyncResult* r = static_cast<AsyncResult*>(user);
  std::lock_guard<std::mutex> g(r->lock);
  r->w = w;
  r->h = h;
  if (px != nullptr) {
    std::memcpy(&r->first, px, 4);
    Image_FreePixels(px);
  }
  // Counted after the other fields and under the same lock, so a waiter that sees 1 also sees the
  // sizes and the first pixel.
  ++r->calls;
  r->done.notify_all();
}

TEST_F(ImageDecode, AsynchronousLaunchersCallBackOnAWorker) {
  JobManager::Start(4);
  Bytes png = EncodePng({0xFF0000FF}, 1, 1);
  Bytes qoi = Qoi(1, 1, {0xB0});
  Bytes gif = TwoPixelGif(false);
  Bytes jpeg = EncodeJpegGrey(8, 8, 10);
  // The leading bytes say PNG but the rest is wrong. The launch is still expected to return true,
  // and the failure arrives later through the callback as -1 x -1.
  Bytes bad = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
  AsyncResult results[5];
  // The source buffers and results are locals that the jobs and callbacks point into. These checks
  // use EXPECT because an ASSERT would return from the test and destroy them while jobs are still
  // running.
  EXPECT_TRUE(PNG_LoadImageAsync(png.data(), png.size(), OnDecoded, &results[0], -1, true));
  EXPECT_TRUE(QOI_DecodeAsync(qoi.data(), qoi.size(), OnDecoded, &results[1], -1, false));
  EXPECT_TRUE(GIF_LoadImageAsync(gif.data(), gif.size(), OnDecoded, &results[2], -1, false));
  EXPECT_TRUE(JPEG_LoadImageAsync(jpeg.data(), jpeg.size(), OnDecoded, &results[3], -1, false));
  EXPECT_TRUE(PNG_LoadImageAsync(bad.data(), bad.size(), OnDecoded, &results[4], -1, false));
  // A null buffer is refused at the call itself. No callback may follow, as OnDecoded would then
  // dereference the null user pointer.
  EXPECT_FALSE(PNG_LoadImageAsync(nullptr, 4, OnDecoded, nullptr, -1, false));
  for (AsyncResult& r : results) {
    std::unique_lock<std::mutex> g(r.lock);
    // The predicate covers a callback that finished before the wait began, whose notification
    // would otherwise be missed.
    r.done.wait(g, [&] { return r.calls == 1; });
  }
  EXPECT_EQ(results[0].first, 0xFF0000FFu);
  EXPECT_EQ(results[1].first, 0xFF0000FFu);
  EXPECT_EQ(results[2].w, 2);
  EXPECT_EQ(results[3].w, 8);
  EXPECT_EQ(results[4].w, -1);
  EXPECT_EQ(results[4].h, -1);
  JobManager::Stop();
}

}  // namespace
