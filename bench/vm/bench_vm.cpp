// The interpreter against Lua 5.4's interpreter on the same small programs, in
// the same run: a recursive Fibonacci, a loop of arithmetic on locals, string
// building and an array fill and sum. The bytecode is assembled from text and
// loaded through the game data path, as a game's would be.
#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "DU_Vodire/Files/Code/Code_BytecodeLoad.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "bench/common/ratio_reporter.h"
#include "tools/bytecode/Assembler.h"
#include "tools/gamedata/GameDataWriter.h"

namespace {

// Each .code block is one program and its labels belong to that block, so top and done can appear
// in more than one. The run_ names must equal the function names in kLua, because one name looks
// up both sides. Integer, double and string constants are converted to variables before they meet
// a local. In run_array the value is pushed first and the index second, as an integer, so the two
// pushes of i store value i at index i.
const char kBytecode[] = R"(
.code fib args=1
.script fib
  push.v argscope.#0
  pushi 2
  conv.i.v
  cmp.lt.v.v
  bf recurse
  push.v argscope.#0
  ret.v
recurse:
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call fib 1
  push.v argscope.#0
  pushi 2
  conv.i.v
  sub.v.v
  call fib 1
  add.v.v
  ret.v
.code run_fib
  pushi 24
  conv.i.v
  call fib 1
  ret.v
.code run_loop locals=2
  ; t = 0; i = 0; while (i < 100000) { t = t + i * 0.5; i = i + 1 }
  pushi 0
  conv.i.v
  pop.v.v local.t
  pushi 0
  conv.i.v
  pop.v.v local.i
top:
  pushl i
  push.i 100000
  conv.i.v
  cmp.lt.v.v
  bf done
  pushl t
  pushl i
  push.d 0.5
  conv.d.v
  mul.v.v
  add.v.v
  pop.v.v local.t
  pushl i
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v local.i
  b top
done:
  pushl t
  ret.v
.code run_string locals=2
  ; s = ""; i = 0; while (i < 2000) { s = s + "ab"; i = i + 1 }
  push.s ""
  conv.s.v
  pop.v.v local.s
  pushi 0
  conv.i.v
  pop.v.v local.i
top:
  pushl i
  push.i 2000
  conv.i.v
  cmp.lt.v.v
  bf done
  pushl s
  push.s "ab"
  conv.s.v
  add.v.v
  pop.v.v local.s
  pushl i
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v local.i
  b top
done:
  pushl s
  ret.v
.code run_array locals=3
  ; i = 0; while (i < 10000) { a[i] = i; i++ }  t = 0; i = 0; while (i < 10000) { t += a[i]; i++ }
  pushi 0
  conv.i.v
  pop.v.v local.i
fill:
  pushl i
  push.i 10000
  conv.i.v
  cmp.lt.v.v
  bf filled
  pushl i
  pushl i
  conv.v.i
  pop.v.v local.a[]
  pushl i
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v local.i
  b fill
filled:
  pushi 0
  conv.i.v
  pop.v.v local.t
  pushi 0
  conv.i.v
  pop.v.v local.i
sum:
  pushl i
  push.i 10000
  conv.i.v
  cmp.lt.v.v
  bf summed
  pushl t
  pushl i
  conv.v.i
  push.v local.a[]
  add.v.v
  pop.v.v local.t
  pushl i
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v local.i
  b sum
summed:
  pushl t
  ret.v
)";

// Each function has to give the same number as its bytecode twin: run_fib 46368, run_loop
// 2499975000, run_array 49995000. run_string returns the length 4000 here, while the bytecode
// returns the string itself and Interpreter::Run turns it into its length.
const char kLua[] = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function run_fib() return fib(24) end
function run_loop()
  local t, i = 0, 0
  while i < 100000 do t = t + i * 0.5; i = i + 1 end
  return t
end
function run_string()
  local s, i = "", 0
  while i < 2000 do s = s .. "ab"; i = i + 1 end
  return #s
end
function run_array()
  local a, i = {}, 0
  while i < 10000 do a[i] = i; i = i + 1 end
  local t = 0
  i = 0
  while i < 10000 do t = t + a[i]; i = i + 1 end
  return t
end
)";

struct Interpreter {
  std::unique_ptr<GameData> data;
  // Entry i of names and entry i of codes belong to the same program; the constructor fills both
  // in one loop and Code relies on the match.
  std::vector<std::string> names;
  std::vector<std::unique_ptr<CCode>> codes;

