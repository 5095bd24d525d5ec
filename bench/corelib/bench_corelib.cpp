// The core library against Lua 5.4 in the same process and the same run:
// string_pos against string.find (plain) over many short lines and over one
// long text (where the character count of the position is the work), string_replace_all against
// string.gsub, and array_sort of a million numbers against table.sort. After
// the run the ratio Lua / core library is printed for each. SPD_BENCH_SMOKE=1
// (the CI smoke run) scales the inputs down.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Array.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Register.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "bench/common/ratio_reporter.h"

namespace {

bool Smoke() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return s != nullptr && *s == '1';
}
size_t TextBytes() { return Smoke() ? (16u << 10) : (1u << 20); }
int32_t SortCount() { return Smoke() ? 10000 : 1000000; }

// A text of words with some multi-byte characters, the needle at its end.
const std::string& Haystack() {
  static const std::string text = [] {
    std::string t;
    std::mt19937 gen(1);
    const char* words[] = {"alpha", "beta", "gamma", "d\xC3\xA9lta", "cat", "\xE2\x82\xAC" "uro", "zeta", "eta"};
    while (t.size() < TextBytes()) {
      t += words[gen() % 8];
      t += ' ';
    }
    t += "needle-at-the-end";
    return t;
  }();
  return text;
}

const std::vector<double>& SortInput() {
  static const std::vector<double> input = [] {
    std::vector<double> v(static_cast<size_t>(SortCount()));
    std::mt19937_64 gen(42);
    for (double& d : v) d = static_cast<double>(gen() % 1000000007ull) / 7.0;
    return v;
  }();
  return input;
}

TBuiltinFunction Builtin(const char* name) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) return nullptr;
  const char* n;
  TBuiltinFunction f;
  int32_t c;
  Function_GetInfo(id, &n, &f, &c);
  return f;
}

void EnsureRegistered() {
  static bool done = [] {
    Function_Math_Init();
    return true;
  }();
  (void)done;
}

struct Args {
  std::vector<RValue> v;
  ~Args() {
    for (RValue& x : v) RValue_Free(&x);
  }
  void Str(const std::string& s) {
    RValue r;
    corelib::InitString(&r, s.data(), s.size());
    v.push_back(r);
  }
};

lua_State* NewLua(const std::string& setup) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushlstring(L, Haystack().data(), Haystack().size());
  lua_setglobal(L, "hay");
  if (luaL_dostring(L, setup.c_str()) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

void CallLua(lua_State* L, const char* fn) {
  lua_getglobal(L, fn);
  lua_call(L, 0, 1);
  benchmark::DoNotOptimize(lua_tonumber(L, -1));
  lua_pop(L, 1);
}

// ---------------------------------------------------------------- string_pos

// Lines as a game handles them: short texts with a separator in the middle.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    std::mt19937 gen(3);
    const char* words[] = {"sword", "shield", "p\xC3\xA9" "e", "\xE2\x82\xACgold", "potion", "key"};
    const int count = Smoke() ? 100 : 10000;
    for (int i = 0; i < count; ++i) {
      std::string l;
      for (int w = 0; w < 4; ++w) l += std::string(words[gen() % 6]) + " ";
      l += ": ";
      for (int w = 0; w < 4; ++w) l += std::string(words[gen() % 6]) + " ";
      v.push_back(l);
    }
    return v;
  }();
  return lines;
}

void CoreLib_StringPosLines(benchmark::State& state) {
  EnsureRegistered();
  TBuiltinFunction f = Builtin("string_pos");
  std::vector<Args> calls(Lines().size());
  for (size_t i = 0; i < calls.size(); ++i) {
    calls[i].Str(":");
    calls[i].Str(Lines()[i]);
  }
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    double sum = 0;
    for (Args& a : calls) {
      f(result, nullptr, nullptr, 2, a.v.data());
      sum += result.val;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(calls.size()));
}

