// Maths and random-number built-ins.
#include "DU_Vodire/Files/Function/Function_Math.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "DU_Vodire/Win32/Clock.h"

using namespace corelib;

// Implements the maths and random-number functions that scripts call by name, and the same
// operations as Direct_ functions on plain C++ values. A built-in reads its arguments with the
// typed readers, computes, often through a helper shared with its Direct_ form, and writes the
// result value. The helpers hold the rules for rounding, directions, ranges and domains. Random
// results come from the generator's 32-bit or 63-bit draws, so the number of draws a function
// takes affects those that follow. The tables at the end bind script names to the functions.
bool g_RandomSeedReadOnly = false;

namespace {

constexpr double kPi = 3.14159265358979323846;
// A float constant keeps the single-precision geometry in float; the double one would promote each
// product.
constexpr float kPiF = 3.1415927f;
// Scales a 32-bit draw into 0 up to but not including 1: the largest draw gives 4294967295 /
// 4294967296.
constexpr double kTwoPow32Inv = 1.0 / 4294967296.0;

#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// The expression sees the first argument under the name x, so it must use exactly that name.
#define UNARY(fname, expr)                  \
  BUILTIN(fname) {                          \
    const double x = ZRGetReal(args, 0);    \
    SetReal(result, (expr));                \
  }

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  if (std::fabs(x) >= 9223372036854775808.0) return x;  // beyond the integers: unchanged
  // 2.5 gives 2 and 3.5 gives 4. The line after it turns the negative zero that -0.4 rounds to
  // into plain zero.
  const double r = std::nearbyint(x);  // the default rounding mode: halves to even
  return r == 0.0 ? 0.0 : r;
}

double SignOf(double x) {
  if (x > 0) return 1.0;
  if (x == 0) return 0.0;
  return -1.0;  // negative and NaN
}

float SnapToward0(float v) {
  // Only values just beyond a whole number, seen from zero, are snapped: 2.00005 becomes 2, but
  // 1.99995 truncates to 1 and stays as it is. This removes the float residue of a cosine or sine
  // that should be zero, such as lengthdir_x(10, 90).
  const float whole = std::trunc(v);
  return std::fabs(v - whole) < 0.0001f ? whole : v;
}

float PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx != 0.0f) {
    // Room y grows downwards while directions run anticlockwise, so the angle is negated and
    // brought into the 0 to 360 range. From (0, 0) to (10, 10) the arc tangent is 45 and the
    // result 315; to (10, -10) it is -45 and the result 45. Vertical lines are answered exactly
    // below, and coinciding points give 0.
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    return a <= 0.0f ? -a : 360.0f - a;
  }
  if (dy > 0.0f) return 270.0f;
  if (dy < 0.0f) return 90.0f;
  return 0.0f;
}

float LengthdirX(float len, float dir) { return SnapToward0(len * std::cos(dir * kPiF / 180.0f)); }
float LengthdirY(float len, float dir) { return SnapToward0(-(len * std::sin(dir * kPiF / 180.0f))); }

double Clamp(double v, double lo, double hi) {
  // The upper limit is applied last and so wins when the limits are reversed: clamping 5 between
  // 10 and 3 gives 3. A NaN value fails both comparisons and passes through.
  const double m = v < lo ? lo : v;
  return m > hi ? hi : m;
}

double RandomReal01() { return static_cast<double>(Random_Next32()) * kTwoPow32Inv; }

double RandomRange(double a, double b) {
  // The limits may come in either order. Equal limits return that value but still take a draw.
  const double lo = a < b ? a : b;
  const double span = std::fabs(a - b);
  return lo + RandomReal01() * span;
}

double IRandom(int64_t n) {
  const uint64_t u = static_cast<uint64_t>(n);
  // The bound moves one away from zero so that n itself can be drawn: 5 gives a bound of 6 and
  // results 0 to 5, -5 gives -6 and results 0 to -5. The step is done unsigned because a signed
  // one could overflow.
  const int64_t bound = static_cast<int64_t>(n >= 0 ? u + 1 : u - 1);
  return static_cast<double>(Random_Int63(bound));
}

