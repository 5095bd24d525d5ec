// json_stringify and json_parse of a large document (about 10 MB of nested
// structs and arrays; 200 KB with SPD_BENCH_SMOKE=1) against json-c alone on
// the same text, in the same run:
//
// - Stringify: json_stringify of the script values, against json-c printing a
//   tree of the same document (json_object_to_json_string_ext, plain form).
// - Parse: json_parse of the text into script values, against json-c's
//   tokenizer making its tree of the text (and freeing it).
// - A tree that json-c parsed keeps the text of each number and prints that text
//   again, so the stringify reference never formats a double; ours formats every
//   one ("%.17g"). JsonC_StringifyValues prints a json-c tree of the same values
//   made with json_object_new_double, which formats them: the second stringify
//   ratio, for comparison.
//
// The ratios ours / json-c are printed; goal: at most 1.3.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "bench/common/ratio_reporter.h"

namespace {

int32_t RecordCount() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return (s != nullptr && s[0] == '1') ? 800 : 40000;
}

void Init() {
  static bool done = [] {
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    Variable_InitBuiltins();
    Variable_InitNameTables(0, 0);
    Object_CreateGlobals(0);
    Compare_Install();
    return true;
  }();
  (void)done;
}

void SetMember(ZRObjectBase* o, const char* name, RValue* value) {
  Variable_SetOnObject(o, Variable_FindOrAddSlot(name), ARRAY_NO_INDEX, value);
  RValue_Free(value);
}

RValue NewArray(int32_t n) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetArray(&v, Array_NewWithLength(n));
  return v;
}

// One record: a struct of numbers, texts, a nested struct and arrays.
RValue Record(int32_t i) {
  RValue r;
  Struct_New(&r);
  ZRObjectBase* o = r.pObj;
  RValue v;
  RValue_FromReal(&v, i);
  v.flags = 0;
  SetMember(o, "id", &v);
  const std::string name = "record number " + std::to_string(i) + " of the \"big\" document";
  corelib::InitString(&v, name.data(), name.size());
  SetMember(o, "name", &v);
  RValue_FromBool(&v, i % 3 == 0);
  v.flags = 0;
  SetMember(o, "active", &v);
  RValue pos;
  Struct_New(&pos);
  for (const char* axis : {"x", "y", "z"}) {
    RValue_FromReal(&v, i * 0.37 + axis[0]);
    v.flags = 0;
    SetMember(pos.pObj, axis, &v);
  }
  SetMember(o, "position", &pos);
  RValue stats = NewArray(12);
  for (int32_t k = 0; k < 12; ++k) {
    RValue_FromReal(&stats.pRefArray->items[k], (i * 31 + k * 17) % 1000 / 8.0);
    stats.pRefArray->items[k].flags = 0;
  }
  SetMember(o, "stats", &stats);
  RValue tags = NewArray(3);
  for (int32_t k = 0; k < 3; ++k) {
    const std::string t = "tag" + std::to_string((i + k) % 50);
    corelib::InitString(&tags.pRefArray->items[k], t.data(), t.size());
  }
  SetMember(o, "tags", &tags);
  return r;
}

struct Document {
  RValue value;
  std::string text;
  Document() {
    Init();
    const int32_t n = RecordCount();
    value = NewArray(n);
    for (int32_t i = 0; i < n; ++i) {
      RValue rec = Record(i);
      Array_SetElement(&value, &rec, nullptr, i);
    }
    GC_AddGlobalObject(reinterpret_cast<ZRObjectBase*>(value.pRefArray->holder));
    text = Json_Stringify(&value, false);
  }
};

Document& Doc() {
  static Document doc;
  return doc;
}

TBuiltinFunction Builtin(const char* name) {
  for (size_t i = 0; i < g_JsonEntryCount; ++i)
    if (std::string(g_JsonEntries[i].name) == name) return g_JsonEntries[i].function;
  return nullptr;
}

void Ours_Stringify(benchmark::State& state) {
  Document& doc = Doc();
  TBuiltinFunction stringify = Builtin("json_stringify");
  for (auto _ : state) {
    RValue result;
    RValue_SetUndefined(&result);
    stringify(result, nullptr, nullptr, 1, &doc.value);
    benchmark::DoNotOptimize(result.pRefString);
    RValue_Free(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

void JsonC_Stringify(benchmark::State& state) {
  Document& doc = Doc();
  json_object* tree = json_tokener_parse(doc.text.c_str());
  for (auto _ : state) {
    const char* text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    benchmark::DoNotOptimize(text);
  }
  json_object_put(tree);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

// The same tree with every double made from its value (no source text kept).
json_object* WithFormattedDoubles(json_object* o) {
  switch (json_object_get_type(o)) {
    case json_type_double:
      return json_object_new_double(json_object_get_double(o));
    case json_type_array: {
      json_object* a = json_object_new_array();
      for (size_t i = 0; i < json_object_array_length(o); ++i)
        json_object_array_add(a, WithFormattedDoubles(json_object_array_get_idx(o, i)));
      return a;
    }
    case json_type_object: {
      json_object* r = json_object_new_object();
      json_object_object_foreach(o, key, member) json_object_object_add(r, key, WithFormattedDoubles(member));
      return r;
    }
    default:
      return json_object_get(o);
  }
}

void JsonC_StringifyValues(benchmark::State& state) {
  Document& doc = Doc();
  json_object* parsed = json_tokener_parse(doc.text.c_str());
  json_object* tree = WithFormattedDoubles(parsed);
  json_object_put(parsed);
  for (auto _ : state) {
    const char* text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    benchmark::DoNotOptimize(text);
  }
  json_object_put(tree);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

void Ours_Parse(benchmark::State& state) {
  Document& doc = Doc();
  TBuiltinFunction parse = Builtin("json_parse");
  RValue text;
  corelib::InitString(&text, doc.text.data(), doc.text.size());
  for (auto _ : state) {
    RValue result;
    RValue_SetUndefined(&result);
    parse(result, nullptr, nullptr, 1, &text);
    benchmark::DoNotOptimize(result.pRefArray);
    state.PauseTiming();
    RValue_Free(&result);
    GC_CollectAll();  // the parsed structs belong to the collector
    state.ResumeTiming();
  }
  RValue_Free(&text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

void JsonC_Parse(benchmark::State& state) {
  Document& doc = Doc();
  for (auto _ : state) {
    json_tokener* tok = json_tokener_new_ex(128);
    json_object* tree = json_tokener_parse_ex(tok, doc.text.c_str(), static_cast<int>(doc.text.size() + 1));
    benchmark::DoNotOptimize(tree);
    json_tokener_free(tok);
    json_object_put(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

BENCHMARK(Ours_Stringify)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonC_Stringify)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonC_StringifyValues)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonC_Parse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("document: %zu bytes of JSON\n", Doc().text.size());
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"Stringify", "Parse"}) {
    double ratio = 0;
    if (!reporter.Ratio(std::string("Ours_") + name, std::string("JsonC_") + name, &ratio)) continue;
    std::printf("ratio %-10s ours / json-c = %.2fx (goal at most 1.3x)\n", name, ratio);
  }
  double values = 0;
  if (reporter.Ratio("Ours_Stringify", "JsonC_StringifyValues", &values))
    std::printf("ratio Stringify  ours / json-c formatting its doubles = %.2fx\n", values);
  benchmark::Shutdown();
  return 0;
}
