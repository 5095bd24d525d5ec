// The reporter of the benchmarks that print ratios against a reference measured
// in the same run: the usual console report, and each benchmark's real time and
// CPU time (the benchmark thread's) per iteration kept by name (in nanoseconds,
// whatever unit the benchmark reports in).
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
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      m_times[r.benchmark_name()] = r.GetAdjustedRealTime() * toNs;
      m_cpuTimes[r.benchmark_name()] = r.GetAdjustedCPUTime() * toNs;
    }
  }

  // The time of `numerator` over the time of `denominator`, real or CPU time;
  // false when either did not run or the denominator took no time.
  bool Ratio(const std::string& numerator, const std::string& denominator, double* ratio, bool cpu = false) const {
    const std::map<std::string, double>& times = cpu ? m_cpuTimes : m_times;
    auto n = times.find(numerator);
    auto d = times.find(denominator);
    if (n == times.end() || d == times.end() || d->second <= 0) return false;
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
  std::map<std::string, double> m_cpuTimes;
};

}  // namespace bench_common
