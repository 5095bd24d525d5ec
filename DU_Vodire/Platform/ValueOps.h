// The value operators that compiled scripts call: arithmetic and compound
// assignment, increment, comparison with the maths epsilon, element access,
// argument packs and the member lookups by slot id.
//
// Promotion: the left operand's kind chooses the rule (a bool left always
// becomes a number first); strings take part only in + with another string,
// in * as the repeated right operand, and converted to numbers in -, /, % and ++.
// Integer arithmetic wraps. Dividing the lowest int32 or int64 by -1 gives that
// lowest value again (the wrapped quotient), and the remainder of it by -1 is 0;
// neither ever reaches the hardware division.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;

// The comparison epsilon of ==, <, <= ... (0.00001 at start; the maths
// built-ins change it).
extern double g_MathEpsilon;

// ---------------------------------------------------------------- compound operators
// The left operand is changed in place and returned. Errors go through ZRError;
// when errors are suppressed and ZRError returns, a type error leaves the left
// operand as it was, an integer division or remainder by zero leaves it as it
// was, and a double remainder by zero stores NaN.

RValue* RValue_AddAssign(RValue* left, const RValue* right);
RValue* RValue_SubAssign(RValue* left, const RValue* right);
RValue* RValue_MulAssign(RValue* left, const RValue* right);
RValue* RValue_DivAssign(RValue* left, const RValue* right);
RValue* RValue_ModAssign(RValue* left, const RValue* right);
RValue* RValue_Increment(RValue* value);
// += with a number right operand (an int32 or int64 left becomes a number).
RValue* RValue_AddAssignReal(RValue* left, double right);
// += with an int32 right operand (an int32 left stays int32, an int64 left int64).
RValue* RValue_AddAssignInt(RValue* left, int32_t right);

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void RValue_OperandTypeError(const char* op, const RValue* left, const RValue* right);

// ---------------------------------------------------------------- two-operand forms
// The result is fresh storage (its old content is not released): it becomes a
// copy of the left operand (or a number made from a scalar left operand), then
// the compound operator applies the right operand. Each returns the result.

RValue* RValue_Add(RValue* result, const RValue* left, const RValue* right);
RValue* RValue_Sub(RValue* result, const RValue* left, const RValue* right);
RValue* RValue_Mul(RValue* result, const RValue* left, const RValue* right);
RValue* RValue_Div(RValue* result, const RValue* left, const RValue* right);
RValue* RValue_Mod(RValue* result, const RValue* left, const RValue* right);

RValue* RValue_AddReal(RValue* result, const RValue* left, double right);
RValue* RValue_AddFloat(RValue* result, const RValue* left, float right);
RValue* RValue_AddInt(RValue* result, const RValue* left, int32_t right);
RValue* RValue_SubReal(RValue* result, const RValue* left, double right);
RValue* RValue_SubInt(RValue* result, const RValue* left, int32_t right);
RValue* RValue_MulReal(RValue* result, const RValue* left, double right);
RValue* RValue_MulInt(RValue* result, const RValue* left, int32_t right);
RValue* RValue_DivReal(RValue* result, const RValue* left, double right);

RValue* RValue_IntAdd(RValue* result, int32_t left, const RValue* right);
RValue* RValue_RealAdd(RValue* result, double left, const RValue* right);
RValue* RValue_IntSub(RValue* result, int32_t left, const RValue* right);
RValue* RValue_FloatSub(RValue* result, float left, const RValue* right);
RValue* RValue_RealDiv(RValue* result, double left, const RValue* right);
RValue* RValue_RealMul(RValue* result, double left, const RValue* right);
RValue* RValue_IntMul(RValue* result, int32_t left, const RValue* right);
RValue* RValue_FloatMul(RValue* result, float left, const RValue* right);

// ---------------------------------------------------------------- comparisons

// RValue_Compare (left, right, epsilon, raise): negative, 0 or positive, or -2
// when the pair has no order. Numbers (number, int32, int64, bool) compare as
// doubles within epsilon (two int64s exactly); strings by their bytes; undefined
// equals undefined; objects, arrays, pointers and references equal themselves
// only. Every other pair has no order; with raise set, a string against a
// number is reported as a script error.
using RValueCompareFn = int32_t (*)(const RValue* left, const RValue* right, double epsilon, bool raise);
// The comparison in use (the core library may install its own).
extern RValueCompareFn g_pRValueCompare;
int32_t RValue_CompareDefault(const RValue* left, const RValue* right, double epsilon, bool raise);
inline int32_t RValue_Compare(const RValue* left, const RValue* right, double epsilon, bool raise) {
  return g_pRValueCompare(left, right, epsilon, raise);
}

bool RValue_Equal(const RValue* left, const RValue* right);
bool RValue_EqualInt(const RValue* left, int32_t right);
bool RValue_EqualInt64(const RValue* left, int64_t right);
bool RValue_NotEqual(const RValue* left, const RValue* right);
bool RValue_NotEqualInt(const RValue* left, int32_t right);
bool RValue_Less(const RValue* left, const RValue* right);
bool RValue_LessInt(const RValue* left, int32_t right);
bool RValue_LessReal(const RValue* left, double right);
bool RValue_LessEqual(const RValue* left, const RValue* right);
bool RValue_LessEqualInt(const RValue* left, int32_t right);
bool RValue_LessEqualReal(const RValue* left, double right);
bool RValue_Greater(const RValue* left, const RValue* right);
bool RValue_GreaterInt(const RValue* left, int32_t right);
bool RValue_GreaterEqual(const RValue* left, const RValue* right);
bool RValue_GreaterEqualInt(const RValue* left, int32_t right);
bool RValue_GreaterEqualReal(const RValue* left, double right);

// ---------------------------------------------------------------- elements

// The address of element index of an array value. An index outside raises
// "index out of bounds request %d maximum size is %d"; a value that is no array
// (or has no record) raises "trying to index variable that is not an array".
// When errors are suppressed: a value holding null for an index outside, the
// value itself when it was no array. Never null.
RValue* Array_GetElement(RValue* value, int32_t index);
// Array_GetWritableElement (creating, copying on write and growing as needed)
// and then pushes the array's holder as the collector's current container; the
// caller pops with GC_PopContainers(1) after the store. A negative index (or an
// immutable array whose error returned) gives a scratch cell whose store goes
// nowhere; one container entry is pushed in every case.
RValue* Array_BeginElementWrite(RValue* value, int32_t index);

// ---------------------------------------------------------------- argument packs

struct ArgumentPack {
  int32_t count;
  void* block;  // count value pointers, then the count values (ZRAlloc)
};
// count = max(given, required); the first given values are copies of *values[i],
// the rest undefined; pointer i points at value i.
void ArgumentPack_Init(ArgumentPack* pack, int32_t given, int32_t required, RValue* const* values);
// Releases every value, leaves it undefined and frees the block.
void ArgumentPack_Free(ArgumentPack* pack);
inline RValue** ArgumentPack_Pointers(const ArgumentPack* pack) { return static_cast<RValue**>(pack->block); }

// A compiled function's temporary argument holder: the heap block in its third word.
struct ScratchBuffer {
  void* word0;
  void* word1;
  void* block;
};
void ScratchBuffer_Free(ScratchBuffer* buffer);

// ---------------------------------------------------------------- members by slot id
// The object's get-member-for-reading and get-member-for-writing operations:
// how compiled scripts reach struct and instance members. Null objects give a
// scratch undefined cell.
RValue* ZRObjectBase_MemberForRead(ZRObjectBase* object, int32_t slot);
RValue* ZRObjectBase_MemberForWrite(ZRObjectBase* object, int32_t slot);
