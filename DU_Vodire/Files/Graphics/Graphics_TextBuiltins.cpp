// The text and font built-ins of the graphics family: the text settings, the
// string measures, the draw_text family and the font queries (glyph places,
// textures, distance-field switches and effect settings).

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

using Args = PaddedArgs;

void Number(RValue& result, double d) { RValue_FromReal(&result, d); }

#define BUILTIN(name, need) \
  void name(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) { \
    (void)result;                                                             \
    Args a(argv, argc, need);

// ---- text settings and measures ----

BUILTIN(F_DrawGetFont, 0) Number(result, GR_Text_GetFont()); }
BUILTIN(F_DrawSetFont, 1) GR_Text_SetFont(a.I(0)); }
BUILTIN(F_DrawGetHAlign, 0) Number(result, GR_Text_GetHAlign()); }
BUILTIN(F_DrawSetHAlign, 1) GR_Text_SetHAlign(a.I(0)); }
BUILTIN(F_DrawGetVAlign, 0) Number(result, GR_Text_GetVAlign()); }
BUILTIN(F_DrawSetVAlign, 1) GR_Text_SetVAlign(a.I(0)); }
BUILTIN(F_StringWidth, 1) Number(result, GR_Text_Width(a.S(0), -1, -1)); }
BUILTIN(F_StringHeight, 1) Number(result, GR_Text_Height(a.S(0), -1, -1)); }
BUILTIN(F_StringWidthExt, 3)
  const char* t = a.S(0);
  const int32_t sep = a.I(1), w = a.I(2);
  Number(result, GR_Text_Width(t, sep, w));
}
BUILTIN(F_StringHeightExt, 3)
  const char* t = a.S(0);
  const int32_t sep = a.I(1), w = a.I(2);
  Number(result, GR_Text_Height(t, sep, w));
}

// ---- drawing ----

BUILTIN(F_DrawText, 3)
  const float x = a.F(0), y = a.F(1);
  GR_Text_Draw(x, y, a.S(2), -1, -1);
}
BUILTIN(F_DrawTextExt, 5)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const int32_t sep = a.I(3), w = a.I(4);
  GR_Text_Draw(x, y, t, sep, w);
}
BUILTIN(F_DrawTextTransformed, 6)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const float xs = a.F(3), ys = a.F(4), angle = a.F(5);
  GR_Text_DrawTransformed(x, y, t, -1, -1, xs, ys, angle);
}
BUILTIN(F_DrawTextExtTransformed, 8)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const int32_t sep = a.I(3), w = a.I(4);
  const float xs = a.F(5), ys = a.F(6), angle = a.F(7);
  GR_Text_DrawTransformed(x, y, t, sep, w, xs, ys, angle);
}
BUILTIN(F_DrawTextColour, 8)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const uint32_t c1 = a.C(3), c2 = a.C(4), c3 = a.C(5), c4 = a.C(6);
  GR_Text_DrawColor(x, y, t, -1, -1, c1, c2, c3, c4, a.F(7));
}
BUILTIN(F_DrawTextTransformedColour, 11)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const float xs = a.F(3), ys = a.F(4), angle = a.F(5);
  const uint32_t c1 = a.C(6), c2 = a.C(7), c3 = a.C(8), c4 = a.C(9);
  GR_Text_DrawTransformedColor(x, y, t, -1, -1, xs, ys, angle, c1, c2, c3, c4, a.F(10));
}
BUILTIN(F_DrawTextExtColour, 10)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const int32_t sep = a.I(3), w = a.I(4);
  const uint32_t c1 = a.C(5), c2 = a.C(6), c3 = a.C(7), c4 = a.C(8);
  GR_Text_DrawColor(x, y, t, sep, w, c1, c2, c3, c4, a.F(9));
}
BUILTIN(F_DrawTextExtTransformedColour, 13)
  const float x = a.F(0), y = a.F(1);
  const char* t = a.S(2);
  const int32_t sep = a.I(3), w = a.I(4);
  const float xs = a.F(5), ys = a.F(6), angle = a.F(7);
  const uint32_t c1 = a.C(8), c2 = a.C(9), c3 = a.C(10), c4 = a.C(11);
  GR_Text_DrawTransformedColor(x, y, t, sep, w, xs, ys, angle, c1, c2, c3, c4, a.F(12));
}

// ---- fonts ----

constexpr uint32_t kRefFont = 0x1000006;

