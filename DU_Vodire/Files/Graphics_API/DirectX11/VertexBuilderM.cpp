// The vertex batch, its ring of device vertex buffers, the built-in shaders and
// layouts, and clearing.
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "drivers/gpu/gpu_builtin_shaders.h"
#include "drivers/gpu/gpu_fan.h"

VertexBatch g_VertexBatch;
VertexBatchStats g_VertexBatchStats;

namespace {

constexpr int32_t kMaxBatchVerts = 16384;
constexpr uint32_t kRingBufferBytes = 0x90000;
// Quads a batch draws through the index buffer: every vertex index fits 16 bits.
constexpr int32_t kMaxIndexedQuads = 16384;
// The triangles of a quad for each corner order (index kind - 1).
constexpr uint16_t kQuadIndices[3][6] = {{0, 1, 2, 2, 3, 0}, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 0, 2, 3}};
constexpr int32_t kQuadOrders = 3;

struct Ring {
  DeviceVertexBuffer* head = nullptr;
  DeviceVertexBuffer* current = nullptr;
};
Ring g_Ring;

// The built-in shaders and the layouts of the three built-in formats.
struct Builtins {
  gpu::VertexShader* fullUnlitVS = nullptr;
  gpu::VertexShader* fullLitVS = nullptr;
  gpu::VertexShader* positionColourVS = nullptr;
  gpu::VertexShader* texturedVS = nullptr;
  gpu::PixelShader* untexturedPS = nullptr;
  gpu::PixelShader* texturedPS = nullptr;
  // The two pixel shaders again for fog and alpha test both off (the usual 2D case).
  gpu::PixelShader* untexturedPlainPS = nullptr;
  gpu::PixelShader* texturedPlainPS = nullptr;
  // The textured pair for a batch whose vertices are all opaque white.
  gpu::VertexShader* texturedWhiteVS = nullptr;
  gpu::PixelShader* texturedWhitePS = nullptr;
  gpu::InputLayout* layout36 = nullptr;
  gpu::InputLayout* layout16 = nullptr;
  gpu::InputLayout* layout24 = nullptr;
  // Layouts of script-made formats for the built-in pairs they draw with.
  InputLayoutCache scriptColour, scriptTextured, scriptFullUnlit, scriptFullLit;
};
Builtins g_Builtins;

// The quad index buffer: kMaxIndexedQuads quads of each corner order, one order
// after the other.
gpu::Buffer* g_QuadIndices = nullptr;

// The dynamic index buffer of batches holding shapes: written on from where the
// last batch stopped, from the start again (discarding) when full, made larger
// when a batch needs more than it holds.
struct ShapeIndexBuffer {
  gpu::Buffer* buffer = nullptr;
  uint32_t size = 0;  // bytes
  uint32_t writeOffset = 0;
};
ShapeIndexBuffer g_ShapeIndices;
constexpr uint32_t kShapeIndexBytes = 0x40000;

void CreateQuadIndices() {
  constexpr size_t kPerOrder = size_t(kMaxIndexedQuads) * 6;
  std::vector<uint16_t> indices(kPerOrder * kQuadOrders);
  for (int32_t o = 0; o < kQuadOrders; ++o)
    for (int32_t q = 0; q < kMaxIndexedQuads; ++q)
      for (int32_t k = 0; k < 6; ++k)
        indices[kPerOrder * o + size_t(q) * 6 + k] = static_cast<uint16_t>(q * 4 + kQuadIndices[o][k]);
  gpu::BufferDesc desc;
  desc.byteWidth = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
  desc.usage = gpu::Usage::Immutable;
  desc.bindFlags = gpu::kBindIndexBuffer;
  gpu::SubresourceData data;
  data.sysMem = indices.data();
  GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(&desc, &data, &g_QuadIndices), "GR_D3D_Device->CreateBuffer");
}

// Starts a run of the given kind and primitive at the batch's current end, unless
// the last run is of that kind and primitive already.
// Every shape is a run of its own.
void NoteRun(VertexBatch& b, int32_t kind, int32_t primitive) {
  if (b.count == 0) b.runCount = 0, b.mixed = false, b.indexCount = 0;
  if (kind != kRunShape && b.runCount > 0 && b.runs[b.runCount - 1].kind == kind &&
      b.runs[b.runCount - 1].primitive == primitive)
    return;
  if (b.runCount == b.runCapacity) {
    b.runCapacity = b.runCapacity > 0 ? b.runCapacity * 2 : 16;
    b.runs = static_cast<VertexBatchRun*>(
        MemoryManager::ReAlloc(b.runs, size_t(b.runCapacity) * sizeof(VertexBatchRun), __FILE__, __LINE__));
  }
  if (b.runCount > 0 && b.runs[b.runCount - 1].primitive != primitive) b.mixed = true;
  b.runs[b.runCount++] = VertexBatchRun{b.count, kind, primitive, b.indexCount};
}

// VertexBatch::appendKey worked out again from what it stands for.
void NoteAppendKey(VertexBatch& b) {
  const VertexBatchRun* last = b.runCount > 0 ? &b.runs[b.runCount - 1] : nullptr;
  b.appendKey = !b.noAppend && last != nullptr && last->primitive == b.primitive && GR_D3D_FrameShownBy == nullptr &&
                        !GR_D3D_FrameClearWaits
                    ? GR_D3D_AppendKeyOf(b.primitive, b.format, last->kind)
                    : 0;
}

// The end of run r: its last vertex and index plus one.
int32_t RunEnd(const VertexBatch& b, int32_t r) { return r + 1 < b.runCount ? b.runs[r + 1].first : b.count; }
int32_t RunIndexEnd(const VertexBatch& b, int32_t r) {
  return r + 1 < b.runCount ? b.runs[r + 1].firstIndex : b.indexCount;
}

// List vertices a run stands for (in line: a flush asks it of every run).
[[gnu::always_inline]] inline uint32_t RunListCount(const VertexBatch& b, int32_t r) {
  const int32_t kind = b.runs[r].kind;
  if (kind == kRunShape) return static_cast<uint32_t>(RunIndexEnd(b, r) - b.runs[r].firstIndex);
  const int32_t length = RunEnd(b, r) - b.runs[r].first;
  return static_cast<uint32_t>(kind == 0 ? length : length / 4 * 6);
}

// Writes the indices of the triangles of run r (a triangle list) as batch vertex
// numbers; returns the place after them.
uint16_t* RunIndices(const VertexBatch& b, int32_t r, uint16_t* out) {
  const int32_t first = b.runs[r].first, end = RunEnd(b, r), kind = b.runs[r].kind;
  if (kind == kRunShape) {
    const int32_t n = RunIndexEnd(b, r) - b.runs[r].firstIndex;
    std::memcpy(out, b.indices + b.runs[r].firstIndex, size_t(n) * sizeof(uint16_t));
    return out + n;
  }
  if (kind == 0) {
    for (int32_t v = first; v < end; ++v) *out++ = static_cast<uint16_t>(v);
    return out;
  }
  const uint16_t* order = kQuadIndices[kind - 1];
  for (int32_t q = first; q + 4 <= end; q += 4)
    for (int32_t k = 0; k < 6; ++k) *out++ = static_cast<uint16_t>(q + order[k]);
  return out;
}

