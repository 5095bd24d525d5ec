// Value conversions: conversion tables by kind, number text, text of
// values, reference type names, hash keys and the saved-game form.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "code_test_util.h"

using namespace codetest;

namespace {

class Conversions : public CodeTest {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------ by kind

TEST_F(Conversions, NumbersAndBools) {
  RValue v = Real(2.7);
  EXPECT_TRUE(RValue_AsBool(&v));
  EXPECT_EQ(RValue_AsInt32(&v), 2);
  EXPECT_EQ(RValue_AsInt64(&v), 2);
  EXPECT_EQ(RValue_AsPtr(&v), 2);
  EXPECT_EQ(RValue_AsReal(&v), 2.7);
  v = Real(0.5);
  EXPECT_FALSE(RValue_AsBool(&v));  // truth is above 0.5
  v = Real(-2.7);
  EXPECT_EQ(RValue_AsInt32(&v), -2);  // toward zero
  EXPECT_EQ(RValue_AsInt64(&v), -2);
  v = Bool(true);
  EXPECT_TRUE(RValue_AsBool(&v));
  EXPECT_EQ(RValue_AsInt32(&v), 1);
  EXPECT_EQ(RValue_AsReal(&v), 1.0);
}

TEST_F(Conversions, Int32OutOfRangeNaNAndInfinities) {
  for (double d : {3000000000.0, -3000000000.0, kNaN, kInf, -kInf}) {
    RValue v = Real(d);
    EXPECT_EQ(RValue_AsInt32(&v), std::numeric_limits<int32_t>::min()) << d;
  }
  RValue v = Real(2147483647.9);
  EXPECT_EQ(RValue_AsInt32(&v), 2147483647);
  v = Real(-2147483648.9);
  EXPECT_EQ(RValue_AsInt32(&v), std::numeric_limits<int32_t>::min());
}

TEST_F(Conversions, Int64SpecialValues) {
  RValue v = Real(kInf);
  EXPECT_EQ(RValue_AsInt64(&v), std::numeric_limits<int64_t>::max());
  v = Real(-kInf);
  EXPECT_EQ(RValue_AsInt64(&v), std::numeric_limits<int64_t>::min());
  v = Real(kNaN);
  EXPECT_EQ(RValue_AsInt64(&v), 0);
  v = Real(1e30);  // finite beyond the range
  EXPECT_EQ(RValue_AsInt64(&v), std::numeric_limits<int64_t>::min());
  v = Real(-1e30);
  EXPECT_EQ(RValue_AsInt64(&v), std::numeric_limits<int64_t>::min());
  v = Real(9007199254740993.0);
  EXPECT_EQ(RValue_AsInt64(&v), 9007199254740992);
}

TEST_F(Conversions, IntegerKindsAndRefs) {
  RValue i = Int32(-5);
  EXPECT_FALSE(RValue_AsBool(&i));
  EXPECT_EQ(RValue_AsInt32(&i), -5);
  EXPECT_EQ(RValue_AsInt64(&i), -5);  // sign-extended
  EXPECT_EQ(RValue_AsPtr(&i), -5);
  EXPECT_EQ(RValue_AsReal(&i), -5.0);
  RValue big = Int64(0x100000005ll);
  EXPECT_TRUE(RValue_AsBool(&big));
  EXPECT_EQ(RValue_AsInt32(&big), 5);  // low 32 bits
  EXPECT_EQ(RValue_AsInt64(&big), 0x100000005ll);
  EXPECT_EQ(RValue_AsReal(&big), 4294967301.0);
  RValue ref = Ref(0x1000001, 7);  // sprite 7
  EXPECT_TRUE(RValue_AsBool(&ref));
  EXPECT_EQ(RValue_AsInt32(&ref), 7);
  EXPECT_EQ(RValue_AsInt64(&ref), 7);
  EXPECT_EQ(RValue_AsReal(&ref), 7.0);
}

TEST_F(Conversions, PointersStructsUndefined) {
  int x = 0;
  RValue p = Ptr(&x);
  EXPECT_TRUE(RValue_AsBool(&p));
  EXPECT_EQ(RValue_AsInt64(&p), reinterpret_cast<int64_t>(&x));
  EXPECT_EQ(RValue_AsPtr(&p), reinterpret_cast<intptr_t>(&x));
  EXPECT_EQ(RValue_AsInt32(&p), static_cast<int32_t>(reinterpret_cast<intptr_t>(&x)));
  EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&p); }), "REAL argument incorrect type ptr");
  RValue null = Ptr(nullptr);
  EXPECT_FALSE(RValue_AsBool(&null));

  ZRObjectBase* obj = NewStruct();
  RValue s = Object(obj);
  EXPECT_TRUE(RValue_AsBool(&s));
  EXPECT_EQ(RValue_AsPtr(&s), reinterpret_cast<intptr_t>(obj));
  // A struct converts through JS_ToNumber: without a valueOf it gives NaN.
  EXPECT_TRUE(std::isnan(RValue_AsReal(&s)));
  EXPECT_EQ(RValue_AsInt64(&s), 0);
  // With one, the struct converts through it.
  AddNativeMethod(obj, "valueOf", [](RValue& result, CInstance*, CInstance*, int, RValue*) { result = Real(42.9); });
  EXPECT_EQ(RValue_AsReal(&s), 42.9);
  EXPECT_EQ(RValue_AsInt32(&s), 42);
  EXPECT_EQ(RValue_AsInt64(&s), 42);

  RValue u = Undefined();
  EXPECT_FALSE(RValue_AsBool(&u));
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt32(&u); }), "I32 argument is undefined");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt64(&u); }), "I64 argument is undefined");
  EXPECT_EQ(ErrorOf([&] { RValue_AsPtr(&u); }), "PTR argument is undefined");
  EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&u); }), "REAL argument incorrect type undefined");
}

