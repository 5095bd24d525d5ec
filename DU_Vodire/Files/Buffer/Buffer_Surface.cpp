// Transfers between buffers and surfaces.
#include "DU_Vodire/Files/Buffer/Buffer_Surface.h"

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace {

// The surface's colour texture with its device texture made (a surface never
// drawn into is made now, cleared); null when there is none.
Texture* ColourTextureOf(int32_t surface) {
  if (!GR_Surface_Exists(surface)) return nullptr;
  Texture* t = GR_Texture_GetHandle(GR_Surface_GetTexture(surface));
  if (t == nullptr) return nullptr;
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  return t->device != nullptr && t->device->texture != nullptr ? t : nullptr;
}

// The surface's depth texture with its device texture made; null when it has none.
Texture* DepthTextureOf(int32_t surface) {
  if (!GR_Surface_Exists(surface)) return nullptr;
  Texture* t = GR_Texture_GetHandle(GR_Surface_GetDepthTexture(surface));
  if (t == nullptr) return nullptr;
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  return t->device != nullptr && t->device->texture != nullptr ? t : nullptr;
}

}  // namespace

void Buffer_GetSurface(IBuffer* buffer, int32_t surface) {
  if (buffer == nullptr) return;
  Texture* t = ColourTextureOf(surface);
  if (t == nullptr) return;
  GR_D3D_FlushBatch();  // what is batched for the surface lands first
  const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
  const int32_t b = GR_Surface_FormatPixelSize(GR_Surface_GetFormat(surface));
  uint8_t* pixels = GR_D3D_ReadTexturePixels(t, 0, 0, w, h);
  if (pixels == nullptr) return;
  const int32_t row = w * b;
  for (int32_t y = 0; y < h; ++y) buffer->WriteArray(eBuffer_U8, pixels + static_cast<size_t>(y) * row, row);
  MemoryManager::Free(pixels);
}

// One 32-bit float in [0, 1] a pixel, at the buffer's position.
bool Buffer_GetSurfaceDepth(IBuffer* buffer, int32_t surface) {
  if (buffer == nullptr) return false;
  Texture* t = DepthTextureOf(surface);
  if (t == nullptr) return false;
  float* depth = GR_D3D_ReadDepthPixels(t);
  if (depth == nullptr) return false;
  // Row by row, as the colour pixels go: a buffer that cannot grow keeps the
  // whole rows that fit.
  const int32_t row = static_cast<int32_t>(sizeof(float)) * static_cast<int32_t>(t->width);
  for (uint32_t y = 0; y < t->height; ++y)
    buffer->WriteArray(eBuffer_U8, depth + static_cast<size_t>(y) * t->width, row);
  MemoryManager::Free(depth);
  return true;
}

void Buffer_SetSurface(IBuffer* buffer, int32_t surface, int32_t offset) {
  if (buffer == nullptr || offset < 0) return;
  Texture* t = ColourTextureOf(surface);
  if (t == nullptr) return;
  const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
  const int64_t need = static_cast<int64_t>(w) * h * GR_Surface_FormatPixelSize(GR_Surface_GetFormat(surface));
  if (need + offset > buffer->m_Size) return;
  GR_D3D_WritePixels(buffer->m_pData + offset, t, 0, 0, w, h);
}

bool Buffer_SetSurfaceDepth(IBuffer* buffer, int32_t surface, int32_t offset) {
  if (buffer == nullptr || offset < 0) return false;
  Texture* t = DepthTextureOf(surface);
  if (t == nullptr) return false;
  const int64_t count = static_cast<int64_t>(t->width) * t->height;
  if (count * 4 + offset > buffer->m_Size) return false;
  std::vector<float> values(static_cast<size_t>(count));  // the buffer's bytes need not be aligned
  std::memcpy(values.data(), buffer->m_pData + offset, static_cast<size_t>(count) * 4);
  return GR_D3D_WriteDepthPixels(values.data(), t);
}
