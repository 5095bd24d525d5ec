// JSON conversion of script values: the tags, the 64-bit integer ranges, the
// printed layouts against json-c's own printer, the reviver and filter order,
// strict mode, cycles, and the data-structure forms.
#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/test_struct_common.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"

using namespace structtest;

namespace {

// Scans the json built-in table from the front and gives the function of the first entry with this
// name. A name that is not there records a test failure and gives nullptr.
TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_JsonEntryCount; ++i)
    if (std::string(g_JsonEntries[i].name) == name) return g_JsonEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

RValue I64(int64_t i) { return KindOnly(VALUE_INT64, i); }
// Packs the type code into the high 32 bits and the index into the low 32. The index goes through
// uint32_t first because a negative one would otherwise sign-extend and overwrite the code: index
// -1 must fill only the low half with ones.
RValue Ref(uint32_t code, int32_t index) {
  return KindOnly(VALUE_REF, static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index)));
}
RValue I32(int32_t i) {
  RValue v = KindOnly(VALUE_INT32);
  v.v32 = i;
  return v;
}

// What the callbacks saw: key and the value's text.
std::vector<std::string> g_Seen;

// Fixture for the json tests. The strict flag, the data structures and g_Seen are globals that
// outlive a test, so each test begins with no data structures and an empty record, and the strict
// flag is put back at the end.
class Json : public StructTest {
 protected:
  void SetUp() override {
    StructTest::SetUp();
    Compare_Install();
    DS_ResetForTests();
    savedStrict = g_GameOptions.strictJson;
    g_Seen.clear();
  }
  // Undoes SetUp in reverse: the data structures are reset while the base fixture is still set up,
  // and the base teardown runs last.
  void TearDown() override {
    DS_ResetForTests();
    g_GameOptions.strictJson = savedStrict;
    StructTest::TearDown();
  }

