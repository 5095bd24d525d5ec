// The 4x4 transforms of sequence nodes: row vectors (p x M), translation in the
// fourth row. Sequence transforms are affine in x and y, so products take the
// affine shortcut.
#pragma once

#include <cstring>

constexpr float kSequenceIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for transforms whose only non-trivial cells are 0, 1, 4, 5, 10,
// 12, 13 and 14; out may be a or b.
inline void SequenceMatrix_MulAffine(float* out, const float* a, const float* b) {
  float r[16];
  std::memcpy(r, kSequenceIdentity, sizeof r);
  r[0] = a[0] * b[0] + a[1] * b[4];
  r[1] = a[0] * b[1] + a[1] * b[5];
  r[4] = a[4] * b[0] + a[5] * b[4];
  r[5] = a[4] * b[1] + a[5] * b[5];
  r[10] = a[10] * b[10];
  r[12] = a[12] * b[0] + a[13] * b[4] + b[12];
  r[13] = a[12] * b[1] + a[13] * b[5] + b[13];
  r[14] = a[14] * b[10] + b[14];
  std::memcpy(out, r, sizeof r);
}

// matrix = T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y), written directly.
void Sequence_SetNodeTransform(float* matrix, float x, float y, float xscale, float yscale, float rotation,
                               float xorigin, float yorigin);
// matrix = matrix x (T(-origin) x S(scale) x Rz(rotation degrees) x T(x, y)).
void Sequence_BuildNodeTransform(float* matrix, float x, float y, float xscale, float yscale, float rotation,
                                 float xorigin, float yorigin);
