// Frame operations on sprites made at run time: assigning, merging, frames from
// surfaces, alpha from another sprite, and frames saved as PNG files.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"

namespace {

using rtest::RGBA;

// Fixture for the frame tests. Each test starts with an empty texture table, interpolation off and
// a black target, so pixels can be compared exactly, and script errors arrive as C++ exceptions. A
// test may call GameDataLike once: a second call would overwrite entry_ while the first sprite
// still points to it.
class SpriteEdit : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(RGBA(0, 0, 0));
    savedError_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  // The order matters: surface targets are popped and the queued vertices flushed while the
  // textures still exist. Only then are sprites, surfaces and pages freed, before the base class
  // takes down the renderer.
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    g_pErrorShowOrThrow = savedError_;
    RendererTest::TearDown();
  }
  // Runs f and gives the message of the script error it raised, or an empty string if it raised
  // none. Other exceptions pass through and fail the test.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  static int32_t Solid(int32_t w, int32_t h, int32_t frames, uint32_t colour) {
    return spritetest::MakeSprite(w, h, frames, 0, 0, [=](int32_t, int32_t, int32_t) { return colour; });
  }
  // A sprite whose one frame is a page entry it does not own, as the game data's are.
  int32_t GameDataLike(uint32_t colour) {
    std::vector<uint32_t> pixels(16, colour);
    // The fourth argument is the byte size of the whole image, not of a row: 4 * 4 pixels of 4
    // bytes are 64.
    page_ = GR_Texture_CreateFromMemory(4, 4, pixels.data(), 64, 6);
    entry_ = TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page_)};
    auto* s = new CSprite();
    // The sprite points at the fixture's own member, so tests clear this list before they end;
    // otherwise TearDown would free sprites still holding a pointer to memory that is not on the
    // heap.
    s->entries = {&entry_};
    s->frameCount = 1;
    s->width = s->height = 4;
    // Box edges are inclusive: a width of 4 ends at column 3.
    s->bboxRight = s->bboxBottom = 3;
    s->fromGameData = true;
    return Sprite_Add(s, "spr_data");
  }
  TErrorShowOrThrow savedError_ = nullptr;
  TexturePageEntry entry_{};
  int32_t page_ = -1;
};

