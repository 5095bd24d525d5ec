// The helpers the game's compiled code is written with, so that a line of a game
// script reads as one line here and keeps the script's meaning:
//
//   KVL_EVENT(kvl_Object_objShake_Rotate_Step_0) {
//     if (global::Inactive) return;
//     var::shake += (0 - var::shake) / var::length * StepFactor();
//     camera_set_view_angle(global::view_camera[0], irandom_range(-var::shake, var::shake));
//   }
//
// - Value: an owned script value with the runtime's operators (+ - * / % with its
//   promotion rules, comparisons within the maths epsilon, truth above 0.5).
// - global::NAME and var::NAME: the game's globals and the running instance's own
//   variables by their link symbols (game/link/variables.inc); var::NAME.of(target)
//   reaches another instance, object or struct.
// - Every built-in of game/link/functions.inc is a function of the same name here,
//   taking numbers, texts, bools and values as they come; game scripts are called
//   directly with Call(kvl_Script_x, ...).
// - Asset indices (game/link/assets.inc) are constants: objControl, sprCursor...
// - with(target, [&] { ... }) runs a block as each instance the target names.
//
// KVL_EVENT and KVL_SCRIPT stand at file scope (the compiled functions are
// global); their bodies, and every helper of a game file, are in namespace kvl:
// there the runtime's round(), floor() or clamp() are found before the C
// library's, whose rounding and types differ.
//
// value[var::name] reads a member of a struct or instance held in a value; to
// index an array by a variable, convert it first: list[Value(var::i)].
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "DU_Vodire/Files/Code/Code_BuiltinEntry.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Function/Function_MathDirect.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawColourDirect.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "game/link/GameLink.h"

struct CInstance;
class CCamera;
class CSprite;
// The core library's comparison (DU_Vodire/Files/Function/Function_Compare.h).
int32_t RValue_CompareCore(const RValue* a, const RValue* b, double epsilon, bool raise);

namespace kvl {

using ScriptFn = RValue& (*)(CInstance*, CInstance*, RValue&, int, RValue**);

// ---------------------------------------------------------------- values

class Value {
 public:
  Value() { RValue_SetUndefined(&v); }
  Value(double d) { SetNumber(d); }
  Value(int i) { SetNumber(i); }
  Value(int64_t i) { SetNumber(static_cast<double>(i)); }
  Value(bool b) { v.flags = 0, RValue_FromBool(&v, b ? 1 : 0); }
  // The string setter releases what the value held: it starts from undefined.
  Value(const char* text) { RValue_SetUndefined(&v), RValue_SetStringCopy(&v, text != nullptr ? text : ""); }
  Value(const std::string& text) { RValue_SetUndefined(&v), RValue_SetStringCopy(&v, text.c_str()); }
  // A copy of a runtime value (one more reference for counted kinds).
  explicit Value(const RValue& r) { CopyFrom(r); }
  Value(const Value& o) { CopyFrom(o.v); }
  Value(Value&& o) noexcept : v(o.v) { RValue_SetUndefined(&o.v); }
  Value& operator=(const Value& o) {
    if (!RValue_IsCountedKind(v.kind) && !RValue_IsCountedKind(o.v.kind))
      v = o.v;  // nothing held, nothing to count: the copy of the fields
    else if (this != std::addressof(o))
      RValue_AssignCopy(&v, &o.v);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != std::addressof(o)) {
      FreePayload();
      v = o.v;
      RValue_SetUndefined(&o.v);
    }
    return *this;
  }
  [[gnu::always_inline]] ~Value() { FreePayload(); }
  // Takes over a runtime value's reference (the source is left undefined).
  static Value Adopt(RValue& r) {
    Value out(Fields{}, r);
    RValue_SetUndefined(&r);
    return out;
  }
  // A copy of a runtime value of a numeric kind (number, int32, int64, bool),
  // which holds no reference: its fields as they are.
  static Value OfNumeric(const RValue& r) { return Value(Fields{}, r); }
  // Gives up the value's reference to the caller.
  RValue Release() {
    RValue out = v;
    RValue_SetUndefined(&v);
    return out;
  }

  RValue* operator&() { return &v; }
  const RValue* get() const { return &v; }
  uint32_t Kind() const { return RValue_Kind(v); }

  // Conversions as scripts make them: truth above 0.5, the number (an error for
  // what is none), the whole number cut towards zero, the text of string().
  bool Truth() const { return RValue_AsBool(&v); }
  explicit operator bool() const { return Truth(); }
  double Real() const { return RValue_AsReal(&v); }
  int32_t Int() const { return RValue_AsInt32(&v); }
  int64_t Int64() const { return RValue_AsInt64(&v); }
  std::string Text() const;

  bool IsUndefined() const { return Kind() == VALUE_UNDEFINED || Kind() == VALUE_UNSET; }
  bool IsNumber() const { return RValue_IsNumericKind(Kind()); }
  bool IsString() const { return Kind() == VALUE_STRING; }
  bool IsArray() const { return Kind() == VALUE_ARRAY; }
  bool IsStruct() const { return Kind() == VALUE_OBJECT; }

  // Elements and members. An element outside the array or a read of a member the
  // target lacks is the runtime's script error.
  Value operator[](int32_t index) const;
  Value operator[](const Value& index) const { return (*this)[index.Int()]; }
  Value operator[](const LinkSymbol& member) const;
  template <class Name>
    requires requires(const Name& n) { n.symbol; }
  Value operator[](const Name& name) const {
    return (*this)[*name.symbol];
  }
  void SetAt(int32_t index, const Value& value);
  void Set(const LinkSymbol& member, const Value& value) const;
  template <class Name>
    requires requires(const Name& n) { n.symbol; }
  void Set(const Name& name, const Value& value) const {
    Set(*name.symbol, value);
  }
  int32_t Length() const;  // array_length: 0 for what is no array

  // Two plain numbers: the runtime's compound assignment is the processor's
  // operation on the value in place (kind and flags kept), done here without a call.
  Value& operator+=(const Value& r) {
    if (PlainReals(r)) return v.val += r.v.val, *this;
    return RValue_AddAssign(&v, &r.v), *this;
  }
  Value& operator-=(const Value& r) {
    if (PlainReals(r)) return v.val -= r.v.val, *this;
    return RValue_SubAssign(&v, &r.v), *this;
  }
  Value& operator*=(const Value& r) {
    if (PlainReals(r)) return v.val *= r.v.val, *this;
    return RValue_MulAssign(&v, &r.v), *this;
  }
  Value& operator/=(const Value& r) {
    if (PlainReals(r)) return v.val /= r.v.val, *this;
    return RValue_DivAssign(&v, &r.v), *this;
  }
  Value& operator%=(const Value& r) { return RValue_ModAssign(&v, &r.v), *this; }
  Value& operator++() {
    if ((v.kind & KIND_MASK) == VALUE_REAL) return v.val += 1.0, *this;
    return RValue_Increment(&v), *this;
  }
  Value& operator--() {
    if ((v.kind & KIND_MASK) == VALUE_REAL) return v.val += -1.0, *this;
    return RValue_AddAssignReal(&v, -1), *this;
  }

  RValue v;

 private:
  // The value made of a runtime value's fields as they are, no reference taken
  // (nothing written first that the copy overwrites).
  struct Fields {};
  Value(Fields, const RValue& r) : v(r) {}
  friend struct VarName;
  friend struct GlobalName;
  // A value only the kind of which is written, undefined: for a read that
  // fills in all of it (nothing to release if that read fails).
  struct Unwritten {};
  explicit Value(Unwritten) { v.kind = VALUE_UNDEFINED; }
  bool PlainReals(const Value& r) const { return ((v.kind | r.v.kind) & KIND_MASK) == VALUE_REAL; }
  // Numbers, bools and undefined hold no reference: copied and dropped in line.
  void SetNumber(double d) {
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
  }
  void CopyFrom(const RValue& r) {
    if (RValue_IsCountedKind(r.kind))
      RValue_Copy(&v, &r);
    else
      v = r;
  }
  [[gnu::always_inline]] void FreePayload() {
    if (RValue_IsCountedKind(v.kind)) RValue_FreeCounted(&v);
  }
};

namespace detail {
// Two plain numbers: the runtime's arithmetic and comparison on them is the
// processor's (and the epsilon test), done here without a call.
inline bool IsReal(const RValue& a) { return (a.kind & KIND_MASK) == VALUE_REAL; }
inline bool BothReal(const RValue& a, const RValue& b) { return ((a.kind | b.kind) & KIND_MASK) == VALUE_REAL; }
// -1, 0, 1, or -2 for no order; false when the runtime's own comparison must decide.
// Two numbers are compared here by the rule of whichever comparison the runtime
// has installed: the platform's default, or the core library's, whose NaN
// difference is 0 for two equal infinities and 1 (unequal, after) otherwise.
inline bool CompareNumbers(double x, double y, int32_t* order) {
  if (g_pRValueCompare == &RValue_CompareCore) {
    double d = x - y;
    if (__builtin_expect(d != d, 0)) {
      if (!(__builtin_isinf(x) && __builtin_isinf(y))) {
        *order = 1;
        return true;
      }
      d = 0.0;
    }
    *order = __builtin_fabs(d) <= g_MathEpsilon ? 0 : (d < 0 ? -1 : 1);
    return true;
  }
  if (g_pRValueCompare != &RValue_CompareDefault) return false;
  if (x != x || y != y)
    *order = -2;
  else if (__builtin_fabs(x - y) <= g_MathEpsilon)
    *order = 0;
  else
    *order = x < y ? -1 : 1;
  return true;
}
inline bool CompareReals(const RValue& a, const RValue& b, int32_t* order) {
  return BothReal(a, b) && CompareNumbers(a.val, b.val, order);
}
Value Add(const Value& a, const Value& b);
Value Sub(const Value& a, const Value& b);
Value Mul(const Value& a, const Value& b);
Value Div(const Value& a, const Value& b);
}  // namespace detail

inline Value operator+(const Value& a, const Value& b) {
  return detail::BothReal(a.v, b.v) ? Value(a.v.val + b.v.val) : detail::Add(a, b);
}
inline Value operator-(const Value& a, const Value& b) {
  return detail::BothReal(a.v, b.v) ? Value(a.v.val - b.v.val) : detail::Sub(a, b);
}
inline Value operator*(const Value& a, const Value& b) {
  return detail::BothReal(a.v, b.v) ? Value(a.v.val * b.v.val) : detail::Mul(a, b);
}
inline Value operator/(const Value& a, const Value& b) {
  return detail::BothReal(a.v, b.v) ? Value(a.v.val / b.v.val) : detail::Div(a, b);
}
inline Value operator+(const Value& a, double b) { return detail::IsReal(a.v) ? Value(a.v.val + b) : a + Value(b); }
inline Value operator-(const Value& a, double b) { return detail::IsReal(a.v) ? Value(a.v.val - b) : a - Value(b); }
inline Value operator*(const Value& a, double b) { return detail::IsReal(a.v) ? Value(a.v.val * b) : a * Value(b); }
inline Value operator/(const Value& a, double b) { return detail::IsReal(a.v) ? Value(a.v.val / b) : a / Value(b); }
inline Value operator+(double a, const Value& b) { return detail::IsReal(b.v) ? Value(a + b.v.val) : Value(a) + b; }
inline Value operator-(double a, const Value& b) { return detail::IsReal(b.v) ? Value(a - b.v.val) : Value(a) - b; }
inline Value operator*(double a, const Value& b) { return detail::IsReal(b.v) ? Value(a * b.v.val) : Value(a) * b; }
inline Value operator/(double a, const Value& b) { return detail::IsReal(b.v) ? Value(a / b.v.val) : Value(a) / b; }
Value operator%(const Value& a, const Value& b);
Value operator%(const Value& a, double b);
Value operator%(double a, const Value& b);
namespace detail {
Value Negate(const Value& a);
// The runtime negates by multiplying by -1: the product as the processor makes
// it, which keeps a NaN as it is (the compiler would turn a product with the
// constant -1 into a change of sign, a NaN's too).
inline double TimesMinusOne(double x) {
  double m = -1.0;
  __asm__("" : "+x"(m));
  return m * x;
}
}  // namespace detail
inline Value operator-(const Value& a) {
  return detail::IsReal(a.v) ? Value(detail::TimesMinusOne(a.v.val)) : detail::Negate(a);
}

