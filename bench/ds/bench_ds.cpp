// ds_map against std::unordered_map and Lua 5.4 tables, in the same run:
// insert, look up and delete N keys (1,000,000; 10,000 with
// SPD_BENCH_SMOKE=1), once with number keys and once with string keys.
//
// - ds_map: the map class the built-ins call (CDS_Map::Add, Find, Delete) with
//   script values as keys; lookups and deletes use separate string records of the
//   same texts, as a script's freshly made strings would be.
// - std::unordered_map<std::string, double> (numbers: <double, double>).
// - Lua 5.4: a table filled, read and emptied by a Lua function over keys made
//   in Lua beforehand, in the same process. Lua keeps one object per short
//   text, hashed when it is made: its probes are the keys' own strings, so its
//   lookups and deletes compare pointers and hash nothing, while ds_map hashes
//   each probe's text and compares texts (the harder case).
//
// Each phase is timed alone; the ratios reference / ds_map are printed (above 1
// means ds_map is faster). Goals: unordered_map / ds_map >= 0.67 (within 1.5x),
// Lua / ds_map > 1.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t KeyCount() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return (s != nullptr && s[0] == '1') ? 10000 : 1000000;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Phases {
  double insert = 0, lookup = 0, erase = 0;
  double Total() const { return insert + lookup + erase; }
};

std::string KeyText(int64_t i) { return "key_" + std::to_string(i * 7919 % 1000003) + "_" + std::to_string(i); }
double KeyNumber(int64_t i) { return static_cast<double>(i) * 1.5 + 0.25; }

Phases RunDsMap(int64_t n, bool strings, double* checksum) {
  std::vector<RValue> keys(static_cast<size_t>(n)), probes(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    RValue& k = keys[static_cast<size_t>(i)];
    RValue& p = probes[static_cast<size_t>(i)];
    k.flags = p.flags = 0;
    if (strings) {
      const std::string t = KeyText(i);
      RValue_SetNewString(&k, t.c_str());
      RValue_SetNewString(&p, t.c_str());
    } else {
      RValue_FromReal(&k, KeyNumber(i));
      RValue_FromReal(&p, KeyNumber(i));
    }
  }
  Phases ph;
  auto* map = new CDS_Map();
  RValue v;
  v.flags = 0;
  auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    RValue_FromReal(&v, static_cast<double>(i));
    map->Add(&keys[static_cast<size_t>(i)], &v);
  }
  auto t1 = Clock::now();
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const DsMapPair* p = map->Find(&probes[static_cast<size_t>(i)]);
    sum += p != nullptr ? p->value.val : -1e9;
  }
  auto t2 = Clock::now();
  for (int64_t i = 0; i < n; ++i) map->Delete(&probes[static_cast<size_t>(i)]);
  auto t3 = Clock::now();
  ph.insert = Ms(t1 - t0);
  ph.lookup = Ms(t2 - t1);
  ph.erase = Ms(t3 - t2);
  *checksum = sum + map->Size();
  delete map;
  for (RValue& k : keys) RValue_Free(&k);
  for (RValue& p : probes) RValue_Free(&p);
  return ph;
}

template <typename Key, typename MakeKey>
Phases RunUnordered(int64_t n, MakeKey make, double* checksum) {
  std::vector<Key> keys, probes;
  keys.reserve(static_cast<size_t>(n));
  probes.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    keys.push_back(make(i));
    probes.push_back(make(i));
  }
  Phases ph;
  auto* map = new std::unordered_map<Key, double>();
  auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) map->emplace(keys[static_cast<size_t>(i)], static_cast<double>(i));
  auto t1 = Clock::now();
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    auto it = map->find(probes[static_cast<size_t>(i)]);
    sum += it != map->end() ? it->second : -1e9;
  }
  auto t2 = Clock::now();
  for (int64_t i = 0; i < n; ++i) map->erase(probes[static_cast<size_t>(i)]);
  auto t3 = Clock::now();
  ph.insert = Ms(t1 - t0);
  ph.lookup = Ms(t2 - t1);
  ph.erase = Ms(t3 - t2);
  *checksum = sum + static_cast<double>(map->size());
  delete map;
  return ph;
}

