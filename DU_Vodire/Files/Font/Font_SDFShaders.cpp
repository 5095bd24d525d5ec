// The distance-field shaders of the game data ("__zr_sdf_shader",
// "__zr_sdf_effect_shader", "__zr_sdf_blur_shader") found after the shaders are
// loaded, with their uniforms, and the passes that apply them around text.
#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Font/Font_SDFShaders.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"

namespace {

// Finds three named shaders and their uniforms, and wraps text drawing in a pass that applies one
// of them. Font_SDF_InitShaders fills the file-wide state, and the other functions read it.
// Font_SDF_ApplyShader sets the shader, its uniforms and the sampler filters, and
// Font_SDF_RestoreShader puts the filters back. There is room for one set of saved filters only,
// so a pass has to be ended before the next begins.
struct Slots {
  ShaderResource* shader[3] = {};
  // The effect shader's uniforms, then the blur shader's (-1: missing).
  int32_t drawGlow = -1, glowMinMax = -1, glowCol = -1, drawOutline = -1, outlineThresh = -1, outlineCol = -1,
          coreThresh = -1, coreCol = -1, blurMinMax = -1, blurCol = -1;
  int32_t active = kSDFNone;
  uint32_t savedStage = 0, savedMag = 0, savedMin = 0;
} s;

// The null test matters because a missing shader is stored as null and would otherwise match.
bool Ours(const ShaderResource* r) { return r != nullptr && (r == s.shader[0] || r == s.shader[1] || r == s.shader[2]); }

void Set4(int32_t handle, const float v[4]) { GR_Shader_SetUniformF(handle, 4, v[0], v[1], v[2], v[3]); }

}  // namespace

bool Font_SDF_ScriptShaderApplied() {
  ShaderResource* applied = GR_Shader_Applied();
  return applied != nullptr && !Ours(applied);
}

bool Font_SDF_ApplyShader(const FontSDFUniforms& u) {
  // The slot number is also the index into the shader array. Nothing has been changed yet when
  // this returns false, so no restore is needed then.
  if (u.slot < 0 || u.slot > 2 || s.shader[u.slot] == nullptr) return false;
  GR_Shader_SetPending(s.shader[u.slot]);
  // Setting a uniform names a handle but no shader, so the shader has to be applied before the
  // values are sent.
  GR_Shader_Apply();
  if (u.slot == kSDFEffects) {
    GR_Shader_SetUniformF(s.drawGlow, 1, u.drawGlow, 0, 0, 0);
    GR_Shader_SetUniformF(s.glowMinMax, 2, u.glowMinMax[0], u.glowMinMax[1], 0, 0);
    Set4(s.glowCol, u.glowCol);
    GR_Shader_SetUniformF(s.drawOutline, 1, u.drawOutline, 0, 0, 0);
    GR_Shader_SetUniformF(s.outlineThresh, 1, u.outlineThresh, 0, 0, 0);
    Set4(s.outlineCol, u.outlineCol);
    GR_Shader_SetUniformF(s.coreThresh, 1, u.coreThresh, 0, 0, 0);
    Set4(s.coreCol, u.coreCol);
  } else if (u.slot == kSDFBlur) {
    GR_Shader_SetUniformF(s.blurMinMax, 2, u.blurMinMax[0], u.blurMinMax[1], 0, 0);
    Set4(s.blurCol, u.blurCol);
  }
  // Distances are sampled with linear filtering.
  s.savedStage = static_cast<uint32_t>(GR_Shader_BaseTextureStage());
  s.savedMag = g_RenderStateManager.GetSamplerState(s.savedStage, eSS_MagFilter);
  s.savedMin = g_RenderStateManager.GetSamplerState(s.savedStage, eSS_MinFilter);
  g_RenderStateManager.SetSamplerState(s.savedStage, eSS_MagFilter, 1);
  g_RenderStateManager.SetSamplerState(s.savedStage, eSS_MinFilter, 1);
  s.active = u.slot;
  return true;
}

void Font_SDF_RestoreShader() {
  // Without an open pass this does nothing, so it may be called after a failed apply.
  if (s.active == kSDFNone) return;
  g_RenderStateManager.SetSamplerState(s.savedStage, eSS_MagFilter, s.savedMag);
  g_RenderStateManager.SetSamplerState(s.savedStage, eSS_MinFilter, s.savedMin);
  // Applying a null pending shader leaves no shader active, rather than one that was applied
  // before the pass.
  GR_Shader_SetPending(nullptr);
  GR_Shader_Apply();
  s.active = kSDFNone;
}

void Font_SDF_InitShaders() {
  g_Font_SDFShadersStale = false;
  // Drops the old shader pointers and sets the handles back to -1. An open pass is forgotten as
  // well, with its saved filters, so this must not run between apply and restore.
  s = Slots();
  // The order matters: the position of each name is its slot number, and kSDFEffects and kSDFBlur
  // index the same array.
  const char* names[3] = {"__zr_sdf_shader", "__zr_sdf_effect_shader", "__zr_sdf_blur_shader"};
  for (int i = 0; i < 3; ++i) {
    const int32_t index = GR_Shader_Find(names[i]);
    s.shader[i] = index >= 0 ? GR_Shader_Get(index) : nullptr;
  }
  if (ShaderResource* e = s.shader[kSDFEffects]) {
    s.drawGlow = GR_Shader_GetUniform(e, "kv_SDF_DrawGlow");
    s.glowMinMax = GR_Shader_GetUniform(e, "kv_SDF_Glow_MinMax");
    s.glowCol = GR_Shader_GetUniform(e, "kv_SDF_Glow_Col");
    s.drawOutline = GR_Shader_GetUniform(e, "kv_SDF_DrawOutline");
    s.outlineThresh = GR_Shader_GetUniform(e, "kv_SDF_Outline_Thresh");
    s.outlineCol = GR_Shader_GetUniform(e, "kv_SDF_Outline_Col");
    s.coreThresh = GR_Shader_GetUniform(e, "kv_SDF_Core_Thresh");
    s.coreCol = GR_Shader_GetUniform(e, "kv_SDF_Core_Col");
  }
  if (ShaderResource* b = s.shader[kSDFBlur]) {
    s.blurMinMax = GR_Shader_GetUniform(b, "kv_SDF_Blur_MinMax");
    s.blurCol = GR_Shader_GetUniform(b, "kv_SDF_Blur_Col");
  }
}

bool Font_SDF_HasShader(int32_t slot) { return slot >= 0 && slot <= 2 && s.shader[slot] != nullptr; }