// Writes the open batch as the plain triangle list its runs stand for
// (ExpandedCount vertices).
void ExpandRuns(const VertexBatch& b, uint8_t* dst) {
  const size_t stride = b.stride;
  uint8_t* out = dst;
  for (int32_t r = 0; r < b.runCount; ++r) {
    const int32_t first = b.runs[r].first;
    const int32_t end = r + 1 < b.runCount ? b.runs[r + 1].first : b.count;
    const uint8_t* in = b.memory + stride * size_t(first);
    const int32_t kind = b.runs[r].kind;
    if (kind == kRunShape) {
      for (int32_t i = b.runs[r].firstIndex, e = RunIndexEnd(b, r); i < e; ++i, out += stride)
        std::memcpy(out, b.memory + stride * b.indices[i], stride);
      continue;
    }
    if (kind == 0) {
      std::memcpy(out, in, stride * size_t(end - first));
      out += stride * size_t(end - first);
      continue;
    }
    const uint16_t* order = kQuadIndices[kind - 1];
    for (int32_t q = first; q + 4 <= end; q += 4, in += 4 * stride)
      for (int32_t k = 0; k < 6; ++k, out += stride) std::memcpy(out, in + stride * order[k], stride);
  }
}

// Vertices the open batch submits: the expanded count when quads must be expanded.
uint32_t ExpandedCount(const VertexBatch& b) {
  uint32_t n = 0;
  for (int32_t r = 0; r < b.runCount; ++r) n += RunListCount(b, r);
  return n;
}

// Indices that draw the triangle stretches of a batch holding shapes: every
// shape's own (a shape is a triangle list, its indices the batch's from its
// firstIndex on), then those of the other triangle-list runs.
uint32_t ShapeBatchIndexCount(const VertexBatch& b) {
  uint32_t n = static_cast<uint32_t>(b.indexCount);
  for (int32_t r = 0; r < b.runCount; ++r)
    if (b.runs[r].kind != kRunShape && b.runs[r].primitive == kPrimTriangleList) n += RunListCount(b, r);
  return n;
}

// Room for `bytes` of indices in the shape index buffer: its byte offset, or -1
// when there is no buffer. Maps it unless nothing is drawn (*data then stays null).
int64_t ShapeIndexRoom(uint32_t bytes, bool map, uint16_t** data) {
  ShapeIndexBuffer& ib = g_ShapeIndices;
  *data = nullptr;
  if (ib.buffer == nullptr || ib.size < bytes) {
    gpu::SafeRelease(ib.buffer);
    uint32_t size = kShapeIndexBytes;
    while (size < bytes) size *= 2;
    gpu::BufferDesc desc;
    desc.byteWidth = size;
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = gpu::kBindIndexBuffer;
    desc.cpuAccessFlags = gpu::kCpuAccessWrite;
    if (gpu::Failed(GR_D3D_Device->CreateBuffer(&desc, nullptr, &ib.buffer)) || ib.buffer == nullptr) {
      ib = ShapeIndexBuffer();
      return -1;
    }
    ib.size = size;
    ib.writeOffset = size;  // the first map discards
  }
  const bool fits = uint64_t(ib.writeOffset) + bytes <= ib.size;
  const uint32_t offset = fits ? ib.writeOffset : 0;
  if (map) {
    gpu::MappedSubresource mapped;
    if (gpu::Failed(GR_D3D_Context->Map(ib.buffer, 0, fits ? gpu::MapType::WriteNoOverwrite : gpu::MapType::WriteDiscard,
                                        0, &mapped)))
      return -1;
    *data = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(mapped.data) + offset);
  }
  ib.writeOffset = offset + bytes;
  return offset;
}

// Binds the shaders, layout and vertex buffer for a draw of a format and commits
// the device state; false when the format cannot be drawn. white: every vertex is
// of the textured format and opaque white (see AllWhite).
bool PrepareDraw(int32_t primitive, uint32_t byteOffset, uint32_t format, gpu::Buffer* buffer, bool white = false);

// Whether every vertex of the open batch is of the textured format with the colour
// 0xFFFFFFFF. Drawn with the built-in pair, such vertices multiply each texel by
// exactly one, so the pair that leaves the colour out draws the same pixels.
bool AllWhite(const VertexBatch& b) {
  if (b.format != kVertexFormatTex) return false;
  const auto* v = reinterpret_cast<const VertexTex*>(b.memory);
  uint32_t all = 0xFFFFFFFFu;
  for (int32_t i = 0; i < b.count; ++i) all &= v[i].colour;
  return all == 0xFFFFFFFFu;
}

gpu::Topology TopologyOf(int32_t primitive);

// Draws a batch of several primitives, uploaded expanded at byteOffset: state
// bound and committed once, then one device draw per stretch of runs of one
// primitive, in order. Each stretch counts as a draw call.
void DrawStretches(const VertexBatch& b, uint32_t byteOffset, gpu::Buffer* buffer) {
  gpu::Context* ctx = PrepareDraw(b.runs[0].primitive, byteOffset, b.format, buffer) ? GR_D3D_Context : nullptr;
  int32_t current = b.runs[0].primitive;
  uint32_t start = 0, length = 0;
  for (int32_t r = 0; r < b.runCount; ++r) {
    const uint32_t expanded = RunListCount(b, r);
    if (b.runs[r].primitive != current) {
      if (ctx != nullptr) ctx->Draw(length, start);
      ++g_VertexBatchStats.drawCalls;
      current = b.runs[r].primitive;
      if (ctx != nullptr) ctx->IASetPrimitiveTopology(TopologyOf(current));
      start += length;
      length = 0;
    }
    length += expanded;
  }
  if (ctx != nullptr) ctx->Draw(length, start);
  ++g_VertexBatchStats.drawCalls;
}

// Draws a batch holding shapes, uploaded as written at byteOffset, its triangle
// stretches' indices (`triangles` of them, ShapeBatchIndexCount) at indexOffset of
// the shape index buffer: state bound and committed once, then one device draw
// per stretch of runs of one primitive, in order -- triangles through the
// indices, points and lines as written. Each stretch counts as a draw call.
void DrawShapeBatch(const VertexBatch& b, uint32_t byteOffset, gpu::Buffer* buffer, uint32_t indexOffset, bool white,
                    uint32_t triangles) {
  gpu::Context* ctx =
      PrepareDraw(b.runs[0].primitive, byteOffset, b.format, buffer, white) ? GR_D3D_Context : nullptr;
  if (ctx != nullptr) ctx->IASetIndexBuffer(g_ShapeIndices.buffer, gpu::Format::R16Uint, indexOffset);
  if (!(b.mixed && b.runCount > 1) && b.runs[0].primitive == kPrimTriangleList) {
    // Triangles alone (the usual batch): one stretch, every index.
    if (ctx != nullptr) ctx->DrawIndexed(triangles, 0, 0);
    ++g_VertexBatchStats.drawCalls;
    return;
  }
  int32_t current = b.runs[0].primitive;
  uint32_t vertexStart = 0, indexStart = 0, length = 0;
  auto draw = [&] {
    if (ctx != nullptr) {
      if (current == kPrimTriangleList)
        ctx->DrawIndexed(length, indexStart, 0);
      else
        ctx->Draw(length, vertexStart);
    }
    ++g_VertexBatchStats.drawCalls;
  };
  for (int32_t r = 0; r < b.runCount; ++r) {
    if (b.runs[r].primitive != current) {
      draw();
      if (current == kPrimTriangleList) indexStart += length;
      current = b.runs[r].primitive;
      if (ctx != nullptr) ctx->IASetPrimitiveTopology(TopologyOf(current));
      vertexStart = static_cast<uint32_t>(b.runs[r].first);
      length = 0;
    }
    length += current == kPrimTriangleList ? RunListCount(b, r)
                                           : static_cast<uint32_t>(RunEnd(b, r) - b.runs[r].first);
  }
  draw();
}

