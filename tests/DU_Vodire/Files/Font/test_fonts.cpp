// Fonts and text: the font table over the game data's FONT chunk, glyph lookup
// with the fallback glyph, kerning and measuring, line breaking, fonts added from
// TrueType files with their glyph cache, and text drawn into the frame (golden
// images of a Latin and a CJK line).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "DU_Vodire/Files/Font/Font_Data.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "tests/DU_Vodire/Files/Font/font_fixture.h"
#include "tools/gamedata/FontWriter.h"

namespace {

using zrpack::FontGlyphDesc;
using zrpack::FontDesc;

// A game data image holding the fonts; kept alive while the fonts use its records.
std::unique_ptr<GameData> LoadFonts(const std::vector<FontDesc>& fonts, std::string* error = nullptr) {
  zrpack::GameDataWriter w;
  w.SetVersion(17);
  zrpack::AddFonts(w, fonts, 0);
  auto data = std::make_unique<GameData>();
  data->SetImage(w.Build());
  EXPECT_TRUE(data->PrePass());
  EXPECT_TRUE(data->LoadGameData());
  const GameDataChunk* chunk = data->KeptChunk(GameData_Tag("FONT"));
  EXPECT_NE(chunk, nullptr);
  std::string e;
  const bool ok = Font_LoadChunk(*chunk, 17, &e);
  if (error) *error = e;
  EXPECT_TRUE(ok || error) << e;
  return data;
}

// A monospaced font: every glyph 8 wide with an advance of 10; A..Z, a..z, space.
FontDesc Mono(const char* name) {
  FontDesc f;
  f.name = name;
  f.fontName = "Mono";
  f.glyphs.push_back(FontGlyphDesc{32, 0, 0, 0, 0, 10, 0, 0, {}, {}});
  for (uint16_t c = 'A'; c <= 'Z'; ++c) f.glyphs.push_back(FontGlyphDesc{c, 0, 0, 8, 12, 10, 1, 0, {}, {}});
  for (uint16_t c = 'a'; c <= 'z'; ++c) f.glyphs.push_back(FontGlyphDesc{c, 0, 0, 8, 12, 10, 1, 0, {}, {}});
  return f;
}

class FontTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_Init();
    g_TextSettings = TextSettings();
  }
  void TearDown() override { Font_Shutdown(); }
};