double IRandomRange(int64_t a, int64_t b) {
  const int64_t lo = a < b ? a : b;
  // The distance is taken in unsigned arithmetic, since the signed difference of two far-apart
  // limits can overflow. For 3 and 7 the span is 4, the draw is 0 to 4, and adding the lower limit
  // gives 3 to 7 with both ends possible.
  const uint64_t span = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                              : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
  const int64_t r = Random_Int63(static_cast<int64_t>(span + 1));
  return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(r)));
}

bool SeedWritable() {
  if (!g_RandomSeedReadOnly) return true;
  ZRError("The random number seed is set to be read-only");
  return false;
}

// Domain test of the inverse cosine and sine: false after the error.
bool UnitDomain(double x, const char* message, double* clamped) {
  const double eps = g_MathEpsilon;
  // Rounding can push a computed cosine slightly past 1, so values within the epsilon are accepted
  // and then clamped, as the inverse functions return NaN outside -1 to 1. On failure the output
  // is not written and callers must not use it.
  if (std::isnan(x) || x < -1.0 - eps || x > 1.0 + eps) {
    ZRErrorText(message);
    return false;
  }
  *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
  return true;
}

// min and max over value pointers: the first argument wins until a strictly
// smaller (greater) value turns up; NaN never wins.
template <bool kMin>
void MinMax(RValue& result, int count, RValue* const* values) {
  if (count <= 0) {
    SetReal(result, 0.0);
    return;
  }
  int best = 0;
  double bestValue = ZRGetReal(values[0], 0);
  for (int i = 1; i < count; ++i) {
    const double v = ZRGetReal(values[i], 0);
    if (kMin ? (v < bestValue) : (v > bestValue)) {
      best = i;
      bestValue = v;
    }
  }
  // The winner is copied as the value it was, not as the double used to compare it. Equal values
  // keep the earliest argument.
  SetCopy(result, values[best]);
}

std::vector<RValue*> Pointers(int argc, RValue* args) {
  // The pointers refer to the caller's argument array, so the vector must not outlive the call. A
  // count of zero or less gives an empty vector.
  std::vector<RValue*> p(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) p[static_cast<size_t>(i)] = &args[i];
  return p;
}

}  // namespace