namespace detail {
bool Equal(const Value& a, const Value& b);
bool Less(const Value& a, const Value& b);
bool LessEqual(const Value& a, const Value& b);
}  // namespace detail
inline bool operator==(const Value& a, const Value& b) {
  int32_t c;
  return detail::CompareReals(a.v, b.v, &c) ? c == 0 : detail::Equal(a, b);
}
inline bool operator!=(const Value& a, const Value& b) { return !(a == b); }
inline bool operator<(const Value& a, const Value& b) {
  int32_t c;
  return detail::CompareReals(a.v, b.v, &c) ? c == -1 : detail::Less(a, b);
}
inline bool operator<=(const Value& a, const Value& b) {
  int32_t c;
  return detail::CompareReals(a.v, b.v, &c) ? (c == -1 || c == 0) : detail::LessEqual(a, b);
}
inline bool operator>(const Value& a, const Value& b) { return b < a; }
inline bool operator>=(const Value& a, const Value& b) { return b <= a; }
inline bool operator==(const Value& a, double b) { return a == Value(b); }
inline bool operator!=(const Value& a, double b) { return a != Value(b); }
inline bool operator<(const Value& a, double b) { return a < Value(b); }
inline bool operator<=(const Value& a, double b) { return a <= Value(b); }
inline bool operator>(const Value& a, double b) { return a > Value(b); }
inline bool operator>=(const Value& a, double b) { return a >= Value(b); }
inline bool operator==(double a, const Value& b) { return Value(a) == b; }
inline bool operator!=(double a, const Value& b) { return Value(a) != b; }
inline bool operator<(double a, const Value& b) { return Value(a) < b; }
inline bool operator<=(double a, const Value& b) { return Value(a) <= b; }
inline bool operator>(double a, const Value& b) { return Value(a) > b; }
inline bool operator>=(double a, const Value& b) { return Value(a) >= b; }

// ---------------------------------------------------------------- plain numbers

// A number that compiled code knows to be a plain number (what a value of kind
// real holds: a camera's view, an instance's field), kept as a double without
// a value's kind and reference. The runtime's arithmetic on two plain numbers
// is the processor's operation, so that is what Number op Number (or a number
// written in the code) is; with a Value, the Value's operation. Comparisons
// follow the installed comparison as a Value's do. It becomes a Value
// wherever one is wanted (a write, a call).
class Number {
 public:
  constexpr explicit Number(double value) : d(value) {}
  operator Value() const { return Value(d); }
  double d;
};
inline Number operator+(Number a, Number b) { return Number(a.d + b.d); }
inline Number operator-(Number a, Number b) { return Number(a.d - b.d); }
inline Number operator*(Number a, Number b) { return Number(a.d * b.d); }
inline Number operator/(Number a, Number b) { return Number(a.d / b.d); }
inline Number operator+(Number a, double b) { return Number(a.d + b); }
inline Number operator-(Number a, double b) { return Number(a.d - b); }
inline Number operator*(Number a, double b) { return Number(a.d * b); }
inline Number operator/(Number a, double b) { return Number(a.d / b); }
inline Number operator+(double a, Number b) { return Number(a + b.d); }
inline Number operator-(double a, Number b) { return Number(a - b.d); }
inline Number operator*(double a, Number b) { return Number(a * b.d); }
inline Number operator/(double a, Number b) { return Number(a / b.d); }
inline Number operator-(Number a) { return Number(detail::TimesMinusOne(a.d)); }
inline Value operator+(const Value& a, Number b) { return a + b.d; }
inline Value operator-(const Value& a, Number b) { return a - b.d; }
inline Value operator*(const Value& a, Number b) { return a * b.d; }
inline Value operator/(const Value& a, Number b) { return a / b.d; }
inline Value operator+(Number a, const Value& b) { return a.d + b; }
inline Value operator-(Number a, const Value& b) { return a.d - b; }
inline Value operator*(Number a, const Value& b) { return a.d * b; }
inline Value operator/(Number a, const Value& b) { return a.d / b; }
namespace detail {
// The comparisons of two numbers as values, for a comparison the runtime's own
// routine must decide (kept out of line: the compare in line stays small).
[[gnu::noinline]] bool NumbersEqualAsValues(double a, double b);
[[gnu::noinline]] bool NumberLessAsValues(double a, double b);
[[gnu::noinline]] bool NumberLessEqualAsValues(double a, double b);
}  // namespace detail
// Each comparison answers what the order CompareNumbers finds answers, worked
// out for that one answer. Under the core library's rule, with d = a - b: equal
// is |d| <= epsilon, or a NaN d of two infinities (taken as a d of 0, so while
// 0 <= epsilon); before is d < 0 with -d (that is |d|) past the epsilon, never
// for a NaN d; at most is before or equal, so d < 0 or (d >= 0, where |d| is d)
// d <= epsilon, or that NaN d. Under the default rule a NaN on either side is
// no order, so none of the three. These hold for any epsilon, a negative or NaN
// one too.
[[gnu::always_inline]] inline bool operator==(Number a, Number b) {
  if (__builtin_expect(g_pRValueCompare == &RValue_CompareCore, 1)) {
    const double d = a.d - b.d;
    if (__builtin_fabs(d) <= g_MathEpsilon) return true;
    return d != d && __builtin_isinf(a.d) && __builtin_isinf(b.d) && 0.0 <= g_MathEpsilon;
  }
  if (g_pRValueCompare != &RValue_CompareDefault) return detail::NumbersEqualAsValues(a.d, b.d);
  return a.d == a.d && b.d == b.d && __builtin_fabs(a.d - b.d) <= g_MathEpsilon;
}
inline bool operator!=(Number a, Number b) { return !(a == b); }
[[gnu::always_inline]] inline bool operator<(Number a, Number b) {
  if (__builtin_expect(g_pRValueCompare == &RValue_CompareCore, 1)) {
    const double d = a.d - b.d;
    return d < 0 && !(-d <= g_MathEpsilon);
  }
  if (g_pRValueCompare != &RValue_CompareDefault) return detail::NumberLessAsValues(a.d, b.d);
  return a.d == a.d && b.d == b.d && !(__builtin_fabs(a.d - b.d) <= g_MathEpsilon) && a.d < b.d;
}
[[gnu::always_inline]] inline bool operator<=(Number a, Number b) {
  if (__builtin_expect(g_pRValueCompare == &RValue_CompareCore, 1)) {
    const double d = a.d - b.d;
    if (d > g_MathEpsilon && d >= 0) return false;  // after: the common answer, with two tests
    if (d < 0 || d <= g_MathEpsilon) return true;
    return d != d && __builtin_isinf(a.d) && __builtin_isinf(b.d) && 0.0 <= g_MathEpsilon;
  }
  if (g_pRValueCompare != &RValue_CompareDefault) return detail::NumberLessEqualAsValues(a.d, b.d);
  return a.d == a.d && b.d == b.d && (__builtin_fabs(a.d - b.d) <= g_MathEpsilon || a.d < b.d);
}
inline bool operator>(Number a, Number b) { return b < a; }
inline bool operator>=(Number a, Number b) { return b <= a; }
inline bool operator==(Number a, double b) { return a == Number(b); }
inline bool operator<(Number a, double b) { return a < Number(b); }
inline bool operator<=(Number a, double b) { return a <= Number(b); }
inline bool operator>(Number a, double b) { return a > Number(b); }
inline bool operator>=(Number a, double b) { return a >= Number(b); }


// ---------------------------------------------------------------- the running code

// The instance the running game code acts as (self) and its other; set by the
// compiled functions' frames and by with-blocks. Main thread only.
struct Context {
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};
extern Context g_Context;
inline CInstance* Self() { return g_Context.self; }
inline CInstance* Other() { return g_Context.other; }

// Entered by every compiled function: its name on the script call stack, self and
// other as given; both restored on every exit, also while a script error unwinds.
// The name goes on the call stack in line, as StackTraceFrame_Push puts it there
// (no line: -1), and comes off as StackTraceFrame_Pop takes it off.
class Frame {
 public:
  Frame(const char* name, CInstance* self, CInstance* other) : saved_(g_Context) {
    trace_.previous = g_StackTraceHead;
    trace_.name = name;
    trace_.line = -1;
    g_StackTraceHead = &trace_;
    g_Context = {self, other};
  }
  ~Frame() {
    g_StackTraceHead = trace_.previous;
    g_Context = saved_;
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  Context saved_;
  StackTraceFrame trace_;
};

// A script's arguments: args[i] is undefined past the ones given.
class Args {
 public:
  Args(int argc, RValue** argv) : argc_(argc), argv_(argv) {}
  int count() const { return argc_; }
  // Value is exactly an RValue with its ownership rules: an argument is read in
  // place, never copied.
  const Value& operator[](int i) const {
    static_assert(sizeof(Value) == sizeof(RValue));
    if (i < 0 || i >= argc_ || argv_ == nullptr || argv_[i] == nullptr) return Undefined();
    return *reinterpret_cast<const Value*>(argv_[i]);
  }

