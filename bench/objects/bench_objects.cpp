// Member access by slot id and struct create/free churn of the object base,
// each measured against a std::unordered_map<int, RValue> doing the same work in
// the same run. After the run the ratio reference / object is printed for each
// pair (above 1 means the object base is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "bench/common/ratio_reporter.h"

namespace {

constexpr int kMembers = 16;
constexpr int kFirstSlot = 100000;

// An int64 store with the release of a counted payload, inline on both sides
// so that the write benchmarks measure the member lookup.
inline void StoreInt64(RValue* v, int64_t n) {
  if (RValue_IsCountedKind(v->kind)) RValue_FreeCounted(v);
  v->v64 = n;
  v->kind = VALUE_INT64;
}

ZRObjectBase* MakeObject() {
  ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  for (int i = 0; i < kMembers; ++i) RValue_FromReal(o->GetMemberForWrite(kFirstSlot + i * 7), i);
  return o;
}

std::unordered_map<int, RValue> MakeMap() {
  std::unordered_map<int, RValue> m;
  for (int i = 0; i < kMembers; ++i) {
    RValue v;
    RValue_FromReal(&v, i);
    v.flags = 0;
    m[kFirstSlot + i * 7] = v;
  }
  return m;
}

void Object_MemberRead(benchmark::State& state) {
  ZRObjectBase* o = MakeObject();
  for (auto _ : state) {
    uint64_t acc = 0;  // integer folding keeps a slow add chain out of the measure
    for (int i = 0; i < kMembers; ++i) acc ^= static_cast<uint64_t>(o->GetMemberForRead(kFirstSlot + i * 7)->v64);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
  o->Reclaim(false);
}

void Reference_MemberRead(benchmark::State& state) {
  std::unordered_map<int, RValue> m = MakeMap();
  for (auto _ : state) {
    uint64_t acc = 0;
    for (int i = 0; i < kMembers; ++i) acc ^= static_cast<uint64_t>(m.find(kFirstSlot + i * 7)->second.v64);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}

void Object_MemberWrite(benchmark::State& state) {
  ZRObjectBase* o = MakeObject();
  int64_t x = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMembers; ++i) StoreInt64(o->GetMemberForWrite(kFirstSlot + i * 7), x);
    x += 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
  o->Reclaim(false);
}

void Reference_MemberWrite(benchmark::State& state) {
  std::unordered_map<int, RValue> m = MakeMap();
  int64_t x = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMembers; ++i) StoreInt64(&m[kFirstSlot + i * 7], x);
    x += 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}

void Object_StructChurn(benchmark::State& state) {
  for (auto _ : state) {
    ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    for (int i = 0; i < 4; ++i) RValue_FromReal(o->GetMemberForWrite(kFirstSlot + i), i);
    benchmark::DoNotOptimize(o);
    o->Reclaim(true);
  }
}

void Reference_StructChurn(benchmark::State& state) {
  for (auto _ : state) {
    auto* m = new std::unordered_map<int, RValue>;
    for (int i = 0; i < 4; ++i) {
      RValue v;
      RValue_FromReal(&v, i);
      v.flags = 0;
      (*m)[kFirstSlot + i] = v;
    }
    benchmark::DoNotOptimize(m);
    delete m;
  }
}

BENCHMARK(Object_MemberRead);
BENCHMARK(Reference_MemberRead);
BENCHMARK(Object_MemberWrite);
BENCHMARK(Reference_MemberWrite);
BENCHMARK(Object_StructChurn);
BENCHMARK(Reference_StructChurn);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"MemberRead", "MemberWrite", "StructChurn"}) {
    double ratio = 0;
    if (!reporter.Ratio(std::string("Reference_") + name, std::string("Object_") + name, &ratio)) continue;
    std::printf("ratio %-12s unordered_map / object base = %.2fx\n", name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
