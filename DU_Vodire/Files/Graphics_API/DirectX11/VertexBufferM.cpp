// The vertex-buffer table, the validating writers, freezing and submission.
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Keeps script-built vertex data in memory and gets it to the GPU. A buffer is created into a
// table slot, opened with a format, filled by one of the two writers, closed, then submitted any
// number of times or frozen first. The writers share writePosition and vertexCount, which
// submission and freezing later read to know how much data is valid. An unfrozen buffer is copied
// into the shared vertex batch at each submission, while a frozen one is drawn from its own device
// buffer. buildingFormat is -1 unless a build is open, and contentsFormat names the layout of the
// finished data.
std::vector<VertexBuffer*> g_VertexBuffers;

// Returns null for a frozen buffer as well as for a missing one, so the callers that report an
// error call both cases illegal. Freezing gives up the memory copy, which leaves a writer nothing
// to write into.
VertexBuffer* Writable(int32_t index) {
  VertexBuffer* b = VertexBuffer_Get(index);
  return b != nullptr && !b->frozen ? b : nullptr;
}

void Grow(VertexBuffer* b, uint32_t need, uint32_t stride) {
  if (b->capacity >= need) return;
  // Growing by half keeps a long run of vertex writes from reallocating each time. With capacity
  // 100, stride 24 and need 120, the new size is max(120, 100 + 50 + 24) = 174. Bytes past the old
  // capacity start as zero.
  const uint32_t capacity = std::max(need, b->capacity + b->capacity / 2 + stride);
  uint8_t* data = static_cast<uint8_t*>(MM_ALLOC_ZERO(capacity));
  if (b->data != nullptr) {
    std::memcpy(data, b->data, b->capacity);
    MemoryManager::Free(b->data);
  }
  b->data = data;
  b->capacity = capacity;
}

void ReleaseDevice(VertexBuffer* b) {
  if (b->device == nullptr) return;
  if (b->device->buffer != nullptr) b->device->buffer->Release();
  delete b->device;
  b->device = nullptr;
}

}  // namespace

VertexBuffer* VertexBuffer_Get(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_VertexBuffers.size()) ? g_VertexBuffers[static_cast<size_t>(index)]
                                                                               : nullptr;
}
int32_t VertexBuffer_TableSize() { return static_cast<int32_t>(g_VertexBuffers.size()); }

int32_t VertexBuffer_Create(uint32_t capacity) {
  // Deleted slots are reused, so an index kept after its buffer was deleted may later name a
  // different buffer.
  auto slot = std::find(g_VertexBuffers.begin(), g_VertexBuffers.end(), nullptr);
  size_t index;
  if (slot != g_VertexBuffers.end()) {
    index = static_cast<size_t>(slot - g_VertexBuffers.begin());
  } else {
    index = g_VertexBuffers.size();
    // A full table of 32 becomes 64 and the new buffer gets index 32. The table holds pointers, so
    // resizing it leaves the addresses of existing records unchanged.
    g_VertexBuffers.resize(g_VertexBuffers.empty() ? 32 : g_VertexBuffers.size() * 2, nullptr);
  }
  auto* b = new VertexBuffer();
  b->capacity = capacity;
  // A capacity of 0 still gets a one-byte block so that data is not null. The recorded capacity
  // stays 0, so the first write grows it.
  b->data = static_cast<uint8_t*>(MM_ALLOC_ZERO(capacity > 0 ? capacity : 1));
  g_VertexBuffers[index] = b;
  return static_cast<int32_t>(index);
}

void VertexBuffer_Delete(int32_t index) {
  VertexBuffer* b = VertexBuffer_Get(index);
  if (b == nullptr) return;
  GR_D3D_FlushBatch();
  if (b->data != nullptr) MemoryManager::Free(b->data);
  ReleaseDevice(b);
  delete b;
  g_VertexBuffers[static_cast<size_t>(index)] = nullptr;
}

