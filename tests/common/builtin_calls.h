// Calling built-ins from tests as compiled code would: argument values, the text
// of a string result, and the call itself, whose arguments are released also when
// it raises a script error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace test_common {

inline RValue Num(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  return v;
}
inline RValue Str(const char* s) {
  RValue v;
  v.kind = VALUE_UNDEFINED;
  RValue_SetStringCopy(&v, s);
  return v;
}
// The text of a string result, which is freed.
inline std::string Text(RValue v) {
  EXPECT_EQ(RValue_Kind(v), VALUE_STRING);
  std::string s = RValue_StringText(&v) != nullptr ? RValue_StringText(&v) : "";
  RValue_Free(&v);
  return s;
}

// Runs invoke(result, args) on an undefined result and frees the arguments
// afterwards, also when the call throws.
template <typename Fn>
RValue CallReleasing(std::vector<RValue>& args, Fn&& invoke) {
  struct Release {
    std::vector<RValue>& v;
    ~Release() {
      for (auto& a : v) RValue_Free(&a);
    }
  } release{args};
  RValue result;
  result.kind = VALUE_UNDEFINED;
  result.v64 = 0;
  result.flags = 0;
  invoke(result, args);
  return result;
}

// Calls the registered built-in `name`.
inline RValue Call(const char* name, std::vector<RValue> args) {
  return CallReleasing(args, [name](RValue& result, std::vector<RValue>& a) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const BuiltinFunction* f = Function_Get(index);
    if (f != nullptr) f->function(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
  });
}

}  // namespace test_common
