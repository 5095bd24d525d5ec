// matrix maths and the script matrix stack (and Matrix_Invert).
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

// Builds, combines and inverts 4x4 matrices, and keeps two sets of shared state: the script matrix
// stack and the five device matrices. The builders write to caller storage and touch no global. A
// device matrix set flushes what is already batched, stores the new bits, refreshes the products
// derived from them, marks the matrix state dirty and then tells the hook. That order matters,
// because batched drawing must still see the old matrices and the hook must see the finished ones.
// Version counters advance only when bits change or on a reset, so callers can cache what they
// derive.
MatrixStack g_MatrixStack = {0, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// The extern declarations in the header give these constants external linkage. A const pointer at
// namespace scope would otherwise be private to this file, and the built-ins could not link to it.
const char* const kMatrixMsg_IllegalType = "Illegal matrix type";
const char* const kMatrixMsg_IllegalArgCountOrType = "Illegal argument count or type";
const char* const kMatrixMsg_PerspectiveZero = "matrix_build_projection_perspective() - can't have width or height of zero";
const char* const kMatrixMsg_PerspectiveFovZero =
    "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero";
const char* const kMatrixMsg_MultiplyArgCount = "Illegal argument count expected 2 got %d";
const char* const kMatrixMsg_MultiplyArgType = "Illegal argument type expected array";
const char* const kMatrixMsg_MultiplyLength = "Illegal matrix expected array with 16 elements";
const char* const kMatrixMsg_InverseArgCount = "matrix_inverse: Illegal argument count expected 1 got %d";
const char* const kMatrixMsg_InverseArgType = "matrix_inverse: Illegal argument type expected array";
const char* const kMatrixMsg_InverseLength = "matrix_inverse: Illegal matrix expected array with 16 elements";
const char* const kMatrixMsg_TransformType = "Illegal argument type";
const char* const kMatrixMsg_StackFull = "matrix_stack_push() - stack is full";
const char* const kMatrixMsg_StackPushNotMatrix = "matrix_stack_push() - argument must be matrix";
const char* const kMatrixMsg_StackPushInvalid = "matrix_stack_push() - matrix not valid";
const char* const kMatrixMsg_StackSetExpects = "matrix_stack_set() - expects matrix";
const char* const kMatrixMsg_StackSetIllegal = "matrix_stack_set() - Illegal matrix";
const char* const kMatrixMsg_SetNotMatrix = "Illegal argument type, expecting matrix";
const char* const kMatrixMsg_SetIllegal = "Illegal matrix";

namespace {

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Takes a raw three-float point as the second operand, so that Matrix_BuildLookAt can project the
// eye position onto each axis.
float Dot(Vec3 a, const float* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }
Vec3 Normalise(Vec3 v) {
  // No check for a zero length, as the engine does it.
  const float len = std::sqrt(Dot(v, v));
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

void Matrix_Identity(float* out) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// Points are row vectors, so with a = scale by 2 and b = move x by 10, a point at x 3 goes to 6
// and then to 16. With a and b swapped it would go to 13 and then to 26.
void Matrix_Multiply(float* out, const float* a, const float* b) {
  // Row r of the product: b's rows weighted by a's row r, summed in the order of
  // out[r][c] = a[r][0] b[0][c] + a[r][1] b[1][c] + a[r][2] b[2][c] + a[r][3] b[3][c],
  // four columns at once (each lane the same products and sums).
  using Row = float __attribute__((vector_size(16)));
  Row rows[4];
  // Copied with memcpy because b is a plain float pointer and need not have the 16-byte alignment
  // of the vector type. The store to out below is done the same way for the same reason.
  std::memcpy(rows, b, sizeof rows);
  for (int r = 0; r < 4; ++r) {
    const float* w = a + r * 4;
    const Row v = rows[0] * w[0] + rows[1] * w[1] + rows[2] * w[2] + rows[3] * w[3];
    std::memcpy(out + r * 4, &v, sizeof v);
  }
}

float* Matrix_MultiplyReturn(float* out, const float* a, const float* b) {
  Matrix_Multiply(out, a, b);
  return out;
}

// The three axes go into the columns of the rotation part, so multiplying a point by the matrix
// takes its dot product with each axis. Eye (0, 0, -10), target at the origin and up (0, 1, 0)
// give the plain axes and a translation of (0, 0, 10), so the target ends up at depth 10.
void Matrix_BuildLookAt(float* out, const float* from, const float* to, const float* up) {
  const Vec3 z = Normalise(Sub(to, from));
  // The operand order sets the handedness: Cross(z, up) would mirror x. An up vector parallel to
  // the view direction, such as (0, 1, 0) while looking straight down, makes the cross product
  // zero and its normalisation 0 / 0.
  const Vec3 x = Normalise(Cross(Normalise({up[0], up[1], up[2]}), z));
  const Vec3 y = Normalise(Cross(z, x));
  const float m[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0,
                       -Dot(x, from), -Dot(y, from), -Dot(z, from), 1};
  // The result is built in a local array and copied last, so from, to and up are all read before
  // out is written.
  std::memcpy(out, m, sizeof m);
}

void Matrix_BuildOrtho(float* out, float w, float h, float zn, float zf) {
  Matrix_Identity(out);
  // The identity written just above is the result for these inputs, and returning here also avoids
  // the divisions by zero below.
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  out[0] = 2.0f / w;
  out[5] = 2.0f / h;
  // With zn 1 and zf 101, out[10] is 0.01 and out[14] is -0.01, so z 1 maps to depth 0 and z 101
  // to depth 1.
  out[10] = 1.0f / (zf - zn);
  out[14] = zn / (zn - zf);
  out[15] = 1.0f;
}

void Matrix_BuildPerspective(float* out, float w, float h, float zn, float zf) {
  Matrix_Identity(out);
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  // Clears the identity again, mainly for element 15: w must come from z alone through out[11],
  // and a 1 left there would add to it.
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = 2.0f * zn / w;
  out[5] = 2.0f * zn / h;
  out[10] = zf / (zf - zn);
  out[11] = 1.0f;
  // With zn 1 and zf 101, out[10] is 1.01 and out[14] is -1.01. At z 101 that gives 102.01 - 1.01
  // = 101, which divided by w = 101 is depth 1; at z 1 it gives 0.
  out[14] = -zn * zf / (zf - zn);
}

void Matrix_BuildPerspectiveFov(float* out, float fov, float aspect, float zn, float zf) {
  Matrix_Identity(out);
  if (fov == 0.0f || aspect == 0.0f || zn == zf) return;
  std::memset(out, 0, 16 * sizeof(float));
  // fov is the full vertical angle, hence the half. At 90 degrees s is 1, and an aspect of 2 then
  // makes out[0] 0.5, so the view is twice as wide as it is high.
  const float s = 1.0f / std::tan(fov * 0.5f);
  out[0] = s / aspect;
  out[5] = s;
  out[10] = zf / (zf - zn);
  out[11] = 1.0f;
  out[14] = -zn * zf / (zf - zn);
}

// A positive angle turns +x towards -y: at 90 degrees the point (1, 0) goes to (0, -1), up to
// rounding. Matrix_Build turns the same way for zrot.
void Matrix_BuildRotationZ(float* out, float degrees) {
  const float t = degrees * kMatrixDegToRad;
  const float c = std::cos(t), s = std::sin(t);
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = c;
  out[1] = -s;
  out[4] = s;
  out[5] = c;
  out[10] = 1.0f;
  out[15] = 1.0f;
}

// Builds the transposed cofactors in inv while m is still whole, then writes back, because every
// cofactor reads elements of m that the result replaces. For a diagonal of 2, 4, 1, 1 the
// determinant is 8, inv[0] is 4 and inv[5] is 2, which gives 0.5 and 0.25.
bool Matrix_Invert(float* m) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along row 0 of m using column 0 of inv, so no further cofactors are needed.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero is refused. A tiny determinant still gives an inverse, with very large
  // elements, and a NaN determinant compares unequal to 0 and so returns true.
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}

void Matrix_Build(float* out, float x, float y, float z, float xrot, float yrot, float zrot, float xs, float ys,
                  float zs) {
  // The angles are negated once here, so the products below are written for plain rotations.
  const float a = -xrot * kMatrixDegToRad, b = -yrot * kMatrixDegToRad, c = -zrot * kMatrixDegToRad;
  const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
  // The scales act along the final axes, after the rotation. With zrot 90, xs 2 and ys 3, the
  // point (1, 0, 0) turns to (0, -1, 0) and becomes (0, -3, 0), so ys is the scale that applies to
  // it.
  const float m[16] = {
      (cc * cb - sa * sc * sb) * xs, (sc * cb + sa * cc * sb) * ys, -sb * ca * zs, 0,
      -sc * ca * xs,                 cc * ca * ys,                  sa * zs,       0,
      (sa * sc * cb + cc * sb) * xs, (sc * sb - sa * cc * cb) * ys, cb * ca * zs,  0,
      x,                             y,                             z,             1,
  };
  std::memcpy(out, m, sizeof m);
}

// There is no divide by w in either form. With a translation of 10 in element 12, x 5 becomes 15;
// passing w 0 leaves it at 5, which suits directions. out needs room for four floats when withW is
// true.
int32_t Matrix_TransformVertex(float* out, const float* m, float x, float y, float z, bool withW, float w) {
  if (!withW) {
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    return 3;
  }
  for (int j = 0; j < 4; ++j) out[j] = m[j] * x + m[4 + j] * y + m[8 + j] * z + m[12 + j] * w;
  return 4;
}

// A refusal leaves out unwritten, so the caller must test the returned pointer before reading the
// matrix. Equal zn and zf are not refused and give the identity.
const char* Matrix_BuiltinPerspective(float* out, float w, float h, float zn, float zf) {
  if (w == 0.0f || h == 0.0f) return kMatrixMsg_PerspectiveZero;
  Matrix_BuildPerspective(out, w, h, zn, zf);
  return nullptr;
}

const char* Matrix_BuiltinPerspectiveFov(float* out, float fovDegrees, float aspect, float zn, float zf) {
  if (fovDegrees == 0.0f || aspect == 0.0f) return kMatrixMsg_PerspectiveFovZero;
  Matrix_BuildPerspectiveFov(out, fovDegrees * kMatrixDegToRad, aspect, zn, zf);
  return nullptr;
}

void MatrixStack_Clear(MatrixStack* s) {
  s->depth = 0;
  Matrix_Identity(s->slots[0]);
}

const char* MatrixStack_Push(MatrixStack* s, const float* m) {
  // Depth can reach 50, and the array has 51 slots, so slots[50] is the last one used. The test
  // must come before the increment to keep depth in range.
  if (s->depth >= kMatrixStackMax) return kMatrixMsg_StackFull;
  ++s->depth;
  const float* prev = s->slots[s->depth - 1];
  if (m) {
    float product[16];
    // m goes on the left, so points pass through the newly pushed matrix first and then through
    // everything pushed before it.
    Matrix_Multiply(product, m, prev);
    std::memcpy(s->slots[s->depth], product, sizeof product);
  } else {
    std::memcpy(s->slots[s->depth], prev, 16 * sizeof(float));
  }
  return nullptr;
}

void MatrixStack_Pop(MatrixStack* s) {
  // A popped slot keeps its old floats; the next push overwrites them. Popping at depth 0 is not
  // an error, but it does discard a matrix that MatrixStack_Set put in slot 0.
  if (--s->depth < 0) {
    s->depth = 0;
    Matrix_Identity(s->slots[0]);
  }
}

void MatrixStack_Set(MatrixStack* s, const float* m) { std::memcpy(s->slots[s->depth], m, 16 * sizeof(float)); }

// Points into the stack itself, so a later set or push that writes this slot changes what the
// caller sees.
const float* MatrixStack_Top(const MatrixStack* s) { return s->slots[s->depth]; }

// Looks at depth alone: a stack whose bottom slot was replaced by MatrixStack_Set still counts as
// empty.
bool MatrixStack_IsEmpty(const MatrixStack* s) { return s->depth == 0; }

// ---------------------------------------------------------------- device matrices

namespace {

// Indexed by DeviceMatrixId. Starting all five as identity keeps the two derived products
// consistent with their factors before the first set.
float g_DeviceMatrices[kDeviceMatrixCount][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};

// Stores a device matrix; false when it already held those bits. The products and the
// frustum are functions of the stored matrices alone, so a matrix given again as it
// is leaves them as they are.
bool StoreMatrix(int32_t id, const float* m) {
  // Compares bits, not values: 0 and -0 count as a change, while a NaN with the same bits does
  // not.
  if (std::memcmp(g_DeviceMatrices[id], m, 16 * sizeof(float)) == 0) return false;
  std::memmove(g_DeviceMatrices[id], m, 16 * sizeof(float));
  // The world counter moves for world changes alone, so work that depends only on the world matrix
  // survives a camera change.
  if (id == kMatrixWorld) ++g_GR_D3D_WorldMatrixVersion;
  ++g_GR_D3D_MatricesVersion;
  return true;
}

}  // namespace

bool g_GR_D3D_FrustumDirty = true;
uint64_t g_GR_D3D_WorldMatrixVersion = 0;
uint64_t g_GR_D3D_MatricesVersion = 0;
GR_D3D_MatrixHooks g_GR_D3D_MatrixHooks;

void GR_D3D_GetMatrix(int32_t id, float* out) {
  if (id < 0 || id >= kDeviceMatrixCount) return;
  std::memcpy(out, g_DeviceMatrices[id], 16 * sizeof(float));
}

const float* GR_D3D_MatrixData(int32_t id) {
  return id >= 0 && id < kDeviceMatrixCount ? g_DeviceMatrices[id] : nullptr;
}

// Without a device the matrix is still kept (only the flush needs one), so that
// matrix_get gives back what matrix_set stored in a run without a window.
void GR_D3D_SetMatrix(int32_t id, const float* m) {
  // Relies on view, projection and world being the consecutive ids 0 to 2. Ids 3 and 4 are refused
  // because they are only ever computed here.
  if (id < kMatrixView || id > kMatrixWorld) return;
  if (GR_D3D_Device != nullptr) GR_D3D_FlushBatch();
  if (StoreMatrix(id, m)) {
    // World x view does not involve the projection, so a new projection leaves slot 3 valid. Slot
    // 3 must be refreshed before the next product, which reads it.
    if (id != kMatrixProjection)
      Matrix_Multiply(g_DeviceMatrices[kMatrixWorldView], g_DeviceMatrices[kMatrixWorld], g_DeviceMatrices[kMatrixView]);
    Matrix_Multiply(g_DeviceMatrices[kMatrixWorldViewProjection], g_DeviceMatrices[kMatrixWorldView],
                    g_DeviceMatrices[kMatrixProjection]);
    if (id != kMatrixWorld) g_GR_D3D_FrustumDirty = true;
  }
  // The dirty mark and the hook run even when the stored bits were already the same.
  GR_D3D_MarkStatesDirty(kDirtyMatrices);
  if (g_GR_D3D_MatrixHooks.matrixSet) g_GR_D3D_MatrixHooks.matrixSet(id);
}

void GR_D3D_SetMatrices(const float* world, const float* view, const float* projection) {
  if (GR_D3D_Device == nullptr) return;
  GR_D3D_FlushBatch();
  // All the given matrices are stored before any product is formed, so each product is computed at
  // most once and from the new factors. The null test comes first, so a null pointer never reaches
  // StoreMatrix.
  const bool newWorld = world != nullptr && StoreMatrix(kMatrixWorld, world);
  const bool newView = view != nullptr && StoreMatrix(kMatrixView, view);
  const bool newProjection = projection != nullptr && StoreMatrix(kMatrixProjection, projection);
  if (newView || newProjection) g_GR_D3D_FrustumDirty = true;
  if (newWorld || newView)
    Matrix_Multiply(g_DeviceMatrices[kMatrixWorldView], g_DeviceMatrices[kMatrixWorld], g_DeviceMatrices[kMatrixView]);
  if (newWorld || newView || newProjection)
    Matrix_Multiply(g_DeviceMatrices[kMatrixWorldViewProjection], g_DeviceMatrices[kMatrixWorldView],
                    g_DeviceMatrices[kMatrixProjection]);
  GR_D3D_MarkStatesDirty(kDirtyMatrices);
  if (g_GR_D3D_MatrixHooks.matrixSet) g_GR_D3D_MatrixHooks.matrixSet(-1);
}

// Advances both counters without comparing, so cached results are dropped even if the matrices
// were already identity.
void GR_D3D_ResetMatrices() {
  for (auto& m : g_DeviceMatrices) Matrix_Identity(m);
  g_GR_D3D_FrustumDirty = true;
  ++g_GR_D3D_WorldMatrixVersion;
  ++g_GR_D3D_MatricesVersion;
}

void GR_D3D_ViewFromMatrices(const float* view, const float* projection, const float* inverseView,
                             const float* inverseViewProjection) {
  GR_D3D_ApplyViewFromMatrices(view, projection, inverseView, inverseViewProjection);
  if (g_GR_D3D_MatrixHooks.viewFromMatrices)
    g_GR_D3D_MatrixHooks.viewFromMatrices(view, projection, inverseView, inverseViewProjection);
}

// The rectangle is applied as given and the matrices go only to the hook, so the caller must pass
// a rectangle that belongs to these same matrices.
void GR_D3D_ViewFromRect(const GR_D3D_ViewRectangle& rect, const float* view, const float* projection,
                         const float* inverseView, const float* inverseViewProjection) {
  GR_D3D_ApplyViewRect(rect);
  if (g_GR_D3D_MatrixHooks.viewFromMatrices)
    g_GR_D3D_MatrixHooks.viewFromMatrices(view, projection, inverseView, inverseViewProjection);
}
