// The vertex_* buffer built-ins: read the arguments, call the vertex buffers.
// Texture arguments are texture pages or page entries (this side knows the pages).
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"

namespace {

// Whatever the result held is released before the real goes in, so a function can set its failure
// value first and call this again with the answer, as F_GetNumber does.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}
// The type sits in the high 32 bits and the index in the low 32. Casting the index to uint32_t
// first keeps a negative one from sign-extending over the type: -1 fills only the low half with
// 0xFFFFFFFF.
void BufferRef(RValue& result, int32_t index) {
  RValue_Free(&result);
  result.v64 = static_cast<int64_t>((uint64_t{kRefTypeVertexBuffer} << 32) | static_cast<uint32_t>(index));
  result.flags = 0;
  result.kind = VALUE_REF;
}

// The device texture of a texture argument; *ok false after the error.
Texture* TextureArg(RValue* argv, int i, bool* ok) {
  *ok = true;
  // Any kind but a pointer is read as a page number. Only this path can raise the error.
  if (RValue_Kind(argv[i]) != VALUE_PTR) {
    const int32_t page = ZRGetInt32(argv, i);
    // -1 asks for no texture: the null goes back with *ok still true, so the caller goes on to
    // submit. Null alone is therefore no sign of failure; callers must test *ok.
    if (page == -1) return nullptr;
    if (!GR_Texture_RequestLoad(page, false, false, false, true)) {
      ZRError("vertex_submit: trying to use a texture that does not exist");
      *ok = false;
      return nullptr;
    }
    const TexturePage* p = GR_Texture_Get(page, false, false, false, true);
    return p == nullptr ? nullptr : p->texture;
  }
  // A pointer value is first turned into its page. A negative page gives null without an error and
  // leaves *ok true.
  const int32_t page = GR_Texture_PageOfValue(ZRGetPtrOrInt(argv, i));
  const TexturePage* p = page < 0 ? nullptr : GR_Texture_Get(page, false, false, false, true);
  return p == nullptr ? nullptr : p->texture;
}

// The result is set to 0 before the count is looked at, so a refused call also returns 0. `need`
// counts the buffer argument as well as the values.
bool WriterArgs(int argc, int need, RValue& result) {
  Number(result, 0);
  if (argc != need) {
    ZRError("VERTEX BUILDER: Illegal argument count");
    return false;
  }
  return true;
}

// Argument 0 is the buffer and arguments 1 to N are the values, hence the N + 1. For
// vertex_position N is 2: three arguments, and 8 bytes handed to VertexBuffer_Write.
template <int N>
void WriteFloats(const char* name, uint32_t usage, uint32_t type, RValue& result, int argc, RValue* argv) {
  if (!WriterArgs(argc, N + 1, result)) return;
  float v[N];
  for (int i = 0; i < N; ++i) v[i] = ZRGetFloat(argv, 1 + i);
  VertexBuffer_Write(name, ZRGetInt32(argv, 0), usage, type, v, sizeof v);
}

// Usage and type go unchanged to VertexBuffer_Write, which also gets the script name.
#define FLOAT_WRITER(fn, name, n, usage, type) \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { WriteFloats<n>(name, usage, type, r, argc, argv); }
// In these rows the type equals the number of floats, so a new row must keep n and type in step.
// The 2D and 3D positions share usage 1 and differ only in type.
FLOAT_WRITER(F_Position, "vertex_position", 2, 1, 2)
FLOAT_WRITER(F_Position3D, "vertex_position_3d", 3, 1, 3)
FLOAT_WRITER(F_Texcoord, "vertex_texcoord", 2, 4, 2)
FLOAT_WRITER(F_Normal, "vertex_normal", 3, 3, 3)
FLOAT_WRITER(F_Float1, "vertex_float1", 1, 0, 1)
FLOAT_WRITER(F_Float2, "vertex_float2", 2, 0, 2)
FLOAT_WRITER(F_Float3, "vertex_float3", 3, 0, 3)
FLOAT_WRITER(F_Float4, "vertex_float4", 4, 0, 4)
#undef FLOAT_WRITER

void F_Colour(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  if (!WriterArgs(argc, 3, r)) return;
  // Colour and alpha are packed into one 4-byte word, so the two script arguments fill a single
  // element.
  const uint32_t word = VertexBuffer_ColourWord(ZRGetUint32(argv, 1), ZRGetReal(argv, 2));
  VertexBuffer_Write("vertex_colour", ZRGetInt32(argv, 0), 2, 5, &word, 4);
}
void F_Argb(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  if (!WriterArgs(argc, 2, r)) return;
  // The word is written as the script gives it, without VertexBuffer_ColourWord. Usage 2 and type
  // 5 are those of vertex_colour, so either function can supply the same element.
  const uint32_t word = ZRGetUint32(argv, 1);
  VertexBuffer_Write("vertex_argb", ZRGetInt32(argv, 0), 2, 5, &word, 4);
}
void F_Ubyte4(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  if (!WriterArgs(argc, 5, r)) return;
  uint8_t v[4];
  // The cast keeps the low 8 bits of each argument: 255 stays 255, 256 becomes 0 and 257 becomes
  // 1.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(ZRGetUint32(argv, 1 + i));
  VertexBuffer_Write("vertex_ubyte4", ZRGetInt32(argv, 0), 0, 6, v, 4);
}

// ---------------------------------------------------------------- release-mode writers
// No checks: the values are appended at the write position (see VertexBuffer_WriteRelease).

template <int N>
void ReleaseFloats(RValue* argv) {
  // Neither the argument count nor the element's usage and type take part here. The script must
  // pass the buffer and N values, in the order its vertex format expects; the result is left as it
  // was.
  float v[N];
  for (int i = 0; i < N; ++i) v[i] = ZRGetFloat(argv, 1 + i);
  VertexBuffer_WriteRelease(ZRGetInt32(argv, 0), v, sizeof v);
}
// As only the number of floats matters in this mode, one function serves several built-ins:
// R_Float2 stands in for vertex_position, vertex_texcoord and vertex_float2.
#define RELEASE_FLOATS(fn, n) \
  void fn(RValue&, CInstance*, CInstance*, int, RValue* argv) { ReleaseFloats<n>(argv); }
RELEASE_FLOATS(R_Float2, 2)
RELEASE_FLOATS(R_Float3, 3)
RELEASE_FLOATS(R_Float1, 1)
RELEASE_FLOATS(R_Float4, 4)
#undef RELEASE_FLOATS

void R_Colour(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // Packed through the same helper as F_Colour, so both modes store the same word for the same
  // arguments.
  const uint32_t word = VertexBuffer_ColourWord(ZRGetUint32(argv, 1), ZRGetReal(argv, 2));
  VertexBuffer_WriteRelease(ZRGetInt32(argv, 0), &word, 4);
}
void R_Argb(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  const uint32_t word = ZRGetUint32(argv, 1);
  VertexBuffer_WriteRelease(ZRGetInt32(argv, 0), &word, 4);
}
void R_Ubyte4(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  uint8_t v[4];
  // Truncates to the low 8 bits just as F_Ubyte4 does, so switching modes does not change the
  // stored bytes.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(ZRGetUint32(argv, 1 + i));
  VertexBuffer_WriteRelease(ZRGetInt32(argv, 0), v, 4);
}
void R_Freeze(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  Number(r, 0);
  VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  // An index without a buffer, or a buffer already frozen, is passed over silently, where F_Freeze
  // raises an error. The result is 0 either way.
  if (b != nullptr && !b->frozen) VertexBuffer_Freeze(b);
}
// The argument, buffer, contents and primitive checks are skipped; a buffer that
// cannot be drawn draws nothing.
void ReleaseSubmit(bool ext, RValue& r, int argc, RValue* argv) {
  // The result stays -1 whether or not anything is drawn.
  Number(r, -1);
  const int32_t index = ZRGetInt32(argv, 0);
  const VertexBuffer* b = VertexBuffer_Get(index);
  const int32_t primitive = ZRGetInt32(argv, 1);
  // First 0 with count -1 is what the plain form hands on; Submit uses the same pair.
  int32_t first = 0, count = -1;
  if (ext) {
    first = ZRGetInt32(argv, 3);
    count = ZRGetInt32(argv, 4);
    // The one argument error this function raises itself; it comes before the silent tests, so it
    // is reported even when the buffer could not be drawn.
    if (first < 0) {
      ZRError("vertex_submit_ext: offset cannot be a negative number!");
      return;
    }
  }
  // A frozen buffer takes primitives 1 to 5 and an unfrozen one 1 to 6, so a buffer drawn with 6
  // draws nothing once it is frozen. These tests come before the texture is resolved, so that a
  // call that cannot draw does not request a page load.
  if (b == nullptr || b->contentsFormat == -1 || primitive < 1 || primitive > (b->frozen ? 5 : 6)) return;
  bool ok = true;
  Texture* texture = TextureArg(argv, 2, &ok);
  // A null texture with ok true is still submitted; only the page error in TextureArg stops the
  // draw.
  if (ok) VertexBuffer_Submit(index, primitive, texture, first, count);
  (void)argc;
}
void R_Submit(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { ReleaseSubmit(false, r, argc, argv); }
void R_SubmitExt(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { ReleaseSubmit(true, r, argc, argv); }

// ---------------------------------------------------------------- filling from buffers

// An engine-buffer argument (a buffer reference or an index); null when none exists.
IBuffer* EngineBufferArg(RValue* argv, int i) {
  return Buffer_Get(static_cast<int32_t>(ZRGetRefChecked(argv, i, REFTYPE_BUFFER, nullptr, true, false)));
}
const VertexFormat* FormatArg(RValue* argv, int i) {
  return VertexFormat_Find(static_cast<uint32_t>(ZRGetRefChecked(argv, i, kRefTypeVertexFormat, nullptr, true, false)));
}

// VertexBuffer_FillFromBuffer: the whole used part (offset 0, negative count) or
// count vertices from the offset, clamped to the buffer or wrapping round it.
void FillFromBuffer(VertexBuffer* b, IBuffer* buffer, const VertexFormat* f, int32_t offset, int32_t count) {
  // Clamped to 0..m_Size, so the memcpy below cannot read past the buffer's memory whatever
  // m_UsedSize says.
  const int32_t used = std::max(0, std::min(buffer->m_UsedSize, buffer->m_Size));
  // CreateFromBuffer sends 0 and -1 for the plain built-in, which selects this branch.
  if (offset == 0 && count < 0) {
    // The resize must come first: it makes the room that the copy into b->data needs.
    VertexBuffer_Resize(b, static_cast<uint32_t>(used));
    if (used > 0) std::memcpy(b->data, buffer->m_pData, static_cast<size_t>(used));
    // A tail shorter than a vertex is copied but not counted: 100 used bytes at stride 24 give 4
    // vertices and 4 bytes over. A stride of 0 gives 0 vertices instead of a division by zero.
    VertexBuffer_SetFilled(b, f, static_cast<uint32_t>(used), f->stride > 0 ? used / static_cast<int32_t>(f->stride) : 0);
    // Placed just past the copied bytes, so that writing at this position continues after them.
    b->writePosition = static_cast<uint32_t>(used);
    b->vertexCount = f->stride > 0 ? used / static_cast<int32_t>(f->stride) : 0;
    return;
  }
  // Worked out in 64 bits, so a large count cannot overflow the product: 3 vertices at stride 24
  // make 72 bytes. A negative count makes 0 bytes and an empty buffer.
  const int64_t bytes = std::max<int64_t>(0, static_cast<int64_t>(count) * f->stride);
  VertexBuffer_Resize(b, static_cast<uint32_t>(bytes));
  if (bytes > 0)
    IBuffer::CopyMemoryToMemory(b->data, static_cast<int32_t>(bytes), buffer->m_pData, buffer->m_Size, offset,
                                static_cast<int32_t>(bytes), 0, false, buffer->IsWrap());
  VertexBuffer_SetFilled(b, f, static_cast<uint32_t>(bytes), std::max(0, count));
  b->writePosition = static_cast<uint32_t>(bytes);
  b->vertexCount = std::max(0, count);
}

// Shared body of the two creating built-ins. The result starts as -1 and becomes a buffer
// reference only at the end, so each refused call returns -1.
void CreateFromBuffer(const char* name, bool ext, RValue& r, int argc, RValue* argv) {
  Number(r, -1);
  if (argc != (ext ? 4 : 2)) {
    ZRError("%s: Illegal argument count", name);
    return;
  }
  IBuffer* buffer = EngineBufferArg(argv, 0);
  if (buffer == nullptr) {
    ZRError("%s: specified buffer doesn't exists", name);
    return;
  }
  const VertexFormat* f = FormatArg(argv, 1);
  if (f == nullptr) {
    ZRError("%s: specified vertex format doesn't exist", name);
    return;
  }
  // The plain form has no range arguments; 0 and -1 stand for the whole used part.
  const int32_t offset = ext ? ZRGetInt32(argv, 2) : 0;
  const int32_t count = ext ? ZRGetInt32(argv, 3) : -1;
  // Without this test an ext call with offset 0 and count -1 would be taken for the plain form in
  // FillFromBuffer. A count of 0 is allowed and makes a buffer with no vertices.
  if (ext && (offset < 0 || count < 0)) {
    ZRError("%s: could not create vertex buffer", name);
    return;
  }
  // The ext form asks for exactly its vertices, 10 at stride 24 being 240 bytes; the plain form
  // asks for at least 256, so 100 used bytes still request 256.
  const int64_t bytes = ext ? static_cast<int64_t>(count) * f->stride : std::max(std::max(0, buffer->m_UsedSize), 256);
  // FillFromBuffer narrows the byte count to int32_t, so a larger size has to be refused before
  // anything is created.
  if (bytes > 0x7FFFFFFF) {
    ZRError("%s: could not create vertex buffer", name);
    return;
  }
  const int32_t index = VertexBuffer_Create(static_cast<uint32_t>(bytes));
  VertexBuffer* b = VertexBuffer_Get(index);
  if (b == nullptr) {
    ZRError("%s: could not create vertex buffer", name);
    return;
  }
  FillFromBuffer(b, buffer, f, offset, count);
  // The reference is handed out only once the buffer is filled.
  BufferRef(r, index);
}
void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  CreateFromBuffer("vertex_create_buffer_from_buffer", false, r, argc, argv);
}
void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  CreateFromBuffer("vertex_create_buffer_from_buffer_ext", true, r, argc, argv);
}

// Copies bytes over part of a vertex buffer. Destination, source and size are byte offsets and
// lengths, unlike F_UpdateFromVertex, which counts in vertices. It is registered with -1 arguments
// and so checks the range 3 to 5 itself.
void F_UpdateFromBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  constexpr const char* kName = "vertex_update_buffer_from_buffer";
  if (argc < 3 || argc > 5) {
    ZRError("%s: Illegal argument count", kName);
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  if (b == nullptr) {
    ZRError("%s: Vertex Buffer index is out of range", kName);
    return;
  }
  const int32_t destination = ZRGetInt32(argv, 1);
  if (destination < 0) {
    ZRError("%s: destination offset must be a positive number", kName);
    return;
  }
  IBuffer* buffer = EngineBufferArg(argv, 2);
  if (buffer == nullptr) {
    ZRError("%s: specified buffer doesn't exists", kName);
    return;
  }
  const int32_t source = argc > 3 ? ZRGetInt32(argv, 3) : 0;
  if (source < 0) {
    ZRError("%s: source offset must be a positive number", kName);
    return;
  }
  if (b->frozen) {
    ZRError("%s: cannot update a frozen vertex buffer", kName);
    return;
  }
  // There is no format argument: the new bytes are taken to be in the format of the destination's
  // present contents, so it must already have one.
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(b->contentsFormat));
  if (f == nullptr) {
    ZRError("%s: unknown vertex buffer format", kName);
    return;
  }
  const int32_t size = argc > 4 ? ZRGetInt32(argv, 4) : -1;
  const int64_t available = static_cast<int64_t>(std::max(0, buffer->m_UsedSize)) - source;
  // With 100 used bytes and source 40, 60 are available: a size of 10 copies 10, a size of 80 is
  // cut to 60, and a missing or negative size takes all 60.
  const int64_t bytes = size >= 0 ? std::min<int64_t>(size, available) : available;
  // A source offset at or past the used end leaves nothing to copy and returns without an error,
  // before the destination's alignment is looked at.
  if (bytes <= 0) return;
  // The start is tested here and the end below, so an update may begin or stop inside a vertex but
  // must cover whole elements.
  if (!VertexBuffer_OnComponent(f, static_cast<uint32_t>(destination))) {
    ZRError("%s: destination offset must be aligned to a vertex element", kName);
    return;
  }
  // `bytes` is 64-bit, so the sum cannot overflow before it is compared with the int32_t limit.
  const int64_t end = destination + bytes;
  if (end > 0x7FFFFFFF || !VertexBuffer_OnComponent(f, static_cast<uint32_t>(end))) {
    ZRError("%s: destination size must be aligned to a vertex element", kName);
    return;
  }
  // Grows only when the end lies past the present room. b->data is read after this, so the copy
  // uses the buffer as resized.
  if (b->capacity < end) VertexBuffer_Resize(b, static_cast<uint32_t>(end));
  std::memcpy(b->data + destination, buffer->m_pData + source, static_cast<size_t>(bytes));
  VertexBuffer_SetFilled(b, f, static_cast<uint32_t>(end), f->stride > 0 ? static_cast<int32_t>(end / f->stride) : 0);
}

