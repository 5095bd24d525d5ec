// Round trips of the "FONT" chunk: font resources rasterised from TrueType files
// (DejaVu, and CJK from Noto CJK) with FreeType, written with their glyph sheet on
// a texture page, read back by the runner's reader; damaged records refused with
// "Error on load".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Font/Font_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/FontWriter.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/TextureChunks.h"

using namespace zrpack;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Read {
  GameData data;
  std::vector<FontChunkRecord> records;
  std::string error;
  bool ok = false;
};

void ReadFonts(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  const GameDataChunk* chunk = r.data.KeptChunk(GameData_Tag("FONT"));
  ASSERT_NE(chunk, nullptr);
  r.ok = FontData_ReadChunk(*chunk, r.data.Version(), &r.records, &r.error);
}

// The fonts with one sheet each, every sheet a texture page with one entry.
std::vector<uint8_t> Build(std::vector<FontDesc> fonts, const std::vector<RgbaImage>& sheets, uint8_t version = 17) {
  GameDataWriter w;
  w.SetVersion(version);
  std::vector<TextureDesc> textures;
  std::vector<PageEntryDesc> entries;
  for (size_t i = 0; i < sheets.size(); ++i) {
    TextureDesc t;
    EXPECT_TRUE(EncodePng(sheets[i], &t.data));
    t.width = static_cast<int16_t>(sheets[i].width);
    t.height = static_cast<int16_t>(sheets[i].height);
    textures.push_back(t);
    PageEntryDesc e;
    e.sourceWidth = e.targetWidth = e.boundingWidth = t.width;
    e.sourceHeight = e.targetHeight = e.boundingHeight = t.height;
    e.page = static_cast<int16_t>(i);
    entries.push_back(e);
  }
  AddTextureChunks(w, textures, entries, {});
  AddFonts(w, fonts, entries.size());
  return w.Build();
}

struct GlyphView {
  uint16_t code, x, y, width, height;
  int16_t shift, offset, yoffset, kerning;
};
GlyphView Glyph(const Read& r, const FontChunkRecord& f, uint32_t i) {
  GlyphView g;
  std::memcpy(&g, r.data.Image() + FontData_GlyphOffset(f, i), sizeof g);
  return g;
}