TEST_F(FontTable, SlotsNamesAndLookups) {
  FontDesc a = Mono("fnt_a"), gap, b = Mono("fnt_b");
  gap.present = false;
  b.lineHeight = 30;
  b.size = -16.0f;
  auto data = LoadFonts({a, gap, b});
  EXPECT_EQ(Font_Count(), 3);
  EXPECT_EQ(Font_CountLoaded(), 2);
  EXPECT_TRUE(Font_Exists(0));
  EXPECT_FALSE(Font_Exists(1));
  EXPECT_STREQ(Font_GetName(1), "<undefined>");
  EXPECT_STREQ(Font_GetName(5), "<undefined>");
  EXPECT_STREQ(Font_GetName(2), "fnt_b");
  EXPECT_EQ(Font_FindByName("fnt_b"), 2);
  EXPECT_EQ(Font_Get(0)->lineHeight, 12);  // the tallest glyph
  EXPECT_EQ(Font_Get(2)->lineHeight, 30);
  EXPECT_FLOAT_EQ(Font_Get(2)->GetSize(), 16.0f);
  std::vector<int32_t> ids;
  Font_CollectIds(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(Font_Delete(2));
  EXPECT_FALSE(Font_Delete(2));
  EXPECT_EQ(Font_FindByName("fnt_b"), -1);
  // A file that is not there is refused and the next font takes the same index.
  EXPECT_EQ(Font_AddFromFile("no_such_font.ttf", 12, false, false, 32, 127), -1);
}

TEST_F(FontTable, DamagedChunkLeavesTheTableEmpty) {
  FontDesc a = Mono("fnt_a");
  a.glyphs[3].rawKerningCount = 20000;
  std::string error;
  auto data = LoadFonts({a}, &error);
  EXPECT_EQ(error.rfind("Error on load", 0), 0u) << error;
  EXPECT_EQ(Font_Count(), 0);
}

TEST_F(FontTable, GlyphLookupFallbackKerningAndWidths) {
  FontDesc f = Mono("fnt");
  f.glyphs.push_back(FontGlyphDesc{0x25AF, 0, 0, 8, 12, 7, 0, 0, {}, {}});
  // V kerns by -2 after A (pairs are stored on the following glyph).
  for (auto& g : f.glyphs)
    if (g.code == 'V') g.kerning = {{'A', -2}};
  f.xScale = 1.5f;
  auto data = LoadFonts({f});
  CFontKV* font = Font_Get(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetGlyph('Q', false)->code, 'Q');
  EXPECT_EQ(font->GetGlyph(0x1F600, false)->code, 0x25AF);  // above 16 bits: the fallback
  EXPECT_EQ(font->GetGlyph('#', false)->code, 0x25AF);
  const FontGlyph* v = font->GetGlyph('V', false);
  ASSERT_NE(CFontKV::FindKerning('A', v), nullptr);
  EXPECT_EQ(CFontKV::FindKerning('A', v)->amount, -2);
  EXPECT_EQ(CFontKV::FindKerning('B', v), nullptr);
  EXPECT_EQ(CFontKV::FindKerning('V', font->GetGlyph('A', false)), nullptr);
  const uint32_t ab[] = {'a', 'b', 0}, a1[] = {'a', 0}, odd[] = {'a', 0x1F600, 0};
  EXPECT_EQ(font->TextWidth(ab, 2.0f), 15 + 2 + 15);  // trunc(10 x 1.5) + 2 + 15
  EXPECT_EQ(font->TextWidth(a1, 2.0f), 15);
  EXPECT_EQ(font->TextWidth(odd, 0.0f), 15 + 10);  // the fallback's advance 7 x 1.5
  EXPECT_FLOAT_EQ(font->PrefixWidth(ab, 2, 1.0f), 31.0f);
  EXPECT_EQ(font->GlyphAdvance(' '), 10);
}

// Every code finds the glyph of that code in the font's list, or the fallback
// glyph (or none without one), also after the table is loaded again with a list
// of other codes.
TEST_F(FontTable, EveryCodeFindsItsGlyphOrTheFallback) {
  FontDesc f = Mono("fnt");
  f.glyphs.push_back(FontGlyphDesc{127, 0, 0, 8, 12, 9, 0, 0, {}, {}});
  f.glyphs.push_back(FontGlyphDesc{128, 0, 0, 8, 12, 9, 0, 0, {}, {}});
  f.glyphs.push_back(FontGlyphDesc{0x25AF, 0, 0, 8, 12, 7, 0, 0, {}, {}});
  FontDesc digits;
  digits.name = "fnt";
  digits.fontName = "Digits";
  for (uint16_t c = '0'; c <= '9'; ++c) digits.glyphs.push_back(FontGlyphDesc{c, 0, 0, 8, 12, 10, 1, 0, {}, {}});
  for (const FontDesc& desc : {f, digits, f}) {
    auto data = LoadFonts({desc});
    CFontKV* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    auto listed = [&](int32_t code) -> FontGlyph* {
      for (int32_t i = 0; i < font->glyphCount; ++i)
        if (font->glyphs[i]->code == code) return font->glyphs[i];
      return nullptr;
    };
    FontGlyph* fallback = listed(0x25AF);
    for (int32_t code = -3; code < 300; ++code) {
      FontGlyph* expected = listed(code);
      EXPECT_EQ(font->GetGlyph(code, false), expected != nullptr ? expected : fallback)
          << desc.fontName << " " << code;
    }
    EXPECT_EQ(font->GetGlyph(0x25AF, false), fallback);
    EXPECT_EQ(font->GetGlyph(0x1F600, false), fallback);
  }
}

TEST_F(FontTable, FontWithoutFallbackSkipsUnknownCharacters) {
  auto data = LoadFonts({Mono("fnt")});
  CFontKV* font = Font_Get(0);
  EXPECT_EQ(font->GetGlyph('#', false), nullptr);
  const uint32_t t[] = {'a', '#', 'b', 0};
  EXPECT_EQ(font->TextWidth(t, 0.0f), 20);
}

// Line breaking: each case gives the text, the width limit and the lines.
TEST_F(FontTable, LineBreaking) {
  auto data = LoadFonts({Mono("fnt")});
  GR_Text_SetFont(0);
  struct Case {
    const char* text;
    int32_t limit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", -1, {}},
      {"one", -1, {"one"}},
      {"a\r\nb", -1, {"a", "b"}},
      {"a\n\rb", -1, {"a", "b"}},
      {"a\n\nb", -1, {"a", "", "b"}},
      {"a\r\n\r\nb", -1, {"a", "", "b"}},
      {"a\r\n\nb", -1, {"a", "", "b"}},
      {"ends\n", -1, {"ends"}},
      {"hello world again", 60, {"hello", "world", "again"}},
      {"hello world again", 120, {"hello world", "again"}},
      {"a\r\nbb cc", 50, {"a", "bb cc"}},
      {"overlongword x", 40, {"overlongword", "x"}},
      {"  lead", 100, {"  lead"}},
  };
  for (const Case& c : cases) {
    TextLineList list;
    GR_Text_BreakLines(c.text, c.limit, &list);
    std::vector<std::string> got;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string s;
      for (const uint32_t* p = list.Line(i); *p; ++p) s += static_cast<char>(*p);
      got.push_back(s);
    }
    EXPECT_EQ(got, c.lines) << "text \"" << c.text << "\" limit " << c.limit;
  }
  EXPECT_EQ(GR_Text_Width("hello world again", -1, 120), 110);
  EXPECT_EQ(GR_Text_Height("hello world again", -1, 120), 24);
  EXPECT_EQ(GR_Text_Height("a\nb\nc", 20, -1), 12 + 40);
  EXPECT_EQ(GR_Text_Width(nullptr, -1, -1), 0);
  // A first character wider than the limit cannot be placed: reported, no lines.
  ftest::TextTest::Console().clear();
  ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.logListener = [](const char* line) { ftest::TextTest::Console() += line; };
  TextLineList list;
  GR_Text_BreakLines("abc", 5, &list);
  g_ConsoleSettings = saved;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(ftest::TextTest::Console().find("string \"abc\" with width 5 - unable to fit"), std::string::npos);
}