void F_UpdateFromVertex(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  constexpr const char* kName = "vertex_update_buffer_from_vertex";
  if (argc < 3 || argc > 5) {
    ZRError("%s: Illegal argument count", kName);
    return;
  }
  const int32_t di = ZRGetInt32(argv, 0);
  VertexBuffer* d = VertexBuffer_Get(di);
  if (d == nullptr) {
    ZRError("%s: destination vertex buffer index is out of range", kName);
    return;
  }
  const int32_t destinationVertex = ZRGetInt32(argv, 1);
  if (destinationVertex < 0) {
    ZRError("%s: destination vertex must be a positive number", kName);
    return;
  }
  const int32_t si = ZRGetInt32(argv, 2);
  const VertexBuffer* s = VertexBuffer_Get(si);
  if (s == nullptr) {
    ZRError("%s: source vertex buffer index is out of range", kName);
    return;
  }
  // The memcpy below needs ranges that do not overlap, and resizing the destination would resize
  // the source as well.
  if (si == di) {
    ZRError("%s: source and destination cannot be the same vertex buffer", kName);
    return;
  }
  if (d->frozen) {
    ZRError("%s: destination vertex buffer cannot be frozen", kName);
    return;
  }
  if (s->frozen) {
    ZRError("%s: source vertex buffer cannot be frozen", kName);
    return;
  }
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(s->contentsFormat));
  if (f == nullptr) {
    ZRError("%s: unknown source vertex buffer format", kName);
    return;
  }
  // The formats are compared only when the destination has a known one. A destination without it
  // is accepted and is given the source's format by VertexBuffer_SetFilled.
  if (const VertexFormat* df = VertexFormat_Find(static_cast<uint32_t>(d->contentsFormat))) {
    if (!VertexFormat_Equal(df, f)) {
      ZRError("%s: source and destination vertex buffers must use the same vertex format", kName);
      return;
    }
  }
  const int32_t sourceVertex = argc > 3 ? ZRGetInt32(argv, 3) : 0;
  if (sourceVertex < 0) {
    ZRError("%s: source vertex must be a positive number", kName);
    return;
  }
  const int32_t count = argc > 4 ? ZRGetInt32(argv, 4) : -1;
  // Held in 64 bits so that the products with vertex numbers below are 64-bit too and cannot
  // overflow int32_t.
  const int64_t stride = f->stride;
  // The source's vertices as far as its data holds them.
  const int64_t held = std::min<int64_t>(static_cast<int64_t>(s->vertexCount) * stride, s->capacity);
  const int64_t available = held - sourceVertex * stride;
  // With 10 vertices held at stride 24 and source vertex 4, 240 - 96 = 144 bytes are available: a
  // count of 3 copies 72, while 20 or a negative count copies 144.
  const int64_t bytes = count >= 0 ? std::min<int64_t>(count * stride, available) : available;
  // A source vertex at or past the end of the held data copies nothing and raises no error.
  if (bytes <= 0) return;
  // Continuing with 72 bytes at stride 24, destination vertex 2 starts at byte 48 and ends at 120,
  // which is passed on as 5 vertices.
  const int64_t start = destinationVertex * stride, end = start + bytes;
  if (end > 0x7FFFFFFF) {
    ZRError("%s: destination vertex must be a positive number", kName);
    return;
  }
  if (d->capacity < end) VertexBuffer_Resize(d, static_cast<uint32_t>(end));
  std::memcpy(d->data + start, s->data + sourceVertex * stride, static_cast<size_t>(bytes));
  VertexBuffer_SetFilled(d, f, static_cast<uint32_t>(end), stride > 0 ? static_cast<int32_t>(end / stride) : 0);
}