TEST_F(Conversions, ErrorTextsByKind) {
  FakeArray array({Real(1)});
  EXPECT_EQ(ErrorOf([&] { RValue_AsBool(&array.value); }), "bool argument is array");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt32(&array.value); }), "I32 argument is array");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt64(&array.value); }), "INT64 argument is array");
  EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&array.value); }), "REAL argument incorrect type array");
  EXPECT_EQ(RValue_AsPtr(&array.value), reinterpret_cast<intptr_t>(&array.record));

  for (uint32_t kind : std::initializer_list<uint32_t>{VALUE_VEC3, VALUE_VEC4, VALUE_VEC44, VALUE_ACCESSOR, VALUE_NULL, VALUE_ITERATOR, 16u}) {
    RValue v = Kind(kind);
    const std::string k = std::to_string(kind);
    EXPECT_EQ(ErrorOf([&] { RValue_AsBool(&v); }), "bool argument incorrect type " + k);
    EXPECT_EQ(ErrorOf([&] { RValue_AsInt32(&v); }), "I32 argument incorrect type " + k);
    EXPECT_EQ(ErrorOf([&] { RValue_AsInt64(&v); }), "I64 argument incorrect type " + k);
    EXPECT_EQ(ErrorOf([&] { RValue_AsPtr(&v); }), "PTR argument incorrect type " + k);
    EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&v); }), std::string("REAL argument incorrect type ") + RValue_KindName(&v));
  }
  RValue unset = Unset();
  EXPECT_EQ(ErrorOf([&] { RValue_AsBool(&unset); }), "bool argument is unset");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt32(&unset); }), "I32 argument is unset");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt64(&unset); }), "I64 argument is unset");
  EXPECT_EQ(ErrorOf([&] { RValue_AsPtr(&unset); }), "PTR argument is unset");
  EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&unset); }), "REAL argument is unset");
  EXPECT_EQ(ErrorOf([&] { TextOf(&unset); }), "STRING argument is unset");
}

TEST_F(Conversions, KindWordHighBitsAreNotPartOfTheKind) {
  RValue v = Real(3.0);
  v.kind |= 0x5A000000u;
  EXPECT_EQ(RValue_AsInt32(&v), 3);
  EXPECT_EQ(RValue_KindOf(&v), VALUE_REAL);
}

TEST_F(Conversions, SuppressedErrorsGiveTheFallbackAndSetErrorSeen) {
  ScopedErrorSuppression suppress;
  RValue u = Undefined();
  EXPECT_EQ(RValue_AsInt32(&u), 0);
  EXPECT_TRUE(g_ErrorSeen);
  Str text("12abc");
  g_ErrorSeen = false;
  EXPECT_EQ(RValue_AsInt32(&text.v), 12);  // the parser's prefix
  EXPECT_TRUE(g_ErrorSeen);
  EXPECT_EQ(RValue_AsReal(&text.v), 12.0);
  Str word("maybe");
  EXPECT_FALSE(RValue_AsBool(&word.v));
}

