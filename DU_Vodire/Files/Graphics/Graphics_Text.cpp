// Text layout and drawing (see Graphics_Text.h).
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/UTF8.h"

TextSettings g_TextSettings;
TextRecorder g_TextRecorder;

namespace {

bool BreakLines(CFontKV* font, const char* text, int32_t limit, TextLineList* list);

// The lines of the texts drawn and measured lately, kept from one call to the
// next: the same labels are drawn every frame. A layout is the text decoded and
// broken into lines, with each line's width once it is asked; it is found again
// by everything it was worked out from -- the font and its version, the width
// limit and the text. The separation, the scales and the alignment are applied to
// it afresh at each draw. A break that stopped at a text that cannot fit is not
// kept (it reports the text each time).
struct KeptLayout {
  const CFontKV* font = nullptr;  // null: nothing kept here
  uint64_t version = 0;
  int32_t limit = 0;
  std::string text;
  TextLineList list;
  std::vector<int32_t> widths;  // kWidthUnknown until asked
  int32_t after = 0;  // the layout looked up next the last time this one was: where the search starts after it
};
constexpr int32_t kKeptLayouts = 16;
constexpr int32_t kWidthUnknown = INT32_MIN;
KeptLayout g_KeptLayouts[kKeptLayouts];
int32_t g_KeptNext = 0;  // the place a new layout takes
// The layout looked up last. Texts come in the same order frame after frame, so
// the search starts at the one that followed it the time before, and the walk
// does not pass the layouts of texts no longer drawn (numbers that changed) with
// their texts compared.
int32_t g_KeptLast = 0;

KeptLayout& LayoutOf(CFontKV* font, const char* text, int32_t limit) {
  int32_t& after = g_KeptLayouts[g_KeptLast].after;
  for (int32_t n = 0, i = after; n < kKeptLayouts; ++n, i = i + 1 == kKeptLayouts ? 0 : i + 1) {
    KeptLayout& k = g_KeptLayouts[i];
    if (k.font == font && k.version == font->version && k.limit == limit && k.text[0] == text[0] &&
        std::strcmp(k.text.c_str(), text) == 0) {
      after = g_KeptLast = i;
      return k;
    }
  }
  KeptLayout& k = g_KeptLayouts[g_KeptNext];
  after = g_KeptLast = g_KeptNext;
  g_KeptNext = g_KeptNext + 1 == kKeptLayouts ? 0 : g_KeptNext + 1;
  k.after = g_KeptNext;
  k.font = nullptr;
  const bool whole = BreakLines(font, text, limit, &k.list);
  k.widths.assign(static_cast<size_t>(k.list.Count()), kWidthUnknown);
  if (whole) {
    k.font = font;
    k.version = font->version;
    k.limit = limit;
    k.text.assign(text);
  }
  return k;
}

// The width of line i of a kept layout, worked out at the font's version now (a
// line drawn before it may have rendered glyphs and so moved it).
int32_t LineWidth(KeptLayout& k, CFontKV* font, int32_t i) {
  int32_t& w = k.widths[static_cast<size_t>(i)];
  if (w != kWidthUnknown && k.version == font->version) return w;
  const int32_t width = font->TextWidth(k.list.Line(i), 0.0f);
  if (k.version == font->version) w = width;
  return width;
}

enum class Mode { Plain, Colour, Transformed, TransformedColour };

// Records one drawn line: its box's corners (origin o, along the line by `along`,
// down by `down`, in the draw's coordinates) through the world, view and
// projection and the viewport into target pixels, then to the window.
void RecordLine(const uint32_t* line, int32_t index, float ox, float oy, float alongX, float alongY, float downX,
                float downY, uint32_t colour, float alpha, CFontKV* font) {
  TextRecorder& r = g_TextRecorder;
  TextRecord rec;
  for (const uint32_t* p = line; *p != 0; ++p) {
    char utf8[8];
    char* end = utf8;
    UTF8_AddChar(&end, *p);
    rec.text.append(utf8, end);
  }
  float xs[4] = {ox, ox + alongX, ox + downX, ox + alongX + downX};
  float ys[4] = {oy, oy + alongY, oy + downY, oy + alongY + downY};
  rec.target = GR_Text_RecordToWindow(xs, ys, 4);
  rec.left = std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]));
  rec.right = std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]));
  rec.top = std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]));
  rec.bottom = std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3]));
  const float height = std::hypot(xs[2] - xs[0], ys[2] - ys[0]);
  const int32_t L = font->LineHeight();
  rec.scale = L > 0 ? height / static_cast<float>(L) : 1.0f;
  rec.frame = r.frame;
  rec.block = r.blocks;
  rec.line = index;
  rec.colour = colour & 0xFFFFFF;
  rec.alpha = alpha;
  rec.font = g_TextSettings.font;
  r.records.push_back(std::move(rec));
}

