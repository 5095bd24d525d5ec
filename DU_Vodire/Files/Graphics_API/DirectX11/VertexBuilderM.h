// The vertex batch: the one road by which 2D drawing reaches the device.
//
// A draw routine asks GR_D3D_AllocVerts for room for n vertices of a primitive
// type, a texture and a vertex format, writes them in place and returns. The open
// batch is extended while nothing changes (same texture and format, no render state
// dirty, not a strip or fan, room left), so long runs of quads from one texture
// become one draw call. Point, line and triangle lists share a batch: a batch of
// more than one of them is uploaded once, its state committed once, and drawn as
// one device draw per stretch of one primitive, in the order written (the same
// draws, so the same pixels, as a batch for each stretch). Anything else submits
// the open batch first (GR_D3D_FlushBatch): the vertices go into a ring of
// dynamic device vertex buffers, the batch texture is bound to stage 0, the
// built-in shader pair of the format is chosen, the device state is committed
// (Graphics_StatesM.h) and the batch is drawn.
//
// Quads: GR_D3D_AllocQuads reserves four vertices a quad in a triangle-list
// batch. A batch of nothing but quads of one corner order is drawn from a static
// index buffer (a third less vertex data than six list vertices a quad); a batch
// that mixes them with list vertices or another order is expanded into the
// triangle list it stands for at the flush. Either way the triangles, and the
// order of their vertices, are those of six list vertices a quad, so the pixels
// and the points where batches are submitted do not depend on which was used.
//
// Shapes: GR_D3D_AllocShape reserves a shape's vertices and the indices of its
// triangles (a circle: its centre and rim, 25 vertices, for 24 triangles) in a
// triangle-list batch. A batch holding a shape is uploaded as written, and each
// stretch of triangles in it is drawn through a dynamic index buffer that lists
// its triangles -- list vertices in turn, quads by their corner order, shapes by
// their own indices -- so the triangles and the order of their vertices are again
// those of the list the batch stands for, with each shared vertex sent and shaded
// once. Without an index buffer the shapes are expanded into that list.
//
// A batch of the textured format whose every vertex is opaque white is drawn,
// when the built-in pair would draw it without fog or alpha test, with the pair
// that leaves the colour out (multiplying by white changes no texel), which spares
// the device one interpolated value for each triangle and pixel.
//
// Built-in vertex formats: the format value is the vertex size in bytes. Colours
// are the engine's 32-bit colours, red in the low byte and alpha in the top byte,
// read by the device as four unsigned normalised bytes.
//   16: x, y, z, colour
//   24: u, v, colour, x, y, z
//   36: x, y, z, nx, ny, nz, colour, u, v
// Script-made formats (bit 24 set) take their stride from the format table and,
// with no shader applied, the built-in pair their contents call for (the full
// pair, lit while lighting is on, for position, colour, normal and texture
// coordinates); a format that is not in the table is logged and counts 1 byte.
//
// A device that draws nothing (the null device of headless runs) is told apart
// once, when the device is made (VertexBatch::drawsNothing). Then the batch is
// kept as it would be -- the same requests, the same batches broken at the same
// points, the same textures bound, states committed and device draws made, the
// same counts -- but no vertex is kept: every request gets the same scratch room
// at the start of the batch memory (a shape's indices at the start of the index
// memory), nothing is copied to the device, and the
// draw routines may leave the room unwritten (they reserve it and return).
// Nothing can read the vertices back from such a device, so only the time they
// took is saved. The white pair is not chosen for such a batch (it would have to
// read the vertex colours): that changes no pixel, only whiteBatches.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "drivers/gpu/gpu.h"

struct Texture;

