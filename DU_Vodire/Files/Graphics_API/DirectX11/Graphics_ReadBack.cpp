// Read-back through staging textures, pixel writes, and the colour arithmetic.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// The bounds are half-open texture pixels: x1 and y1 are the first column and row past the part. A
// rectangle wholly outside the texture gives x0 >= x1 or y0 >= y1, so callers test Empty() before
// they subtract the bounds as unsigned sizes.
struct Clip {
  int32_t x0, y0, x1, y1;  // the part on the texture
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};
// On a texture 100 wide, x = -10 with w = 30 gives columns 0 to 20, and x = 120 with w = 10 gives
// x0 = 120, x1 = 100, which is empty. The sums are made in 64 bits so that x + w near the 32-bit
// limit cannot wrap.
Clip ClipTo(const Texture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t tw = t->width, th = t->height;
  return {static_cast<int32_t>(std::max<int64_t>(0, x)), static_cast<int32_t>(std::max<int64_t>(0, y)),
          static_cast<int32_t>(std::min<int64_t>(tw, int64_t{x} + w)),
          static_cast<int32_t>(std::min<int64_t>(th, int64_t{y} + h))};
}

// Both the read and the write paths compute their offsets and row lengths from this size, so a new
// format whose pixels are not 4 bytes needs its own case here.
uint32_t PixelBytes(uint32_t format) {
  switch (format) {
    case kTexFmtR16F: case kTexFmtRGBA4: case kTexFmtRG8: return 2;
    case kTexFmtR8: return 1;
    case kTexFmtRGBA16F: return 8;
    case kTexFmtRGBA32F: return 16;
    default: return 4;
  }
}

}  // namespace

// The buffer has the requested size, not the clipped one, so a caller can index it by its own
// width and height. Pending draws are flushed first so that the pixels include them.
uint8_t* GR_D3D_ReadTexturePixels(Texture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  GR_D3D_FlushBatch();
  GR_D3D_BeforeTextureRead(t);
  if (t == nullptr || width <= 0 || height <= 0 || GR_D3D_Device == nullptr) return nullptr;
  const Clip c = ClipTo(t, x, y, width, height);
  if (c.Empty()) return nullptr;
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  if (t->device == nullptr || t->device->texture == nullptr) return nullptr;
  if (t->device->flags & kTexDevMultisampled) GR_D3D_PrepareTexture(t, true, 0);
  const uint32_t bpp = PixelBytes(t->format);
  gpu::Texture2DDesc d;
  // Starting from the source's own description keeps the format equal, which the region copy
  // needs. The fields below turn it into a single-sample, one-level texture of the clipped size; a
  // staging texture may have no bind flags.
  t->device->texture->GetDesc(&d);
  d.width = static_cast<uint32_t>(c.x1 - c.x0);
  d.height = static_cast<uint32_t>(c.y1 - c.y0);
  d.mipLevels = 1;
  d.arraySize = 1;
  d.sampleDesc = {1, 0};
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::kCpuAccessRead;
  d.miscFlags = 0;
  gpu::Texture2D* staging = nullptr;
  GR_D3D_CHECK(GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging), "GR_D3D_Device->CreateTexture2D");
  if (staging == nullptr) return nullptr;
  gpu::Box box;
  box.left = static_cast<uint32_t>(c.x0);
  box.top = static_cast<uint32_t>(c.y0);
  box.right = static_cast<uint32_t>(c.x1);
  box.bottom = static_cast<uint32_t>(c.y1);
  box.front = 0;
  box.back = 1;
  // The clipped part lands at (0, 0) of the staging texture, so staging row 0 is texture row c.y0.
  GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, 0, 0, t->device->texture, 0, &box);
  gpu::MappedSubresource m;
  // Mapping for reading without flags waits until the device has finished the copy, which makes
  // this call slow.
  const gpu::HResult hr = GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m);
  GR_D3D_CHECK(hr, "GR_D3D_Context->Map");
  uint8_t* out = nullptr;
  if (gpu::Succeeded(hr)) {
    // The zero fill supplies the pixels outside the texture, as the loop writes only the clipped
    // part.
    out = static_cast<uint8_t*>(MM_ALLOC_ZERO(static_cast<size_t>(width) * height * bpp));
    const size_t rowBytes = static_cast<size_t>(c.x1 - c.x0) * bpp;
    // Rows are copied one by one because the mapped row pitch can exceed rowBytes. With x = -2, y
    // = 0, width = 10 and 4-byte pixels, texture row r goes to byte r * 40 + 8, leaving two zero
    // pixels at its left.
    for (int32_t row = c.y0; row < c.y1; ++row)
      std::memcpy(out + (static_cast<size_t>(row - y) * width + (c.x0 - x)) * bpp,
                  static_cast<const uint8_t*>(m.data) + static_cast<size_t>(row - c.y0) * m.rowPitch, rowBytes);
    GR_D3D_Context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

// The width and height are only read through their pointers, so both must be valid when there is a
// frame target. The format is stored before the read and is therefore set even if the read returns
// null.
uint8_t* GR_D3D_ReadFrameTarget(int32_t x, int32_t y, int32_t* width, int32_t* height, uint32_t* format) {
  GR_D3D_FlushBatch();
  Texture* t = GR_D3D_FrameTarget;
  if (t == nullptr) return nullptr;
  if (format != nullptr) *format = t->format;
  return GR_D3D_ReadTexturePixels(t, x, y, *width, *height);
}

uint32_t GR_D3D_GetPixel(int32_t x, int32_t y) {
  int32_t w = 1, h = 1;
  uint8_t* p = GR_D3D_ReadFrameTarget(x, y, &w, &h, nullptr);
  // A failed read and a pixel whose bytes are all zero give the same result.
  if (p == nullptr) return 0;
  uint32_t v;
  std::memcpy(&v, p, 4);
  MemoryManager::Free(p);
  return v;
}

namespace {

// The device texture of a depth texture made ready, or null (none, multisampled).
gpu::Texture2D* DepthResource(Texture* t) {
  if (t == nullptr || GR_D3D_Device == nullptr) return nullptr;
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  if (t->device == nullptr || t->device->texture == nullptr) return nullptr;
  // The staging copy is single-sample, and a whole-resource copy needs equal sample counts on both
  // sides.
  if ((t->device->flags & kTexDevMultisampled) != 0 || t->sampleCount > 1) return nullptr;
  return t->device->texture;
}

// A staging copy of the whole depth texture in the 24-bit depth, 8-bit stencil layout.
gpu::Texture2D* DepthStaging(gpu::Texture2D* source, uint32_t access) {
  gpu::Texture2DDesc d;
  source->GetDesc(&d);
  d.format = gpu::Format::R24G8Typeless;
  d.mipLevels = 1;
  d.arraySize = 1;
  d.sampleDesc = {1, 0};
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = access;
  d.miscFlags = 0;
  gpu::Texture2D* staging = nullptr;
  GR_D3D_CHECK(GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging), "GR_D3D_Device->CreateTexture2D");
  if (staging != nullptr) GR_D3D_Context->CopyResource(staging, source);
  return staging;
}

}  // namespace

