// The matrix built-ins and the renderer's registration routine.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Variable/Array.h"

// Connects the script's matrix functions to the float matrix code: arguments are checked, script
// arrays are copied into local 16-float matrices, the maths or stack routine runs on those, and
// the answer goes back as a new array. Failed checks raise an error and return before any matrix
// state changes. Setting a view or projection also rederives the 2D view. The tables near the end
// pair script names with handlers, and the registration routine there must run before scripts can
// call them.
void GR_Matrix_SetResultArray(RValue& result, const float* values, int32_t n) {
  RefCountedArray* rec = Array_NewWithLength(n);
  rec->owner = g_CurrentArrayOwner;
  for (int32_t i = 0; i < n; ++i) {
    RValue_FromReal(&rec->items[i], static_cast<double>(values[i]));
    rec->items[i].flags = 0;
  }
  // Must come before v64 is cleared, which wipes whatever the result held.
  RValue_Free(&result);
  result.v64 = 0;
  RValue_SetArray(&result, rec);
}

namespace {

// Does no count check: the caller either insists on an exact argument count or passes arguments
// that went through PaddedArgs.
void ReadFloats(RValue* args, int first, int count, float* out) {
  for (int i = 0; i < count; ++i) out[i] = ZRGetFloat(args, first + i);
}

inline bool IsArray(const RValue* v) { return RValue_Kind(*v) == VALUE_ARRAY; }
// A missing array record counts as length 0, so callers can test the length without a null check
// of their own.
inline int32_t ArrayLength(const RValue* v) { return v->pRefArray != nullptr ? v->pRefArray->length : 0; }
// Missing array, no elements, or not 16 long.
inline bool IsMatrixArray(const RValue* v) {
  return v->pRefArray != nullptr && v->pRefArray->items != nullptr && v->pRefArray->length == 16;
}

// The first 16 elements of an array value (the caller checked its length).
void ReadScriptMatrix(const RValue* v, float* out) {
  // Dereferences without checks, so a length and items test must come first. Elements are narrowed
  // to float: 16777217 is stored as 16777216.
  const RValue* items = v->pRefArray->items;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(RValue_ToReal(&items[i]));
}

void SetNumber(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
  result.flags = 0;
}

// ---------------------------------------------------------------- matrix built-ins

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 1);
  const int32_t type = ZRGetInt32(a.v(), 0);
  // The unsigned cast lets one comparison reject negatives too, since -1 becomes 4294967295. The
  // derived matrices 3 and 4 are refused as well, so m is always filled by the call below.
  if (static_cast<uint32_t>(type) > 2) {
    ZRErrorText(kMatrixMsg_IllegalType);
    return;
  }
  float m[16];
  GR_D3D_GetMatrix(type, m);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 2);
  const int32_t type = ZRGetInt32(a.v(), 0);
  GR_Matrix_SetFromArray(type, &a[1]);
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*) {
  float m[16];
  Matrix_Identity(m);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Insists on exactly nine arguments rather than padding, which is why args can be read directly.
  if (argc != 9) {
    ZRErrorText(kMatrixMsg_IllegalArgCountOrType);
    return;
  }
  float f[9];
  ReadFloats(args, 0, 9, f);
  float m[16];
  Matrix_Build(m, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 9);
  float f[9];
  ReadFloats(a.v(), 0, 9, f);
  float m[16];
  // The nine numbers are eye, target and up in that order, three each.
  Matrix_BuildLookAt(m, &f[0], &f[3], &f[6]);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixBuildOrtho(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 4);
  float f[4];
  ReadFloats(a.v(), 0, 4, f);
  float m[16];
  Matrix_BuildOrtho(m, f[0], f[1], f[2], f[3]);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixBuildPerspective(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 4);
  float f[4];
  ReadFloats(a.v(), 0, 4, f);
  float m[16];
  // After a refusal m is still uninitialised, so the return must come before it is turned into an
  // array.
  if (const char* refused = Matrix_BuiltinPerspective(m, f[0], f[1], f[2], f[3])) {
    ZRErrorText(refused);
    return;
  }
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixBuildPerspectiveFov(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 4);
  float f[4];
  ReadFloats(a.v(), 0, 4, f);
  float m[16];
  if (const char* refused = Matrix_BuiltinPerspectiveFov(m, f[0], f[1], f[2], f[3])) {
    ZRErrorText(refused);
    return;
  }
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 2) {
    ZRError(kMatrixMsg_MultiplyArgCount, argc);
    return;
  }
  if (!IsArray(&args[0]) || !IsArray(&args[1])) {
    ZRErrorText(kMatrixMsg_MultiplyArgType);
    return;
  }
  // Tested separately from the kind so that a wrong type and a wrong length raise different
  // messages.
  if (!IsMatrixArray(&args[0]) || !IsMatrixArray(&args[1])) {
    ZRErrorText(kMatrixMsg_MultiplyLength);
    return;
  }
  // Both inputs are copied out, so passing the same array twice works, and m is separate storage
  // as Matrix_Multiply requires.
  float a[16], b[16], m[16];
  ReadScriptMatrix(&args[0], a);
  ReadScriptMatrix(&args[1], b);
  Matrix_Multiply(m, a, b);
  GR_Matrix_SetResultArray(result, m, 16);
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 5);
  // The whole kind word must be the array kind.
  if (a[0].kind != VALUE_ARRAY) {
    ZRErrorText(kMatrixMsg_TransformType);
    return;
  }
  // The argument count picks the form: a matrix with x, y, z returns three numbers, and a fifth
  // argument supplies w and returns four.
  const bool withW = argc != 4;
  float f[4];
  ReadFloats(a.v(), 1, 3, f);
  f[3] = withW ? ZRGetFloat(a.v(), 4) : 1.0f;
  const RValue* matrix = &a[0];
  // Accepts arrays longer than 16, unlike the other matrix built-ins, and uses the first 16
  // elements.
  if (matrix->pRefArray == nullptr || matrix->pRefArray->items == nullptr || matrix->pRefArray->length < 16) {
    ZRErrorText(kMatrixMsg_MultiplyLength);
    return;
  }
  float m[16], out[4];
  ReadScriptMatrix(matrix, m);
  const int32_t n = Matrix_TransformVertex(out, m, f[0], f[1], f[2], withW, f[3]);
  GR_Matrix_SetResultArray(result, out, n);
}