TEST(FontsRoundTrip, RasterisedLatinAndCjkFontsWithKerningAndDistanceFields) {
  FontRasterOptions latin;
  latin.path = kDejaVu;
  latin.size = 16;
  latin.codes = FontCodesOf(" AVTaoWy.,");
  FontDesc a;
  a.name = "fnt_latin";
  a.pageEntry = 0;
  RgbaImage sheetA;
  std::string error;
  ASSERT_TRUE(RasteriseFont(latin, &a, &sheetA, &error)) << error;
  EXPECT_EQ(a.fontName, "DejaVu Sans");
  // "AV" kerns in DejaVu Sans: the pair sits on V with A as the preceding character.
  const auto v = std::find_if(a.glyphs.begin(), a.glyphs.end(), [](const FontGlyphDesc& g) { return g.code == 'V'; });
  ASSERT_NE(v, a.glyphs.end());
  ASSERT_FALSE(v->kerning.empty());
  bool av = false;
  for (const auto& [code, amount] : v->kerning) av |= code == 'A' && amount < 0;
  EXPECT_TRUE(av);

  FontRasterOptions cjk;
  cjk.path = kNotoCJK;
  cjk.size = 14;
  cjk.codes = FontCodesOf("漢字かな");
  FontDesc b;
  b.name = "fnt_cjk";
  b.pageEntry = 1;
  RgbaImage sheetB;
  ASSERT_TRUE(RasteriseFont(cjk, &b, &sheetB, &error)) << error;
  ASSERT_EQ(b.glyphs.size(), 4u);

  FontRasterOptions field = latin;
  field.sdfSpread = 6;
  field.codes = FontCodesOf("Ag");
  FontDesc c;
  c.name = "fnt_sdf";
  c.pageEntry = 2;
  RgbaImage sheetC;
  ASSERT_TRUE(RasteriseFont(field, &c, &sheetC, &error)) << error;
  EXPECT_EQ(c.sdfSpread, 6);

  FontDesc empty;
  empty.present = false;
  Read r;
  ReadFonts(r, Build({a, empty, b, c}, {sheetA, sheetB, sheetC}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 4u);
  EXPECT_FALSE(r.records[1].present);
  const FontChunkRecord& ra = r.records[0];
  EXPECT_STREQ(ra.name, "fnt_latin");
  EXPECT_STREQ(ra.fontName, "DejaVu Sans");
  EXPECT_FLOAT_EQ(ra.size, 16.0f);
  EXPECT_EQ(ra.glyphCount, a.glyphs.size());
  EXPECT_EQ(ra.lineHeight, a.lineHeight);
  ASSERT_NE(ra.pageEntry, nullptr);
  for (uint32_t i = 0; i < ra.glyphCount; ++i) {
    const GlyphView g = Glyph(r, ra, i);
    EXPECT_EQ(g.code, a.glyphs[i].code);
    EXPECT_EQ(g.shift, a.glyphs[i].shift);
    EXPECT_EQ(g.width, a.glyphs[i].width);
    EXPECT_EQ(g.kerning, static_cast<int16_t>(a.glyphs[i].kerning.size()));
  }
  EXPECT_EQ(Glyph(r, r.records[2], 0).code, 0x304B);  // か sorts first
  EXPECT_EQ(r.records[3].sdfSpread, 6);
  // The sheet's alpha holds the glyphs: some pixels of the CJK sheet are covered.
  size_t covered = 0;
  for (uint32_t p : sheetB.pixels) covered += (p >> 24) > 128;
  EXPECT_GT(covered, 50u);
}

TEST(FontsRoundTrip, OlderRecordsAndNegativeSizes) {
  FontDesc f;
  f.size = -16.0f;
  f.rangeWord = 32 | 1u << 16 | 3u << 24;
  f.glyphs = {FontGlyphDesc{65, 1, 2, 8, 10, 9, 0, 0, {}, {}}};
  Read r;
  ReadFonts(r, Build({f}, {}, 17));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FLOAT_EQ(r.records[0].size, 16.0f);
  EXPECT_EQ(r.records[0].pageEntry, nullptr);
  Read old;
  f.size = 20.0f;
  ReadFonts(old, Build({f}, {}, 16));
  ASSERT_TRUE(old.ok) << old.error;
  EXPECT_FLOAT_EQ(old.records[0].size, 20.0f);
  EXPECT_EQ(old.records[0].glyphCount, 1u);
  EXPECT_EQ(old.records[0].sdfSpread, 0);
}

TEST(FontsRoundTrip, DamagedRecordsAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(FontDesc&);
  };
  const Case cases[] = {
      {"glyph count past the end", [](FontDesc& f) { f.rawGlyphCount = 0x40000000u; }},
      {"negative kerning count", [](FontDesc& f) { f.glyphs[0].rawKerningCount = -1; }},
      {"kerning past the end", [](FontDesc& f) { f.glyphs[1].rawKerningCount = 30000; }},
      {"glyphs out of order", [](FontDesc& f) { std::swap(f.glyphs[0], f.glyphs[1]); }},
  };
  for (const Case& c : cases) {
    FontDesc f;
    f.glyphs = {FontGlyphDesc{65, 0, 0, 8, 10, 9, 0, 0, {}, {}}, FontGlyphDesc{66, 9, 0, 8, 10, 9, 0, 0, {}, {}}};
    c.damage(f);
    Read r;
    ReadFonts(r, Build({f}, {}));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.rfind("Error on load", 0), 0u) << c.what << ": " << r.error;
    EXPECT_TRUE(r.records.empty());
  }
}

TEST(FontsRoundTrip, FreeTypeErrorsAreReported) {
  FontRasterOptions o;
  o.path = "/nonexistent/font.ttf";
  o.codes = {65};
  FontDesc f;
  RgbaImage sheet;
  std::string error;
  EXPECT_FALSE(RasteriseFont(o, &f, &sheet, &error));
  EXPECT_NE(error.find("FreeType error"), std::string::npos) << error;
}

}  // namespace

