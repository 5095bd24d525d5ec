// Calling registered built-ins from the files tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/BufferTestSupport.h"
#include "DU_Vodire/Files/Buffer/Buffer_Functions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/FileFunctions.h"

namespace builtin_test {

using buffer_test::Val;

// Registers the buffer and file built-ins once per process.
inline void RegisterOnce() {
  static bool done = [] {
    Buffer_RegisterFunctions();
    File_RegisterFunctions();
    return true;
  }();
  (void)done;
}

inline Val Ref(int32_t index, uint32_t type = 0x08000001u) {
  Val v;
  v.v.v64 = static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index));
  v.v.kind = VALUE_REF;
  return v;
}

// Calls a built-in by name; the result is returned, a script error is thrown.
inline Val Call(const char* name, std::initializer_list<Val*> args = {}) {
  RegisterOnce();
  int32_t index = -1;
  EXPECT_TRUE(Function_Find(name, &index)) << name;
  std::vector<RValue*> ptrs;
  for (Val* a : args) ptrs.push_back(a->p());
  Val result;
  ZRKVL_CallBuiltin(nullptr, nullptr, result.p(), static_cast<int32_t>(ptrs.size()), index, ptrs.data());
  return result;
}

// The message of the script error a call raises ("" when it raises none).
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const ZRKVLException& e) {
    if (e.info) return e.info->message;
    if ((e.value.kind & KIND_MASK) == VALUE_STRING) return buffer_test::Val(RValue_StringText(&e.value)).Str();
    return "<error>";
  }
  return "";
}

}  // namespace builtin_test
