// Stand-ins for renderer parts not built yet (see Graphics_Seams.h); remove each
// function when its Part lands.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Seams.h"

#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"

GR_D3D_SeamHooks g_GR_D3D_SeamHooks;

void GR_D3D_SetRenderState(uint32_t id, uint32_t value) {
  if (g_GR_D3D_SeamHooks.setRenderState) g_GR_D3D_SeamHooks.setRenderState(id, value);
}

void GR_D3D_SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
  if (g_GR_D3D_SeamHooks.setSamplerState) g_GR_D3D_SeamHooks.setSamplerState(stage, state, value);
}

void GR_D3D_FlushBatch() {
  // No batch exists yet, so only the cache's flush runs ("when
  // primitive is -1 only RenderStateManager::Flush runs").
  if (g_GR_D3D_SeamHooks.flushBatch) g_GR_D3D_SeamHooks.flushBatch();
  g_RenderStateManager.Flush();
}

void GR_D3D_SetTexture(uint32_t stage, Texture* texture) {
  g_RenderStateManager.RecordTexture(stage, texture);
  if (g_GR_D3D_SeamHooks.setTexture) g_GR_D3D_SeamHooks.setTexture(stage, texture);
}