  Interpreter() {
    GC_SetThreadedSweep(false);
    Variable_InitBuiltins();
    Variable_InitNameTables(0, 0);
    // g_GlobalStruct is handed to the collector a few lines down and used by Run as the instance
    // of each program, so it has to be created first.
    Object_CreateGlobals(0);
    // The global struct is a root of the collector, as in the runner.
    GC_Init();
    GC_RememberGlobalStruct(g_GlobalStruct);
    Function_AddSpecials();
    Script_Init();
    VM_Startup();
    zrbc::Program program;
    std::string error;
    // Assembling, loading and linking each end the process on failure, so a constructed
    // Interpreter has all its programs ready to run.
    if (!zrbc::Assemble(kBytecode, &program, &error)) Die(error);
    zrpack::GameDataWriter w;
    zrbc::AddToWriter(program, w);
    data = std::make_unique<GameData>();
    data->SetNativeScripts(false);
    data->SetImage(w.Build());
    if (!data->PrePass() || !data->LoadGameData()) Die(data->LastError());
    Script_Load(*data);
    if (!FUNC_Load(*data, &error) || !Bytecode_LinkGame(*data, &error)) Die(error);
    Script_Prepare({});
    // The position in program.codes doubles as the code number given to CCode, which holds only
    // while the image keeps the codes in assembled order.
    for (size_t i = 0; i < program.codes.size(); ++i) {
      names.push_back(program.codes[i].name);
      codes.push_back(std::make_unique<CCode>(static_cast<uint32_t>(i), 0));
    }
  }
  // Static, so that Lua() can report a failed script without an Interpreter. It does not return.
  static void Die(const std::string& why) {
    std::fprintf(stderr, "bench_vm: %s\n", why.c_str());
    std::exit(1);
  }
  // A linear search, which VM_Program does once before its timed loop. The pointer stays owned by
  // codes, and an unknown name ends the process.
  CCode* Code(const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return codes[i].get();
    Die("no code " + name);
    return nullptr;
  }
  // Reduces the result to a double so that it can be compared with RunLua: a string gives its
  // length in bytes, anything else its numeric value. The text belongs to the result, so it is
  // measured before RValue_Free.
  double Run(CCode* code) {
    RValue result;
    RValue_SetUndefined(&result);
    CInstance* g = reinterpret_cast<CInstance*>(g_GlobalStruct);
    VM_ExecCode(code, g, g, &result, nullptr, 0, nullptr);
    double v = RValue_Kind(result) == VALUE_STRING ? static_cast<double>(std::strlen(RValue_StringText(&result)))
                                                   : RValue_AsReal(&result);
    RValue_Free(&result);
    return v;
  }
};

// Built on first use, which main brings about through CheckSame, so the set-up is over before a
// benchmark is timed.
Interpreter& VM() {
  static Interpreter vm;
  return vm;
}

// Running the script only defines the global functions that RunLua looks up by name. The state
// then stays open for the rest of the process.
lua_State* Lua() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    if (luaL_dostring(s, kLua) != LUA_OK) Interpreter::Die(lua_tostring(s, -1));
    return s;
  }();
  return L;
}

// The call leaves exactly one result and the pop removes it after it is read; without the pop the
// Lua stack would grow with each benchmark iteration. lua_call is unprotected, so an error raised
// inside a program ends the process.
double RunLua(const char* fn) {
  lua_State* L = Lua();
  lua_getglobal(L, fn);
  lua_call(L, 0, 1);
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

// Comparing doubles exactly works here because each intermediate value is a multiple of 0.5 far
// below 2^53, which a double holds without rounding.
void CheckSame(const char* fn) {
  const double ours = VM().Run(VM().Code(fn));
  const double theirs = RunLua(fn);
  if (ours != theirs && !(std::string(fn) == "run_string" && ours == theirs)) {
    std::fprintf(stderr, "bench_vm: %s gives %g here and %g in Lua\n", fn, ours, theirs);
    std::exit(1);
  }
}

// Name is a pointer used as a template argument, so it must be a named array with static storage,
// such as kFib; a string literal would not compile.
template <const char* Name>
void VM_Program(benchmark::State& state) {
  CCode* code = VM().Code(Name);
  // The collector runs once per frame in the game; here once per 16 runs, inside
  // the timed loop, so that its cost is measured (as Lua's collector's is) and the
  // memory of dropped arrays and strings is reused as it is in the game, rather
  // than the heap growing for the whole batch.
  int runs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VM().Run(code));
    if (++runs % 16 == 0) GC_CollectAll();
  }
  // Outside the timed loop. After 40 runs, the collections at 16 and 32 have covered all but the
  // last 8, and this one keeps their garbage from being charged to the next benchmark.
  GC_CollectAll();
}

template <const char* Name>
void Lua_Program(benchmark::State& state) {
  // Lua's collector works in steps as the program allocates, so its cost falls inside RunLua
  // without an explicit call.
  for (auto _ : state) benchmark::DoNotOptimize(RunLua(Name));
}

constexpr char kFib[] = "run_fib";
constexpr char kLoop[] = "run_loop";
constexpr char kString[] = "run_string";
constexpr char kArray[] = "run_array";

// The part of the name after VM_ and Lua_ must be the same in both functions and in the list in
// main, which finds a pair by adding each prefix to it.
void VM_Fibonacci(benchmark::State& s) { VM_Program<kFib>(s); }
void Lua_Fibonacci(benchmark::State& s) { Lua_Program<kFib>(s); }
void VM_LocalsArithmetic(benchmark::State& s) { VM_Program<kLoop>(s); }
void Lua_LocalsArithmetic(benchmark::State& s) { Lua_Program<kLoop>(s); }
void VM_StringBuilding(benchmark::State& s) { VM_Program<kString>(s); }
void Lua_StringBuilding(benchmark::State& s) { Lua_Program<kString>(s); }
void VM_ArrayFillSum(benchmark::State& s) { VM_Program<kArray>(s); }
void Lua_ArrayFillSum(benchmark::State& s) { Lua_Program<kArray>(s); }

BENCHMARK(VM_Fibonacci)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fibonacci)->Unit(benchmark::kMillisecond);
BENCHMARK(VM_LocalsArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_LocalsArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(VM_StringBuilding)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_StringBuilding)->Unit(benchmark::kMicrosecond);
BENCHMARK(VM_ArrayFillSum)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_ArrayFillSum)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A mismatch ends the process here, so no ratio is printed for programs that compute different
  // things.
  for (const char* fn : {kFib, kLoop, kString, kArray}) CheckSame(fn);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"Fibonacci", "LocalsArithmetic", "StringBuilding", "ArrayFillSum"}) {
    double ratio = 0;
    // A pair for which the reporter has no ratio gets no line, and the others are still printed.
    if (!reporter.Ratio(std::string("VM_") + name, std::string("Lua_") + name, &ratio)) continue;
    std::printf("ratio %-18s interpreter / Lua 5.4 = %.2fx (goal 1x or less)\n", name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
