// Text of text elements (see Graphics_Text.h): the block layout with paragraphs,
// wrapping between words, spacing and justification; drawing the laid-out lines;
// and the framed draw that clips wrapped text to its frame through the stencil
// buffer.
//
// Clipping keeps a stack of levels, each a record of nine render states, and the
// states as they were before the outermost level. A level first marks its frame in
// the stencil buffer (colour writes off), then the text is drawn where the mark is,
// then the mark is cleared again and the states of the level below come back.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// ---------------------------------------------------------------- layout

void EndLine(TextLayout* layout, uint32_t start, float y, float width, int32_t words, bool paragraphEnd, float* maxW) {
  TextLayoutLine l;
  l.start = start;
  l.y = y;
  l.width = width;
  l.words = words;
  l.paragraphEnd = paragraphEnd;
  layout->lines.push_back(l);
  *maxW = std::max(*maxW, width);
}

// One paragraph (b[start] up to its 0) laid out with wrapping; returns the new y.
float WrapParagraph(CFontKV* font, TextLayout* layout, uint32_t start, float frameW, float cs, float gap, float lineStep,
                    float y, float* maxW) {
  uint32_t* b = layout->buffer.data();
  uint32_t end = start;
  while (b[end] != 0) ++end;
  uint32_t pos = start;
  uint32_t lineStart = start;
  float lineW = 0;
  int32_t words = 0;
  uint32_t lastWordEnd = start;
  const size_t firstLine = layout->lines.size();
  while (true) {
    if (words == 0) {
      while (b[pos] == 32) ++pos;  // a line never starts with spaces
      lineStart = pos;
    }
    if (b[pos] == 0) break;
    const uint32_t wordStart = pos;
    while (b[pos] != 0 && b[pos] != 32) ++pos;
    const float wordW = font->PrefixWidth(b + wordStart, static_cast<int32_t>(pos - wordStart), cs);
    const float need = wordW + lineW + (words > 0 ? gap : 0.0f);
    if (need <= frameW) {
      lineW = need;
      ++words;
      lastWordEnd = pos;
    } else if (words == 0) {
      // Wider than the frame: a line of its own.
      if (b[pos] == 32) b[pos++] = 0;
      EndLine(layout, lineStart, y, wordW, 1, false, maxW);
      y += lineStep;
      continue;
    } else {
      b[lastWordEnd] = 0;
      EndLine(layout, lineStart, y, lineW, words, false, maxW);
      y += lineStep;
      lineStart = wordStart;
      lineW = wordW;
      words = 1;
      lastWordEnd = pos;
    }
    // A run of spaces after the word counts as one.
    if (b[pos] == 32) {
      uint32_t q = pos + 1;
      while (b[q] == 32) ++q;
      if (q > pos + 1) {
        std::memmove(b + pos + 1, b + q, (end - q + 1) * sizeof(uint32_t));
        end -= q - pos - 1;
      }
      ++pos;
    }
  }
  if (words > 0) {
    EndLine(layout, lineStart, y, lineW, words, true, maxW);
    y += lineStep;
  } else if (layout->lines.size() > firstLine) {
    layout->lines.back().paragraphEnd = true;
  }
  return y;
}

// ---------------------------------------------------------------- clipping

constexpr uint32_t kUnset = 0xCAFEBABEu;
// Stencil reference, stencil enable, stencil comparison, stencil pass operation,
// colour write mask, depth write, alpha test enable, alpha reference, alpha comparison.
constexpr uint32_t kClipStates[9] = {eRS_StencilRef,     eRS_StencilEnable,  eRS_StencilFunc,
                                     eRS_StencilPass,    eRS_ColourWriteMask, eRS_DepthWriteEnable,
                                     eRS_AlphaTestEnable, eRS_AlphaRef,       11};
enum : int { kRef, kEnable, kFunc, kPass, kColourMask, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };
constexpr uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5, kCmpAlways = 8;
constexpr uint32_t kOpZero = 2, kOpReplace = 3, kOpIncrement = 7;

struct ClipRecord {
  uint32_t v[9];
};
std::vector<ClipRecord> g_ClipLevels;
ClipRecord g_ClipSaved;

void ApplyClipStates(const ClipRecord& r) {
  for (int i = 0; i < 9; ++i)
    if (r.v[i] != kUnset) g_RenderStateManager.SetRenderState(kClipStates[i], r.v[i]);
}