TEST_F(SpriteEdit, AssignCopiesFramesOrSharesTheGameDataOnes) {
  // Column 0 is clear in both frames, which is why the box is expected to start at column 1. Frame
  // 0 is red and frame 1 blue, so a drawn pixel tells which frame was used.
  const int32_t red = spritetest::MakeSprite(3, 2, 2, 1, 1, [](int32_t f, int32_t x, int32_t) {
    return x == 0 ? 0u : f == 0 ? RGBA(255, 0, 0) : RGBA(0, 0, 255);
  });
  auto* nine = new CNineSliceData();
  nine->left = 1;
  nine->tileModes[4] = 2;
  Sprite_Get(red)->SetNineSlice(nine);
  const int32_t dest = Solid(8, 8, 1, RGBA(0, 255, 0));
  // The pointer is kept, not the text: the check below compares addresses, so the slot must keep
  // its very name string through the assignment.
  const char* destName = Sprite_Get(dest)->name;
  ASSERT_TRUE(Sprite_Assign(dest, red));
  // This pointer is used again after the second assignment below, so it relies on Sprite_Assign
  // refilling the sprite object in place rather than replacing it.
  CSprite* d = Sprite_Get(dest);
  EXPECT_EQ(d->index, dest);
  EXPECT_EQ(d->name, destName);
  EXPECT_EQ(d->frameCount, 2);
  EXPECT_EQ(d->width, 3);
  EXPECT_EQ(d->xorigin, 1);
  EXPECT_EQ(d->bboxLeft, 1);
  ASSERT_EQ(d->bitmaps.size(), 2u);
  // Bitmaps and nine-slice data must be new objects with equal contents; shared ones would dangle
  // once the source is deleted.
  EXPECT_NE(d->bitmaps[0], Sprite_Get(red)->bitmaps[0]);
  ASSERT_NE(d->nineSlice, nullptr);
  EXPECT_NE(d->nineSlice, nine);
  EXPECT_EQ(d->nineSlice->left, 1);
  EXPECT_EQ(d->nineSlice->tileModes[4], 2);
  // The copy draws from its own pages, even once the source is gone.
  ASSERT_TRUE(Sprite_Delete(red));
  // With the origin at (1, 1) the frame's top-left lands on (10, 10). Its clear column 0 leaves
  // that pixel black, and column 1 shows the blue of frame 1.
  d->DrawSimple(1, 11, 11);
  auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 11, 10), RGBA(0, 0, 255));

  // Frames of the game data are shared, not copied.
  const int32_t data = GameDataLike(RGBA(255, 255, 0));
  ASSERT_TRUE(Sprite_Assign(dest, data));
  EXPECT_EQ(d->entries.size(), 1u);
  // The same entry object is shared, so the destination must not own it, and the bitmaps of its
  // earlier frames must be gone.
  EXPECT_EQ(d->entries[0], &entry_);
  EXPECT_FALSE(d->ownsEntries);
  EXPECT_TRUE(d->bitmaps.empty());
  EXPECT_TRUE(d->IsFromGameData());

  // An emptied slot inside the table is made again; a missing source or slot is refused.
  ASSERT_TRUE(Sprite_Delete(dest));
  ASSERT_TRUE(Sprite_Assign(dest, data));
  ASSERT_NE(Sprite_Get(dest), nullptr);
  // The old name went with the deleted sprite, so the remade one is named after its slot and can
  // be found by that name.
  EXPECT_STREQ(Sprite_GetName(dest), ("__newsprite" + std::to_string(dest)).c_str());
  EXPECT_EQ(Sprite_Find(Sprite_GetName(dest)), dest);
  // The source red was deleted above. The next call aims one past the last slot, showing that
  // assigning does not grow the table.
  EXPECT_FALSE(Sprite_Assign(dest, red));
  EXPECT_FALSE(Sprite_Assign(Sprite_Count(), data));
  EXPECT_FALSE(Sprite_Assign(-1, data));
  EXPECT_TRUE(Sprite_Assign(data, data));  // itself: nothing to do
  // Both sprites hold the address of entry_ by now, so both lists are emptied before TearDown.
  Sprite_Get(dest)->entries.clear();
  Sprite_Get(data)->entries.clear();
}

