// The maths built-ins' typed direct forms: the computations behind the
// built-ins, called with plain numbers by the core library and by compiled game
// code (which includes this header alone; the rest of Function_Math.h would
// clash with game names).
#pragma once

#include <cstdint>

struct RValue;

double Direct_abs(double x);
double Direct_sign(double x);
double Direct_sin(double x);
double Direct_cos(double x);
double Direct_degtorad(double x);
double Direct_clamp(double value, double lower, double upper);
double Direct_lerp(double a, double b, double amount);
double Direct_round(double x);
double Direct_floor(double x);
double Direct_random(double n);
double Direct_random_range(double a, double b);
double Direct_irandom(int64_t n);
double Direct_irandom_range(int64_t a, int64_t b);
float Direct_lengthdir_x(float length, float direction);
float Direct_lengthdir_y(float length, float direction);
// lengthdir_x and lengthdir_y of two lengths in one direction, each bit for bit
// what Direct_lengthdir_x and _y give, a NaN for a NaN (the direction's cosine and
// sine are found once): out = {x of length1, y of length1, x of length2, y of length2}.
void Direct_lengthdir_two(float length1, float length2, float direction, float out[4]);
float Direct_point_direction(float x1, float y1, float x2, float y2);
float Direct_point_distance(float x1, float y1, float x2, float y2);
RValue* Direct_choose(RValue* result, int32_t count, RValue** values);
RValue* Direct_max(RValue* result, int32_t count, RValue** values);
RValue* Direct_min(RValue* result, int32_t count, RValue** values);