void VertexBuffer_FreeAll() {
  for (int32_t i = 0; i < VertexBuffer_TableSize(); ++i) VertexBuffer_Delete(i);
  // Drops the emptied slots too, so the next creation starts again from a table of 32.
  g_VertexBuffers.clear();
}

bool VertexBuffer_Begin(int32_t index, uint32_t formatId) {
  VertexBuffer* b = Writable(index);
  if (b == nullptr) {
    ZRError("Illegal vertex buffer specified");
    return false;
  }
  VertexFormat* f = VertexFormat_Find(formatId);
  if (f == nullptr) {
    ZRError("Illegal vertex format specified");
    return false;
  }
  // Only the positions and counts go back to the start. The memory and its capacity are kept, so
  // rebuilding a buffer of similar size needs no new allocation.
  b->writtenBits = b->writePosition = b->elementIndex = 0;
  b->vertexCount = 0;
  b->buildingFormat = f->id;
  b->elementsPerVertex = static_cast<uint32_t>(f->elementCount);
  b->format = f;
  return true;
}

bool VertexBuffer_End(int32_t index) {
  VertexBuffer* b = Writable(index);
  if (b == nullptr) {
    ZRError("Illegal vertex buffer specified.");
    return false;
  }
  // Bits are still set here when the validating writer has filled only part of a vertex. The build
  // then stays open, so the missing elements can be written and the end called again.
  if (b->writtenBits != 0) {
    ZRError("Must finish writing vertex before end.");
    return false;
  }
  b->format = nullptr;
  b->contentsFormat = b->buildingFormat;
  b->buildingFormat = -1;
  return true;
}

bool VertexBuffer_Write(const char* name, int32_t index, uint32_t usage, uint32_t type, const void* values,
                        uint32_t bytes) {
  VertexBuffer* b = Writable(index);
  if (b == nullptr) {
    ZRError("VERTEX BUILDER: Illegal vertex buffer specified.");
    return false;
  }
  if (b->buildingFormat == -1) {
    ZRError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return false;
  }
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(b->buildingFormat));
  if (f == nullptr) {
    ZRError("VERTEX BUILDER: vertex format invalid\n\n");
    return false;
  }
  // Room for the whole vertex is made at its first element, so the later elements of that vertex
  // need no check.
  if (b->writtenBits == 0) Grow(b, b->writePosition + f->stride, f->stride);
  const VertexFormatElement* element = nullptr;
  bool matched = false;
  // Takes the first matching element not yet written, so two elements of the same usage and type
  // are filled in the order they are listed by two successive calls. matched separates a format
  // that lacks such an element from one whose matching elements are all written.
  for (const VertexFormatElement& e : f->elements) {
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    matched = true;
    if ((b->writtenBits & e.bit) == 0) {
      element = &e;
      break;
    }
  }
  if (element == nullptr) {
    ZRError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                    : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return false;
  }
  b->writtenBits |= element->bit;
  // Prints one warning for each lower bit still unset: writing the element with bit 4 first warns
  // twice, for bits 1 and 2. The value is stored all the same. Writes matched by type alone are
  // not checked for order.
  if (usage != 0 && g_MainConsole != nullptr)
    for (uint32_t bit = 1; bit < element->bit; bit <<= 1)
      if ((b->writtenBits & bit) == 0)
        g_MainConsole->Output(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
            "declaration\n",
            name);
  std::memcpy(b->data + b->writePosition + element->offset, values, bytes);
  // The vertex is complete once every element's bit is set, whatever the order. Only then do the
  // position and the count move on, so a half-written vertex is never counted.
  if (b->writtenBits == f->bits) {
    b->writtenBits = 0;
    b->writePosition += f->stride;
    ++b->vertexCount;
  }
  return true;
}