 private:
  static const Value& Undefined();
  int argc_;
  RValue** argv_;
};

// ---------------------------------------------------------------- variables

namespace detail {
// A member of the running instance, or a global, that holds a plain number:
// read and overwritten in place, in line. Anything else (built-ins, elements,
// strings, arrays, structs, accessors, members not yet made) takes the variable
// layer's general path below.
// A value of kind real (flags and all), the common number, is tested first.
inline bool HoldsNumber(const RValue& v) { return v.kind == VALUE_REAL || RValue_IsNumericKind(RValue_Kind(v)); }
inline RValue* OwnNumberCell(CInstance* self, const LinkSymbol& s) {
  if (self == nullptr || s.id < VARIABLE_SLOT_BASE) return nullptr;
  RValue* cell = reinterpret_cast<ZRObjectBase*>(self)->FindMemberInMap(s.id);
  return cell != nullptr && HoldsNumber(*cell) ? cell : nullptr;
}
inline RValue* GlobalNumberCell(const LinkSymbol& s) {
  if (g_GlobalStruct == nullptr || s.id < VARIABLE_SLOT_BASE) return nullptr;
  RValue* cell = g_GlobalStruct->FindMemberInMap(s.id);
  return cell != nullptr && HoldsNumber(*cell) ? cell : nullptr;
}
// The global's member cell whatever it holds, else null (GlobalNumberCell
// before the test of its kind).
inline const RValue* GlobalCell(const LinkSymbol& s) {
  if (g_GlobalStruct == nullptr || s.id < VARIABLE_SLOT_BASE) return nullptr;
  return g_GlobalStruct->FindMemberInMap(s.id);
}
// A built-in variable read or written as the variable layer does it, by the
// routine its table entry holds (read at each use: a test may stand in for it).
// The getter of an instance's built-in variable (ids from 0) when self is an
// instance, else null.
inline TGetVarRoutine OwnBuiltinGetter(CInstance* self, const LinkSymbol& s) {
  if (self == nullptr || static_cast<uint32_t>(s.id) >= static_cast<uint32_t>(g_InstanceBuiltinCount) ||
      s.id > VARIABLE_MAX_BUILTIN_ID || reinterpret_cast<const ZRObjectBase*>(self)->m_objectKind != OBJECT_KIND_INSTANCE)
    return nullptr;
  return g_BuiltinVariables[s.id].getter;
}
inline TSetVarRoutine OwnBuiltinSetter(CInstance* self, const LinkSymbol& s) {
  if (self == nullptr || static_cast<uint32_t>(s.id) >= static_cast<uint32_t>(g_InstanceBuiltinCount) ||
      s.id > VARIABLE_MAX_BUILTIN_ID || reinterpret_cast<const ZRObjectBase*>(self)->m_objectKind != OBJECT_KIND_INSTANCE)
    return nullptr;
  return g_BuiltinVariables[s.id].setter;
}
// The getter of a built-in global (any built-in id the table holds), else null.
inline TGetVarRoutine GlobalBuiltinGetter(const LinkSymbol& s) {
  if (s.id < 0 || s.id > VARIABLE_MAX_BUILTIN_ID || s.id >= g_BuiltinVariableCount) return nullptr;
  return g_BuiltinVariables[s.id].getter;
}
// The instance built-ins whose getter, when the link bound the table, gave one
// float field of the instance record: that getter and the field's offset, by
// id. While the table still holds the getter, the field is read in line: the
// number the getter would give.
struct FieldRead {
  TGetVarRoutine getter = nullptr;
  int32_t offset = 0;
};
inline constexpr uint32_t kFieldReadCapacity = 128;
extern FieldRead g_FieldReads[kFieldReadCapacity];
// How many times the link has bound the table (kvl_LinkBound): what was found
// from one binding is not carried into the next.
extern uint64_t g_LinkGeneration;
// Whether a read kept from the binding (the getter the link found for the id)
// still holds: the table holds that getter and self is an instance.
inline bool KeptGetterHolds(CInstance* self, uint32_t id, TGetVarRoutine kept) {
  return kept != nullptr && g_BuiltinVariables[id].getter == kept &&
         reinterpret_cast<const ZRObjectBase*>(self)->m_objectKind == OBJECT_KIND_INSTANCE;
}
// (The id is tested alone first: a member's read, the most common, is out at
// that one test.)
inline bool OwnFieldRead(CInstance* self, const LinkSymbol& s, double* out) {
  const uint32_t id = static_cast<uint32_t>(s.id);
  if (id >= kFieldReadCapacity) return false;
  const FieldRead& f = g_FieldReads[id];
  if (f.getter == nullptr || self == nullptr) return false;
  if (!KeptGetterHolds(self, id, f.getter)) return false;
  *out = *reinterpret_cast<const float*>(reinterpret_cast<const char*>(self) + f.offset);
  return true;
}
// The instance built-ins whose stock setter, when the link bound the table, is
// one function of the number it is given: that setter and its typed form, by
// id. While the table still holds the setter, a plain number is written by the
// typed form on the main thread: what the setter does with that number.
struct RealWrite {
  TSetVarRoutine setter = nullptr;
  TSetRealRoutine real = nullptr;
};
extern RealWrite g_RealWrites[kFieldReadCapacity];
inline bool OwnRealWrite(CInstance* self, const LinkSymbol& s, const RValue& v) {
  const uint32_t id = static_cast<uint32_t>(s.id);
  if (id >= kFieldReadCapacity) return false;  // alone first, as in OwnFieldRead
  if (self == nullptr || !IsReal(v)) return false;
  const RealWrite& w = g_RealWrites[id];
  if (w.real == nullptr || static_cast<int32_t>(id) >= g_InstanceBuiltinCount ||
      g_BuiltinVariables[id].setter != w.setter ||
      reinterpret_cast<const ZRObjectBase*>(self)->m_objectKind != OBJECT_KIND_INSTANCE || !ObjectGC_IsMainThread())
    return false;
  w.real(self, v.val);
  return true;
}
// The stock getter of view_camera when the link bound the table, and its typed
// form: while the table still holds that getter, view_camera[i] is read as the
// number the typed form gives.
struct ViewNumberRead {
  TGetVarRoutine getter = nullptr;
  TViewNumberRoutine view = nullptr;
};
extern ViewNumberRead g_ViewCameraRead;
// An instance built-in of an instance read from the record as its getter reads
// it (a reference of a whole-number field, the blend, a flag, the image index),
// while the table holds the getter the link found: true with *out (undefined
// before) what the getter gives; false, nothing read, otherwise.
// (OwnFormReadOf: the same of an id below kFieldReadCapacity and a self.)
bool OwnFormReadOf(CInstance* self, uint32_t id, RValue* out);
inline bool OwnFormRead(CInstance* self, const LinkSymbol& s, RValue* out) {
  const uint32_t id = static_cast<uint32_t>(s.id);
  if (id >= kFieldReadCapacity) return false;
  if (self == nullptr) return false;
  return OwnFormReadOf(self, id, out);
}
// The script errors of a read that found nothing; the value is undefined.
Value OwnNotSet(CInstance* self, const LinkSymbol& s, int32_t index);
// The instance a write through the target reaches when the target is an instance
// id (a number, bool or reference, as the write takes it) of an instance not
// destroyed; null for every other target.
CInstance* WriteInstanceOf(const RValue& target);
Value GlobalNotSet(const LinkSymbol& s);
// A built-in global by its getter (self as the getter's instance).
inline Value ReadBuiltinGlobal(TGetVarRoutine getter, const LinkSymbol& s, int32_t index) {
  Value r;
  r.v.v64 = 0, r.v.flags = 0, r.v.kind = VALUE_UNSET;
  if (!getter(g_Context.self, index, &r.v) || RValue_Kind(r.v) == VALUE_UNSET) r = GlobalNotSet(s);
  return r;
}
// An instance's built-in variable by its getter.
inline Value ReadBuiltinOwn(TGetVarRoutine getter, CInstance* self, const LinkSymbol& s) {
  Value r;
  if (!getter(self, VARIABLE_NO_INDEX, &r.v) || r.Kind() == VALUE_UNSET) r = OwnNotSet(self, s, VARIABLE_NO_INDEX);
  return r;
}
Value ReadGlobal(const LinkSymbol& s, int32_t index);
void WriteGlobal(const LinkSymbol& s, int32_t index, const Value& value);
Value ReadOwn(CInstance* self, const LinkSymbol& s, int32_t index);
void WriteOwn(CInstance* self, const LinkSymbol& s, int32_t index, const Value& value);
Value ReadTarget(const Value& target, const LinkSymbol& s, int32_t index);
void WriteTarget(const Value& target, const LinkSymbol& s, int32_t index, const Value& value);
}  // namespace detail

// The reading, assignment and compound assignment that every variable place
// shares; Place supplies get() and set(), and may supply NumberCell(), the cell
// both read and write a number through when the variable holds a number (null
// when they take another path), with WriteNumber, that write.
template <class Place>
struct Assignable {
  [[gnu::always_inline]] operator Value() const { return self().get(); }
  explicit operator bool() const { return self().get().Truth(); }
  Value operator-() const { return -self().get(); }
  [[gnu::always_inline]] const Place& operator+=(const Value& r) const { return Apply(r, &Value::operator+=); }
  [[gnu::always_inline]] const Place& operator-=(const Value& r) const { return Apply(r, &Value::operator-=); }
  [[gnu::always_inline]] const Place& operator*=(const Value& r) const { return Apply(r, &Value::operator*=); }
  [[gnu::always_inline]] const Place& operator/=(const Value& r) const { return Apply(r, &Value::operator/=); }
  const Place& operator%=(const Value& r) const { return Apply(r, &Value::operator%=); }
  const Place& operator++() const {
    Value v = self().get();
    ++v;
    self().set(v);
    return self();
  }
  const Place& operator--() const {
    Value v = self().get();
    --v;
    self().set(v);
    return self();
  }
  // Members and elements of what the place holds (read).
  template <class Key>
  Value at(const Key& key) const {
    return self().get()[key];
  }

