// Object semantics: conversions to number and text, typeof, same-value, the
// white-space and digit tests, property definition, put and deletion, getter
// and setter pairs, the text form of structs and the script errors.
#include <cmath>
#include <cstring>
#include <limits>

#include "test_struct_common.h"

#include "DU_Vodire/Platform/Instance.h"

using namespace structtest;

namespace {

// Checks, mostly with tables of inputs and expected answers, how script values convert to number
// and text, how members are defined, found, written and deleted, and how errors leave as
// exceptions. Small native functions are wrapped as function values and stored as members, where
// the conversions, JS_Put and JS_Get find and run them. The getter and setter pair share the
// member "hidden" of whatever object they get as self, which shows on which object they ran. NaN
// results are compared by their 64 bits, because a NaN is not equal even to itself.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// A native function answering the number 42 (a "valueOf").
void Answer42(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_FromReal(&result, 42);
  result.flags = 0;
}
// A native "toString" answering "custom".
void CustomText(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_SetNewString(&result, "custom");
  result.flags = 0;
}
// A getter answering self's member "hidden"; a setter storing into it.
void HiddenGetter(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  // The cast keeps the address as it is, so it relies on self pointing at the start of a
  // ZRObjectBase.
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  RValue_Free(&result);
  // Reading before anything was stored answers undefined, so the getter needs no setup.
  if (RValue* cell = obj->FindMemberByName("hidden")) {
    RValue_Copy(&result, cell);
  } else {
    RValue_SetUndefined(&result);
  }
}
void HiddenSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc >= 1) ZRObjectBase::AddValue(reinterpret_cast<ZRObjectBase*>(self), "hidden", &args[0], 7);
}

RValue FunctionValue(ScriptBuiltinFn fn) { return Obj(JS_CreateNativeFunction(fn, 0, false)); }

