// Transfers between buffers and surfaces: a surface's colour pixels read back
// into a buffer at its position, and a buffer's bytes uploaded over the whole
// surface. Part of the buffer built-ins' library, above the renderer.
//
// The device layer reads and writes colour textures only: the depth forms answer
// false (no depth read-back or upload).
#pragma once

#include <cstdint>

class IBuffer;

// Appends the surface's rows (width x pixel size bytes each) at the position with
// IBuffer::WriteArray: a grow buffer grows, a row that does not fit another kind is
// dropped. Nothing for a missing surface or texture.
void Buffer_GetSurface(IBuffer* buffer, int32_t surface);
bool Buffer_GetSurfaceDepth(IBuffer* buffer, int32_t surface);
// Uploads width x height x pixel size bytes from the offset over the surface;
// nothing when the buffer's capacity from the offset is smaller (or the offset is
// negative).
void Buffer_SetSurface(IBuffer* buffer, int32_t surface, int32_t offset);
bool Buffer_SetSurfaceDepth(IBuffer* buffer, int32_t surface, int32_t offset);
