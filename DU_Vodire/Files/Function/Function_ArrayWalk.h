// The element comparators of array_sort and the sort-context stack.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// RValue_Compare (a, b, maths epsilon, raise off), and its negation.
int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b);
int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b);
// Calls the function of the top sort context with (a, b) and truncates its
// result to an integer (so results between -1 and 1 count as equal).
int32_t ArraySort_CompareByFunction(const RValue* a, const RValue* b);
// The number of sorts with a function in progress.
int32_t ArraySort_ContextDepth();
