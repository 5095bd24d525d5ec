// Conversions of script values to reals, integers, bools and text.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

double RValue_AsReal(const RValue* v);
int32_t RValue_AsInt32(const RValue* v);
int64_t RValue_AsInt64(const RValue* v);
bool RValue_AsBool(const RValue* v);

inline double RValue_ToReal(const RValue* v) {
  return RValue_Kind(*v) == VALUE_REAL ? v->val : RValue_AsReal(v);
}
inline int32_t RValue_ToInt32(const RValue* v) { return RValue_AsInt32(v); }
inline int64_t RValue_ToInt64(const RValue* v) { return RValue_AsInt64(v); }
inline bool RValue_ToBool(const RValue* v) { return RValue_AsBool(v); }
