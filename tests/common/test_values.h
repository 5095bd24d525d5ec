// Small values for tests: plain values of each scalar kind with flags 0, and a
// script-error hook that throws the message so that a test can expect it.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

namespace test_common {

// What ThrowScriptError throws.
struct ScriptError {
  std::string message;
};
// For g_pErrorShowOrThrow.
[[noreturn]] inline void ThrowScriptError(const char* message, bool, bool) {
  throw ScriptError{message ? message : ""};
}

inline RValue Real(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  v.flags = 0;
  return v;
}
inline RValue Bool(bool b) {
  RValue v;
  RValue_FromBool(&v, b ? 1 : 0);
  v.flags = 0;
  return v;
}
inline RValue I32(int32_t i) {
  RValue v;
  v.v64 = 0;
  v.v32 = i;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}
inline RValue I64(int64_t i) {
  RValue v;
  v.v64 = i;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}
inline RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

}  // namespace test_common