// The lines and widths of a text as the break and the font give them now.
struct Measure {
  std::vector<std::vector<uint32_t>> lines;
  int32_t widest = 0;
  bool operator==(const Measure& o) const { return lines == o.lines && widest == o.widest; }
};
Measure FreshMeasure(const char* text, int32_t limit) {
  Measure m;
  TextLineList list;
  GR_Text_ResolveFont();  // the break reads the font last resolved
  GR_Text_BreakLines(text, limit, &list);
  for (int32_t i = 0; i < list.Count(); ++i) {
    std::vector<uint32_t> line;
    for (const uint32_t* p = list.Line(i); *p; ++p) line.push_back(*p);
    m.lines.push_back(line);
    m.widest = std::max(m.widest, GR_Text_ResolveFont()->TextWidth(list.Line(i), 0.0f));
  }
  return m;
}

// Texts measured again are measured from what was worked out before only while
// nothing they depend on moved: each step changes one input (or none) and the
// measures must still be those worked out afresh.
TEST_F(FontTable, MeasuresFollowEveryChangeToTheFontOrTheText) {
  auto data = LoadFonts({Mono("fnt")});
  GR_Text_SetFont(0);
  const char* kText = "hello world again";
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* text;
    int32_t limit;
  };
  auto glyph = [](uint32_t code) { return Font_Get(0)->GetGlyph(static_cast<int32_t>(code), false); };
  std::unique_ptr<GameData> other;
  const Step steps[] = {
      {"first measure", [] {}, kText, 120},
      {"the same again", [] {}, kText, 120},
      {"another limit", [] {}, kText, 60},
      {"the same first letter", [] {}, "hi there", 120},
      {"an advance rewritten in place",
       [&] {
         glyph('o')->shift = 25;
         Font_Get(0)->Changed();
       },
       kText, 120},
      {"a space rewritten in place",
       [&] {
         glyph(' ')->shift = 40;
         Font_Get(0)->Changed();
       },
       kText, 120},
      {"the font made again in its slot",
       [&] {
         Font_Shutdown();
         Font_Init();
         FontDesc wide = Mono("fnt");
         for (auto& g : wide.glyphs) g.shift = 13;
         other = LoadFonts({wide});
         GR_Text_SetFont(0);
       },
       kText, 120},
      {"more texts than are kept, then the first",
       [&] {
         for (int i = 0; i < 40; ++i)
           GR_Text_Width(std::string(static_cast<size_t>(i % 7 + 1), static_cast<char>('a' + i % 26)).c_str(), -1, 50);
       },
       kText, 120},
  };
  for (const Step& step : steps) {
    step.change();
    const Measure fresh = FreshMeasure(step.text, step.limit);
    ASSERT_FALSE(fresh.lines.empty()) << step.what;
    EXPECT_EQ(GR_Text_Width(step.text, -1, step.limit), fresh.widest) << step.what;
    EXPECT_EQ(GR_Text_Height(step.text, 20, step.limit), 12 + 20 * (static_cast<int32_t>(fresh.lines.size()) - 1))
        << step.what;
  }
  // A text that cannot be placed is reported at every measure, not only the first.
  ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.logListener = [](const char* line) { ftest::TextTest::Console() += line; };
  for (int i = 0; i < 2; ++i) {
    ftest::TextTest::Console().clear();
    EXPECT_EQ(GR_Text_Width("abc", -1, 5), 0);
    EXPECT_NE(ftest::TextTest::Console().find("unable to fit"), std::string::npos) << "measure " << i;
  }
  g_ConsoleSettings = saved;
}