void F_MatrixInverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ZRError(kMatrixMsg_InverseArgCount, argc);
    return;
  }
  if (!IsArray(&args[0])) {
    ZRErrorText(kMatrixMsg_InverseArgType);
    return;
  }
  if (!IsMatrixArray(&args[0])) {
    ZRErrorText(kMatrixMsg_InverseLength);
    return;
  }
  // The inversion works in place on this copy, so the script's own array keeps its values.
  float m[16];
  ReadScriptMatrix(&args[0], m);
  if (!Matrix_Invert(m)) return;  // singular: the result stays undefined
  GR_Matrix_SetResultArray(result, m, 16);
}

// ---------------------------------------------------------------- matrix stack

void F_MatrixStackPush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Checked before the argument, so at depth 50 the full-stack error is raised even if the
  // argument is also wrong.
  if (g_MatrixStack.depth >= kMatrixStackMax) {
    ZRErrorText(kMatrixMsg_StackFull);
    return;
  }
  if (argc <= 0 || args == nullptr) {
    MatrixStack_Push(&g_MatrixStack, nullptr);
    return;
  }
  if (!IsArray(&args[0])) {
    ZRErrorText(kMatrixMsg_StackPushNotMatrix);
    return;
  }
  if (!IsMatrixArray(&args[0])) {
    ZRErrorText(kMatrixMsg_StackPushInvalid);
    return;
  }
  float m[16];
  ReadScriptMatrix(&args[0], m);
  // The returned message can be ignored because the full case was ruled out at the top.
  MatrixStack_Push(&g_MatrixStack, m);
}

void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*) { MatrixStack_Pop(&g_MatrixStack); }

