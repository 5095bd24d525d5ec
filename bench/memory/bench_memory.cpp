// Small-block allocation throughput: the memory manager against glibc malloc and
// mimalloc, measured in the same run, with 1 and 8 threads.
//
// Workloads (sizes drawn uniformly from 16 to 512 bytes):
//   Pairs: allocate one block, write to it, free it, over and over.
//   Batch: allocate 1000 blocks, write to each, then free them in shuffled order.
//
// The references:
//   glibc:    malloc and free looked up inside libc.so.6 itself (dlsym on its own
//             handle), so whatever else is loaded, this is glibc's allocator; the
//             program prints the library that the process-wide malloc resolves to,
//             to show that nothing replaced it.
//   mimalloc: libmimalloc.so.2 (Debian libmimalloc2.0) loaded with dlopen and
//             RTLD_LOCAL, called through mi_malloc and mi_free. Linking it normally
//             would replace malloc for the whole process and spoil the glibc figure.
// Also shown: the memory manager with its per-thread caches switched off (every pool
// request and free takes the pool's lock, the classic pool design).
//
// At the end the program prints, per workload and thread count, the time of the
// memory manager divided by that of each reference (below 1 = faster).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);

AllocFn g_glibcMalloc = nullptr;
FreeFn g_glibcFree = nullptr;
AllocFn g_miMalloc = nullptr;
FreeFn g_miFree = nullptr;

constexpr int kSizes = 4096;  // a power of two
constexpr int kBatch = 1000;

// The same size sequence for every allocator.
const std::vector<uint32_t>& Sizes() {
  static const std::vector<uint32_t> sizes = [] {
    std::vector<uint32_t> v(kSizes);
    uint32_t s = 0x12345678u;
    for (uint32_t& x : v) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      x = 16 + s % (512 - 16 + 1);
    }
    return v;
  }();
  return sizes;
}

const std::vector<int>& FreeOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> v(kBatch);
    for (int i = 0; i < kBatch; ++i) v[i] = i;
    uint32_t s = 0xCAFEBABEu;
    for (int i = kBatch - 1; i > 0; --i) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      std::swap(v[i], v[s % static_cast<uint32_t>(i + 1)]);
    }
    return v;
  }();
  return order;
}

struct ManagerAlloc {
  static void* Alloc(size_t n) { return MemoryManager::Alloc(n, "bench_memory", 1, false); }
  static void Free(void* p) { MemoryManager::Free(p, false); }
};
struct GlibcAlloc {
  static void* Alloc(size_t n) { return g_glibcMalloc(n); }
  static void Free(void* p) { g_glibcFree(p); }
};
struct MiAlloc {
  static void* Alloc(size_t n) { return g_miMalloc(n); }
  static void Free(void* p) { g_miFree(p); }
};