 private:
  const Place& self() const { return static_cast<const Place&>(*this); }
  // A number combined with a variable that holds one: the cell is found once
  // for the read and the write (an operation on two numbers runs nothing that
  // could move it); a result that is no number is written by set().
  [[gnu::always_inline]] const Place& Apply(const Value& r, Value& (Value::*op)(const Value&)) const {
    if constexpr (requires(const Place& p) { p.NumberCell(); }) {
      if (detail::HoldsNumber(r.v)) {
        if (RValue* cell = self().NumberCell()) {
          Value v = Value::OfNumeric(*cell);
          (v.*op)(r);
          if (detail::HoldsNumber(v.v))
            Place::WriteNumber(cell, v.v);
          else
            self().set(v);
          return self();
        }
      }
    }
    Value v = self().get();
    (v.*op)(r);
    self().set(v);
    return self();
  }
};

// global.NAME[index]
struct GlobalElement : Assignable<GlobalElement> {
  const LinkSymbol* symbol;
  int32_t index;
  Value get() const {
    if (TGetVarRoutine getter = detail::GlobalBuiltinGetter(*symbol))
      return detail::ReadBuiltinGlobal(getter, *symbol, index);
    return detail::ReadGlobal(*symbol, index);
  }
  void set(const Value& v) const { detail::WriteGlobal(*symbol, index, v); }
  const GlobalElement& operator=(const Value& v) const { return set(v), *this; }
  const GlobalElement& operator=(const GlobalElement& o) const { return set(o.get()), *this; }
  template <class Key>
  Value operator[](const Key& key) const {
    return get()[key];
  }
};

// global.NAME
struct GlobalName : Assignable<GlobalName> {
  const LinkSymbol* symbol;
  constexpr explicit GlobalName(const LinkSymbol* s) : symbol(s) {}
  // A copy names the same variable (the assignment below writes the value instead).
  constexpr GlobalName(const GlobalName&) = default;
  // The read fills in the caller's value (its kind alone written first), so
  // that the read of a number saves no register and the rest is a jump.
  [[gnu::always_inline]] Value get() const {
    Value r(Value::Unwritten{});
    ReadInto(&r.v);
    return r;
  }
  // A global that holds a number is copied out here, every other read by
  // ReadRest (kept apart as VarName's rest is).
  [[gnu::noinline]] void ReadInto(RValue* out) const {
    if (const RValue* cell = detail::GlobalNumberCell(*symbol)) {
      *out = *cell;
      return;
    }
    ReadRest(out);
  }
  [[gnu::noinline]] void ReadRest(RValue* out) const { *out = GetRest().Release(); }
  Value GetRest() const {
    if (TGetVarRoutine getter = detail::GlobalBuiltinGetter(*symbol))
      return detail::ReadBuiltinGlobal(getter, *symbol, VARIABLE_NO_INDEX);
    return detail::ReadGlobal(*symbol, VARIABLE_NO_INDEX);
  }
  void set(const Value& v) const {
    if (detail::HoldsNumber(v.v)) {
      if (RValue* cell = detail::GlobalNumberCell(*symbol)) return WriteNumber(cell, v.v);
    }
    detail::WriteGlobal(*symbol, VARIABLE_NO_INDEX, v);
  }
  // A number over the number the global holds.
  static void WriteNumber(RValue* cell, const RValue& v) {
    const uint32_t flags = cell->flags;  // the global's declaration flags stay
    *cell = v;
    cell->flags = flags;
  }
  RValue* NumberCell() const { return FindNumberCell(); }
  [[gnu::noinline]] RValue* FindNumberCell() const { return detail::GlobalNumberCell(*symbol); }
  const GlobalName& operator=(const Value& v) const { return set(v), *this; }
  const GlobalName& operator=(const GlobalName& o) const { return set(o.get()), *this; }
  // The global as a plain number: a global that holds a value of kind real;
  // false (nothing read) when the read takes another path.
  bool ReadNumber(double* out) const {
    // A kind of real (flags and all) is one of the numeric kinds.
    const RValue* cell = detail::GlobalCell(*symbol);
    if (cell == nullptr || cell->kind != VALUE_REAL) return false;
    *out = cell->val;
    return true;
  }
  GlobalElement operator[](int32_t index) const { return GlobalElement{{}, symbol, index}; }
  GlobalElement operator[](const Value& index) const { return GlobalElement{{}, symbol, index.Int()}; }
};

// target.NAME[index] (target: an instance, object, instance id or struct)
struct TargetVariable : Assignable<TargetVariable> {
  const LinkSymbol* symbol;
  Value target;
  int32_t index = VARIABLE_NO_INDEX;
  Value get() const { return detail::ReadTarget(target, *symbol, index); }
  void set(const Value& v) const { detail::WriteTarget(target, *symbol, index, v); }
  const TargetVariable& operator=(const Value& v) const { return set(v), *this; }
  const TargetVariable& operator=(const TargetVariable& o) const { return set(o.get()), *this; }
  TargetVariable operator[](const Value& i) const { return TargetVariable{{}, symbol, target, i.Int()}; }
};

// self.NAME[index]
struct OwnElement : Assignable<OwnElement> {
  const LinkSymbol* symbol;
  int32_t index;
  Value get() const { return detail::ReadOwn(Self(), *symbol, index); }
  void set(const Value& v) const { detail::WriteOwn(Self(), *symbol, index, v); }
  const OwnElement& operator=(const Value& v) const { return set(v), *this; }
  const OwnElement& operator=(const OwnElement& o) const { return set(o.get()), *this; }
  template <class Key>
  Value operator[](const Key& key) const {
    return get()[key];
  }
};

// self.NAME (the running instance's own or built-in variable); NAME.of(target)
// names the same variable of another instance, object or struct.
struct VarName : Assignable<VarName> {
  const LinkSymbol* symbol;
  constexpr explicit VarName(const LinkSymbol* s) : symbol(s) {}
  // A built-in read as its record's field is the number here; every other
  // read fills in the caller's value (its kind alone written first) by
  // ReadOther, so that its read of a number saves no register.
  [[gnu::always_inline]] Value get() const {
    Value r(Value::Unwritten{});
    if (detail::OwnFieldRead(Self(), *symbol, &r.v.val)) {
      r.v.flags = 0;
      r.v.kind = VALUE_REAL;
    } else {
      ReadOther(&r.v);
    }
    return r;
  }
  Value GetOther() const {
    Value r(Value::Unwritten{});
    ReadOther(&r.v);
    return r;
  }
  // A member that holds a number is copied out here; any other member the
  // instance holds by ReadMember, with the cell found here; every other read
  // (built-ins, no self) is ReadRest's. Both kept apart so that this path
  // saves no registers and calls nothing.
  [[gnu::noinline]] void ReadOther(RValue* out) const {
    CInstance* self = Self();
    if (self != nullptr && symbol->id >= VARIABLE_SLOT_BASE) {
      const RValue* cell = reinterpret_cast<const ZRObjectBase*>(self)->FindMemberInMap(symbol->id);
      if (cell != nullptr && detail::HoldsNumber(*cell)) {
        *out = *cell;
        return;
      }
      return ReadMember(cell, out);
    }
    return ReadRest(out);
  }
  // GetMember's and GetRest's values laid in *out.
  [[gnu::noinline]] void ReadMember(const RValue* cell, RValue* out) const;
  [[gnu::noinline]] void ReadRest(RValue* out) const;
  // The member's read given its cell in self's own map (null for none): a copy
  // of a cell that is set and holds no array and no accessor, as the variable
  // layer's read copies it; the layer's read for the rest.
  Value GetMember(const RValue* cell) const;
  // A built-in by the form of its getter (what it gives read from the record
  // itself) or by its getter; without self, the variable layer's read.
  Value GetRest() const;
  [[gnu::always_inline]] void set(const Value& v) const {
    if (!detail::OwnRealWrite(Self(), *symbol, v.v)) SetOther(v);
  }
  // A number over a member that holds a number is written here, every other
  // write by SetRest (kept apart as GetOther's rest is).
  [[gnu::noinline]] void SetOther(const Value& v) const {
    if (detail::HoldsNumber(v.v)) {
      if (RValue* cell = detail::OwnNumberCell(Self(), *symbol)) return WriteNumber(cell, v.v);
    }
    SetRest(v);
  }
  // What the assignment does for a number over a number.
  static void WriteNumber(RValue* cell, const RValue& v) { *cell = v; }
  // (The built-ins, read and written by their fields and setters, are out at
  // the test of the id.)
  RValue* NumberCell() const { return symbol->id >= VARIABLE_SLOT_BASE ? FindNumberCell() : nullptr; }
  [[gnu::noinline]] RValue* FindNumberCell() const { return detail::OwnNumberCell(Self(), *symbol); }
  [[gnu::noinline]] void SetRest(const Value& v) const {
    CInstance* self = Self();
    if (ObjectGC_IsMainThread()) {
      if (TSetVarRoutine setter = detail::OwnBuiltinSetter(self, *symbol)) {
        setter(self, VARIABLE_NO_INDEX, const_cast<RValue*>(v.get()));
        return;
      }
    }
    detail::WriteOwn(self, *symbol, VARIABLE_NO_INDEX, v);
  }
  const VarName& operator=(const Value& v) const { return set(v), *this; }
  const VarName& operator=(const VarName& o) const { return set(o.get()), *this; }
  OwnElement operator[](int32_t index) const { return OwnElement{{}, symbol, index}; }
  OwnElement operator[](const Value& index) const { return OwnElement{{}, symbol, index.Int()}; }
  TargetVariable of(const Value& target) const { return TargetVariable{{}, symbol, target}; }
  // The number of an instance built-in read as its record's field (see get()),
  // false when the read takes another path.
  bool ReadField(double* out) const { return detail::OwnFieldRead(Self(), *symbol, out); }
  // The running instance's variable as a plain number: a built-in read as its
  // record's field, or an own member that holds a value of kind real; false
  // (nothing read) when the read takes another path.
  bool ReadNumber(double* out) const {
    if (detail::OwnFieldRead(Self(), *symbol, out)) return true;
    const RValue* cell = detail::OwnNumberCell(Self(), *symbol);
    if (cell == nullptr || cell->kind != VALUE_REAL) return false;
    *out = cell->val;
    return true;
  }
  // Whether the running instance has the variable (variable_instance_exists).
  bool exists() const;
};

// The running instance's speed and then its direction written, the motion
// components (hspeed, vspeed) computed once: what the two writes leave, with
// one turn of the trigonometry fewer.
void SetSpeedAndDirection(const Value& speed, const Value& direction);
namespace detail {
bool SetSpeedAndDirectionReal(double speed, double direction);
// The same of an instance known to be one, on the main thread: false, nothing
// written, for a direction that is no finite number.
bool SetSpeedAndDirectionOfInstance(CInstance* self, double speed, double direction);
void SetSpeedAndDirectionAsWrites(Number speed, Number direction);  // the two writes
}  // namespace detail
inline void SetSpeedAndDirection(Number speed, Number direction) {
  if (!detail::SetSpeedAndDirectionReal(speed.d, direction.d)) detail::SetSpeedAndDirectionAsWrites(speed, direction);
}

// Instance built-ins of the running instance read as their record's fields and
// written by the typed forms of their setters, with the checks that each read
// and write makes (VarName::ReadField, the typed write of a plain number) made
// once for all of them: Bind is true when self is an instance, on the main
// thread, and every variable given reads as its field and, if `written` marks
// it, is written by its setter's typed form (the table still holding the
// getters and setters the link bound). Then Read(i) is the number the i-th
// variable's read gives and Write(i, d) what its write of the number d does.
// Nothing that game code runs changes the table, so the binding holds while the
// code that made it runs (it does not outlive that code).
template <size_t N>
class OwnRecord {
 public:
  [[gnu::always_inline]] bool Bind(const VarName* const (&names)[N], uint32_t written) {
    self_ = Self();
    const auto* object = reinterpret_cast<const ZRObjectBase*>(self_);
    if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE || !ObjectGC_IsMainThread()) return false;
    // The binding last made for these names (main thread only): while the link
    // is the same and the table holds the same getters and setters under the
    // same ids, what it found from them is found again. The link gives the
    // names their ids before it counts a new binding of the table, so within
    // one count the ids kept are the names' ids. While the table has not been
    // written since, it holds what it held; after a write (a test may stand in
    // for any entry between two events) the getters and setters are compared
    // all at once.
    Binding* kept = KeptFor(names, written);
    if (kept != nullptr && kept->link == detail::g_LinkGeneration) {
      if (__builtin_expect(kept->table == g_BuiltinTableWrites, 1)) {
        binding_ = kept;
        return true;
      }
      uintptr_t differs = 0;
#pragma GCC unroll 32
      for (size_t i = 0; i < N; ++i) {
        const BuiltinVariable& entry = *kept->entries[i];
        differs |= reinterpret_cast<uintptr_t>(entry.getter) ^ reinterpret_cast<uintptr_t>(kept->getters[i]);
        if ((written >> i & 1u) != 0)
          differs |= reinterpret_cast<uintptr_t>(entry.setter) ^ reinterpret_cast<uintptr_t>(kept->setters[i]);
      }
      if (differs == 0) {
        kept->table = g_BuiltinTableWrites;
        binding_ = kept;
        return true;
      }
    }
    Binding found;
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) {
      const uint32_t id = static_cast<uint32_t>(names[i]->symbol->id);
      if (id >= detail::kFieldReadCapacity) return false;
      const detail::FieldRead& f = detail::g_FieldReads[id];
      if (f.getter == nullptr || g_BuiltinVariables[id].getter != f.getter) return false;
      found.entries[i] = &g_BuiltinVariables[id];
      found.getters[i] = f.getter;
      found.offsets[i] = f.offset;
      if ((written >> i & 1u) == 0) continue;
      const detail::RealWrite& w = detail::g_RealWrites[id];
      if (w.real == nullptr || static_cast<int32_t>(id) >= g_InstanceBuiltinCount ||
          g_BuiltinVariables[id].setter != w.setter)
        return false;
      found.setters[i] = w.setter;
      found.writes[i] = w.real;
    }
    found.names = names;
    found.written = written;
    found.link = detail::g_LinkGeneration;
    found.table = g_BuiltinTableWrites;
    if (kept != nullptr) {
      *kept = found;
      binding_ = kept;
    } else {
      binding_ = new (own_.bytes) Binding(found);  // no place kept for these names: the record holds its own
    }
    return true;
  }
  double Read(size_t i) const { return FieldOf(self_, i); }
  // The i-th variable of another instance as its read there gives it: the same
  // getter reads the same field of every instance's record. False, nothing
  // read, for a null or anything that is no instance.
  bool ReadOf(const CInstance* other, size_t i, double* out) const {
    const auto* object = reinterpret_cast<const ZRObjectBase*>(other);
    if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE) return false;
    *out = FieldOf(other, i);
    return true;
  }
  void Write(size_t i, double d) const { binding_->writes[i](self_, d); }
  // The typed setter form Write(i, d) calls (one the link bound).
  TSetRealRoutine Writer(size_t i) const { return binding_->writes[i]; }
  CInstance* self() const { return self_; }
  // The instance's own member cell when it holds a value of kind real (flags
  // and all), else null.
  RValue* RealCell(const LinkSymbol& s) const {
    if (s.id < VARIABLE_SLOT_BASE) return nullptr;
    RValue* cell = reinterpret_cast<ZRObjectBase*>(self_)->FindMemberInMap(s.id);
    return cell != nullptr && cell->kind == VALUE_REAL ? cell : nullptr;
  }
  // SetSpeedAndDirection of the record's instance (self, which Bind found an
  // instance on the main thread).
  void SetSpeedAndDirection(Number speed, Number direction) const {
    if (!detail::SetSpeedAndDirectionOfInstance(self_, speed.d, direction.d))
      detail::SetSpeedAndDirectionAsWrites(speed, direction);
  }

 private:
  struct Binding {
    const VarName* const* names = nullptr;
    uint32_t written = 0;
    uint64_t link = 0;
    uint64_t table = 0;  // the count of the table's writes it was checked at
    const BuiltinVariable* entries[N] = {};  // the table's entries of the names' ids
    TGetVarRoutine getters[N] = {};
    TSetVarRoutine setters[N] = {};
    int32_t offsets[N] = {};
    TSetRealRoutine writes[N] = {};
  };
  // The place kept for a list of names and the ones of them written: each
  // place, once taken, belongs to its list for good, so a record may point at it
  // while an event run inside its own binds other lists (it binds its own list
  // only to what it found already, as nothing game code runs changes the
  // table). Null when every place is another list's.
  static Binding* KeptFor(const VarName* const* names, uint32_t written) {
    static Binding places[kPlaces];
    for (Binding& b : places) {
      if (b.names == names && b.written == written) return &b;
      if (b.names == nullptr) {
        b.names = names;
        b.written = written;
        b.link = ~uint64_t{0};  // taken, not yet bound
        return &b;
      }
    }
    return nullptr;
  }
  static constexpr size_t kPlaces = 8;
  double FieldOf(const CInstance* instance, size_t i) const {
    return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(instance) + binding_->offsets[i]);
  }
  CInstance* self_ = nullptr;
  const Binding* binding_ = nullptr;
  struct {
    alignas(Binding) unsigned char bytes[sizeof(Binding)];
  } own_;  // left as it is until used
};


