// The overlay's built-in bitmap text and the texture groups' panel drawn with it.
#include "DU_Vodire/Files/DebugOverlay/DebugFont.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Turns the ink table below into an atlas image and draws text from it as textured quads. A glyph
// table built at static initialisation gives each code's cell, and both the pixel painter and the
// text drawing read it, so image and texture coordinates agree. DebugFont_CreateTexture has to run
// before text is drawn, since it sets the texture and the line height. The texture group panel at
// the end measures the names first, then prints its rows through the shadowed text call.
constexpr int32_t kGlyphCount = kDebugFontLast - kDebugFontFirst + 1;
// Each glyph sits in a cell of 8 x 10 pixels, 32 cells a row; it is 6 pixels
// wide (5 columns of ink and one of space) and 9 high (7 rows of ink, one for
// the descender of 'g', 'j', 'p', 'q' and 'y', one of space).
constexpr int32_t kCellWidth = 8, kCellHeight = 10, kCellsPerRow = kDebugFontImageWidth / kCellWidth;
// The cell is larger than the glyph, so blank pixels separate neighbours on the image. A space
// advances 4 pixels where the other glyphs advance 6.
constexpr uint8_t kGlyphWidth = 6, kGlyphHeight = 9, kSpaceWidth = 4;

// The ink of every glyph, five columns each, bit 0 the top row.
constexpr uint8_t kColumns[kGlyphCount][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},  //  !"
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},  // #$%
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},  // &'(
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},  // )*+
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},  // ,-.
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},  // /01
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},  // 234
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},  // 567
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},  // 89:
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},  // ;<=
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},  // >?@
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},  // ABC
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},  // DEF
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},  // GHI
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},  // JKL
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},  // MNO
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},  // PQR
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},  // STU
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},  // VWX
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},  // YZ[
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},  // \]^
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},  // _`a
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},  // bcd
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x18, 0xA4, 0xA4, 0xA4, 0x7C},  // efg
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x40, 0x80, 0x84, 0x7D, 0x00},  // hij
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},  // klm
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0xFC, 0x24, 0x24, 0x24, 0x18},  // nop
    {0x18, 0x24, 0x24, 0x28, 0xFC}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},  // qrs
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},  // tuv
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x1C, 0xA0, 0xA0, 0xA0, 0x7C},  // wxy
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},  // z{|
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},                                  // }~
    // 127 to 136: a full block, the four arrows, a tick, a cross, a bullet, a degree sign, an ellipsis.
    {0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, {0x08, 0x1C, 0x3E, 0x08, 0x08}, {0x08, 0x08, 0x3E, 0x1C, 0x08},
    {0x04, 0x06, 0x7F, 0x06, 0x04}, {0x10, 0x30, 0x7F, 0x30, 0x10}, {0x10, 0x20, 0x10, 0x08, 0x04},
    {0x22, 0x14, 0x08, 0x14, 0x22}, {0x00, 0x1C, 0x1C, 0x1C, 0x00}, {0x06, 0x09, 0x09, 0x06, 0x00},
    {0x40, 0x00, 0x40, 0x00, 0x40},
};

// Places glyph i in reading order on the image. 'A' is code 65, so i = 33, which gives x = (33 %
// 32) * 8 = 8 and y = (33 / 32) * 10 = 10. The 105 glyphs take four rows, so the largest x is 248
// and the largest y is 30, and both fit a uint8_t.
struct GlyphTable {
  DebugFontGlyph rows[kGlyphCount];
  GlyphTable() {
    for (int32_t i = 0; i < kGlyphCount; ++i) {
      rows[i].x = static_cast<uint8_t>((i % kCellsPerRow) * kCellWidth);
      rows[i].y = static_cast<uint8_t>((i / kCellsPerRow) * kCellHeight);
      rows[i].width = i == 0 ? kSpaceWidth : kGlyphWidth;
      rows[i].height = kGlyphHeight;
    }
  }
};
const GlyphTable g_Table;

// Null means not created; DebugFont_CreateTexture and DebugFont_FreeTexture both test it, so
// repeated calls of either do nothing more to the texture.
Texture* g_Texture = nullptr;
// Stays 0 until DebugFont_CreateTexture has run; freeing the texture leaves it as it is.
float g_LineHeight = 0;

}  // namespace

// The pointer leads into the static table, so the caller must not free it and may keep it.
const DebugFontGlyph* DebugFont_Glyph(int32_t code) {
  return code >= kDebugFontFirst && code <= kDebugFontLast ? &g_Table.rows[code - kDebugFontFirst] : nullptr;
}

