// Bitmaps: BMP-shaped blocks, loaders, and the 32-bit bitmap's operations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/TBitmap.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// A 32-bit TBitmap of the words (little-endian bytes).
TBitmap* Make32(int32_t w, int32_t h, const std::vector<uint32_t>& words) {
  // The loader can go at once: the bitmap it hands out is separate, and the caller must delete it.
  BitmapLoader* loader = BitmapLoader::CreateFromPixels(words.data(), w, h);
  TBitmap* b = loader->GetBitmap(0);
  delete loader;
  return b;
}

uint32_t At(const CBitmap32& b, int x, int y) { return b.Pixels()[y * b.GetWidth() + x]; }

TEST(TBitmap, PitchPerFormat) {
  // Slot 0 is unused. For 12 pixels, format 1 puts eight in a byte (12 / 8 = 1) and format 2 two
  // in a byte (6); the rest take 1, 2, 2, 3 and 4 bytes per pixel. The 6 shows that rows are not
  // padded to 4 bytes. An unknown format such as 99 counts as 4 bytes per pixel.
  const int32_t expected[] = {0, 12 / 8, 12 / 2, 12, 24, 24, 36, 48};
  for (int32_t f = 1; f <= 7; ++f) EXPECT_EQ(Bitmap_Pitch(f, 12), expected[f]) << f;
  EXPECT_EQ(Bitmap_Pitch(99, 12), 48);
}

TEST(TBitmap, LockAllocatesAZeroedBlockAndCountsChanges) {
  TBitmap* b = TBitmap::Create();
  EXPECT_EQ(b->ChangeCount(), -1);
  b->SetWidth(3);
  b->SetHeight(2);
  uint8_t* row = nullptr;
  int32_t pitch = 0;
  uint8_t* px = b->Lock(1, &row, &pitch);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(pitch, 12);
  EXPECT_EQ(row, px + 12);
  // 52 bytes come before the pixels, then 2 rows of 3 x 4 bytes, 24 in all; px[23] is the last of
  // them.
  EXPECT_EQ(b->BlockSize(), 52 + 24);
  EXPECT_EQ(px[23], 0);
  EXPECT_EQ(b->ChangeCount(), 1);
  delete b;
}

TEST(TBitmap, CopyTakesFormatFromTheBitDepth) {
  TBitmap* a = Make32(2, 1, {0x11223344, 0x55667788});
  TBitmap* b = TBitmap::Create();
  b->CopyFrom(a);
  EXPECT_EQ(b->GetWidth(), 2);
  EXPECT_EQ(b->GetFormat(), kBitmap32);
  EXPECT_EQ(std::memcmp(b->Block(), a->Block(), a->BlockSize()), 0);
  delete a;
  delete b;
}

TEST(TBitmap, AttachRefusesAHeaderLargerThanItsBlock) {
  // 60 bytes leave 8 for pixels after the offset of 52, while a 100 x 100 image needs over a
  // thousand even at one bit per pixel. The refused bitmap must stay without a block.
  uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(60, __FILE__, __LINE__, true));
  const int32_t offset = 52, w = 100, h = 100;
  std::memcpy(block + 8, &offset, 4);
  std::memcpy(block + 16, &w, 4);
  std::memcpy(block + 20, &h, 4);
  TBitmap* b = TBitmap::Create();
  EXPECT_FALSE(b->AttachBlock(block, 60));
  EXPECT_EQ(b->Block(), nullptr);
  delete b;
}

TEST(BitmapLoader, OneImage) {
  const uint32_t px[2] = {1, 2};
  BitmapLoader* l = BitmapLoader::CreateFromPixels(px, 2, 1);
  EXPECT_FALSE(l->IsAnimation());
  EXPECT_EQ(l->GetCount(), 1);
  EXPECT_EQ(l->GetBitmap(1), nullptr);
  TBitmap* b = l->GetBitmap(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BlockSize(), 52 + 8);
  delete b;
  delete l;
  EXPECT_EQ(BitmapLoader::CreateFromPixels(px, 0, 1), nullptr);
}

TEST(CBitmap32, SizeAndColourConstructor) {
  // Sizes below 1 become 1. The colour's low and third bytes change places and alpha is full:
  // 0x332211 becomes 0xFF112233.
  CBitmap32 b(0, -5, 0x00332211);
  EXPECT_EQ(b.GetWidth(), 1);
  EXPECT_EQ(b.GetHeight(), 1);
  EXPECT_EQ(At(b, 0, 0), 0xFF112233u);
}

