// Conventions shared by every built-in variable getter and setter: the value as
// a real, rounding, the three truth tests, and the result setters.
#pragma once

#include <cmath>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace builtinvars {

// Reference type codes of the reference values the getters make.
constexpr uint32_t kRefObject = 0x1000000;
constexpr uint32_t kRefSprite = 0x1000001;
constexpr uint32_t kRefRoom = 0x1000003;
constexpr uint32_t kRefPath = 0x1000004;
constexpr uint32_t kRefInstance = 0x4000001;
constexpr uint32_t kRefDsMap = 0x2000002;
constexpr uint32_t kRefSurface = 0x8000004;
constexpr uint32_t kRefLayer = 0x8000006;

// The table index a value names when it is a reference of the type or a number
// inside [0, count) (cut toward zero, as the integer reader cuts a number in
// that range), read in line; false for any other value, which the shared
// reader then converts or refuses with its own error.
inline bool IndexInTable(const RValue& r, uint32_t refType, int32_t count, int32_t* out) {
  const uint32_t kind = r.kind & KIND_MASK;
  if (kind == VALUE_REF && static_cast<uint32_t>(static_cast<uint64_t>(r.v64) >> 32) == refType) {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r.v64)));
    if (index < 0 || index >= count) return false;
    *out = index;
    return true;
  }
  if (kind == VALUE_REAL && r.val >= 0 && r.val < count) {
    *out = static_cast<int32_t>(r.val);
    return true;
  }
  return false;
}

// The value's payload when it is a real, else RValue_AsReal.
inline double AsReal(const RValue* v) { return RValue_Kind(*v) == VALUE_REAL ? v->val : RValue_AsReal(v); }
// Nearest integer, halves to even, then truncated to 32 bits.
inline int32_t Rounded(double d) { return Real_TruncInt32(std::nearbyint(d)); }
inline int32_t Rounded(const RValue* v) { return Rounded(AsReal(v)); }
// The value narrowed to single precision.
inline float Narrowed(const RValue* v) { return static_cast<float>(AsReal(v)); }
// True for 1 and more (after rounding).
inline bool RoundedAboveHalf(const RValue* v) { return static_cast<double>(Rounded(v)) > 0.5; }
// Narrowed, rounded, not 0: negative values count as true.
inline bool RoundedNonzero(const RValue* v) { return Rounded(static_cast<double>(Narrowed(v))) != 0; }
// Not rounded.
inline bool AboveHalf(const RValue* v) { return AsReal(v) > 0.5; }

inline void SetReal(RValue* r, double d) {
  RValue_Free(r);
  r->val = d;
  r->flags = 0;
  r->kind = VALUE_REAL;
}
inline void SetUndefined(RValue* r) {
  RValue_Free(r);
  RValue_SetUndefined(r);
}
inline void SetRef(RValue* r, uint32_t code, int32_t index) {
  RValue_Free(r);
  r->v64 = static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index));
  r->flags = 0;
  r->kind = VALUE_REF;
}
inline void SetInt64(RValue* r, int64_t i) {
  RValue_Free(r);
  r->v64 = i;
  r->flags = 0;
  r->kind = VALUE_INT64;
}
inline void SetPtr(RValue* r, void* p) {
  RValue_Free(r);
  r->v64 = 0;
  r->ptr = p;
  r->flags = 0;
  r->kind = VALUE_PTR;
}
inline void SetString(RValue* r, const char* text) {
  RValue_Free(r);
  RValue_SetNewString(r, text != nullptr ? text : "");
  r->flags = 0;
}
inline void SetObject(RValue* r, ZRObjectBase* obj) {
  RValue_Free(r);
  RValue_FromObject(r, obj);
  r->flags = 0;
}

// The instance behind self, or null when self is not an instance.
inline CInstance* AsInstance(CInstance* self) { return Instance_Of(reinterpret_cast<ZRObjectBase*>(self)); }

// A view index: the array index when below 8 (compared without sign), else 0.
inline int32_t ViewIndex(int32_t arrayIndex) {
  return static_cast<uint32_t>(arrayIndex) < static_cast<uint32_t>(BUILTIN_VIEW_COUNT) ? arrayIndex : 0;
}

// The physics variables (registered inside the instance registration).
void RegisterPhysicsVariables();

}  // namespace builtinvars