// Clears the image to transparent, then sets one opaque white pixel for each ink bit. For '!' (i =
// 1, cell x = 8) column 2 holds 0x5F, bits 0 to 4 and 6, so rows 0 to 4 and row 6 at x = 10 turn
// white and row 5 stays the gap above the dot.
void DebugFont_Pixels(uint32_t out[kDebugFontImageWidth * kDebugFontImageHeight]) {
  std::memset(out, 0, sizeof(uint32_t) * kDebugFontImageWidth * kDebugFontImageHeight);
  for (int32_t i = 0; i < kGlyphCount; ++i) {
    const DebugFontGlyph& g = g_Table.rows[i];
    // Five columns of eight bits cover the ink and the descender row; the sixth glyph column and
    // the ninth row keep the zeros of the memset and form the spacing.
    for (int32_t column = 0; column < 5; ++column)
      for (int32_t row = 0; row < 8; ++row)
        if ((kColumns[i][column] >> row) & 1)
          out[(g.y + row) * kDebugFontImageWidth + g.x + column] = 0xFFFFFFFFu;
  }
}

Texture* DebugFont_Texture() { return g_Texture; }

void DebugFont_CreateTexture() {
  if (g_Texture == nullptr) {
    // Static because 256 * 128 * 4 bytes is 128 KiB, a lot to put on the stack.
    static uint32_t pixels[kDebugFontImageWidth * kDebugFontImageHeight];
    DebugFont_Pixels(pixels);
    g_Texture = GR_D3D_CreateTextureFromPixels(pixels, sizeof pixels, kDebugFontImageWidth, kDebugFontImageHeight,
                                               nullptr, kTexFmtRGBA8);
  }
  // '@' is 9 pixels high, so the line height is 11.
  g_LineHeight = static_cast<float>(DebugFont_Glyph('@')->height) + 2.0f;
}

void DebugFont_FreeTexture() {
  if (g_Texture == nullptr) return;
  // The batch is made to forget the texture before it is freed, so the order of these two calls
  // matters. The null afterwards lets DebugFont_CreateTexture make a new one.
  GR_D3D_BatchForgetTexture(g_Texture);
  GR_D3D_FreeTexture(g_Texture);
  g_Texture = nullptr;
}

float DebugFont_LineHeight() { return g_LineHeight; }

// Reserves six vertices for each character at once, fills them from the front and gives back what
// spaces, tabs and unknown codes left over. The width returned covers spaces and tabs too, cut to
// a whole number.
int32_t DebugFont_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                           int32_t most) {
  if (text == nullptr || most <= 0) return 0;
  // strnlen stops at `most`, so a longer text, or one with no terminator within that length, is
  // not read beyond it.
  const int32_t count = static_cast<int32_t>(strnlen(text, static_cast<size_t>(most)));
  if (count == 0) return 0;
  auto* out = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, g_Texture, 6 * count);
  if (out == nullptr) return 0;
  // When nothing is to be drawn the vertices stay unwritten, but the pen and the quad count still
  // advance, so the returned width and the number given back do not change.
  const bool write = !GR_D3D_DrawsNothing();
  // Starting on whole pixels keeps unscaled glyphs aligned with the image's pixels.
  const float start = std::trunc(x), top = std::trunc(y);
  float pen = start;
  int32_t drawn = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The cast makes bytes from 128 up positive where char is signed; without it the glyphs 128 to
    // 136 could not be reached. Each byte is one code, with no UTF-8 decoding.
    const int32_t code = static_cast<uint8_t>(text[i]);
    if (code == '\t') {
      // Tab stops are counted from the screen's left edge, not from the start of the text. A pen
      // at 70 gives floor(133 / 64) * 64 = 128, while a pen already at 64 stays there.
      pen = std::floor((pen + 63.0f) / 64.0f) * 64.0f;
      continue;
    }
    const DebugFontGlyph* g = DebugFont_Glyph(code);
    if (g == nullptr) continue;
    const float advance = static_cast<float>(g->width) * xScale;
    if (code == ' ') {
      pen += advance;
      continue;
    }
    if (write) {
      const float x0 = pen, y0 = top, x1 = pen + advance, y1 = top + static_cast<float>(g->height) * yScale;
      // 256 and 128 are the image's width and height and must change with them. 'A' at (8, 10)
      // runs from u = 8 / 256 to 14 / 256 and from v = 10 / 128 to 19 / 128.
      const float u0 = g->x / 256.0f, v0 = g->y / 128.0f;
      const float u1 = (g->x + g->width) / 256.0f, v1 = (g->y + g->height) / 128.0f;
      // Indexed by `drawn`, not by i, so the quads stay contiguous and the unused vertices all lie
      // at the tail.
      VertexTex* v = out + 6 * drawn;
      // Two triangles with the same winding: top left, top right, bottom left, then top right,
      // bottom right, bottom left.
      v[0] = VertexTex{u0, v0, colour, x0, y0, 0.7f};
      v[1] = VertexTex{u1, v0, colour, x1, y0, 0.7f};
      v[2] = VertexTex{u0, v1, colour, x0, y1, 0.7f};
      v[3] = VertexTex{u1, v0, colour, x1, y0, 0.7f};
      v[4] = VertexTex{u1, v1, colour, x1, y1, 0.7f};
      v[5] = VertexTex{u0, v1, colour, x0, y1, 0.7f};
    }
    ++drawn;
    pen += advance;
  }
  // For "a b" 18 vertices were reserved and 12 filled, so 6 go back; kept, they would be drawn
  // with whatever they hold.
  if (drawn < count) GR_D3D_UnallocVerts(6 * (count - drawn));
  return static_cast<int32_t>(pen - start);
}