void Lua_StringPosLines(benchmark::State& state) {
  lua_State* L = NewLua(
      "lines = {}\n"
      "function f() local n = 0 local find = string.find for i = 1, #lines do n = n + find(lines[i], ':', 1, true) end return n end");
  lua_getglobal(L, "lines");
  for (size_t i = 0; i < Lines().size(); ++i) {
    lua_pushlstring(L, Lines()[i].data(), Lines()[i].size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_pop(L, 1);
  for (auto _ : state) CallLua(L, "f");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Lines().size()));
  lua_close(L);
}

void CoreLib_StringPos(benchmark::State& state) {
  EnsureRegistered();
  TBuiltinFunction f = Builtin("string_pos");
  Args a;
  a.Str("needle");
  a.Str(Haystack());
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 2, a.v.data());
    benchmark::DoNotOptimize(result.val);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Haystack().size()));
}

void Lua_StringPos(benchmark::State& state) {
  lua_State* L = NewLua("function f() return string.find(hay, 'needle', 1, true) end");
  for (auto _ : state) CallLua(L, "f");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Haystack().size()));
  lua_close(L);
}

// ---------------------------------------------------------------- string_replace_all

void CoreLib_StringReplaceAll(benchmark::State& state) {
  EnsureRegistered();
  TBuiltinFunction f = Builtin("string_replace_all");
  Args a;
  a.Str(Haystack());
  a.Str("cat");
  a.Str("dog");
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 3, a.v.data());
    benchmark::DoNotOptimize(result.pRefString);
  }
  RValue_Free(&result);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Haystack().size()));
}

void Lua_StringReplaceAll(benchmark::State& state) {
  lua_State* L = NewLua("function f() local s, n = string.gsub(hay, 'cat', 'dog') return n end");
  for (auto _ : state) CallLua(L, "f");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Haystack().size()));
  lua_close(L);
}

// ---------------------------------------------------------------- array_sort

void CoreLib_ArraySort(benchmark::State& state) {
  EnsureRegistered();
  TBuiltinFunction f = Builtin("array_sort");
  const std::vector<double>& input = SortInput();
  RValue args[2];
  RefCountedArray* rec = Array_NewWithLength(static_cast<int32_t>(input.size()));
  RValue_SetArray(&args[0], rec);
  RValue_FromBool(&args[1], 1);
  args[1].flags = 0;
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < input.size(); ++i) rec->items[i].val = input[i];
    state.ResumeTiming();
    f(result, nullptr, nullptr, 2, args);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void Lua_ArraySort(benchmark::State& state) {
  lua_State* L = NewLua(
      "src = {}\n"
      "function fill() local t = {} for i = 1, #src do t[i] = src[i] end work = t return 0 end\n"
      "function f() table.sort(work) return 0 end");
  const std::vector<double>& input = SortInput();
  lua_getglobal(L, "src");
  for (size_t i = 0; i < input.size(); ++i) {
    lua_pushnumber(L, input[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_pop(L, 1);
  for (auto _ : state) {
    state.PauseTiming();
    CallLua(L, "fill");
    state.ResumeTiming();
    CallLua(L, "f");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  lua_close(L);
}

BENCHMARK(CoreLib_StringPosLines);
BENCHMARK(Lua_StringPosLines);
BENCHMARK(CoreLib_StringPos);
BENCHMARK(Lua_StringPos);
BENCHMARK(CoreLib_StringReplaceAll);
BENCHMARK(Lua_StringReplaceAll);
BENCHMARK(CoreLib_ArraySort)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_ArraySort)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"StringPosLines", "StringPos", "StringReplaceAll", "ArraySort"}) {
    double ratio = 0;
    if (!reporter.Ratio(std::string("Lua_") + name, std::string("CoreLib_") + name, &ratio)) continue;
    std::printf("ratio %-18s Lua 5.4 / core library = %.2fx (goal 3x)\n", name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
