// Array access for scripts and built-ins: creating an array when a plain
// variable is indexed for writing, growth on a write past the end, copy-on-write
// between owner scopes, immutable arrays, the out-of-range record, and accessor
// properties (values whose struct is a native property object) read and written
// through their getter and setter.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/ScriptFunctionTypes.h"

struct ZRObjectBase;
struct GCArrayThing;

// The no-index marker of the variable paths (0x80000000).
constexpr int32_t ARRAY_NO_INDEX = static_cast<int32_t>(0x80000000u);

// The largest length an array may grow to (elements); a write beyond is an error.
constexpr int32_t ARRAY_MAX_LENGTH = 0x07FFFFFF;

// The out-of-range record: set by failed reads, read by the caller's error
// report, cleared by the catch point.
struct ArrayErrorRecord {
  uint8_t set;
  int32_t index;    // the index tried
  int32_t zero;     // always written as 0
  int32_t length;   // the array's length, 0 when the value was no array
  int32_t minusOne; // always written as -1
};
extern ArrayErrorRecord g_ArrayError;
void ArrayError_Clear();

// The object whose variable is being accessed (set by the variable paths);
// arrays made while reading a variable for writing are attached to it (to the
// global object when none).
extern ZRObjectBase* g_VariableOwner;
// The holder of the array whose element the latest write access returned.
extern GCArrayThing* g_LastWrittenArrayHolder;

// A new empty array record with its holder. Under copy-on-write its count is 1
// (the reference of the value that will hold it) and its owner scope 0.
RefCountedArray* Array_New();
// Array_New grown to length elements, each the number 0 (the conversions' hook).
RefCountedArray* Array_NewWithLength(int32_t length);
// A copy of count elements from first on (0x7FFFFFFF: the whole length), owned by
// the owner scope, with one reference. Null for a null source.
RefCountedArray* Array_Duplicate(RefCountedArray* source, int64_t owner, int32_t first, int32_t count);
// Grows the record to newLength elements (new ones read as the number 0). A value
// pointer that points into the old storage is moved to the new storage. False
// (with a script error) when the length is beyond ARRAY_MAX_LENGTH.
bool Array_Grow(RefCountedArray* record, int32_t newLength, const RValue** carried = nullptr);
// Makes an array record immutable (writes raise "Unable to write to immutable array").
inline void Array_SetImmutable(RefCountedArray* record, bool on) {
  if (on)
    record->flags |= ARRAY_FLAG_IMMUTABLE;
  else
    record->flags &= ~ARRAY_FLAG_IMMUTABLE;
}
// Makes a value (whose old content was released) hold the array.
void RValue_SetArray(RValue* value, RefCountedArray* record);

// The element of value at index, made ready for writing (created, copied on
// write, grown); null for a negative index or an immutable array.
RValue* Array_GetWritableElement(RValue* value, int32_t index);
// The address of an existing element, or null ("ARRAY argument is unset" for an
// unset value).
RValue* Array_ElementAt(RValue* value, int32_t index);

// The read of a variable slot with an optional index (ARRAY_NO_INDEX: none).
// For writing, the element is made an array and the result becomes a pointer
// value to it. False, with the out-of-range record set and the number 0 in the
// result, for a missing element.
bool Variable_ReadSlot(RValue* result, RValue* slot, ZRObjectBase* owner, int32_t index, bool forWriting, bool grow);
// The write of a variable slot with an optional index.
void RValue_Assign(RValue* dest, const RValue* value, ZRObjectBase* self, int32_t index);
// The write of one element of the array that the slot refers to.
void Array_SetElement(RValue* recordSlot, const RValue* value, ZRObjectBase* self, int32_t index);

// A new accessor property object (object kind 4, class "Property").
ZRObjectBase* Property_Create(ZRObjectBase* boundSelf, ScriptBuiltinFn getter, ScriptBuiltinFn setter);
// Plain copy into result, or the getter when the slot holds an accessor property.
void Property_GetInto(RValue* result, RValue* slot, ZRObjectBase* self, int32_t index);
// Plain assignment, or the setter when the destination holds an accessor property.
void Property_SetOrAssign(RValue* dest, const RValue* value, ZRObjectBase* self, int32_t index);