// Decoding reads plain bytes in line and the rest through UTF8_GetChar: the code
// points are those of UTF8_GetChar character by character, for texts of one kind,
// mixed texts and a lead byte cut short by the terminator or by a plain byte.
TEST(TextDecode, GivesTheCodePointsOfTheCharacterWalk) {
  const char* texts[] = {"", "Spin!", "a\tb\r\nc", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC" "5", "\xF0\x9F\x8C\x80x",
                         "ab\xE2\x82", "\xE2" "a", "\xE2" "ab", "\xF0" "ab", "\x80\x80z", "\xC3"};
  for (const char* text : texts) {
    std::vector<uint32_t> want;
    const char* p = text;
    for (int32_t k = 0, n = UTF8_Length(text); k < n; ++k) want.push_back(UTF8_GetChar(&p));
    want.push_back(0);
    std::vector<uint32_t> got;
    EXPECT_EQ(GR_Text_Decode(text, &got), static_cast<int32_t>(want.size()) - 1) << text;
    EXPECT_EQ(got, want) << text;
  }
}

TEST_F(FontTable, TextSettings) {
  GR_Text_SetHAlign(2);
  EXPECT_EQ(GR_Text_GetHAlign(), 2);
  GR_Text_SetHAlign(7);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  GR_Text_SetVAlign(1);
  EXPECT_EQ(GR_Text_GetVAlign(), 1);
}