// The built-in vertex shaders' inputs, read from their blobs' input signatures.
const std::vector<ShaderInput>& BuiltinInputs(gpu::BuiltinShader which) {
  // One list for each vertex shader: full unlit, full lit, position-colour, textured.
  static std::vector<ShaderInput> inputs[4];
  static bool read[4] = {};
  const int i = which == gpu::BuiltinShader::FullUnlitVS ? 0
                : which == gpu::BuiltinShader::FullLitVS ? 1
                : which == gpu::BuiltinShader::TexturedVS ? 3
                                                           : 2;
  if (!read[i]) {
    read[i] = true;
    const auto& blob = gpu::BuiltinShaderBlob(which);
    gpu::ShaderBlob parsed;
    if (parsed.Parse(blob.data(), blob.size()))
      for (const gpu::BlobInput& in : parsed.inputs)
        inputs[i].push_back({Shader_UsageFromSemantic(in.semantic.c_str()), in.index});
  }
  return inputs[i];
}

// Vertex stride of a script-made format; unknown formats are logged and count 1 byte.
[[gnu::noinline]] uint32_t ScriptFormatStride(uint32_t format) {
  if (const VertexFormat* f = VertexFormat_Find(format)) return f->stride > 0 ? f->stride : 1;
  g_MainConsole->Output("Invalid vertex format: 0x%x\n", format);
  return 1;
}

// Vertex stride of a format: a built-in format's value is its stride.
inline uint32_t FormatStride(uint32_t format) {
  return !(format & kVertexFormatScriptBit) ? format : ScriptFormatStride(format);
}

uint32_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return static_cast<uint32_t>(p);
}

DeviceVertexBuffer* ChooseOtherBuffer(uint32_t bytes, uint32_t stride, uint32_t* offset);

// A ring buffer that can take `bytes` now, and the offset to write at: the
// current one while it has room (in line: every batch asks), else another.
inline DeviceVertexBuffer* ChooseBuffer(uint32_t bytes, uint32_t stride, uint32_t* offset) {
  if (DeviceVertexBuffer* c = g_Ring.current) {
    const uint32_t o = (c->writeOffset + stride - 1) / stride * stride;
    if (uint64_t(o) + bytes <= c->size) {
      *offset = o;
      return c;
    }
  }
  return ChooseOtherBuffer(bytes, stride, offset);
}

// ChooseBuffer when the current buffer has no room left (or there is none yet).
[[gnu::noinline]] DeviceVertexBuffer* ChooseOtherBuffer(uint32_t bytes, uint32_t stride, uint32_t* offset) {
  Ring& r = g_Ring;
  const uint64_t frame = g_VertexBatchStats.frame;
  if (DeviceVertexBuffer* c = r.current) {
    // Walk the ring from the one after the current one, around to the current one.
    DeviceVertexBuffer* b = c->next ? c->next : r.head;
    for (;;) {
      if (b->size >= bytes && b->lastUsedFrame < frame) {
        *offset = 0;
        return b;
      }
      if (b == c) break;
      b = b->next ? b->next : r.head;
    }
  }
  auto* record = new DeviceVertexBuffer();
  const uint32_t capacity = (bytes > kRingBufferBytes ? bytes : kRingBufferBytes) / stride;
  record->size = capacity * stride;
  record->stride = stride;
  record->usage = 2;
  gpu::BufferDesc desc;
  desc.byteWidth = record->size;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::kBindVertexBuffer;
  desc.cpuAccessFlags = gpu::kCpuAccessWrite;
  GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(&desc, nullptr, &record->buffer), "GR_D3D_Device->CreateBuffer");
  // A new record goes to the end of the ring, so that its order is creation order.
  if (r.head == nullptr) {
    r.head = record;
  } else {
    DeviceVertexBuffer* last = r.head;
    while (last->next) last = last->next;
    last->next = record;
  }
  ++g_VertexBatchStats.ringBuffers;
  *offset = 0;
  return record;
}

gpu::Topology TopologyOf(int32_t primitive) {
  switch (primitive) {
    case kPrimLineList: return gpu::Topology::LineList;
    case kPrimLineStrip: return gpu::Topology::LineStrip;
    case kPrimTriangleList: return gpu::Topology::TriangleList;
    case kPrimTriangleStrip: return gpu::Topology::TriangleStrip;
    default: return gpu::Topology::PointList;
  }
}

// Point, line and triangle lists: the primitives that can share a batch.
bool IsList(int32_t primitive) {
  return primitive == kPrimPointList || primitive == kPrimLineList || primitive == kPrimTriangleList;
}

// Submits the open batch and opens one for a request of n vertices of the
// primitive, texture and format.
[[gnu::noinline]] void StartBatch(VertexBatch& b, int32_t primitive, Texture* texture, uint32_t format, int32_t n) {
  const int32_t before = b.count;
  GR_D3D_FlushBatch();
  b.primitive = primitive;
  b.texture = texture;
  b.format = format;
  b.stride = FormatStride(format);
  b.noAppend = primitive == kPrimLineStrip || primitive == kPrimTriangleStrip || primitive == kPrimTriangleFan;
  // Room for what the batch held before plus this request when that stays within
  // one request's limit (the memory then need not grow again soon), else for n.
  const int64_t wanted = (int64_t(before) + n > b.capacity && int64_t(before) + n <= kMaxBatchVerts)
                             ? int64_t(before) + n
                             : int64_t(n);
  if (wanted * b.stride > b.bytes) {
    const uint32_t bytes = NextPowerOfTwo(uint64_t(wanted) * b.stride);
    b.memory = static_cast<uint8_t*>(MemoryManager::ReAlloc(b.memory, bytes, __FILE__, __LINE__));
    b.bytes = static_cast<int32_t>(bytes);
  }
  b.capacity = b.bytes / static_cast<int32_t>(b.stride);
}

// Room for n vertices written as `kind` (see VertexBatchRun), any request; for a
// shape also for indexCount indices (*indices, *base).
[[gnu::noinline]] void* ReserveAny(int32_t primitive, Texture* texture, uint32_t format, int32_t n, int32_t kind,
                                   int32_t indexCount = 0, uint16_t** indices = nullptr, uint16_t* base = nullptr) {
  GR_D3D_BeforeDraw();
  VertexBatch& b = g_VertexBatch;
  ++g_VertexBatchStats.allocCalls;
  const int32_t before = b.count;
  if (texture != b.texture || (primitive != b.primitive && !(IsList(primitive) && IsList(b.primitive))) ||
      format != b.format || g_RenderStateManager.anyDirty != 0 || b.noAppend || before + n > b.capacity ||
      (kind == kRunShape && before + n > kMaxShapeBatchVerts))
    StartBatch(b, primitive, texture, format, n);
  // Nothing is drawn: every request writes over the same room (see the header).
  void* result = b.drawsNothing ? b.memory : b.memory + size_t(b.stride) * b.count;
  b.primitive = primitive;
  NoteRun(b, kind, primitive);
  if (kind == kRunShape) {
    const int32_t needed = b.drawsNothing ? indexCount : b.indexCount + indexCount;
    if (needed > b.indexCapacity) {
      int32_t capacity = b.indexCapacity > 0 ? b.indexCapacity : 1024;
      while (capacity < needed) capacity *= 2;
      b.indices = static_cast<uint16_t*>(
          MemoryManager::ReAlloc(b.indices, size_t(capacity) * sizeof(uint16_t), __FILE__, __LINE__));
      b.indexCapacity = capacity;
    }
    *indices = b.drawsNothing ? b.indices : b.indices + b.indexCount;
    *base = static_cast<uint16_t>(b.drawsNothing ? 0 : b.count);
    b.indexCount += indexCount;
  }
  b.count += n;
  // NoteAppendKey: the last run is this request's (NoteRun), of the batch's
  // primitive and format.
  b.appendKey = !b.noAppend && GR_D3D_FrameShownBy == nullptr && !GR_D3D_FrameClearWaits
                    ? GR_D3D_AppendKeyOf(primitive, format, kind)
                    : 0;
  return result;
}