enum PrimitiveKind : int32_t {
  kPrimNone = -1,
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

constexpr uint32_t kVertexFormatPC = 16;    // position, colour
constexpr uint32_t kVertexFormatTex = 24;   // texture coordinates, colour, position
constexpr uint32_t kVertexFormatFull = 36;  // position, normal, colour, texture coordinates
constexpr uint32_t kVertexFormatScriptBit = 0x1000000;

struct VertexPC {
  float x, y, z;
  uint32_t colour;
};
struct VertexTex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
struct VertexFull {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(VertexPC) == 16 && sizeof(VertexTex) == 24 && sizeof(VertexFull) == 36);

// The corner orders of a quad and the two triangles each stands for.
enum QuadOrder : int32_t {
  kQuadAround = 1,  // corners around the quad (top-left, top-right, bottom-right, bottom-left): 0,1,2 and 2,3,0
  kQuadRows = 2,    // corners row by row (top-left, top-right, bottom-left, bottom-right): 0,1,2 and 2,1,3
  kQuadFan = 3,     // corners around the quad, split from the first corner: 0,1,2 and 0,2,3
};

// The kind of a run that holds one shape: vertices and the indices of its triangles.
constexpr int32_t kRunShape = 4;
// The most vertices a batch holding shapes indexes (16-bit indices).
constexpr int32_t kMaxShapeBatchVerts = 65536;

// A stretch of the open batch written one way: kind 0 for list vertices, the
// QuadOrder of its quads (a triangle list), or kRunShape for one shape (a
// triangle list), and the primitive it is drawn as. It lasts to the next run or
// the end of the batch; a shape's indices run from firstIndex to the next run's.
struct VertexBatchRun {
  int32_t first;
  int32_t kind;
  int32_t primitive;
  int32_t firstIndex;
};

struct VertexBatch {
  int32_t primitive = kPrimNone;  // kPrimNone: no open batch; else the primitive of its last run
  Texture* texture = nullptr;
  uint32_t format = 0;
  uint32_t stride = 0;
  int32_t count = 0;
  uint8_t* memory = nullptr;  // grows by powers of two, kept for the run
  int32_t bytes = 0;
  int32_t capacity = 0;       // bytes / stride
  bool noAppend = true;       // set after a strip or fan and after every flush
  VertexBatchRun* runs = nullptr;  // grows by doubling, kept for the run
  int32_t runCount = 0;
  int32_t runCapacity = 0;
  bool mixed = false;  // runs of more than one primitive (see GR_D3D_AllocVerts)
  // The shapes' indices (batch vertex numbers), grown by doubling, kept for the run.
  uint16_t* indices = nullptr;
  int32_t indexCount = 0;
  int32_t indexCapacity = 0;
  // The device draws nothing: requests share one scratch room and may be left
  // unwritten (see above). Set by GR_D3D_CreateDevice.
  bool drawsNothing = false;
  // What a request must be to extend the last run in place: GR_D3D_AppendKeyOf
  // the batch's primitive and format and the last run's kind, while the batch
  // takes appends (not after a strip or fan or a flush), the last run is of the
  // batch's primitive and no change of the frame target waits to be settled
  // (GR_D3D_BeforeDraw); 0 otherwise. Brought up to date by every change of
  // those (GR_D3D_ReserveInPlace checks it in place of each of them). A key of 0
  // where one could be set only sends a request the general way, which gives it
  // the same room.
  uint64_t appendKey = 0;
};
// A request's primitive, vertex format and run kind as one number (never 0).
constexpr uint64_t GR_D3D_AppendKeyOf(int32_t primitive, uint32_t format, int32_t kind) {
  return uint64_t{1} << 63 | uint64_t(uint8_t(kind)) << 40 | uint64_t(uint8_t(primitive)) << 32 | format;
}
extern VertexBatch g_VertexBatch;

// A device vertex buffer record: the ring buffers of the batch and, later, the
// vertex buffers that scripts build.
struct DeviceVertexBuffer {
  DeviceVertexBuffer* next = nullptr;  // ring link
  uint32_t usage = 0;                  // 2: dynamic
  gpu::Buffer* buffer = nullptr;
  uint32_t format = 0;
  uint32_t stride = 0;
  uint32_t writeOffset = 0;  // bytes
  uint32_t size = 0;         // bytes
  uint64_t lastUsedFrame = 0;
};

// Statistics of the current frame (read by the debug overlay and tests).
struct VertexBatchStats {
  uint64_t frame = 0;          // advanced by GR_D3D_ResetBatchStats
  int32_t allocCalls = 0;      // GR_D3D_AllocVerts calls this frame
  int32_t frameVertices = 0;   // vertices submitted this frame (four a quad when drawn indexed, a shape's own)
  int32_t drawCalls = 0;       // batches and buffers drawn since start-up
  int32_t ringBuffers = 0;     // records in the ring
  int32_t whiteBatches = 0;    // batches drawn this frame with the pair that leaves out an all-white colour
};
extern VertexBatchStats g_VertexBatchStats;

// Room for n vertices; the caller writes them before the next renderer call
// (or, when GR_D3D_DrawsNothing(), need not write them at all).
void* GR_D3D_AllocVerts(int32_t primitive, Texture* texture, uint32_t format, int32_t n);
template <class V>
inline V* GR_D3D_AllocVertsOf(int32_t primitive, Texture* texture, int32_t n) {
  return static_cast<V*>(GR_D3D_AllocVerts(primitive, texture, sizeof(V), n));
}
// Room for up to `most` requests of `each` vertices each, as that many
// GR_D3D_AllocVerts calls in a row would give it: the first request as such a
// call, then as many more as would extend the batch in place (no break: the same
// batches, counts and breaks). Returns how many were granted (at least 1, most
// at least 1); their room follows one another from *room (on a device that draws
// nothing it is the one scratch room and may be left unwritten).
int32_t GR_D3D_AllocVertsRepeated(int32_t primitive, Texture* texture, uint32_t format, int32_t each, int32_t most,
                                  void** room);
// The usual request (nothing to settle first, the same texture, primitive, format
// and run kind as the open batch's last run, no state changed, room left): counted
// and the end moved, its room returned; null for every other, which
// GR_D3D_ReserveAny takes. n vertices written as `kind` (0 list vertices, else a
// QuadOrder).
inline void* GR_D3D_ReserveInPlace(int32_t primitive, Texture* texture, uint32_t format, int32_t n, int32_t kind) {
  VertexBatch& b = g_VertexBatch;
  if (texture == b.texture && GR_D3D_AppendKeyOf(primitive, format, kind) == b.appendKey &&
      g_RenderStateManager.anyDirty == 0 && b.count > 0 && b.count + n <= b.capacity) {
    ++g_VertexBatchStats.allocCalls;
    void* result = b.drawsNothing ? b.memory : b.memory + size_t(b.stride) * b.count;
    b.count += n;
    return result;
  }
  return nullptr;
}
// Any request of n vertices written as `kind` (see GR_D3D_ReserveInPlace).
void* GR_D3D_ReserveAny(int32_t primitive, Texture* texture, uint32_t format, int32_t n, int32_t kind);
// Room for `quads` quads of four vertices in the given corner order, in a
// triangle-list batch (they extend a triangle-list batch and are extended by one
// as list vertices would be). Taken back with GR_D3D_UnallocVerts(4 * quads).
// In line: every sprite draw asks it.
inline void* GR_D3D_AllocQuads(Texture* texture, uint32_t format, int32_t quads, QuadOrder order) {
  if (void* room = GR_D3D_ReserveInPlace(kPrimTriangleList, texture, format, quads * 4, order)) return room;
  return GR_D3D_ReserveAny(kPrimTriangleList, texture, format, quads * 4, order);
}
template <class V>
inline V* GR_D3D_AllocQuadsOf(Texture* texture, int32_t quads, QuadOrder order) {
  return static_cast<V*>(GR_D3D_AllocQuads(texture, sizeof(V), quads, order));
}
// Room for a shape of n vertices (at most kMaxShapeBatchVerts) and the indexCount
// indices of its triangles, in a triangle-list batch. The caller writes the
// vertices and, into *indices, each index as *base plus the vertex's place in the
// shape. Taken back only whole (GR_D3D_UnallocVerts of any part of it takes back all).
void* GR_D3D_AllocShape(Texture* texture, uint32_t format, int32_t n, int32_t indexCount, uint16_t** indices,
                        uint16_t* base);
template <class V>
inline V* GR_D3D_AllocShapeOf(Texture* texture, int32_t n, int32_t indexCount, uint16_t** indices, uint16_t* base) {
  return static_cast<V*>(GR_D3D_AllocShape(texture, sizeof(V), n, indexCount, indices, base));
}
// Whether the device draws nothing, so a draw routine may reserve its vertices
// and leave them unwritten.
inline bool GR_D3D_DrawsNothing() { return g_VertexBatch.drawsNothing; }
// Takes back the last n reserved vertices (fewer written than reserved).
void GR_D3D_UnallocVerts(int32_t n);
// Submits the open batch, if any; always ends with RenderStateManager::Flush.
void GR_D3D_FlushBatch();
// Forgets the batch texture when it is this one (the texture is being freed or
// flushed); the batch itself is not submitted.
void GR_D3D_BatchForgetTexture(Texture* texture);

int32_t GR_D3D_GetMaxBatchVerts();       // 16384: the most vertices one request asks for
int32_t GR_D3D_GetMaxIndexedQuads();     // 16384: the most quads a batch draws through the index buffer
uint32_t GR_D3D_GetVertexBufferSize();   // 0x90000: the default byte size of a ring buffer

// Draws count vertices from a device vertex buffer with the shaders of the format.
void GR_D3D_DrawBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format, gpu::Buffer* buffer);
// Flushes the batch, binds texture to stage 0 and draws from the record's buffer.
void GR_D3D_SubmitVertexBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format,
                               Texture* texture, DeviceVertexBuffer* record);