// Every name of variables.inc, both as a global and as an own variable.
namespace global {
#define GAME_VARIABLE(identifier, name) inline constexpr GlobalName identifier{&kvlv_##identifier};
#define GAME_BUILTIN_VARIABLE(identifier, name) inline constexpr GlobalName identifier{&kvlv_##identifier};
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE
}  // namespace global
namespace var {
#define GAME_VARIABLE(identifier, name) inline constexpr VarName identifier{&kvlv_##identifier};
#define GAME_BUILTIN_VARIABLE(identifier, name) inline constexpr VarName identifier{&kvlv_##identifier};
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE
}  // namespace var

// ---------------------------------------------------------------- asset indices

#define GAME_ASSET(kind, index, identifier) inline constexpr int32_t identifier = index;
#include "game/link/assets.inc"
#undef GAME_ASSET

// ---------------------------------------------------------------- calls

// One tag type per built-in of functions.inc: the direct and laid forms below
// are found by it.
namespace detail::directs {
#define GAME_FUNCTION(identifier, name) struct identifier {};
#include "game/link/functions.inc"
#undef GAME_FUNCTION
}  // namespace detail::directs

namespace detail {

// One argument of a call: a value passed as it is, or a temporary made from a
// number, bool, text or variable place (released after the call).
inline void Put(RValue& slot, RValue*& at, const Value& a) { at = const_cast<RValue*>(a.get()); }
inline void Put(RValue& slot, RValue*& at, const RValue& a) { at = const_cast<RValue*>(&a); }
inline void Put(RValue& slot, RValue*& at, double d) { RValue_FromReal(&slot, d), at = &slot; }
inline void Put(RValue& slot, RValue*& at, Number n) { RValue_FromReal(&slot, n.d), at = &slot; }
inline void Put(RValue& slot, RValue*& at, float d) { RValue_FromReal(&slot, d), at = &slot; }
inline void Put(RValue& slot, RValue*& at, int i) { RValue_FromReal(&slot, i), at = &slot; }
inline void Put(RValue& slot, RValue*& at, int64_t i) { RValue_FromReal(&slot, static_cast<double>(i)), at = &slot; }
inline void Put(RValue& slot, RValue*& at, bool b) { RValue_FromBool(&slot, b ? 1 : 0), at = &slot; }
inline void Put(RValue& slot, RValue*& at, const char* t) { RValue_SetStringCopy(&slot, t ? t : ""), at = &slot; }
inline void Put(RValue& slot, RValue*& at, const std::string& t) { RValue_SetStringCopy(&slot, t.c_str()), at = &slot; }
template <class Place>
  requires requires(const Place& p) { p.get(); }
void Put(RValue& slot, RValue*& at, const Place& place) {
  slot = place.get().Release();
  at = &slot;
}

// Calls the built-in, script or extension function that a link symbol names.
void CallSymbol(const LinkSymbol& f, int argc, RValue** args, RValue* result);
void CallCompiled(ScriptFn script, int argc, RValue** args, RValue* result);
void CallMethodValue(const Value& callee, int argc, RValue** args, RValue* result);

template <class Target, class... A>
Value Invoke(void (*call)(Target, int, RValue**, RValue*), Target target, const A&... a) {
  constexpr size_t n = sizeof...(A);
  RValue slots[n > 0 ? n : 1];
  RValue* at[n > 0 ? n : 1];
  for (RValue& s : slots) RValue_SetUndefined(&s);
  struct Release {
    RValue* s;
    ~Release() {
      for (size_t i = 0; i < n; ++i) RValue_Free(&s[i]);
    }
  } release{slots};
  size_t i = 0;
  ((Put(slots[i], at[i], a), ++i), ...);
  Value result;
  call(target, static_cast<int>(n), at, &result.v);
  return result;
}

// The arguments of a built-in as the runner hands them over: one contiguous
// array of bit copies (the callee takes no reference), and the temporaries made
// for numbers, texts and places, released after the call.
inline void Lay(RValue&, RValue& at, const Value& a) { at = *a.get(); }
inline void Lay(RValue&, RValue& at, const RValue& a) { at = a; }
inline void LayNumber(RValue& at, double d, uint32_t kind) {
  at.val = d;
  at.flags = 0;
  at.kind = kind;
}
inline void Lay(RValue&, RValue& at, double d) { LayNumber(at, d, VALUE_REAL); }
inline void Lay(RValue&, RValue& at, Number n) { LayNumber(at, n.d, VALUE_REAL); }
inline void Lay(RValue&, RValue& at, float d) { LayNumber(at, d, VALUE_REAL); }
inline void Lay(RValue&, RValue& at, int i) { LayNumber(at, i, VALUE_REAL); }
inline void Lay(RValue&, RValue& at, int64_t i) { LayNumber(at, static_cast<double>(i), VALUE_REAL); }
inline void Lay(RValue&, RValue& at, bool b) { LayNumber(at, b ? 1.0 : 0.0, VALUE_BOOL); }
inline void Lay(RValue& slot, RValue& at, const char* t) { RValue_SetStringCopy(&slot, t ? t : ""), at = slot; }
inline void Lay(RValue& slot, RValue& at, const std::string& t) { RValue_SetStringCopy(&slot, t.c_str()), at = slot; }
template <class Place>
  requires requires(const Place& p) { p.get(); }
void Lay(RValue& slot, RValue& at, const Place& place) {
  slot = place.get().Release();
  at = slot;
}
// An own built-in read as its record's field is laid as the number itself (the
// slot left undefined: nothing to release).
[[gnu::always_inline]] inline void Lay(RValue& slot, RValue& at, const VarName& name) {
  double field;
  if (OwnFieldRead(Self(), *name.symbol, &field)) return LayNumber(at, field, VALUE_REAL);
  name.ReadOther(&slot);
  at = slot;
}

// Calls a built-in of the table with its arguments laid out, as the runner's
// call of a built-in by index does (the built-in the running one while it runs,
// also while a script error unwinds); false (nothing called) for a symbol that
// names no built-in of the table.
[[gnu::always_inline]] inline bool CallBuiltinDirect(int32_t index, int argc, RValue* values, RValue* result) {
  if (index < 0 || index >= g_BuiltinCount) return false;
  BuiltinFunction* record = &g_BuiltinFunctions[index];
  if (record->function == nullptr) return false;
  struct Current {
    BuiltinFunction* saved;
    ~Current() { g_pCurrentFunction = saved; }
  } current{g_pCurrentFunction};
  g_pCurrentFunction = record;
  record->function(*result, g_Context.self, g_Context.other, argc, values);
  return true;
}

// The arguments laid out as bit copies of what the code holds: a value, a
// runtime value or a number makes no temporary, so it needs no slot to release.
template <class T>
inline constexpr bool kLaidInPlace =
    std::same_as<T, Value> || std::same_as<T, RValue> || std::same_as<T, Number> || std::is_arithmetic_v<T>;

// draw_sprite_ext's work once its numbers are read: the sprite a reference or a
// number inside the sprite table names (false, nothing drawn, for any other, an
// empty slot, or a test standing in for the built-in).
bool DrawSpriteExtNumbers(const RValue& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha);
// A laid argument as the float reader takes it in line: a number or bool as it
// is. What the code held as a number or bool was laid as one, so it needs no look.
template <class T>
[[gnu::always_inline]] inline bool LaidFloatOf(const RValue& r, float* out) {
  if constexpr (!(std::same_as<T, Number> || std::is_arithmetic_v<T>)) {
    const uint32_t kind = r.kind & KIND_MASK;
    if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
  }
  *out = static_cast<float>(r.val);
  return true;
}
// A laid colour: a number (no bool) inside the int range.
template <class T>
[[gnu::always_inline]] inline bool LaidColourOf(const RValue& r, uint32_t* out) {
  if constexpr (std::same_as<T, bool>) {
    return false;
  } else {
    if constexpr (!(std::same_as<T, Number> || std::is_arithmetic_v<T>))
      if ((r.kind & KIND_MASK) != VALUE_REAL) return false;
    if (!(r.val > -2147483648.0 && r.val < 2147483648.0)) return false;
    *out = static_cast<uint32_t>(static_cast<int32_t>(r.val));
    return true;
  }
}
// draw_sprite_ext on its laid arguments, each read by what the code held there.
template <class S, class F, class X, class Y, class XS, class YS, class R, class C, class A>
[[gnu::always_inline]] inline bool DrawSpriteExtLaidAs(const RValue* v) {
  float frame, x, y, xs, ys, angle, alpha;
  uint32_t colour;
  return LaidFloatOf<F>(v[1], &frame) && LaidFloatOf<X>(v[2], &x) && LaidFloatOf<Y>(v[3], &y) &&
         LaidFloatOf<XS>(v[4], &xs) && LaidFloatOf<YS>(v[5], &ys) && LaidFloatOf<R>(v[6], &angle) &&
         LaidColourOf<C>(v[7], &colour) && LaidFloatOf<A>(v[8], &alpha) &&
         DrawSpriteExtNumbers(v[0], frame, x, y, xs, ys, angle, colour, alpha);
}
// The built-ins with a laid form: the work of the built-in done on its
// arguments as laid out for the table, true when done (the result left as the
// built-in leaves it), false, with nothing done, when the call is the table's
// (an argument its readers would convert or refuse, a test standing in for the
// built-in): draw_sprite_ext of plain numbers and a sprite reference.
template <class... A, class Tag>
inline bool LaidForm(Tag, const RValue*) {
  return false;
}
template <class... A>
  requires(sizeof...(A) == 9)
inline bool LaidForm(directs::draw_sprite_ext, const RValue* values) {
  return DrawSpriteExtLaidAs<A...>(values);
}
// A built-in by its link symbol (Tag: its tag type, whose laid form is tried
// before the table's function).
template <class Tag = void, class... A>
Value InvokeBuiltin(const LinkSymbol& f, const A&... a) {
  if (f.id < 0 || f.id >= g_BuiltinCount) return Invoke<const LinkSymbol&>(&CallSymbol, f, a...);
  constexpr size_t n = sizeof...(A);
  static constexpr bool temporary[n > 0 ? n : 1] = {!kLaidInPlace<A>...};
  RValue slots[n > 0 ? n : 1];
  RValue values[n > 0 ? n : 1];
#pragma GCC unroll 16
  for (size_t k = 0; k < n; ++k)
    if (temporary[k]) RValue_SetUndefined(&slots[k]);
  struct Release {
    RValue* s;
    ~Release() {
#pragma GCC unroll 16
      for (size_t k = 0; k < n; ++k)
        if (temporary[k] && RValue_IsCountedKind(s[k].kind)) RValue_Free(&s[k]);
    }
  } release{slots};
  size_t i = 0;
  ((Lay(slots[i], values[i], a), ++i), ...);
  Value result;
  if constexpr (!std::same_as<Tag, void>) {
    if (LaidForm<A...>(Tag{}, values)) return result;
  }
  if (!CallBuiltinDirect(f.id, static_cast<int>(n), values, &result.v)) {
    RValue* at[n > 0 ? n : 1];
    for (size_t k = 0; k < n; ++k) at[k] = &values[k];
    CallSymbol(f, static_cast<int>(n), at, &result.v);
  }
  return result;
}

}  // namespace detail