// Room for n vertices written as `kind` (not a shape: each shape is a run of its
// own): the usual request in a path that calls nothing, every other through
// ReserveAny.
inline void* Reserve(int32_t primitive, Texture* texture, uint32_t format, int32_t n, int32_t kind) {
  if (void* room = GR_D3D_ReserveInPlace(primitive, texture, format, n, kind)) return room;
  return ReserveAny(primitive, texture, format, n, kind);
}

// The batch left empty, as drawn: nothing appends to what went before.
void EmptyBatch(VertexBatch& b) {
  b.count = 0;
  b.runCount = 0;
  b.indexCount = 0;
  b.mixed = false;
  b.primitive = kPrimNone;
  b.noAppend = true;
  b.appendKey = 0;
}

// ---------------------------------------------------------------- kept batch output

KeptBatch* g_Keeping = nullptr;
std::vector<KeptBatch*> g_KeptList;  // every kept output with a place in it, for the device's loss

void ReleaseKeptDevice(KeptBatch& k) {
  gpu::SafeRelease(k.device.buffer);
  k.device = DeviceVertexBuffer();
}

// The open batch, as GR_D3D_FlushBatch would draw it, appended to k; the batch is
// left empty as a flush leaves it.
void KeepBatch(VertexBatch& b, KeptBatch& k) {
  const bool whitePixel = b.texture != nullptr;
  if (whitePixel && b.texture != GR_D3D_WhitePixelTexture()) k.usable = false;
  k.drawsNothing = k.drawsNothing || b.drawsNothing;
  const bool white = !(b.mixed && b.runCount > 1) && !b.drawsNothing && AllWhite(b);
  const uint32_t stride = b.stride;
  // Lists of one primitive and format one after the other are one draw; on a
  // device that draws nothing only the counts are kept.
  uint32_t at = k.draws.empty() ? 0 : k.draws.back().byteOffset + k.draws.back().count * k.draws.back().stride;
  auto add = [&](int32_t primitive, uint32_t count) {
    if (count == 0) return;
    KeptBatchDraw* last = k.draws.empty() ? nullptr : &k.draws.back();
    if (last != nullptr && last->primitive == primitive && IsList(primitive) && last->format == b.format &&
        last->white == white && last->whitePixel == whitePixel)
      last->count += count;
    else
      k.draws.push_back(KeptBatchDraw{primitive, b.format, at, count, white, stride, whitePixel});
    at += count * stride;
  };
  const size_t from = k.bytes.size();
  if (b.primitive == kPrimTriangleFan) {
    const uint32_t n = gpu::FanListCount(static_cast<uint32_t>(b.count));
    if (!k.drawsNothing) {
      k.bytes.resize(from + size_t(n) * stride);
      gpu::FanToList(b.memory, static_cast<uint32_t>(b.count), stride, k.bytes.data() + from);
    }
    add(kPrimTriangleList, n);
  } else if (b.runCount == 0) {
    if (!k.drawsNothing) k.bytes.insert(k.bytes.end(), b.memory, b.memory + size_t(b.count) * stride);
    add(b.primitive, static_cast<uint32_t>(b.count));
  } else {
    // Every run as the list it stands for, in order (a strip is a run of its own,
    // as written); each stretch of one primitive a draw, as in DrawStretches.
    if (!k.drawsNothing) {
      k.bytes.resize(from + size_t(ExpandedCount(b)) * stride);
      ExpandRuns(b, k.bytes.data() + from);
    }
    for (int32_t r = 0; r < b.runCount;) {
      const int32_t primitive = b.runs[r].primitive;
      uint32_t n = 0;
      for (; r < b.runCount && b.runs[r].primitive == primitive; ++r) n += RunListCount(b, r);
      add(primitive, n);
    }
  }
  EmptyBatch(b);
}

}  // namespace

void* GR_D3D_AllocVerts(int32_t primitive, Texture* texture, uint32_t format, int32_t n) {
  return Reserve(primitive, texture, format, n, 0);
}

int32_t GR_D3D_AllocVertsRepeated(int32_t primitive, Texture* texture, uint32_t format, int32_t each, int32_t most,
                                  void** room) {
  *room = Reserve(primitive, texture, format, each, 0);
  VertexBatch& b = g_VertexBatch;
  // The next requests, one at a time, would each take Reserve's usual path while
  // the batch has room: nothing they do changes what that path checks.
  if (most <= 1 || each <= 0 || GR_D3D_FrameShownBy != nullptr || GR_D3D_FrameClearWaits ||
      primitive != b.primitive || b.noAppend || g_RenderStateManager.anyDirty != 0 || b.runCount == 0 ||
      b.runs[b.runCount - 1].kind != 0)
    return 1;
  const int32_t fit = (b.capacity - b.count) / each;
  const int32_t more = fit < most - 1 ? fit : most - 1;
  g_VertexBatchStats.allocCalls += more;
  b.count += more * each;
  return 1 + more;
}

void* GR_D3D_ReserveAny(int32_t primitive, Texture* texture, uint32_t format, int32_t n, int32_t kind) {
  return ReserveAny(primitive, texture, format, n, kind);
}

void* GR_D3D_AllocShape(Texture* texture, uint32_t format, int32_t n, int32_t indexCount, uint16_t** indices,
                        uint16_t* base) {
  VertexBatch& b = g_VertexBatch;
  // The usual shape (nothing to settle first, an open triangle-list batch of its
  // texture and format with room for it, its run and its indices, no state
  // changed) gets what ReserveAny would give it, without the calls. An append key
  // of the batch's primitive and format, of any run kind, tells that nothing
  // waits to be settled and that the batch is a triangle list of the format that
  // takes appends, its last run of its primitive (see VertexBatch::appendKey).
  constexpr uint64_t kKindBits = uint64_t(0xFF) << 40;
  if ((b.appendKey & ~kKindBits) == GR_D3D_AppendKeyOf(kPrimTriangleList, format, 0) && texture == b.texture &&
      g_RenderStateManager.anyDirty == 0 && b.count > 0 && b.count + n <= b.capacity &&
      b.count + n <= kMaxShapeBatchVerts && b.runCount < b.runCapacity &&
      (b.drawsNothing ? indexCount : b.indexCount + indexCount) <= b.indexCapacity) {
    ++g_VertexBatchStats.allocCalls;
    void* result = b.drawsNothing ? b.memory : b.memory + size_t(b.stride) * b.count;
    b.runs[b.runCount++] = VertexBatchRun{b.count, kRunShape, kPrimTriangleList, b.indexCount};
    b.appendKey = GR_D3D_AppendKeyOf(kPrimTriangleList, format, kRunShape);
    *indices = b.drawsNothing ? b.indices : b.indices + b.indexCount;
    *base = static_cast<uint16_t>(b.drawsNothing ? 0 : b.count);
    b.indexCount += indexCount;
    b.count += n;
    return result;
  }
  return ReserveAny(kPrimTriangleList, texture, format, n, kRunShape, indexCount, indices, base);
}