struct DrawArgs {
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t c[4] = {};
  float alpha = 1.0f;
};

void DrawBlock(Mode mode, float x, float y, const char* text, int32_t separation, int32_t limit, const DrawArgs& a) {
  CFontKV* font = GR_Text_ResolveFont();
  if (text == nullptr || font == nullptr) return;
  KeptLayout& kept = LayoutOf(font, text, limit);
  const TextLineList& list = kept.list;
  const int32_t count = list.Count();
  if (count == 0) return;
  const int32_t L = font->LineHeight();
  const int32_t sep = separation < 0 ? L : separation;
  const bool transformed = mode == Mode::Transformed || mode == Mode::TransformedColour;
  const float r = a.angle * static_cast<float>(3.14159265358979323846 / 180.0);
  const float s = std::sin(r), c = std::cos(r);
  const int32_t valign = g_TextSettings.valign;
  if (valign != 0) {
    if (mode == Mode::Plain) {
      if (valign == 1) {
        y -= static_cast<float>(L / 2);
        y -= static_cast<float>(((count - 1) * sep) / 2);
      } else {
        y -= static_cast<float>(L);
        y -= static_cast<float>((count - 1) * sep);
      }
    } else if (mode == Mode::Colour) {
      y -= valign == 1 ? static_cast<float>((count * sep) / 2) : static_cast<float>(count * sep);
    } else {
      const float k = valign == 1 ? 0.5f : 1.0f;
      x -= count * sep * a.yscale * s * k;
      y -= count * sep * a.yscale * c * k;
    }
  }
  const uint32_t colour = GR_Draw_GetColor();
  const float alpha = GR_Draw_GetAlpha();
  const bool shadow = Font_SDF_EffectsActive(font, nullptr);
  for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
    const bool shadowPass = pass == 0;
    if (font->IsSDF()) Font_SDF_Begin(font, shadowPass, nullptr);
    float px = x, py = y;
    if (shadowPass) {
      const float ox = font->effects.dropShadowOffsetX, oy = font->effects.dropShadowOffsetY;
      if (!transformed) {
        px += ox;
        py += oy;
      } else {
        const float ox2 = ox * a.xscale * font->xScale, oy2 = oy * a.yscale * font->yScale;
        px += ox2 * c + oy2 * s;
        py += -ox2 * s + oy2 * c;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t* line = list.Line(i);
      if (line[0] != 0) {
        // Left-aligned lines need no width.
        const int32_t halign = g_TextSettings.halign;
        const int32_t width = halign == 1 || halign == 2 ? LineWidth(kept, font, i) : 0;
        float h = 0.0f;
        if (halign == 1)
          h = transformed ? -(width * a.xscale * 0.5f) : static_cast<float>(-(width / 2));
        else if (halign == 2)
          h = transformed ? -(width * a.xscale) : static_cast<float>(-width);
        switch (mode) {
          case Mode::Plain: font->Draw(px + h, py, line, colour & 0xFFFFFF, alpha); break;
          case Mode::Colour: font->DrawColour(px + h, py, line, a.c[0], a.c[1], a.c[2], a.c[3], a.alpha); break;
          case Mode::Transformed:
            font->DrawTransformed(px + h * c, py - h * s, line, a.xscale * font->xScale, a.yscale * font->yScale,
                                  a.angle, colour & 0xFFFFFF, alpha);
            break;
          case Mode::TransformedColour:
            font->DrawTransformedColour(px + h * c, py - h * s, line, a.xscale * font->xScale,
                                        a.yscale * font->yScale, a.angle, a.c[0], a.c[1], a.c[2], a.c[3], a.alpha);
            break;
        }
        if (g_TextRecorder.on && !shadowPass) {
          const float w = static_cast<float>(halign == 0 ? LineWidth(kept, font, i) : width);
          const bool cornered = mode == Mode::Colour || mode == Mode::TransformedColour;
          const uint32_t col = cornered ? a.c[0] : colour;
          const float alp = cornered ? a.alpha : alpha;
          if (!transformed)
            RecordLine(line, i, px + h, py, w, 0, 0, static_cast<float>(L), col, alp, font);
          else
            RecordLine(line, i, px + h * c, py - h * s, w * a.xscale * c, -w * a.xscale * s,
                       static_cast<float>(L) * a.yscale * s, static_cast<float>(L) * a.yscale * c, col, alp, font);
        }
      }
      if (!transformed) {
        py += static_cast<float>(sep);
      } else {
        px += sep * a.yscale * s;
        py += sep * a.yscale * c;
      }
    }
    if (font->IsSDF()) Font_SDF_End();
  }
  if (g_TextRecorder.on) ++g_TextRecorder.blocks;
}

}  // namespace