TEST_F(Conversions, Strings) {
  Str n("42.5");
  EXPECT_EQ(RValue_AsReal(&n.v), 42.5);
  EXPECT_TRUE(RValue_AsBool(&n.v));
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt32(&n.v); }), "unable to convert string \"42.5\" to integer");
  Str i("-17");
  EXPECT_EQ(RValue_AsInt32(&i.v), -17);
  EXPECT_EQ(RValue_AsInt64(&i.v), -17);
  Str t("TRUE");
  EXPECT_TRUE(RValue_AsBool(&t.v));
  Str f("False");
  EXPECT_FALSE(RValue_AsBool(&f.v));
  Str bad("abc");
  EXPECT_EQ(ErrorOf([&] { RValue_AsReal(&bad.v); }), "unable to convert string \"abc\" to number");
  EXPECT_EQ(ErrorOf([&] { RValue_AsBool(&bad.v); }), "unable to convert string \"abc\" to bool");
  EXPECT_EQ(ErrorOf([&] { RValue_AsInt64(&bad.v); }), "unable to convert string \"abc\" to int64");
  Str hex("0x1F");
  EXPECT_EQ(RValue_AsPtr(&hex.v), 0x1F);
  Str hex2("ff");
  EXPECT_EQ(RValue_AsPtr(&hex2.v), 0xFF);
  // A string value without a record converts to false / 0 without error.
  RValue nullString = Kind(VALUE_STRING);
  EXPECT_FALSE(RValue_AsBool(&nullString));
  EXPECT_EQ(RValue_AsInt32(&nullString), 0);
  EXPECT_EQ(RValue_AsInt64(&nullString), 0);
  EXPECT_EQ(RValue_AsReal(&nullString), 0.0);
  EXPECT_EQ(TextOf(&nullString), "");
}

// ------------------------------------------------------------ number text

TEST_F(Conversions, ParseRealPrefixesAndGroups) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  };
  const Row rows[] = {
      {"0xFF", true, 255},       {"0x1F", true, 31},        {"0b101", true, 5},
      {"0xff", true, 255},       {"0xFF_FF", true, 65535},  {"0b1_0_1", true, 5},
      {"0x1__F", true, 31},      {"0x1_f", false, 1},       {"0b1_2", false, 1},
      {"0x", false, 0},          {"0b", false, 0},          {"0x_1", false, 0},
      {"0XFF", true, 255},  // upper-case X: the decimal conversion (strtod reads it as hexadecimal)
      {"1e3", true, 1000},       {"-2.5", true, -2.5},      {" 7", true, 7},
      {"7 ", false, 7},          {"12abc", false, 12},      {"abc", false, 0},
      {"", false, 0},            {"1_000", false, 1},       {".5", true, 0.5},
      {"ref 12", true, 12},      {"ref 0x10", true, 16},    {"ref", false, 0},
      {"inf", true, std::numeric_limits<double>::infinity()},
      {"-Infinity", true, -std::numeric_limits<double>::infinity()},
  };
  for (const Row& r : rows) {
    double d = -1;
    EXPECT_EQ(String_ParseReal(r.text, &d), r.ok) << r.text;
    EXPECT_EQ(d, r.value) << r.text;
  }
  double d = 0;
  EXPECT_TRUE(String_ParseReal("nan", &d));
  EXPECT_TRUE(std::isnan(d));
  EXPECT_FALSE(String_ParseReal(nullptr, &d));
}

TEST_F(Conversions, StrictNumberTextOnlyGovernsRealAndInt64) {
  double d = 0;
  int64_t i64 = 0;
  int32_t i32 = 0;
  EXPECT_FALSE(String_ParseReal("12abc", &d));
  EXPECT_FALSE(String_ParseInt64("12abc", &i64));
  EXPECT_FALSE(String_ParseInt32("12abc", &i32));
  g_StrictNumberText = false;
  EXPECT_TRUE(String_ParseReal("12abc", &d));
  EXPECT_EQ(d, 12.0);
  EXPECT_TRUE(String_ParseInt64("12abc", &i64));
  EXPECT_EQ(i64, 12);
  EXPECT_TRUE(String_ParseReal("0x1Fz", &d));
  EXPECT_EQ(d, 31.0);
  EXPECT_FALSE(String_ParseInt32("12abc", &i32));  // whatever the option says
  EXPECT_EQ(i32, 12);
  EXPECT_FALSE(String_ParseReal("abc", &d));  // nothing read still fails
  Str text("3.5 apples");
  EXPECT_EQ(RValue_AsReal(&text.v), 3.5);
}

