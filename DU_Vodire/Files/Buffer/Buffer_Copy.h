// Engine-side cores of the buffer copy built-ins.
#pragma once

#include <cstdint>

class IBuffer;

// The copy of buffer_copy_stride once its arguments are checked: `count` elements
// of `size` bytes from `src` (offset, stride) to `dest` (offset, stride). Negative
// offsets are taken modulo their buffer's size; a grow destination is first resized
// to hold the last element; a byte outside a non-wrap buffer ends the whole copy
// (what was copied stays). False only for missing buffers or negative size or count.
bool Buffer_CopyStride(IBuffer* src, int32_t srcOffset, int32_t size, int32_t srcStride, int32_t count,
                       IBuffer* dest, int32_t destOffset, int32_t destStride);