int32_t GR_Text_RecordToWindow(float* xs, float* ys, int32_t count) {
  const float* m = GR_D3D_MatrixData(kMatrixWorldViewProjection);
  GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  if (vp.width == 0 || vp.height == 0) {  // no device: the drawing size
    vp.x = vp.y = 0;
    GR_D3D_GetDrawingSize(&vp.width, &vp.height);
  }
  for (int32_t i = 0; i < count; ++i) {
    const float x = xs[i], y = ys[i];
    float cx = x * m[0] + y * m[4] + m[12], cy = x * m[1] + y * m[5] + m[13];
    const float w = x * m[3] + y * m[7] + m[15];
    if (w != 0.0f) cx /= w, cy /= w;
    xs[i] = static_cast<float>(vp.x) + (cx + 1.0f) * 0.5f * static_cast<float>(vp.width);
    ys[i] = static_cast<float>(vp.y) + (1.0f - cy) * 0.5f * static_cast<float>(vp.height);
  }
  return g_TextRecorder.toWindow != nullptr ? g_TextRecorder.toWindow(xs, ys, count) : -1;
}

bool GR_Text_IsWhitespace(uint32_t c) {
  switch (c) {
    case 0: case 9: case 10: case 11: case 12: case 13: case 32: case 133: case 5760: case 6158:
    case 8232: case 8233: case 8287: case 12288:
      return true;
    default:
      return (c >= 8192 && c <= 8198) || (c >= 8200 && c <= 8205);
  }
}

void GR_Text_SetFont(int32_t index) {
  if (Font_Exists(index)) {
    g_TextSettings.font = index;
  } else {
    g_TextSettings.font = -1;
    GR_Text_DefaultFont();
  }
}
int32_t GR_Text_GetFont() { return g_TextSettings.font; }
void GR_Text_SetHAlign(int32_t a) { g_TextSettings.halign = a >= 0 && a <= 2 ? a : 0; }
void GR_Text_SetVAlign(int32_t a) { g_TextSettings.valign = a >= 0 && a <= 2 ? a : 0; }
int32_t GR_Text_GetHAlign() { return g_TextSettings.halign; }
int32_t GR_Text_GetVAlign() { return g_TextSettings.valign; }

CFontKV* GR_Text_DefaultFont() {
  if (g_TextSettings.defaultFont == nullptr) {
    CFontKV* f = new CFontKV(g_BuiltinFontDesc);
    if (!f->valid) {
      delete f;
      return nullptr;
    }
    g_TextSettings.defaultFont = f;
  }
  return g_TextSettings.defaultFont;
}

void GR_Text_FreeDefaultFont() {
  delete g_TextSettings.defaultFont;
  g_TextSettings.defaultFont = nullptr;
  g_TextSettings.current = nullptr;
}

CFontKV* GR_Text_ResolveFont() {
  CFontKV* f = Font_Get(g_TextSettings.font);
  g_TextSettings.current = f != nullptr ? f : GR_Text_DefaultFont();
  return g_TextSettings.current;
}

int32_t GR_Text_Decode(const char* text, std::vector<uint32_t>* buffer) {
  const int32_t n = UTF8_Length(text);
  buffer->resize(static_cast<size_t>(n) + 1);
  uint32_t* b = buffer->data();
  const char* p = text;
  for (int32_t k = 0; k < n; ++k) {
    // A byte from 1 to 127 is its own character, one byte long (what UTF8_GetChar
    // reads there); anything else, the terminator of a text cut short included, is
    // read by it.
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c - 1u < 0x7Fu) {
      b[k] = c;
      ++p;
    } else {
      b[k] = UTF8_GetChar(&p);
    }
  }
  b[n] = 0;
  return n;
}

void GR_Text_BreakLines(const char* text, int32_t limit, TextLineList* list) {
  BreakLines(GR_Text_ResolveFont(), text, limit, list);
}

