// Value helpers of the buffer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace buffer_test {

// A script value that releases what it holds.
struct Val {
  RValue v;
  Val() {
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
  }
  explicit Val(double d) : Val() { BufferValue_SetReal(&v, d); }
  explicit Val(const char* s) : Val() { BufferValue_SetString(&v, s); }
  static Val Int32(int32_t i) {
    Val x;
    BufferValue_SetInt32(&x.v, i);
    return x;
  }
  static Val Int64(int64_t i) {
    Val x;
    BufferValue_SetInt64(&x.v, i);
    return x;
  }
  Val(const Val& o) : Val() { RValue_Copy(&v, &o.v); }
  Val& operator=(const Val&) = delete;
  ~Val() { BufferValue_SetUndefined(&v); }
  RValue* p() { return &v; }
  uint32_t Kind() const { return v.kind & KIND_MASK; }
  double Real() const { return v.val; }
  std::string Str() const { return RValue_StringText(&v); }
};

}  // namespace buffer_test