void VertexBuffer_WriteRelease(int32_t index, const void* values, uint32_t bytes) {
  VertexBuffer* b = Writable(index);
  if (b == nullptr || b->buildingFormat == -1) return;
  const uint32_t stride = VertexFormat_Stride(static_cast<uint32_t>(b->buildingFormat));
  if (b->capacity < b->writePosition + std::max(stride, bytes))
    Grow(b, b->writePosition + std::max(stride, bytes), stride);
  std::memcpy(b->data + b->writePosition, values, bytes);
  b->writePosition += bytes;
  // Calls, not bytes, close a vertex: with 3 elements per vertex, the third call sets elementIndex
  // back to 0 and raises vertexCount.
  if (++b->elementIndex >= b->elementsPerVertex) {
    b->elementIndex = 0;
    ++b->vertexCount;
  }
}

// Replaces the block whenever the size differs, so a data pointer taken earlier is no longer valid
// afterwards.
void VertexBuffer_Resize(VertexBuffer* b, uint32_t bytes) {
  if (b == nullptr || b->capacity == bytes) return;
  uint8_t* data = static_cast<uint8_t*>(MM_ALLOC_ZERO(bytes > 0 ? bytes : 1));
  if (b->data != nullptr) {
    std::memcpy(data, b->data, std::min(b->capacity, bytes));
    MemoryManager::Free(b->data);
  }
  b->data = data;
  b->capacity = bytes;
}

void VertexBuffer_SetFilled(VertexBuffer* b, const VertexFormat* f, uint32_t end, int32_t vertexCount) {
  b->writtenBits = 0;
  b->buildingFormat = -1;
  b->contentsFormat = f->id;
  b->writePosition = std::max(b->writePosition, end);
  b->elementIndex = 0;
  // A partial update must not shorten the buffer: if 30 vertices are present and the first 10 are
  // rewritten, the count stays 30.
  b->vertexCount = std::max(b->vertexCount, vertexCount);
  b->elementsPerVertex = static_cast<uint32_t>(f->elementCount);
  b->format = nullptr;
}

bool VertexBuffer_OnComponent(const VertexFormat* f, uint32_t offset) {
  // Reduces the offset to a position within one vertex: with stride 16, offset 20 becomes 4. In a
  // 12-byte element of 3 components at offset 0, position 4 starts a component and position 6 does
  // not.
  const uint32_t p = f->stride == 0 ? offset : offset % f->stride;
  for (const VertexFormatElement& e : f->elements) {
    const uint32_t size = VertexFormat_TypeSize(e.type);
    const uint32_t components = std::max(1u, VertexFormat_TypeComponentCount(e.type));
    if (p >= e.offset && p < e.offset + size && (p - e.offset) % (size / components) == 0) return true;
  }
  return false;
}

void VertexBuffer_GameEnd() {
  VertexBuffer_ReleaseDeviceBuffers();
  for (VertexBuffer* b : g_VertexBuffers) {
    // format is set only while a build is open, so buffers with no open build hold no format
    // pointer to clear.
    if (b == nullptr || b->buildingFormat == -1) continue;
    b->buildingFormat = -1;
    b->writtenBits = 0;
    b->format = nullptr;
  }
}

uint32_t VertexBuffer_ColourWord(uint32_t colour, double alpha) {
  const double a = alpha * 255.0;
  // Clamps, then truncates: alpha 0.5 gives 127.5 and so 127, 2.0 gives 255, and a negative alpha
  // gives 0. Colour 0x123456 at alpha 0.5 becomes 0x7F123456.
  const uint32_t byte = a > 255.0 ? 255u : (a < 0.0 ? 0u : static_cast<uint32_t>(a));
  return (colour & 0xFFFFFF) | byte << 24;
}

int32_t VertexBuffer_Freeze(VertexBuffer* b) {
  if (b == nullptr) return 0;
  ReleaseDevice(b);
  b->device = new DeviceVertexBuffer();
  const uint32_t stride = VertexFormat_Stride(static_cast<uint32_t>(b->contentsFormat));
  // At least one vertex is asked for, because Direct3D 11 does not create a buffer of zero bytes.
  GR_D3D_CreateVertexBuffer(b->device, static_cast<uint32_t>(b->contentsFormat),
                            static_cast<uint32_t>(std::max(b->vertexCount, 1)), 0);
  if (b->data != nullptr) {
    // Uploads whole vertices only: 10 vertices of 24 bytes send at most 240 bytes, even if
    // writePosition is further on.
    GR_D3D_UpdateVertexBuffer(b->device, b->data, std::min(b->writePosition, stride * static_cast<uint32_t>(b->vertexCount)));
    MemoryManager::Free(b->data);
    b->data = nullptr;
  }
  b->frozen = 1;
  return 0;
}

