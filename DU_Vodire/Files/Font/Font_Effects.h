// Distance-field fonts: the per-font effect settings (a crisp core, glow, outline
// and a soft drop shadow, each with its colour and alpha), the uniform values the
// distance-field shaders take for them, and the set-up around every text pass.
// Main thread only.
#pragma once

#include <cstdint>

class CFontKV;

struct FontEffectSettings {
  uint8_t enabled = 0;
  float thickness = 0.0f;
  uint32_t coreColour = 0xFFFFFFFFu;
  float coreAlpha = 1.0f;
  uint8_t glowEnable = 0;
  float glowStart = 0.0f;
  float glowEnd = 32.0f;
  uint32_t glowColour = 0xFFFFFFFFu;
  float glowAlpha = 1.0f;
  uint8_t outlineEnable = 0;
  float outlineDistance = 1.0f;
  uint32_t outlineColour = 0xFFFFFFFFu;
  float outlineAlpha = 1.0f;
  uint8_t dropShadowEnable = 0;
  float dropShadowSoftness = 0.0f;
  float dropShadowOffsetX = 0.0f;
  float dropShadowOffsetY = 0.0f;
  uint32_t dropShadowColour = 0xFF000000u;
  float dropShadowAlpha = 1.0f;
};

// The shader slot of a pass and its uniform values.
enum FontSDFSlot : int32_t { kSDFNone = -1, kSDFPlain = 0, kSDFEffects = 1, kSDFBlur = 2 };
struct FontSDFUniforms {
  int32_t slot = kSDFNone;
  float drawGlow = 0, glowMinMax[2] = {}, glowCol[4] = {};
  float drawOutline = 0, outlineThresh = 0, outlineCol[4] = {};
  float coreThresh = 0, coreCol[4] = {};
  float blurMinMax[2] = {}, blurCol[4] = {};
};
// The slot and uniforms of one pass of a font with spread `spread`.
FontSDFUniforms Font_SDF_Uniforms(const FontEffectSettings& s, int32_t spread, bool shadowPass);

// Whether a drop-shadow pass comes first (effects and drop shadow on, an SDF font,
// no script shader applied).
bool Font_SDF_EffectsActive(const CFontKV* font, const FontEffectSettings* settings);
void Font_SDF_Begin(CFontKV* font, bool shadowPass, const FontEffectSettings* settings);
void Font_SDF_End();
// The slot of the pass in progress (kSDFNone outside a pass).
int32_t Font_SDF_ActiveSlot();
// The shaders are looked up again before the next distance-field pass (set when
// the game data is loaded anew).
extern bool g_Font_SDFShadersStale;
// FreeType's current distance-field spread.
extern int32_t g_Font_FreeTypeSpread;
