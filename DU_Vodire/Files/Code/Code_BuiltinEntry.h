// The built-in table's entries and the record of the running built-in: what a
// caller needs to call a built-in by its index as the runner does, without the
// rest of the registry (Code_Function.h).
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

// Built-in signature: (result, self, other, argument count, argument array).
using TBuiltinFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct BuiltinFunction {
  const char* name;           // kept, not copied (constant text of the program)
  TBuiltinFunction function;
  int32_t argumentCount;      // -1: any number; not checked on calls
};

// The built-in table, indexed by registration order.
extern BuiltinFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinCount;

// The record of the running built-in, null when none (argument readers and error
// texts name it; "Unknown Function" when null).
extern BuiltinFunction* g_pCurrentFunction;
