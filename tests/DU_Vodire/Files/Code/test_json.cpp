// The JSON form of structs: exact text for nested structs and arrays, own
// members over inherited ones, what is left out, numbers and recursion.
#include <json-c/json.h>

#include <cmath>
#include <limits>

#include "DU_Vodire/Files/Code/Code_Json.h"
#include "test_struct_common.h"

using namespace structtest;

namespace {

// Builds structs by hand, turns them into json-c trees with Struct_ToJson and compares the plain
// text exactly, while a table checks single values through Json_ValueText. The tree belongs to the
// caller, and the text lives inside it, so the text is copied out before the tree is released.
std::string JsonOf(ZRObjectBase* o) {
  json_object* j = Struct_ToJson(o);
  std::string text = json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN);
  json_object_put(j);
  return text;
}

void NativeNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

}  // namespace

TEST_F(StructTest, JsonValueTextTable) {
  const double inf = std::numeric_limits<double>::infinity();
  Str s("a \"quoted\" text");
  RValue t;
  RValue_FromBool(&t, 1);
  t.flags = 0;
  const struct {
    RValue value;
    const char* text;
  } cases[] = {
      {Num(3), "3"},
      {Num(-0.5), "-0.5"},
      {Num(0.1), "0.1"},
      {Num(1e21), "1e+21"},
      {Num(std::nan("")), "NaN"},
      {Num(inf), "Infinity"},
      {Num(-inf), "-Infinity"},
      {KindOnly(VALUE_INT32, 7), "7"},
      {KindOnly(VALUE_INT64, int64_t{1} << 53), "9007199254740992"},
      {t, "true"},
      {KindOnly(VALUE_BOOL), "false"},
      {s.v, "\"a \\\"quoted\\\" text\""},
      {KindOnly(VALUE_UNDEFINED), "null"},
      {KindOnly(VALUE_NULL), "null"},
      {KindOnly(VALUE_PTR), "null"},
      {Obj(nullptr), "null"},
  };
  // This number form is not the one JS_ToString gives: 0.1 keeps its leading zero here, and 1e21
  // gets a plus sign.
  for (const auto& c : cases) EXPECT_EQ(Json_ValueText(&c.value), c.text) << c.text;
}

TEST_F(StructTest, NestedStructsAndArraysGiveExactText) {
  ZRObjectBase* inner = NewObject();
  Set(inner, "n", Num(-3));
  ZRObjectBase* holder = NewObject();
  Set(holder, "inner", Obj(inner));
  EXPECT_EQ(JsonOf(holder), "{\"inner\":{\"n\":-3}}");

  Str s("s");
  RValue empty = ArrayOf({});
  RValue nested = ArrayOf({Num(1), Num(2.5), s.v, KindOnly(VALUE_BOOL), KindOnly(VALUE_UNDEFINED), empty, Obj(inner)});
  ZRObjectBase* list = NewObject();
  Set(list, "list", nested);
  EXPECT_EQ(JsonOf(list), "{\"list\":[1,2.5,\"s\",false,null,[],{\"n\":-3}]}");
  RValue_Free(&nested);
  RValue_Free(&empty);
  EXPECT_EQ(JsonOf(NewObject()), "{}");
}

TEST_F(StructTest, OwnMembersWinAndFunctionsUnsetAndTheStaticMarkerAreLeftOut) {
  ZRObjectBase* proto = NewObject();
  Set(proto, "a", Num(1));
  ZRObjectBase* o = NewObject();
  o->SetPrototype(proto);
  Set(o, "a", Num(5));
  Set(o, "fn", Obj(JS_CreateNativeFunction(NativeNothing, 0, false)));
  // The marker is a member with a real value, so being unset, which excludes never_written below,
  // is not what leaves it out.
  RValue* marker = o->GetOrAddSlot(99999);
  RValue_FromReal(marker, 1);
  marker->flags = 0;
  o->GetOrAddMemberByName("never_written");  // a cell made but left unset
  EXPECT_EQ(JsonOf(o), "{\"a\":5}");
  // An inherited member the object does not have is added after the own ones.
  Set(proto, "b", Num(2));
  // Own members come first. The prototype's a = 1 stays hidden behind the own 5, so only b is
  // added.
  EXPECT_EQ(JsonOf(o), "{\"a\":5,\"b\":2}");
}

TEST_F(StructTest, AStructInsideItselfBecomesNull) {
  ZRObjectBase* o = NewObject();
  Set(o, "self", Obj(o));
  // The object is met again while it is still being written, and null takes its place instead of
  // an endless descent.
  EXPECT_EQ(JsonOf(o), "{\"self\":null}");
  RValue loop = ArrayOf({Num(1)});
  Array_SetElement(&loop, &loop, nullptr, 1);  // the array holds itself (a copy shares the record)
  ZRObjectBase* holder = NewObject();
  Set(holder, "loop", loop);
  const std::string text = JsonOf(holder);
  // Searching backwards from position 0 is a starts-with test. Only the beginning is fixed:
  // element 0 is 1, and the text for the array inside itself is left open.
  EXPECT_EQ(text.rfind("{\"loop\":[1,", 0), 0u) << text;
  RValue_Free(&loop);
}

TEST_F(StructTest, NativePropertiesAreReadThroughTheirGetter) {
  ZRObjectBase* o = NewObject();
  ZRObjectBase* prop = ObjectProperty_New(nullptr, [](RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Releases whatever the result slot holds before it is overwritten.
    RValue_Free(&result);
    RValue_FromReal(&result, 12);
    result.flags = 0;
  }, nullptr);
  ZRObjectBase::AddObject(o, "live", prop, 0);
  // The 12 is stored in no member, so it can only have come from running the getter.
  EXPECT_EQ(JsonOf(o), "{\"live\":12}");
}