void GR_D3D_UnallocVerts(int32_t n) {
  VertexBatch& b = g_VertexBatch;
  int32_t runEnd = b.count;  // where the last run left ends
  b.count = n > b.count ? 0 : b.count - n;
  while (b.runCount > 0) {
    const VertexBatchRun& last = b.runs[b.runCount - 1];
    if (last.first >= b.count) {
      b.indexCount = last.firstIndex;
      runEnd = last.first;
      --b.runCount;
    } else if (last.kind == kRunShape && b.count < runEnd) {
      b.count = last.first;  // a shape goes whole
    } else {
      break;
    }
  }
  if (b.runCount > 0) b.primitive = b.runs[b.runCount - 1].primitive;
  NoteAppendKey(b);
}

void GR_D3D_BatchForgetTexture(Texture* texture) {
  if (texture != nullptr && g_VertexBatch.texture == texture) g_VertexBatch.texture = nullptr;
}

namespace {

// Copies the open batch as written into a mapped ring buffer; false when it
// cannot be mapped.
bool UploadAsWritten(const VertexBatch& b, gpu::Buffer* buffer, uint32_t offset, uint32_t bytes) {
  gpu::MappedSubresource mapped;
  const gpu::MapType type = offset == 0 ? gpu::MapType::WriteDiscard : gpu::MapType::WriteNoOverwrite;
  if (gpu::Failed(GR_D3D_Context->Map(buffer, 0, type, 0, &mapped))) return false;
  std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, b.memory, bytes);
  GR_D3D_Context->UnmapWritten(buffer, offset, bytes);
  return true;
}

// The usual batch (quads of one corner order alone, within the quad index
// buffer, with a device): drawn through the quad index buffer as the general
// path below draws it, with nothing of that path's choosing.
void SubmitQuads(VertexBatch& b) {
  const uint32_t n = static_cast<uint32_t>(b.count), stride = b.stride, bytes = n * stride;
  uint32_t offset = 0;
  DeviceVertexBuffer* vb = ChooseBuffer(bytes, stride, &offset);
  g_Ring.current = vb;
  vb->lastUsedFrame = g_VertexBatchStats.frame;
  gpu::Buffer* buffer = vb->buffer;
  // A device that draws nothing gets the draws without the vertices.
  if (buffer != nullptr && (b.drawsNothing || UploadAsWritten(b, buffer, offset, bytes))) {
    const int32_t stage = GR_Shader_BaseTextureStage();
    if (stage >= 0) GR_D3D_SetTexture(static_cast<uint32_t>(stage), b.texture);
    const bool white = !b.drawsNothing && AllWhite(b);
    if (PrepareDraw(kPrimTriangleList, offset, b.format, buffer, white)) {
      const uint32_t order = static_cast<uint32_t>(b.runs[0].kind - 1);
      gpu::Context* ctx = GR_D3D_Context;
      const gpu::Context::Bound& bound = ctx->bound();
      if (bound.indexBuffer != g_QuadIndices || bound.indexFormat != gpu::Format::R16Uint || bound.indexOffset != 0)
        ctx->IASetIndexBuffer(g_QuadIndices, gpu::Format::R16Uint, 0);
      ctx->DrawIndexed(n / 4 * 6, order * uint32_t(kMaxIndexedQuads) * 6, 0);
    }
  }
  ++g_VertexBatchStats.drawCalls;
  vb->writeOffset = offset + bytes;
  g_VertexBatchStats.frameVertices += static_cast<int32_t>(n);
  EmptyBatch(b);
}

// Submits the open batch (there is one) and leaves it empty.
[[gnu::noinline]] void SubmitBatch(VertexBatch& b) {
  if (g_Keeping != nullptr) {
    KeepBatch(b, *g_Keeping);
    return;
  }
  if (b.primitive == kPrimTriangleList && b.runCount == 1 && b.indexCount == 0 && b.count > 0 &&
      static_cast<uint32_t>(b.runs[0].kind - kQuadAround) <= kQuadFan - kQuadAround &&
      b.count / 4 <= kMaxIndexedQuads && g_QuadIndices != nullptr && GR_D3D_Device != nullptr) {
    SubmitQuads(b);
    return;
  }
  const bool fan = b.primitive == kPrimTriangleFan;
  const int32_t drawn = fan ? kPrimTriangleList : b.primitive;
  // Quads of one order alone were drawn indexed above (SubmitQuads), with a
  // device; quads among other vertices, or more than the index buffer covers,
  // are expanded into list vertices here. A batch of several primitives is
  // expanded as one of quads among list vertices would be (list runs copied,
  // quad runs expanded), then drawn a stretch at a time.
  const bool mixed = b.mixed && b.runCount > 1;
  const bool quads =
      (mixed || b.primitive == kPrimTriangleList) && b.runCount > 0 && (b.runCount > 1 || b.runs[0].kind != 0);
  // A batch holding shapes goes as written, its triangles through the shape index
  // buffer (written here, unless nothing is drawn); without that buffer, or past
  // what 16-bit indices reach, it is expanded as quads among list vertices are.
  int64_t indexOffset = -1;
  uint32_t triangles = 0;
  if (b.indexCount > 0 && !fan && b.count <= kMaxShapeBatchVerts && GR_D3D_Device != nullptr) {
    uint16_t* indices = nullptr;
    triangles = ShapeBatchIndexCount(b);
    const uint32_t indexBytes = triangles * uint32_t(sizeof(uint16_t));
    indexOffset = ShapeIndexRoom(indexBytes, !b.drawsNothing, &indices);
    if (indices != nullptr) {
      for (int32_t r = 0; r < b.runCount; ++r) {
        if (b.runs[r].primitive != kPrimTriangleList) continue;
        // Shapes one after another: their indices lie one after another too.
        int32_t last = r;
        while (b.runs[r].kind == kRunShape && last + 1 < b.runCount && b.runs[last + 1].kind == kRunShape) ++last;
        if (last > r) {
          const int32_t first = b.runs[r].firstIndex, end = RunIndexEnd(b, last);
          std::memcpy(indices, b.indices + first, size_t(end - first) * sizeof(uint16_t));
          indices += end - first;
          r = last;
        } else {
          indices = RunIndices(b, r, indices);
        }
      }
      GR_D3D_Context->UnmapWritten(g_ShapeIndices.buffer, static_cast<uint32_t>(indexOffset), indexBytes);
    }
  }
  const bool shapes = indexOffset >= 0;
  const uint32_t n = fan                           ? gpu::FanListCount(static_cast<uint32_t>(b.count))
                     : quads && !shapes ? ExpandedCount(b)
                                                   : static_cast<uint32_t>(b.count);
  if (n > 0 && GR_D3D_Device != nullptr) {
    const uint32_t bytes = n * b.stride;
    uint32_t offset = 0;
    DeviceVertexBuffer* vb = ChooseBuffer(bytes, b.stride, &offset);
    g_Ring.current = vb;
    vb->lastUsedFrame = g_VertexBatchStats.frame;
    gpu::MappedSubresource mapped;
    // A device that draws nothing gets the draws without the vertices.
    if (vb->buffer != nullptr &&
        (b.drawsNothing ||
         gpu::Succeeded(GR_D3D_Context->Map(vb->buffer, 0, offset == 0 ? gpu::MapType::WriteDiscard
                                                                       : gpu::MapType::WriteNoOverwrite,
                                            0, &mapped)))) {
      if (!b.drawsNothing) {
        uint8_t* dst = static_cast<uint8_t*>(mapped.data) + offset;
        if (fan) {
          gpu::FanToList(b.memory, static_cast<uint32_t>(b.count), b.stride, dst);
        } else if (quads && !shapes) {
          ExpandRuns(b, dst);
        } else {
          std::memcpy(dst, b.memory, bytes);
        }
        GR_D3D_Context->UnmapWritten(vb->buffer, offset, bytes);
      }
      const int32_t stage = GR_Shader_BaseTextureStage();
      if (stage >= 0) GR_D3D_SetTexture(static_cast<uint32_t>(stage), b.texture);
      const bool white = !mixed && !b.drawsNothing && AllWhite(b);
      if (shapes) {
        DrawShapeBatch(b, offset, vb->buffer, static_cast<uint32_t>(indexOffset), white, triangles);
      } else if (mixed) {
        DrawStretches(b, offset, vb->buffer);
      } else {
        if (PrepareDraw(drawn, offset, b.format, vb->buffer, white)) GR_D3D_Context->Draw(n, 0);
        ++g_VertexBatchStats.drawCalls;
      }
    } else {
      ++g_VertexBatchStats.drawCalls;
    }
    vb->writeOffset = offset + bytes;
    g_VertexBatchStats.frameVertices += static_cast<int32_t>(n);
  }
  EmptyBatch(b);
}

}  // namespace