// A getter and setter pair made by the special.
RValue MakePair(ScriptBuiltinFn getter, ScriptBuiltinFn setter) {
  Value result;
  RValue setterValue = setter != nullptr ? FunctionValue(setter) : KindOnly(VALUE_UNDEFINED);
  RValue getterValue = getter != nullptr ? FunctionValue(getter) : KindOnly(VALUE_UNDEFINED);
  RValue args[2] = {setterValue, getterValue};
  F_NewProperty(result.v, nullptr, nullptr, 2, args);
  RValue out = result.v;
  // The pair is handed over to out by a plain copy, so result must let go of it here. Otherwise
  // both would hold the same reference.
  RValue_SetUndefined(&result.v);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- to number

TEST_F(StructTest, StringToNumberTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Hex text gives a real while it is small, and an int64 when keepInt64 is set or when the number
  // needs more than 32 bits, as 0x123456789 does. Empty or blank text is 0. Leftover characters
  // spoil the whole text: "12abc" is NaN, not 12.
  const struct {
    const char* text;
    bool keepInt64;
    uint32_t kind;
    double number;
    int64_t int64;
  } cases[] = {
      {"  0x1F  ", false, VALUE_REAL, 31, 0},
      {"0X1f", false, VALUE_REAL, 31, 0},
      {"0x", false, VALUE_REAL, nan, 0},
      {"12abc", false, VALUE_REAL, nan, 0},
      {"", false, VALUE_REAL, 0, 0},
      {"   ", false, VALUE_REAL, 0, 0},
      {"-Infinity", false, VALUE_REAL, -inf, 0},
      {"Infinity", false, VALUE_REAL, inf, 0},
      {"+Infinity ", false, VALUE_REAL, inf, 0},
      {"0x123456789", false, VALUE_INT64, 0, 0x123456789LL},
      {"0x10", true, VALUE_INT64, 0, 16},
      {"-0x10", false, VALUE_REAL, -16, 0},
      {"\xC2\xA0 5 \xE2\x80\xA8", false, VALUE_REAL, 5, 0},  // U+00A0 and U+2028
      {"\xE2\x80\xA9" "7", false, VALUE_REAL, 7, 0},          // U+2029 (Zp)
      {"\xE3\x80\x80" "8", false, VALUE_REAL, 8, 0},          // U+3000 (Zs)
      {"1e3", false, VALUE_REAL, 1000, 0},
      {".5", false, VALUE_REAL, 0.5, 0},
      {"-2.25", false, VALUE_REAL, -2.25, 0},
      {"abc", false, VALUE_REAL, nan, 0},
      {"5 x", false, VALUE_REAL, nan, 0},
      {"-", false, VALUE_REAL, nan, 0},
      {"1_000", false, VALUE_REAL, nan, 0},
  };
  for (const auto& c : cases) {
    Str text(c.text);
    RValue out;
    ASSERT_EQ(JS_ToNumber(&out, &text.v, c.keepInt64), JS_DONE) << c.text;
    ASSERT_EQ(RValue_Kind(out), c.kind) << c.text;
    // An int64 answer is held in v64, so the number column is ignored for those rows. NaN needs a
    // branch of its own, as EXPECT_EQ on two NaNs fails.
    if (c.kind == VALUE_INT64) {
      EXPECT_EQ(out.v64, c.int64) << c.text;
    } else if (std::isnan(c.number)) {
      // Text that cannot be parsed gives exactly this bit pattern. A struct without valueOf gives
      // a different NaN, 0x7FF8000000000000, so the bits tell the two cases apart.
      EXPECT_EQ(Bits(out.val), 0x7FFFFFFFFFFFFFFFull) << c.text;
    } else {
      EXPECT_EQ(out.val, c.number) << c.text;
    }
  }
}

TEST_F(StructTest, ToNumberOfOtherKinds) {
  // Undefined counts as 0, like null, and not as NaN. A reference gives its low 32 bits:
  // (0x01000005 << 32) | 3 becomes 3. The 1 << 40 row fits a double exactly, so nothing is
  // rounded.
  const struct {
    RValue value;
    double number;
  } cases[] = {
      {KindOnly(VALUE_BOOL), 0},
      {Num(2.5), 2.5},
      {KindOnly(VALUE_INT32, 7), 7},
      {KindOnly(VALUE_INT64, int64_t{1} << 40), 1099511627776.0},
      {KindOnly(VALUE_NULL), 0},
      {KindOnly(VALUE_UNDEFINED), 0},
      {KindOnly(VALUE_REF, (int64_t{0x01000005} << 32) | 3), 3},
  };
  for (const auto& c : cases) {
    RValue out;
    ASSERT_EQ(JS_ToNumber(&out, &c.value, false), JS_DONE);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, c.number) << RValue_Kind(c.value);
  }
}

TEST_F(StructTest, StructsConvertThroughValueOfOnly) {
  ZRObjectBase* withValueOf = NewObject();
  Set(withValueOf, "valueOf", FunctionValue(Answer42), 6);
  ZRObjectBase* withToStringOnly = NewObject();
  Set(withToStringOnly, "toString", FunctionValue(CustomText), 6);
  RValue out;
  RValue v = Obj(withValueOf);
  ASSERT_EQ(JS_ToNumber(&out, &v, false), JS_DONE);
  EXPECT_EQ(out.val, 42);
  v = Obj(withToStringOnly);
  ASSERT_EQ(JS_ToNumber(&out, &v, false), JS_DONE);
  EXPECT_EQ(Bits(out.val), 0x7FF8000000000000ull);  // NaN, "toString" is not tried
  // An instance converts to its id, not through valueOf.
  auto* instance = new CInstance(0, 0, 100007, 0, false);
  Set(instance, "valueOf", FunctionValue(Answer42), 6);
  v = Obj(instance);
  ASSERT_EQ(JS_ToNumber(&out, &v, false), JS_DONE);
  // The stored valueOf would have answered 42, so 100007 proves it was not asked.
  EXPECT_EQ(out.val, 100007);
  instance->Detach();
  delete instance;
}

// ---------------------------------------------------------------- to string, typeof

