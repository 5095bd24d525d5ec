// Sprites made at run time: from image bytes (frames side by side), copies of
// other sprites, and what the sprite built-ins read back.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Sprite.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tests/common/script_errors.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;

class SpriteRunTime : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(RGBA(0, 0, 0));
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
};

TEST_F(SpriteRunTime, StripsOfFramesFromImageBytes) {
  // An 8 x 2 strip of two frames: the first red with a transparent column, the second green.
  zrpack::RgbaImage im{8, 2, std::vector<uint32_t>(16, 0)};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x) im.pixels[y * 8 + x] = x == 0 ? 0u : x < 4 ? RGBA(255, 0, 0) : RGBA(0, 255, 0);
  std::vector<uint8_t> png;
  ASSERT_TRUE(zrpack::EncodePng(im, &png));
  const int32_t s = Sprite_AddFromImage(png.data(), png.size(), 2, false, false, 1, 1);
  ASSERT_GE(s, 0);
  CSprite* sp = Sprite_Get(s);
  EXPECT_EQ(sp->frameCount, 2);
  EXPECT_EQ(sp->width, 4);
  EXPECT_EQ(sp->height, 2);
  EXPECT_TRUE(sp->ownsEntries);
  EXPECT_EQ(sp->bboxLeft, 0);  // frame 1 is opaque everywhere
  EXPECT_EQ(sp->bboxRight, 3);
  ASSERT_EQ(sp->masks.size(), 2u);
  EXPECT_EQ(sp->masks[0][0], 0x70);  // column 0 of frame 0 is clear
  EXPECT_EQ(sp->masks[1][0], 0xF0);
  EXPECT_STREQ(Sprite_GetName(s), ("__newsprite" + std::to_string(s)).c_str());
  sp->DrawSimple(1, 11, 11);
  sp->DrawSimple(0, 21, 11);
  auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 20, 10), RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 21, 10), RGBA(255, 0, 0));
  // Bytes that are no image, or too few frames for the width.
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Sprite_AddFromImage(junk, sizeof junk, 1, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromImage(png.data(), png.size(), 0, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromImage(png.data(), png.size(), 9, false, false, 0, 0), -1);

  // A copy has its own frames and keeps the origin and masks.
  const int32_t copy = Sprite_Duplicate(s);
  ASSERT_GT(copy, s);
  CSprite* cp = Sprite_Get(copy);
  EXPECT_EQ(cp->xorigin, 1);
  EXPECT_NE(cp->bitmaps[0], sp->bitmaps[0]);
  EXPECT_EQ(cp->masks[0][0], 0x70);
  EXPECT_TRUE(Sprite_Delete(s));
  GR_Draw_Clear(RGBA(0, 0, 0));
  cp->DrawSimple(1, 11, 11);
  px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 255, 0));
  EXPECT_EQ(Sprite_Duplicate(s), -1);
}

TEST_F(SpriteRunTime, FilesFromTheGameFolderAndReplacing) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_sprite_files";
  std::filesystem::create_directories(dir);
  zrpack::RgbaImage im{2, 2, std::vector<uint32_t>(4, RGBA(0, 0, 255))};
  std::vector<uint8_t> png;
  ASSERT_TRUE(zrpack::EncodePng(im, &png));
  std::ofstream((dir / "blue.png").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  LoadSave_SetBundleDirectory((dir.string() + "/").c_str());
  const int32_t first = spritetest::MakeSprite(4, 4, 1, 0, 0, [](int32_t, int32_t, int32_t) { return RGBA(255, 0, 0); });
  const int32_t added = Sprite_AddFromFile("blue.png", 1, false, false, 0, 0);
  ASSERT_GE(added, 0);
  EXPECT_EQ(Sprite_Get(added)->width, 2);
  EXPECT_EQ(Sprite_AddFromFile("missing.png", 1, false, false, 0, 0), -1);
  // The added frames take the first sprite's place; the first keeps its index and name.
  ASSERT_TRUE(Sprite_Replace(first, added));
  EXPECT_FALSE(Sprite_Exists(added));
  EXPECT_EQ(Sprite_Get(first)->width, 2);
  EXPECT_STREQ(Sprite_GetName(first), ("__newsprite" + std::to_string(first)).c_str());
  Sprite_Get(first)->DrawSimple(0, 5, 5);
  const auto px = Pixels();
  EXPECT_EQ(At(px, 6, 6), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 7, 7), RGBA(0, 0, 0));
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

