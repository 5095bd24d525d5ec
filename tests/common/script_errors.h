// The script error a built-in call raises, for tests whose error hook is
// ThrowScriptError.
#pragma once

#include <string>
#include <utility>

#include "DU_Vodire/Platform/RValue.h"
#include "tests/common/test_values.h"

namespace test_common {

// Runs call(), which returns an RValue, and gives the message of the script
// error it raised ("" when none); a result it returns is freed.
template <typename Fn>
std::string ErrorOf(Fn&& call) {
  try {
    RValue r = std::forward<Fn>(call)();
    RValue_Free(&r);
  } catch (const ScriptError& e) {
    return e.message;
  }
  return "";
}

}  // namespace test_common