TEST_F(SpriteEdit, MergeAppendsScaledFramesAndRefusesGameDataDestinations) {
  const int32_t dest = Solid(4, 4, 1, RGBA(255, 0, 0));
  const int32_t src = Solid(2, 2, 2, RGBA(0, 255, 0));
  ASSERT_TRUE(Sprite_Merge(dest, src));
  CSprite* d = Sprite_Get(dest);
  EXPECT_EQ(d->frameCount, 3);
  // Bitmaps, page entries and masks must stay in step with the frame count: 1 + 2 gives 3 of each.
  ASSERT_EQ(d->bitmaps.size(), 3u);
  EXPECT_EQ(d->bitmaps[2]->GetWidth(), 4);  // scaled up to the destination's size
  EXPECT_EQ(d->entries.size(), 3u);
  EXPECT_EQ(d->masks.size(), 3u);
  d->DrawSimple(2, 10, 10);
  // Pixel (13, 13) is the last one of a 4 x 4 frame at (10, 10); a frame left at 2 x 2 would end
  // at (11, 11).
  auto px = Pixels();
  EXPECT_EQ(At(px, 13, 13), RGBA(0, 255, 0));
  // Merging a sprite into itself doubles its frames.
  ASSERT_TRUE(Sprite_Merge(dest, dest));
  // 3 + 3 frames. The source's count has to be taken before appending, since here it grows with
  // the destination.
  EXPECT_EQ(d->frameCount, 6);
  // An empty sprite takes the source's size.
  const int32_t empty = Sprite_AddEmpty();
  ASSERT_TRUE(Sprite_Merge(empty, src));
  EXPECT_EQ(Sprite_Get(empty)->width, 2);
  EXPECT_EQ(Sprite_Get(empty)->frameCount, 2);

  const int32_t data = GameDataLike(RGBA(0, 0, 255));
  EXPECT_EQ(ErrorOf([&] { Sprite_Merge(data, src); }),
            "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
  // The refusal comes before anything is appended, so the count is unchanged.
  EXPECT_EQ(Sprite_Get(data)->frameCount, 1);
  // Game-data frames merge into a sprite of our own by reading their page back.
  ASSERT_TRUE(Sprite_Merge(src, data));
  EXPECT_EQ(Sprite_Get(src)->frameCount, 3);
  // The source had 2 frames, so the merged one is at index 2. The page is 4 x 4 and the sprite 2 x
  // 2, but one solid colour survives the scaling.
  EXPECT_EQ(Sprite_Get(src)->bitmaps[2]->Pixels()[0], RGBA(0, 0, 255));
  // A missing source only returns false; a script error here would escape as an exception and fail
  // the test.
  EXPECT_FALSE(Sprite_Merge(dest, 999));
  Sprite_Get(data)->entries.clear();
}

TEST_F(SpriteEdit, AlphaFromSprite) {
  // An alpha of 200 rather than 255 lets the checks tell apart replacing, multiplying and taking
  // the smaller value.
  const int32_t dest = Solid(2, 2, 2, RGBA(255, 0, 0, 200));
  const int32_t white = Solid(2, 2, 1, RGBA(255, 255, 255));
  const int32_t grey = spritetest::MakeSprite(2, 2, 2, 0, 0, [](int32_t f, int32_t x, int32_t) {
    return f == 0 ? RGBA(30, 60, 90) : x == 0 ? RGBA(0, 0, 0) : RGBA(255, 255, 255);
  });
  ASSERT_TRUE(Sprite_SetAlphaFromSprite(dest, white));
  EXPECT_EQ(Sprite_Get(dest)->bitmaps[1]->Pixels()[0] >> 24, 200u);  // white keeps the alpha
  ASSERT_TRUE(Sprite_SetAlphaFromSprite(dest, grey));
  // The result is the mean itself, not a product: 200 * 60 / 255 would be about 47. Together with
  // white giving 200 and black giving 0, this matches the smaller of the old alpha and the mean.
  EXPECT_EQ(Sprite_Get(dest)->bitmaps[0]->Pixels()[0] >> 24, 60u);  // the mean of 30, 60 and 90
  EXPECT_EQ(Sprite_Get(dest)->bitmaps[1]->Pixels()[0] >> 24, 0u);   // black makes it clear
  EXPECT_EQ(Sprite_Get(dest)->bitmaps[1]->Pixels()[1] >> 24, 200u);
  // The low 24 bits still hold plain red: only the alpha byte changes.
  EXPECT_EQ(Sprite_Get(dest)->bitmaps[1]->Pixels()[1] & 0xFFFFFF, 0xFFu);
  // The pages follow.
  Sprite_Get(dest)->DrawSimple(1, 10, 10);
  auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 0, 0));
  // Alpha 200 blends red over the black target, so the test asks only that something shows.
  EXPECT_NE(At(px, 11, 10), RGBA(0, 0, 0));

  const int32_t data = GameDataLike(RGBA(0, 0, 255));
  EXPECT_EQ(ErrorOf([&] { Sprite_SetAlphaFromSprite(data, white); }),
            "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
  EXPECT_EQ(ErrorOf([&] { Sprite_SetAlphaFromSprite(dest, data); }),
            "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
  // A source without frames changes nothing and raises nothing.
  EXPECT_FALSE(Sprite_SetAlphaFromSprite(dest, Sprite_AddEmpty()));
  EXPECT_FALSE(Sprite_SetAlphaFromSprite(dest, 999));
  Sprite_Get(data)->entries.clear();
}

TEST_F(SpriteEdit, FramesFromSurfaces) {
  const int32_t surf = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_GE(surf, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surf, -1));
  GR_Draw_Clear(RGBA(0, 0, 255));
  // Paints columns and rows 2 to 5 red, leaving a blue border 2 pixels wide.
  GR_Draw_RectangleColor(2, 2, 5, 5, RGBA(255, 0, 0), RGBA(255, 0, 0), RGBA(255, 0, 0), RGBA(255, 0, 0), false);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  GR_D3D_FlushBatch();

  // The rectangle is exactly the red block, so the first pixel must be red; a position off by one
  // would pick up blue.
  const int32_t s = Sprite_CreateFromSurface(surf, 2, 2, 4, 4, false, false, 1, 2);
  ASSERT_GE(s, 0);
  CSprite* sp = Sprite_Get(s);
  EXPECT_EQ(sp->frameCount, 1);
  EXPECT_EQ(sp->width, 4);
  EXPECT_EQ(sp->yorigin, 2);
  EXPECT_FALSE(sp->preload);
  EXPECT_EQ(sp->maskKind, kSpriteMaskPrecise);
  ASSERT_EQ(sp->bitmaps.size(), 1u);
  EXPECT_EQ(sp->bitmaps[0]->Pixels()[0], RGBA(255, 0, 0));
  // A second frame: the whole surface, scaled down to the sprite's 4 x 4.
  ASSERT_TRUE(Sprite_AddFromSurface(s, surf, 0, 0, 8, 8, false, false));
  EXPECT_EQ(sp->frameCount, 2);
  EXPECT_EQ(sp->bitmaps[1]->GetWidth(), 4);
  EXPECT_EQ(sp->bitmaps[1]->Pixels()[0], RGBA(0, 0, 255));
  // Index 5 is column 1 of row 1 in a 4 pixel wide frame. At half size it covers surface pixels 2
  // and 3 each way, which are red, while index 0 covers the blue corner.
  EXPECT_EQ(sp->bitmaps[1]->Pixels()[5], RGBA(255, 0, 0));
  sp->DrawSimple(1, 21, 22);
  const auto px = Pixels();
  EXPECT_EQ(At(px, 20, 20), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 21, 21), RGBA(255, 0, 0));

  // Removing the background clears the bottom-left colour.
  const int32_t keyed = Sprite_CreateFromSurface(surf, 0, 0, 8, 8, true, false, 0, 0);
  EXPECT_EQ(Sprite_Get(keyed)->bitmaps[0]->Pixels()[0] >> 24, 0u);
  // The bottom-left pixel is blue, so the whole border turns clear and the box shrinks to the red
  // block.
  EXPECT_EQ(Sprite_Get(keyed)->bboxLeft, 2);

  // Empty rectangles give no sprite; one that leaves the surface an empty sprite.
  EXPECT_EQ(Sprite_CreateFromSurface(surf, 0, 0, 0, 4, false, false, 0, 0), -1);
  // 6 + 4 goes past the surface's 8 pixels: a slot is taken, but the sprite has no frame.
  const int32_t outside = Sprite_CreateFromSurface(surf, 6, 6, 4, 4, false, false, 0, 0);
  ASSERT_GE(outside, 0);
  EXPECT_EQ(Sprite_Get(outside)->frameCount, 0);
  // An unknown surface also yields an empty sprite, in the next slot, unlike the zero width above,
  // which gives -1.
  EXPECT_EQ(Sprite_CreateFromSurface(12345, 0, 0, 4, 4, false, false, 0, 0), outside + 1);
  EXPECT_FALSE(Sprite_AddFromSurface(outside, surf, 0, 0, 4, 4, false, false));  // no frame bitmaps
  EXPECT_FALSE(Sprite_AddFromSurface(s, surf, -1, 0, 4, 4, false, false));
  EXPECT_FALSE(Sprite_AddFromSurface(s, 12345, 0, 0, 4, 4, false, false));
  // None of the refused additions changed the frame count.
  EXPECT_EQ(sp->frameCount, 2);
  // Another format cannot be read.
  const int32_t floats = GR_Surface_Create(4, 4, -1, 10);
  EXPECT_EQ(Sprite_BitmapFromSurface(floats, 0, 0, 4, 4), nullptr);
}