TEST(FontEffects, UniformsOfThePasses) {
  FontEffectSettings s;
  s.enabled = 1;
  s.outlineDistance = 4;
  FontSDFUniforms u = Font_SDF_Uniforms(s, 8, false);
  EXPECT_EQ(u.slot, kSDFEffects);
  EXPECT_FLOAT_EQ(u.coreThresh, 0.5f);
  EXPECT_FLOAT_EQ(u.outlineThresh, 0.25f);
  s.thickness = 32;
  EXPECT_FLOAT_EQ(Font_SDF_Uniforms(s, 8, false).coreThresh, 0.001f);
  s.thickness = 0;
  s.dropShadowEnable = 1;
  s.dropShadowSoftness = 4;
  u = Font_SDF_Uniforms(s, 8, true);
  EXPECT_EQ(u.slot, kSDFBlur);
  EXPECT_FLOAT_EQ(u.blurMinMax[0], 0.375f);
  EXPECT_FLOAT_EQ(u.blurMinMax[1], 0.625f);
  s.enabled = 0;
  EXPECT_EQ(Font_SDF_Uniforms(s, 8, true).slot, kSDFPlain);
}

// ---- drawn ----

class TextDraw : public ftest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    char dir[] = "/tmp/spd_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    LoadSave_Reset();
    LoadSave_SetBundleDirectory((dir_ + "/").c_str());
    LoadSave_SetSaveDirectory((dir_ + "/save/").c_str());
  }
  void TearDown() override {
    TextTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  void PutFile(const std::string& name, const std::string& from) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    std::filesystem::copy_file(from, dir_ + "/" + name);
  }
  std::string dir_;
};

// Every text entry point looks the font up itself: after the font last looked
// up is deleted they break, lay out and draw by the font in effect (the built-in
// one), never through the freed one.
TEST_F(TextDraw, TextAfterTheFontInUseIsDeletedTakesTheFontInEffect) {
  auto data = LoadFonts({Mono("fnt")});
  GR_Text_SetFont(0);
  ASSERT_EQ(GR_Text_ResolveFont(), Font_Get(0));
  ASSERT_TRUE(Font_Delete(0));
  TextLineList list;
  GR_Text_BreakLines("hello world again", 60, &list);
  TextLayout layout;
  float w = 0, h = 0;
  GR_Text_LayoutBlock("hello world again", &layout, 60, 100, 0, true, 0, 0, 0, &w, &h);
  const Measure fresh = FreshMeasure("hello world again", 60);
  ASSERT_EQ(GR_Text_ResolveFont(), GR_Text_DefaultFont());
  ASSERT_EQ(list.Count(), static_cast<int32_t>(fresh.lines.size()));
  for (int32_t i = 0; i < list.Count(); ++i) {
    std::vector<uint32_t> line;
    for (const uint32_t* p = list.Line(i); *p; ++p) line.push_back(*p);
    EXPECT_EQ(line, fresh.lines[static_cast<size_t>(i)]) << "line " << i;
  }
  EXPECT_GT(h, 0.0f);
}

TEST_F(TextDraw, GoldenLatinLine) {
  PutFile("fonts/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const int32_t f = Font_AddFromFile("fonts/DejaVuSans.ttf", 14, false, false, 32, 127);
  ASSERT_EQ(f, 0) << Console();
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
  EXPECT_TRUE(Font_Get(0)->IsFreeType());
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(4, 8, "AVATAR Wavy text.", -1, -1);
  ExpectGolden("latin_line", Pixels());
}

TEST_F(TextDraw, GoldenCjkLine) {
  // Found in the system's font folders (an OpenType collection: its first face).
  const int32_t f = Font_AddFromFile("NotoSansCJK-Regular.ttc", 14, false, false, 32, 127);
  ASSERT_GE(f, 0) << Console();
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(4, 8, "漢字とかな、日本語", -1, -1);
  ExpectGolden("cjk_line", Pixels());
}

TEST_F(TextDraw, BuiltinDefaultFontAndAlignment) {
  GR_Text_SetFont(-1);
  CFontKV* font = GR_Text_ResolveFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphCount, 96);
  EXPECT_EQ(font->GlyphAdvance('W'), font->GlyphAdvance('i'));  // monospaced
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_SetHAlign(2);
  GR_Text_Draw(188, 4, "RIGHT", -1, -1);
  GR_Text_SetHAlign(0);
  GR_Text_Draw(4, 4, "left", -1, -1);
  const auto px = Pixels();
  const int w = GR_Text_Width("RIGHT", -1, -1);
  EXPECT_GT(Lit(px, 188 - w, 0, 188, 30), 20);
  EXPECT_EQ(Lit(px, 60, 0, 188 - w - 2, 48), 0);
  EXPECT_GT(Lit(px, 0, 0, 60, 30), 20);
}