// The result is tightly packed, row after row from the top, and belongs to the caller. It is null
// as well when the staging texture cannot be made or mapped.
float* GR_D3D_ReadDepthPixels(Texture* t) {
  GR_D3D_FlushBatch();
  gpu::Texture2D* source = DepthResource(t);
  if (source == nullptr) return nullptr;
  gpu::Texture2D* staging = DepthStaging(source, gpu::kCpuAccessRead);
  if (staging == nullptr) return nullptr;
  float* out = nullptr;
  gpu::MappedSubresource m;
  const gpu::HResult hr = GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m);
  GR_D3D_CHECK(hr, "GR_D3D_Context->Map");
  if (gpu::Succeeded(hr)) {
    out = static_cast<float*>(MM_ALLOC_ZERO(sizeof(float) * t->width * t->height));
    for (uint32_t y = 0; y < t->height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(m.data) + static_cast<size_t>(y) * m.rowPitch;
      for (uint32_t x = 0; x < t->width; ++x) {
        uint32_t texel;
        std::memcpy(&texel, row + 4 * x, 4);
        // The mask drops the stencil in the top 8 bits: texel 0x127FFFFF gives 8388607 / 16777215,
        // just under 0.5, and 0xFFFFFF gives exactly 1.
        out[static_cast<size_t>(y) * t->width + x] = static_cast<float>((texel & 0xFFFFFF) / 16777215.0);
      }
    }
    GR_D3D_Context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

// Works as read, change and copy back of the whole texture, since depth and stencil share each
// texel. The values are packed width x height floats, and the result is true once the staging
// texture was mapped.
bool GR_D3D_WriteDepthPixels(const float* values, Texture* t) {
  GR_D3D_FlushBatch();
  gpu::Texture2D* target = DepthResource(t);
  if (target == nullptr || values == nullptr) return false;
  gpu::Texture2D* staging = DepthStaging(target, gpu::kCpuAccessRead | gpu::kCpuAccessWrite);
  if (staging == nullptr) return false;
  gpu::MappedSubresource m;
  const gpu::HResult hr = GR_D3D_Context->Map(staging, 0, gpu::MapType::ReadWrite, 0, &m);
  GR_D3D_CHECK(hr, "GR_D3D_Context->Map");
  if (gpu::Succeeded(hr)) {
    for (uint32_t y = 0; y < t->height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(m.data) + static_cast<size_t>(y) * m.rowPitch;
      for (uint32_t x = 0; x < t->width; ++x) {
        // Without the clamp, a value above 1 would overflow the 24 bits and be cut by the mask to
        // an unrelated depth.
        const float v = std::clamp(values[static_cast<size_t>(y) * t->width + x], 0.0f, 1.0f);
        uint32_t texel;
        std::memcpy(&texel, row + 4 * x, 4);
        // The product is truncated: 0.5 becomes 8388607 (0x7FFFFF), so a texel with stencil 0x12
        // becomes 0x127FFFFF.
        texel = (texel & 0xFF000000u) | (static_cast<uint32_t>(v * 16777215.0f) & 0xFFFFFF);
        std::memcpy(row + 4 * x, &texel, 4);
      }
    }
    GR_D3D_Context->Unmap(staging, 0);
    // The copy back has to follow Unmap, because the device cannot use a resource while it is
    // mapped.
    GR_D3D_Context->CopyResource(target, staging);
  }
  staging->Release();
  return gpu::Succeeded(hr);
}

void GR_D3D_CopyTextureRegion(Texture* target, int32_t x, int32_t y, Texture* source, int32_t sx, int32_t sy,
                              int32_t sw, int32_t sh) {
  GR_D3D_FlushBatch();
  // An empty source is refused because its size divides the texture coordinates below.
  if (target == nullptr || source == nullptr || source->width == 0 || source->height == 0) return;
  GR_D3D_BeforeTextureRead(source);
  float saved[5][16];
  for (int32_t i = 0; i < 5; ++i) GR_D3D_GetMatrix(i, saved[i]);
  // The view covers the target's size, so the quad's corners can be given in target pixels.
  GR_D3D_SetView2D(0, 0, static_cast<float>(target->width), static_cast<float>(target->height), 0);
  const float sw0 = static_cast<float>(source->width), sh0 = static_cast<float>(source->height);
  // For a source 256 wide, sx = 64 and sw = 128 give u0 = 0.25 and u1 = 0.75.
  const float u0 = static_cast<float>(sx) / sw0, v0 = static_cast<float>(sy) / sh0;
  const float u1 = static_cast<float>(sx + sw) / sw0, v1 = static_cast<float>(sy + sh) / sh0;
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = static_cast<float>(x + sw), y1 = static_cast<float>(y + sh);
  // If no vertices are given, nothing is drawn, but the state is still put back below.
  if (VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, source, 6)) {
    const VertexTex quad[6] = {{u0, v0, 0xFFFFFFFFu, x0, y0, 0}, {u1, v0, 0xFFFFFFFFu, x1, y0, 0},
                               {u1, v1, 0xFFFFFFFFu, x1, y1, 0}, {u1, v1, 0xFFFFFFFFu, x1, y1, 0},
                               {u0, v1, 0xFFFFFFFFu, x0, y1, 0}, {u0, v0, 0xFFFFFFFFu, x0, y0, 0}};
    std::memcpy(v, quad, sizeof quad);
  }
  // The quad must be sent while the 2D view is in force, before the matrices change again.
  GR_D3D_FlushBatch();
  // Three of the five saved matrices are enough: the world-view products are made again whenever
  // one of these is set.
  GR_D3D_SetMatrix(kMatrixView, saved[kMatrixView]);
  GR_D3D_SetMatrix(kMatrixProjection, saved[kMatrixProjection]);
  GR_D3D_SetMatrix(kMatrixWorld, saved[kMatrixWorld]);
  const GR_D3D_Viewport vp = GR_D3D_GetDeviceViewPort();
  GR_D3D_ApplyViewport(vp.x, vp.y, vp.width, vp.height);
  GR_D3D_SetScissor(vp.x, vp.y, vp.width, vp.height);
}

