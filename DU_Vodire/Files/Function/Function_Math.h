// Maths and random-number built-ins, the maths epsilon and the typed direct
// forms the compiled game scripts call on their busy paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_MathDirect.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// The maths epsilon is g_MathEpsilon (Platform/ValueOps.h): 1e-05 at start,
// changed only by math_set_epsilon.

// SEAM: set and cleared by the rollback session; while set the seed cannot be
// changed ("The random number seed is set to be read-only").
extern bool g_RandomSeedReadOnly;

// A signed 64-bit random integer in [0, n) for positive n and (n, 0] for
// negative n (two draws: low word, then high word). A bound of 0 gives 0 (the
// two draws are still taken, so the sequence does not depend on the bound).
int64_t Random_Int63(int64_t n);
// The ascending comparator of median: 0, -1 or 1 (a NaN difference gives 1).
int Math_CompareDoubles(const double* a, const double* b);

// The tables of the family, in registration order.
extern const CoreLibEntry g_MathRandomEntries[];
extern const size_t g_MathRandomEntryCount;
extern const CoreLibEntry g_MathRoundingEntries[];  // abs .. logn and trigonometry
extern const size_t g_MathRoundingEntryCount;
extern const CoreLibEntry g_MathAggregateEntries[];  // min .. lerp
extern const size_t g_MathAggregateEntryCount;
extern const CoreLibEntry g_MathGeometryEntries[];  // point_distance .. dot_product_3d_normalized
extern const size_t g_MathGeometryEntryCount;
extern const CoreLibEntry g_MathEpsilonEntries[];  // math_set_epsilon, math_get_epsilon, angle_difference
extern const size_t g_MathEpsilonEntryCount;

// Built-ins that tests and other families call directly.
void F_Round(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sqrt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Arccos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Arcsin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Min(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Max(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Median(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Choose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Randomize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