// Argument 0 as a font reference (or a number) inside the font table; an index
// outside it is the reader's error, and gives -1.
int32_t FontIndex(Args& a) {
  const int32_t index = ZRGetRefIndex(a.v(), 0, kRefFont, Font_Count(), nullptr, false, false);
  return index >= 0 && index < Font_Count() ? index : -1;
}

// The font of argument 0; an empty slot raises `error`.
CFontKV* FontOrError(Args& a, const char* error) {
  const int32_t index = FontIndex(a);
  if (index < 0) return nullptr;
  CFontKV* f = Font_Get(index);
  if (f == nullptr) ZRError("%s", error);
  return f;
}

void SetArray(RValue& result, const double* values, int32_t n) {
  RefCountedArray* arr = Array_NewWithLength(n);
  for (int32_t i = 0; i < n; ++i) RValue_FromReal(&arr->items[i], values[i]);
  RValue_Free(&result);
  RValue_SetArray(&result, arr);
}

ZRObjectBase* NewStruct(RValue& result) {
  RValue_Free(&result);
  Struct_New(&result);
  return result.pObj;
}

BUILTIN(F_FontCacheGlyph, 2)
  CFontKV* f = FontOrError(a, "trying to get texture from non-existing font");
  if (f == nullptr) return;
  const FontGlyph* g = f->GetGlyph(a.I(1), true);
  if (g == nullptr) return;
  int32_t ex, ey;
  f->EntryOffset(&ex, &ey);
  ZRObjectBase* s = NewStruct(result);
  ZRObjectBase::AddReal(s, "x", static_cast<int16_t>(g->x) + ex, kMember);
  ZRObjectBase::AddReal(s, "y", static_cast<int16_t>(g->y) + ey, kMember);
}

BUILTIN(F_FontGetUVs, 1)
  CFontKV* f = FontOrError(a, "trying to get texture from non-existing font");
  if (f == nullptr) return;
  double uv[4] = {0, 0, 1, 1};
  if (f->pageEntry != nullptr) {
    if (TexturePage* p = GR_Texture_Get(f->pageEntry->page, false, false, false, true)) {
      const double W = p->textureWidth ? p->textureWidth : 1, H = p->textureHeight ? p->textureHeight : 1;
      const TexturePageEntry* e = f->pageEntry;
      uv[0] = e->sourceX / W;
      uv[1] = e->sourceY / H;
      uv[2] = (e->sourceX + e->sourceWidth) / W;
      uv[3] = (e->sourceY + e->sourceHeight) / H;
    }
  }
  SetArray(result, uv, 4);
}

BUILTIN(F_FontGetTexture, 1)
  CFontKV* f = FontOrError(a, "trying to get texture from non-existing font");
  if (f == nullptr) return;
  Number(result, static_cast<double>(f->GetTexture()));
}

BUILTIN(F_FontEnableSdf, 2)
  CFontKV* f = FontOrError(a, "font_enable_sdf() - font not found");
  if (f == nullptr) return;
  if (!f->IsFreeType()) {
    ZRError("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added "
            "using font_add()");
    return;
  }
  f->SetSDF(a.B(1));
}
BUILTIN(F_FontGetSdfEnabled, 1)
  CFontKV* f = FontOrError(a, "font_get_sdf_enabled() - font not found");
  if (f != nullptr) Number(result, f->IsSDF() ? 1 : 0);
}
BUILTIN(F_FontGetSdfSpread, 1)
  CFontKV* f = FontOrError(a, "font_get_sdf_spread() - font not found");
  if (f != nullptr) Number(result, f->GetSDFSpread());
}
BUILTIN(F_FontSdfSpread, 2)
  CFontKV* f = FontOrError(a, "font_sdf_spread() - font not found");
  if (f == nullptr) return;
  if (!f->IsFreeType()) {
    ZRError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
    return;
  }
  const int32_t spread = a.I(1);
  if (spread < 2 || spread > 32) {
    g_MainConsole->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                          spread, 2, 32);
    return;
  }
  f->SetSDFSpread(spread);
}

