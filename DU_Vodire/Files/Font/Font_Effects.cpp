// Distance-field effect settings and passes (see Font_Effects.h).
#include "DU_Vodire/Files/Font/Font_Effects.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_SDFShaders.h"
#include "DU_Vodire/Files/Runner/Console.h"

int32_t g_Font_FreeTypeSpread = 8;
bool g_Font_SDFShadersStale = true;

namespace {

// Set by Font_SDF_Begin once a shader has been applied and cleared by Font_SDF_End, so the
// previous shader is restored only when a pass replaced it.
int32_t s_activeSlot = kSDFNone;

float Clamp(float v) { return v < 0.001f ? 0.001f : (v > 0.9999f ? 0.9999f : v); }

// Red is the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1. The top byte is ignored,
// as alpha comes separately.
void Colour(uint32_t c, float alpha, float out[4]) {
  out[0] = static_cast<float>(c & 255) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
  out[2] = static_cast<float>((c >> 16) & 255) / 255.0f;
  out[3] = alpha;
}

}  // namespace

FontSDFUniforms Font_SDF_Uniforms(const FontEffectSettings& s, int32_t spread, bool shadowPass) {
  FontSDFUniforms u;
  // Disabled effects give the plain slot even for a shadow pass, and an enabled font without a
  // drop shadow gets the effects slot.
  u.slot = !s.enabled ? kSDFPlain : (shadowPass && s.dropShadowEnable ? kSDFBlur : kSDFEffects);
  // Turns a distance into a field threshold, with 0.5 at the glyph's edge. With spread 8, k is
  // 1/16, so at thickness 0 a distance of 4 gives 1 - (0.25 + 0.5) = 0.25. A spread of 0 makes k
  // 0, and d then returns 0.5 for every distance.
  const float k = spread > 0 ? 1.0f / (2.0f * static_cast<float>(spread)) : 0.0f;
  const float t = s.thickness;
  auto d = [&](float v) { return Clamp(1.0f - ((t + v) * k + 0.5f)); };
  if (u.slot == kSDFEffects) {
    u.drawGlow = s.glowEnable ? 1.0f : 0.0f;
    // Thresholds fall as distance grows, so the outer end of the glow supplies the minimum and its
    // start the maximum.
    u.glowMinMax[0] = d(s.glowEnd);
    u.glowMinMax[1] = d(s.glowStart);
    Colour(s.glowColour, s.glowAlpha, u.glowCol);
    u.drawOutline = s.outlineEnable ? 1.0f : 0.0f;
    u.outlineThresh = d(s.outlineDistance);
    Colour(s.outlineColour, s.outlineAlpha, u.outlineCol);
    u.coreThresh = d(0.0f);
    Colour(s.coreColour, s.coreAlpha, u.coreCol);
  } else if (u.slot == kSDFBlur) {
    const float soft = s.dropShadowSoftness * 0.5f;
    u.blurMinMax[0] = Clamp(1.0f - ((t + soft) * k + 0.5f));
    u.blurMinMax[1] = 1.0f - ((t - soft) * k + 0.5f);
    Colour(s.dropShadowColour, s.dropShadowAlpha, u.blurCol);
  }
  return u;
}

bool Font_SDF_EffectsActive(const CFontKV* font, const FontEffectSettings* settings) {
  if (font == nullptr || !font->IsSDF()) return false;
  if (Font_SDF_ScriptShaderApplied()) return false;
  const FontEffectSettings& s = settings ? *settings : font->effects;
  return s.enabled && s.dropShadowEnable;
}

void Font_SDF_Begin(CFontKV* font, bool shadowPass, const FontEffectSettings* settings) {
  if (font == nullptr) return;
  if (g_Font_SDFShadersStale) Font_SDF_InitShaders();
  // The spread belongs to the FreeType library, not to a face, so fonts with different spreads
  // must set it again before their glyphs are rendered. When the call fails the remembered value
  // stays as it was, and the next pass tries again.
  if (font->IsFreeType() && font->sdfSpread != g_Font_FreeTypeSpread && Font_FreeTypeLibrary() != nullptr) {
    FT_Int spread = font->sdfSpread;
    const FT_Error e = FT_Property_Set(static_cast<FT_Library>(Font_FreeTypeLibrary()), "bsdf", "spread", &spread);
    if (e != 0)
      g_MainConsole->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                     font->name ? font->name : "unknown");
    else
      g_Font_FreeTypeSpread = font->sdfSpread;
  }
  const FontEffectSettings& s = settings ? *settings : font->effects;
  // With a script shader applied the slot stays kSDFNone, so Font_SDF_End leaves that shader in
  // place.
  if (Font_SDF_ScriptShaderApplied()) return;
  // A Begin inside a running pass keeps the shader of the outer one.
  if (s_activeSlot != kSDFNone) return;
  const FontSDFUniforms u = Font_SDF_Uniforms(s, font->sdfSpread, shadowPass);
  if (!Font_SDF_ApplyShader(u)) return;
  s_activeSlot = u.slot;
}

void Font_SDF_End() {
  if (s_activeSlot == kSDFNone) return;
  Font_SDF_RestoreShader();
  s_activeSlot = kSDFNone;
}

int32_t Font_SDF_ActiveSlot() { return s_activeSlot; }
