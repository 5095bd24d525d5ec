// Calling a native extension function from script values: the runner's call
// (argument kinds checked, numbers and texts marshalled, the signature's call
// site chosen, the result stored) against calling the same function through a
// plain function pointer with the numbers at hand. The library is the tests'.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Platform/RValue.h"
#include "bench/common/ratio_reporter.h"

namespace {

void* g_Module = nullptr;
int32_t g_Add = -1;

bool Setup() {
  if (g_Module != nullptr) return g_Add >= 0;
  g_Module = dlopen(SPD_TESTEXT_PATH, RTLD_NOW | RTLD_LOCAL);
  if (g_Module == nullptr) return false;
  const int32_t types[2] = {0, 0};
  g_Add = DLL_Define(g_Module, SPD_TESTEXT_PATH, "ext_add", 0, 2, types, 0);
  return g_Add >= 0;
}

void BM_extension_call(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("test library not found");
    return;
  }
  RValue args[2];
  RValue_FromReal(&args[0], 1.5);
  RValue_FromReal(&args[1], 2.5);
  RValue result;
  RValue_FromReal(&result, 0);
  for (auto _ : state) {
    Extension_CallFunction(nullptr, nullptr, g_Add, 2, args, &result);
    benchmark::DoNotOptimize(result.val);
  }
}
BENCHMARK(BM_extension_call);

void BM_direct_call(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("test library not found");
    return;
  }
  auto add = reinterpret_cast<double (*)(double, double)>(dlsym(g_Module, "ext_add"));
  double a = 1.5, b = 2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    double r = add(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_direct_call);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double r = 0;
  if (reporter.Ratio("BM_extension_call", "BM_direct_call", &r))
    std::printf("BM_extension_call / BM_direct_call = %.2f\n", r);
  return 0;
}