void F_CreateBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  if (argc != 0) {
    ZRError("vertex_create_buffer: Illegal argument count");
    return;
  }
  // The size asked for is fixed at 32768 bytes; vertex_create_buffer_ext lets the script choose.
  BufferRef(r, VertexBuffer_Create(32768));
}
void F_CreateBufferExt(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  const uint32_t size = ZRGetUint32(argv, 0);
  // 256 bytes is the least requested: 100 becomes 256, 1000 stays 1000.
  BufferRef(r, VertexBuffer_Create(size < 256 ? 256 : size));
}
void F_DeleteBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  // The result is -1 after a successful delete too, so a script cannot tell success from failure
  // by it.
  Number(r, -1);
  if (argc != 1) {
    ZRError("vertex_delete_buffer: Illegal argument count");
    return;
  }
  const int32_t index = ZRGetInt32(argv, 0);
  if (VertexBuffer_Get(index) == nullptr) {
    ZRError("vertex_delete_buffer: Invalid vertex buffer specified");
    return;
  }
  VertexBuffer_Delete(index);
}
// The arguments go straight to VertexBuffer_Begin; nothing is checked here and the result is not
// set.
void F_Begin(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  VertexBuffer_Begin(ZRGetInt32(argv, 0), static_cast<uint32_t>(ZRGetInt32(argv, 1)));
}
void F_End(RValue&, CInstance*, CInstance*, int, RValue* argv) { VertexBuffer_End(ZRGetInt32(argv, 0)); }
void F_Freeze(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, 0);
  if (argc != 1) {
    ZRError("vertex_freeze: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  // A second freeze of the same buffer is an error here, unlike in R_Freeze.
  if (b == nullptr || b->frozen) {
    ZRError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  // buildingFormat differs from -1 while a build is open, so vertex_end has to come before
  // vertex_freeze.
  if (b->buildingFormat != -1) {
    ZRError("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuffer_Freeze(b);
}
// Shared body of the checked submits. The result stays -1 even when the draw goes ahead.
void Submit(const char* name, bool ext, RValue& r, int argc, RValue* argv) {
  Number(r, -1);
  if (argc != (ext ? 5 : 3)) {
    ZRError("%s: Illegal argument count", name);
    return;
  }
  const int32_t index = ZRGetInt32(argv, 0);
  const VertexBuffer* b = VertexBuffer_Get(index);
  if (b == nullptr) {
    ZRError("%s: Illegal vertex buffer specified.", name);
    return;
  }
  // -1 means the buffer has no finished contents to draw.
  if (b->contentsFormat == -1) {
    ZRError("%s: Must finish with vertex_end() before submitting.", name);
    return;
  }
  const int32_t primitive = ZRGetInt32(argv, 1);
  // Freezing narrows the range: primitive 6 is accepted only while the buffer is unfrozen.
  if (primitive < 1 || primitive > (b->frozen ? 5 : 6)) {
    ZRError("%s: Primitive type error.", name);
    return;
  }
  bool ok = true;
  // Resolved after the buffer and primitive tests, because TextureArg may request a page load that
  // a refused call has no use for.
  Texture* texture = TextureArg(argv, 2, &ok);
  if (!ok) return;
  int32_t first = 0, count = -1;
  if (ext) {
    first = ZRGetInt32(argv, 3);
    count = ZRGetInt32(argv, 4);
    // Only the offset is refused when negative. A negative count is handed on, as -1 is what the
    // plain form passes.
    if (first < 0) {
      ZRError("vertex_submit_ext: offset cannot be a negative number!");
      return;
    }
  }
  VertexBuffer_Submit(index, primitive, texture, first, count);
}
void F_Submit(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { Submit("vertex_submit", false, r, argc, argv); }
void F_SubmitExt(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Submit("vertex_submit_ext", true, r, argc, argv);
}
void F_GetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, 0);
  if (argc != 1) {
    ZRError("vertex_get_number: Illegal argument count");
    return;
  }
  const VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  if (b == nullptr) {
    ZRError("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  // Replaces the 0 set above, which is what a failed call returns; an empty buffer gives 0 as
  // well.
  Number(r, b->vertexCount);
}
void F_GetBufferSize(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  Number(r, -1);
  const VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  if (b == nullptr) {
    ZRError("Vertex Buffer index is out of range");
    return;
  }
  // This is the room the buffer has in bytes, the value the update functions compare before
  // resizing, and not the amount filled so far.
  Number(r, b->capacity);
}

}  // namespace

// Registers the checked forms; VertexBuffer_SelectBuiltins later swaps some of them by name. The
// number is the argument count, including the buffer.
void VertexBuffer_RegisterFunctions() {
  Function_Add("vertex_create_buffer", F_CreateBuffer, 0, true);
  Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1, true);
  Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1, true);
  Function_Add("vertex_begin", F_Begin, 2, true);
  Function_Add("vertex_end", F_End, 1, true);
  Function_Add("vertex_position", F_Position, 3, true);
  Function_Add("vertex_position_3d", F_Position3D, 4, true);
  Function_Add("vertex_colour", F_Colour, 3, true);
  // Both spellings share one function, and both need a row in kPairs, since replacement goes by
  // name.
  Function_Add("vertex_color", F_Colour, 3, true);
  Function_Add("vertex_argb", F_Argb, 2, true);
  Function_Add("vertex_texcoord", F_Texcoord, 3, true);
  Function_Add("vertex_normal", F_Normal, 4, true);
  Function_Add("vertex_float1", F_Float1, 2, true);
  Function_Add("vertex_float2", F_Float2, 3, true);
  Function_Add("vertex_float3", F_Float3, 4, true);
  Function_Add("vertex_float4", F_Float4, 5, true);
  Function_Add("vertex_ubyte4", F_Ubyte4, 5, true);
  Function_Add("vertex_freeze", F_Freeze, 1, true);
  Function_Add("vertex_submit", F_Submit, 3, true);
  Function_Add("vertex_submit_ext", F_SubmitExt, 5, true);
  Function_Add("vertex_get_number", F_GetNumber, 1, true);
  Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1, true);
  Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, true);
  Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, true);
  // -1 marks a varying count; these two functions accept 3 to 5 arguments and test that
  // themselves.
  Function_Add("vertex_update_buffer_from_buffer", F_UpdateFromBuffer, -1, true);
  Function_Add("vertex_update_buffer_from_vertex", F_UpdateFromVertex, -1, true);
}