int64_t Random_Int63(int64_t n) {
  // The draw is taken before the bound is looked at, so the generator advances the same way for
  // every bound, zero included.
  const uint64_t v = Random_Next63();
  if (n == 0) return 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit integer, whose magnitude has
  // no signed form. The result takes the sign of n: a draw of 17 gives 2 for a bound of 5 and -2
  // for -5.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (magnitude == 1) return 0;  // a range of one whole number: the draws are still taken
  const uint64_t r = v % magnitude;
  return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

int Math_CompareDoubles(const double* a, const double* b) {
  // A NaN difference satisfies neither test and yields 1.
  const double d = *a - *b;
  if (d == 0) return 0;
  return d < 0 ? -1 : 1;
}

// ---------------------------------------------------------------- direct forms

double Direct_abs(double x) { return std::fabs(x); }
double Direct_sign(double x) { return SignOf(x); }
double Direct_sin(double x) { return std::sin(x); }
double Direct_cos(double x) { return std::cos(x); }
double Direct_degtorad(double x) { return x * kPi / 180.0; }
double Direct_clamp(double v, double lo, double hi) { return Clamp(v, lo, hi); }
// The fraction is not limited to 0 to 1: lerp(0, 10, 1.5) gives 15.
double Direct_lerp(double a, double b, double t) { return a + (b - a) * t; }
double Direct_round(double x) { return RoundHalfEven(x); }
double Direct_floor(double x) { return std::floor(x); }
double Direct_random(double n) { return RandomReal01() * n; }
double Direct_random_range(double a, double b) { return RandomRange(a, b); }
double Direct_irandom(int64_t n) {
  // Takes its bound through a double, unlike IRandom, so integers too large for a double's 53-bit
  // precision are rounded here. For 0 the sign is 0 and the bound stays 0, which still takes a
  // draw and returns 0.
  const double bound = static_cast<double>(n) + SignOf(static_cast<double>(n));
  return static_cast<double>(Random_Int63(Real_TruncInt64(bound)));
}
double Direct_irandom_range(int64_t a, int64_t b) { return IRandomRange(a, b); }
float Direct_lengthdir_x(float length, float direction) { return LengthdirX(length, direction); }
float Direct_lengthdir_y(float length, float direction) { return LengthdirY(length, direction); }
void Direct_lengthdir_two(float length1, float length2, float direction, float out[4]) {
  // One cosine and sine serve both lengths. The output holds x and y for the first length, then x
  // and y for the second.
  const float angle = direction * kPiF / 180.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  out[0] = SnapToward0(length1 * c);
  out[1] = SnapToward0(-(length1 * s));
  out[2] = SnapToward0(length2 * c);
  out[3] = SnapToward0(-(length2 * s));
}
float Direct_point_direction(float x1, float y1, float x2, float y2) { return PointDirection(x1, y1, x2, y2); }
float Direct_point_distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

RValue* Direct_choose(RValue* result, int32_t count, RValue** values) {
  if (count <= 0) {
    SetReal(*result, 0.0);
    return result;
  }
  // The trip through float can round a large draw up: 16777219 becomes 16777220, which would be
  // one past the end if that is the count. The limit below keeps the index valid.
  int32_t i = static_cast<int32_t>(std::floor(static_cast<float>(Random_Int(count))));
  if (i >= count) i = count - 1;  // the remainder is always below the count
  SetCopy(*result, values[i]);
  return result;
}
RValue* Direct_max(RValue* result, int32_t count, RValue** values) {
  MinMax<false>(*result, count, values);
  return result;
}
RValue* Direct_min(RValue* result, int32_t count, RValue** values) {
  MinMax<true>(*result, count, values);
  return result;
}

// ---------------------------------------------------------------- rounding, powers, logarithms

UNARY(F_Abs, std::fabs(x))
UNARY(F_Sign, SignOf(x))
BUILTIN(F_Round) {
  const double x = ZRGetReal(args, 0);
  SetReal(result, RoundHalfEven(x));
}
UNARY(F_Floor, std::floor(x))
UNARY(F_Ceil, std::ceil(x))
UNARY(F_Frac, x - std::trunc(x))
UNARY(F_Sqr, x * x)
BUILTIN(F_Sqrt) {
  const double x = ZRGetReal(args, 0);
  // NaN needs its own test because it would pass the comparison with the negative epsilon below.
  // Both errors still leave a defined result of 0.
  if (std::isnan(x)) {
    ZRError("Cannot apply sqrt to NaN");
    SetReal(result, 0.0);
    return;
  }
  if (x < -g_MathEpsilon) {
    ZRError("Cannot apply sqrt to negative number.");
    SetReal(result, 0.0);
    return;
  }
  // Only values down to minus the epsilon get here; they count as 0 rather than giving a NaN.
  SetReal(result, std::sqrt(x > 0 ? x : 0.0));
}
BUILTIN(F_Power) {
  const double b = ZRGetReal(args, 0);
  const double e = ZRGetReal(args, 1);
  SetReal(result, std::pow(b, e));
}
// Neither these nor the logarithms check their domain, unlike the square root: the logarithm of 0
// is minus infinity and that of a negative number is NaN.
UNARY(F_Exp, std::exp(x))
UNARY(F_Ln, std::log(x))
UNARY(F_Log10, std::log10(x))
UNARY(F_Log2, std::log(x) / std::log(2.0))
BUILTIN(F_Logn) {
  // The base comes first: logn(2, 8) is 3.
  const double n = ZRGetReal(args, 0);
  const double x = ZRGetReal(args, 1);
  SetReal(result, std::log(x) / std::log(n));
}

// ---------------------------------------------------------------- trigonometry

UNARY(F_Sin, std::sin(x))
UNARY(F_Cos, std::cos(x))
UNARY(F_Tan, std::tan(x))
BUILTIN(F_Arcsin) {
  // The argument and the arc sine are both single precision, so the result carries a float's
  // accuracy; the arc cosine and the degree version work in double.
  const float x = ZRGetFloat(args, 0);
  double c;
  if (!UnitDomain(x, "Error in function arcsin().", &c)) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, static_cast<double>(std::asin(static_cast<float>(c))));
}
BUILTIN(F_Arccos) {
  const double x = ZRGetReal(args, 0);
  double c;
  if (!UnitDomain(x, "Error in function arccos().", &c)) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, std::acos(c));
}
UNARY(F_Arctan, std::atan(x))
BUILTIN(F_Arctan2) {
  const double y = ZRGetReal(args, 0);
  const double x = ZRGetReal(args, 1);
  SetReal(result, std::atan2(y, x));
}
UNARY(F_Dsin, std::sin(x * kPi / 180.0))
UNARY(F_Dcos, std::cos(x * kPi / 180.0))
UNARY(F_Dtan, std::tan(x * kPi / 180.0))
BUILTIN(F_Darcsin) {
  const double x = ZRGetReal(args, 0);
  double c;
  if (!UnitDomain(x, "Error in function arcsin().", &c)) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, std::asin(c) * 180.0 / kPi);
}
BUILTIN(F_Darccos) {
  const double x = ZRGetReal(args, 0);
  double c;
  if (!UnitDomain(x, "Error in function arccos().", &c)) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, std::acos(c) * 180.0 / kPi);
}
UNARY(F_Darctan, std::atan(x) * 180.0 / kPi)
BUILTIN(F_Darctan2) {
  // The y argument comes first, and the result lies between -180 and 180 with y counted upwards:
  // darctan2(1, 0) is 90, whereas point_direction for the same offset is 270.
  const double y = ZRGetReal(args, 0);
  const double x = ZRGetReal(args, 1);
  SetReal(result, std::atan2(y, x) * 180.0 / kPi);
}
UNARY(F_Degtorad, x * kPi / 180.0)
UNARY(F_Radtodeg, x * 180.0 / kPi)

