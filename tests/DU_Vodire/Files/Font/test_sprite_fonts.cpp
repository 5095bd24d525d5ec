// Fonts made from the frames of a sprite: glyph metrics from the frames, the added
// space, the table operations, and text drawn one frame a glyph.
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "tests/common/test_values.h"
#include "tests/DU_Vodire/Files/Font/font_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

class SpriteFonts : public ftest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // Three 4 x 6 frames: red in columns 1 and 2 only, green everywhere, blue everywhere.
    sprite_ = spritetest::MakeSprite(4, 6, 3, 0, 0, [](int32_t f, int32_t x, int32_t) {
      if (f == 0) return x == 1 || x == 2 ? kRed : 0u;
      return f == 1 ? kGreen : kBlue;
    });
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    Font_Shutdown();
    Sprite_FreeAll();
    TextTest::TearDown();
  }
  // The first column from x0 on with the colour in row y, or -1.
  static int FirstColumn(const std::vector<uint32_t>& px, uint32_t colour, uint32_t y, uint32_t x0 = 0) {
    for (uint32_t x = x0; x < kWidth; ++x)
      if (At(px, x, y) == colour) return static_cast<int>(x);
    return -1;
  }
  int32_t sprite_ = -1;
};

TEST_F(SpriteFonts, GlyphsFromFrames) {
  const int32_t f = Font_AddSpriteExt(sprite_, "AB", true, 1);
  ASSERT_EQ(f, 0);
  EXPECT_STREQ(Font_GetName(f), "__newfont0");
  CFontKV* font = Font_Get(f);
  EXPECT_TRUE(font->IsSpriteFont());
  EXPECT_EQ(font->spriteIndex, sprite_);
  EXPECT_STREQ(font->GetFontName(), Sprite_GetName(sprite_));
  ASSERT_EQ(font->glyphCount, 3);  // A, B and the space added to them
  EXPECT_TRUE(font->addedSpace);
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_EQ(font->GetLast(), 35);
  EXPECT_EQ(font->lineHeight, 6);
  const FontGlyph* a = font->GetGlyph('A', false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 0);   // the frame
  EXPECT_EQ(a->shift, 3);   // two opaque columns and the separation
  EXPECT_EQ(a->offset, -1);
  EXPECT_EQ(font->GetGlyph('B', false)->shift, 5);
  EXPECT_EQ(font->GetGlyph(' ', false)->shift, 5);  // as wide as the widest glyph
  EXPECT_EQ(font->GetGlyph('C', false), nullptr);   // no frame for it, no fallback glyph
  const uint32_t ab[] = {'A', 'B', 0};
  EXPECT_EQ(font->TextWidth(ab, 0), 8);

  // Not proportional: every glyph as wide as the sprite. A map longer than the
  // frames is cut; a map with a space gets none added.
  const int32_t g = Font_AddSpriteExt(sprite_, "x y z", false, 0);
  CFontKV* fixed = Font_Get(g);
  EXPECT_EQ(fixed->glyphCount, 3);  // x, space, y
  EXPECT_FALSE(fixed->addedSpace);
  EXPECT_EQ(fixed->GetGlyph('x', false)->shift, 4);
  EXPECT_EQ(fixed->GetGlyph(' ', false)->width, 1);
  EXPECT_EQ(fixed->GetGlyph('z', false), nullptr);

  // Counting from a first character; multi-byte characters.
  const int32_t h = Font_AddSprite(sprite_, '0', false, 0);
  EXPECT_EQ(Font_Get(h)->glyphCount, 4);
  EXPECT_EQ(Font_Get(h)->GetGlyph('2', false)->width, 2);
  const int32_t k = Font_AddSpriteExt(sprite_, "é漢", false, 0);
  EXPECT_EQ(Font_Get(k)->GetGlyph(0x6F22, false)->width, 1);
}

