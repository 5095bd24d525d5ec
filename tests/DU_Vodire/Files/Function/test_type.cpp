// Type tests, conversions, character codes, handles, method values, weak
// references and the registration of the whole family.
#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_CoreLib_Register.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

// Calls built-ins by name, the way a script would, and checks the value or the error text that
// comes back. SetUp fills the function table; C then looks up a name's index and sends the
// arguments through the general dispatcher, so a test covers registration as well as the function
// itself. The function table, the method cache and prototype, the handle hook and the error flags
// are process-wide state, which is why setup and teardown bracket each test. Derived fixtures add
// a running collector or a script table, and undo their own part before handing over to this
// teardown.
class Types : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    Function_Math_Init();
  }
  void TearDown() override {
    Method_ForgetGlobals();
    // HandleParse clears the hook itself, but its ASSERT_EQ can leave the test early; clearing it
    // again here keeps the hook out of the next test.
    g_pHandleExistsHook = nullptr;
    CoreLibTest::TearDown();
  }
  // The arguments come in by value, so the dispatcher gets pointers into this call's own vector,
  // which lives until the return. Self and other are null: the built-ins run without an instance.
  static Val C(const char* name, std::vector<Val> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    Val result;
    std::vector<RValue*> ptrs;
    // The loop variable has to be a reference; with a copy, the stored pointers would point at a
    // variable that is gone after each step.
    for (Val& a : args) ptrs.push_back(&a.v);
    ZRKVL_CallBuiltin(nullptr, nullptr, &result.v, static_cast<int32_t>(ptrs.size()), id, ptrs.data());
    return result;
  }
  // Insists on the bool kind, so a built-in that answers with a real 1 fails. Tests that expect
  // undefined call C and compare the kind instead.
  static bool Truth(const char* name, std::vector<Val> args) {
    Val r = C(name, std::move(args));
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_BOOL)) << name;
    return r.Real() != 0;
  }
  static Val NewStruct() {
    Val s;
    Struct_New(&s.v);
    return s;
  }
  static int32_t IndexOf(const char* name) {
    int32_t id = -1;
    Function_Find(name, &id);
    return id;
  }
};

// A built-in's index is its place in the registration order. The names picked here mark positions
// across the table: one entry added before "random" would move it from 70 to 71 and shift the
// later ones too, and this test would fail.
TEST_F(Types, RegistersTheFamilyInOrder) {
  EXPECT_EQ(Function_Math_EntryCount(), 178);
  // Equal counts show that the table held nothing before the family was registered.
  EXPECT_EQ(Function_Count(), 178);
  EXPECT_EQ(IndexOf("is_bool"), 0);
  EXPECT_EQ(IndexOf("array_length"), 22);
  EXPECT_EQ(IndexOf("@@array_set_owner@@"), 69);
  EXPECT_EQ(IndexOf("random"), 70);
  EXPECT_EQ(IndexOf("abs"), 78);
  EXPECT_EQ(IndexOf("min"), 108);
  EXPECT_EQ(IndexOf("real"), 115);
  EXPECT_EQ(IndexOf("ord"), 124);
  EXPECT_EQ(IndexOf("string_length"), 125);
  EXPECT_EQ(IndexOf("string_foreach"), 160);
  EXPECT_EQ(IndexOf("point_distance"), 161);
  EXPECT_EQ(IndexOf("dot_product_3d_normalized"), 171);
  EXPECT_EQ(IndexOf("math_set_epsilon"), 172);
  EXPECT_EQ(IndexOf("weak_ref_any_alive"), 177);
  const char* name;
  TBuiltinFunction a, b;
  int32_t count;
  Function_GetInfo(IndexOf("array_length"), &name, &a, &count);
  Function_GetInfo(IndexOf("array_length_1d"), &name, &b, &count);
  // Two names, one function: the older name is registered as an alias with the same pointer.
  EXPECT_EQ(a, b);
  Function_GetInfo(IndexOf("angle_difference"), &name, &a, &count);
  EXPECT_EQ(count, 1);
  Function_GetInfo(IndexOf("array_set_2D"), &name, &a, &count);
  EXPECT_EQ(count, 3);
}