// ---------------------------------------------------------------- geometry (single precision)

BUILTIN(F_PointDistance) {
  // Coordinates are read as float and the sum and root stay in float, as in Direct_point_distance;
  // widening happens only for the result.
  const float x1 = ZRGetFloat(args, 0), y1 = ZRGetFloat(args, 1);
  const float x2 = ZRGetFloat(args, 2), y2 = ZRGetFloat(args, 3);
  const float dx = x2 - x1, dy = y2 - y1;
  SetReal(result, static_cast<double>(std::sqrt(dx * dx + dy * dy)));
}
BUILTIN(F_PointDistance3d) {
  const float x1 = ZRGetFloat(args, 0), y1 = ZRGetFloat(args, 1), z1 = ZRGetFloat(args, 2);
  const float x2 = ZRGetFloat(args, 3), y2 = ZRGetFloat(args, 4), z2 = ZRGetFloat(args, 5);
  const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  SetReal(result, static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)));
}
BUILTIN(F_PointDirection) {
  const float x1 = ZRGetFloat(args, 0), y1 = ZRGetFloat(args, 1);
  const float x2 = ZRGetFloat(args, 2), y2 = ZRGetFloat(args, 3);
  SetReal(result, static_cast<double>(PointDirection(x1, y1, x2, y2)));
}
BUILTIN(F_LengthdirX) {
  const float len = ZRGetFloat(args, 0), dir = ZRGetFloat(args, 1);
  SetReal(result, static_cast<double>(LengthdirX(len, dir)));
}
BUILTIN(F_LengthdirY) {
  const float len = ZRGetFloat(args, 0), dir = ZRGetFloat(args, 1);
  SetReal(result, static_cast<double>(LengthdirY(len, dir)));
}
BUILTIN(F_AngleDifference) {
  const float a = ZRGetFloat(args, 0), b = ZRGetFloat(args, 1);
  // The inner remainder lies between -360 and 360, so adding 540 makes it positive before the
  // second one. For 10 and 350: -340, then 200, then 20, the short way round. Results run from
  // -180 up to but not including 180, so opposite angles give -180.
  const float d = a - b;
  SetReal(result, static_cast<double>(std::fmod(std::fmod(d, 360.0f) + 540.0f, 360.0f) - 180.0f));
}
BUILTIN(F_DotProduct) {
  const double x1 = ZRGetReal(args, 0), y1 = ZRGetReal(args, 1);
  const double x2 = ZRGetReal(args, 2), y2 = ZRGetReal(args, 3);
  SetReal(result, x1 * x2 + y1 * y2);
}
BUILTIN(F_DotProduct3d) {
  const double x1 = ZRGetReal(args, 0), y1 = ZRGetReal(args, 1), z1 = ZRGetReal(args, 2);
  const double x2 = ZRGetReal(args, 3), y2 = ZRGetReal(args, 4), z2 = ZRGetReal(args, 5);
  SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}
