// Small helpers of the game's compiled code: values that release themselves,
// calls of built-ins and scripts through their link symbols, and reads and writes
// of global and instance variables by their bound ids.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

namespace kvl {

// An owned value: released when it goes.
class Value {
 public:
  Value() { RValue_SetUndefined(&v); }
  Value(const Value& o) { RValue_Copy(&v, &o.v); }
  Value& operator=(const Value& o) {
    RValue_AssignCopy(&v, &o.v);
    return *this;
  }
  ~Value() { RValue_Free(&v); }
  RValue* operator&() { return &v; }
  const RValue* get() const { return &v; }
  RValue v;
};

Value Real(double d);
Value Text(const char* text);
Value Text(const std::string& text);
Value Bool(bool b);

// The value as a real (0 for what is no number, as the ini reader's conversion
// gives for a text that is none).
double ToReal(const RValue& v);
std::string ToText(const RValue& v);
// An instance id held as a reference or as a number (-4, noone, for anything else).
int32_t ToInstanceId(const RValue& v);

// Calls the built-in, script or extension function `f` (by its bound id) with
// self and other both `self`; the arguments are left as they were.
Value Call(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args);
inline void Do(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args) {
  Value ignored = Call(self, f, args);
}
// Calls a value that holds a method, a script reference or a function index.
Value CallValue(CInstance* self, const RValue& callee, std::initializer_list<const RValue*> args);
// Calls a compiled script directly.
Value CallScript(CInstance* self, RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**),
                 std::initializer_list<const RValue*> args);

// Global variables (index: an array element, or VARIABLE_NO_INDEX).
Value Global(const LinkSymbol& v, int32_t index = VARIABLE_NO_INDEX);
void SetGlobal(const LinkSymbol& v, const RValue& value, int32_t index = VARIABLE_NO_INDEX);
void SetGlobal(const LinkSymbol& v, double d, int32_t index = VARIABLE_NO_INDEX);
// A method value around a compiled script (bound to nothing).
Value Method(RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**));
// Binds a compiled script to a global name as a method value (a script file's
// initialiser does this for each script it declares).
void BindGlobalScript(const LinkSymbol& v, RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**));

// Instance variables.
Value Own(CInstance* self, const LinkSymbol& v);
void SetOwn(CInstance* self, const LinkSymbol& v, const RValue& value);

// The id of an instance.
int32_t InstanceId(CInstance* self);

// The argument `i` of a script call, undefined when not given.
const RValue* Arg(int argc, RValue** args, int i);

// Sets a script's result (releasing what it held).
RValue& Return(RValue& result, const RValue& value);

}  // namespace kvl
