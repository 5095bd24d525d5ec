// Half-precision conversions, inline for the typed fast paths.
#pragma once

#include <cstdint>

// x is first converted to single precision; the sign goes to bit 15. A quiet NaN
// gives 0x7E00; the mantissa is rounded at the 13 dropped bits (ties up, the carry
// may reach the exponent); 65520 and above, infinities and signalling NaNs give
// infinity; magnitudes below 2^-14 give subnormals, too small ones a signed zero.
inline uint16_t Buffer_FloatToHalfInline(double x) {
  float f = static_cast<float>(x);
  uint32_t u;
  __builtin_memcpy(&u, &f, 4);
  uint16_t sign = static_cast<uint16_t>((u >> 16) & 0x8000u);
  uint32_t a = u & 0x7FFFFFFFu;
  if (a > 0x7F800000u) {
    // NaN: a quiet one keeps being a NaN, a signalling one becomes infinity.
    return (a & 0x00400000u) ? static_cast<uint16_t>(sign | 0x7E00u) : static_cast<uint16_t>(sign | 0x7C00u);
  }
  if (a == 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u);
  // Round at the 13 dropped bits (ties up); the carry may reach the exponent.
  uint32_t r = a + 0x1000u;
  uint32_t e = r >> 23;
  if (e >= 143) return static_cast<uint16_t>(sign | 0x7C00u);  // 65520 and above
  if (e >= 113) {
    return static_cast<uint16_t>(sign | ((e - 112) << 10) | ((r & 0x7FFFFFu) >> 13));
  }
  // Subnormal half: the rounded mantissa with its implicit bit.
  uint32_t m = (r & 0x7FFFFFu) | 0x800000u;
  uint32_t shift = (113 - e) + 13;
  if (shift >= 25) return sign;
  return static_cast<uint16_t>(sign | (m >> shift));
}

// The IEEE 754 widening, without branches: exponent 0 with a mantissa is a
// subnormal (normalised here by an exact float subtraction instead of a loop over
// leading zeros), exponent 31 gives infinity or a NaN that keeps the mantissa
// shifted left by 13, other exponents are re-biased by +112.
inline float Buffer_HalfToFloatInline(uint16_t h) {
  constexpr uint32_t kShiftedExp = 0x7C00u << 13;
  uint32_t o = static_cast<uint32_t>(h & 0x7FFFu) << 13;
  uint32_t exp = kShiftedExp & o;
  o += (127u - 15u) << 23;
  o += exp == kShiftedExp ? ((128u - 16u) << 23) : 0u;  // infinity and NaN
  // Zero and subnormals: one more in the exponent, minus 2^-14 as a float.
  uint32_t od = o + (1u << 23);
  float fd, magic, fn;
  uint32_t magicBits = 113u << 23;
  __builtin_memcpy(&fd, &od, 4);
  __builtin_memcpy(&magic, &magicBits, 4);
  fd -= magic;
  __builtin_memcpy(&fn, &o, 4);
  float r = exp == 0 ? fd : fn;
  uint32_t bits;
  __builtin_memcpy(&bits, &r, 4);
  bits |= static_cast<uint32_t>(h & 0x8000u) << 16;
  __builtin_memcpy(&r, &bits, 4);
  return r;
}