// The frame as two triangles that only reach the stencil buffer.
void FrameMask(float w, float h) {
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleStrip, GR_D3D_WhitePixelTexture(), 4);
  if (v != nullptr) {
    const float z = g_DrawState.depth;
    v[0] = VertexTex{0, 0, 0xFFFFFFFFu, 0, 0, z};
    v[1] = VertexTex{0, 1, 0xFFFFFFFFu, 0, h + 1, z};
    v[2] = VertexTex{1, 0, 0xFFFFFFFFu, w + 1, 0, z};
    v[3] = VertexTex{1, 1, 0xFFFFFFFFu, w + 1, h + 1, z};
  }
  GR_D3D_FlushBatch();
}

void AlphaTestOnForMask(bool savedOff) {
  if (!savedOff) return;
  g_RenderStateManager.SetRenderState(eRS_AlphaTestEnable, 1);
  g_RenderStateManager.SetRenderState(eRS_AlphaRef, 0);
  g_RenderStateManager.SetRenderState(11, kCmpGreater);
}

TextLayout& Scratch() {
  static TextLayout layout;
  return layout;
}

}  // namespace

void GR_Text_LayoutBlock(const char* text, TextLayout* layout, int32_t frameWidth, int32_t frameHeight,
                         int32_t alignment, bool wrap, float cs, float ls, float ps, float* outWidth, float* outHeight) {
  layout->buffer.clear();
  layout->lines.clear();
  layout->paragraphs.clear();
  if (outWidth != nullptr) *outWidth = 0;
  if (outHeight != nullptr) *outHeight = 0;
  CFontKV* font = GR_Text_ResolveFont();
  if (text == nullptr || font == nullptr) return;
  const int32_t n = GR_Text_Decode(text, &layout->buffer);
  uint32_t* b = layout->buffer.data();
  // Paragraphs: a CR, an LF, or a pair of them ends one; a trailing break makes no empty paragraph.
  for (int32_t i = 0, start = 0; i <= n; ++i) {
    if (i == n) {
      if (start < n) layout->paragraphs.push_back(static_cast<uint32_t>(start));
      break;
    }
    if (b[i] != 13 && b[i] != 10) continue;
    const uint32_t first = b[i];
    b[i] = 0;
    if (i + 1 < n && (b[i + 1] == 13 || b[i + 1] == 10) && b[i + 1] != first) b[++i] = 0;
    layout->paragraphs.push_back(static_cast<uint32_t>(start));
    start = i + 1;
  }
  const float lineH = static_cast<float>(font->lineHeight);
  const float gap = static_cast<float>(font->GlyphAdvance(32)) * font->xScale + cs;
  float y = 0, maxW = 0;
  const size_t count = layout->paragraphs.size();
  for (size_t k = 0; k < count; ++k) {
    const uint32_t start = layout->paragraphs[k];
    if (!wrap) {
      const float width = static_cast<float>(font->TextWidth(b + start, cs));
      const bool last = k + 1 == count;
      EndLine(layout, start, y, width, 0, last, &maxW);
      y += lineH + ls;
      if (last) y += ps;
      continue;
    }
    uint32_t s = start;
    while (b[s] == 32) ++s;
    if (b[s] == 0) {
      y += lineH + ls + ps;
      continue;
    }
    y = WrapParagraph(font, layout, s, static_cast<float>(frameWidth), cs, gap, lineH + ls, y, &maxW) + ps;
  }
  const float H = y - ls - ps;
  if (wrap) {
    const int32_t v = (alignment >> 8) & 255;
    const float shift = v == 1 ? (static_cast<float>(frameHeight) - H) * 0.5f
                        : v == 2 ? static_cast<float>(frameHeight) - H
                                 : 0.0f;
    if (shift != 0)
      for (TextLayoutLine& l : layout->lines) l.y += shift;
  }
  const int32_t h = alignment & 255;
  const float target = wrap ? static_cast<float>(frameWidth) : maxW;
  for (TextLayoutLine& l : layout->lines) {
    if (h == 1) {
      l.x = (target - l.width) * 0.5f;
    } else if (h == 2) {
      l.x = target - l.width;
    } else if (h == 3 && !l.paragraphEnd && l.words > 1) {
      l.wordGap = (target - l.width) / static_cast<float>(l.words - 1);
    }
  }
  if (outWidth != nullptr) *outWidth = maxW;
  if (outHeight != nullptr) *outHeight = count == 0 ? 0.0f : H;
}