// The direct forms: the busiest pure built-ins (maths, the seeded random draws,
// the camera's view getters). Each takes its arguments as the built-in's
// argument readers would (a number or bool as it is, truncated for the whole
// number ones, single precision for the geometry) and returns false, leaving
// the call to the table, for any argument those readers would convert or
// refuse; with plain numbers the built-ins raise no error, so the result is
// the same and only the call is saved.
namespace detail {
bool CameraViewField(int32_t camera, int32_t field, double* out);  // false: no such field
// The calls of the built-ins' own typed forms (Direct_draw_set_colour,
// Direct_gpu_set_fog, Sprite_DrawExt...) behind the direct forms below. Each
// returns false, doing nothing, when the built-in table no longer holds the
// function the link found there for that built-in (a test stands in for it to
// record the calls): the call then goes through the table.
bool DrawSetColour(uint32_t colour);
bool DrawGetColour(double* out);
bool DrawSetAlpha(float alpha);
bool DrawGetAlpha(double* out);
bool DrawLine(float x1, float y1, float x2, float y2);
bool DrawCircle(float x, float y, float r, bool outline);
bool DrawVertex(float x, float y);
bool DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
bool DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
bool SetFog(int32_t enable, int32_t colour, float start, float end);
bool SetTexFilter(bool on);
// display_get_gui_width and display_get_gui_height: the size of the GUI layer.
bool GuiWidth(double* out);
bool GuiHeight(double* out);
// Many lines, circles or primitive vertices at points kept as x, y pairs of
// doubles: the same as, for each point, draw_set_colour(colour) and draw_line
// from the point before (the first from x0, y0), draw_set_colour(colour) and
// draw_circle(x, y, r, outline) at it, or draw_vertex at it, with those numbers
// (the colour set once: setting the same colour again changes nothing). False,
// drawing nothing, when a built-in is not the linked one or a number is no
// plain number: the caller then makes the calls one by one.
bool DrawLinePath(const Value& colour, const Value& x0, const Value& y0, const double* xy, size_t points);
bool DrawCircles(const Value& colour, const double* xy, size_t points, const Value& r, bool outline);
bool DrawVertices(const double* xy, size_t points);
bool ColourFunctionsAsLinked();  // make_colour_rgb and colour_get_red, _green, _blue
// instance_exists of an instance, object or special id as its built-in reads it.
bool InstanceExists(int32_t target, bool* out);
// The instance that a read of a variable through an object index reaches
// (object.NAME: the first live instance of the object or its children, as
// instance_exists and with() find them); null for none or for what is no
// object index.
CInstance* FirstOfObject(int32_t object);
// instance_exists(object) and FirstOfObject(object) found in one walk: true,
// with *first the instance (null when none exists), while the table holds the
// linked instance_exists and object is an object index; else false, *first
// untouched.
bool ObjectExistsAsLinked(int32_t object, CInstance** first);
// event_user's run of user event n of the code's self, with the code's other,
// event_user the running built-in while the event runs.
bool EventUser(int32_t n);
}  // namespace detail
namespace detail::directs {
template <class T>
concept Plain = std::same_as<T, Value> || std::same_as<T, Number> || std::is_arithmetic_v<T>;
template <Plain T>
inline bool Real(const T& a, double* out) {
  if constexpr (std::same_as<T, Value>) {
    const uint32_t kind = a.v.kind & KIND_MASK;
    if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
    *out = a.v.val;
  } else if constexpr (std::same_as<T, Number>) {
    *out = a.d;
  } else {
    *out = static_cast<double>(a);  // laid out for the table as a real, too
  }
  return true;
}
template <Plain T>
inline bool Int64(const T& a, int64_t* out) {
  double d;
  if (!Real(a, &d)) return false;
  *out = Real_TruncInt64(d);
  return true;
}
// A whole number as the int reader takes a number: the low 32 bits of the
// truncation.
template <Plain T>
inline bool Int32(const T& a, int32_t* out) {
  int64_t i;
  if (!Int64(a, &i)) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
  return true;
}
template <Plain T>
inline bool Float(const T& a, float* out) {
  double d;
  if (!Real(a, &d)) return false;
  *out = static_cast<float>(d);
  return true;
}
inline bool Result(Value* out, double d) {
  *out = Value(d);
  return true;
}

#define KVL_DIRECT_REAL1(name, fn)                              \
  template <Plain X>                                            \
  bool DirectForm(name, Value* out, const X& a) {               \
    double x;                                                   \
    return Real(a, &x) && Result(out, fn(x));                   \
  }
KVL_DIRECT_REAL1(sin, Direct_sin)
KVL_DIRECT_REAL1(cos, Direct_cos)
KVL_DIRECT_REAL1(degtorad, Direct_degtorad)
KVL_DIRECT_REAL1(abs, Direct_abs)
KVL_DIRECT_REAL1(sign, Direct_sign)
KVL_DIRECT_REAL1(round, Direct_round)
KVL_DIRECT_REAL1(floor, Direct_floor)
KVL_DIRECT_REAL1(random, Direct_random)
#undef KVL_DIRECT_REAL1

template <Plain X, Plain Y>
bool DirectForm(random_range, Value* out, const X& a, const Y& b) {
  double x, y;
  return Real(a, &x) && Real(b, &y) && Result(out, Direct_random_range(x, y));
}
template <Plain X, Plain Y>
bool DirectForm(irandom_range, Value* out, const X& a, const Y& b) {
  int64_t x, y;
  return Int64(a, &x) && Int64(b, &y) && Result(out, Direct_irandom_range(x, y));
}
template <Plain X, Plain Y, Plain Z>
bool DirectForm(clamp, Value* out, const X& a, const Y& b, const Z& c) {
  double x, y, z;
  return Real(a, &x) && Real(b, &y) && Real(c, &z) && Result(out, Direct_clamp(x, y, z));
}
template <Plain X, Plain Y, Plain Z>
bool DirectForm(lerp, Value* out, const X& a, const Y& b, const Z& c) {
  double x, y, z;
  return Real(a, &x) && Real(b, &y) && Real(c, &z) && Result(out, Direct_lerp(x, y, z));
}

#define KVL_DIRECT_FLOAT2(name, fn)                                       \
  template <Plain X, Plain Y>                                             \
  bool DirectForm(name, Value* out, const X& a, const Y& b) {             \
    float x, y;                                                           \
    return Float(a, &x) && Float(b, &y) && Result(out, fn(x, y));         \
  }
KVL_DIRECT_FLOAT2(lengthdir_x, Direct_lengthdir_x)
KVL_DIRECT_FLOAT2(lengthdir_y, Direct_lengthdir_y)
#undef KVL_DIRECT_FLOAT2
#define KVL_DIRECT_FLOAT4(name, fn)                                                            \
  template <Plain X1, Plain Y1, Plain X2, Plain Y2>                                            \
  bool DirectForm(name, Value* out, const X1& a, const Y1& b, const X2& c, const Y2& d) {      \
    float x1, y1, x2, y2;                                                                      \
    return Float(a, &x1) && Float(b, &y1) && Float(c, &x2) && Float(d, &y2) &&                 \
           Result(out, fn(x1, y1, x2, y2));                                                    \
  }
KVL_DIRECT_FLOAT4(point_direction, Direct_point_direction)
KVL_DIRECT_FLOAT4(point_distance, Direct_point_distance)
#undef KVL_DIRECT_FLOAT4

// The camera getters by their typed forms (-1 for a camera that is gone).
#define KVL_DIRECT_CAMERA(name, field)                                               \
  template <Plain C>                                                                 \
  bool DirectForm(name, Value* out, const C& camera) {                               \
    int32_t id;                                                                      \
    double d;                                                                        \
    return Int32(camera, &id) && CameraViewField(id, field, &d) && Result(out, d);   \
  }
KVL_DIRECT_CAMERA(camera_get_view_x, 0)
KVL_DIRECT_CAMERA(camera_get_view_y, 1)
KVL_DIRECT_CAMERA(camera_get_view_width, 2)
KVL_DIRECT_CAMERA(camera_get_view_height, 3)
KVL_DIRECT_CAMERA(camera_get_view_angle, 4)
#undef KVL_DIRECT_CAMERA

// The draw state and the plain shapes drawn many times a frame (lines, circles,
// primitive vertices, colours), converted as their built-ins' readers convert;
// what is called is the built-in's own typed form (Direct_draw_line and the like).
template <Plain T>
inline bool Colour(const T& a, uint32_t* out) {
  int32_t i;
  if (!Int32(a, &i)) return false;
  *out = static_cast<uint32_t>(i);
  return true;
}
template <Plain T>
inline bool Flag(const T& a, bool* out) {
  if constexpr (std::same_as<T, Value>) {
    const uint32_t kind = a.v.kind & KIND_MASK;
    if (kind == VALUE_REAL)
      *out = a.v.val > 0.5;
    else if (kind == VALUE_BOOL)
      *out = a.v.val != 0.0;
    else
      return false;
  } else if constexpr (std::same_as<T, bool>) {
    *out = a;  // laid out as a bool
  } else if constexpr (std::same_as<T, Number>) {
    *out = a.d > 0.5;
  } else {
    *out = static_cast<double>(a) > 0.5;  // laid out as a real
  }
  return true;
}
inline bool Done(Value* out) {
  RValue_SetUndefined(&out->v);
  return true;
}
template <Plain C>
bool DirectForm(draw_set_colour, Value* out, const C& c) {
  uint32_t colour;
  return Colour(c, &colour) && DrawSetColour(colour) && Done(out);
}
inline bool DirectForm(draw_get_colour, Value* out) {
  double d;
  return DrawGetColour(&d) && Result(out, d);
}
template <Plain A>
bool DirectForm(draw_set_alpha, Value* out, const A& a) {
  float alpha;
  return Float(a, &alpha) && DrawSetAlpha(alpha) && Done(out);
}
inline bool DirectForm(draw_get_alpha, Value* out) {
  double d;
  return DrawGetAlpha(&d) && Result(out, d);
}
template <Plain R, Plain G, Plain B>
bool DirectForm(make_colour_rgb, Value* out, const R& r, const G& g, const B& b) {
  uint32_t red, green, blue;
  return Colour(r, &red) && Colour(g, &green) && Colour(b, &blue) && ColourFunctionsAsLinked() &&
         Result(out, Direct_make_colour_rgb(red, green, blue));
}
#define KVL_DIRECT_CHANNEL(name)                                                                \
  template <Plain C>                                                                            \
  bool DirectForm(name, Value* out, const C& c) {                                               \
    uint32_t colour;                                                                            \
    return Colour(c, &colour) && ColourFunctionsAsLinked() && Result(out, Direct_##name(colour)); \
  }
KVL_DIRECT_CHANNEL(colour_get_red)
KVL_DIRECT_CHANNEL(colour_get_green)
KVL_DIRECT_CHANNEL(colour_get_blue)
#undef KVL_DIRECT_CHANNEL
// An instance reference by its id (the low 32 bits), a number or bool cut
// towards zero.
template <Plain T>
bool DirectForm(instance_exists, Value* out, const T& a) {
  int32_t target;
  if constexpr (std::same_as<T, Value>) {
    const uint32_t kind = a.v.kind;
    if (kind == VALUE_REF)
      target = static_cast<int32_t>(a.v.v64 & 0xFFFFFFFF);
    else if (kind == VALUE_REAL || kind == VALUE_BOOL)
      target = static_cast<int32_t>(a.v.val);
    else
      return false;
  } else {
    double d;
    Real(a, &d);
    target = static_cast<int32_t>(d);  // laid out as a real
  }
  bool exists;
  return InstanceExists(target, &exists) && (*out = Value(exists), true);
}
// The user event of a number (its number read as the int reader reads it).
template <Plain N>
bool DirectForm(event_user, Value* out, const N& a) {
  int32_t n;
  return Int32(a, &n) && EventUser(n) && Done(out);
}
// The distance from the point to the bounding box of the code's self (0 when
// self is no instance), read as the built-in reads it.
template <Plain X, Plain Y>
bool DirectForm(distance_to_point, Value* out, const X& a, const Y& b) {
  double x, y;
  return Real(a, &x) && Real(b, &y) && Result(out, Motion_DistanceToPoint(Self(), x, y));
}
template <Plain X1, Plain Y1, Plain X2, Plain Y2>
bool DirectForm(draw_line, Value* out, const X1& a, const Y1& b, const X2& c, const Y2& d) {
  float x1, y1, x2, y2;
  return Float(a, &x1) && Float(b, &y1) && Float(c, &x2) && Float(d, &y2) && DrawLine(x1, y1, x2, y2) && Done(out);
}
template <Plain X, Plain Y, Plain R, Plain O>
bool DirectForm(draw_circle, Value* out, const X& a, const Y& b, const R& c, const O& d) {
  float x, y, r;
  bool outline;
  return Float(a, &x) && Float(b, &y) && Float(c, &r) && Flag(d, &outline) && DrawCircle(x, y, r, outline) &&
         Done(out);
}
template <Plain X, Plain Y>
bool DirectForm(draw_vertex, Value* out, const X& a, const Y& b) {
  float x, y;
  return Float(a, &x) && Float(b, &y) && DrawVertex(x, y) && Done(out);
}
// gpu_set_tex_filter of a number or bool, read as its bool reader reads it (a
// number above 0.5, a bool not 0), also from a global that holds one; the
// result is the built-in's -1.
template <class T>
  requires Plain<T> || std::same_as<T, GlobalName>
bool DirectForm(gpu_set_tex_filter, Value* out, const T& a) {
  bool on;
  if constexpr (std::same_as<T, GlobalName>) {
    const RValue* cell = GlobalCell(*a.symbol);
    if (cell == nullptr) return false;
    const uint32_t kind = RValue_Kind(*cell);
    if (kind == VALUE_REAL)
      on = cell->val > 0.5;
    else if (kind == VALUE_BOOL)
      on = cell->val != 0.0;
    else
      return false;
  } else if (!Flag(a, &on)) {
    return false;
  }
  return SetTexFilter(on) && Result(out, -1);
}
inline bool DirectForm(display_get_gui_width, Value* out) {
  double w;
  return GuiWidth(&w) && Result(out, w);
}
inline bool DirectForm(display_get_gui_height, Value* out) {
  double h;
  return GuiHeight(&h) && Result(out, h);
}
// gpu_set_fog of four numbers: the switch and the colour as whole numbers (the
// low 32 bits of the truncation, as Int32 reads them), the distances single
// precision; the result is the built-in's -1.
template <Plain E, Plain C, Plain S, Plain F>
bool DirectForm(gpu_set_fog, Value* out, const E& e, const C& c, const S& s, const F& f) {
  int32_t enable, colour;
  float start, end;
  return Int32(e, &enable) && Int32(c, &colour) && Float(s, &start) && Float(f, &end) &&
         SetFog(enable, colour, start, end) && Result(out, -1);
}

// draw_sprite_ext with each argument read where the code holds it, as its laid
// form reads the laid argument (a number or bool for the floats, a number in
// the int range for the colour, the sprite as the value it is), without laying
// the arguments out: a variable of the running instance is read here only when
// the read has no effect that a second read does not repeat (a built-in read as
// its field or by its getter's form, an own member that holds a number); any
// other, and any argument that form would refuse, leaves the call to the table.
template <class T>
concept Peekable = Plain<T> || std::same_as<T, VarName>;
// (The built-ins read from the record have ids below kFieldReadCapacity and
// members ids from VARIABLE_SLOT_BASE: each id has one kind of read to try.)
[[gnu::always_inline]] inline bool PeekOwn(const VarName& name, RValue* out) {
  CInstance* self = Self();
  const LinkSymbol& s = *name.symbol;
  if (const uint32_t id = static_cast<uint32_t>(s.id); id < kFieldReadCapacity) {
    if (self == nullptr) return false;
    double field;
    if (OwnFieldRead(self, s, &field)) return LayNumber(*out, field, VALUE_REAL), true;
    return OwnFormReadOf(self, id, out);
  }
  if (const RValue* cell = OwnNumberCell(self, s)) return *out = *cell, true;
  return false;
}
template <Peekable T>
[[gnu::always_inline]] inline bool PeekFloat(const T& a, float* out) {
  if constexpr (std::same_as<T, VarName>) {
    RValue r;
    return PeekOwn(a, &r) && LaidFloatOf<Value>(r, out);
  } else {
    return Float(a, out);
  }
}
template <Peekable T>
[[gnu::always_inline]] inline bool PeekColour(const T& a, uint32_t* out) {
  if constexpr (std::same_as<T, VarName>) {
    RValue r;
    return PeekOwn(a, &r) && LaidColourOf<Value>(r, out);
  } else if constexpr (std::same_as<T, Value>) {
    return LaidColourOf<Value>(a.v, out);
  } else if constexpr (std::same_as<T, bool>) {
    return false;
  } else {
    double d;
    Real(a, &d);
    RValue r;
    LayNumber(r, d, VALUE_REAL);
    return LaidColourOf<Number>(r, out);
  }
}
template <Peekable T>
[[gnu::always_inline]] inline bool PeekSprite(const T& a, RValue* out) {
  if constexpr (std::same_as<T, VarName>) {
    return PeekOwn(a, out);
  } else if constexpr (std::same_as<T, Value>) {
    return *out = a.v, true;
  } else {
    RValue slot;
    Lay(slot, *out, a);
    return true;
  }
}
// The truth of a flag as the bool reader takes it in line: a number above 0.5,
// a bool not 0.
template <Peekable T>
[[gnu::always_inline]] inline bool PeekFlag(const T& a, bool* out) {
  if constexpr (std::same_as<T, VarName>) {
    RValue r;
    if (!PeekOwn(a, &r)) return false;
    const uint32_t kind = r.kind & KIND_MASK;
    if (kind == VALUE_REAL)
      *out = r.val > 0.5;
    else if (kind == VALUE_BOOL)
      *out = r.val != 0.0;
    else
      return false;
    return true;
  } else {
    return Flag(a, out);
  }
}
// The coloured line and circle, their arguments read the same way, drawn by
// the routines their built-ins call.
template <Peekable X1, Peekable Y1, Peekable X2, Peekable Y2, Peekable W, Peekable C1, Peekable C2>
bool DirectForm(draw_line_width_color, Value* out, const X1& a, const Y1& b, const X2& c, const Y2& d, const W& w,
                const C1& e, const C2& f) {
  float x1, y1, x2, y2, width;
  uint32_t colour1, colour2;
  return PeekFloat(a, &x1) && PeekFloat(b, &y1) && PeekFloat(c, &x2) && PeekFloat(d, &y2) && PeekFloat(w, &width) &&
         PeekColour(e, &colour1) && PeekColour(f, &colour2) &&
         DrawLineWidthColour(x1, y1, x2, y2, width, colour1, colour2) && Done(out);
}
template <Peekable X, Peekable Y, Peekable R, Peekable C1, Peekable C2, Peekable O>
bool DirectForm(draw_circle_color, Value* out, const X& a, const Y& b, const R& c, const C1& d, const C2& e,
                const O& f) {
  float x, y, r;
  uint32_t centre, edge;
  bool outline;
  return PeekFloat(a, &x) && PeekFloat(b, &y) && PeekFloat(c, &r) && PeekColour(d, &centre) &&
         PeekColour(e, &edge) && PeekFlag(f, &outline) && DrawCircleColour(x, y, r, centre, edge, outline) &&
         Done(out);
}
template <Peekable S, Peekable F, Peekable X, Peekable Y, Peekable XS, Peekable YS, Peekable R, Peekable C,
          Peekable A>
bool DirectForm(draw_sprite_ext, Value* out, const S& s, const F& f, const X& x, const Y& y, const XS& xs,
                const YS& ys, const R& r, const C& c, const A& a) {
  RValue sprite;
  float frame, px, py, sx, sy, angle, alpha;
  uint32_t colour;
  return PeekSprite(s, &sprite) && PeekFloat(f, &frame) && PeekFloat(x, &px) && PeekFloat(y, &py) &&
         PeekFloat(xs, &sx) && PeekFloat(ys, &sy) && PeekFloat(r, &angle) && PeekColour(c, &colour) &&
         PeekFloat(a, &alpha) && DrawSpriteExtNumbers(sprite, frame, px, py, sx, sy, angle, colour, alpha) &&
         Done(out);
}
}  // namespace detail::directs

// draw_sprite_ext of one sprite many times over with the same scales, angle and
// alpha (a stack of slices, each at its own sub-image, place and colour): the
// sprite and the shared numbers are read once, by the readers the direct form
// above reads them with, and each draw reads only its own four. Begin is true
// when every draw of the run can be the direct form's (the numbers are ones it
// takes, the sprite is in the table, the table holds the linked built-in);
// Draw is then that form's draw, and false, drawing nothing, when its own
// numbers are ones the form refuses or the sprite's slot or the built-in has
// changed since: the caller then makes the call itself. What Begin was given
// stays as it is while the run is used.
class SpriteExtRun {
 public:
  template <detail::directs::Plain S, detail::directs::Plain XS, detail::directs::Plain YS,
            detail::directs::Plain R, detail::directs::Plain A>
  bool Begin(const S& sprite, const XS& xscale, const YS& yscale, const R& angle, const A& alpha) {
    using namespace detail::directs;
    RValue r;
    return PeekSprite(sprite, &r) && PeekFloat(xscale, &xscale_) && PeekFloat(yscale, &yscale_) &&
           PeekFloat(angle, &angle_) && PeekFloat(alpha, &alpha_) && Find(r);
  }
  template <detail::directs::Plain F, detail::directs::Plain X, detail::directs::Plain Y,
            detail::directs::Plain C>
  [[gnu::always_inline]] bool Draw(const F& frame, const X& x, const Y& y, const C& colour) const {
    using namespace detail::directs;
    float f, px, py;
    uint32_t c;
    return PeekFloat(frame, &f) && PeekFloat(x, &px) && PeekFloat(y, &py) && PeekColour(colour, &c) &&
           DrawOne(f, px, py, c);
  }

