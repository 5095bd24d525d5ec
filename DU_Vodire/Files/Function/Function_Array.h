// Array built-ins: creation, element access (also through pointer values and
// the direct forms of compiled code), growth, copying and comparison; and
// (Function_ArrayWalk.cpp) the walks, searches, sorting, shuffling and set
// operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// The range rule of the array built-ins: an offset of 0 or more becomes
// min(offset, n - 1), a negative one max(offset + n, 0) (truncated); a length
// of 0 or more runs forwards with at most n - start elements, a negative one
// backwards with at most start + 1. False when the range is empty.
bool Array_Range(int32_t n, double offset, double length, int32_t* start, int32_t* count, int32_t* step);

// Sets the length: a negative length counts as 0; shrinking releases the
// dropped elements, growing adds numbers 0; the store is reallocated exactly.
void Array_SetLength(RefCountedArray* record, int32_t length);
// 0 when the arrays have equal lengths and equal elements (inner arrays
// compared the same way), non-zero otherwise.
int32_t Array_Equals(RefCountedArray* a, RefCountedArray* b);

// The direct forms of compiled code. The array value may be a pointer value
// that points at an array value.
RValue* Direct_array_get(RValue* result, RValue* array, int32_t index, bool forWriting);
void Direct_array_set(RValue* array, int32_t index, const RValue* value);

// Tables, in registration order.
extern const CoreLibEntry g_ArrayEntries[];  // array_length .. @@array_set_owner@@ (both families)
extern const size_t g_ArrayEntryCount;