void GR_D3D_FlushBatch() {
  VertexBatch& b = g_VertexBatch;
  if (b.primitive != kPrimNone) SubmitBatch(b);
  g_RenderStateManager.Flush();
}

int32_t GR_D3D_GetMaxBatchVerts() { return kMaxBatchVerts; }
int32_t GR_D3D_GetMaxIndexedQuads() { return kMaxIndexedQuads; }
uint32_t GR_D3D_GetVertexBufferSize() { return kRingBufferBytes; }

void GR_D3D_DrawBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format, gpu::Buffer* buffer) {
  if (GR_D3D_Context == nullptr || count <= 0) return;
  if (PrepareDraw(primitive, byteOffset, format, buffer)) GR_D3D_Context->Draw(static_cast<uint32_t>(count), 0);
}

namespace {

bool PrepareDraw(int32_t primitive, uint32_t byteOffset, uint32_t format, gpu::Buffer* buffer, bool white) {
  const uint32_t stride = FormatStride(format);
  Builtins& s = g_Builtins;
  gpu::VertexShader* vs = s.positionColourVS;
  gpu::PixelShader* ps = s.untexturedPS;
  gpu::InputLayout* layout = s.layout36;
  ShaderResource* user = GR_Shader_Applied();
  DeviceShader* device = user != nullptr ? DeviceShader_Get(user->deviceShader) : nullptr;
  if (device != nullptr) {
    vs = device->vs;
    ps = device->ps;
    layout = DeviceShader_GetInputLayout(device, format);
  } else if (format & kVertexFormatScriptBit) {
    // A script-made format of position, colour, normal and texture coordinates
    // draws with the full pair (lit while lighting is on); any other with the
    // textured pair when it has texture coordinates, else with the
    // position-and-colour pair.
    const VertexFormat* f = VertexFormat_Find(format);
    constexpr uint32_t kFullMask = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4;
    const bool full = f != nullptr && f->usageMask == kFullMask;
    const bool lit = full && g_GR_D3D_Desc.lighting;
    const bool textured = f != nullptr && (f->usageMask & (1u << 4)) != 0;
    vs = full ? (lit ? s.fullLitVS : s.fullUnlitVS) : textured ? s.texturedVS : s.positionColourVS;
    ps = textured ? s.texturedPS : s.untexturedPS;
    const gpu::BuiltinShader against = full     ? (lit ? gpu::BuiltinShader::FullLitVS : gpu::BuiltinShader::FullUnlitVS)
                                       : textured ? gpu::BuiltinShader::TexturedVS
                                                  : gpu::BuiltinShader::PositionColourVS;
    InputLayoutCache* cache = full       ? (lit ? &s.scriptFullLit : &s.scriptFullUnlit)
                              : textured ? &s.scriptTextured
                                         : &s.scriptColour;
    layout = GR_D3D_GetInputLayout(format, cache, BuiltinInputs(against), gpu::BuiltinShaderBlob(against));
  } else {
    switch (format) {
      case kVertexFormatPC: layout = s.layout16; break;
      case kVertexFormatTex: vs = s.texturedVS; ps = s.texturedPS; layout = s.layout24; break;
      case kVertexFormatFull:
        vs = g_GR_D3D_Desc.lighting ? s.fullLitVS : s.fullUnlitVS;
        ps = s.texturedPS;
        break;
      default: break;
    }
  }
  if (device == nullptr && !g_GR_D3D_Desc.fogEnable && !g_GR_D3D_Desc.alphaTestEnable) {
    gpu::PixelShader* plain = ps == s.texturedPS ? s.texturedPlainPS : s.untexturedPlainPS;
    if (plain != nullptr) ps = plain;
    if (white && vs == s.texturedVS && s.texturedWhiteVS != nullptr && s.texturedWhitePS != nullptr) {
      vs = s.texturedWhiteVS;
      ps = s.texturedWhitePS;
      ++g_VertexBatchStats.whiteBatches;
    }
  }
  if (layout == nullptr) {
    g_MainConsole->Output("Draw failed due to invalid input layout\n");
    return false;
  }
  gpu::Context* ctx = GR_D3D_Context;
  ctx->IASetVertexBuffers(0, 1, &buffer, &stride, &byteOffset);
  // Most draws bind what the draw before bound: only what differs is set.
  const gpu::Context::Bound& bound = ctx->bound();
  const gpu::Topology topology = TopologyOf(primitive);
  if (bound.topology != topology) ctx->IASetPrimitiveTopology(topology);
  if (bound.layout != layout) ctx->IASetInputLayout(layout);
  if (bound.vs != vs) ctx->VSSetShader(vs);
  if (bound.ps != ps) ctx->PSSetShader(ps);
  if (device != nullptr) {
    GR_Shader_SyncMatrices();
    DeviceShader_CommitConstantBuffers(device);
  }
  // Most draws change no state since the draw before: nothing to commit.
  if (g_GR_D3D_States.dirty != 0) GR_D3D_CommitStates(device == nullptr);
  return true;
}

}  // namespace

void GR_D3D_SubmitVertexBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format,
                               Texture* texture, DeviceVertexBuffer* record) {
  if (record == nullptr) return;
  GR_D3D_BeforeDraw();
  GR_D3D_FlushBatch();
  GR_D3D_SetTexture(0, texture);
  GR_D3D_DrawBuffer(primitive, count, byteOffset, format, record->buffer);
  ++g_VertexBatchStats.drawCalls;
}

KeptBatch::~KeptBatch() { GR_D3D_FreeKept(*this); }

