// The shader_* built-ins: read the arguments, call the shader module.
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// Frees what the result slot holds before writing the real, so an old value that owns storage is
// not simply overwritten.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

// A waiting shader change is applied before uniforms are written, so that
// handles refer to the shader the script chose last.
void BeforeUniforms() {
  // The flush comes first: draws already batched go out under the shader and uniform values they
  // were queued with, before either one changes.
  GR_D3D_FlushBatch();
  if (GR_Shader_ChangePending()) GR_Shader_Apply();
}

// Valid handles run from 0 to GR_Shader_Count() - 1: with three shaders, 0 to 2 pass, while -1 and
// 3 raise the error and give null.
ShaderResource* CheckedShader(RValue* argv) {
  const int32_t index = ZRGetInt32(argv, 0);
  if (index < 0 || index >= GR_Shader_Count()) {
    ZRError("Illegal shader handle");
    return nullptr;
  }
  return GR_Shader_Get(index);
}

// The array argument's items, or null after the error.
const RefCountedArray* ArrayArg(RValue* argv, int i) {
  // The kind is tested before pRefArray is looked at, since that member means something only for
  // an array value. The pointer handed back is borrowed: no reference is added here, so callers
  // copy the items out and do not keep it.
  if (RValue_Kind(argv[i]) != VALUE_ARRAY || argv[i].pRefArray == nullptr) {
    ZRError("Illegal argument type");
    return nullptr;
  }
  return argv[i].pRefArray;
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int, RValue* argv) { GR_Shader_Set(ZRGetInt32(argv, 0)); }
void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Shader_Reset(); }
void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Reports the pending shader, not the applied one, which can lag behind until GR_Shader_Apply
  // runs. With none pending the script gets -1.
  const ShaderResource* p = GR_Shader_Pending();
  Number(result, p == nullptr ? -1 : p->index);
}
void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int, RValue* argv) {
  const int32_t index = ZRGetInt32(argv, 0);
  if (index < 0 || index >= GR_Shader_Count()) {
    ZRError("Illegal shader index %d", index);
    return;
  }
  RValue_Free(&result);
  RValue_SetNewString(&result, GR_Shader_GetName(index));
}
void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int, RValue* argv) {
  ShaderResource* r = CheckedShader(argv);
  Number(result, GR_Shader_GetUniform(r, ZRGetString(argv, 1)));
}
void F_ShaderGetSampler(RValue& result, CInstance*, CInstance*, int, RValue* argv) {
  ShaderResource* r = CheckedShader(argv);
  Number(result, GR_Shader_GetSamplerIndex(r, ZRGetString(argv, 1)));
}
void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue* argv) {
  ShaderResource* r = CheckedShader(argv);
  // An empty error text is what marks a shader as usable; a null resource counts as not compiled
  // and gives 0.
  Number(result, r != nullptr && r->error.empty() ? 1 : 0);
}
// Shared body of the two scalar setters. Both module calls take doubles, so the values are read
// the same way and Integer only picks the call.
template <bool Integer>
void SetUniform(RValue*, int argc, RValue* argv) {
  BeforeUniforms();
  const int32_t handle = ZRGetInt32(argv, 0);
  double v[4] = {};
  // argc includes the handle, and the clamp keeps the loop inside v. With argc 4, count is 3 and
  // v[3] stays 0; with argc 7, the 6 values are cut to 4 and the rest are ignored.
  const int count = argc - 1 < 0 ? 0 : (argc - 1 > 4 ? 4 : argc - 1);
  for (int i = 0; i < count; ++i) v[i] = ZRGetReal(argv, 1 + i);
  if (Integer)
    GR_Shader_SetUniformI(handle, count, v[0], v[1], v[2], v[3]);
  else
    GR_Shader_SetUniformF(handle, count, v[0], v[1], v[2], v[3]);
}
void F_SetUniformI(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { SetUniform<true>(&r, argc, argv); }
void F_SetUniformF(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) { SetUniform<false>(&r, argc, argv); }
void F_SetUniformIArray(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  BeforeUniforms();
  const int32_t handle = ZRGetInt32(argv, 0);
  const RefCountedArray* a = ArrayArg(argv, 1);
  if (a == nullptr) return;
  // Rejecting an empty array here means values.data() below points to at least one element.
  if (a->length <= 0) {
    ZRError("Illegal array count");
    return;
  }
  std::vector<int32_t> values(static_cast<size_t>(a->length));
  // The items are RValues, so they are converted one by one into a packed array. The argument
  // reader works here because items is indexed just like argv.
  for (int32_t i = 0; i < a->length; ++i) values[static_cast<size_t>(i)] = ZRGetInt32(a->items, i);
  GR_Shader_SetUniformIArray(handle, a->length, values.data());
}
void F_SetUniformFArray(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  BeforeUniforms();
  const int32_t handle = ZRGetInt32(argv, 0);
  const RefCountedArray* a = ArrayArg(argv, 1);
  if (a == nullptr) return;
  if (a->length <= 0) {
    ZRError("Illegal array count");
    return;
  }
  std::vector<float> values(static_cast<size_t>(a->length));
  for (int32_t i = 0; i < a->length; ++i) values[static_cast<size_t>(i)] = ZRGetFloat(a->items, i);
  GR_Shader_SetUniformFArray(handle, a->length, values.data());
}
// count floats of an engine buffer from a byte offset, whatever its read position.
void F_SetUniformFBuffer(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  BeforeUniforms();
  const int32_t handle = ZRGetInt32(argv, 0);
  const int32_t index = static_cast<int32_t>(ZRGetRefChecked(argv, 1, REFTYPE_BUFFER, nullptr, true, false));
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    ZRError("Illegal Buffer Index %d", index);
    return;
  }
  const int32_t offset = ZRGetInt32(argv, 2);
  if (offset < 0) {
    ZRError("Illegal Buffer Offset %d", offset);
    return;
  }
  const int32_t count = ZRGetInt32(argv, 3);
  // The sum is done in 64 bits, because a count of 1073741824 times 4 would not fit in 32. Offset
  // 8 with count 4 needs 8 + 16 = 24 bytes, so a 24-byte buffer passes and a 23-byte one fails.
  if (count <= 0 || static_cast<int64_t>(offset) + 4 * static_cast<int64_t>(count) > buffer->m_Size) {
    ZRError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    return;
  }
  std::vector<float> values(static_cast<size_t>(count));
  RValue v;
  RValue_SetUndefined(&v);
  for (int32_t i = 0; i < count; ++i) {
    // Peek is given an explicit offset, so the buffer's own read position plays no part. From
    // offset 8 the reads fall at 8, 12, 16 and so on; v is freed after each one, ready for the
    // next.
    buffer->Peek(offset + 4 * i, 8, &v);
    values[static_cast<size_t>(i)] = static_cast<float>(RValue_AsReal(&v));
    RValue_Free(&v);
  }
  GR_Shader_SetUniformFArray(handle, count, values.data());
}
void F_SetUniformMatrix(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  BeforeUniforms();
  float m[16];
  // The script passes only the handle; the values are the world matrix as it stands at this call,
  // so later changes to it need another call.
  GR_D3D_GetMatrix(kMatrixWorld, m);
  GR_Shader_SetUniformMatrix(ZRGetInt32(argv, 0), 1, m);
}
void F_SetUniformMatrixArray(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  BeforeUniforms();
  const int32_t handle = ZRGetInt32(argv, 0);
  const RefCountedArray* a = ArrayArg(argv, 1);
  if (a == nullptr) return;
  // Rounds down to whole matrices: 40 items give 32, and the last 8 are ignored. Fewer than 16
  // give 0, which is refused below.
  const int32_t n = a->length / 16 * 16;
  if (n <= 0) {
    ZRError("Illegal array count");
    return;
  }
  std::vector<float> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = ZRGetFloat(a->items, i);
  // The count here is in matrices, not floats: 32 values are passed as 2.
  GR_Shader_SetUniformMatrix(handle, n / 16, values.data());
}
void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, 1); }

}  // namespace