// The data is laid out for the full rectangle even when part of it is clipped away, so its row
// length is always width pixels.
void GR_D3D_WritePixels(const void* data, Texture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  GR_D3D_FlushBatch();
  GR_D3D_BeforeTextureWrite(t, false);
  if (t == nullptr || data == nullptr || width <= 0 || height <= 0 || GR_D3D_Context == nullptr) return;
  const Clip c = ClipTo(t, x, y, width, height);
  if (c.Empty()) return;
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  if (t->device == nullptr || t->device->texture == nullptr) return;
  const uint32_t bpp = PixelBytes(t->format);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // Each row is its own one-row update starting at its first visible pixel. With x = -2, width =
  // 10 and 4-byte pixels, row y + 1 starts at byte (10 + 2) * 4 = 48 of the data.
  for (int32_t row = c.y0; row < c.y1; ++row) {
    gpu::Box box;
    box.left = static_cast<uint32_t>(c.x0);
    box.right = static_cast<uint32_t>(c.x1);
    box.top = static_cast<uint32_t>(row);
    box.bottom = static_cast<uint32_t>(row + 1);
    box.front = 0;
    box.back = 1;
    GR_D3D_Context->UpdateSubresource(t->device->texture, 0, &box,
                                      src + (static_cast<size_t>(row - y) * width + (c.x0 - x)) * bpp,
                                      static_cast<uint32_t>(width) * bpp, 0);
  }
}