TEST_F(SpriteEdit, FramesSavedAsPng) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_sprite_save";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  LoadSave_SetSaveDirectory((dir.string() + "/").c_str());
  // Decodes a saved file into device words and sets its size. The result stays empty if decoding
  // fails, so the size checks after each load catch that before any pixel is read.
  auto load = [&](const char* name, int32_t* w, int32_t* h) {
    std::ifstream in((dir / name).string(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> out;
    uint8_t* px = Image_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), w, h, false);
    if (px != nullptr) {
      out.assign(reinterpret_cast<uint32_t*>(px), reinterpret_cast<uint32_t*>(px) + size_t(*w) * *h);
      MM_FREE(px);
    }
    return out;
  };
  const int32_t s = spritetest::MakeSprite(16, 16, 3, 0, 0, [](int32_t f, int32_t x, int32_t) {
    return x == 0 ? 0u : f == 0 ? RGBA(255, 0, 0) : f == 1 ? RGBA(0, 255, 0, 128) : RGBA(0, 0, 255);
  });
  ASSERT_TRUE(Sprite_SaveFrame(s, 1, "one.png"));
  int32_t w = 0, h = 0;
  auto px = load("one.png", &w, &h);
  ASSERT_EQ(px.size(), 256u);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(px[0], 0u);
  // Green stays 255 at alpha 128: the colour is saved without being multiplied by the alpha.
  EXPECT_EQ(px[1], RGBA(0, 255, 0, 128));

  ASSERT_TRUE(Sprite_SaveStrip(s, "strip.png"));
  px = load("strip.png", &w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 16);
  ASSERT_EQ(px.size(), 48u * 16u);
  EXPECT_EQ(px[1], RGBA(255, 0, 0));
  // Frames lie side by side, 16 pixels each: x = 33 is 2 * 16 + 1, column 1 of frame 2, and x = 32
  // is its clear column 0.
  EXPECT_EQ(px[33], RGBA(0, 0, 255));
  EXPECT_EQ(px[32], 0u);

  // Frames of the game data are read back from their page.
  const int32_t data = GameDataLike(RGBA(10, 20, 30));
  ASSERT_TRUE(Sprite_SaveFrame(data, 0, "data.png"));
  px = load("data.png", &w, &h);
  ASSERT_EQ(px.size(), 16u);
  EXPECT_EQ(px[5], RGBA(10, 20, 30));

  // Frames out of range, missing sprites and other kinds write nothing.
  {
    // The console records within this block alone, so the text must be exactly the two messages of
    // these calls. Frame 3 is one past the last of 3.
    test_common::RecordingConsole console;
    EXPECT_FALSE(Sprite_SaveFrame(s, 3, "bad.png"));
    EXPECT_FALSE(Sprite_SaveFrame(s, -1, "bad.png"));
    EXPECT_EQ(console.Text(),
              "sprite_save() failed - no bitmap data available\nsprite_save() failed - no bitmap data available\n");
  }
  EXPECT_FALSE(Sprite_SaveFrame(999, 0, "bad.png"));
  EXPECT_FALSE(Sprite_SaveFrame(s, 0, nullptr));
  EXPECT_FALSE(Sprite_SaveStrip(Sprite_AddEmpty(), "bad.png"));
  Sprite_Get(s)->kind = kSpriteKindVector;
  EXPECT_FALSE(Sprite_SaveStrip(s, "bad.png"));
  // The kind is put back so that the next refusal is due to the missing bitmap and not to the
  // kind.
  Sprite_Get(s)->kind = kSpriteKindBitmap;
  // A frame whose bitmap is missing stops the strip.
  {
    test_common::RecordingConsole console;
    delete Sprite_Get(s)->bitmaps[2];
    // Cleared after the delete, so that freeing the sprite does not delete the bitmap again.
    Sprite_Get(s)->bitmaps[2] = nullptr;
    EXPECT_FALSE(Sprite_SaveStrip(s, "bad.png"));
    EXPECT_EQ(console.Text(), "sprite_save_strip() failed - Missing bitmap data\n");
  }
  // Each refused save above used this name, so not even a partial file may be left.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
  Sprite_Get(data)->entries.clear();
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