void GR_Text_DrawLayout(float x, float y, const TextLayout& layout, float cs, const FontEffectSettings* effects,
                        bool dropToLine) {
  CFontKV* font = GR_Text_ResolveFont();
  if (font == nullptr || layout.lines.empty()) return;
  const uint32_t colour = GR_Draw_GetColor() & 0xFFFFFF;
  const float alpha = GR_Draw_GetAlpha();
  const bool shadow = Font_SDF_EffectsActive(font, effects);
  const FontEffectSettings& fx = effects != nullptr ? *effects : font->effects;
  for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
    const bool shadowPass = pass == 0;
    if (font->IsSDF()) Font_SDF_Begin(font, shadowPass, effects);
    const float ox = shadowPass ? fx.dropShadowOffsetX : 0.0f, oy = shadowPass ? fx.dropShadowOffsetY : 0.0f;
    for (int32_t i = 0; i < layout.Count(); ++i) {
      const uint32_t* line = layout.Line(i);
      if (line[0] == 0) continue;
      const TextLayoutLine& l = layout.lines[static_cast<size_t>(i)];
      font->DrawSpaced(x + l.x + ox, y + l.y + oy, line, colour, alpha, cs, l.wordGap, dropToLine);
    }
    if (font->IsSDF()) Font_SDF_End();
  }
}

void GR_Text_DrawFramed(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth,
                        float frameHeight, int32_t alignment, bool wrap, float cs, float ls, float ps,
                        const FontEffectSettings* effects, bool dropToLine) {
  if (text == nullptr) return;
  const int32_t savedFont = GR_Text_GetFont();
  const uint32_t savedColour = GR_Draw_GetColor();
  const float savedAlpha = GR_Draw_GetAlpha();
  GR_Text_SetFont(font);
  GR_Draw_SetColor(colour & 0xFFFFFF);
  GR_Draw_SetAlpha(alpha);
  if (GR_Text_ResolveFont() != nullptr) {
    const float fw = static_cast<float>(static_cast<int32_t>(frameWidth));
    const float fh = static_cast<float>(static_cast<int32_t>(frameHeight));
    TextLayout& layout = Scratch();
    float w = 0, h = 0;
    GR_Text_LayoutBlock(text, &layout, static_cast<int32_t>(fw), static_cast<int32_t>(fh), alignment, wrap, cs, ls, ps,
                        &w, &h);
    const bool clip = wrap && (w > fw + 2 || h > fh + 2);
    bool alphaOff = false;
    if (clip) {
      GR_D3D_FlushBatch();
      if (g_ClipLevels.empty()) {
        for (int i = 0; i < 9; ++i) g_ClipSaved.v[i] = g_RenderStateManager.GetRenderState(kClipStates[i]);
        g_RenderStateManager.SetRenderState(eRS_StencilEnable, 1);
      }
      alphaOff = g_ClipSaved.v[kAlphaTest] == 0;
      ClipRecord level;
      std::fill(std::begin(level.v), std::end(level.v), kUnset);
      level.v[kRef] = static_cast<uint32_t>(g_ClipLevels.size() + 1);
      level.v[kFunc] = kCmpGreater;
      level.v[kPass] = kOpReplace;
      level.v[kColourMask] = 0;
      level.v[kDepthWrite] = 0;
      g_ClipLevels.push_back(level);
      ApplyClipStates(level);
      AlphaTestOnForMask(alphaOff);  // clear pixels do not mark
      FrameMask(fw, fh);
      const bool only = g_ClipLevels.size() == 1;
      ClipRecord& top = g_ClipLevels.back();
      top.v[kPass] = kOpIncrement;
      top.v[kFunc] = only ? kCmpLessEqual : kCmpEqual;
      top.v[kColourMask] = only ? g_ClipSaved.v[kColourMask] : 0;
      top.v[kDepthWrite] = only ? g_ClipSaved.v[kDepthWrite] : 0;
      ApplyClipStates(top);
      if (alphaOff) {
        g_RenderStateManager.SetRenderState(eRS_AlphaTestEnable, 0);
        g_RenderStateManager.SetRenderState(eRS_AlphaRef, g_ClipSaved.v[kAlphaRef]);
        g_RenderStateManager.SetRenderState(11, g_ClipSaved.v[kAlphaFunc]);
      }
    }
    GR_Text_DrawLayout(0, 0, layout, cs, effects, dropToLine);
    if (clip) {
      GR_D3D_FlushBatch();
      AlphaTestOnForMask(alphaOff);
      // The mark is cleared where the text went too (the outermost level clears the
      // whole frame, so nothing of it is left for later draws).
      const bool only = g_ClipLevels.size() == 1;
      ClipRecord clear = g_ClipLevels.back();
      clear.v[kPass] = kOpZero;
      clear.v[kFunc] = only ? kCmpAlways : kCmpEqual;
      clear.v[kColourMask] = 0;
      clear.v[kDepthWrite] = 0;
      ApplyClipStates(clear);
      FrameMask(fw, fh);
      g_ClipLevels.pop_back();
      ApplyClipStates(g_ClipLevels.empty() ? g_ClipSaved : g_ClipLevels.back());
    }
  }
  GR_Text_SetFont(savedFont);
  GR_Draw_SetColor(savedColour);
  GR_Draw_SetAlpha(savedAlpha);
}