const char kLuaChunk[] = R"(
local n, strings = ...
local keys, probes = {}, {}
for i = 0, n - 1 do
  if strings then
    local t = "key_" .. tostring(i * 7919 % 1000003) .. "_" .. tostring(i)
    keys[i + 1] = t
    probes[i + 1] = ("%s"):format(t)
  else
    keys[i + 1] = i * 1.5 + 0.25
    probes[i + 1] = i * 1.5 + 0.25
  end
end
local t = {}
local function insert() for i = 1, n do t[keys[i]] = i - 1 end end
local function lookup()
  local s = 0
  for i = 1, n do local v = t[probes[i]]; s = s + (v or -1e9) end
  return s
end
local function erase() for i = 1, n do t[probes[i]] = nil end end
return insert, lookup, erase
)";

Phases RunLua(int64_t n, bool strings, double* checksum) {
  Phases ph;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kLuaChunk) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return ph;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(n));
  lua_pushboolean(L, strings);
  if (lua_pcall(L, 2, 3, 0) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return ph;
  }
  // Stack: insert, lookup, erase.
  double* phases[3] = {&ph.insert, &ph.lookup, &ph.erase};
  for (int i = 0; i < 3; ++i) {
    lua_pushvalue(L, i + 1);
    const auto t0 = Clock::now();
    lua_pcall(L, 0, 1, 0);
    *phases[i] = Ms(Clock::now() - t0);
    if (i == 1) *checksum = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  lua_close(L);
  return ph;
}

void BM_MapVsReferences(benchmark::State& state) {
  Compare_Install();
  const bool strings = state.range(0) != 0;
  const int64_t n = KeyCount();
  Phases ds, um, lua;
  double c1 = 0, c2 = 0, c3 = 0;
  for (auto _ : state) {
    ds = RunDsMap(n, strings, &c1);
    if (strings)
      um = RunUnordered<std::string>(n, KeyText, &c2);
    else
      um = RunUnordered<double>(n, KeyNumber, &c2);
    lua = RunLua(n, strings, &c3);
    state.SetIterationTime(ds.Total() / 1000.0);
  }
  const char* kind = strings ? "string" : "number";
  std::printf("\nds_map, %lld %s keys (ms)      insert   lookup   delete    total\n", static_cast<long long>(n),
              kind);
  std::printf("  ds_map                    %8.1f %8.1f %8.1f %8.1f\n", ds.insert, ds.lookup, ds.erase, ds.Total());
  std::printf("  std::unordered_map        %8.1f %8.1f %8.1f %8.1f\n", um.insert, um.lookup, um.erase, um.Total());
  std::printf("  Lua 5.4 table             %8.1f %8.1f %8.1f %8.1f\n", lua.insert, lua.lookup, lua.erase,
              lua.Total());
  auto ratio = [](double ref, double ours) { return ours > 0 ? ref / ours : 0.0; };
  std::printf("  ratio unordered_map/ds_map %.2f %.2f %.2f %.2f  (goal >= 0.67)\n", ratio(um.insert, ds.insert),
              ratio(um.lookup, ds.lookup), ratio(um.erase, ds.erase), ratio(um.Total(), ds.Total()));
  std::printf("  ratio Lua/ds_map           %.2f %.2f %.2f %.2f  (goal > 1)\n", ratio(lua.insert, ds.insert),
              ratio(lua.lookup, ds.lookup), ratio(lua.erase, ds.erase), ratio(lua.Total(), ds.Total()));
  if (c1 != c2 || c1 != c3) std::printf("  checksums differ: %.1f %.1f %.1f\n", c1, c2, c3);
  state.counters["unordered_over_ds"] = ratio(um.Total(), ds.Total());
  state.counters["lua_over_ds"] = ratio(lua.Total(), ds.Total());
}

BENCHMARK(BM_MapVsReferences)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