bool GR_Surface_FormatIsSupported(uint32_t format) {
  // Until the device is ready, the answer comes from this fixed list of formats; afterwards the
  // device is asked, and a failed query counts as unsupported.
  if (GR_D3D_Device == nullptr || !GR_D3D_GraphicsReady)
    return format == 6 || format == 9 || format == 10 || (format >= 12 && format <= 15);
  uint32_t support = 0;
  if (gpu::Failed(GR_D3D_Device->CheckFormatSupport(GR_D3D_FormatToDXGI(format), &support))) return false;
  const uint32_t need = gpu::kSupportTexture2D | gpu::kBindShaderResource | gpu::kBindRenderTarget | gpu::kSupportBlendable;
  return (support & need) == need;
}

void Colour_HSVClamp(float* out, float h, float s, float v) {
  out[0] = std::clamp(h, 0.0f, 255.0f);
  out[1] = std::clamp(s, 0.0f, 255.0f);
  out[2] = std::clamp(v, 0.0f, 255.0f);
}

// Red is the lowest byte, and all three results run from 0 to 255, hue included. Green, 0x00FF00,
// has hue 120 degrees and gives (85, 255, 255).
void Colour_ToHSV(float* out, uint32_t colour) {
  const float r = (colour & 255) / 255.0f, g = ((colour >> 8) & 255) / 255.0f, b = ((colour >> 16) & 255) / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
  const float s = mx == 0.0f ? 0.0f : delta / mx;
  float hue = 0.0f;
  // A nonzero saturation means delta is above zero, so the divisions are sound; greys and black
  // keep hue 0.
  if (s != 0.0f) {
    if (mx == r)
      hue = (g - b) * 60.0f / delta;
    else if (mx == g)
      hue = (b - r) * 60.0f / delta + 120.0f;
    else
      hue = (r - g) * 60.0f / delta + 240.0f;
    // Only the red case can go below zero: magenta gives -60, which becomes 300 degrees.
    if (hue < 0.0f) hue += 360.0f;
  }
  Colour_HSVClamp(out, hue * 255.0f / 360.0f, s * 255.0f, mx * 255.0f);
}

uint32_t Colour_HSVToRGB(const float* hsv) {
  float hue = hsv[0] * 360.0f / 255.0f;
  // A stored hue of 255 is the full circle and wraps to red, which keeps the sector below 6.
  if (hue >= 360.0f) hue = 0.0f;
  const float s = hsv[1] / 255.0f, v = hsv[2] / 255.0f;
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    const float sector = hue / 60.0f;
    // The whole part picks one of six 60-degree sectors and f is the position inside it. Input
    // (85, 255, 255) gives sector 2 with f = 0, so p and t are 0 and the result is 0x00FF00.
    const int i = static_cast<int>(sector);
    const float f = sector - static_cast<float>(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  // Adding 0.5 before the cast rounds to the nearest step, so 0.5 gives 128.
  auto channel = [](float c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(c * 255.0f + 0.5f), 0, 255)); };
  return channel(r) + channel(g) * 256 + channel(b) * 65536;
}

// Each channel is a * b / 255, rounded down: 128 with 128 gives 64, and 255 leaves the other value
// unchanged. The loop stops before bit 24, so the top byte of the result is 0.
uint32_t Colour_Multiply(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((a >> shift) & 255) * ((b >> shift) & 255) / 255) << shift;
  return out;
}
