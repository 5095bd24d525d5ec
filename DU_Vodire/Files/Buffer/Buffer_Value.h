// Script values into and out of buffers. Every conversion the buffer module makes
// of a written value goes through here, so the link to the argument readers of the
// script runtime (ZRGetInt32, ZRGetUint32, ZRGetReal, ZRGetFloat,
// ZRGetBool, ZRGetString on a single value with index 0, and RValue_AsInt64) lives
// in one place. The common kinds (number, int32, int64, bool) are converted inline;
// every other kind, and numbers outside the range of a plain conversion, take the
// out-of-line road, which raises the reader's type error.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// Out-of-line conversions (Buffer_Value.cpp).
int32_t BufferValue_Int32Slow(const RValue* v);
uint32_t BufferValue_Uint32Slow(const RValue* v);
double BufferValue_RealSlow(const RValue* v);
float BufferValue_FloatSlow(const RValue* v);
bool BufferValue_BoolSlow(const RValue* v);
int64_t BufferValue_Int64Slow(const RValue* v);
// The text of a value as the string reader gives it; may be null.
const char* BufferValue_String(const RValue* v);
// Makes `v` a new string holding a copy of `len` bytes (not zero-terminated).
void BufferValue_SetStringBytes(RValue* v, const char* bytes, int32_t len);
// Makes `v` a new string holding a copy of the text.
void BufferValue_SetString(RValue* v, const char* text);
// Releases what `v` holds and makes it undefined.
void BufferValue_SetUndefined(RValue* v);

namespace bufval_detail {
inline bool PlainNumber(const RValue* v, double* out) {
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_REAL || k == VALUE_BOOL) {
    double d = v->val;
    // Inside the range where truncation to 64 bits is defined.
    if (d > -9.2e18 && d < 9.2e18) {
      *out = d;
      return true;
    }
  }
  return false;
}
inline void Release(RValue* v) {
  if (RValue_IsCountedKind(v->kind & KIND_MASK)) RValue_FreeCounted(v);
}
}  // namespace bufval_detail

// ZRGetInt32: numbers truncated to 64 bits, low 32 bits kept; int32, int64 and
// references their low 32 bits.
inline int32_t BufferValue_Int32(const RValue* v) {
  double d;
  if (bufval_detail::PlainNumber(v, &d)) return static_cast<int32_t>(static_cast<int64_t>(d));
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF) return v->v32;
  return BufferValue_Int32Slow(v);
}

// ZRGetUint32: a negative number truncated to 32 bits, any other to 64 bits with
// the low 32 bits kept.
inline uint32_t BufferValue_Uint32(const RValue* v) {
  double d;
  if (bufval_detail::PlainNumber(v, &d)) {
    if (d < 0) {
      if (d > -2147483649.0) return static_cast<uint32_t>(static_cast<int32_t>(d));
      return BufferValue_Uint32Slow(v);
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
  }
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF) return static_cast<uint32_t>(v->v32);
  return BufferValue_Uint32Slow(v);
}

// ZRGetReal.
inline double BufferValue_Real(const RValue* v) {
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_REAL || k == VALUE_BOOL) return v->val;
  if (k == VALUE_INT32 || k == VALUE_REF) return v->v32;
  if (k == VALUE_INT64) return static_cast<double>(v->v64);
  return BufferValue_RealSlow(v);
}

// ZRGetFloat.
inline float BufferValue_Float(const RValue* v) {
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_REAL || k == VALUE_BOOL) return static_cast<float>(v->val);
  if (k == VALUE_INT32 || k == VALUE_REF) return static_cast<float>(v->v32);
  if (k == VALUE_INT64) return static_cast<float>(v->v64);
  return BufferValue_FloatSlow(v);
}

// ZRGetBool.
inline bool BufferValue_Bool(const RValue* v) {
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_REAL) return v->val > 0.5;
  if (k == VALUE_BOOL) return v->val != 0.0;
  if (k == VALUE_INT32 || k == VALUE_REF) return v->v32 > 0;
  if (k == VALUE_INT64) return v->v64 > 0;
  return BufferValue_BoolSlow(v);
}

// RValue_AsInt64: NaN gives 0, out-of-range numbers saturate.
inline int64_t BufferValue_Int64(const RValue* v) {
  uint32_t k = v->kind & KIND_MASK;
  if (k == VALUE_INT64) return v->v64;
  if (k == VALUE_INT32 || k == VALUE_REF) return v->v32;
  if (k == VALUE_REAL || k == VALUE_BOOL) {
    double d = v->val;
    if (d != d) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  return BufferValue_Int64Slow(v);
}

// Result setters: what `v` held is released first.
inline void BufferValue_SetReal(RValue* v, double d) {
  bufval_detail::Release(v);
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline void BufferValue_SetInt32(RValue* v, int32_t i) {
  bufval_detail::Release(v);
  v->v64 = 0;
  v->v32 = i;
  v->flags = 0;
  v->kind = VALUE_INT32;
}
inline void BufferValue_SetInt64(RValue* v, int64_t i) {
  bufval_detail::Release(v);
  v->v64 = i;
  v->flags = 0;
  v->kind = VALUE_INT64;
}
