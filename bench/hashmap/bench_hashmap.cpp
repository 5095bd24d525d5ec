// The robin-hood hash map (pointer keys used as a set, as the remembered sets do,
// and integer keys), each measured against a std::unordered_map doing the same
// work in the same run. After the run the ratio reference / hash map is printed
// for each pair (above 1 means the hash map is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Platform/HashMap.h"
#include "bench/common/ratio_reporter.h"

namespace {

// Pairs benchmarks named HashMap_ and Reference_ that do equal work on equal keys, and main joins
// the halves by the rest of their names to print the ratios. Pointer keys come from a repeatable
// generator, integer keys are computed where they are used. A hash map is driven in a set order:
// zeroed, capacity, Init, operations, Destroy. What stands before a state loop, such as filling
// the maps for the find benchmarks, is not timed.
constexpr int kKeys = 4096;

// Object-like addresses: 64-byte aligned, spread like heap blocks.
std::vector<void*> Keys() {
  std::vector<void*> keys;
  keys.reserve(kKeys);
  // The fixed seed gives the same keys on each call, so both halves of a pair see the same
  // sequence. It must not be zero: the shifts and xors below would then yield zero for ever.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < kKeys; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The mask keeps bits 6 to 47, which gives the 64-byte alignment. Setting bit 12 keeps a key
    // from being null: a masked value of 0 becomes 0x1000. The keys are only compared and hashed
    // as addresses, never dereferenced here.
    keys.push_back(reinterpret_cast<void*>((x & 0x0000FFFFFFFFFFC0ull) | 0x1000));
  }
  return keys;
}

void HashMap_PtrSetInsertRemove(benchmark::State& state) {
  const std::vector<void*> keys = Keys();
  for (auto _ : state) {
    PtrHashMap m{};
    // Capacity is set before Init. Starting at 16 for 4096 keys puts the cost of growing inside
    // the timing, as it is for the reference map, which also starts without a reserve.
    m.capacity = 16;
    m.Init();
    for (void* k : keys) m.Insert(k, k);
    for (void* k : keys) m.Remove(k);
    benchmark::DoNotOptimize(m.count);
    // Destroy stays inside the timed loop because the reference map's destructor also runs at the
    // end of each iteration.
    m.Destroy();
  }
  // An insert and a remove count as one item each: 4096 * 2 = 8192 items per iteration.
  state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

void Reference_PtrSetInsertRemove(benchmark::State& state) {
  const std::vector<void*> keys = Keys();
  for (auto _ : state) {
    std::unordered_map<void*, void*> m;
    for (void* k : keys) m[k] = k;
    for (void* k : keys) m.erase(k);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

void HashMap_PtrFind(benchmark::State& state) {
  const std::vector<void*> keys = Keys();
  PtrHashMap m{};
  m.capacity = 16;
  m.Init();
  for (void* k : keys) m.Insert(k, k);
  for (auto _ : state) {
    uintptr_t acc = 0;
    // The result of Find is dereferenced unchecked, so the keys looked up must be the ones
    // inserted above. Folding the values into acc keeps the lookups from being optimized away.
    for (void* k : keys) acc ^= reinterpret_cast<uintptr_t>(*m.Find(k));
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  m.Destroy();
}

void Reference_PtrFind(benchmark::State& state) {
  const std::vector<void*> keys = Keys();
  std::unordered_map<void*, void*> m;
  for (void* k : keys) m[k] = k;
  for (auto _ : state) {
    uintptr_t acc = 0;
    for (void* k : keys) acc ^= reinterpret_cast<uintptr_t>(m.find(k)->second);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void HashMap_IntFind(benchmark::State& state) {
  IntHashMap m{};
  m.capacity = 16;
  m.Init();
  // Keys run from 100000 in steps of 3 up to 112285 (k = 4095). The value is k itself stored as a
  // pointer, so the first key holds a null value.
  for (int32_t k = 0; k < kKeys; ++k) m.Insert(100000 + k * 3, reinterpret_cast<void*>(static_cast<uintptr_t>(k)));
  for (auto _ : state) {
    uintptr_t acc = 0;
    for (int32_t k = 0; k < kKeys; ++k) acc ^= reinterpret_cast<uintptr_t>(*m.Find(100000 + k * 3));
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  m.Destroy();
}

void Reference_IntFind(benchmark::State& state) {
  std::unordered_map<int32_t, void*> m;
  for (int32_t k = 0; k < kKeys; ++k) m[100000 + k * 3] = reinterpret_cast<void*>(static_cast<uintptr_t>(k));
  for (auto _ : state) {
    uintptr_t acc = 0;
    for (int32_t k = 0; k < kKeys; ++k) acc ^= reinterpret_cast<uintptr_t>(m.find(100000 + k * 3)->second);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(HashMap_PtrSetInsertRemove);
BENCHMARK(Reference_PtrSetInsertRemove);
BENCHMARK(HashMap_PtrFind);
BENCHMARK(Reference_PtrFind);
BENCHMARK(HashMap_IntFind);
BENCHMARK(Reference_IntFind);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"PtrSetInsertRemove", "PtrFind", "IntFind"}) {
    double ratio = 0;
    // Ratio returns false when it has no result to give, for example if a filter left out one
    // half; that pair is then skipped.
    if (!reporter.Ratio(std::string("Reference_") + name, std::string("HashMap_") + name, &ratio)) continue;
    std::printf("ratio %-20s unordered_map / hash map = %.2fx\n", name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