// A sprite whose frames live only on texture pages (no frame bitmaps): the
// automatic box and the precise mask come from the pixels read back.
TEST_F(SpriteEdit, PreciseMaskOfASpriteWithoutBitmapsReadsItsPages) {
  // 8 x 8, opaque in columns 2..5 of rows 1..6 except (3, 3).
  std::vector<uint32_t> pixels(64, 0);
  for (int32_t y = 1; y <= 6; ++y)
    for (int32_t x = 2; x <= 5; ++x) pixels[static_cast<size_t>(y * 8 + x)] = (x == 3 && y == 3) ? 0u : 0xFFFFFFFFu;
  auto* s = new CSprite();
  s->pages = {GR_Texture_CreateFromMemory(8, 8, pixels.data(), 256, 6)};
  s->frameCount = 1;
  s->width = s->height = 8;
  // The box starts as the whole frame, so the tighter one expected below can only come from the
  // pixels.
  s->bboxRight = s->bboxBottom = 7;
  const int32_t index = Sprite_Add(s, "spr_paged");
  ASSERT_TRUE(s->bitmaps.empty());
  const float none[4] = {0, 0, 0, 0};
  // Mode 0 works the box out from the opaque pixels; the all-zero rectangle passed along is not
  // used for it.
  s->SetCollisionMask(true, 0, none, kFigurePrecise, 0);
  EXPECT_EQ(s->bboxLeft, 2);
  EXPECT_EQ(s->bboxTop, 1);
  EXPECT_EQ(s->bboxRight, 5);
  EXPECT_EQ(s->bboxBottom, 6);
  ASSERT_NE(s->GetMaskData(0), nullptr);
  EXPECT_TRUE(s->bitmaps.empty()) << "the read-back bitmaps are for the one call";
  // The automatic box mode reads the pages too.
  s->SetBoundingBoxMode(1);
  // Mode 1 takes the whole frame, which also undoes the tight box, so mode 0 has to read the page
  // again to restore it.
  EXPECT_EQ(s->bboxRight, 7);
  s->SetBoundingBoxMode(0);
  EXPECT_EQ(s->bboxLeft, 2);
  EXPECT_EQ(s->bboxTop, 1);
  EXPECT_EQ(s->bboxRight, 5);
  EXPECT_EQ(s->bboxBottom, 6);
  EXPECT_TRUE(s->bitmaps.empty());
  s->SetCollisionMask(true, 0, none, kFigurePrecise, 0);
  // Collisions see the hole the box does not (the built-in stores the mask kind).
  s->maskKind = kSpriteMaskPrecise;
  // Kept because installing the sprite hooks is a global change, and put back at the end for other
  // tests.
  const auto savedMasks = g_CollisionMaskData;
  Sprite_InstallHooks();
  // The deleter detaches the instance before deleting it, also when the test leaves early.
  std::unique_ptr<CInstance, void (*)(CInstance*)> i(new CInstance(0, 0, 100000, -1, false), [](CInstance* p) {
    p->Detach();
    delete p;
  });
  i->m_spriteIndex = index;
  i->m_xscale = i->m_yscale = 1;
  // The instance's box must be current before the point tests, as it depends on the sprite,
  // position and scale just set.
  Collision_ComputeBoundingBox(i.get(), false);
  EXPECT_TRUE(Collision_InstancePoint(i.get(), 2.5f, 3.5f, true));
  // (3.5, 3.5) falls in pixel (3, 3), the hole, so the precise test misses; the same point with
  // precise off hits, as the box covers columns 2 to 5.
  EXPECT_FALSE(Collision_InstancePoint(i.get(), 3.5f, 3.5f, true));
  EXPECT_TRUE(Collision_InstancePoint(i.get(), 3.5f, 3.5f, false));
  g_CollisionMaskData = savedMasks;
}

}  // namespace
