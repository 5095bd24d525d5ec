// Text layout and drawing with the current font: the text settings of the draw
// state (current font, horizontal and vertical alignment), line breaking at
// newlines (a CR LF or LF CR pair is one break) and, with a width limit, at spaces,
// measuring, and the four ways of drawing a block (plain, with corner colours,
// scaled and rotated, scaled and rotated with corner colours), with the shadow
// pass that distance-field fonts with a drop shadow need. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"

class CFontKV;
struct FontEffectSettings;

struct TextSettings {
  int32_t font = -1;  // a font table index, -1 for the built-in default font
  CFontKV* current = nullptr;
  CFontKV* defaultFont = nullptr;
  int32_t halign = 0;  // 0 left, 1 centre, 2 right
  int32_t valign = 0;  // 0 top, 1 middle, 2 bottom
};
extern TextSettings g_TextSettings;

// The text decoded into zero-terminated UTF-32 and the lines broken out of it
// (each points into the buffer). Reused between calls: no allocation once grown.
struct TextLineList {
  std::vector<uint32_t> buffer;
  std::vector<uint32_t> starts;  // index of each line's first code point
  int32_t Count() const { return static_cast<int32_t>(starts.size()); }
  const uint32_t* Line(int32_t i) const { return buffer.data() + starts[static_cast<size_t>(i)]; }
  void Clear() {
    buffer.clear();
    starts.clear();
  }
};

// Text laid out for a frame (text elements): positioned lines in the decoded buffer,
// each ended by a 0. Reused between calls: no allocation once grown.
struct TextLayoutLine {
  uint32_t start = 0;       // index of the line's first code point
  float x = 0, y = 0;       // offset within the frame
  float wordGap = 0;        // extra space after each space (justified lines)
  float width = 0;
  bool paragraphEnd = false;
  int32_t words = 0;
};
struct TextLayout {
  std::vector<uint32_t> buffer;
  std::vector<TextLayoutLine> lines;
  std::vector<uint32_t> paragraphs;  // scratch: each paragraph's start
  int32_t Count() const { return static_cast<int32_t>(lines.size()); }
  const uint32_t* Line(int32_t i) const { return buffer.data() + lines[static_cast<size_t>(i)].start; }
};

bool GR_Text_IsWhitespace(uint32_t c);

void GR_Text_SetFont(int32_t index);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t a);
void GR_Text_SetVAlign(int32_t a);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
CFontKV* GR_Text_ResolveFont();
// The built-in default font (built on first use; null when it cannot be made).
CFontKV* GR_Text_DefaultFont();
// Frees the built-in default font (renderer shutdown).
void GR_Text_FreeDefaultFont();

// The text's characters decoded from UTF-8 into `buffer`, with a 0 after the last;
// returns their count.
int32_t GR_Text_Decode(const char* text, std::vector<uint32_t>* buffer);
void GR_Text_BreakLines(const char* text, int32_t limit, TextLineList* list);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t limit);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t limit);
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t limit);
void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t limit, uint32_t c1, uint32_t c2,
                       uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t limit, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t limit, float xscale,
                                  float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                  float alpha);

// Text elements. Lays the text out with the current font (resolved by the caller):
// paragraphs at CR, LF and their pairs; with wrap, lines broken between words to
// fit frameWidth (runs of spaces between words count once; a word wider than the
// frame keeps a line of its own); character, line and paragraph spacing; the
// alignment's low byte horizontal (0 left, 1 centre, 2 right, 3 justified), the
// next byte vertical (0 top, 1 middle, 2 bottom; only with wrap). *outWidth and
// *outHeight (either may be null) get the widest line and the block's height.
void GR_Text_LayoutBlock(const char* text, TextLayout* layout, int32_t frameWidth, int32_t frameHeight,
                         int32_t alignment, bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing,
                         float* outWidth, float* outHeight);
// Draws laid-out lines at (x, y) in the draw colour and alpha with the current
// font; effects (null: the font's own) for distance-field fonts.
void GR_Text_DrawLayout(float x, float y, const TextLayout& layout, float charSpacing,
                        const FontEffectSettings* effects, bool dropToLine);
// A text element's text: laid out in its frame in the given font, colour and
// alpha (the draw state's come back afterwards). Wrapped text that does not fit the
// frame is clipped to it through the stencil buffer.
void GR_Text_DrawFramed(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth,
                        float frameHeight, int32_t alignment, bool wrap, float charSpacing, float lineSpacing,
                        float paragraphSpacing, const FontEffectSettings* effects, bool dropToLine);

// A record of the texts drawn, for tests that check where texts land: off (the
// default) it costs one test of `on` per block drawn. Each line of each block
// drawn through the draw_text family gives one record.
struct TextRecord {
  std::string text;  // the line's characters (UTF-8)
  int64_t frame = 0;  // TextRecorder::frame when it was drawn
  int32_t block = 0;  // the draw call it came from (lines of one call share it)
  int32_t line = 0;   // the line's index in its block
  // The line's laid-out box (its advance width by the font's line height, with the
  // scales and the angle) in window pixels, after the world, view and projection
  // and the viewport; for a text drawn into a surface other than the application
  // surface, in that surface's pixels (`target` names it).
  float left = 0, top = 0, right = 0, bottom = 0;
  int32_t target = -1;  // -1 the window (back buffer or application surface), else a surface id
  uint32_t colour = 0;  // 0xBBGGRR: the draw colour, or the first corner colour
  float alpha = 1.0f;
  int32_t font = -1;
  float scale = 1.0f;  // the line's height in window pixels over the font's line height
};
struct TextRecorder {
  bool on = false;
  int64_t frame = 0;  // set by the owner, copied into each record
  int32_t blocks = 0;
  std::vector<TextRecord> records;
  // Maps points of the current render target (its pixels) to window pixels and
  // returns -1, or leaves them and returns the target's surface id. Null: every
  // target is taken as the window. Installed by whoever switches recording on.
  int32_t (*toWindow)(float* xs, float* ys, int32_t count) = nullptr;
};
extern TextRecorder g_TextRecorder;
// Points of the current draw (its coordinates) mapped as the recorder maps a
// text's box: to window pixels (returns -1) or to the pixels of the surface drawn
// into (returns its id). For tests that place other draws beside the texts.
int32_t GR_Text_RecordToWindow(float* xs, float* ys, int32_t count);

// The text and font built-ins (font_get_uvs ... draw_text_ext_transformed_colour)
// by name, with their argument counts; Function_Graphics_Register puts them at
// their places.
extern const BuiltinFunction kGR_TextBuiltins[];
extern const int32_t kGR_TextBuiltinCount;