void GR_D3D_BeginKeeping(KeptBatch* into) {
  GR_D3D_FlushBatch();
  GR_D3D_FreeKept(*into);
  into->usable = true;
  into->drawsNothing = g_VertexBatch.drawsNothing;
  g_Keeping = into;
}

void GR_D3D_EndKeeping() {
  GR_D3D_FlushBatch();
  g_Keeping = nullptr;
}

bool GR_D3D_KeptUsable(const KeptBatch& kept) {
  return kept.usable && kept.drawsNothing == g_VertexBatch.drawsNothing && g_Keeping == nullptr;
}

void GR_D3D_DrawKept(KeptBatch& kept) {
  if (kept.draws.empty() || GR_D3D_Device == nullptr) return;
  DeviceVertexBuffer& d = kept.device;
  if (d.buffer == nullptr) {
    const KeptBatchDraw& last = kept.draws.back();
    const uint32_t bytes = last.byteOffset + last.count * last.stride;
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::Usage::Immutable;
    desc.bindFlags = gpu::kBindVertexBuffer;
    gpu::SubresourceData data;
    data.sysMem = kept.bytes.size() >= bytes ? kept.bytes.data() : nullptr;
    if (data.sysMem == nullptr) desc.usage = gpu::Usage::Default;
    GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(&desc, data.sysMem != nullptr ? &data : nullptr, &d.buffer),
                 "GR_D3D_Device->CreateBuffer");
    if (d.buffer == nullptr) return;
    d.size = bytes;
    if (!kept.listed) {
      g_KeptList.push_back(&kept);
      kept.listed = true;
    }
  }
  GR_D3D_BeforeDraw();
  GR_D3D_FlushBatch();
  // As GR_D3D_FlushBatch draws a batch: the batch texture (none or the white pixel) on the
  // base stage, the format's pair, the state committed, one draw per stretch.
  const int32_t stage = GR_Shader_BaseTextureStage();
  for (const KeptBatchDraw& k : kept.draws) {
    if (stage >= 0) GR_D3D_SetTexture(static_cast<uint32_t>(stage), k.whitePixel ? GR_D3D_WhitePixelTexture() : nullptr);
    if (PrepareDraw(k.primitive, k.byteOffset, k.format, d.buffer, k.white)) GR_D3D_Context->Draw(k.count, 0);
    ++g_VertexBatchStats.drawCalls;
    g_VertexBatchStats.frameVertices += static_cast<int32_t>(k.count);
  }
  g_RenderStateManager.Flush();
}

void GR_D3D_FreeKept(KeptBatch& kept) {
  if (g_Keeping == &kept) g_Keeping = nullptr;
  ReleaseKeptDevice(kept);
  if (kept.listed) g_KeptList.erase(std::find(g_KeptList.begin(), g_KeptList.end(), &kept));
  kept.listed = false;
  kept.bytes.clear();
  kept.draws.clear();
  kept.usable = false;
  kept.drawsNothing = false;
}

bool GR_D3D_CreateVertexBuffer(DeviceVertexBuffer* record, uint32_t format, uint32_t vertexCount, uint32_t flags) {
  record->format = format;
  record->stride = FormatStride(format);
  record->usage = flags;
  record->size = record->stride * vertexCount;
  gpu::BufferDesc desc;
  desc.byteWidth = record->size;
  desc.bindFlags = gpu::kBindVertexBuffer;
  if (flags & 2) {
    desc.usage = gpu::Usage::Dynamic;
    desc.cpuAccessFlags = gpu::kCpuAccessWrite;
  }
  if (GR_D3D_Device != nullptr)
    GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(&desc, nullptr, &record->buffer), "GR_D3D_Device->CreateBuffer");
  return true;
}

void GR_D3D_UpdateVertexBuffer(DeviceVertexBuffer* record, const void* data, uint32_t bytes) {
  if (record == nullptr || record->buffer == nullptr || GR_D3D_Context == nullptr) return;
  const uint32_t n = bytes < record->size ? bytes : record->size;
  if (record->usage & 2) {
    gpu::MappedSubresource mapped;
    if (gpu::Failed(GR_D3D_Context->Map(record->buffer, 0, gpu::MapType::WriteDiscard, 0, &mapped))) return;
    std::memcpy(mapped.data, data, n);
    GR_D3D_Context->UnmapWritten(record->buffer, 0, n);
  } else {
    gpu::Box box;
    box.right = n;
    GR_D3D_Context->UpdateSubresource(record->buffer, 0, &box, data, 0, 0);
  }
}

bool GR_D3D_FormatHasPositionColour(uint32_t mask) { return (mask & 2) && (mask & 4); }
bool GR_D3D_PrimitiveFromBuffer(int32_t primitive) { return primitive != kPrimTriangleFan; }
bool GR_D3D_KeepDeviceBuffer() { return true; }

void GR_D3D_CreateBuiltinInputLayouts() {
  GR_D3D_ReleaseBatchResources();
  if (GR_D3D_Device == nullptr) return;
  gpu::Device* dev = GR_D3D_Device;
  Builtins& s = g_Builtins;
  auto vs = [&](gpu::BuiltinShader which, gpu::VertexShader** out) {
    const auto& blob = gpu::BuiltinShaderBlob(which);
    GR_D3D_CHECK(dev->CreateVertexShader(blob.data(), blob.size(), out), "GR_D3D_Device->CreateVertexShader");
  };
  auto ps = [&](gpu::BuiltinShader which, gpu::PixelShader** out) {
    const auto& blob = gpu::BuiltinShaderBlob(which);
    GR_D3D_CHECK(dev->CreatePixelShader(blob.data(), blob.size(), out), "GR_D3D_Device->CreatePixelShader");
  };
  vs(gpu::BuiltinShader::FullUnlitVS, &s.fullUnlitVS);
  vs(gpu::BuiltinShader::FullLitVS, &s.fullLitVS);
  vs(gpu::BuiltinShader::PositionColourVS, &s.positionColourVS);
  vs(gpu::BuiltinShader::TexturedVS, &s.texturedVS);
  ps(gpu::BuiltinShader::UntexturedPS, &s.untexturedPS);
  ps(gpu::BuiltinShader::TexturedPS, &s.texturedPS);
  ps(gpu::BuiltinShader::UntexturedPlainPS, &s.untexturedPlainPS);
  ps(gpu::BuiltinShader::TexturedPlainPS, &s.texturedPlainPS);
  vs(gpu::BuiltinShader::TexturedWhiteVS, &s.texturedWhiteVS);
  ps(gpu::BuiltinShader::TexturedWhitePS, &s.texturedWhitePS);
  auto layout = [&](uint32_t format, gpu::BuiltinShader against, gpu::InputLayout** out) {
    const gpu::InputElementDesc* elements = nullptr;
    uint32_t count = 0;
    gpu::BuiltinLayout(format, &elements, &count);
    const auto& blob = gpu::BuiltinShaderBlob(against);
    GR_D3D_CHECK(dev->CreateInputLayout(elements, count, blob.data(), blob.size(), out),
                 "GR_D3D_Device->CreateInputLayout");
  };
  layout(kVertexFormatFull, gpu::BuiltinShader::FullUnlitVS, &s.layout36);
  layout(kVertexFormatPC, gpu::BuiltinShader::PositionColourVS, &s.layout16);
  layout(kVertexFormatTex, gpu::BuiltinShader::TexturedVS, &s.layout24);
  CreateQuadIndices();
}