void VertexBuffer_Submit(int32_t index, int32_t primitive, Texture* texture, int32_t first, int32_t count) {
  VertexBuffer* b = VertexBuffer_Get(index);
  if (b == nullptr) {
    ZRError("Vertex Submit being passed an invalid buffer index");
    return;
  }
  // A negative or too large count means everything from first on: with 10 vertices and first 4, a
  // count of -1 becomes 6. If first is at or past the end, the result is zero or less and nothing
  // is drawn.
  if (count < 0 || first + count > b->vertexCount) count = b->vertexCount - first;
  if (count <= 0 || first < 0) return;
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(b->contentsFormat));
  if (b->frozen) {
    if (f == nullptr) {
      ZRError("vertex_submit: vertex format invalid");
      return;
    }
    if (b->device == nullptr) VertexBuffer_Freeze(b);
    // Vertices batched earlier must reach the device before this direct draw, or the drawing order
    // would change.
    GR_D3D_FlushBatch();
    GR_D3D_SubmitVertexBuffer(primitive, count, static_cast<uint32_t>(first) * f->stride,
                              static_cast<uint32_t>(b->contentsFormat), texture, b->device);
    return;
  }
  if (f == nullptr || f->stride == 0) {
    ZRError("vertex_submit: vertex format invalid");
    return;
  }
  // Without an applied shader the built-in ones draw, and they need both position (mask 2) and
  // colour (mask 4).
  if (GR_Shader_Applied() == nullptr && (f->usageMask & 6) != 6) {
    ZRError("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
            "and colour)");
    return;
  }
  const uint32_t stride = f->stride;
  const uint8_t* src = b->data + static_cast<size_t>(first) * stride;
  const uint32_t maxBytes = GR_D3D_GetVertexBufferSize();
  const int32_t maxVerts = GR_D3D_GetMaxBatchVerts();
  if (static_cast<uint64_t>(count) * stride < maxBytes && count < maxVerts) {
    void* dst = GR_D3D_AllocVerts(primitive, texture, static_cast<uint32_t>(b->contentsFormat), count);
    if (dst != nullptr) std::memcpy(dst, src, static_cast<size_t>(count) * stride);
    return;
  }
  // Only lists can be cut into pieces, at a multiple of 1, 2 or 3 vertices. Strips and fans share
  // vertices between neighbouring primitives, so an oversized one is reported and not drawn.
  const int32_t unit = primitive == kPrimPointList ? 1 : primitive == kPrimLineList ? 2 : primitive == kPrimTriangleList ? 3 : 0;
  if (unit == 0) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
    return;
  }
  int32_t piece = std::min(static_cast<int32_t>(maxBytes / stride), maxVerts);
  // Keeps each primitive inside one piece. At stride 24 the limit is 16384 vertices, which becomes
  // 16383 for triangles, so 39999 vertices go out as 16383, 16383 and 7233.
  piece -= piece % unit;
  while (count > 0) {
    const int32_t n = std::min(piece, count);
    void* dst = GR_D3D_AllocVerts(primitive, texture, static_cast<uint32_t>(b->contentsFormat), n);
    if (dst != nullptr) std::memcpy(dst, src, static_cast<size_t>(n) * stride);
    src += static_cast<size_t>(n) * stride;
    count -= n;
  }
}

void VertexBuffer_ReleaseDeviceBuffers() {
  for (VertexBuffer* b : g_VertexBuffers)
    if (b != nullptr) ReleaseDevice(b);
}