BUILTIN(F_DotProductNormalised) {
  const float x1 = ZRGetFloat(args, 0), y1 = ZRGetFloat(args, 1);
  const float x2 = ZRGetFloat(args, 2), y2 = ZRGetFloat(args, 3);
  const float d = x1 * x2 + y1 * y2;
  // Dividing by both lengths leaves the cosine of the angle between them: (3, 4) and (4, 3) give
  // 24 / 25 = 0.96. A vector of length zero makes this 0 / 0, which is NaN.
  SetReal(result, static_cast<double>(d / (std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2))));
}
BUILTIN(F_DotProduct3dNormalised) {
  const float x1 = ZRGetFloat(args, 0), y1 = ZRGetFloat(args, 1), z1 = ZRGetFloat(args, 2);
  const float x2 = ZRGetFloat(args, 3), y2 = ZRGetFloat(args, 4), z2 = ZRGetFloat(args, 5);
  const float d = x1 * x2 + y1 * y2 + z1 * z2;
  const float l = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
  SetReal(result, static_cast<double>(d / l));
}

// ---------------------------------------------------------------- aggregates

BUILTIN(F_Min) {
  std::vector<RValue*> p = Pointers(argc, args);
  MinMax<true>(result, argc, p.data());
}
BUILTIN(F_Max) {
  std::vector<RValue*> p = Pointers(argc, args);
  MinMax<false>(result, argc, p.data());
}
BUILTIN(F_Mean) {
  // Returning 0 for no arguments also avoids a division by zero.
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += ZRGetReal(args, i);
  SetReal(result, sum / argc);
}
BUILTIN(F_Median) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  // The numbers are copied out before sorting, so the script's arguments keep their order.
  std::vector<double> v(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) v[static_cast<size_t>(i)] = ZRGetReal(args, i);
  MergeSort(v.data(), v.size(), [](const double& a, const double& b) { return Math_CompareDoubles(&a, &b); });
  // An even count takes the upper of the two middle values instead of their average: 1, 2, 3 and 4
  // give 3.
  SetReal(result, v[static_cast<size_t>(argc / 2)]);
}
BUILTIN(F_Choose) {
  std::vector<RValue*> p = Pointers(argc, args);
  Direct_choose(&result, argc, p.data());
}
BUILTIN(F_Clamp) {
  const double v = ZRGetReal(args, 0), lo = ZRGetReal(args, 1), hi = ZRGetReal(args, 2);
  SetReal(result, Clamp(v, lo, hi));
}
BUILTIN(F_Lerp) {
  const double a = ZRGetReal(args, 0), b = ZRGetReal(args, 1), t = ZRGetReal(args, 2);
  SetReal(result, a + (b - a) * t);
}

// ---------------------------------------------------------------- random numbers and the epsilon

