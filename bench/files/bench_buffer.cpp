// Typed buffer access against a plain memcpy-based writer and reader, measured in the
// same run: 10 million values of mixed types (u8, s16, u32, s32, f32, f64, u16, f16)
// written with IBuffer::Write and read back with IBuffer::Read, and the same values
// written and read by an inlined loop that takes the number straight out of the same
// script values (no kind test, no call), converts it and copies the bytes; the plain
// reader produces a double per value. The ratios are printed at the end; the goal is
// at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "bench/common/ratio_reporter.h"

namespace {

// The mix of types the test data is drawn from. Each entry needs a matching case in both
// PlainWrite and PlainRead, because a type without one falls to their default and is handled as an
// 8-byte double.
const int32_t kTypes[] = {eBuffer_U8, eBuffer_S16, eBuffer_U32, eBuffer_S32,
                          eBuffer_F32, eBuffer_F64, eBuffer_U16, eBuffer_F16};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

// One shared data set for the four benchmarks. Entry i of types, values and plain describes the
// same item: its type, its number as a script value and its number as a bare double.
struct Data {
  int32_t count = 0;
  std::vector<int32_t> types;
  std::vector<RValue> values;
  std::vector<double> plain;
  // Size of one packed pass over all items, used to size the buffers on both sides.
  int32_t bytes = 0;
};

Data& TheData() {
  // Built once, on the first call. Every benchmark calls this before its timed loop, so generation
  // is not measured, and the fixed seed gives each run the same sequence.
  static Data d = [] {
    Data x;
    // Only the presence of the variable counts: setting it to 0 also selects the short run.
    x.count = std::getenv("SPD_BENCH_SMOKE") ? 1000000 : 10000000;
    x.types.resize(static_cast<size_t>(x.count));
    x.values.resize(static_cast<size_t>(x.count));
    x.plain.resize(static_cast<size_t>(x.count));
    uint32_t seed = 12345;
    for (int32_t i = 0; i < x.count; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The first step turns
      // 12345 into 87628868: shifted by 8 it is 342300, modulo 8 gives index 4 (f32), and shifted
      // by 12 it is 21393, modulo 200 gives the value 193.
      seed = seed * 1664525u + 1013904223u;
      int32_t t = kTypes[(seed >> 8) % kTypeCount];
      // Whole numbers from 0 to 199 fit every type in the table, half floats included, so no
      // conversion overflows or rounds.
      double v = static_cast<double>((seed >> 12) % 200);
      x.types[static_cast<size_t>(i)] = t;
      x.plain[static_cast<size_t>(i)] = v;
      x.values[static_cast<size_t>(i)].v64 = 0;
      x.values[static_cast<size_t>(i)].flags = 0;
      x.values[static_cast<size_t>(i)].kind = VALUE_UNDEFINED;
      BufferValue_SetReal(&x.values[static_cast<size_t>(i)], v);
      // PlainWrite and PlainRead advance by their own return values, so those must agree with
      // Buffer_SizeOfType, or the plain loops would run past a vector of this size.
      x.bytes += Buffer_SizeOfType(t);
    }
    return x;
  }();
  return d;
}

// The reference: convert the double by type and copy its bytes.
inline int32_t PlainWrite(uint8_t* out, int32_t type, double v) {
  switch (type) {
    // Going through int32_t makes a number too large for the byte wrap, 300 becoming 44, where a
    // direct conversion from double would be undefined.
    case eBuffer_U8: *out = static_cast<uint8_t>(static_cast<int32_t>(v)); return 1;
    case eBuffer_S16: {
      int16_t x = static_cast<int16_t>(static_cast<int32_t>(v));
      // Items are packed without padding, so out may be unaligned for the type; memcpy is valid at
      // any address.
      std::memcpy(out, &x, 2);
      return 2;
    }
    case eBuffer_U16: {
      uint16_t x = static_cast<uint16_t>(static_cast<int32_t>(v));
      std::memcpy(out, &x, 2);
      return 2;
    }
    case eBuffer_U32: {
      // The 64-bit step covers the whole u32 range and wraps negatives: -1 becomes 4294967295.
      uint32_t x = static_cast<uint32_t>(static_cast<int64_t>(v));
      std::memcpy(out, &x, 4);
      return 4;
    }
    case eBuffer_S32: {
      int32_t x = static_cast<int32_t>(v);
      std::memcpy(out, &x, 4);
      return 4;
    }
    case eBuffer_F32: {
      float x = static_cast<float>(v);
      std::memcpy(out, &x, 4);
      return 4;
    }
    case eBuffer_F16: {
      uint16_t x = Buffer_FloatToHalf(v);
      std::memcpy(out, &x, 2);
      return 2;
    }
    default: std::memcpy(out, &v, 8); return 8;
  }
}

// The stream holds no type tags, so the caller must pass the types in the order they were written
// and advance by the returned size.
inline int32_t PlainRead(const uint8_t* in, int32_t type, double* v) {
  switch (type) {
    case eBuffer_U8: *v = *in; return 1;
    case eBuffer_S16: {
      int16_t x;
      std::memcpy(&x, in, 2);
      *v = x;
      return 2;
    }
    case eBuffer_U16: {
      uint16_t x;
      std::memcpy(&x, in, 2);
      *v = x;
      return 2;
    }
    case eBuffer_U32: {
      uint32_t x;
      std::memcpy(&x, in, 4);
      *v = x;
      return 4;
    }
    case eBuffer_S32: {
      int32_t x;
      std::memcpy(&x, in, 4);
      *v = x;
      return 4;
    }
    case eBuffer_F32: {
      float x;
      std::memcpy(&x, in, 4);
      *v = x;
      return 4;
    }
    case eBuffer_F16: {
      uint16_t x;
      std::memcpy(&x, in, 2);
      *v = Buffer_HalfToFloat(x);
      return 2;
    }
    default: std::memcpy(v, in, 8); return 8;
  }
}

void BM_buffer_write(benchmark::State& state) {
  Data& d = TheData();
  Buffer_Standard b(d.bytes, eBuffer_Fixed, 1);
  for (auto _ : state) {
    // Rewinding makes each iteration overwrite the same bytes, as the buffer is sized for a single
    // pass.
    b.Seek(0, 0);
    for (int32_t i = 0; i < d.count; ++i) b.Write(d.types[static_cast<size_t>(i)], &d.values[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(b.m_pData);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * d.count);
}

void BM_memcpy_write(benchmark::State& state) {
  Data& d = TheData();
  std::vector<uint8_t> out(static_cast<size_t>(d.bytes));
  for (auto _ : state) {
    int32_t pos = 0;
    for (int32_t i = 0; i < d.count; ++i)
      pos += PlainWrite(out.data() + pos, d.types[static_cast<size_t>(i)], d.values[static_cast<size_t>(i)].val);
    // Exposing the pointer and clobbering memory forces the stores to happen; otherwise the
    // compiler could drop the loop, since nothing reads the output.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * d.count);
}

void BM_buffer_read(benchmark::State& state) {
  Data& d = TheData();
  Buffer_Standard b(d.bytes, eBuffer_Fixed, 1);
  // Filled before the timed loop, so only reading is measured.
  for (int32_t i = 0; i < d.count; ++i) b.Write(d.types[static_cast<size_t>(i)], &d.values[static_cast<size_t>(i)]);
  RValue out;
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNDEFINED;
  double sum = 0;
  for (auto _ : state) {
    b.Seek(0, 0);
    for (int32_t i = 0; i < d.count; ++i) {
      b.Read(d.types[static_cast<size_t>(i)], &out);
      // Takes the double without checking the kind, which relies on Read leaving a real for each
      // of these types.
      sum += out.val;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * d.count);
}

void BM_memcpy_read(benchmark::State& state) {
  Data& d = TheData();
  std::vector<uint8_t> in(static_cast<size_t>(d.bytes));
  int32_t p = 0;
  for (int32_t i = 0; i < d.count; ++i)
    p += PlainWrite(in.data() + p, d.types[static_cast<size_t>(i)], d.plain[static_cast<size_t>(i)]);
  // Only a sink that keeps the reads alive; it runs on across iterations and its value is never
  // reported.
  double sum = 0;
  for (auto _ : state) {
    int32_t pos = 0;
    for (int32_t i = 0; i < d.count; ++i) {
      double v;
      pos += PlainRead(in.data() + pos, d.types[static_cast<size_t>(i)], &v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * d.count);
}

BENCHMARK(BM_buffer_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buffer_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_read)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is an error and ends
  // the run before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The names must match the registered functions exactly. When no ratio can be formed the line is
  // silently left out, and a ratio above the goal does not change the exit code.
  auto ratio = [&](const char* a, const char* b) {
    double r = 0;
    if (!reporter.Ratio(a, b, &r)) return;
    std::printf("%s / %s = %.2f (goal: at most 1.5)\n", a, b, r);
  };
  ratio("BM_buffer_write", "BM_memcpy_write");
  ratio("BM_buffer_read", "BM_memcpy_read");
  return 0;
}