// A sprite whose frames are page entries it does not own (as the game data's are)
// is copied by reading its frames back from the page, trimmed border included.
TEST_F(SpriteRunTime, CopiesOfPageEntrySpritesReadTheirPagesBack) {
  // A 4 x 4 page: the left half red, the right half green.
  std::vector<uint32_t> pixels(16);
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 4) < 2 ? RGBA(255, 0, 0) : RGBA(0, 255, 0);
  const int32_t page = GR_Texture_CreateFromMemory(4, 4, pixels.data(), 64, 6);
  ASSERT_GE(page, 0);
  // Frame: the green 2 x 4 half, trimmed from a 6 x 4 image at x offset 3.
  TexturePageEntry entry{2, 0, 2, 4, 3, 0, 2, 4, 6, 4, static_cast<int16_t>(page)};
  auto* s = new CSprite();
  s->entries = {&entry};
  s->frameCount = 1;
  s->width = 6;
  s->height = 4;
  s->bboxLeft = 3;
  s->bboxRight = 4;
  s->bboxBottom = 3;
  static const uint8_t stored[4] = {0x80, 0x40, 0xC0, 0x00};  // 2 x 4 box: a byte a row
  s->storedMasks = stored;
  s->storedMaskCount = 1;
  const int32_t from = Sprite_Add(s, "spr_page");
  const int32_t copy = Sprite_Duplicate(from);
  ASSERT_GE(copy, 0);
  CSprite* c = Sprite_Get(copy);
  EXPECT_EQ(c->width, 6);
  EXPECT_EQ(c->height, 4);
  EXPECT_TRUE(c->ownsEntries);
  ASSERT_EQ(c->bitmaps.size(), 1u);
  EXPECT_EQ(c->bitmaps[0]->Pixels()[0], 0u);                // the trimmed border is clear
  EXPECT_EQ(c->bitmaps[0]->Pixels()[3], RGBA(0, 255, 0));   // x 3
  EXPECT_EQ(c->bitmaps[0]->Pixels()[5], 0u);
  ASSERT_EQ(c->masks.size(), 1u);
  EXPECT_EQ(c->masks[0][2], 0xC0);
  EXPECT_EQ(c->bboxLeft, 3);
  c->DrawSimple(0, 10, 10);
  const auto px = Pixels();
  EXPECT_EQ(At(px, 13, 10), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 12, 10), RGBA(0, 0, 0));
  s->entries.clear();  // the entry is this test's
}