void AddEffectSettings(ZRObjectBase* s, const FontEffectSettings& e) {
  ZRObjectBase::AddReal(s, "thickness", e.thickness, kMember);
  ZRObjectBase::AddReal(s, "coreColour", e.coreColour, kMember);
  ZRObjectBase::AddReal(s, "coreAlpha", e.coreAlpha, kMember);
  ZRObjectBase::AddBool(s, "glowEnable", e.glowEnable != 0, kMember);
  ZRObjectBase::AddReal(s, "glowStart", e.glowStart, kMember);
  ZRObjectBase::AddReal(s, "glowEnd", e.glowEnd, kMember);
  ZRObjectBase::AddReal(s, "glowColour", e.glowColour, kMember);
  ZRObjectBase::AddReal(s, "glowAlpha", e.glowAlpha, kMember);
  ZRObjectBase::AddBool(s, "outlineEnable", e.outlineEnable != 0, kMember);
  ZRObjectBase::AddReal(s, "outlineDistance", e.outlineDistance, kMember);
  ZRObjectBase::AddReal(s, "outlineColour", e.outlineColour, kMember);
  ZRObjectBase::AddReal(s, "outlineAlpha", e.outlineAlpha, kMember);
  ZRObjectBase::AddBool(s, "dropShadowEnable", e.dropShadowEnable != 0, kMember);
  ZRObjectBase::AddReal(s, "dropShadowSoftness", e.dropShadowSoftness, kMember);
  ZRObjectBase::AddReal(s, "dropShadowOffsetX", e.dropShadowOffsetX, kMember);
  ZRObjectBase::AddReal(s, "dropShadowOffsetY", e.dropShadowOffsetY, kMember);
  ZRObjectBase::AddReal(s, "dropShadowColour", e.dropShadowColour, kMember);
  ZRObjectBase::AddReal(s, "dropShadowAlpha", e.dropShadowAlpha, kMember);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Each key present takes its value, clamped to its range; colours also as "...Color".
void SetEffectSettings(ZRObjectBase* s, FontEffectSettings* e) {
  auto member = [&](const char* key) -> RValue* { return s->FindMemberByName(key); };
  auto f = [&](const char* key, float* out, float lo, float hi) {
    if (RValue* v = member(key)) *out = Clamp(ZRGetFloat(v, 0), lo, hi);
  };
  auto b = [&](const char* key, uint8_t* out) {
    if (RValue* v = member(key)) *out = ZRGetBool(v, 0) ? 1 : 0;
  };
  auto c = [&](const char* key, const char* alt, uint32_t* out) {
    RValue* v = member(key);
    if (v == nullptr) v = member(alt);
    if (v != nullptr) *out = ZRGetUint32(v, 0);
  };
  f("thickness", &e->thickness, -32, 32);
  c("coreColour", "coreColor", &e->coreColour);
  f("coreAlpha", &e->coreAlpha, 0, 1);
  b("glowEnable", &e->glowEnable);
  f("glowStart", &e->glowStart, 0, 64);
  f("glowEnd", &e->glowEnd, 0, 64);
  c("glowColour", "glowColor", &e->glowColour);
  f("glowAlpha", &e->glowAlpha, 0, 1);
  b("outlineEnable", &e->outlineEnable);
  f("outlineDistance", &e->outlineDistance, 0, 64);
  c("outlineColour", "outlineColor", &e->outlineColour);
  f("outlineAlpha", &e->outlineAlpha, 0, 1);
  b("dropShadowEnable", &e->dropShadowEnable);
  f("dropShadowSoftness", &e->dropShadowSoftness, 0, 64);
  f("dropShadowOffsetX", &e->dropShadowOffsetX, -1e30f, 1e30f);
  f("dropShadowOffsetY", &e->dropShadowOffsetY, -1e30f, 1e30f);
  c("dropShadowColour", "dropShadowColor", &e->dropShadowColour);
  f("dropShadowAlpha", &e->dropShadowAlpha, 0, 1);
}

BUILTIN(F_FontEnableEffects, 2)
  CFontKV* f = Font_Get(a.I(0));
  if (f == nullptr) {
    ZRError("font_enable_effects() - font not found");
    return;
  }
  f->effects.enabled = a.B(1) ? 1 : 0;
  if (argc > 2 && RValue_Kind(argv[2]) == VALUE_OBJECT && argv[2].pObj != nullptr)
    SetEffectSettings(argv[2].pObj, &f->effects);
}

