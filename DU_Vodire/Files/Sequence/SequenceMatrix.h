// The 4x4 transforms of sequence nodes: row vectors (p x M), translation in the
// fourth row. Sequence transforms are affine in x and y, so products take the
// affine shortcut.
#pragma once

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"

constexpr float kSequenceIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for transforms whose only non-trivial cells are 0, 1, 4, 5, 10,
// 12, 13 and 14; out may be a or b.
inline void SequenceMatrix_MulAffine(float* out, const float* a, const float* b) {
  // Every cell goes through a scalar: out may be a or b, and element-wise
  // stores keep the next reads of these cells from waiting on wider ones.
  const float r0 = a[0] * b[0] + a[1] * b[4];
  const float r1 = a[0] * b[1] + a[1] * b[5];
  const float r4 = a[4] * b[0] + a[5] * b[4];
  const float r5 = a[4] * b[1] + a[5] * b[5];
  const float r10 = a[10] * b[10];
  const float r12 = a[12] * b[0] + a[13] * b[4] + b[12];
  const float r13 = a[12] * b[1] + a[13] * b[5] + b[13];
  const float r14 = a[14] * b[10] + b[14];
  out[0] = r0;
  out[1] = r1;
  out[2] = 0;
  out[3] = 0;
  out[4] = r4;
  out[5] = r5;
  out[6] = 0;
  out[7] = 0;
  out[8] = 0;
  out[9] = 0;
  out[10] = r10;
  out[11] = 0;
  out[12] = r12;
  out[13] = r13;
  out[14] = r14;
  out[15] = 1;
}

// The cells of a node transform that are not those of the identity: 0, 1, 4,
// 5 (rotation and scale), 12 and 13 (translation).
struct SequenceAffineCells {
  float m0, m1, m4, m5, m12, m13;
};

// T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y), its cells.
inline SequenceAffineCells Sequence_NodeTransformCells(float x, float y, float xscale, float yscale, float rotation,
                                                       float xorigin, float yorigin) {
  // The rotation as the renderer builds it (cos, -sin / sin, cos), its rows scaled.
  const float t = rotation * kMatrixDegToRad;
  const float c = std::cos(t), s = std::sin(t);
  SequenceAffineCells m;
  m.m0 = xscale * c;
  m.m1 = -xscale * s;
  m.m4 = yscale * s;
  m.m5 = yscale * c;
  m.m12 = -xorigin * m.m0 - yorigin * m.m4 + x;
  m.m13 = -xorigin * m.m1 - yorigin * m.m5 + y;
  return m;
}

// The identity with those cells in place.
inline void SequenceMatrix_StoreCells(float* out, const SequenceAffineCells& a) {
  std::memcpy(out, kSequenceIdentity, sizeof kSequenceIdentity);
  out[0] = a.m0;
  out[1] = a.m1;
  out[4] = a.m4;
  out[5] = a.m5;
  out[12] = a.m12;
  out[13] = a.m13;
}

// SequenceMatrix_MulAffine(out, a, b) for the a the cells make, cell for cell
// the same values (out must not be b).
inline void SequenceMatrix_MulCells(float* out, const SequenceAffineCells& a, const float* b) {
  out[0] = a.m0 * b[0] + a.m1 * b[4];
  out[1] = a.m0 * b[1] + a.m1 * b[5];
  out[2] = 0;
  out[3] = 0;
  out[4] = a.m4 * b[0] + a.m5 * b[4];
  out[5] = a.m4 * b[1] + a.m5 * b[5];
  out[6] = 0;
  out[7] = 0;
  out[8] = 0;
  out[9] = 0;
  out[10] = 1.0f * b[10];
  out[11] = 0;
  out[12] = a.m12 * b[0] + a.m13 * b[4] + b[12];
  out[13] = a.m12 * b[1] + a.m13 * b[5] + b[13];
  out[14] = 0.0f * b[10] + b[14];
  out[15] = 1;
}

// matrix = T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y), written directly.
inline void Sequence_SetNodeTransform(float* m, float x, float y, float xscale, float yscale, float rotation,
                                      float xorigin, float yorigin) {
  SequenceMatrix_StoreCells(m, Sequence_NodeTransformCells(x, y, xscale, yscale, rotation, xorigin, yorigin));
}
// matrix = matrix x (T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y)).
void Sequence_BuildNodeTransform(float* matrix, float x, float y, float xscale, float yscale, float rotation,
                                 float xorigin, float yorigin);
