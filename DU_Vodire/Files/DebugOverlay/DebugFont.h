// The overlay's small built-in bitmap text: a 5 x 7 font on a 256 x 128 image
// made once by the program (the texture-group panel draws with it). Every glyph
// has its row in a table of {x, y, width, height} pixels on the image for the
// character codes 32 to 136; other codes draw nothing.
//
// Drawing goes into the one vertex batch as triangle lists; the caller sets up
// screen-space drawing first (DebugOverlay_Begin2D). Main thread only.
#pragma once

#include <cstdint>

struct Texture;

constexpr int32_t kDebugFontFirst = 32, kDebugFontLast = 136;
constexpr int32_t kDebugFontImageWidth = 256, kDebugFontImageHeight = 128;

struct DebugFontGlyph {
  uint8_t x, y, width, height;
};
// The glyph row of a code from 32 to 136; null for any other.
const DebugFontGlyph* DebugFont_Glyph(int32_t code);
// The image's pixels (RGBA, white with the glyphs' coverage as alpha, row 0 at the top).
void DebugFont_Pixels(uint32_t out[kDebugFontImageWidth * kDebugFontImageHeight]);

// The texture, made once when the display starts (DebugOverlay_DisplayInit), and
// the line height: the height of '@' plus 2.
Texture* DebugFont_Texture();
void DebugFont_CreateTexture();
void DebugFont_FreeTexture();
float DebugFont_LineHeight();

// Draws up to `most` characters of text at (x, y) and returns the width drawn. A
// tab moves to the next multiple of 64 pixels.
int32_t DebugFont_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                           int32_t most);
// The text in the shadow colour at the four diagonal neighbours of (x, y), then in
// its own colour at (x, y); returns the width plus 2 (0 and nothing drawn for a null format).
int32_t DebugFont_DrawShadowedText(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The sum of the glyph widths of up to `most` characters.
uint32_t DebugFont_TextWidth(const char* text, int32_t most);

// Draws the texture groups' panel ("Texture Group Info": every group's name and
// status) while bit 7 of the overlay's window mask is set.
void TextureGroup_DrawDebugPanel();