TEST_F(Conversions, ParseIntegers) {
  struct Row {
    const char* text;
    bool ok;
    int64_t value;
  };
  const Row rows64[] = {
      {"1_000", true, 1000},          {"-1_000_000", true, -1000000}, {"+5", true, 5},
      {"  42", true, 42},             {"0x7FFF_FFFF_FFFF_FFFF", true, 0x7FFFFFFFFFFFFFFFll},
      {"0b1111", true, 15},           {"1__2", true, 12},             {"1_", false, 1},
      {"1_a", false, 1},              {"-", false, 0},                {"4.5", false, 4},
      {"9223372036854775807", true, 9223372036854775807ll},          {"ref 3", true, 3},
      {"-0x10", false, 0},
  };
  for (const Row& r : rows64) {
    int64_t v = -1;
    EXPECT_EQ(String_ParseInt64(r.text, &v), r.ok) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
  int32_t i = 0;
  EXPECT_TRUE(String_ParseInt32("1_000", &i));
  EXPECT_EQ(i, 1000);
  EXPECT_TRUE(String_ParseInt32("0xFFFFFFFF", &i));
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(String_ParseInt32("4294967297", &i));  // truncated to 32 bits
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(String_ParseInt32("-2147483648", &i));
  EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
}

TEST_F(Conversions, ParseBool) {
  bool b = true;
  EXPECT_TRUE(String_ParseBool("0.6", &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(String_ParseBool("0.5", &b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(String_ParseBool("tRuE", &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(String_ParseBool("FALSE", &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(String_ParseBool("yes", &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(String_ParseBool("truex", &b));
}

// Number text is read and written in the "C" locale whatever the process's locale.
class LocaleGuard {
 public:
  LocaleGuard() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current != nullptr ? current : "C";
  }
  ~LocaleGuard() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A locale whose decimal separator is ',' (German), made with localedef when
  // the system does not have one.
  bool UseGerman() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_ALL, name) != nullptr) return true;
    char pattern[] = "/tmp/spd-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    dir_ = pattern;
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir_.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
  }

 private:
  std::string saved_;
  std::string dir_;
};

TEST_F(Conversions, NumberTextDoesNotDependOnTheLocale) {
  LocaleGuard guard;
  if (!guard.UseGerman()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // The C library itself now reads "2.5" as 2 (stopping at the point)...
  char* end = nullptr;
  ASSERT_EQ(std::strtod("2.5", &end), 2.0);
  // ... while the runtime's parsers and texts keep the "C" rules.
  double d = 0;
  EXPECT_TRUE(String_ParseReal("2.5", &d));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(String_ParseReal("2,5", &d));
  EXPECT_TRUE(String_ParseReal("-1.25e2", &d));
  EXPECT_EQ(d, -125.0);
  Str text("0.75");
  EXPECT_EQ(RValue_AsReal(&text.v), 0.75);
  RValue v = Real(2.5);
  EXPECT_EQ(TextOf(&v), "2.50");
  v = Real(1234567.126);
  EXPECT_EQ(TextOf(&v), "1234567.13");
  char out[64];
  Double_FormatShortest(0.1, out, sizeof out);
  EXPECT_STREQ(out, ".1");
  RValue n;
  String_ToNumberJS(" 3.25 ", false, &n);
  EXPECT_EQ(n.val, 3.25);
}

TEST_F(Conversions, JsNumberText) {
  struct Row {
    const char* text;
    double value;  // NaN: expect NaN
  };
  const Row rows[] = {
      {" 0x1F ", 31},    {"0x", kNaN},       {"12ab", kNaN},     {"", 0},
      {"   ", 0},        {"-Infinity", -kInf}, {"+Infinity", kInf}, {"Infinity", kInf},
      {"-0x10", -16},    {"\xC2\xA0" "5\xE2\x80\xA8", 5},        {"\xE2\x80\xA9" "7", 7},
      {"1.5e3", 1500},   {"x", kNaN},        {".5", 0.5},
  };
  for (const Row& r : rows) {
    RValue out;
    String_ToNumberJS(r.text, false, &out);
    ASSERT_EQ(out.kind, VALUE_REAL) << r.text;
    if (std::isnan(r.value)) {
      EXPECT_TRUE(std::isnan(out.val)) << r.text;
    } else {
      EXPECT_EQ(out.val, r.value) << r.text;
    }
  }
  RValue out;
  String_ToNumberJS("0x123456789", false, &out);  // nine hexadecimal digits: int64
  EXPECT_EQ(out.kind, VALUE_INT64);
  EXPECT_EQ(out.v64, 0x123456789ll);
  String_ToNumberJS("0x10", true, &out);
  EXPECT_EQ(out.kind, VALUE_INT64);
  EXPECT_EQ(out.v64, 16);
}

// ------------------------------------------------------------ text of values

TEST_F(Conversions, TextOfScalars) {
  struct Row {
    RValue v;
    const char* text;
  };
  int x = 0;
  const Row rows[] = {
      {Real(12.0), "12"},          {Real(2.5), "2.50"},          {Real(-kInf), "-inf"},
      {Real(kInf), "inf"},         {Real(kNaN), "NaN"},          {Real(-0.001), "-0.00"},
      {Real(1e15), "1000000000000000"}, {Real(-3), "-3"},       {Bool(true), "1"},
      {Bool(false), "0"},          {Int32(-7), "-7"},            {Int64(1ll << 40), "1099511627776"},
      {Undefined(), "undefined"},  {Ptr(nullptr), "null"},       {Ref(0x1000001, 3), "ref sprite 3"},
      {Ref(0x7777777, 1), "ref unknown 1"}, {Kind(VALUE_VEC3), ""}, {Kind(VALUE_NULL), ""},
      {Object(nullptr), "null"},
  };
  for (const Row& r : rows) EXPECT_EQ(TextOf(&r.v), r.text);
  RValue p = Ptr(&x);
  char expect[64];
  std::snprintf(expect, sizeof expect, "%p", static_cast<void*>(&x));
  EXPECT_EQ(TextOf(&p), expect);
  RValue nanBool = Bool(true);
  nanBool.val = kNaN;
  EXPECT_EQ(TextOf(&nanBool), "1");
}

TEST_F(Conversions, TextOfArrays) {
  Str a("a");
  FakeArray array({Real(1), Kind(VALUE_UNDEFINED)});
  RValue_Copy(&array.items[1], &a.v);
  EXPECT_EQ(TextOf(&array.value), "[ 1,\"a\" ]");
  EXPECT_EQ(TextOf(&a.v), "a");  // on its own, no quotes
  FakeArray empty({});
  EXPECT_EQ(TextOf(&empty.value), "[  ]");
  // An array that holds itself.
  FakeArray self({Undefined()});
  std::memcpy(&self.items[0], &self.value, sizeof(RValue));
  EXPECT_EQ(TextOf(&self.value), "[ \"Warning: recursive array found\" ]");
  self.items[0] = Undefined();
  // Nested arrays.
  FakeArray innerArray({Real(2), Real(3.5)});
  FakeArray outer({Real(1), Real(0)});
  std::memcpy(&outer.items[1], &innerArray.value, sizeof(RValue));
  EXPECT_EQ(TextOf(&outer.value), "[ 1,[ 2,3.50 ] ]");
  outer.items[1] = Real(0);
  RValue nullArray = Kind(VALUE_ARRAY);
  EXPECT_EQ(TextOf(&nullArray), "\"Warning: recursive array found\"");
  EXPECT_EQ(ToString_VisitedCount(), 0);
  EXPECT_EQ(g_ToStringDepth, 0);
}

TEST_F(Conversions, TextOfStructsCallsTheirToString) {
  ZRObjectBase* obj = NewStruct();
  static int s_depthInCall;
  s_depthInCall = -1;
  AddNativeMethod(obj, "toString", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
    s_depthInCall = g_ToStringDepth;
    RValue_SetNewString(&result, "<mine>");
  });
  RValue s = Object(obj);
  EXPECT_EQ(TextOf(&s), "<mine>");
  EXPECT_EQ(s_depthInCall, 0);  // the call runs at depth 0
  FakeArray array({Object(obj)});
  EXPECT_EQ(TextOf(&array.value), "[ <mine> ]");  // no quotes from toString
  // A toString that is not callable appends nothing.
  ZRObjectBase* plain = NewStruct();
  ZRObjectBase::AddReal(plain, "toString", 1, MEMBER_WRITABLE | MEMBER_CONFIGURABLE);
  RValue p = Object(plain);
  EXPECT_EQ(TextOf(&p), "");
  // A throwing toString leaves the visited set and depth as they were.
  AddNativeMethod(obj, "toString", [](RValue&, CInstance*, CInstance*, int, RValue*) { ZRError("toString failed"); });
  EXPECT_EQ(ErrorOf([&] { TextOf(&array.value); }), "toString failed");
  EXPECT_EQ(ToString_VisitedCount(), 0);
  EXPECT_EQ(g_ToStringDepth, 0);
}

TEST_F(Conversions, AppendGrowsTheCallersBuffer) {
  int32_t capacity = 4;
  char* start = static_cast<char*>(MM_ALLOC(4));
  char* cursor = start;
  *cursor = '\0';
  String_AppendToBuffer(&cursor, &start, &capacity, "abc");
  EXPECT_EQ(capacity, 4);
  String_AppendToBuffer(&cursor, &start, &capacity, "defgh");
  EXPECT_STREQ(start, "abcdefgh");
  EXPECT_EQ(cursor, start + 8);
  EXPECT_EQ(capacity, 10);  // the needed length (9) plus 1 beats twice 4
  RValue v = Real(-12);
  RValue_ToString(&cursor, &start, &capacity, &v);
  EXPECT_STREQ(start, "abcdefgh-12");
  EXPECT_EQ(capacity, 20);  // twice 10
  String_AppendToBuffer(&cursor, &start, &capacity, nullptr);
  EXPECT_STREQ(start, "abcdefgh-12");
  MM_FREE(start);
}

TEST_F(Conversions, ShortestText) {
  struct Row {
    double d;
    const char* text;
  };
  const Row rows[] = {
      {12, "12"},          {2.5, "2.5"},          {0.5, ".5"},        {0.1 + 0.2, ".30000000000000004"},
      {1e21, "1e21"},      {123456, "123456"},    {1e6, "1e06"},       {1.5e-7, "1.5e-07"},
      {0.001, ".001"},     {0.0001, ".0001"},     {0.00001, "1e-05"},  {1234560, "1234560"},     {-42.25, "-42.25"},  {kNaN, "NaN"},
      {kInf, "Infinity"},  {-kInf, "-Infinity"},  {0.0, "0"},          {-0.0, "0"},
      {5e-324, "5e-324"},  {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const Row& r : rows) {
    char out[64];
    Double_FormatShortest(r.d, out, sizeof out);
    EXPECT_STREQ(out, r.text) << r.d;
    double back = 0;
    if (std::isfinite(r.d) && r.d != 0) {
      ASSERT_TRUE(String_ParseReal(out, &back)) << out;
      EXPECT_EQ(back, r.d) << out;
    }
  }
  char digits[32];
  int decpt = 0;
  bool negative = false;
  EXPECT_EQ(Double_ShortestDigits(-1250.0, digits, sizeof digits, &decpt, &negative), 3);
  EXPECT_STREQ(digits, "125");
  EXPECT_EQ(decpt, 4);
  EXPECT_TRUE(negative);
}

// ------------------------------------------------------------ names and hashes

TEST_F(Conversions, ReferenceTypeNames) {
  EXPECT_EQ(REF_TYPE_COUNT, 32);
  EXPECT_STREQ(g_RefTypeInfo[0].name, "instance");
  EXPECT_STREQ(g_RefTypeInfo[16].name, "sequence");
  EXPECT_STREQ(g_RefTypeInfo[17].name, "animcurve");
  EXPECT_STREQ(g_RefTypeInfo[31].name, "tileset");
  EXPECT_STREQ(RefType_Name(0x4000001), "instance");
  EXPECT_STREQ(RefType_Name(0x2000020), "ds_priority");
  EXPECT_STREQ(RefType_Name(0x1000005), "script");
  EXPECT_STREQ(RefType_Name(0x8000007), "flexpanel");
  EXPECT_STREQ(RefType_Name(0x100000D), "tileset");
  EXPECT_STREQ(RefType_Name(0x1234), "unknown");
  EXPECT_EQ(RefType_FromName("vertex_format"), 0x8000003);
  EXPECT_EQ(RefType_FromName("particle_system_resource"), 0x100000B);
  EXPECT_EQ(RefType_FromName("Sprite"), -1);  // exact names only
  EXPECT_EQ(RefType_FromName(nullptr), -1);
  for (const RefTypeInfo& info : g_RefTypeInfo) {
    EXPECT_EQ(RefType_FromName(info.name), static_cast<int32_t>(info.code)) << info.name;
    EXPECT_STREQ(RefType_Name(info.code), info.name);
  }
}

TEST_F(Conversions, HashKeys) {
  Str s("abc");
  // Reflected CRC-32 from 0xFFFFFFFF without the final inversion.
  EXPECT_EQ(RValue_AsHash(&s.v), static_cast<int64_t>(~0x352441C2u & 0xFFFFFFFFu));
  EXPECT_EQ(RValue_AsHash32(&s.v), ~0x352441C2u);
  RValue u = Undefined();
  EXPECT_EQ(RValue_AsHash(&u), 1);
  EXPECT_EQ(RValue_AsHash32(&u), 1u);
  RValue i = Int32(-2);
  EXPECT_EQ(RValue_AsHash(&i), -2);
  RValue d = Real(1.0);
  EXPECT_EQ(RValue_AsHash(&d), 0x3FF0000000000000ll);  // the bit pattern
  d = Real(7.9);
  EXPECT_EQ(RValue_AsHash32(&d), 7u);
  RValue nullString = Kind(VALUE_STRING);
  EXPECT_EQ(RValue_AsHash(&nullString), 0);
  FakeArray array({Real(1)});
  EXPECT_EQ(RValue_AsHash32(&array.value), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.items.data())));
  RValue unset = Unset();
  EXPECT_EQ(ErrorOf([&] { RValue_AsHash(&unset); }), "HASH argument is unset");
  EXPECT_EQ(ErrorOf([&] { RValue_AsHash32(&unset); }), "HASH argument is unset");
}

TEST_F(Conversions, AssignCopyTakesAReference) {
  Str a("shared");
  RValue dst = Real(1);
  RValue_AssignCopy(&dst, &a.v);
  EXPECT_EQ(a.v.pRefString->refCount, 2);
  EXPECT_EQ(dst.pRefString, a.v.pRefString);
  RValue_AssignCopy(&dst, &dst);  // itself: unchanged
  EXPECT_EQ(a.v.pRefString->refCount, 2);
  RValue n = Real(5);
  RValue_AssignCopy(&dst, &n);
  EXPECT_EQ(a.v.pRefString->refCount, 1);
  EXPECT_EQ(dst.kind, VALUE_REAL);
}

// ------------------------------------------------------------ saved form

// A little-endian byte buffer with the typed reads and writes of the saved form.
class ByteBuffer : public ValueBufferIO {
 public:
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  std::string lastString;
  template <typename T>
  void Put(T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &v, sizeof(T));
  }
  template <typename T>
  T Get() {
    T v{};
    if (pos + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  void WriteU32(uint32_t v) override { Put(v); }
  void WriteS32(int32_t v) override { Put(v); }
  void WriteF64(double v) override { Put(v); }
  void WriteU64(uint64_t v) override { Put(v); }
  void WriteString(const char* text) override {
    const char* t = text != nullptr ? text : "";
    bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
  }
  int32_t ReadS32() override { return Get<int32_t>(); }
  double ReadF64() override { return Get<double>(); }
  uint64_t ReadU64() override { return Get<uint64_t>(); }
  const char* ReadString() override {
    lastString.clear();
    while (pos < bytes.size() && bytes[pos] != 0) lastString.push_back(static_cast<char>(bytes[pos++]));
    ++pos;
    return lastString.c_str();
  }
};

// Arrays made by the test's newArray hook (no collector yet).
TEST_F(Conversions, SavedFormLayout) {
  ByteBuffer buffer;
  RValue v = Real(1.5);
  RValue_Serialise(&v, &buffer);
  ASSERT_EQ(buffer.bytes.size(), 12u);
  EXPECT_EQ(buffer.Get<uint32_t>(), 0u);
  EXPECT_EQ(buffer.Get<double>(), 1.5);
  Str s("hi");
  buffer = ByteBuffer();
  RValue_Serialise(&s.v, &buffer);
  EXPECT_EQ(buffer.bytes, (std::vector<uint8_t>{1, 0, 0, 0, 'h', 'i', 0}));
  buffer = ByteBuffer();
  RValue i = Int32(-2);
  RValue_Serialise(&i, &buffer);
  EXPECT_EQ(buffer.bytes, (std::vector<uint8_t>{7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  buffer = ByteBuffer();
  RValue u = Undefined();
  RValue_Serialise(&u, &buffer);
  EXPECT_EQ(buffer.bytes, (std::vector<uint8_t>{5, 0, 0, 0}));
  buffer = ByteBuffer();
  RValue weird = Real(2);
  weird.kind |= 0x01000000u;  // compared whole: no payload is written
  RValue_Serialise(&weird, &buffer);
  EXPECT_EQ(buffer.bytes.size(), 4u);
}

TEST_F(Conversions, SavedFormRoundTrip) {
  Str text("saved text");
  FakeArray inner({Int32(3), Real(4.25)});
  FakeArray outer({Real(1), Real(0), Real(0), Bool(true), Ref(0x1000001, 9), Int64(-5), Undefined()});
  RValue_Copy(&outer.items[1], &text.v);
  std::memcpy(&outer.items[2], &inner.value, sizeof(RValue));
  ByteBuffer buffer;
  RValue_Serialise(&outer.value, &buffer);
  RValue back;
  RValue_Deserialise(&back, &buffer);
  EXPECT_EQ(buffer.pos, buffer.bytes.size());
  ASSERT_EQ(back.kind, VALUE_ARRAY);
  ASSERT_EQ(back.pRefArray->length, 7);
  const RValue* e = back.pRefArray->items;
  EXPECT_EQ(e[0].kind, VALUE_REAL);
  EXPECT_EQ(e[0].val, 1.0);
  ASSERT_EQ(e[1].kind, VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(&e[1]), "saved text");
  EXPECT_NE(e[1].pRefString, text.v.pRefString);  // a new record
  ASSERT_EQ(e[2].kind, VALUE_ARRAY);  // nesting kept
  ASSERT_EQ(e[2].pRefArray->length, 2);
  EXPECT_EQ(e[2].pRefArray->items[0].kind, VALUE_INT32);
  EXPECT_EQ(e[2].pRefArray->items[0].v32, 3);
  EXPECT_EQ(e[2].pRefArray->items[1].val, 4.25);
  EXPECT_EQ(e[3].kind, VALUE_BOOL);
  EXPECT_EQ(e[3].val, 1.0);
  EXPECT_EQ(e[4].kind, VALUE_REF);
  EXPECT_EQ(e[4].v64, Ref(0x1000001, 9).v64);
  EXPECT_EQ(e[5].kind, VALUE_INT64);
  EXPECT_EQ(e[5].v64, -5);
  EXPECT_EQ(e[6].kind, VALUE_UNDEFINED);
  outer.items[2] = Real(0);
  RValue_Free(&back);
}

// An array that holds itself is written 128 arrays deep, then as undefined,
// instead of without end.
TEST_F(Conversions, SavedArrayNestingStopsAtItsLimit) {
  FakeArray self({Real(0)});
  std::memcpy(&self.items[0], &self.value, sizeof(RValue));
  ByteBuffer buffer;
  RValue_Serialise(&self.value, &buffer);
  // Each level: kind word 2 and length 1; the last a kind word 5.
  ASSERT_EQ(buffer.bytes.size(), 128u * 8u + 4u);
  for (size_t level = 0; level < 128; ++level) {
    buffer.pos = level * 8;
    EXPECT_EQ(buffer.ReadS32(), VALUE_ARRAY) << level;
    EXPECT_EQ(buffer.ReadS32(), 1) << level;
  }
  EXPECT_EQ(buffer.ReadS32(), VALUE_UNDEFINED);
  self.items[0] = Real(0);
}

// Kinds whose payload the saved form does not carry come back undefined and
// reported, a pointer's payload read past; unset stays unset.
TEST_F(Conversions, SavedKindsWithoutPayloadReadBackUndefined) {
  struct Case {
    uint32_t kind;
    bool payload64;
    uint32_t back;
    bool carried;
  };
  const Case cases[] = {{VALUE_PTR, true, VALUE_UNDEFINED, false},    {VALUE_OBJECT, false, VALUE_UNDEFINED, false},
                        {VALUE_ACCESSOR, false, VALUE_UNDEFINED, false}, {VALUE_ITERATOR, false, VALUE_UNDEFINED, false},
                        {VALUE_VEC3, false, VALUE_UNDEFINED, false},     {0x123456, false, VALUE_UNDEFINED, false},
                        {VALUE_UNSET, false, VALUE_UNSET, true},         {VALUE_NULL, false, VALUE_NULL, true}};
  for (const Case& c : cases) {
    ByteBuffer buffer;
    buffer.WriteU32(c.kind);
    if (c.payload64) buffer.WriteU64(0x00007F00DEADBEEFull);
    buffer.WriteS32(77);
    RValue back;
    EXPECT_EQ(RValue_DeserialiseCarried(&back, &buffer), c.carried) << c.kind;
    EXPECT_EQ(back.kind, c.back) << c.kind;
    EXPECT_EQ(back.v64, 0) << c.kind;
    EXPECT_EQ(buffer.ReadS32(), 77) << c.kind;  // the next value follows
  }
}

// A saved array reads exactly its own elements: the value after it follows.
TEST_F(Conversions, SavedArrayReadsItsElementsThenTheNextValue) {
  FakeArray array({Real(1), Int32(2)});
  ByteBuffer buffer;
  RValue_Serialise(&array.value, &buffer);
  RValue after = Int32(77);
  RValue_Serialise(&after, &buffer);
  RValue back;
  RValue_Deserialise(&back, &buffer);
  ASSERT_EQ(back.kind, VALUE_ARRAY);
  ASSERT_EQ(back.pRefArray->length, 2);
  EXPECT_EQ(back.pRefArray->items[0].val, 1.0);
  EXPECT_EQ(back.pRefArray->items[1].v32, 2);
  RValue_Free(&back);
  RValue next;
  RValue_Deserialise(&next, &buffer);
  EXPECT_EQ(next.kind, VALUE_INT32);
  EXPECT_EQ(next.v32, 77);
}

}  // namespace
