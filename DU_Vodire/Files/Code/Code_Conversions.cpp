#include "DU_Vodire/Files/Code/Code_Conversions.h"

#include "DU_Vodire/Files/Code/Code_Error.h"

// Numeric kinds only for now; text, pointers and references convert once the
// full conversion rules are in place.
double RValue_AsReal(const RValue* v) {
  switch (RValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: ZRError("unable to convert %s to a number", RValue_KindName(v)); return 0.0;
  }
}

int64_t RValue_AsInt64(const RValue* v) {
  switch (RValue_Kind(*v)) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    default: return static_cast<int64_t>(RValue_AsReal(v));
  }
}

int32_t RValue_AsInt32(const RValue* v) { return static_cast<int32_t>(RValue_AsInt64(v)); }

bool RValue_AsBool(const RValue* v) { return RValue_AsReal(v) > 0.5; }