int32_t DebugFont_DrawShadowedText(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...) {
  if (format == nullptr) return 0;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 characters is cut, and the buffer is terminated either way.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  const int32_t most = static_cast<int32_t>(sizeof buffer);
  // The shadow copies go into the batch first so that the coloured text lands on top of them.
  DebugFont_DrawText(x - 1, y - 1, 1, 1, shadow, buffer, most);
  DebugFont_DrawText(x + 1, y - 1, 1, 1, shadow, buffer, most);
  DebugFont_DrawText(x - 1, y + 1, 1, 1, shadow, buffer, most);
  DebugFont_DrawText(x + 1, y + 1, 1, 1, shadow, buffer, most);
  return DebugFont_DrawText(x, y, 1, 1, colour, buffer, most) + 2;
}

// Unscaled, and unlike the drawing it counts nothing for a tab, which has no glyph. "a b" gives 6
// + 4 + 6 = 16; a null text gives 0.
uint32_t DebugFont_TextWidth(const char* text, int32_t most) {
  uint32_t width = 0;
  for (int32_t i = 0; text != nullptr && i < most && text[i] != 0; ++i)
    if (const DebugFontGlyph* g = DebugFont_Glyph(static_cast<uint8_t>(text[i]))) width += g->width;
  return width;
}

namespace {

// The order of the tests decides: a fetched group says "Fetched" whatever its other state, and
// "Loading" needs both a request in the manager and a group not yet loaded.
const char* GroupStatus(int32_t index, const TextureGroup& g) {
  if (g_TextureLoadManager == nullptr) return "Unknown";
  if (g.fetched) return "Fetched";
  if (g_TextureLoadManager->FindGroupRequest(index, false) >= 0) return g.loaded ? "Loaded" : "Loading";
  return g.loaded ? "Loaded" : "Unloaded";
}

// Hides groups whose name starts with this prefix; a null name counts as empty and is listed.
bool Listed(const TextureGroup& g) { return std::strncmp(g.name != nullptr ? g.name : "", "__ZR__", 6) != 0; }

}  // namespace

void TextureGroup_DrawDebugPanel() {
  constexpr uint32_t kShadow = 0xFF000000u, kText = 0xFFFFFFFFu;
  constexpr int32_t kAll = 0x7FFFFFFF;
  uint32_t widest = 0;
  for (const TextureGroup& g : g_TextureGroups) widest = std::max(widest, DebugFont_TextWidth(g.name, kAll));
  // Leaves 20 pixels after the longest name, with 200 as the minimum: a name of 40 six-pixel
  // glyphs gives 260, one of 20 gives 200. Hidden groups are measured too.
  const float column = static_cast<float>(std::max<uint32_t>(widest + 20, 200));
  const float line = DebugFont_LineHeight();
  float y = 100;
  DebugFont_DrawShadowedText(10, y, kShadow, kText, "Texture Group Info");
  y += 2 * line;
  DebugFont_DrawShadowedText(10, y, kShadow, kText, "Name:");
  DebugFont_DrawShadowedText(column + 10, y, kShadow, kText, "Status:");
  for (size_t i = 0; i < g_TextureGroups.size(); ++i) {
    const TextureGroup& g = g_TextureGroups[i];
    // Skipped before y moves, so a hidden group leaves no empty row. The index i still counts it,
    // as GroupStatus needs the position in the full list.
    if (!Listed(g)) continue;
    y += line;
    // The name goes through "%s" so that a percent sign in it is not taken as a format.
    DebugFont_DrawShadowedText(10, y, kShadow, kText, "%s", g.name != nullptr ? g.name : "");
    DebugFont_DrawShadowedText(column + 10, y, kShadow, kText, "%s", GroupStatus(static_cast<int32_t>(i), g));
  }
}