// Works in both directions, since each row keeps both forms, so the mode can be changed again
// later.
void VertexBuffer_SelectBuiltins(bool validating) {
  struct Pair {
    const char* name;
    TBuiltinFunction checked, release;
  };
  // Built-ins with a single form, such as vertex_begin and the creating functions, are not listed
  // and stay as registered. A new writer needs a row here, or it keeps its checked form in release
  // mode. The release function must write as many values as the checked one: vertex_normal pairs
  // with R_Float3.
  static const Pair kPairs[] = {
      {"vertex_position", F_Position, R_Float2},   {"vertex_position_3d", F_Position3D, R_Float3},
      {"vertex_colour", F_Colour, R_Colour},       {"vertex_color", F_Colour, R_Colour},
      {"vertex_argb", F_Argb, R_Argb},             {"vertex_texcoord", F_Texcoord, R_Float2},
      {"vertex_normal", F_Normal, R_Float3},       {"vertex_float1", F_Float1, R_Float1},
      {"vertex_float2", F_Float2, R_Float2},       {"vertex_float3", F_Float3, R_Float3},
      {"vertex_float4", F_Float4, R_Float4},       {"vertex_ubyte4", F_Ubyte4, R_Ubyte4},
      {"vertex_submit", F_Submit, R_Submit},       {"vertex_submit_ext", F_SubmitExt, R_SubmitExt},
      {"vertex_freeze", F_Freeze, R_Freeze},
  };
  for (const Pair& p : kPairs) Function_Replace(p.name, validating ? p.checked : p.release);
}
