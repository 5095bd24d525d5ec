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

// matrix = T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y), written
// directly (inline: a caller building into a local keeps the cells in registers).
inline void Sequence_SetNodeTransform(float* m, float x, float y, float xscale, float yscale, float rotation,
                                      float xorigin, float yorigin) {
  // The rotation as the renderer builds it (cos, -sin / sin, cos), its rows scaled.
  const float t = rotation * kMatrixDegToRad;
  const float c = std::cos(t), s = std::sin(t);
  std::memcpy(m, kSequenceIdentity, sizeof kSequenceIdentity);
  m[0] = xscale * c;
  m[1] = -xscale * s;
  m[4] = yscale * s;
  m[5] = yscale * c;
  m[12] = -xorigin * m[0] - yorigin * m[4] + x;
  m[13] = -xorigin * m[1] - yorigin * m[5] + y;
}
// matrix = matrix x (T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y)).
void Sequence_BuildNodeTransform(float* matrix, float x, float y, float xscale, float yscale, float rotation,
                                 float xorigin, float yorigin);