// The two entries given -1 are those whose handlers read argc. The other handlers leave it unnamed
// and use fixed argv positions, so a change to a handler's arguments must be matched here.
void Shader_RegisterFunctions() {
  Function_Add("shader_set", F_ShaderSet, 1, true);
  Function_Add("shader_reset", F_ShaderReset, 1, true);
  Function_Add("shader_current", F_ShaderCurrent, 0, true);
  Function_Add("shader_get_name", F_ShaderGetName, 1, true);
  Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, true);
  Function_Add("shader_get_sampler_index", F_ShaderGetSampler, 2, true);
  Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, true);
  Function_Add("shader_set_uniform_i", F_SetUniformI, -1, true);
  Function_Add("shader_set_uniform_f", F_SetUniformF, -1, true);
  Function_Add("shader_set_uniform_i_array", F_SetUniformIArray, 2, true);
  Function_Add("shader_set_uniform_f_array", F_SetUniformFArray, 2, true);
  Function_Add("shader_set_uniform_f_buffer", F_SetUniformFBuffer, 4, true);
  Function_Add("shader_set_uniform_matrix", F_SetUniformMatrix, 1, true);
  Function_Add("shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2, true);
  Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, true);
}

// ---------------------------------------------------------------- typed direct forms

void Direct_shader_reset() { GR_Shader_Reset(); }

void Direct_shader_set(int32_t index) { GR_Shader_Set(index); }

// Does the work of SetUniform<false> on a plain value array, without the argument readers.
void Direct_shader_set_uniform_f(int32_t count, const RValue* values) {
  BeforeUniforms();
  // Tested after BeforeUniforms, so even a call with no values flushes the batch and applies a
  // waiting shader.
  if (count <= 0 || values == nullptr) return;
  // A plain real is read straight from val; other kinds go through the converting call.
  auto number = [](const RValue& v) { return RValue_Kind(v) == VALUE_REAL ? v.val : RValue_AsReal(&v); };
  // The cast drops any fraction, so a real handle of 3.7 becomes 3.
  const int32_t handle = RValue_Kind(values[0]) == VALUE_REAL ? static_cast<int32_t>(values[0].val)
                                                              : RValue_AsInt32(&values[0]);
  double v[4] = {};
  // Only the upper end needs a clamp, as count is at least 1 here: count 3 gives 2 numbers, count
  // 1 gives none, count 9 is cut to 4.
  const int32_t n = count - 1 > 4 ? 4 : count - 1;
  for (int32_t i = 0; i < n; ++i) v[i] = number(values[1 + i]);
  GR_Shader_SetUniformF(handle, n, v[0], v[1], v[2], v[3]);
}
