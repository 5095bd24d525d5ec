// The calls the render-state cache makes into renderer Parts that
// are not built yet: the device state layer, the vertex batch (Part
// 6.104) and texture binding.
//
// Until those Parts land, Graphics_Seams.cpp defines these functions: each does
// the part of its job that belongs to the cache (GR_D3D_FlushBatch ends with
// RenderStateManager::Flush, GR_D3D_SetTexture records the texture) and then calls
// the hook below when one is set, so tests can watch what the cache sends. When a
// Part lands, its own definition replaces the one in Graphics_Seams.cpp.
#pragma once

#include <cstdint>

struct Texture;

void GR_D3D_SetRenderState(uint32_t id, uint32_t value);
void GR_D3D_SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
void GR_D3D_FlushBatch();
void GR_D3D_SetTexture(uint32_t stage, Texture* texture);

struct GR_D3D_SeamHooks {
  void (*setRenderState)(uint32_t id, uint32_t value) = nullptr;
  void (*setSamplerState)(uint32_t stage, uint32_t state, uint32_t value) = nullptr;
  void (*flushBatch)() = nullptr;  // called before the cache's Flush
  void (*setTexture)(uint32_t stage, Texture* texture) = nullptr;
};
extern GR_D3D_SeamHooks g_GR_D3D_SeamHooks;
