// The main of a benchmark that compares against a reference measured in the same
// run: the flags read, the benchmarks run with the ratio reporter, and a ratio line
// printed for each pair of names asked for.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/ratio_reporter.h"

namespace bench_common {

// Reads the benchmark flags and runs the benchmarks they select through `reporter`;
// false (reported by the library) when a flag is not one of its own.
inline bool RunWithRatios(int* argc, char** argv, RatioReporter* reporter) {
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return true;
}

// Prints "<numerator> / <denominator> = <ratio>" of their real times (of their CPU
// times with `cpu`, for benchmarks whose real time includes waiting on another
// thread or the display), followed by " (<note>)" when a note is given; nothing
// when either did not run.
inline void PrintRatio(const RatioReporter& reporter, const char* numerator, const char* denominator,
                       const char* note = nullptr, bool cpu = false) {
  double r = 0;
  if (!reporter.Ratio(numerator, denominator, &r, cpu)) return;
  if (note != nullptr) std::printf("%s / %s = %.2f (%s)\n", numerator, denominator, r, note);
  else std::printf("%s / %s = %.2f\n", numerator, denominator, r);
}

}  // namespace bench_common