// is_real takes the real kind alone, while is_numeric also takes int32, bool and references.
// is_nan asks whether a value reads as a number: "12" does, so the answer is false; "abc",
// undefined, arrays and structs do not, so it is true.
TEST_F(Types, KindTests) {
  Val s = NewStruct();
  struct Case {
    const char* name;
    Val value;
    bool expected;
  } cases[] = {
      {"is_real", N(1), true},          {"is_real", K(Int32(1)), false},   {"is_real", B(true), false},
      {"is_numeric", K(Int32(1)), true}, {"is_numeric", B(true), true},    {"is_numeric", K(Ref(0x1000001, 2)), true},
      {"is_numeric", S("1"), false},    {"is_string", S(""), true},        {"is_array", A({}), true},
      {"is_bool", B(false), true},      {"is_ptr", K(Ptr(nullptr)), true}, {"is_int32", K(Int32(3)), true},
      {"is_int64", K(Int64(3)), true},  {"is_undefined", U(), true},      {"is_undefined", N(0), false},
      {"is_handle", K(Ref(0x1000001, 2)), true}, {"is_handle", N(2), false},
      {"is_struct", s, true},           {"is_struct", N(1), false},        {"is_method", s, false},
      {"is_nan", S("abc"), true},       {"is_nan", S("12"), false},        {"is_nan", U(), true},
      {"is_nan", A({}), true},          {"is_nan", s, true},               {"is_nan", N(NAN), true},
      {"is_nan", N(1), false},          {"is_nan", K(Kind(VALUE_VEC3)), false}, {"is_nan", K(Kind(VALUE_STRING)), true},
      {"is_infinity", N(INFINITY), true}, {"is_infinity", S("abc"), false}, {"is_infinity", N(1), false},
  };
  for (Case& c : cases) EXPECT_EQ(Truth(c.name, {c.value}), c.expected) << c.name;
  // The quiet reads leave the error state as it was.
  EXPECT_FALSE(g_ErrorsSuppressed);
  // Reading "abc" as a number inside is_nan must not count as a script error.
  EXPECT_FALSE(g_ErrorSeen);
}