BUILTIN(F_FontGetInfo, 1)
  CFontKV* f = Font_Get(FontIndex(a));
  if (f == nullptr) return;
  int32_t ex, ey;
  f->EntryOffset(&ex, &ey);
  ZRObjectBase* s = NewStruct(result);
  ZRObjectBase::AddReal(s, "ascenderOffset", f->ascenderOffset, kMember);
  ZRObjectBase::AddReal(s, "ascender", f->ascender, kMember);
  ZRObjectBase::AddReal(s, "size", f->size, kMember);
  ZRObjectBase::AddReal(s, "spriteIndex", f->spriteIndex, kMember);
  ZRObjectBase::AddReal(s, "texture", f->TexturePageId(), kMember);
  ZRObjectBase::AddString(s, "name", f->name ? f->name : "", kMember);
  ZRObjectBase::AddBool(s, "bold", f->IsBold(), kMember);
  ZRObjectBase::AddBool(s, "italic", f->IsItalic(), kMember);
  ZRObjectBase::AddBool(s, "freetype", f->IsFreeType(), kMember);
  ZRObjectBase::AddReal(s, "sdfSpread", f->sdfSpread, kMember);
  ZRObjectBase::AddBool(s, "sdfEnabled", f->IsSDF(), kMember);
  ZRObjectBase::AddBool(s, "effectsEnabled", f->effects.enabled != 0, kMember);
  RValue params;
  RValue_SetUndefined(&params);
  AddEffectSettings(NewStruct(params), f->effects);
  ZRObjectBase::AddValue(s, "effectParams", &params, kMember);
  RValue_Free(&params);
  RValue glyphs;
  RValue_SetUndefined(&glyphs);
  ZRObjectBase* gs = NewStruct(glyphs);
  for (int32_t i = 0; i < f->glyphCount; ++i) {
    const FontGlyph* g = f->glyphs[i];
    if (g == nullptr) continue;
    char key[5] = {};
    const uint32_t c = g->code;
    if (c < 0x80) {
      key[0] = static_cast<char>(c);
    } else if (c < 0x800) {
      key[0] = static_cast<char>(0xC0 | c >> 6), key[1] = static_cast<char>(0x80 | (c & 63));
    } else {
      key[0] = static_cast<char>(0xE0 | c >> 12), key[1] = static_cast<char>(0x80 | (c >> 6 & 63)),
      key[2] = static_cast<char>(0x80 | (c & 63));
    }
    RValue one;
    RValue_SetUndefined(&one);
    ZRObjectBase* o = NewStruct(one);
    if (f->IsSpriteFont()) {
      // A sprite font's glyph is a frame of its sprite (kept in the width field).
      ZRObjectBase::AddReal(o, "char", g->width, kMember);
      ZRObjectBase::AddValue(gs, key, &one, kMember);
      RValue_Free(&one);
      continue;
    }
    ZRObjectBase::AddReal(o, "char", c, kMember);
    ZRObjectBase::AddReal(o, "x", static_cast<int16_t>(g->x) + ex, kMember);
    ZRObjectBase::AddReal(o, "y", static_cast<int16_t>(g->y) + ey, kMember);
    ZRObjectBase::AddReal(o, "w", g->width, kMember);
    ZRObjectBase::AddReal(o, "h", g->height, kMember);
    ZRObjectBase::AddReal(o, "shift", g->shift, kMember);
    ZRObjectBase::AddReal(o, "offset", g->offset, kMember);
    ZRObjectBase::AddReal(o, "yoffset", g->yoffset, kMember);
    if (g->kerningCount > 0) {
      std::vector<double> k;
      for (int16_t p = 0; p < g->kerningCount; ++p) {
        k.push_back(g->Pairs()[p].code);
        k.push_back(g->Pairs()[p].amount);
      }
      RValue arr;
      RValue_SetUndefined(&arr);
      SetArray(arr, k.data(), static_cast<int32_t>(k.size()));
      ZRObjectBase::AddValue(o, "kerning", &arr, kMember);
      RValue_Free(&arr);
    }
    ZRObjectBase::AddValue(gs, key, &one, kMember);
    RValue_Free(&one);
  }
  ZRObjectBase::AddValue(s, "glyphs", &glyphs, kMember);
  RValue_Free(&glyphs);
}

}  // namespace

// The text and font built-ins by name, with their argument counts; the graphics
// family registers them at their places in its order.
const BuiltinFunction kGR_TextBuiltins[] = {
    {"font_get_uvs", F_FontGetUVs, 2},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_enable_sdf", F_FontEnableSdf, 2},
    {"font_get_sdf_enabled", F_FontGetSdfEnabled, 1},
    {"font_sdf_spread", F_FontSdfSpread, 2},
    {"font_get_sdf_spread", F_FontGetSdfSpread, 1},
    {"font_enable_effects", F_FontEnableEffects, 2},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};
const int32_t kGR_TextBuiltinCount = static_cast<int32_t>(sizeof kGR_TextBuiltins / sizeof kGR_TextBuiltins[0]);