TEST_F(StructTest, ToStringTable) {
  const double inf = std::numeric_limits<double>::infinity();
  // Negative zero loses its sign, 0.1 its leading zero, and 1e21 is written without a plus. Kinds
  // that have no text of their own give a marker instead of raising.
  const struct {
    RValue value;
    const char* text;
  } cases[] = {
      {Num(0), "0"},
      {Num(-0.0), "0"},
      {Num(12), "12"},
      {Num(2.5), "2.5"},
      {Num(0.1), ".1"},
      {Num(1e21), "1e21"},
      {Num(std::nan("")), "NaN"},
      {Num(inf), "Infinity"},
      {Num(-inf), "-Infinity"},
      {KindOnly(VALUE_INT32, 7), "7"},
      {KindOnly(VALUE_INT64, -42), "-42"},
      {KindOnly(VALUE_UNDEFINED), "undefined"},
      {KindOnly(VALUE_NULL), "null"},
      {KindOnly(VALUE_BOOL), "false"},
      {KindOnly(VALUE_PTR), "[[unknown]]"},
      {KindOnly(VALUE_VEC3), "[[unknown]]"},
  };
  for (const auto& c : cases) {
    Value out;
    ASSERT_EQ(JS_ToString(&out.v, &c.value), JS_DONE);
    EXPECT_EQ(Text(out.v), c.text) << c.text;
  }
  RValue t;
  RValue_FromBool(&t, 1);
  Value out;
  JS_ToString(&out.v, &t);
  EXPECT_EQ(Text(out.v), "true");
}

TEST_F(StructTest, StructToStringCallsToString) {
  ZRObjectBase* custom = NewObject();
  Set(custom, "toString", FunctionValue(CustomText), 6);
  RValue v = Obj(custom);
  Value out;
  ASSERT_EQ(JS_ToString(&out.v, &v), JS_DONE);
  EXPECT_EQ(Text(out.v), "custom");
  // A plain struct uses the Object prototype's "toString": the struct text.
  ZRObjectBase* plain = NewObject();
  Set(plain, "a", Num(1));
  v = Obj(plain);
  Value out2;
  ASSERT_EQ(JS_ToString(&out2.v, &v), JS_DONE);
  EXPECT_EQ(Text(out2.v), "{ a : 1 }");
  // The value conversions reach the same text through the installed hooks.
  char* text = RValue_ToNewText(&v);
  EXPECT_STREQ(text, "{ a : 1 }");
  // The new text belongs to the caller, who has to release it with MM_FREE.
  MM_FREE(text);
}