TEST_F(TextDraw, CornerColoursAndRotation) {
  GR_Text_SetFont(-1);
  // Red on the left, blue on the right.
  GR_Text_DrawColor(4, 4, "MMMMMMMMMMMM", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
  auto px = Pixels();
  uint32_t leftRed = 0, rightBlue = 0;
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 4; x < 20; ++x) leftRed += (At(px, x, y) & 255) > 150 && ((At(px, x, y) >> 16) & 255) < 100;
    for (uint32_t x = 95; x < 112; ++x) rightBlue += ((At(px, x, y) >> 16) & 255) > 150 && (At(px, x, y) & 255) < 100;
  }
  EXPECT_GT(leftRed, 10u);
  EXPECT_GT(rightBlue, 10u);
  // Turned by 90 degrees the line runs upward from its origin.
  GR_Draw_Clear(0xFF000000u);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_DrawTransformed(20, 44, "MMMM", -1, -1, 1, 1, 90);
  px = Pixels();
  EXPECT_GT(Lit(px, 18, 4, 44, 46), 20);
  EXPECT_EQ(Lit(px, 50, 0, 192, 48), 0);
}

TEST_F(TextDraw, GlyphCacheSizingAndReuse) {
  PutFile("DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  g_Font_TexturePageSize = 64;  // a small cache: cells are taken again within a frame
  const int32_t f = Font_AddFromFile("DejaVuSansMono.ttf", 10, false, false, 32, 127);
  ASSERT_GE(f, 0) << Console();
  CFontKV* font = Font_Get(f);
  EXPECT_EQ(font->glyphCache.textureWidth, 64);
  EXPECT_EQ(font->glyphCache.cellWidth, -1);
  FontGlyph* dot = font->GetGlyph('.', true);
  ASSERT_NE(dot->x, kGlyphUncached);
  const int32_t smallCells = font->glyphCache.cellCount;
  const int32_t w0 = font->glyphCache.cellWidth, h0 = font->glyphCache.cellHeight;
  FontGlyph* big = font->GetGlyph(0x00C9, true);  // É is taller than '.': the cells are laid out anew
  ASSERT_NE(big, nullptr);
  EXPECT_GE(font->glyphCache.cellHeight, h0);
  EXPECT_GE(font->glyphCache.cellWidth, w0);
  EXPECT_LT(font->glyphCache.cellCount, smallCells);
  EXPECT_EQ(dot->x, kGlyphUncached);
  // More distinct glyphs in one frame than there are cells: each still draws right.
  const int32_t cells = font->glyphCache.cellCount;
  ASSERT_LT(cells, 40);
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  const char* line = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
  GR_Text_Draw(2, 4, line, -1, -1);
  const auto many = Pixels();
  // The same text one glyph at a time, each in a frame of its own, gives the same picture.
  GR_Draw_Clear(0xFF000000u);
  float x = 2;
  for (const char* p = line; *p; ++p) {
    const char one[2] = {*p, 0};
    GR_Text_Draw(x, 4, one, -1, -1);
    GR_D3D_FlushBatch();
    GR_D3D_ResetBatchStats();
    x += font->GlyphAdvance(*p);
  }
  EXPECT_EQ(Pixels(), many);
  EXPECT_GT(Lit(many, 0, 0, 192, 48), 100);
}

// Centred and right-aligned lines drawn again from the lines and widths worked out
// the first time give the same pixels as the first draw and as a draw after the
// font is marked changed (its lines worked out again). A small glyph cache: the
// glyphs are rendered again, and their records written, within every draw.
TEST_F(TextDraw, AlignedTextDrawnAgainGivesTheSamePixels) {
  PutFile("DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  g_Font_TexturePageSize = 64;
  const int32_t f = Font_AddFromFile("DejaVuSansMono.ttf", 10, false, false, 32, 127);
  ASSERT_GE(f, 0) << Console();
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  auto draw = [&] {
    GR_Draw_Clear(0xFF000000u);
    GR_Text_SetHAlign(1);
    GR_Text_Draw(96, 2, "Spin to win\nABCDEFGHIJKLMNOP", -1, -1);
    GR_Text_SetHAlign(2);
    GR_Text_DrawTransformed(190, 30, "QRSTUVWXYZ jkl", -1, -1, 1, 1, 0);
    GR_Text_SetHAlign(0);
    GR_D3D_FlushBatch();
    return Pixels();
  };
  const auto first = draw();
  EXPECT_GT(Lit(first, 0, 0, 192, 48), 100);
  EXPECT_EQ(draw(), first) << "drawn again";
  Font_Get(f)->Changed();
  EXPECT_EQ(draw(), first) << "after the font changed";
}

// Text on a device that draws nothing takes the same room as with its vertices
// kept: the same requests, batches, device draws and vertex counts, and the
// same glyphs brought into the cache (a small cache: glyphs are added and cells
// taken again within a line; a line longer than a run of glyphs).
TEST_F(TextDraw, TextTakesTheSameRoomWhenNothingIsDrawn) {
  PutFile("DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  g_Font_TexturePageSize = 64;
  const std::string longLine(300, 'x');
  struct Case {
    const char* name;
    std::string text;
    bool gradient, transformed;
  } cases[] = {
      {"plain", "Spin! AVATAR", false, false},
      {"gradient", "Burst finish", true, false},
      {"turned gradient", "Over the rim", true, true},
      {"more glyphs than cells", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop", false, true},
      {"longer than a run", longLine + "yz" + longLine, true, true},
  };
  auto run = [&](const Case& c, bool drawsNothing) {
    const int32_t f = Font_AddFromFile("DejaVuSansMono.ttf", 10, false, false, 32, 127);
    EXPECT_GE(f, 0) << Console();
    GR_Text_SetFont(f);
    GR_D3D_FlushBatch();
    const bool saved = g_VertexBatch.drawsNothing;
    g_VertexBatch.drawsNothing = drawsNothing;
    const VertexBatchStats before = g_VertexBatchStats;
    std::vector<int64_t> trace;
    for (int i = 0; i < 3; ++i) {
      const float x = 2.0f + i, y = 4.0f;
      if (c.gradient && c.transformed)
        GR_Text_DrawTransformedColor(x, y, c.text.c_str(), -1, -1, 1.5f, 1, 20.0f * i, 0xFF, 0xFF00, 0xFF0000, 0xFF,
                                     0.75f);
      else if (c.gradient)
        GR_Text_DrawColor(x, y, c.text.c_str(), -1, -1, 0xFF, 0xFF, 0xFF0000, 0xFF0000, 1.0f);
      else if (c.transformed)
        GR_Text_DrawTransformed(x, y, c.text.c_str(), -1, -1, 1, 2, 10.0f * i);
      else
        GR_Text_Draw(x, y, c.text.c_str(), -1, -1);
      trace.insert(trace.end(), {g_VertexBatch.count, g_VertexBatch.runCount,
                                 g_VertexBatchStats.allocCalls - before.allocCalls, g_Font_CacheAdds});
    }
    GR_D3D_FlushBatch();
    trace.push_back(g_VertexBatchStats.drawCalls - before.drawCalls);
    trace.push_back(g_VertexBatchStats.frameVertices - before.frameVertices);
    const CFontKV* font = Font_Get(f);
    trace.push_back(font->glyphCache.cellCount);
    for (int32_t i = 0; i < font->glyphCount; ++i) trace.insert(trace.end(), {font->glyphs[i]->x, font->glyphs[i]->y});
    g_VertexBatch.drawsNothing = saved;
    GR_Text_SetFont(-1);
    Font_Delete(f);
    return trace;
  };
  for (const Case& c : cases) {
    // Where a batch breaks depends on how far its memory has grown before: the
    // first runs grow it as far as the case needs, the two after compare.
    for (int32_t bytes = -1; bytes != g_VertexBatch.bytes;) {
      bytes = g_VertexBatch.bytes;
      run(c, false);
    }
    const uint32_t adds = g_Font_CacheAdds;
    std::vector<int64_t> kept = run(c, false);
    const uint32_t keptAdds = g_Font_CacheAdds - adds;
    std::vector<int64_t> dropped = run(c, true);
    EXPECT_EQ(g_Font_CacheAdds - adds - keptAdds, keptAdds) << c.name;
    // The cache counter runs on from one run to the next: compare what each run added.
    for (size_t i = 3; i < kept.size() && i < 12; i += 4) kept[i] -= adds, dropped[i] -= adds + keptAdds;
    EXPECT_GT(kept[0], 0) << c.name;
    EXPECT_EQ(kept, dropped) << c.name;
  }
}

TEST_F(TextDraw, DamagedFontFilesAreRefused) {
  std::ofstream(dir_ + "/broken.ttf") << "this is not a font file at all";
  EXPECT_EQ(Font_AddFromFile("broken.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(Console().find("FreeType :: error = "), std::string::npos) << Console();
  EXPECT_NE(Console().find("Unable to open font file broken.ttf"), std::string::npos);
  // Half a real font file: the face may open, glyphs may fail, nothing crashes.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir_ + "/half.ttf", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const int32_t f = Font_AddFromFile("half.ttf", 12, false, false, 32, 127);
  if (f >= 0) {
    GR_Text_SetFont(f);
    GR_Text_Draw(2, 2, "Hello", -1, -1);
  }
  EXPECT_EQ(Font_AddFromFile("../../etc/passwd", 12, false, false, 32, 127), -1);
  EXPECT_FALSE(SystemFont_Exists("../DejaVuSans.ttf"));
  EXPECT_TRUE(SystemFont_Exists("DejaVuSans"));
}

}  // namespace

namespace {

// Damaged copies of a real font file (seeded, so the same each run): each is
// refused with a logged FreeType error or loads and draws without harm.
TEST_F(TextDraw, MutatedFontFilesAreRefusedOrDrawn) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  const std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(base.empty());
  g_Font_TexturePageSize = 128;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int refused = 0, loaded = 0;
  for (int round = 0; round < 60; ++round) {
    std::string file = base.substr(0, round % 3 == 0 ? next() % base.size() : base.size());
    for (int k = 0; k < 16; ++k) file[next() % file.size()] = static_cast<char>(next() >> 24);
    std::ofstream(dir_ + "/m.ttf", std::ios::binary | std::ios::trunc) << file;
    const int32_t f = Font_AddFromFile("m.ttf", 10, false, false, 32, 127);
    if (f < 0) {
      ++refused;
      continue;
    }
    ++loaded;
    GR_Text_SetFont(f);
    GR_Text_Draw(2, 2, "AVg\xC3\x89.W", -1, -1);
    Font_Delete(f);
  }
  EXPECT_EQ(refused + loaded, 60);
  if (refused > 0) {
    EXPECT_NE(Console().find("FreeType :: error = "), std::string::npos);
  }
}

}  // namespace