BUILTIN(F_Random) {
  const double n = ZRGetReal(args, 0);
  // A negative n simply scales the draw, giving results from 0 down towards n.
  SetReal(result, RandomReal01() * n);
}
BUILTIN(F_RandomRange) {
  const double a = ZRGetReal(args, 0), b = ZRGetReal(args, 1);
  SetReal(result, RandomRange(a, b));
}
BUILTIN(F_IRandom) {
  const int64_t n = ZRGetInt64(args, 0);
  SetReal(result, IRandom(n));
}
BUILTIN(F_IRandomRange) {
  const int64_t a = ZRGetInt64(args, 0), b = ZRGetInt64(args, 1);
  SetReal(result, IRandomRange(a, b));
}
BUILTIN(F_RandomSetSeed) {
  const uint32_t seed = ZRGetUint32(args, 0);
  // While the seed is read-only the function stops after the error, leaving both the generator and
  // the result untouched.
  if (!SeedWritable()) return;
  Random_SetSeed(seed);
  SetReal(result, 0.0);
}
BUILTIN(F_RandomGetSeed) { SetReal(result, static_cast<double>(Random_GetSeed())); }
BUILTIN(F_Randomize) {
  if (!SeedWritable()) return;
  const int64_t t = Clock_NowMicros() + Clock_GetOriginCopy();
  const uint32_t lo = static_cast<uint32_t>(static_cast<uint64_t>(t));
  const uint32_t hi = static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32);
  // Folds the 64-bit time into 32 bits and mixes the halves of the low word, so that fast-changing
  // low bits also reach the high ones. With hi 0 and lo 0x00010002 the seed is 0x00030003. It is
  // returned, so a script can later pass it to random_set_seed.
  const uint32_t seed = (hi + lo) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
  Random_SetSeed(seed);
  SetReal(result, static_cast<double>(seed));
}
BUILTIN(F_MathGetEpsilon) { SetReal(result, g_MathEpsilon); }
BUILTIN(F_MathSetEpsilon) {
  const double e = ZRGetReal(args, 0);
  // Values outside 0 to 1, 1 itself and NaN are ignored without an error. Zero is replaced by
  // 1e-11, so a script can't switch the tolerance off completely.
  if (e >= 0.0 && e < 1.0) g_MathEpsilon = e == 0.0 ? 1e-11 : e;
}

#undef UNARY
#undef BUILTIN

// Both spellings of randomize lead to the same function. The numbers in these fixed-argument
// entries match how many arguments the function reads, so they must change together.
const CoreLibEntry g_MathRandomEntries[] = {
    CORELIB_ENTRY("random", F_Random, 1, 1),
    CORELIB_ENTRY("random_range", F_RandomRange, 2, 2),
    CORELIB_ENTRY("irandom", F_IRandom, 1, 1),
    CORELIB_ENTRY("irandom_range", F_IRandomRange, 2, 2),
    CORELIB_ENTRY("random_set_seed", F_RandomSetSeed, 1, 1),
    CORELIB_ENTRY("random_get_seed", F_RandomGetSeed, 0, 0),
    CORELIB_ENTRY("randomize", F_Randomize, 0, 0),
    CORELIB_ENTRY("randomise", F_Randomize, 0, 0),
};
// The count follows from the array's size, so a new entry needs no change here.
const size_t g_MathRandomEntryCount = sizeof(g_MathRandomEntries) / sizeof(g_MathRandomEntries[0]);