TEST_F(StructTest, TypeOfTable) {
  Str s("x");
  ZRObjectBase* plain = NewObject();
  RValue fn = FunctionValue(Answer42);
  RefCountedArray* array = Array_New();
  RValue arrayValue;
  RValue_SetUndefined(&arrayValue);
  RValue_SetArray(&arrayValue, array);
  // All four numeric kinds, references included, answer "number". Null and an object value with a
  // null pointer are both "object", so that answer does not mean there is an object to follow.
  // Arrays have no name here and give the marker.
  const struct {
    RValue value;
    const char* name;
  } cases[] = {
      {Num(1), "number"},
      {KindOnly(VALUE_INT32), "number"},
      {KindOnly(VALUE_INT64), "number"},
      {KindOnly(VALUE_REF), "number"},
      {s.v, "string"},
      {KindOnly(VALUE_UNDEFINED), "undefined"},
      {KindOnly(VALUE_UNSET), "undefined"},
      {fn, "function"},
      {Obj(plain), "object"},
      {Obj(nullptr), "object"},
      {KindOnly(VALUE_NULL), "object"},
      {KindOnly(VALUE_BOOL), "boolean"},
      {arrayValue, "[[unknown]]"},
      {KindOnly(VALUE_PTR), "[[unknown]]"},
  };
  for (const auto& c : cases) {
    Value result;
    RValue arg = c.value;
    JS_TypeOf(result.v, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(Text(result.v), c.name) << c.name << " kind " << RValue_Kind(c.value);
  }
  RValue_Free(&arrayValue);
}

TEST_F(StructTest, SameValueTable) {
  // The strings a and b hold equal text in separate objects, so their row shows that text is
  // compared and not the pointer.
  Str a("abc"), b("abc"), c("abd");
  ZRObjectBase* o1 = NewObject();
  ZRObjectBase* o2 = NewObject();
  const double nan = std::nan("");
  // NaN differs from itself and 0.0 equals -0.0, the opposite of SameValue in ECMAScript. The
  // kinds must match too: real 1 and int32 1 are not the same. Objects are the same only by
  // identity.
  const struct {
    RValue x, y;
    bool same;
  } cases[] = {
      {Num(nan), Num(nan), false}, {Num(0.0), Num(-0.0), true},    {Num(1), Num(2), false},
      {a.v, b.v, true},            {a.v, c.v, false},              {Num(1), KindOnly(VALUE_INT32, 1), false},
      {KindOnly(VALUE_INT32, 3), KindOnly(VALUE_INT32, 3), true},  {KindOnly(VALUE_INT64, 3), KindOnly(VALUE_INT64, 4), false},
      {KindOnly(VALUE_UNDEFINED), KindOnly(VALUE_UNDEFINED), true}, {KindOnly(VALUE_NULL), KindOnly(VALUE_NULL), true},
      {Obj(o1), Obj(o1), true},    {Obj(o1), Obj(o2), false},
  };
  for (const auto& t : cases) EXPECT_EQ(JS_SameValue(&t.x, &t.y), t.same);
}

TEST_F(StructTest, WhitespaceDigitAndInfinityTests) {
  // More than the usual blanks count as space: 0x200B, 0xFEFF, 0x903 and 0xE000 do, while 0x85
  // does not. 0x110000 is one past the last Unicode code point and must simply answer false.
  const struct {
    uint32_t cp;
    bool space;
  } spaces[] = {{32, true},     {9, true},      {13, true},     {14, false},    {160, true},   {8232, true},
                {8233, true},   {0x3000, true}, {0x200B, true}, {0xFEFF, true}, {'a', false},  {0x85, false},
                {0x903, true},  {0xE000, true}, {0x41, false},  {0x4E00, false}, {0x110000, false}};
  for (const auto& s : spaces) EXPECT_EQ(IsNumberWhitespace(s.cp), s.space) << s.cp;
  // Letters go on from 9 in either case, and a digit's value must be below the radix: f is 15 and
  // passes for 16, g is 16 and fails, z is 35 and passes for 36.
  EXPECT_TRUE(IsDigitInRadix('f', 16));
  EXPECT_TRUE(IsDigitInRadix('F', 16));
  EXPECT_FALSE(IsDigitInRadix('g', 16));
  EXPECT_TRUE(IsDigitInRadix('z', 36));
  EXPECT_FALSE(IsDigitInRadix('2', 2));
  EXPECT_TRUE(IsDigitInRadix('1', 2));
  const double values[] = {1.0, std::numeric_limits<double>::infinity(), std::nan(""), -0.0};
  const bool infOrNaN[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IsInfOrNaN(&values[i]), infOrNaN[i]);
}

// ---------------------------------------------------------------- properties

TEST_F(StructTest, DefiningOnANonExtensibleObjectFailsAndAddsNothing) {
  ZRObjectBase* o = NewObject();
  o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  RValue v = Num(1);
  v.flags = 7;
  // A refusal is reported by the return value: 0, or 2 when the last argument is true. Callers
  // have to look at it, as no error is raised here, unlike in JS_Put with true below.
  EXPECT_EQ(JS_DefineOwnProperty(o, "fresh", &v, false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "fresh", &v, true), 2);
  EXPECT_FALSE(o->HasMember("fresh"));
  EXPECT_FALSE(JS_CanPut(o, "fresh"));
  EXPECT_EQ(ErrorOf([&] { JS_Put(o, &v, "fresh", true); }), "NoMessage");
  EXPECT_FALSE(o->HasMember("fresh"));
}

TEST_F(StructTest, RedefinitionRules) {
  ZRObjectBase* o = NewObject();
  RValue v = Num(1);
  v.flags = MEMBER_ENUMERABLE;  // neither configurable nor writable
  ASSERT_EQ(JS_DefineOwnProperty(o, "fixed", &v, false), 1);
  // The rows run in order against the same member, so a refused row must leave it unchanged for
  // the next one. The last row asks for no attributes at all but keeps the value, and is accepted.
  const struct {
    double value;
    uint32_t attributes;
    int32_t answer;
  } cases[] = {
      {1, MEMBER_ENUMERABLE, 1},                       // same value and attributes
      {2, MEMBER_ENUMERABLE, 0},                       // another value
      {1, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE, 0}, // cannot become configurable
      {1, MEMBER_ENUMERABLE | MEMBER_WRITABLE, 0},     // cannot become writable
      {1, 0, 1},                                       // same value: stored
  };
  for (const auto& c : cases) {
    RValue d = Num(c.value);
    d.flags = c.attributes;
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", &d, false), c.answer) << c.value << "/" << c.attributes;
  }
  // The row with value 2 was refused, so the member still holds 1.
  EXPECT_EQ(o->FindMemberByName("fixed")->val, 1);
  // A writable, configurable member takes any redefinition.
  RValue w = Num(1);
  w.flags = 7;
  ASSERT_EQ(JS_DefineOwnProperty(o, "open", &w, false), 1);
  RValue w2 = Num(9);
  w2.flags = 4;
  EXPECT_EQ(JS_DefineOwnProperty(o, "open", &w2, false), 1);
  EXPECT_EQ(o->FindMemberByName("open")->val, 9);
  // The attributes are replaced together with the value, not merged: 7 becomes 4.
  EXPECT_EQ(o->FindMemberByName("open")->flags, 4u);
  // A pair replacing a plain configurable value keeps bits 0 and 1 only where the old one had them.
  RValue pair = MakePair(HiddenGetter, nullptr);
  pair.flags = 7;
  RValue plain = Num(3);
  plain.flags = MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
  ASSERT_EQ(JS_DefineOwnProperty(o, "mixed", &plain, false), 1);
  EXPECT_EQ(JS_DefineOwnProperty(o, "mixed", &pair, false), 1);
  // The pair came with 7, but the enumerable bit is gone because the plain value did not have it.
  EXPECT_EQ(o->FindMemberByName("mixed")->flags, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  // Two pairs.
  RValue pair2 = MakePair(HiddenGetter, HiddenSetter);
  pair2.flags = 7;
  // The member is a pair by now, and replacing a pair with another raises even though the last
  // argument is false.
  EXPECT_EQ(ErrorOf([&] { JS_DefineOwnProperty(o, "mixed", &pair2, false); }), "these are both accessors i guess??");
}

TEST_F(StructTest, DeletionTable) {
  ZRObjectBase* o = NewObject();
  Set(o, "loose", Num(1), 7);
  Set(o, "firm", Num(2), MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  RValue out;
  JS_DeleteProperty(o, &out, "loose", true);
  EXPECT_EQ(out.kind, VALUE_BOOL);
  EXPECT_EQ(out.val, 1.0);
  EXPECT_FALSE(o->HasMember("loose"));
  // Deleting a name that is not there counts as success, even with the strict argument set.
  JS_DeleteProperty(o, &out, "never_seen_name", true);
  EXPECT_EQ(out.val, 1.0);
  // Without the configurable bit the member stays. The last argument chooses between a quiet 0 and
  // an error.
  JS_DeleteProperty(o, &out, "firm", false);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(ErrorOf([&] { JS_DeleteProperty(o, &out, "firm", true); }),
            "Trying to delete a non-configurable variable in a strict mode script.");
  EXPECT_EQ(out.val, 0.0);
  EXPECT_TRUE(o->HasMember("firm"));
}

TEST_F(StructTest, PutWritesOwnInheritedAndAccessorMembers) {
  ZRObjectBase* proto = NewObject();
  Set(proto, "readonly", Num(1), MEMBER_ENUMERABLE);
  Set(proto, "inherited", Num(1), 7);
  RValue pair = MakePair(HiddenGetter, HiddenSetter);
  Set(proto, "prop", pair, 7);
  ZRObjectBase* o = NewObject();
  o->SetPrototype(proto);
  // A new member gets attributes 7.
  RValue v = Num(5);
  JS_Put(o, &v, "fresh", true);
  ASSERT_TRUE(o->HasMember("fresh"));
  EXPECT_EQ(o->FindMemberByName("fresh")->flags, 7u);
  // An inherited writable member is shadowed by an own one.
  JS_Put(o, &v, "inherited", true);
  EXPECT_EQ(o->FindMemberByName("inherited")->val, 5);
  // The prototype keeps its 1, so other objects that share it do not see the write.
  EXPECT_EQ(proto->FindMemberByName("inherited")->val, 1);
  // An inherited read-only member blocks the write.
  JS_Put(o, &v, "readonly", false);
  // Without the strict argument the write is dropped silently, and the caller gets no sign of it.
  // With it, the same write raises.
  EXPECT_FALSE(o->HasMember("readonly"));
  EXPECT_EQ(ErrorOf([&] { JS_Put(o, &v, "readonly", true); }), "NoMessage");
  // An inherited pair: its setter runs with the object as self.
  RValue seven = Num(7);
  JS_Put(o, &seven, "prop", true);
  ASSERT_TRUE(o->HasMember("hidden"));
  EXPECT_EQ(o->FindMemberByName("hidden")->val, 7);
  Value got;
  JS_Get(o, &got.v, "prop");
  // Reading works the same way: the pair is found on proto, and its getter answers the 7 stored in
  // the hidden member of o.
  EXPECT_EQ(got.v.val, 7);
  EXPECT_TRUE(JS_HasProperty(o, "prop"));
  EXPECT_FALSE(JS_HasProperty(o, "absent_name"));
}

TEST_F(StructTest, PairWithoutGetterReadsUndefinedAndWithoutSetterRefusesPut) {
  ZRObjectBase* o = NewObject();
  Set(o, "writeOnly", MakePair(nullptr, HiddenSetter), 7);
  Set(o, "readOnly", MakePair(HiddenGetter, nullptr), 7);
  Value got;
  JS_Get(o, &got.v, "writeOnly");
  EXPECT_EQ(RValue_Kind(got.v), VALUE_UNDEFINED);
  // Both pairs have the same attributes, 7, so the answer here depends on whether there is a
  // setter.
  EXPECT_TRUE(JS_CanPut(o, "writeOnly"));
  EXPECT_FALSE(JS_CanPut(o, "readOnly"));
}

// ---------------------------------------------------------------- struct text

namespace {
// The member names of an object in its map's entry order.
std::vector<std::string> MapOrder(ZRObjectBase* o) {
  std::vector<std::string> names;
  // Goes up to the capacity, not the number of members, because used entries can lie anywhere in
  // the map with gaps between them.
  for (int32_t i = 0; i < o->m_members->capacity; ++i) {
    const MemberMapEntry& e = o->m_members->entries[i];
    // A hash of 0 marks an empty entry. An unset cell belongs to a name that was added but never
    // given a value.
    if (e.hash != 0 && RValue_Kind(*e.cell) != VALUE_UNSET) names.push_back(Variable_GetName(e.slot));
  }
  return names;
}
std::string StructText(ZRObjectBase* o) {
  Value result;
  // The struct is passed as self, the way a method call would pass it, and there are no arguments.
  Struct_ToString(result.v, reinterpret_cast<CInstance*>(o), nullptr, 0, nullptr);
  return Text(result.v);
}
}  // namespace

TEST_F(StructTest, StructTextInMapOrder) {
  ZRObjectBase* o = NewObject();
  Set(o, "a", Num(1));
  SetString(o, "b", "x");
  // The order comes from the map and need not be the order of adding, so the expected text is
  // built from what the map holds.
  const std::vector<std::string> order = MapOrder(o);
  // Must stop the test on a mismatch, since the lines below read order[0].
  ASSERT_EQ(order.size(), 2u);
  const std::string first = order[0] == "a" ? "a : 1" : "b : \"x\"";
  const std::string second = order[0] == "a" ? "b : \"x\"" : "a : 1";
  EXPECT_EQ(StructText(o), "{ " + first + ", " + second + " }");
  // The opening and the closing brace each bring their own space, so an empty struct shows two.
  EXPECT_EQ(StructText(NewObject()), "{  }");
}

TEST_F(StructTest, StructTextSkipsHiddenMembersAndShowsUndefinedAndNesting) {
  ZRObjectBase* o = NewObject();
  Set(o, "@@internal@@", Num(1));
  Set(o, "u", KindOnly(VALUE_UNDEFINED));
  // A member set to undefined is shown, which sets it apart from one that is unset. The name
  // between @@ marks is left out completely, with no stray comma.
  EXPECT_EQ(StructText(o), "{ u : undefined }");
  ZRObjectBase* inner = NewObject();
  SetString(inner, "s", "t");
  ZRObjectBase* outer = NewObject();
  Set(outer, "in", Obj(inner));
  EXPECT_EQ(StructText(outer), "{ in : { s : \"t\" } }");
}

TEST_F(StructTest, AStructThatContainsItselfShowsTheRecursionMessage) {
  ZRObjectBase* o = NewObject();
  Set(o, "me", Obj(o));
  RValue v = Obj(o);
  char* text = RValue_ToNewText(&v);
  // The message takes the place of the inner occurrence only, in quotes like a string member, and
  // the outer struct is still written in full.
  EXPECT_STREQ(text, "{ me : \"Warning: recursive struct found\" }");
  MM_FREE(text);
  // The record of visited structs has to be empty again after the text is made. A leftover entry
  // could make the next text of the same struct look recursive.
  EXPECT_EQ(ToString_VisitedCount(), 0);
}

TEST_F(StructTest, NativePropertiesOfPrototypesAreShownUnquoted) {
  ZRObjectBase* proto = NewObject();
  ZRObjectBase* prop = ObjectProperty_New(nullptr, [](RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_SetNewString(&result, "live");
    result.flags = 0;
  }, nullptr);
  ZRObjectBase::AddObject(proto, "status", prop, 0);
  ZRObjectBase* o = NewObject();
  o->SetPrototype(proto);
  Set(o, "n", Num(2));
  // The own member comes before the inherited one. A plain string member would be written in
  // quotes, but the text answered by the getter is not.
  EXPECT_EQ(StructText(o), "{ n : 2, status : live }");
}

// ---------------------------------------------------------------- script errors

TEST_F(StructTest, ScriptErrorsThrowTheExceptionStruct) {
  try {
    ZRError("bad %d", 3);
    // Reached only if ZRError returns, which it must not do.
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    ASSERT_EQ(e.value.kind, VALUE_OBJECT);
    // Stops the test on a null pointer, because the next lines follow it.
    ASSERT_NE(e.value.pObj, nullptr);
    EXPECT_STREQ(e.value.pObj->m_className, "ZRKVLException");
    Value message;
    JS_Get(e.value.pObj, &message.v, "message");
    EXPECT_EQ(Text(message.v), "bad 3");
  }
}

TEST_F(StructTest, AReferenceErrorWithoutAHandlerBecomesAScriptError) {
  const std::string message = ErrorOf([] { Script_ReferenceError("lost"); });
  // Only the start is compared as a whole. The struct's members follow in map order, so the two
  // checks below search for each one separately.
  EXPECT_EQ(message.rfind("Unable to find a handler for exception ", 0), 0u) << message;
  EXPECT_NE(message.find("message : \"lost\""), std::string::npos) << message;
  EXPECT_NE(message.find("name : \"ReferenceError\""), std::string::npos) << message;
  // A flag left set would make later code believe that an exception is still on its way.
  EXPECT_FALSE(g_ScriptExceptionPending);
  // A thrown exception struct leaves as the native exception unchanged.
  try {
    ZRError("inner");
  } catch (const ZRKVLException& e) {
    // The second throw happens inside this handler, while e still holds the struct that thrown
    // points to.
    RValue thrown = e.value;
    try {
      Script_ThrowValue(&thrown);
      FAIL() << "no exception";
    } catch (const ZRKVLException& again) {
      // The same pointer shows that the struct was passed on as it is, not wrapped in a second
      // exception.
      EXPECT_EQ(again.value.pObj, thrown.pObj);
    }
  }
}

// ---------------------------------------------------------------- lookups

namespace {
// The object that the recording callback was last asked about, not the one it was installed on.
ZRObjectBase* g_AskedFor = nullptr;
void RecordingGetOwn(ZRObjectBase* obj, RValue* out, const char* name) {
  g_AskedFor = obj;
  // Goes on to the normal lookup, so recording does not change what the caller gets.
  JS_GetOwnProperty(obj, out, name);
}
}  // namespace

TEST_F(StructTest, CallbacksComeFromTheChainAndApplyToTheObject) {
  ZRObjectBase* proto = NewObject();
  proto->m_getOwnProperty = RecordingGetOwn;
  ZRObjectBase* o = NewObject();
  o->m_getOwnProperty = nullptr;  // takes the prototype's
  o->SetPrototype(proto);
  Set(o, "own", Num(1));
  Set(proto, "inherited", Num(2));
  RValue out;
  JS_GetViaChain(o, &out, "own");
  // The callback was found on proto, because o has none, but it was called with o.
  EXPECT_EQ(g_AskedFor, o);
  EXPECT_EQ(out.val, 1);
  JS_GetViaChain(o, &out, "inherited");
  // The chain is searched for the callback, not for the value, so a member that only proto has
  // stays unset here.
  EXPECT_EQ(RValue_Kind(out), VALUE_UNSET);  // own properties only
  JS_GetPropertyByName(o, &out, "inherited");
  EXPECT_EQ(out.val, 2);
  // This lookup does climb: o is asked first, then proto, so proto is the last one recorded.
  EXPECT_EQ(g_AskedFor, proto);
  JS_GetPropertyByName(o, &out, "nowhere");
  EXPECT_EQ(RValue_Kind(out), VALUE_UNSET);
  // The own member of a struct by a string name, with its reference.
  Str name("own"), inheritedName("inherited");
  RValue structValue = Obj(o);
  Value got;
  EXPECT_TRUE(JS_GetMemberByName(&structValue, &name.v, &got.v));
  EXPECT_EQ(got.v.val, 1);
  // Set to -1 to show that a miss leaves the output alone, so callers must check the answer before
  // they use it.
  RValue untouched = Num(-1);
  EXPECT_FALSE(JS_GetMemberByName(&structValue, &inheritedName.v, &untouched));
  EXPECT_EQ(untouched.val, -1);
  RValue number = Num(3);
  // A number has no members, so the call answers false instead of reading an object pointer from
  // it.
  EXPECT_FALSE(JS_GetMemberByName(&number, &name.v, &untouched));
}

TEST_F(StructTest, ConversionMethodsThatRaisePassTheErrorOn) {
  ZRObjectBase* o = NewObject();
  Set(o, "valueOf", FunctionValue([](RValue&, CInstance*, CInstance*, int, RValue*) { ZRError("from valueOf"); }), 6);
  RValue v = Obj(o);
  RValue out;
  // The error raised inside valueOf comes out with its own text and is not turned into NaN.
  EXPECT_EQ(ErrorOf([&] { JS_ToNumber(&out, &v, false); }), "from valueOf");
  // A struct with neither method has no primitive text.
  ZRObjectBase* bare = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue b = Obj(bare);
  Value text;
  // The failure is told by the return code, with no error raised, and the output stays unset.
  // Callers have to test for it.
  EXPECT_EQ(JS_ToString(&text.v, &b), JS_NO_PRIMITIVE);
  EXPECT_EQ(RValue_Kind(text.v), VALUE_UNSET);
  // A found value of a kind that is neither a primitive nor a struct.
  ZRObjectBase* odd = NewObject();
  Set(odd, "toString", KindOnly(VALUE_PTR), 6);
  RValue oddValue = Obj(odd);
  Value t2;
  // A toString that is present but cannot be called raises, unlike the missing one above, which
  // only changes the return code.
  EXPECT_EQ(ErrorOf([&] { JS_ToString(&t2.v, &oddValue); }), "unhandled type for JS_IsCallable 3");
}
