// Pixels between device textures and memory: rectangles read back through a
// staging texture made for each call (zero where the rectangle leaves the
// texture), written in place, single pixels of the frame, whether a surface format
// can be rendered to, and the colour arithmetic of the colour built-ins.
//
// Main thread only. Read-back is synchronous: screenshots, single pixels and
// buffer transfers, never per frame.
#pragma once

#include <cstdint>

struct Texture;

// width x height pixels of the texture's pixel size, from the memory manager (the
// caller frees them), or null when nothing of the rectangle lies on the texture.
uint8_t* GR_D3D_ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
uint8_t* GR_D3D_ReadFrameTarget(int32_t x, int32_t y, int32_t* width, int32_t* height, uint32_t* format);
// The frame's pixel at (x, y) as 0xAABBGGRR; 0 outside the frame.
uint32_t GR_D3D_GetPixel(int32_t x, int32_t y);
// data holds width x height pixels of the texture's pixel size; the clipped part is written.
void GR_D3D_WritePixels(const void* data, Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
bool GR_Surface_FormatIsSupported(uint32_t format);
// Depth of a depth texture: width x height floats (the low 24 bits of each texel
// over 16777215) from the memory manager, or null for a multisampled texture or one
// without device resources.
float* GR_D3D_ReadDepthPixels(Texture* texture);
// Writes width x height depth values, each clamped to 0..1; the stencil bits stay.
// False for a multisampled texture or one without device resources.
bool GR_D3D_WriteDepthPixels(const float* values, Texture* texture);
// Draws source's rectangle (sx, sy, sw, sh) at (x, y) of the current render
// target, whose size is target's, in white; the matrices, viewport and scissor are
// put back afterwards.
void GR_D3D_CopyTextureRegion(Texture* target, int32_t x, int32_t y, Texture* source, int32_t sx, int32_t sy,
                              int32_t sw, int32_t sh);

void Colour_ToHSV(float* out, uint32_t colour);
void Colour_HSVClamp(float* out, float h, float s, float v);
uint32_t Colour_HSVToRGB(const float* hsv);
uint32_t Colour_Multiply(uint32_t a, uint32_t b);