// flags 2: dynamic with CPU write access; otherwise default usage.
bool GR_D3D_CreateVertexBuffer(DeviceVertexBuffer* record, uint32_t format, uint32_t vertexCount, uint32_t flags);
void GR_D3D_UpdateVertexBuffer(DeviceVertexBuffer* record, const void* data, uint32_t bytes);
bool GR_D3D_FormatHasPositionColour(uint32_t mask);
bool GR_D3D_PrimitiveFromBuffer(int32_t primitive);
bool GR_D3D_KeepDeviceBuffer();

// ---------------------------------------------------------------- kept batch output
// What the batch draws over a stretch of drawing, kept on the device and drawn
// again by handle: the vertices GR_D3D_FlushBatch would have drawn, in the same
// order and primitives (fans as triangle lists, quads and shapes as the triangle
// lists they stand for), drawn through the shaders and states current when drawn.
// The state changes the stretch makes are the caller's to make again around it.
struct KeptBatchDraw {
  int32_t primitive = 0;
  uint32_t format = 0;
  uint32_t byteOffset = 0;
  uint32_t count = 0;
  bool white = false;  // drawn with the pair that leaves out an all-white colour
  uint32_t stride = 0;
  bool whitePixel = false;  // drawn with the white pixel texture, else with none
};
struct KeptBatch {
  KeptBatch() = default;
  KeptBatch(const KeptBatch&) = delete;
  KeptBatch& operator=(const KeptBatch&) = delete;
  ~KeptBatch();
  std::vector<uint8_t> bytes;  // empty when kept on a device that draws nothing
  std::vector<KeptBatchDraw> draws;
  DeviceVertexBuffer device;   // made on the first draw, again after the device objects are lost
  bool drawsNothing = false;   // kept on a device that draws nothing: the sizes only
  bool usable = false;         // false until kept, or when it met a texture other than the white pixel or none
  bool listed = false;
};
// Flushes the batch; the batches that follow, until GR_D3D_EndKeeping, go into
// `into` (emptied first) instead of to the device.
void GR_D3D_BeginKeeping(KeptBatch* into);
// Flushes the batch into the kept output and draws to the device again.
void GR_D3D_EndKeeping();
// Whether it can be drawn in place of its drawing on the device as it is now.
bool GR_D3D_KeptUsable(const KeptBatch& kept);
// Flushes the batch and draws the kept output.
void GR_D3D_DrawKept(KeptBatch& kept);
// Empties it and frees its device buffer.
void GR_D3D_FreeKept(KeptBatch& kept);

// The built-in shaders and input layouts (device start-up and recreation).
void GR_D3D_CreateBuiltinInputLayouts();
// Ring buffers, built-in shaders and layouts.
void GR_D3D_ReleaseBatchResources();
// End of frame, after the last flush: next frame number, no open batch.
void GR_D3D_ResetBatchStats();

enum ClearFlags : uint32_t { kClearColour = 1, kClearDepth = 2, kClearStencil = 4 };
// Clears the current render targets (or the viewport rectangle of them, by a quad,
// when the viewport is smaller than the target). colour is 0xAABBGGRR.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