void GR_D3D_ReleaseBatchResources() {
  for (KeptBatch* k : g_KeptList) ReleaseKeptDevice(*k);
  for (DeviceVertexBuffer* b = g_Ring.head; b != nullptr;) {
    DeviceVertexBuffer* next = b->next;
    gpu::SafeRelease(b->buffer);
    delete b;
    b = next;
  }
  g_Ring = Ring();
  g_VertexBatchStats.ringBuffers = 0;
  gpu::SafeRelease(g_QuadIndices);
  gpu::SafeRelease(g_ShapeIndices.buffer);
  g_ShapeIndices = ShapeIndexBuffer();
  Builtins& s = g_Builtins;
  gpu::SafeRelease(s.fullUnlitVS);
  gpu::SafeRelease(s.fullLitVS);
  gpu::SafeRelease(s.positionColourVS);
  gpu::SafeRelease(s.texturedVS);
  gpu::SafeRelease(s.untexturedPS);
  gpu::SafeRelease(s.texturedPS);
  gpu::SafeRelease(s.untexturedPlainPS);
  gpu::SafeRelease(s.texturedPlainPS);
  gpu::SafeRelease(s.texturedWhiteVS);
  gpu::SafeRelease(s.texturedWhitePS);
  gpu::SafeRelease(s.layout36);
  gpu::SafeRelease(s.layout16);
  gpu::SafeRelease(s.layout24);
  s.scriptColour.Release();
  s.scriptTextured.Release();
  s.scriptFullUnlit.Release();
  s.scriptFullLit.Release();
  // An open batch would be submitted into released buffers: drop it.
  g_VertexBatch.primitive = kPrimNone;
  g_VertexBatch.count = 0;
  g_VertexBatch.runCount = 0;
  g_VertexBatch.indexCount = 0;
  g_VertexBatch.texture = nullptr;
  g_VertexBatch.noAppend = true;
  g_VertexBatch.appendKey = 0;
}

void GR_D3D_ResetBatchStats() {
  ++g_VertexBatchStats.frame;
  g_VertexBatch.primitive = kPrimNone;
  g_VertexBatch.count = 0;
  g_VertexBatch.runCount = 0;
  g_VertexBatch.indexCount = 0;
  g_VertexBatch.appendKey = 0;
  g_VertexBatchStats.frameVertices = 0;
  g_VertexBatchStats.allocCalls = 0;
  g_VertexBatchStats.whiteBatches = 0;
}

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  if (GR_D3D_Device == nullptr || flags == 0) return;
  gpu::Context* ctx = GR_D3D_Context;
  // The targets: the colour textures of the current level, else the back buffer.
  const RenderTargetFrame* frame = GR_D3D_CurrentRenderTargets();
  gpu::RenderTargetView* views[4] = {};
  Texture* targets[4] = {};
  int32_t viewCount = 0;
  uint32_t width = 0, height = 0;
  for (Texture* t : frame->colour) {
    if (t == nullptr) continue;
    GR_D3D_PrepareTexture(t, false, -1);
    if (t->device == nullptr || t->device->targetView == nullptr) continue;
    if (viewCount == 0) {
      width = t->width;
      height = t->height;
    }
    targets[viewCount] = t;
    views[viewCount++] = t->device->targetView;
  }
  gpu::DepthStencilView* depthView = nullptr;
  if (frame->depth != nullptr && frame->depth->device != nullptr) depthView = frame->depth->device->depthView;
  if (viewCount == 0) {
    // The back buffer has no depth buffer of its own: depth lives with the
    // frame's targets, so there is none to clear here.
    views[0] = GR_D3D_BackBufferView();
    depthView = nullptr;
    if (views[0] != nullptr) viewCount = 1;
    GR_D3D_GetBackBufferSize(&width, &height);
  }
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  if (vp.x == 0 && vp.y == 0 && vp.width == width && vp.height == height) {
    GR_D3D_SaveStateDescs();
    GR_D3D_SetRenderState(eRS_ColourWriteMask, 15);
    if (flags & kClearColour) {
      // A target shown on the frame target hands its image over first (its view may change).
      for (int32_t i = 0; i < viewCount && targets[i] != nullptr; ++i) {
        GR_D3D_BeforeTextureWrite(targets[i], true);
        views[i] = targets[i]->device->targetView;
      }
      const float rgba[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                             ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f};
      for (int32_t i = 0; i < viewCount; ++i)
        if (!GR_D3D_DeferFrameClear(targets[i], rgba)) ctx->ClearRenderTargetView(views[i], rgba);
    }
    if ((flags & (kClearDepth | kClearStencil)) && depthView != nullptr) {
      uint32_t f = 0;
      if (flags & kClearDepth) f |= gpu::kClearDepth;
      if (flags & kClearStencil) f |= gpu::kClearStencil;
      ctx->ClearDepthStencilView(depthView, f, depth, static_cast<uint8_t>(stencil));
    }
    GR_D3D_RestoreStateDescs();
    return;
  }
  // A quad over the viewport.
  GR_D3D_FlushBatch();
  float saved[3][16];
  GR_D3D_GetMatrix(kMatrixWorld, saved[0]);
  GR_D3D_GetMatrix(kMatrixView, saved[1]);
  GR_D3D_GetMatrix(kMatrixProjection, saved[2]);
  float identity[16];
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, identity);
  GR_D3D_SaveStateDescs();
  GR_D3D_SetRenderState(eRS_CullMode, 0);
  GR_D3D_SetRenderState(eRS_AlphaTestEnable, 0);
  GR_D3D_SetRenderState(eRS_BlendEnable, 0);
  GR_D3D_SetRenderState(eRS_ColourWriteMask, (flags & kClearColour) ? 15 : 0);
  if (flags & kClearDepth) {
    GR_D3D_SetRenderState(eRS_DepthEnable, 1);
    GR_D3D_SetRenderState(eRS_DepthFunc, 8);
    GR_D3D_SetRenderState(eRS_DepthWriteEnable, 1);
  } else {
    GR_D3D_SetRenderState(eRS_DepthEnable, 0);
  }
  if (flags & kClearStencil) {
    GR_D3D_SetRenderState(eRS_StencilEnable, 1);
    GR_D3D_SetRenderState(eRS_StencilFunc, 8);
    GR_D3D_SetRenderState(eRS_StencilReadMask, 0xFFFFFFFFu);
    GR_D3D_SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
    GR_D3D_SetRenderState(eRS_StencilPass, 3);
    GR_D3D_SetRenderState(eRS_StencilRef, stencil);
  } else {
    GR_D3D_SetRenderState(eRS_StencilEnable, 0);
  }
  // The quad is the clear colour itself, whatever shader the script has set.
  ShaderResource* shader = GR_Shader_Suspend();
  for (int32_t i = 0; i < viewCount; ++i) {
    if (viewCount > 1) ctx->OMSetRenderTargets(1, &views[i], depthView);
    VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleStrip, nullptr, 4);
    const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int k = 0; k < 4; ++k) v[k] = VertexPC{xy[k][0], xy[k][1], depth, colour};
    GR_D3D_FlushBatch();
  }
  if (viewCount > 1) GR_D3D_ApplyRenderTargets();
  GR_D3D_SetMatrices(saved[0], saved[1], saved[2]);
  GR_D3D_RestoreStateDescs();
  GR_Shader_Resume(shader);
}