namespace {

// A line height asked for in ems: the line is that tall, and its letters keep
// their places on it, the space taken off coming off the top and the foot in
// the shares the face gives them (a face whose line reaches far above its
// capitals, as the CJK faces' does, loses most of it above).
TEST(FontsRoundTrip, LineHeightInEms) {
  struct Case {
    const char* path;
    float size, ems;
    int sdf;
  };
  const Case cases[] = {
      {kNotoCJK, 40, 1.12f, 4}, {kNotoCJK, 24, 1.3f, 0}, {kDejaVu, 20, 1.0f, 0}, {kDejaVu, 20, 1.6f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.size << " " << c.ems);
    FontRasterOptions own;
    own.path = c.path;
    own.size = c.size;
    own.sdfSpread = c.sdf;
    own.codes = FontCodesOf("Hg");
    FontRasterOptions asked = own;
    asked.lineEms = c.ems;
    FontDesc a, b;
    RgbaImage sa, sb;
    std::string error;
    ASSERT_TRUE(RasteriseFont(own, &a, &sa, &error)) << error;
    ASSERT_TRUE(RasteriseFont(asked, &b, &sb, &error)) << error;
    EXPECT_NEAR(b.lineHeight, c.ems * c.size * 96 / 72, 1.0);
    // Each letter's foot moves with the ascender; what the line lost (or
    // gained) is shared between the top and the foot, the top's share the larger.
    const int top = a.ascender - b.ascender, whole = a.lineHeight - b.lineHeight;
    EXPECT_GE(top * whole, 0);
    EXPECT_GE(std::abs(top) * 2, std::abs(whole) - 1);
    EXPECT_LE(std::abs(top), std::abs(whole) + 1);
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    for (size_t i = 0; i < a.glyphs.size(); ++i) {
      const FontGlyphDesc &ga = a.glyphs[i], &gb = b.glyphs[i];
      EXPECT_NEAR((gb.yoffset + gb.height) - (ga.yoffset + ga.height), -top, 1) << "letter " << ga.code;
      // The foot of the line still holds the descender (within the rounding;
      // a distance field's image is larger than the outline by its spread, twice).
      EXPECT_LE(gb.yoffset + gb.height, b.lineHeight + 2 + 2 * c.sdf) << "letter " << ga.code;
    }
  }
}

TEST(FontsRoundTrip, ManifestFontLine) {
  const std::string manifest =
      "version 17\n"
      "font fnt_title file=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf size=20 chars=\"AVa b\"\n"
      "font fnt_sdf file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=16 first=48 last=57 sdf=4\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "fonts.manifest", w, &error)) << error;
  Read r;
  ReadFonts(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_STREQ(r.records[0].name, "fnt_title");
  EXPECT_EQ(r.records[0].glyphCount, 5u);  // space, A, V, a, b
  ASSERT_NE(r.records[0].pageEntry, nullptr);
  EXPECT_EQ(r.records[1].glyphCount, 10u);
  EXPECT_EQ(r.records[1].sdfSpread, 4);
  // The entry is untrimmed: its target offset is 0, so glyph places are relative to it.
  int16_t entry[11];
  std::memcpy(entry, r.records[0].pageEntry, sizeof entry);
  EXPECT_EQ(entry[4], 0);
  EXPECT_EQ(entry[5], 0);
  std::string bad;
  GameDataWriter w2;
  EXPECT_FALSE(ParseManifest("font f file=/nonexistent.ttf size=12\n", "bad.manifest", w2, &bad));
  EXPECT_NE(bad.find("FreeType error"), std::string::npos) << bad;
  for (const char* line : {"line=0", "line=9", "line=x"}) {
    GameDataWriter w3;
    bad.clear();
    const std::string text = std::string("font f file=") + kDejaVu + " size=12 " + line + "\n";
    EXPECT_FALSE(ParseManifest(text, "bad.manifest", w3, &bad)) << line;
    EXPECT_NE(bad.find("no line height"), std::string::npos) << bad;
  }
}

}  // namespace
