// The signatures of built-ins and compiled script functions, and of the three
// property callbacks every object keeps.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

// Built-in signature: (result, self, other, argument count, argument array).
using ScriptBuiltinFn = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compiled script function: (self, other, result, argument count, argument pointers) -> result.
using ScriptCompiledFn = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// Compiled event / room-creation / global-script function: (self, other).
using ScriptEventFn = void (*)(CInstance* self, CInstance* other);

// Property callbacks kept in every object.
using GetOwnPropertyFn = void (*)(ZRObjectBase* obj, RValue* out, const char* name);
using DeletePropertyFn = void (*)(ZRObjectBase* obj, RValue* out, const char* name, bool strict);
using DefineOwnPropertyFn = int32_t (*)(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag);