TEST_F(Types, ConversionsAndNames) {
  EXPECT_EQ(C("real", {S("2.5")}).Real(), 2.5);
  Val b = C("bool", {N(0.7)});
  EXPECT_EQ(b.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  // 0.7 becomes exactly 1, not the 0 that cutting off the fraction would give.
  EXPECT_EQ(b.Real(), 1.0);
  Val i = C("int64", {N(3.9)});
  EXPECT_EQ(i.Kind(), static_cast<uint32_t>(VALUE_INT64));
  // 3.9 is cut to 3, not rounded to 4. The integer field is read directly because the kind is
  // int64.
  EXPECT_EQ(i.v.v64, 3);
  EXPECT_EQ(C("ptr", {N(16)}).Kind(), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(C("typeof", {N(1)}).Text(), "number");
  EXPECT_EQ(C("typeof", {NewStruct()}).Text(), "struct");
  EXPECT_EQ(C("typeof", {C("method", {U(), N(IndexOf("abs"))})}).Text(), "method");
  EXPECT_EQ(Err([] { C("typeof", {K(Unset())}); }), "typeof : argument is unset");
  EXPECT_EQ(C("chr", {N(65)}).Text(), "A");
  // 0x20AC needs three UTF-8 bytes: its bits split into 0010, 000010 and 101100, giving E2, 82 and
  // AC.
  EXPECT_EQ(C("chr", {N(0x20AC)}).Text(), "\xE2\x82\xAC");
  EXPECT_EQ(C("chr", {N(0)}).Text(), "");
  // Codes above 0xFFFF take the four-byte form and are not cut to 16 bits.
  EXPECT_EQ(C("chr", {N(0x1F600)}).Text(), "\xF0\x9F\x98\x80");
  // ansi_char keeps the low byte: 321 - 256 = 65, which is "A".
  EXPECT_EQ(C("ansi_char", {N(321)}).Text(), "A");
  // ord decodes the whole first character, all three bytes of it, and ignores the "!" after it.
  EXPECT_EQ(C("ord", {S("\xE2\x82\xAC!")}).Real(), 0x20AC);
  // A value of string kind with no string behind it gives 0, the same as an empty string.
  EXPECT_EQ(C("ord", {K(Kind(VALUE_STRING))}).Real(), 0);
  EXPECT_EQ(C("ord", {S("")}).Real(), 0);
}

TEST_F(Types, InstanceofAndIsInstanceof) {
  Val plain = NewStruct();
  // A constructed struct: its prototype carries the constructor's name.
  Val proto = NewStruct();
  // The name sits on the prototype, not on the struct itself. instanceof strips the "kvl_Script_"
  // prefix, and a name starting with "___struct___" reads as plain "struct". The name is looked up
  // on each call, so changing it below changes the answer for the same struct.
  proto.v.pObj->m_className = "kvl_Script_Enemy";
  Val made = NewStruct();
  made.v.pObj->SetPrototype(proto.v.pObj);
  EXPECT_EQ(C("instanceof", {made}).Text(), "Enemy");
  EXPECT_EQ(C("instanceof", {N(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("instanceof", {C("method", {U(), N(0)})}).Text(), "function");
  Val weak = C("weak_ref_create", {plain});
  EXPECT_EQ(C("instanceof", {weak}).Text(), "weakref");
  EXPECT_EQ(Err([&] { C("instanceof", {plain, plain}); }), "too many arguments to instanceof");
  proto.v.pObj->m_className = "___struct___12";
  EXPECT_EQ(C("instanceof", {made}).Text(), "struct");
  // is_instanceof against a built-in's name, through the prototype chain.
  proto.v.pObj->m_className = "abs";
  // The second argument is a function index, which is turned into a name and compared with the
  // names along the prototype chain. An index with no function behind it, or a first argument that
  // is no struct, gives false and not an error.
  EXPECT_TRUE(Truth("is_instanceof", {made, N(IndexOf("abs"))}));
  EXPECT_FALSE(Truth("is_instanceof", {made, N(IndexOf("sign"))}));
  EXPECT_FALSE(Truth("is_instanceof", {made, N(-1)}));
  EXPECT_FALSE(Truth("is_instanceof", {N(3), N(IndexOf("abs"))}));
  EXPECT_FALSE(Truth("is_instanceof", {made, N((1 << 24) | 500000)}));
  EXPECT_FALSE(Truth("is_instanceof", {made, plain}));  // a struct that is not a function
}

TEST_F(Types, HandleParse) {
  // Stands in for the game's resources: of all handles, just index 3 of this one type exists. "ref
  // sprite 4" is well formed, yet it gives undefined because the hook denies it.
  g_pHandleExistsHook = [](uint32_t code, int32_t index) { return code == 0x1000001 && index == 3; };
  Val r = C("handle_parse", {S("ref sprite 3")});
  ASSERT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REF));
  // A reference packs its type code into the upper 32 bits and its index into the lower 32, here
  // 0x0100000100000003.
  EXPECT_EQ(static_cast<uint64_t>(r.v.v64), (0x1000001ull << 32) | 3u);
  EXPECT_EQ(C("handle_parse", {S("ref sprite 4")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("handle_parse", {S("sprite 3")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("handle_parse", {S("ref sprite")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("handle_parse", {S("ref nosuchtype 3")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  g_pHandleExistsHook = nullptr;
  // Text after the index is ignored. With no hook set, existence is not checked and handles are
  // accepted, even index -5 in the next call.
  EXPECT_EQ(C("handle_parse", {S("ref sprite 3 trailing")}).Kind(), static_cast<uint32_t>(VALUE_REF));
  EXPECT_TRUE(Handle_Exists(0x8000001, -5));
}

// Joins the arguments as digits instead of adding them: 1, 2, 3 gives "123". The text therefore
// shows which arguments arrived and in what order, which the method_call checks rely on. It reads
// the real field directly, so arguments must be reals.
void Builtin_SumArgs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::to_string(static_cast<int>(args[i].val));
  corelib::SetString(result, text);
}

TEST_F(Types, MethodsBindingAndCache) {
  Function_Add("test_concat_digits", Builtin_SumArgs, -1, false);
  // New functions go at the end of the table, so the last index belongs to the one just added.
  const int32_t idx = Function_Count() - 1;
  Val m1 = C("method", {U(), N(idx)});
  Val m2 = C("method", {U(), N(idx)});
  ASSERT_EQ(m1.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(m1.v.pObj, m2.v.pObj);  // the unbound-method cache
  EXPECT_TRUE(Truth("is_method", {m1}));
  EXPECT_TRUE(Truth("is_struct", {m1}));
  EXPECT_TRUE(Truth("is_callable", {m1}));
  Val s = NewStruct();
  Val b1 = C("method", {s, N(idx)});
  Val b2 = C("method", {s, N(idx)});
  // Bound methods are not cached: the same struct and index give a new object each time.
  EXPECT_NE(b1.v.pObj, b2.v.pObj);
  Val self = C("method_get_self", {b1});
  EXPECT_EQ(self.v.pObj, s.v.pObj);
  EXPECT_EQ(C("method_get_self", {m1}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  Val index = C("method_get_index", {m1});
  EXPECT_EQ(index.Kind(), static_cast<uint32_t>(VALUE_REF));
  // The narrowing cast keeps the lower half of the reference, the function index; the shift below
  // takes the type code from the upper half.
  EXPECT_EQ(static_cast<int32_t>(index.v.v64), idx);
  EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(index.v.v64) >> 32), 0x1000005u);
  EXPECT_EQ(C("method_get_index", {N(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("method", {U(), N(-1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("method", {U(), N((1 << 24) | 500000)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Unknown instances: an error, except -16 which leaves the method unbound.
  EXPECT_EQ(Err([&] { C("method", {N(100123), N(idx)}); }), "Unable to find instance for id 100123");
  EXPECT_EQ(C("method", {N(-16), N(idx)}).v.pObj, m1.v.pObj);
  // method_call with offsets and backward counts.
  Val arr = A({N(1), N(2), N(3)});
  EXPECT_EQ(C("method_call", {m1, arr}).Text(), "123");
  // A negative offset counts from the end: 3 - 2 = index 1, value 2. A negative count walks
  // backward, and the five steps asked for stop at the start of the array, so 2 and 1 are passed.
  EXPECT_EQ(C("method_call", {m1, arr, N(-2), N(-5)}).Text(), "21");
  // Without a count, the arguments run from the offset to the end of the array.
  EXPECT_EQ(C("method_call", {m1, arr, N(1)}).Text(), "23");
  // Offset 9 is pulled back to the last index, 2; two steps backward from there give 3 and 2.
  EXPECT_EQ(C("method_call", {m1, arr, N(9), N(-2)}).Text(), "32");
  EXPECT_EQ(C("method_call", {m1}).Text(), "");
  EXPECT_EQ(Err([] { C("method_call", {}); }), "method_call : wrong number of arguments");
  EXPECT_EQ(Err([&] { C("method_call", {m1, N(1)}); }), "method_call : argument 1 must be an array");
  // The shared prototype and its toString.
  ZRObjectBase* proto = Method_GetPrototype();
  EXPECT_STREQ(proto->m_className, "[[Method]]");
  EXPECT_EQ(proto->m_objectKind, static_cast<int32_t>(OBJECT_KIND_PROTOTYPE));
  EXPECT_NE(proto->FindMemberByName("toString"), nullptr);
  EXPECT_EQ(Method_GetFunctionIndex(m1.v.pObj), idx);
}

// A built-in's function object passed to method with a struct is bound as a new
// object: the cached unbound one stays unbound, and the new one keeps the
// built-in's name, length and index.
TEST_F(Types, MethodBindsABuiltinsFunctionObject) {
  const int32_t abs = IndexOf("abs");
  Val unbound = C("method", {U(), N(abs)});
  Val s = NewStruct();
  Val bound = C("method", {s, unbound});
  ASSERT_EQ(bound.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_NE(bound.v.pObj, unbound.v.pObj);
  EXPECT_EQ(C("method_get_self", {bound}).v.pObj, s.v.pObj);
  EXPECT_EQ(C("method_get_self", {unbound}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Method_GetFunctionIndex(bound.v.pObj), abs);
  EXPECT_STREQ(static_cast<CScriptRef*>(bound.v.pObj)->m_name, "abs");
  // length is an ordinary member of the function object, not a field of the class, so it is
  // fetched by name.
  const RValue* length = bound.v.pObj->FindMemberByName("length");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(RValue_AsReal(length), 1.0);
  EXPECT_EQ(C("method_call", {bound, A({N(-3)})}).Real(), 3.0);
  // Without a context the function object comes back as it is.
  EXPECT_EQ(C("method", {U(), unbound}).v.pObj, unbound.v.pObj);
}

// Works on a cache of its own, apart from the one behind the method built-in, to force several
// rounds of growth.
TEST_F(Types, MethodCacheGrowsAndFindsEveryKey) {
  MethodCache cache{};
  // The capacity must be set before the allocation, which derives the growth threshold from it:
  // half of 8 is 4.
  cache.capacity = 8;
  MethodCache_Allocate(&cache);
  EXPECT_EQ(cache.threshold, 4);
  std::vector<std::unique_ptr<char[]>> fakes;
  for (int32_t k = 0; k < 300; ++k) {
    fakes.push_back(std::make_unique<char[]>(8));
    // The values are plain 8-byte buffers posing as objects, so the cache may store and compare
    // these pointers but must not look inside them. The keys start at -1000, which puts negative
    // keys through the hashing too.
    MethodCache_Insert(&cache, k * 7919 - 1000, reinterpret_cast<ZRObjectBase*>(fakes.back().get()));
  }
  // 300 entries cannot fit in 256 slots; doubling from 8, the next size is 512. A larger table is
  // also accepted.
  EXPECT_GE(cache.capacity, 512);
  EXPECT_EQ(cache.count, 300);
  for (int32_t k = 0; k < 300; ++k)
    EXPECT_EQ(MethodCache_Find(&cache, k * 7919 - 1000), reinterpret_cast<ZRObjectBase*>(fakes[k].get()));
  // 5 was not inserted, since no whole k gives k * 7919 = 1005. The search must end with null and
  // not return a neighbour.
  EXPECT_EQ(MethodCache_Find(&cache, 5), nullptr);
  // The fixture's teardown does not know this local cache, so its slots are freed by hand.
  std::free(cache.slots);
}

TEST_F(Types, WeakReferences) {
  Val s1 = NewStruct(), s2 = NewStruct();
  Val w1 = C("weak_ref_create", {s1});
  Val w2 = C("weak_ref_create", {s2});
  EXPECT_TRUE(Truth("weak_ref_alive", {w1}));
  EXPECT_EQ(C("weak_ref_alive", {N(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // The collector clears the target when it frees it.
  CWeakRef::SetTarget(static_cast<CWeakRef*>(w2.v.pObj), nullptr);
  EXPECT_FALSE(Truth("weak_ref_alive", {w2}));
  // A dead reference at the front does not settle the answer; one live reference in the range is
  // enough.
  EXPECT_TRUE(Truth("weak_ref_any_alive", {A({w2, w1})}));
  EXPECT_FALSE(Truth("weak_ref_any_alive", {A({w2, w2})}));
  // The live w1 comes first, yet the answer is undefined: an element that is no weak reference
  // spoils the whole range, so the scan must not stop at the first live one.
  EXPECT_EQ(C("weak_ref_any_alive", {A({w1, N(1)})}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Offset 1 starts at w1, so the number at index 0 lies outside the range and does no harm.
  EXPECT_TRUE(Truth("weak_ref_any_alive", {A({N(1), w1}), N(1)}));
  EXPECT_EQ(C("weak_ref_any_alive", {A({w1}), N(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("weak_ref_any_alive", {A({w1}), N(0), N(0)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Offset -1 starts at the last element, the dead w2; the live w1 before it is not looked at.
  EXPECT_FALSE(Truth("weak_ref_any_alive", {A({w1, w2}), N(-1)}));
  // Wrong argument counts raise errors, and so do a bad target for weak_ref_create and a missing
  // or empty array. A non-reference given to weak_ref_alive, as tested above, gives undefined
  // instead.
  struct ErrCase {
    std::vector<Val> args;
    const char* builtin;
    std::string message;
  } errs[] = {
      {{}, "weak_ref_create", "incorrect number of arguments to weak_ref_create"},
      {{N(5)}, "weak_ref_create", "invalid argument passed to weak_ref_create"},
      {{w1, w1}, "weak_ref_alive", "incorrect number of arguments to weak_ref_alive"},
      {{}, "weak_ref_any_alive", "incorrect number of arguments to weak_ref_any_alive"},
      {{N(1)}, "weak_ref_any_alive", "first argument to weak_ref_any_alive is not an array"},
      {{A({})}, "weak_ref_any_alive", "array passed to weak_ref_any_alive is invalid"},
  };
  for (ErrCase& e : errs) EXPECT_EQ(Err([&] { C(e.builtin, e.args); }), e.message) << e.builtin;
}

}  // namespace

// ---------------------------------------------------------------- with the collector

namespace {

// Member slots of the global struct under which the tests keep values reachable. They must differ,
// because one test uses both at once.
constexpr int32_t kSlotWeak = 150101;
constexpr int32_t kSlotMethod = 150102;

class TypesWithCollector : public Types {
 protected:
  void SetUp() override {
    Types::SetUp();
    GC_ResetForTests();
    // The sweep runs on the calling thread, so the tests can look at the slot table as soon as
    // GC_CollectAll returns.
    GC_SetThreadedSweep(false);
    // The global struct and both prototypes are allocated in generation 4, and the setting goes
    // back to 0 before the test makes its own objects. The prototype getters are called here for
    // their side effect: created later, the prototypes would land in generation 0.
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    Struct_GetPrototype();
    Method_GetPrototype();
    GC_SetAllocGeneration(0);
    g_ObjectGC.gameRunning = true;
  }
  void TearDown() override {
    g_ObjectGC.gameRunning = false;
    // The globals are let go first, so that the collection can free what they held; the
    // collector's state is reset after that.
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
    Types::TearDown();
  }
  // The container is announced to the collector around the write, so that it knows which object
  // receives the value. Each push needs its pop, or later writes would be credited to the wrong
  // container.
  static void Store(ZRObjectBase* container, int32_t slot, const RValue* value) {
    RValue* cell = container->GetOrAddSlot(slot);
    GC_PushContainer(container);
    RValue_AssignValue(cell, value);
    GC_PopContainers(1);
  }
  // Compares the slot table's entry with the object, since a slot number alone does not tell which
  // object holds it.
  static bool Alive(const ZRObjectBase* o) {
    return o->m_gcSlot >= 0 && o->m_gcSlot < g_GCSlotTable.capacity && g_GCSlotTable.objects[o->m_gcSlot] == o;
  }
};

TEST_F(TypesWithCollector, WeakReferenceDiesWithItsTarget) {
  // A raw pointer that does not keep the struct alive. The block below ends the life of the values
  // referring to it, so that the weak reference is all that is left when the collection runs.
  ZRObjectBase* target = nullptr;
  {
    Val s = NewStruct();
    target = s.v.pObj;
    Val weak = C("weak_ref_create", {s});
    // The weak reference itself must survive to be asked later, so it is stored in the global
    // struct; that must not keep its target alive.
    Store(g_GlobalStruct, kSlotWeak, &weak.v);
    EXPECT_TRUE(Truth("weak_ref_alive", {weak}));
  }
  GC_CollectAll();
  EXPECT_FALSE(Alive(target));
  RValue* held = g_GlobalStruct->FindMemberInMap(kSlotWeak);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(Truth("weak_ref_alive", {K(*held)}));
  EXPECT_FALSE(Truth("weak_ref_any_alive", {A({K(*held)})}));
}

// The counterpart of the previous test: the struct is again out of scope, but a stored method is
// bound to it. The weak reference does not count as a holder, so the struct survives through the
// method's self alone.
TEST_F(TypesWithCollector, BoundMethodKeepsItsSelfAlive) {
  Function_Add("test_concat_digits", Builtin_SumArgs, -1, false);
  const int32_t idx = Function_Count() - 1;
  ZRObjectBase* target = nullptr;
  {
    Val s = NewStruct();
    target = s.v.pObj;
    Val bound = C("method", {s, N(idx)});
    Store(g_GlobalStruct, kSlotMethod, &bound.v);
    Val weak = C("weak_ref_create", {s});
    Store(g_GlobalStruct, kSlotWeak, &weak.v);
  }
  GC_CollectAll();
  EXPECT_TRUE(Alive(target));
  RValue* method = g_GlobalStruct->FindMemberInMap(kSlotMethod);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(C("method_get_self", {K(*method)}).v.pObj, target);
  EXPECT_EQ(C("method_call", {K(*method), A({N(4), N(2)})}).Text(), "42");
  EXPECT_TRUE(Truth("weak_ref_alive", {K(*g_GlobalStruct->FindMemberInMap(kSlotWeak))}));
  // Unbound cached methods live in the global container: the same object after a collection.
  Val unbound = C("method", {U(), N(idx)});
  ZRObjectBase* cached = unbound.v.pObj;
  GC_CollectAll();
  EXPECT_TRUE(Alive(cached));
  EXPECT_EQ(C("method", {U(), N(idx)}).v.pObj, cached);
}

}  // namespace

// ---------------------------------------------------------------- scripts of the script table

namespace {

// Compiled scripts use another signature than built-ins: self and other come first, the result is
// third and also returned, and the arguments are an array of pointers.
RValue& Script_Answer(CInstance*, CInstance*, RValue& result, int argc, RValue**) {
  corelib::SetReal(result, 40 + argc);
  return result;
}
RValue& Script_Other(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }
// The order must match kScriptTable, because SetUp gives name i the code index i.
const char* const kScriptNames[8] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "Enemy"};
const CompiledScriptEntry kScriptTable[8] = {
    {"s0", reinterpret_cast<void*>(&Script_Other), nullptr}, {"s1", reinterpret_cast<void*>(&Script_Other), nullptr},
    {"s2", reinterpret_cast<void*>(&Script_Other), nullptr}, {"s3", reinterpret_cast<void*>(&Script_Other), nullptr},
    {"s4", reinterpret_cast<void*>(&Script_Other), nullptr}, {"s5", reinterpret_cast<void*>(&Script_Other), nullptr},
    {"s6", reinterpret_cast<void*>(&Script_Other), nullptr}, {"Enemy", reinterpret_cast<void*>(&Script_Answer), nullptr},
};

// Eight constructor scripts in the script table, the last one "Enemy".
class TypesWithScripts : public Types {
 protected:
  void SetUp() override {
    Types::SetUp();
    g_CompiledScripts = kScriptTable;
    g_CompiledScriptCount = 8;
    Script_Init();
    std::vector<GameDataScript> entries(8);
    for (uint32_t i = 0; i < 8; ++i) {
      entries[i].offset = 16;
      entries[i].name = kScriptNames[i];
      entries[i].codeIndex = i;
      entries[i].constructor = true;
    }
    // A fatal failure here skips the test body, so no test runs on a half-loaded script table.
    // TearDown still runs.
    ASSERT_TRUE(Script_LoadEntries(entries));
    ASSERT_TRUE(Script_Prepare({}));
  }
  void TearDown() override {
    // Cached methods refer to scripts, so they are dropped before the scripts are freed.
    // Types::TearDown calls this again, so a second call must do no harm.
    Method_ForgetGlobals();
    Script_Free();
    g_CompiledScripts = nullptr;
    g_CompiledScriptCount = 0;
    Types::TearDown();
  }
};

TEST_F(TypesWithScripts, MethodsOfScripts) {
  // Script indices start at 100000, above the built-ins; adding 7 picks the last entry, "Enemy".
  Val m = C("method", {U(), N(100000 + 7)});
  ASSERT_EQ(m.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  auto* fn = static_cast<CScriptRef*>(m.v.pObj);
  EXPECT_STREQ(fn->m_className, "method");
  EXPECT_STREQ(fn->m_name, "Enemy");
  EXPECT_EQ(fn->m_prototype, Method_GetPrototype());
  EXPECT_NE(fn->m_flags & (1u << 2), 0u);
  Val index = C("method_get_index", {m});
  EXPECT_EQ(static_cast<int32_t>(index.v.v64), 100007);
  EXPECT_EQ(C("method", {U(), N(100007)}).v.pObj, m.v.pObj);
  // A missing script gives a struct value without an object.
  Val none = C("method", {U(), N(100050)});
  EXPECT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  // The kind alone does not prove that there is an object: callers must check the pointer as well.
  // An unknown built-in index gives undefined instead.
  EXPECT_EQ(none.v.pObj, nullptr);
  // The method prototype's toString names the function.
  Val text;
  // Called directly with the method as self, the way toString would run on it.
  Method_ToString(text.v, reinterpret_cast<CInstance*>(fn), nullptr, 0, nullptr);
  EXPECT_EQ(text.Text(), "function Enemy");
  // Constructed structs answer is_instanceof by the script's name.
  Val proto = NewStruct();
  proto.v.pObj->m_className = "Enemy";
  Val made = NewStruct();
  made.v.pObj->SetPrototype(proto.v.pObj);
  EXPECT_TRUE(Truth("is_instanceof", {made, m}));
  // A method and a bare script index both lead to the name "Enemy". 100003 leads to "s3", which is
  // not on the chain.
  EXPECT_TRUE(Truth("is_instanceof", {made, N(100007)}));
  EXPECT_FALSE(Truth("is_instanceof", {made, N(100003)}));
  EXPECT_FALSE(Truth("is_instanceof", {NewStruct(), m}));
}

}  // namespace

// ---------------------------------------------------------------- every built-in, bad arguments

namespace {

class EveryBuiltin : public Types {};

// Each registered built-in with random argument counts and kinds: script
// errors are fine, crashes and reads outside the arguments are not (the
// address sanitizer run checks that).
TEST_F(EveryBuiltin, SurvivesRandomArguments) {
  // Some built-ins change the current array owner. It is put back after each call, so one call's
  // random owner does not affect how the next ones treat arrays.
  const int64_t savedOwner = g_CurrentArrayOwner;
  // The fixed seed gives the same calls on each run, so a failure can be repeated.
  uint32_t seed = 77;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, the lowest simply alternating, so they are
    // dropped before the remainders are taken.
    return seed >> 8;
  };
  Val structValue = NewStruct();
  auto value = [&]() -> Val {
    switch (next() % 10) {
      // Gives -10 to 29. The cast to int comes before the subtraction, which would wrap around in
      // unsigned arithmetic.
      case 0: return N(static_cast<double>(static_cast<int>(next() % 40) - 10));
      // "\xC3" is the first byte of a two-byte character with the second missing: a decoder that
      // trusts it would read past the end.
      case 1: return S(next() % 2 ? "a\xE2\x82\xAC,b" : "\xC3");
      case 2: return A({N(2), S("x"), N(1)});
      case 3: return U();
      case 4: return B(next() % 2 == 0);
      case 5: return K(Int64(static_cast<int64_t>(next() % 9) - 3));
      case 6: return K(Kind(VALUE_VEC3));
      case 7: return K(Ref(0x1000001, 2));
      // The same struct each time, so what one built-in does to it is seen by the later ones.
      case 8: return structValue;
      default: return N(0.5);
    }
  };
  const int32_t count = Function_Count();
  for (int round = 0; round < 40; ++round) {
    for (int32_t id = 0; id < count; ++id) {
      // Zero to four arguments, whatever count the built-in was registered with, so too few and
      // too many both occur.
      const int argc = static_cast<int>(next() % 5);
      std::vector<Val> args;
      for (int a = 0; a < argc; ++a) args.push_back(value());
      // The pointers are gathered after the vector is full, because push_back can move the
      // elements.
      std::vector<RValue*> ptrs;
      for (Val& a : args) ptrs.push_back(&a.v);
      Val result;
      Err([&] { ZRKVL_CallBuiltin(nullptr, nullptr, &result.v, argc, id, ptrs.data()); });
      g_CurrentArrayOwner = savedOwner;
    }
  }
  // No built-in may add or remove functions, whatever it is given.
  EXPECT_EQ(Function_Count(), count);
}

}  // namespace