// font_get_info of a sprite font: each glyph's member holds only its frame.
TEST_F(SpriteFonts, InfoNamesTheFrames) {
  const int32_t f = Font_AddSpriteExt(sprite_, "AB", false, 0);
  TBuiltinFunction info = nullptr;
  for (int32_t i = 0; i < kGR_TextBuiltinCount; ++i)
    if (std::string(kGR_TextBuiltins[i].name) == "font_get_info") info = kGR_TextBuiltins[i].function;
  ASSERT_NE(info, nullptr);
  RValue arg, result;
  RValue_FromReal(&arg, f);
  RValue_SetUndefined(&result);
  info(result, nullptr, nullptr, 1, &arg);
  ZRObjectBase* s = RValue_ObjectOf(&result);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FindMemberByName("spriteIndex")->val, sprite_);
  ZRObjectBase* glyphs = RValue_ObjectOf(s->FindMemberByName("glyphs"));
  ASSERT_NE(glyphs, nullptr);
  ZRObjectBase* b = RValue_ObjectOf(glyphs->FindMemberByName("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FindMemberByName("char")->val, 1);
  EXPECT_EQ(b->FindMemberByName("x"), nullptr);
  RValue_Free(&result);
}

// The font built-ins read their font as a font reference inside the table: an
// index past it, or a reference of another type, is the reader's error; an
// empty slot inside it is the built-in's own.
TEST_F(SpriteFonts, FontArgumentsAreFontReferences) {
  const int32_t f = Font_AddSpriteExt(sprite_, "AB", false, 0);
  ASSERT_EQ(f, 0);
  const int32_t gone = Font_AddSpriteExt(sprite_, "AB", false, 0);
  ASSERT_TRUE(Font_Delete(gone));
  auto builtin = [](const char* name) {
    for (int32_t i = 0; i < kGR_TextBuiltinCount; ++i)
      if (std::string(kGR_TextBuiltins[i].name) == name) return kGR_TextBuiltins[i].function;
    return static_cast<TBuiltinFunction>(nullptr);
  };
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  auto error = [&](const char* name, RValue arg) {
    RValue args[2] = {arg, test_common::Real(1)};
    RValue result;
    RValue_SetUndefined(&result);
    std::string message;
    try {
      builtin(name)(result, nullptr, nullptr, 2, args);
    } catch (const test_common::ScriptError& e) {
      message = e.message;
    }
    RValue_Free(&result);
    return message;
  };
  RValue spriteRef;
  spriteRef.v64 = (int64_t{0x1000001} << 32) | 0;
  spriteRef.flags = 0;
  spriteRef.kind = VALUE_REF;
  RValue fontRef = spriteRef;
  fontRef.v64 = (int64_t{0x1000006} << 32) | static_cast<uint32_t>(f);
  const struct {
    const char* name;
    RValue arg;
    const char* contains;  // "" for no error
  } cases[] = {
      {"font_get_sdf_enabled", test_common::Real(f), ""},
      {"font_get_sdf_enabled", fontRef, ""},
      {"font_get_sdf_enabled", test_common::Real(7), "invalid reference to (font) - requested 7 max is 2"},
      {"font_get_texture", test_common::Real(-1), "invalid reference to (font) - requested -1 max is 2"},
      {"font_get_sdf_enabled", spriteRef, "incorrect type"},
      {"font_get_sdf_enabled", test_common::Real(gone), "font_get_sdf_enabled() - font not found"},
      {"font_get_info", test_common::Real(gone), ""},
      {"font_get_info", test_common::Real(9), "invalid reference to (font)"},
  };
  for (const auto& c : cases) {
    const std::string message = error(c.name, c.arg);
    if (c.contains[0] == '\0')
      EXPECT_EQ(message, "") << c.name;
    else
      EXPECT_NE(message.find(c.contains), std::string::npos) << c.name << ": " << message;
  }
  g_pErrorShowOrThrow = saved;
}

TEST_F(SpriteFonts, TableOperations) {
  EXPECT_EQ(Font_AddSpriteExt(99, "AB", false, 0), -1);
  EXPECT_EQ(Font_AddSprite(-1, 32, false, 0), -1);
  const int32_t empty = Sprite_AddEmpty();
  EXPECT_EQ(Font_AddSpriteExt(empty, "AB", false, 0), -1);  // no frames
  EXPECT_EQ(Font_Count(), 0);
  EXPECT_EQ(Font_AddSpriteExt(sprite_, nullptr, false, 0), 0);  // no map: only the space
  EXPECT_EQ(Font_Get(0)->glyphCount, 1);

  const int32_t f = Font_AddSpriteExt(sprite_, "AB", false, 0);
  EXPECT_TRUE(Font_ReplaceSprite(f, sprite_, 'a', true, 2));
  EXPECT_STREQ(Font_GetName(f), "__newfont1");
  EXPECT_NE(Font_Get(f)->GetGlyph('c', false), nullptr);
  EXPECT_EQ(Font_Get(f)->GetGlyph('A', false), nullptr);
  EXPECT_TRUE(Font_ReplaceSpriteExt(f, sprite_, "Q", false, 0));
  EXPECT_NE(Font_Get(f)->GetGlyph('Q', false), nullptr);
  EXPECT_FALSE(Font_ReplaceSpriteExt(5, sprite_, "Q", false, 0));
  EXPECT_FALSE(Font_ReplaceSpriteExt(-1, sprite_, "Q", false, 0));
  EXPECT_FALSE(Font_ReplaceSprite(f, 99, 32, false, 0));
  EXPECT_FALSE(Font_ReplaceSpriteExt(f, empty, "Q", false, 0));
  EXPECT_NE(Font_Get(f)->GetGlyph('Q', false), nullptr);  // a failed replacement keeps the font
  // A deleted slot can be filled again by a replacement.
  ASSERT_TRUE(Font_Delete(f));
  EXPECT_TRUE(Font_ReplaceSpriteExt(f, sprite_, "Q", false, 0));
  EXPECT_TRUE(Font_Exists(f));
}

TEST_F(SpriteFonts, TextIsDrawnOneFrameAGlyph) {
  const int32_t f = Font_AddSpriteExt(sprite_, "AB", true, 1);
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(10, 10, "AB A?", -1, -1);
  auto px = Pixels();
  // A: pen 10, frame moved left by its empty column; B at 13; the space advances 5.
  EXPECT_EQ(FirstColumn(px, kRed, 12), 10);
  EXPECT_EQ(At(px, 11, 12), kRed);
  EXPECT_EQ(At(px, 12, 12), kBlack);
  EXPECT_EQ(FirstColumn(px, kGreen, 12), 13);
  EXPECT_EQ(At(px, 16, 12), kGreen);
  EXPECT_EQ(FirstColumn(px, kRed, 12, 17), 23);
  EXPECT_EQ(At(px, 12, 9), kBlack);
  EXPECT_EQ(At(px, 11, 15), kRed);
  EXPECT_EQ(At(px, 11, 16), kBlack);
  EXPECT_EQ(FirstColumn(px, kBlue, 12), -1);  // '?' has no glyph

  // Text of a text element: extra space after each glyph and after a space.
  GR_Draw_Clear(kBlack);
  Font_Get(f)->DrawSpaced(10, 20, std::vector<uint32_t>{'A', 'B', ' ', 'A', 0}.data(), 0xFFFFFF, 1.0f, 2, 3, false);
  px = Pixels();
  EXPECT_EQ(FirstColumn(px, kRed, 20), 10);
  EXPECT_EQ(FirstColumn(px, kGreen, 20), 15);              // 10 + 3 + 2
  // B 5 + 2, then the space 5 + 2: sprite fonts add no word spacing.
  EXPECT_EQ(FirstColumn(px, kRed, 20, 16), 10 + 5 + 7 + 7);

  // Corner colours tint the frames across the line; alpha fades them.
  GR_Draw_Clear(kBlack);
  GR_Text_DrawColor(10, 10, "BB", -1, -1, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 1.0f);
  px = Pixels();
  EXPECT_GT((At(px, 10, 10) >> 8) & 255, 0xE0u);  // white at the top, black at the bottom
  EXPECT_LT((At(px, 10, 15) >> 8) & 255, 0x30u);
  EXPECT_EQ(At(px, 10, 10) & 0xFF00FF, 0u);
  GR_Draw_Clear(kBlack);
  GR_Text_DrawColor(10, 10, "B", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0.5f);
  px = Pixels();
  EXPECT_NEAR(static_cast<int>((At(px, 11, 11) >> 8) & 255), 128, 2);

  // Turned by 90 degrees the line runs upward and the frames turn with it.
  GR_Draw_Clear(kBlack);
  GR_Text_DrawTransformed(20, 40, "BB", -1, -1, 1, 1, 90);
  px = Pixels();
  EXPECT_EQ(At(px, 22, 38), kGreen);
  EXPECT_EQ(At(px, 22, 33), kGreen);   // the second frame, 5 further up
  EXPECT_EQ(At(px, 27, 38), kBlack);
  EXPECT_EQ(At(px, 19, 38), kBlack);

  // Scaled twice: glyphs twice as wide, the pen twice as far.
  GR_Draw_Clear(kBlack);
  GR_Text_DrawTransformed(10, 10, "BA", -1, -1, 2, 2, 0);
  px = Pixels();
  EXPECT_EQ(FirstColumn(px, kGreen, 12), 10);
  EXPECT_EQ(At(px, 17, 21), kGreen);
  EXPECT_EQ(FirstColumn(px, kRed, 12), 10 + 10 + 0);  // B advances 10; A's frame starts 2 left, red from 2 in

  // A font whose sprite went away draws nothing and does not fail.
  ASSERT_TRUE(Sprite_Delete(sprite_));
  GR_Draw_Clear(kBlack);
  GR_Text_Draw(10, 10, "AB", -1, -1);
  px = Pixels();
  EXPECT_EQ(FirstColumn(px, kGreen, 12), -1);
}

}  // namespace