template <class A>
void Pairs(benchmark::State& state) {
  const std::vector<uint32_t>& sizes = Sizes();
  unsigned i = static_cast<unsigned>(state.thread_index()) * 977u;
  for (auto _ : state) {
    for (int k = 0; k < 64; ++k) {
      const uint32_t n = sizes[i++ & (kSizes - 1)];
      auto* p = static_cast<unsigned char*>(A::Alloc(n));
      p[0] = static_cast<unsigned char>(n);
      p[n - 1] = 1;
      benchmark::DoNotOptimize(p);
      A::Free(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

template <class A>
void Batch(benchmark::State& state) {
  const std::vector<uint32_t>& sizes = Sizes();
  const std::vector<int>& order = FreeOrder();
  std::vector<unsigned char*> blocks(kBatch);
  unsigned i = static_cast<unsigned>(state.thread_index()) * 977u;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      const uint32_t n = sizes[i++ & (kSizes - 1)];
      auto* p = static_cast<unsigned char*>(A::Alloc(n));
      p[0] = static_cast<unsigned char>(n);
      p[n - 1] = 1;
      blocks[k] = p;
    }
    benchmark::ClobberMemory();
    for (int k = 0; k < kBatch; ++k) A::Free(blocks[order[k]]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The memory manager with its thread caches off for the run.
template <void (*Body)(benchmark::State&)>
void NoCache(benchmark::State& state) {
  if (state.thread_index() == 0) MemoryManager::SetThreadCacheEnabled(false);
  Body(state);
  if (state.thread_index() == 0) MemoryManager::SetThreadCacheEnabled(true);
}

void Register() {
  const std::vector<int> threadCounts = {1, 8};
  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
    bool needsMi;
  } entries[] = {
      {"Pairs/MemoryManager", &Pairs<ManagerAlloc>, false},
      {"Pairs/glibc", &Pairs<GlibcAlloc>, false},
      {"Pairs/mimalloc", &Pairs<MiAlloc>, true},
      {"Batch/MemoryManager", &Batch<ManagerAlloc>, false},
      {"Batch/glibc", &Batch<GlibcAlloc>, false},
      {"Batch/mimalloc", &Batch<MiAlloc>, true},
      // Last: eight threads contending for the pool locks leave the pools' free
      // lists in scattered order, which later runs of the manager would inherit.
      {"Pairs/MemoryManagerNoCache", &NoCache<&Pairs<ManagerAlloc>>, false},
      {"Batch/MemoryManagerNoCache", &NoCache<&Batch<ManagerAlloc>>, false},
  };
  for (const Entry& e : entries) {
    if (e.needsMi && g_miMalloc == nullptr) continue;
    auto* b = benchmark::RegisterBenchmark(e.name, e.fn);
    for (int t : threadCounts) b->Threads(t);
    b->UseRealTime();
  }
}

// Collects each run's real time per iteration, keyed "<workload>/<allocator>/threads:<n>".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration) {
        // A single run; with repetitions the median below takes its place.
        if (!m_fromMedian.count(r.run_name.str())) {
          m_times[r.run_name.str()] = r.GetAdjustedRealTime();
          m_cpuTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
      } else if (r.aggregate_name == "median") {
        m_times[r.run_name.str()] = r.GetAdjustedRealTime();
        m_cpuTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
        m_fromMedian.insert(r.run_name.str());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nMemoryManager time / reference time (medians when repeated; below 1.00 = MemoryManager faster):\n");
    for (const char* workload : {"Pairs", "Batch"}) {
      for (int threads : {1, 8}) {
        const std::string suffix = "/real_time/threads:" + std::to_string(threads);  // run name
        auto get = [&](const char* alloc, bool cpu = false) -> double {
          const std::map<std::string, double>& times = cpu ? m_cpuTimes : m_times;
          auto it = times.find(std::string(workload) + "/" + alloc + suffix);
          return it == times.end() ? 0.0 : it->second;
        };
        const double mm = get("MemoryManager"), glibc = get("glibc"), mi = get("mimalloc"),
                     noCache = get("MemoryManagerNoCache");
        if (mm <= 0) continue;
        std::printf("  %s, %d thread%s: vs glibc %.2f", workload, threads, threads == 1 ? " " : "s",
                    glibc > 0 ? mm / glibc : 0.0);
        if (mi > 0) std::printf(", vs mimalloc %.2f", mm / mi);
        if (noCache > 0 && glibc > 0) std::printf("   (without thread caches: vs glibc %.2f)", noCache / glibc);
        std::printf("\n");
        if (threads > 1) {
          // Per-thread CPU time: less sensitive to other load on the machine.
          const double mmCpu = get("MemoryManager", true), glibcCpu = get("glibc", true), miCpu = get("mimalloc", true);
          std::printf("  %s, %d threads, CPU time per thread: vs glibc %.2f", workload, threads,
                      glibcCpu > 0 ? mmCpu / glibcCpu : 0.0);
          if (miCpu > 0) std::printf(", vs mimalloc %.2f", mmCpu / miCpu);
          std::printf("\n");
        }
      }
    }
  }

 private:
  std::map<std::string, double> m_times;
  std::map<std::string, double> m_cpuTimes;
  std::set<std::string> m_fromMedian;
};

const char* LibraryOf(const void* fn) {
  Dl_info info;
  if (fn != nullptr && dladdr(fn, &info) != 0 && info.dli_fname != nullptr) return info.dli_fname;
  return "(unknown)";
}

bool LoadReferences() {
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (libc == nullptr) {
    std::fprintf(stderr, "bench_memory: libc.so.6 is not loaded\n");
    return false;
  }
  g_glibcMalloc = reinterpret_cast<AllocFn>(dlsym(libc, "malloc"));
  g_glibcFree = reinterpret_cast<FreeFn>(dlsym(libc, "free"));
  if (g_glibcMalloc == nullptr || g_glibcFree == nullptr) return false;

  void* mi = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (mi == nullptr) mi = dlopen("libmimalloc.so", RTLD_NOW | RTLD_LOCAL);
  if (mi != nullptr) {
    g_miMalloc = reinterpret_cast<AllocFn>(dlsym(mi, "mi_malloc"));
    g_miFree = reinterpret_cast<FreeFn>(dlsym(mi, "mi_free"));
  }
  if (g_miMalloc == nullptr || g_miFree == nullptr) {
    g_miMalloc = nullptr;
    g_miFree = nullptr;
    std::printf("mimalloc reference: not available (%s)\n", dlerror());
  }

  // After mimalloc is loaded the process-wide malloc must still be glibc's.
  void* global = dlsym(RTLD_DEFAULT, "malloc");
  std::printf("glibc reference:    malloc from %s\n", LibraryOf(reinterpret_cast<void*>(g_glibcMalloc)));
  std::printf("process malloc:     %s%s\n", LibraryOf(global),
              global == reinterpret_cast<void*>(g_glibcMalloc) ? " (the same function: glibc)" : " (NOT glibc!)");
  if (g_miMalloc) std::printf("mimalloc reference: mi_malloc from %s\n", LibraryOf(reinterpret_cast<void*>(g_miMalloc)));
  return global == reinterpret_cast<void*>(g_glibcMalloc);
}

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::EnableBuckets();
  MemoryManager::SetPoolBypass(false);
  if (!LoadReferences()) {
    std::fprintf(stderr, "bench_memory: the glibc reference is not glibc's malloc\n");
    return 1;
  }
  Register();
  // A full run repeats each benchmark 5 times and compares the medians (the
  // machine's noise is of the order of the differences measured); the suite's smoke
  // run and explicit choices on the command line are left alone.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
  char repetitions[] = "--benchmark_repetitions=5";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven && std::getenv("SPD_BENCH_SMOKE") == nullptr) {
    args.push_back(repetitions);
    args.push_back(aggregatesOnly);
  }
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
