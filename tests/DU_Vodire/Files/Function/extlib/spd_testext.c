/* A small native library for the external-call tests. */
#include <stdio.h>
#include <string.h>

double testext_add3(double a, double b, double c) { return a + b + c; }

double testext_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                     double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
  return a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 +
         12 * a11 + 13 * a12 + 14 * a13 + 15 * a14 + 16 * a15;
}

const char* testext_greet(const char* name) {
  static char text[256];
  snprintf(text, sizeof text, "hello %s", name);
  return text;
}

/* A text and a number mixed: the text's length times the number. */
double testext_mix(double scale, const char* text, double offset) { return (double)strlen(text) * scale + offset; }