const CoreLibEntry g_MathRoundingEntries[] = {
    CORELIB_ENTRY("abs", F_Abs, 1, 1),         CORELIB_ENTRY("sign", F_Sign, 1, 1),       CORELIB_ENTRY("round", F_Round, 1, 1),
    CORELIB_ENTRY("floor", F_Floor, 1, 1),     CORELIB_ENTRY("ceil", F_Ceil, 1, 1),       CORELIB_ENTRY("frac", F_Frac, 1, 1),
    CORELIB_ENTRY("sqr", F_Sqr, 1, 1),         CORELIB_ENTRY("sqrt", F_Sqrt, 1, 1),       CORELIB_ENTRY("power", F_Power, 2, 2),
    CORELIB_ENTRY("exp", F_Exp, 1, 1),         CORELIB_ENTRY("ln", F_Ln, 1, 1),           CORELIB_ENTRY("log10", F_Log10, 1, 1),
    CORELIB_ENTRY("log2", F_Log2, 1, 1),       CORELIB_ENTRY("logn", F_Logn, 2, 2),       CORELIB_ENTRY("sin", F_Sin, 1, 1),
    CORELIB_ENTRY("cos", F_Cos, 1, 1),         CORELIB_ENTRY("tan", F_Tan, 1, 1),         CORELIB_ENTRY("arcsin", F_Arcsin, 1, 1),
    CORELIB_ENTRY("arccos", F_Arccos, 1, 1),   CORELIB_ENTRY("arctan", F_Arctan, 1, 1),   CORELIB_ENTRY("arctan2", F_Arctan2, 2, 2),
    CORELIB_ENTRY("dsin", F_Dsin, 1, 1),       CORELIB_ENTRY("dcos", F_Dcos, 1, 1),       CORELIB_ENTRY("dtan", F_Dtan, 1, 1),
    CORELIB_ENTRY("darcsin", F_Darcsin, 1, 1), CORELIB_ENTRY("darccos", F_Darccos, 1, 1), CORELIB_ENTRY("darctan", F_Darctan, 1, 1),
    CORELIB_ENTRY("darctan2", F_Darctan2, 2, 2), CORELIB_ENTRY("degtorad", F_Degtorad, 1, 1), CORELIB_ENTRY("radtodeg", F_Radtodeg, 1, 1),
};
const size_t g_MathRoundingEntryCount = sizeof(g_MathRoundingEntries) / sizeof(g_MathRoundingEntries[0]);

// Functions here that take a list rely on the count passed at the call, while clamp and lerp read
// exactly three arguments.
const CoreLibEntry g_MathAggregateEntries[] = {
    CORELIB_ENTRY("min", F_Min, -1, 0),   CORELIB_ENTRY("max", F_Max, -1, 0),       CORELIB_ENTRY("mean", F_Mean, -1, 0), CORELIB_ENTRY("median", F_Median, -1, 0),
    CORELIB_ENTRY("choose", F_Choose, -1, 0), CORELIB_ENTRY("clamp", F_Clamp, 3, 3), CORELIB_ENTRY("lerp", F_Lerp, 3, 3),
};
const size_t g_MathAggregateEntryCount = sizeof(g_MathAggregateEntries) / sizeof(g_MathAggregateEntries[0]);

const CoreLibEntry g_MathGeometryEntries[] = {
    CORELIB_ENTRY("point_distance", F_PointDistance, 4, 4),
    CORELIB_ENTRY("point_distance_3d", F_PointDistance3d, 6, 6),
    CORELIB_ENTRY("point_direction", F_PointDirection, 4, 4),
    CORELIB_ENTRY("lengthdir_x", F_LengthdirX, 2, 2),
    CORELIB_ENTRY("lengthdir_y", F_LengthdirY, 2, 2),
    CORELIB_ENTRY("dot_product", F_DotProduct, 4, 4),
    CORELIB_ENTRY("dot_product_3d", F_DotProduct3d, 6, 6),
    CORELIB_ENTRY("dot_product_normalised", F_DotProductNormalised, 4, 4),
    CORELIB_ENTRY("dot_product_normalized", F_DotProductNormalised, 4, 4),
    CORELIB_ENTRY("dot_product_3d_normalised", F_DotProduct3dNormalised, 6, 6),
    CORELIB_ENTRY("dot_product_3d_normalized", F_DotProduct3dNormalised, 6, 6),
};
const size_t g_MathGeometryEntryCount = sizeof(g_MathGeometryEntries) / sizeof(g_MathGeometryEntries[0]);

// Also carries angle_difference, which does not use the epsilon.
const CoreLibEntry g_MathEpsilonEntries[] = {
    CORELIB_ENTRY("math_set_epsilon", F_MathSetEpsilon, 1, 1),
    CORELIB_ENTRY("math_get_epsilon", F_MathGetEpsilon, 0, 0),
    CORELIB_ENTRY("angle_difference", F_AngleDifference, 1, 2),
};
const size_t g_MathEpsilonEntryCount = sizeof(g_MathEpsilonEntries) / sizeof(g_MathEpsilonEntries[0]);