void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The order matters: the count and null tests guard the read of args[0].
  if (argc != 1 || args == nullptr || !IsArray(&args[0])) {
    ZRErrorText(kMatrixMsg_StackSetExpects);
    return;
  }
  if (!IsMatrixArray(&args[0])) {
    ZRErrorText(kMatrixMsg_StackSetIllegal);
    return;
  }
  float m[16];
  ReadScriptMatrix(&args[0], m);
  MatrixStack_Set(&g_MatrixStack, m);
}

void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*) { MatrixStack_Clear(&g_MatrixStack); }

void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The floats are copied into a new array, so later pushes or sets do not alter what the script
  // received.
  GR_Matrix_SetResultArray(result, MatrixStack_Top(&g_MatrixStack), 16);
}

void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetNumber(result, MatrixStack_IsEmpty(&g_MatrixStack) ? 1.0 : 0.0);
}

struct Entry {
  const char* name;
  TBuiltinFunction function;
  int32_t argumentCount;
};

constexpr Entry kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
    {"matrix_inverse", F_MatrixInverse, 1},
};

constexpr Entry kMatrixStackBuiltins[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0},
    {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},
    {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
};

// Ties each table to the count in the header: adding or removing an entry fails to compile until
// the constant is changed too.
static_assert(sizeof kMatrixBuiltins / sizeof kMatrixBuiltins[0] == kMatrixBuiltinCount);
static_assert(sizeof kMatrixStackBuiltins / sizeof kMatrixStackBuiltins[0] == kMatrixStackBuiltinCount);

}  // namespace

// All checks finish before the device is touched, so a rejected value leaves every matrix as it
// was. View and projection changes also update the 2D view, which depends on both, while a world
// change does not.
void GR_Matrix_SetFromArray(int32_t type, const RValue* value) {
  if (static_cast<uint32_t>(type) > 2) {
    ZRErrorText(kMatrixMsg_IllegalType);
    return;
  }
  if (!IsArray(value)) {
    ZRErrorText(kMatrixMsg_SetNotMatrix);
    return;
  }
  // The length test comes first because it yields 0 for a missing record, which stops the items
  // read from going through a null pointer.
  if (ArrayLength(value) != 16 || value->pRefArray->items == nullptr) {
    ZRErrorText(kMatrixMsg_SetIllegal);
    return;
  }
  float m[16];
  ReadScriptMatrix(value, m);
  switch (type) {
    case kMatrixView: {
      // The projection on the device carries the cameras' y flip; P x F removes it.
      static const float kFlipY[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      float p[16], unflipped[16];
      GR_D3D_GetMatrix(kMatrixProjection, p);
      GR_D3D_SetMatrix(kMatrixView, m);
      // Multiplying by kFlipY on the right negates column 1, that is elements 1, 5, 9 and 13. Only
      // this local copy changes; the projection on the device keeps its flip.
      Matrix_Multiply(unflipped, p, kFlipY);
      GR_D3D_ViewFromMatrices(m, unflipped, nullptr, nullptr);
      break;
    }
    case kMatrixProjection: {
      float v[16];
      // Setting the projection leaves the view alone, so this copy is still the current view when
      // the 2D view is derived.
      GR_D3D_GetMatrix(kMatrixView, v);
      GR_D3D_SetMatrix(kMatrixProjection, m);
      GR_D3D_ViewFromMatrices(v, m, nullptr, nullptr);
      break;
    }
    default:
      GR_D3D_SetMatrix(kMatrixWorld, m);
      break;
  }
}

void Matrix_RegisterBuiltins() {
  for (const Entry& e : kMatrixBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

void MatrixStack_RegisterBuiltins() {
  for (const Entry& e : kMatrixStackBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

// Clearing the stack last means that running this again also discards any matrices scripts had
// pushed.
void D3D_RegisterFunctions() {
  Matrix_RegisterBuiltins();
  GpuState_RegisterFlushBuiltins();
  MatrixStack_RegisterBuiltins();
  GpuState_RegisterBuiltins();
  Light_RegisterBuiltins();
  MatrixStack_Clear(&g_MatrixStack);
}