namespace {

// GR_Text_BreakLines with the font resolved by the caller; false when it
// stopped at a text that cannot fit.
bool BreakLines(CFontKV* font, const char* text, int32_t limit, TextLineList* list) {
  list->Clear();
  if (text == nullptr) return true;
  const int32_t n = GR_Text_Decode(text, &list->buffer);
  uint32_t* b = list->buffer.data();
  if (n == 0) return true;
  const bool limited = limit >= 0;
  const int32_t W = limited ? limit : 10000000;
  int32_t start = 0, i = 0;
  uint32_t last = b[0];
  while (start < n) {
    int32_t w = 0;
    if (!limited) {
      while (i < n && b[i] != 13 && b[i] != 10) {
        last = b[i + 1];
        ++i;
      }
    } else {
      const int32_t space = font ? font->GlyphAdvance(32) : 0;
      while (i < n && w < W && b[i] == 32) {
        w += space;
        ++i;
      }
      while (i < n && w < W && b[i] != 13 && b[i] != 10) {
        w += font ? font->GlyphAdvance(static_cast<int32_t>(b[i])) : 0;
        last = b[i + 1];
        ++i;
      }
    }
    // The second half of a CR LF or LF CR pair: no line of its own. The pair is
    // used up, so a following break starts a line again.
    if ((last == 10 && b[i] == 13) || (last == 13 && b[i] == 10)) {
      last = 0;
      ++start;
      ++i;
      continue;
    }
    if (!limited) {
      last = b[i];
      b[i] = 0;
      list->starts.push_back(static_cast<uint32_t>(start));
      start = i;
    } else {
      if (w > W) --i;
      if (b[i] == 13 || b[i] == 10) {
        last = b[i];
        b[i] = 0;
        list->starts.push_back(static_cast<uint32_t>(start));
        start = i;
      } else if (i == start) {
        g_MainConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W, "");
        return false;
      } else {
        if (i < n && !GR_Text_IsWhitespace(b[i])) {
          int32_t j = i;
          while (j > start && b[j] != 32) --j;
          if (j > start) {
            i = j;
          } else {
            while (i < n && !GR_Text_IsWhitespace(b[i])) ++i;
          }
        }
        if (i > start) {
          int32_t k = i;
          while (k > start && GR_Text_IsWhitespace(b[k - 1])) --k;
          b[k] = 0;
          last = b[i];
          b[i] = 0;
          list->starts.push_back(static_cast<uint32_t>(start));
          start = i;
        }
      }
    }
    ++start;
    ++i;
  }
  return true;
}

}  // namespace

int32_t GR_Text_Width(const char* text, int32_t, int32_t limit) {
  CFontKV* font = GR_Text_ResolveFont();
  if (text == nullptr || font == nullptr) return 0;
  KeptLayout& kept = LayoutOf(font, text, limit);
  int32_t widest = 0;
  for (int32_t i = 0; i < kept.list.Count(); ++i) {
    const int32_t w = LineWidth(kept, font, i);
    if (w > widest) widest = w;
  }
  return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t limit) {
  CFontKV* font = GR_Text_ResolveFont();
  if (text == nullptr || font == nullptr) return 0;
  const TextLineList& list = LayoutOf(font, text, limit).list;
  if (list.Count() == 0) return 0;
  const int32_t L = font->LineHeight();
  const int32_t sep = separation < 0 ? L : separation;
  return L + (list.Count() - 1) * sep;
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t limit) {
  DrawBlock(Mode::Plain, x, y, text, separation, limit, DrawArgs{});
}

void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t limit, uint32_t c1, uint32_t c2,
                       uint32_t c3, uint32_t c4, float alpha) {
  DrawArgs a;
  a.c[0] = c1, a.c[1] = c2, a.c[2] = c3, a.c[3] = c4;
  a.alpha = alpha;
  DrawBlock(Mode::Colour, x, y, text, separation, limit, a);
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t limit, float xscale,
                             float yscale, float angle) {
  DrawArgs a;
  a.xscale = xscale, a.yscale = yscale, a.angle = angle;
  DrawBlock(Mode::Transformed, x, y, text, separation, limit, a);
}

void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t limit, float xscale,
                                  float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                  float alpha) {
  DrawArgs a;
  a.xscale = xscale, a.yscale = yscale, a.angle = angle;
  a.c[0] = c1, a.c[1] = c2, a.c[2] = c3, a.c[3] = c4;
  a.alpha = alpha;
  DrawBlock(Mode::TransformedColour, x, y, text, separation, limit, a);
}