TEST(CBitmap32, ConvertDropsAlphaKeepAlphaKeepsIt) {
  TBitmap* t = Make32(1, 1, {0x10203040});
  CBitmap32 opaque(t, false, false, false);
  CBitmap32 kept(t, false, false, true);
  EXPECT_EQ(At(opaque, 0, 0), 0xFF203040u);
  EXPECT_EQ(At(kept, 0, 0), 0x10203040u);
  delete t;
  CBitmap32 none(nullptr, false, false, false);
  EXPECT_FALSE(none.IsValid());
}

TEST(CBitmap32, BackgroundRemovalAndBleed) {
  const uint32_t key = 0x00FF00FF, red = 0x000000FF, blue = 0x00FF0000;
  // Row 0: red, key, blue; row 1 (the key comes from its first pixel): key, key, key.
  TBitmap* t = Make32(3, 2, {red, key, blue, key, key, key});
  CBitmap32 b(t, true, false, false);
  EXPECT_EQ(At(b, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(At(b, 1, 0), 0x000000FFu);  // transparent, red from its left neighbour
  EXPECT_EQ(At(b, 2, 0), 0xFFFF0000u);
  EXPECT_EQ(At(b, 0, 1), 0x000000FFu);  // bled from above
  delete t;

  TBitmap* all = Make32(2, 1, {key, key});
  CBitmap32 clear(all, true, false, false);
  // With no opaque pixel to take a colour from, the key colour stays, and its alpha is 0.
  EXPECT_EQ(At(clear, 0, 0), key);
  EXPECT_EQ(At(clear, 1, 0), key);
  delete all;
}

TEST(CBitmap32, SmoothingLowersAlphaPerTransparentNeighbour) {
  // A 3x3 block whose centre is opaque and whose key is every other pixel: the
  // centre has 8 transparent neighbours and stops at 31.
  const uint32_t key = 0x00000000, c = 0x00808080;
  TBitmap* t = Make32(3, 3, {key, key, key, key, c, key, key, key, key});
  CBitmap32 b(t, true, true, false);
  // Each transparent neighbour takes 32: 255 - 7 x 32 = 31, and an eighth step would go below
  // zero.
  EXPECT_EQ(At(b, 1, 1) >> 24, 31u);
  delete t;
  // One transparent neighbour: 255 - 32.
  TBitmap* t2 = Make32(2, 2, {c, c, key, c});
  CBitmap32 b2(t2, true, true, false);
  EXPECT_EQ(At(b2, 0, 0) >> 24, 223u);
  delete t2;
}

TEST(CBitmap32, OpaqueBoundsCropResizeAndMask) {
  CBitmap32 b(4, 3, 0xFFFFFF);
  float l, t, r, bt;
  b.GetOpaqueBounds(&l, &t, &r, &bt);
  // The bounds are inclusive, so a 4 x 3 opaque image ends at 3 and 2; once every alpha is
  // cleared, all four are 0.
  EXPECT_EQ(r, 3.0f);
  EXPECT_EQ(bt, 2.0f);
  for (int i = 0; i < 12; ++i) b.Pixels()[i] &= 0xFFFFFF;
  b.GetOpaqueBounds(&l, &t, &r, &bt);
  EXPECT_EQ(l + t + r + bt, 0.0f);

  CBitmap32 strip(4, 1, 0);
  for (int i = 0; i < 4; ++i) strip.Pixels()[i] = 0xFF000000u | i;
  CBitmap32 crop(strip, 1, 0, 2, 1);
  EXPECT_EQ(At(crop, 0, 0) & 0xFF, 1u);
  // Columns 3 and 4 are asked for but the strip ends at 3; the result is invalid, not cut to fit.
  CBitmap32 outside(strip, 3, 0, 2, 1);
  EXPECT_FALSE(outside.IsValid());
  strip.Resize(2, 1);
  // Halving keeps columns 0 and 2 and does not average neighbours.
  EXPECT_EQ(At(strip, 0, 0) & 0xFF, 0u);
  EXPECT_EQ(At(strip, 1, 0) & 0xFF, 2u);

  CBitmap32 white(1, 1, 0xFFFFFF), black(1, 1, 0), target(1, 1, 0x123456);
  // The mask's colour becomes the alpha: white gives 255, black 0.
  target.SetAlphaFromBitmap(&white);
  EXPECT_EQ(At(target, 0, 0) >> 24, 255u);
  target.SetAlphaFromBitmap(&black);
  EXPECT_EQ(At(target, 0, 0) >> 24, 0u);
}

TEST(CBitmap32, ToBitmapKeepsTheWords) {
  CBitmap32 b(2, 1, 0x112233);
  TBitmap* t = b.ToBitmap();
  ASSERT_NE(t, nullptr);
  // b holds 0xFF332211. Reading it back with alpha kept must not swap the colour bytes a second
  // time.
  CBitmap32 back(t, false, false, true);
  EXPECT_EQ(At(back, 1, 0), At(b, 1, 0));
  delete t;
}

}  // namespace
