// The vertex_* buffer built-ins: read the arguments, call the vertex buffers.
// Texture arguments are texture pages or page entries (this side knows the pages).
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"

namespace {

void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}
void BufferRef(RValue& result, int32_t index) {
  RValue_Free(&result);
  result.v64 = static_cast<int64_t>((uint64_t{kRefTypeVertexBuffer} << 32) | static_cast<uint32_t>(index));
  result.flags = 0;
  result.kind = VALUE_REF;
}

// The device texture of a texture argument; *ok false after the error.
Texture* TextureArg(RValue* argv, int i, bool* ok) {
  *ok = true;
  if (RValue_Kind(argv[i]) != VALUE_PTR) {
    const int32_t page = ZRGetInt32(argv, i);
    if (page == -1) return nullptr;
    if (!GR_Texture_RequestLoad(page, false, false, false, true)) {
      ZRError("vertex_submit: trying to use a texture that does not exist");
      *ok = false;
      return nullptr;
    }
    const TexturePage* p = GR_Texture_Get(page, false, false, false, true);
    return p == nullptr ? nullptr : p->texture;
  }
  const int32_t page = GR_Texture_PageOfValue(ZRGetPtrOrInt(argv, i));
  const TexturePage* p = page < 0 ? nullptr : GR_Texture_Get(page, false, false, false, true);
  return p == nullptr ? nullptr : p->texture;
}

bool WriterArgs(int argc, int need, RValue& result) {
  Number(result, 0);
  if (argc != need) {
    ZRError("VERTEX BUILDER: Illegal argument count");
    return false;
  }
  return true;
}

template <int N>
void WriteFloats(const char* name, uint32_t usage, uint32_t type, RValue& result, int argc, RValue* argv) {
  if (!WriterArgs(argc, N + 1, result)) return;
  float v[N];
  for (int i = 0; i < N; ++i) v[i] = ZRGetFloat(argv, 1 + i);
  VertexBuffer_Write(name, ZRGetInt32(argv, 0), usage, type, v, sizeof v);
}

#define FLOAT_WRITER(fn, name, n, usage, type) \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { WriteFloats<n>(name, usage, type, r, argc, argv); }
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
  const uint32_t word = VertexBuffer_ColourWord(ZRGetUint32(argv, 1), ZRGetReal(argv, 2));
  VertexBuffer_Write("vertex_colour", ZRGetInt32(argv, 0), 2, 5, &word, 4);
}
void F_Argb(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  if (!WriterArgs(argc, 2, r)) return;
  const uint32_t word = ZRGetUint32(argv, 1);
  VertexBuffer_Write("vertex_argb", ZRGetInt32(argv, 0), 2, 5, &word, 4);
}
void F_Ubyte4(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  if (!WriterArgs(argc, 5, r)) return;
  uint8_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(ZRGetUint32(argv, 1 + i));
  VertexBuffer_Write("vertex_ubyte4", ZRGetInt32(argv, 0), 0, 6, v, 4);
}

void F_CreateBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  if (argc != 0) {
    ZRError("vertex_create_buffer: Illegal argument count");
    return;
  }
  BufferRef(r, VertexBuffer_Create(32768));
}
void F_CreateBufferExt(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  const uint32_t size = ZRGetUint32(argv, 0);
  BufferRef(r, VertexBuffer_Create(size < 256 ? 256 : size));
}
void F_DeleteBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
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
  if (b == nullptr || b->frozen) {
    ZRError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (b->buildingFormat != -1) {
    ZRError("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuffer_Freeze(b);
}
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
  if (b->contentsFormat == -1) {
    ZRError("%s: Must finish with vertex_end() before submitting.", name);
    return;
  }
  const int32_t primitive = ZRGetInt32(argv, 1);
  if (primitive < 1 || primitive > (b->frozen ? 5 : 6)) {
    ZRError("%s: Primitive type error.", name);
    return;
  }
  bool ok = true;
  Texture* texture = TextureArg(argv, 2, &ok);
  if (!ok) return;
  int32_t first = 0, count = -1;
  if (ext) {
    first = ZRGetInt32(argv, 3);
    count = ZRGetInt32(argv, 4);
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
  Number(r, b->vertexCount);
}
void F_GetBufferSize(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  Number(r, -1);
  const VertexBuffer* b = VertexBuffer_Get(ZRGetInt32(argv, 0));
  if (b == nullptr) {
    ZRError("Vertex Buffer index is out of range");
    return;
  }
  Number(r, b->capacity);
}

}  // namespace

void VertexBuffer_RegisterFunctions() {
  Function_Add("vertex_create_buffer", F_CreateBuffer, 0, true);
  Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1, true);
  Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1, true);
  Function_Add("vertex_begin", F_Begin, 2, true);
  Function_Add("vertex_end", F_End, 1, true);
  Function_Add("vertex_position", F_Position, 3, true);
  Function_Add("vertex_position_3d", F_Position3D, 4, true);
  Function_Add("vertex_colour", F_Colour, 3, true);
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
}