 private:
  bool Find(const RValue& sprite);  // the sprite and its slot, as the direct form finds them
  bool DrawOne(float frame, float x, float y, uint32_t colour) const;
  CSprite* sprite_ = nullptr;
  int32_t index_ = -1;
  int32_t id_ = -1;                      // the built-in's entry in the table
  TBuiltinFunction function_ = nullptr;  // the linked function the entry held
  uint64_t link_ = 0;                    // the binding it was linked by
  float xscale_ = 0, yscale_ = 0, angle_ = 0, alpha_ = 0;
};

// Built-ins by the names of functions.inc: kvl::lerp(a, b, 0.1)... A built-in
// with a direct form (DirectForm below) whose arguments are plain numbers is
// computed in line by the runtime's own typed function, with the result the
// table's function gives; any other argument goes through the table.
#define GAME_FUNCTION(identifier, name)                                                      \
  template <class... A>                                                                      \
  inline Value identifier(const A&... a) {                                                   \
    if constexpr (requires(Value* out) { DirectForm(detail::directs::identifier{}, out, a...); }) { \
      Value out;                                                                             \
      if (DirectForm(detail::directs::identifier{}, std::addressof(out), a...)) return out;  \
    }                                                                                        \
    return detail::InvokeBuiltin<detail::directs::identifier>(kvlf_##identifier, a...);      \
  }
#include "game/link/functions.inc"
#undef GAME_FUNCTION

// The pure maths of plain numbers stays a plain number: what the direct form
// (and so the built-in) gives.
inline Number sin(Number x) { return Number(Direct_sin(x.d)); }
inline Number cos(Number x) { return Number(Direct_cos(x.d)); }
inline Number degtorad(Number x) { return Number(Direct_degtorad(x.d)); }
inline Number round(Number x) { return Number(Direct_round(x.d)); }
template <class L, class H>
  requires std::is_arithmetic_v<L> && std::is_arithmetic_v<H>
inline Number clamp(Number x, const L& lower, const H& upper) {
  return Number(Direct_clamp(x.d, static_cast<double>(lower), static_cast<double>(upper)));
}
// irandom_range's bounds of two plain numbers as the built-in reads them (their
// whole parts, the same number read once), and the seeded draw of a whole
// number between them: read once for many draws between the same two numbers.
struct IntRange {
  int64_t low, high;
  IntRange(Number a, Number b)
      : low(Real_TruncInt64(a.d)),
        high(__builtin_memcmp(&a.d, &b.d, sizeof(double)) == 0 ? low : Real_TruncInt64(b.d)) {}
  Number Draw() const { return Number(Direct_irandom_range(low, high)); }
};
inline Number irandom_range(Number a, Number b) { return IntRange(a, b).Draw(); }

// The runtime's constants that the game's scripts name.
inline constexpr int32_t noone = -4;
inline constexpr int32_t c_black = 0, c_red = 255, c_gray = 8421504, c_silver = 12632256, c_white = 16777215;

// lengthdir_x and lengthdir_y of two lengths in one direction, each what its
// built-in gives: {x of length1, y of length1, x of length2, y of length2}. With
// plain numbers the direction's cosine and sine are found once.
inline void lengthdir_two(const Value& length1, const Value& length2, const Value& direction, Value out[4]) {
  float l1, l2, d;
  if (detail::directs::Float(length1, &l1) && detail::directs::Float(length2, &l2) &&
      detail::directs::Float(direction, &d)) {
    float r[4];
    Direct_lengthdir_two(l1, l2, d, r);
    for (int i = 0; i < 4; ++i) out[i] = Value(double(r[i]));
    return;
  }
  out[0] = lengthdir_x(length1, direction);
  out[1] = lengthdir_y(length1, direction);
  out[2] = lengthdir_x(length2, direction);
  out[3] = lengthdir_y(length2, direction);
}

// view_camera[view] as a plain number, read as its getter reads it while the
// table holds the getter the link found; false (nothing read) otherwise.
inline bool ViewCameraNumber(int32_t view, double* out) {
  const detail::ViewNumberRead& r = detail::g_ViewCameraRead;
  if (r.view == nullptr || detail::GlobalBuiltinGetter(kvlv_view_camera) != r.getter) return false;
  *out = r.view(view);
  return true;
}

// The view of a camera as camera_get_view_x, _y, _width, _height and _angle give
// it (each -1 for a camera that is none), the camera found once.
void CameraView(const Value& camera, Value& x, Value& y, Value& width, Value& height, Value& angle);
// The same five as plain numbers {x, y, width, height, angle}; false (nothing
// read) for what names no camera.
bool CameraViewNumbers(const Value& camera, double view[5]);
bool CameraViewNumbers(double camera, double view[5]);  // the camera as a number that is one
// The camera a plain number names, as the two above find it; null for none.
const CCamera* CameraNumbered(double camera);

namespace detail {
bool ExistsAsValue(const Value& v);  // Exists for every value, as its lines read
}  // namespace detail
// Whether a value names something alive: an instance (id or reference) or an
// object with an instance. noone, undefined and texts name nothing, so a read of
// a variable through them is never tried.
// A number, bool or reference as it is held (no other bits in its kind) is
// read here as instance_exists' direct form reads it, and its answer is the
// truth of the bool that form gives; any other value, or a table that no
// longer holds the linked built-in, takes the lines as they read.
inline bool Exists(const Value& v) {
  const uint32_t kind = v.v.kind;
  int32_t target;
  if (kind == VALUE_REAL || kind == VALUE_BOOL) {
    if (v.v.val < 0) return false;
    target = static_cast<int32_t>(v.v.val);
  } else if (kind == VALUE_REF) {
    target = static_cast<int32_t>(v.v.v64 & 0xFFFFFFFF);
    if (target < 0) return false;  // the number of a reference is its low 32 bits, signed
  } else {
    return detail::ExistsAsValue(v);
  }
  bool exists;
  return detail::InstanceExists(target, &exists) ? exists : detail::ExistsAsValue(v);
}

// A compiled game script called directly (self and other stay the caller's).
template <class... A>
Value Call(ScriptFn script, const A&... a) {
  return detail::Invoke<ScriptFn>(&detail::CallCompiled, script, a...);
}
// A method, script reference or function index held in a value.
template <class... A>
Value CallMethod(const Value& callee, const A&... a) {
  return detail::Invoke<const Value&>(&detail::CallMethodValue, callee, a...);
}

// ---------------------------------------------------------------- with-blocks

namespace detail {
struct WithScope;
bool WithBegin(WithScope& scope, const Value& target);
bool WithNext(WithScope& scope);
struct WithScope {
  void* state[4];  // the runtime's with-block state
  CInstance* self;
  CInstance* other;
  Context saved;
  bool open = false;
  WithScope();
  ~WithScope();
};
}  // namespace detail

// Runs body once as each instance (or the struct) that target names: self is
// that instance and other the code's self; both restored afterwards.
template <class Body>
void with(const Value& target, Body&& body) {
  detail::WithScope scope;
  if (!detail::WithBegin(scope, target)) return;
  do {
    body();
  } while (detail::WithNext(scope));
}

// ---------------------------------------------------------------- making values

Value MakeStruct();
Value MakeArray(int32_t length);  // every element the number 0
Value Array(std::initializer_list<Value> items);
// A method value around a compiled script (bound to nothing).
Value Method(ScriptFn script);
// Binds a compiled script to a global name as a method value (a script file's
// initialiser does this for each script it declares).
void BindGlobalScript(const LinkSymbol& v, ScriptFn script);

// The step factor f: delta_time / 1,000,000 * 60, 1 at sixty frames a second.
Value StepFactor();
// The same as a plain number, from a delta_time of kind real; false (nothing
// read) for any other. In line: every scaled step reads it.
namespace detail {
// delta_time's getter as the table held it at a count of the table's writes and
// a link (main thread only): the same while neither has moved on.
struct DeltaTimeGetter {
  uint64_t table = ~uint64_t{0};
  uint64_t link = 0;
  TGetVarRoutine getter = nullptr;
};
extern DeltaTimeGetter g_DeltaTimeGetter;
TGetVarRoutine FindDeltaTimeGetter();  // looked up in the table and kept
void ReleaseRead(RValue& r);           // what a getter gave, released
// delta_time's getter in the table (what global::delta_time reads by), null for none.
inline TGetVarRoutine DeltaTimeGetterNow() {
  const DeltaTimeGetter& kept = g_DeltaTimeGetter;
  return __builtin_expect(kept.table == g_BuiltinTableWrites && kept.link == g_LinkGeneration, 1)
             ? kept.getter
             : FindDeltaTimeGetter();
}
}  // namespace detail
inline bool StepFactor(double* out) {
  const TGetVarRoutine getter = detail::DeltaTimeGetterNow();
  if (getter == nullptr) return false;
  RValue r;
  r.v64 = 0, r.flags = 0, r.kind = VALUE_UNSET;
  const bool read = getter(g_Context.self, VARIABLE_NO_INDEX, &r);
  if (__builtin_expect(read && r.kind == VALUE_REAL, 1)) {  // a number holds nothing to release
    *out = (Number(r.val) / 1000000 * 60).d;
    return true;
  }
  detail::ReleaseRead(r);
  return false;
}

// ---------------------------------------------------------------- the older forms
// Used by the first game files (live reload, the save file) and the probes.

inline Value Real(double d) { return Value(d); }
inline Value Text(const char* text) { return Value(text); }
inline Value Text(const std::string& text) { return Value(text); }
inline Value Bool(bool b) { return Value(b); }

// The value as a real (0 for what is no number, as the ini reader's conversion
// gives for a text that is none).
double ToReal(const RValue& v);
std::string ToText(const RValue& v);
// An instance id held as a reference or as a number (-4, noone, for anything else).
int32_t ToInstanceId(const RValue& v);

// Calls the built-in, script or extension function `f` with self and other both
// `self`; the arguments are left as they were.
Value Call(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args);
inline void Do(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args) {
  Value ignored = Call(self, f, args);
}
Value CallValue(CInstance* self, const RValue& callee, std::initializer_list<const RValue*> args);
Value CallScript(CInstance* self, ScriptFn script, std::initializer_list<const RValue*> args);

Value Global(const LinkSymbol& v, int32_t index = VARIABLE_NO_INDEX);
void SetGlobal(const LinkSymbol& v, const RValue& value, int32_t index = VARIABLE_NO_INDEX);
void SetGlobal(const LinkSymbol& v, double d, int32_t index = VARIABLE_NO_INDEX);
Value Own(CInstance* self, const LinkSymbol& v);
void SetOwn(CInstance* self, const LinkSymbol& v, const RValue& value);
int32_t InstanceId(CInstance* self);
const RValue* Arg(int argc, RValue** args, int i);
RValue& Return(RValue& result, const RValue& value);

}  // namespace kvl

// ---------------------------------------------------------------- defining compiled functions
// The body of each runs inside namespace kvl with `self` and `other` (and, for
// scripts, `args`) in scope, under a Frame.

#define KVL_EVENT(symbol)                                                                    \
  namespace kvl::body {                                                                      \
  static void symbol##_body(CInstance* self, CInstance* other);                             \
  }                                                                                          \
  void symbol(CInstance* self, CInstance* other) {                                           \
    ::kvl::Frame frame(#symbol, self, other);                                                \
    ::kvl::body::symbol##_body(self, other);                                                 \
  }                                                                                          \
  void kvl::body::symbol##_body([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other)

#define KVL_SCRIPT(symbol)                                                                   \
  namespace kvl::body {                                                                      \
  static ::kvl::Value symbol##_body(CInstance* self, CInstance* other, const ::kvl::Args& args); \
  }                                                                                          \
  RValue& symbol(CInstance* self, CInstance* other, RValue& result, int argc, RValue** argv) { \
    ::kvl::Frame frame(#symbol, self, other);                                                \
    ::kvl::Value out = ::kvl::body::symbol##_body(self, other, ::kvl::Args(argc, argv));     \
    RValue_Free(&result);                                                                    \
    result = out.Release();                                                                  \
    return result;                                                                           \
  }                                                                                          \
  ::kvl::Value kvl::body::symbol##_body([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
                                        [[maybe_unused]] const ::kvl::Args& args)
