// The matrix built-ins (matrix_*) and the renderer's registration routine.
//
// A script matrix is an array of 16 numbers in the order of Graphics_Matrix.h
// (array element i is matrix element i). Reading one takes a plain number as it
// is and converts any other element with RValue_AsReal, then narrows to a float;
// matrices given back to scripts are new arrays of 16 numbers.
//
// matrix_get / matrix_set address the device matrices 0 view, 1 projection,
// 2 world (kept in Graphics_Matrix.h); the matrix_stack_* built-ins work on
// g_MatrixStack, which nothing in the renderer reads.
//
// Choices where arguments are missing or short (a bad call never reads past the
// arguments or the array):
// - arguments a built-in reads but the call did not pass are read as undefined, so
//   the argument reader raises its type error for them;
// - matrix_transform_vertex with an array shorter than 16 raises
//   "Illegal matrix expected array with 16 elements";
// - matrix_stack_push with two or more arguments checks the first like the
//   one-argument form, and a rejected argument leaves the stack as it was.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// The body of matrix_set: type 0 view, 1 projection, 2 world; value must be an
// array of 16. Raises "Illegal matrix type", "Illegal argument type, expecting
// matrix" or "Illegal matrix". Setting the view also derives the 2D view from the
// new view and the current projection with its y flip removed; setting the
// projection derives it from the current view and the new projection.
void GR_Matrix_SetFromArray(int32_t type, const RValue* value);

// result := a new array of the n numbers (widened from the floats).
void GR_Matrix_SetResultArray(RValue& result, const float* values, int32_t n);

// Registers the 11 matrix built-ins (matrix_get ... matrix_inverse).
void Matrix_RegisterBuiltins();
// Registers the 6 matrix-stack built-ins.
void MatrixStack_RegisterBuiltins();
constexpr int32_t kMatrixBuiltinCount = 11;
constexpr int32_t kMatrixStackBuiltinCount = 6;

// The renderer's registration, run once by the start-up registration pass:
// the matrix built-ins, the two flush built-ins, the matrix stack, the GPU-state
// setters, getters, state stack, state map and scissor, then the lights; then the
// matrix stack is cleared (slot 0 identity, depth 0).
void D3D_RegisterFunctions();
