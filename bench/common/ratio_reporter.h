// The reporter of the benchmarks that print ratios against a reference measured
// in the same run: the usual console report, and each benchmark's real time per
// iteration kept by name (in nanoseconds, whatever unit the benchmark reports in).
// Runs that failed or made no iteration are not kept.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_common {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      m_times[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }

  // The time of `numerator` over the time of `denominator`; false when either did
  // not run or the denominator took no time.
  bool Ratio(const std::string& numerator, const std::string& denominator, double* ratio) const {
    auto n = m_times.find(numerator);
    auto d = m_times.find(denominator);
    if (n == m_times.end() || d == m_times.end() || d->second <= 0) return false;
    *ratio = n->second / d->second;
    return true;
  }

  // A benchmark's time per iteration in nanoseconds; false when it did not run.
  bool Time(const std::string& name, double* ns) const {
    auto it = m_times.find(name);
    if (it == m_times.end()) return false;
    *ns = it->second;
    return true;
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace bench_common