// The frames of an image request (sprite_add_ext's load) replace the sprite's frames.
TEST_F(SpriteRunTime, ImageRequestsMakeFrames) {
  const int32_t s = spritetest::MakeSprite(4, 4, 1, 0, 0, [](int32_t, int32_t, int32_t) { return RGBA(255, 0, 0); });
  Sprite_InstallHooks();
  ASSERT_NE(g_ImageRequestSprites.createFrames, nullptr);
  ImageLoadRequest r;
  r.xOrigin = 1;
  r.yOrigin = 1;
  for (uint32_t colour : {RGBA(0, 255, 0), RGBA(0, 0, 255)}) {
    auto* px = static_cast<uint32_t*>(MemoryManager::Alloc(2 * 3 * 4, __FILE__, __LINE__, true));
    for (int i = 0; i < 6; ++i) px[i] = colour;
    r.pixels.push_back(reinterpret_cast<uint8_t*>(px));
    r.width.push_back(2);
    r.height.push_back(3);
  }
  r.pixels.push_back(nullptr);  // an image that did not decode
  r.width.push_back(0);
  r.height.push_back(0);
  EXPECT_TRUE(g_ImageRequestSprites.exists(s));
  ASSERT_TRUE(g_ImageRequestSprites.createFrames(s, &r));
  EXPECT_EQ(r.pixels[0], nullptr);  // taken
  CSprite* sp = Sprite_Get(s);
  EXPECT_EQ(sp->frameCount, 2);
  EXPECT_EQ(sp->width, 2);
  EXPECT_EQ(sp->height, 3);
  EXPECT_EQ(sp->xorigin, 1);
  sp->DrawSimple(1, 11, 11);
  const auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 11, 12), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 12, 10), RGBA(0, 0, 0));
  EXPECT_FALSE(g_ImageRequestSprites.createFrames(999, &r));
  g_ImageRequestSprites = ImageRequestSprites();
}

TEST_F(SpriteRunTime, BuiltinsReadAndDrawSprites) {
  Function_Clear();
  for (int32_t i = 0; i < kSprite_GraphicsBuiltinCount; ++i) {
    const BuiltinFunction& b = kSprite_GraphicsBuiltins[i];
    Function_Add(b.name, b.function, b.argumentCount, true);
  }
  Sprite_RegisterBuiltins();
  for (const char* name : {"draw_self", "draw_sprite", "draw_sprite_ext", "draw_sprite_pos", "draw_sprite_stretched",
                           "draw_sprite_stretched_ext", "draw_sprite_part", "draw_sprite_part_ext",
                           "draw_sprite_general", "draw_sprite_tiled", "draw_sprite_tiled_ext", "sprite_get_uvs",
                           "sprite_get_texture", "gpu_set_sprite_cull"}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
  }
  const int32_t s = spritetest::MakeSprite(3, 5, 2, 1, 2, [](int32_t, int32_t, int32_t) { return RGBA(0, 0, 255); });
  auto call = [](const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    const char* n;
    TBuiltinFunction fn;
    int32_t argc;
    Function_GetInfo(id, &n, &fn, &argc);
    RValue result;
    RValue_SetUndefined(&result);
    fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  };
  auto num = [](double d) {
    RValue v;
    RValue_FromReal(&v, d);
    return v;
  };
  RValue ref;
  builtinvars::SetRef(&ref, builtinvars::kRefSprite, s);
  call("draw_sprite_ext", {ref, num(0), num(10), num(10), num(2), num(1), num(0), num(0xFFFFFF), num(1)});
  auto px = Pixels();
  EXPECT_EQ(Mask(px, RGBA(0, 0, 255), 7, 8, 14, 8), ".######.\n");

  // Every kind of argument the readers take draws as the same plain numbers
  // do: the sprite as a reference, a number cut toward zero, an integer or a
  // numeric text; a colour and the numbers as bools, integers and texts.
  auto int64 = [](int64_t i) { return test_common::I64(i); };
  auto text = [](const char* t) {
    RValue v;
    RValue_SetUndefined(&v);  // the copy releases what the value held first
    RValue_SetStringCopy(&v, t);
    return v;
  };
  auto yes = [] { return test_common::Bool(true); };
  const auto drawn = [&](std::vector<RValue> args) {
    GR_D3D_Clear(RGBA(0, 0, 0), 1.0f, 0, kClearColour);
    call("draw_sprite_ext", args);
    const auto out = Pixels();
    for (RValue& a : args) RValue_Free(&a);
    return out;
  };
  const auto plain = drawn({ref, num(1), num(10), num(10), num(1), num(2), num(90), num(0xFF00FF), num(1)});
  // The blue frame under a magenta blend, turned a quarter and twice as tall: 3 by 10 pixels.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), RGBA(0, 0, 255)), 30);
  const std::vector<std::vector<RValue>> same = {
      {num(s + 0.75), num(1), num(10), num(10), num(1), num(2), num(90), num(0xFF00FF), num(1)},
      {int64(s), yes(), int64(10), num(10), yes(), num(2), text("90"), int64(0xFF00FF), yes()},
      {text(std::to_string(s).c_str()), num(1.5), num(10), text("10"), num(1), int64(2), num(90), num(16711935.9),
       num(1)},
  };
  for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(drawn(same[i]), plain) << i;

  // A sprite outside the table raises the reader's error, whatever its kind.
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  RValue far;
  builtinvars::SetRef(&far, builtinvars::kRefSprite, Sprite_Count());
  for (RValue bad : {far, num(-1), num(Sprite_Count())}) {
    const std::string e = test_common::ErrorOf([&] {
      return call("draw_sprite_ext", {bad, num(0), num(10), num(10), num(1), num(1), num(0), num(0xFFFFFF), num(1)});
    });
    EXPECT_NE(e.find("invalid reference to (sprite)"), std::string::npos) << e;
  }
  g_pErrorShowOrThrow = saved;
  Function_Clear();
}