  // Calls a built-in by name; the result is owned by the caller's Value.
  static void CallJson(const char* name, Value* result, std::vector<RValue> args) {
    // Both instance arguments are null, so only built-ins that work without a calling instance can
    // go through here. An empty list is passed as argc 0 with a null array, which the
    // missing-argument check in StrictModeAndErrors relies on.
    Find(name)(result->v, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  }
  static std::string Stringify(const RValue& v, bool pretty = false) {
    Value r;
    // The second argument of json_stringify is the pretty flag. A bool keeps its truth as the bits
    // of a double, and 0x3FF0000000000000 is the pattern of 1.0, so true is not the integer 1.
    CallJson("json_stringify", &r, {v, KindOnly(VALUE_BOOL, pretty ? 0x3FF0000000000000LL : 0)});
    return Text(r.v);
  }
  // json_parse of a text; the result goes into out.
  static void Parse(const char* text, Value* out, std::vector<RValue> extra = {}) {
    // The Str stays alive until the call has returned, because the argument vector holds just a
    // plain RValue copied from it. Extra arguments follow the text in order: first the reviver,
    // then the flag that keeps tagged strings as they are.
    Str s(text);
    std::vector<RValue> args{s.v};
    args.insert(args.end(), extra.begin(), extra.end());
    CallJson("json_parse", out, args);
  }
  // Gives a bare pointer. The local Value ends with this function, so what the caller gets does
  // not free the struct by itself.
  static ZRObjectBase* NewStruct() {
    Value v;
    Struct_New(&v.v);
    return v.v.pObj;
  }
  // Registers a callback built-in and gives its index as a number.
  static RValue Fn(TBuiltinFunction f) {
    // The new function's index is read as the count minus one, so nothing else may be added
    // between these two lines. Each call adds one more entry under the same name.
    Function_Add("test_json_callback", f, -1, false);
    return Num(Function_Count() - 1);
  }

 public:
  // Short text for a value, used in the expected lists of g_Seen. "%g" prints 3.0 as 3, and
  // containers are named without their contents. It is public because the free function Reviver
  // calls it.
  static std::string Describe(const RValue* v) {
    switch (RValue_Kind(*v)) {
      case VALUE_REAL: {
        char t[32];
        std::snprintf(t, sizeof t, "%g", v->val);
        return t;
      }
      case VALUE_STRING: return std::string("'") + RValue_StringText(v) + "'";
      case VALUE_ARRAY: return "array";
      case VALUE_OBJECT: return "struct";
      case VALUE_UNDEFINED: return "undefined";
      default: return "kind " + std::to_string(RValue_Kind(*v));
    }
  }

 private:
  bool savedStrict = true;
};

// Records (key, value) and returns the value, numbers times ten.
void Reviver(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The method stays in the function table after the test: any later caller
  // (a random-argument sweep) may call it with fewer arguments, or with a key
  // that is no string.
  if (argc < 2 || RValue_Kind(args[0]) != VALUE_STRING) {
    RValue_SetUndefined(&result);
    return;
  }
  // Recorded before the result is made, so g_Seen shows what the callback was given: an element 1
  // appears as 0=1 although 10 is returned. The root value arrives with an empty key and shows as
  // "=array" or "=struct".
  g_Seen.push_back(std::string(RValue_StringText(&args[0])) + "=" + Json::Describe(&args[1]));
  // Multiplying makes it visible in the output that the returned value replaces the original one.
  // Other kinds are handed back as they came, so containers stay in place and their elements can
  // still be checked.
  if (RValue_Kind(args[1]) == VALUE_REAL)
    corelib::SetReal(result, args[1].val * 10);
  else
    corelib::SetCopy(result, &args[1]);
}

// The 64-bit cases pin three forms. Values strictly between the 32-bit limits print as integers,
// the limits themselves and larger values that a double holds exactly print as doubles, and the
// rest become tagged hex strings. 2^53 + 1 has no exact double, so it prints as 20000000000001 in
// hex; its negative prints as the two's complement ffdfffffffffffff.
TEST_F(Json, ScalarsAndTags) {
  const double inf = std::numeric_limits<double>::infinity();
  Str text("a/b\n\x01\"\\\t\xc3\xa9");
  const struct {
    RValue value;
    const char* json;
  } cases[] = {
      {I64(2147483647), "2147483647.0"},
      {I64(2147483646), "2147483646"},
      {I64(-2147483647), "-2147483647"},
      {I64(-2147483648LL), "-2147483648.0"},
      {I64((int64_t{1} << 53) + 1), "\"@i64@20000000000001$i64$\""},
      {I64(-(int64_t{1} << 53) - 1), "\"@i64@ffdfffffffffffff$i64$\""},
      {I64(int64_t{1} << 60), "1.152921504606847e+18"},
      {I32(-7), "-7"},
      {Num(5), "5.0"},
      {Num(-0.0), "-0.0"},
      {Num(0.1), "0.10000000000000001"},
      {Num(1e21), "1e+21"},
      {Num(std::nan("")), "\"@@nan$$\""},
      {Num(inf), "\"@@infinity$$\""},
      {Num(-inf), "\"@@-infinity$$\""},
      {KindOnly(VALUE_BOOL, 0x3FF0000000000000LL), "true"},
      {KindOnly(VALUE_BOOL), "false"},
      {KindOnly(VALUE_UNDEFINED), "null"},
      {KindOnly(VALUE_PTR), "null"},
      {KindOnly(VALUE_VEC3), "null"},
      {text.v, "\"a\\/b\\n\\u0001\\\"\\\\\\t\xc3\xa9\""},
      {Ref(REFTYPE_DS_LIST, 4), "\"@ref ds_list(4)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Stringify(c.value), c.json) << c.json;
  EXPECT_EQ(Stringify(I64(int64_t{1} << 60)), "1.152921504606847e+18");
}

// Builds one document with an empty array, an empty struct, nesting, a control byte, an integer
// and an undefined, then prints it twice per layout: by json-c from the tree of Json_FromValue,
// and by the built-in. The two texts must be equal byte for byte.
TEST_F(Json, LayoutsMatchJsonCsPrinter) {
  ZRObjectBase* inner = NewStruct();
  Member(inner, "x", Num(1.5));
  Member(inner, "empty", ArrayOf({}));
  Member(inner, "none", Obj(NewStruct()));
  Str s("t/\x02");
  ZRObjectBase* top = NewStruct();
  Member(top, "list", ArrayOf({Num(1), s.v, Obj(inner), ArrayOf({I64(3), KindOnly(VALUE_UNDEFINED)})}));
  Member(top, "flag", KindOnly(VALUE_BOOL));
  RValue value = Obj(top);
  const int flags[] = {JSON_C_TO_STRING_PLAIN, JSON_C_TO_STRING_PRETTY, JSON_C_TO_STRING_SPACED};
  for (int f : flags) {
    json_object* tree = Json_FromValue(nullptr, &value);
    // The text belongs to the json_object, so it is copied into a std::string before
    // json_object_put releases the tree.
    const std::string reference = json_object_to_json_string_ext(tree, f);
    json_object_put(tree);
    std::string ours;
    if (f == JSON_C_TO_STRING_SPACED) {
      // The spaced form is the one of map files: a map holding the same document.
      const int32_t map = Json_DecodeToDsMap(reference.c_str(), -1);
      // A map inside another value is a plain number, its index, with a mark in the kind bits.
      // Without the mark, Json_FromValue would see an ordinary number here instead of the map.
      RValue marked = Num(map);
      marked.kind |= DS_MARK_MAP;
      json_object* mapTree = Json_FromValue(nullptr, &marked);
      // The expected text is made from the decoded map and not from the struct's text, because
      // decoding changes values: a true inside a list comes back as 1.0, as DecodeAndEncodeMaps
      // shows.
      const std::string mapReference = json_object_to_json_string_ext(mapTree, JSON_C_TO_STRING_SPACED);
      json_object_put(mapTree);
      ASSERT_TRUE(Json_DsMapToString(map, &ours));
      EXPECT_EQ(ours, mapReference);
      // Checks for the space after the opening bracket, so that the comparison above cannot pass
      // with both texts in the plain layout.
      EXPECT_NE(ours.find("[ 1.0, "), std::string::npos) << ours;
      continue;
    }
    ours = Stringify(value, f == JSON_C_TO_STRING_PRETTY);
    EXPECT_EQ(ours, reference) << "flags " << f;
  }
  EXPECT_EQ(Stringify(ArrayOf({}), true), "[\n]");
}

// Every double prints as json-c prints it: "%.17g", with ".0" when that has no
// point and no exponent. Short exact fractions, inexact values, both exponent
// forms and their boundaries, and a sweep of random bit patterns.
TEST_F(Json, DoublesPrintAsJsonCPrintsThem) {
  // Builds the expected text independently of the built-in. 5 formats as "5" and gets ".0", while
  // 1e21 formats as "1e+21" and stays. It suits finite values only: "inf" has neither a point nor
  // an e and would become "inf.0".
  auto reference = [](double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    std::string r = text;
    if (r.find_first_of(".e") == std::string::npos) r += ".0";
    return r;
  };
  std::vector<double> values = {0.5,        -0.25,      0.1,        1.0 / 3,    2.675,        123.125,
                                1e-4,       1.5e-4,     0.000125,   0.0000625,  1e-5,         3.0517578125e-05,
                                1e16 + 0.5, 9.5e15,     12345678901.5, 1e17 + 8, 1.25e20,      -7.75,
                                0.1 + 0.2,  5e-324,     1.7976931348623157e308, 4503599627370495.5,
                                0.0001220703125, 1099511627775.875};
  // A fixed start value makes the sweep the same in each run, so a failure can be repeated. The
  // unsigned multiplication wraps modulo 2^64, which the generator depends on.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    double d;
    std::memcpy(&d, &state, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // The shift leaves 24 bits, so the numerator is 0 to 16777215, and the divisor is a power of
    // two up to 32768. The quotient is therefore exact, for example 3 / 2 = 1.5, and feeds the
    // short-fraction cases that random bit patterns seldom give.
    values.push_back(static_cast<double>(static_cast<int32_t>(state >> 40)) / (1 << (state & 15)));
  }
  for (double d : values) {
    const std::string ours = Stringify(Num(d));
    // Stops at the first difference, since one wrong rule could otherwise report thousands of
    // failures.
    ASSERT_EQ(ours, reference(d)) << d;
  }
}

// Integers from -2147483647 to 2147483647 become reals and those outside become 64-bit integers.
// -2147483648 already counts as outside, although it fits 32 bits.
TEST_F(Json, ParseKindsAndIntegerRanges) {
  Value v;
  Parse("[3000000000, -2147483648, 2147483647, -2147483647, 1.0, true, null, \"@i64@ff$i64$\", \"@i64@12\","
        "\"@@nan$$\", \"@@-infinity$$\", \"@i64@zz$i64$\"]",
        &v);
  ASSERT_EQ(RValue_Kind(v.v), VALUE_ARRAY);
  RValue* e = v.v.pRefArray->items;
  EXPECT_EQ(RValue_Kind(e[0]), VALUE_INT64);
  EXPECT_EQ(e[0].v64, 3000000000LL);
  EXPECT_EQ(RValue_Kind(e[1]), VALUE_INT64);
  EXPECT_EQ(RValue_Kind(e[2]), VALUE_REAL);
  EXPECT_EQ(e[2].val, 2147483647.0);
  EXPECT_EQ(RValue_Kind(e[3]), VALUE_REAL);
  EXPECT_EQ(RValue_Kind(e[4]), VALUE_REAL);
  EXPECT_EQ(RValue_Kind(e[5]), VALUE_BOOL);
  EXPECT_EQ(RValue_Kind(e[6]), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_Kind(e[7]), VALUE_INT64);
  EXPECT_EQ(e[7].v64, 255);
  // A tag is decoded only when it is complete. This one lacks its closing $i64$, and the last
  // element has letters that are not hex digits; both stay ordinary strings.
  EXPECT_EQ(Text(e[8]), "@i64@12");
  EXPECT_TRUE(std::isnan(e[9].val));
  EXPECT_EQ(e[10].val, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Text(e[11]), "@i64@zz$i64$");

  // The third argument of json_parse, true here, leaves tagged strings undecoded. The reviver's
  // place has to be filled to reach it, hence the number that cannot be called.
  Value kept;
  Parse("\"@@nan$$\"", &kept, {Num(-1) /* not callable: no built-in has a negative index (0 is one once a test has added a function) */, KindOnly(VALUE_BOOL, 0x3FF0000000000000LL)});
  EXPECT_EQ(Text(kept.v), "@@nan$$");
  Value null;
  Parse("null", &null);
  EXPECT_EQ(RValue_Kind(null.v), VALUE_UNDEFINED);
}

// One struct goes to text and back. Kinds survive where the text can carry them: the NaN and the
// integer without an exact double travel as tagged strings and return unchanged.
TEST_F(Json, RoundTripKeepsKindsAndMembers) {
  ZRObjectBase* o = NewStruct();
  Member(o, "big", I64(-5000000000LL));
  Member(o, "odd", I64((int64_t{1} << 53) + 1));
  Member(o, "nan", Num(std::nan("")));
  Member(o, "name", Str("caf\xc3\xa9 \"x\"").v);
  Member(o, "nested", ArrayOf({Num(0.25), ArrayOf({KindOnly(VALUE_BOOL, 0x3FF0000000000000LL)})}));
  RValue value = Obj(o);
  const std::string text = Stringify(value);
  Value back;
  Parse(text.c_str(), &back);
  ASSERT_EQ(RValue_Kind(back.v), VALUE_OBJECT);
  EXPECT_STREQ(back.v.pObj->m_className, "___struct___");
  Value big, odd, nan, name, nested;
  Get(back.v.pObj, "big", &big);
  Get(back.v.pObj, "odd", &odd);
  Get(back.v.pObj, "nan", &nan);
  Get(back.v.pObj, "name", &name);
  Get(back.v.pObj, "nested", &nested);
  // A 64-bit integer that a double holds exactly travels as a JSON number.
  EXPECT_EQ(RValue_Kind(big.v), VALUE_REAL);
  EXPECT_EQ(big.v.val, -5000000000.0);
  EXPECT_EQ(RValue_Kind(odd.v), VALUE_INT64);
  EXPECT_EQ(odd.v.v64, (int64_t{1} << 53) + 1);
  EXPECT_TRUE(std::isnan(nan.v.val));
  EXPECT_EQ(Text(name.v), "caf\xc3\xa9 \"x\"");
  // Printing the parsed struct again must give the same text, which also holds the members to
  // their order. It works although "big" is now a real, because the integer was already printed in
  // the form of a double.
  EXPECT_EQ(Stringify(back.v), text);
  ASSERT_EQ(RValue_Kind(nested.v), VALUE_ARRAY);
  EXPECT_EQ(nested.v.pRefArray->length, 2);
}

// Children are handed over before their container, array elements from the highest index down, and
// the root comes last with an empty key.
TEST_F(Json, ReviverSeesChildrenFirstAndElementsLastToFirst) {
  Value v;
  Parse("[1,2,3]", &v, {Fn(Reviver)});
  EXPECT_EQ(g_Seen, (std::vector<std::string>{"2=3", "1=2", "0=1", "=array"}));
  ASSERT_EQ(RValue_Kind(v.v), VALUE_ARRAY);
  EXPECT_EQ(v.v.pRefArray->items[0].val, 10);
  EXPECT_EQ(v.v.pRefArray->items[2].val, 30);
  g_Seen.clear();
  Value o;
  Parse("{\"a\":{\"b\":5}}", &o, {Fn(Reviver)});
  EXPECT_EQ(g_Seen, (std::vector<std::string>{"b=5", "a=struct", "=struct"}));
  // No reviver call for the text null.
  g_Seen.clear();
  Value n;
  Parse("null", &n, {Fn(Reviver)});
  EXPECT_TRUE(g_Seen.empty());
}

// The order is the reverse of the reviver's: a container is handed over first, then the elements
// of the returned value from first to last. The inner array shows as 1=array before its element
// 0=2.
TEST_F(Json, FilterSeesContainersFirst) {
  RValue value = ArrayOf({Num(1), ArrayOf({Num(2)})});
  Value r;
  CallJson("json_stringify", &r, {value, KindOnly(VALUE_BOOL), Fn(Reviver)});
  EXPECT_EQ(Text(r.v), "[10.0,[20.0]]");
  EXPECT_EQ(g_Seen, (std::vector<std::string>{"=array", "0=1", "1=array", "0=2"}));
  // The array sits in a bare RValue, so it has to be freed by hand.
  RValue_Free(&value);
}

TEST_F(Json, StrictModeAndErrors) {
  Value v;
  EXPECT_EQ(ErrorOf([&] { Parse("{\"a\":1} x", &v); }), "JSON parse error : extra characters at the end of JSON");
  // Whitespace after the document is not extra text, even in strict mode.
  Parse("{\"a\":1} \n\t ", &v);
  EXPECT_EQ(RValue_Kind(v.v), VALUE_OBJECT);
  g_GameOptions.strictJson = false;
  Value lax;
  Parse("{\"a\":1} x", &lax);
  EXPECT_EQ(RValue_Kind(lax.v), VALUE_OBJECT);
  g_GameOptions.strictJson = true;
  // Only the prefix is compared here, because the detail after it is the parser's own wording.
  const std::string bad = ErrorOf([&] { Parse("[1,", &v); });
  EXPECT_EQ(bad.rfind("JSON parse error : ", 0), 0u) << bad;
  // The nesting limit is 128: 129 open brackets raise the error and 128 pass. ErrorOf gives an
  // empty text when nothing was raised.
  std::string deep(129, '[');
  deep += std::string(129, ']');
  EXPECT_EQ(ErrorOf([&] { Parse(deep.c_str(), &v); }), "JSON parse error : nesting too deep");
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_EQ(ErrorOf([&] { Parse(ok.c_str(), &v); }), "");
  EXPECT_EQ(ErrorOf([&] { CallJson("json_parse", &v, {Num(3)}); }), "json_parse : expects a string argument");
  EXPECT_EQ(ErrorOf([&] { CallJson("json_stringify", &v, {}); }), "json_stringify expects a parameter");
  // The engine-side parse never raises.
  Value quiet;
  // Still strict, so the trailing x is refused, but through a false result and Json_LastError. A
  // null text counts as success and gives undefined.
  EXPECT_FALSE(Json_Parse(&quiet.v, "{\"a\":1} x"));
  EXPECT_STREQ(Json_LastError(), "extra characters at the end of JSON");
  EXPECT_TRUE(Json_Parse(&quiet.v, nullptr));
  EXPECT_EQ(RValue_Kind(quiet.v), VALUE_UNDEFINED);
}

// A container prints as null only when it is met again while it is still being written. That is
// why "self" is null here, while the leaf that occurs twice below prints in full both times.
TEST_F(Json, CyclesBecomeNull) {
  ZRObjectBase* o = NewStruct();
  Member(o, "n", Num(1));
  Member(o, "self", Obj(o));
  EXPECT_EQ(Stringify(Obj(o)), "{\"n\":1.0,\"self\":null}");
  // The same struct twice side by side is not a cycle.
  ZRObjectBase* leaf = NewStruct();
  RValue pair = ArrayOf({Obj(leaf), Obj(leaf)});
  EXPECT_EQ(Stringify(pair), "[{},{}]");
  RValue_Free(&pair);
  // A list holding its own map through a mark.
  const int32_t map = DS_CreateMap();
  RValue marked = Num(map);
  marked.kind |= DS_MARK_MAP;
  Str key("me");
  g_DsMaps.Get(map)->Add(&key.v, &marked);
  Value text;
  CallJson("json_encode", &text, {Num(map)});
  EXPECT_EQ(Text(text.v), "{\"me\":null}");
}

// A map needs a key for each value, so a document whose root is no object is stored under
// "default". The result is a reference with the type code in the high 32 bits and the map index in
// the low 32.
TEST_F(Json, DecodeAndEncodeMaps) {
  Value m;
  CallJson("json_decode", &m, {Str("[1, {\"a\": 3000000000}, true]").v});
  ASSERT_EQ(RValue_Kind(m.v), VALUE_REF);
  const int32_t index = static_cast<int32_t>(m.v.v64 & 0xFFFFFFFF);
  EXPECT_EQ(static_cast<uint32_t>(m.v.v64 >> 32), REFTYPE_DS_MAP);
  CDS_Map* map = g_DsMaps.Get(index);
  ASSERT_NE(map, nullptr);
  Str def("default");
  DsMapPair* p = map->Find(&def.v);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value.kind & DS_MARK_BITS, DS_MARK_LIST);
  CDS_List* list = g_DsLists.Get(DS_MarkedIndex(&p->value));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 3);
  // Decoding into data structures loses kinds: true is stored as 1.0, and 3000000000 ends at the
  // 32-bit maximum 2147483647.
  EXPECT_EQ(list->GetValue(2)->val, 1.0);
  CDS_Map* inner = g_DsMaps.Get(DS_MarkedIndex(list->GetValue(1)));
  ASSERT_NE(inner, nullptr);
  Str a("a");
  EXPECT_EQ(inner->Find(&a.v)->value.val, 2147483647.0);
  Value text;
  CallJson("json_encode", &text, {m.v});
  EXPECT_EQ(Text(text.v), "{\"default\":[1.0,{\"a\":2147483647.0},1.0]}");

  Value notJson;
  // Text that does not parse is no error: the string itself goes under "default", and so does a
  // number given in place of text.
  CallJson("json_decode", &notJson, {Str("not json").v});
  Value t2;
  CallJson("json_encode", &t2, {notJson.v});
  EXPECT_EQ(Text(t2.v), "{\"default\":\"not json\"}");
  Value number;
  CallJson("json_decode", &number, {Num(4)});
  Value t3;
  CallJson("json_encode", &t3, {number.v});
  EXPECT_EQ(Text(t3.v), "{\"default\":4.0}");
  Value missing;
  // An index without a map encodes to an empty string.
  CallJson("json_encode", &missing, {Num(999)});
  EXPECT_EQ(Text(missing.v), "");
}

TEST_F(Json, ReferencesRoundTripWhileTheirHandleLives) {
  // The reference has to name a list that exists, since a handle is accepted back from text only
  // while it lives. An unknown type name or a missing parenthesis gives undefined, not the string.
  const int32_t list = DS_CreateList();
  RValue ref = Ref(REFTYPE_DS_LIST, list);
  const std::string text = Stringify(ref);
  EXPECT_EQ(text, "\"@ref ds_list(" + std::to_string(list) + ")\"");
  Value back;
  Parse(text.c_str(), &back);
  ASSERT_EQ(RValue_Kind(back.v), VALUE_REF);
  EXPECT_EQ(back.v.v64, ref.v64);
  Value unknown;
  Parse("\"@ref nothing(3)\"", &unknown);
  EXPECT_EQ(RValue_Kind(unknown.v), VALUE_UNDEFINED);
  Value noParen;
  Parse("\"@ref ds_list\"", &noParen);
  EXPECT_EQ(RValue_Kind(noParen.v), VALUE_UNDEFINED);
}

}  // namespace