// draw_sprite_ext's typed form, which compiled scripts call, draws the pixels
// the table's entry draws for the same numbers: frames inside, past and below
// the frame count, scales, turns, blends and alphas.
TEST_F(SpriteRunTime, TheTypedFormOfDrawSpriteExtDrawsWhatTheEntryDraws) {
  Function_Clear();
  for (int32_t i = 0; i < kSprite_GraphicsBuiltinCount; ++i) {
    const BuiltinFunction& b = kSprite_GraphicsBuiltins[i];
    Function_Add(b.name, b.function, b.argumentCount, true);
  }
  const int32_t s = spritetest::MakeSprite(3, 5, 2, 1, 2, [](int32_t f, int32_t x, int32_t) {
    return f == 0 ? RGBA(0, 0, 255) : RGBA(255, static_cast<uint8_t>(40 * x), 0);
  });
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("draw_sprite_ext", &id));
  const TBuiltinFunction entry = Function_Get(id)->function;
  struct Case {
    float frame, x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
  } cases[] = {
      {0, 10, 10, 2, 1, 0, 0xFFFFFF, 1},      {1, 10, 10, 1, 2, 90, 0xFF00FF, 1},
      {3.5f, 20, 12, -1, 1, 30, 0x00FFFF, 0.5f}, {-1, 5, 5, 1, 1, 0, 0xFFFFFF, 1},
      {1, 16, 16, 3, -2, 200, 0x808080, 0.25f},
  };
  for (const Case& c : cases) {
    GR_D3D_Clear(RGBA(0, 0, 0), 1.0f, 0, kClearColour);
    RValue args[9];
    builtinvars::SetRef(&args[0], builtinvars::kRefSprite, s);
    const double numbers[8] = {c.frame, c.x, c.y, c.xscale, c.yscale, c.angle, double(c.colour), c.alpha};
    for (int k = 0; k < 8; ++k) RValue_FromReal(&args[k + 1], numbers[k]);
    RValue result;
    RValue_SetUndefined(&result);
    entry(result, nullptr, nullptr, 9, args);
    const auto table = Pixels();
    GR_D3D_Clear(RGBA(0, 0, 0), 1.0f, 0, kClearColour);
    Sprite_DrawExt(nullptr, Sprite_Get(s), c.frame, c.x, c.y, c.xscale, c.yscale, c.angle, c.colour, c.alpha);
    const auto direct = Pixels();
    EXPECT_EQ(table, direct) << c.frame << " " << c.angle;
    EXPECT_NE(std::count(direct.begin(), direct.end(), RGBA(0, 0, 0)), static_cast<long>(direct.size())) << c.frame;
  }
  Function_Clear();
}

}  // namespace
