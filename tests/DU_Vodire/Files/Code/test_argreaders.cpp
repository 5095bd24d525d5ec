// Argument readers: accepted kinds, the error texts with their tags and argument
// numbers, references, and the nursery.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "code_test_util.h"

using namespace codetest;

namespace {

// Feeds hand-built values to the argument readers and checks what comes back, or the exact text of
// the error they raise. A failing read travels as a thrown script error that ErrorOf catches and
// turns into a string, so one test can try many bad values in a row. The fixture registers a
// single built-in, which lands at index 0 and serves both as the name quoted in errors and as a
// callable index. Readers that build texts or values take their memory from the nursery, whose
// growth and reset are tested last. The base fixture clears the function table and the nursery
// after each test, so each one starts from the same empty state.
class ArgReaders : public CodeTest {
 protected:
  void SetUp() override {
    // The base call comes first because it saves the globals and installs the exit hook before
    // anything here can raise an error.
    CodeTest::SetUp();
    Function_Add("draw_sprite_ext", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 9, true);
  }
  // Runs a reader as the built-in "draw_sprite_ext" would and returns the error text.
  template <typename F>
  std::string ErrorInBuiltin(F&& f) {
    // The error texts take their function name from this pointer. It must be set before the reader
    // runs and cleared afterwards, otherwise a later ErrorOf call would name draw_sprite_ext where
    // "Unknown Function" is expected. ErrorOf swallows the script error, so the clearing line is
    // reached after a failed read as well.
    g_pCurrentFunction = &g_BuiltinFunctions[0];
    std::string e = ErrorOf(f);
    g_pCurrentFunction = nullptr;
    return e;
  }
};

TEST_F(ArgReaders, TypeErrorTextsNameTheBuiltinAndTheArgument) {
  // One value per failing kind: index 0 is a number, 1 is undefined and 2 is null. Each row below
  // picks the index whose kind its reader refuses.
  RValue args[3] = {Real(1), Undefined(), Kind(VALUE_NULL)};
  Str s("text");
  struct Row {
    std::function<void()> read;
    std::string text;
  };
  // Most readers print the index plus one, so index 2 reads "argument 3", while the array and
  // callable readers print the index as passed.
  const Row rows[] = {
      {[&] { ZRGetBool(args, 2); }, "draw_sprite_ext argument 3 incorrect type (null) expecting a Boolean (ZRGB)"},
      {[&] { ZRGetFloat(args, 1); }, "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number (ZRGF)"},
      {[&] { ZRGetInt32(args, 1); }, "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number (ZRGI32)"},
      {[&] { ZRGetUint32(args, 1); }, "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number (ZRGU32)"},
      {[&] { ZRGetInt64(args, 1); }, "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number"},
      {[&] { ZRGetReal(args, 1); }, "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number (ZRGR)"},
      {[&] { ZRGetPtr(args, 0); }, "draw_sprite_ext argument 1 incorrect type (number) expecting a Pointer"},
      {[&] { ZRGetPtrOrInt(args, 1); },
       "draw_sprite_ext argument 2 incorrect type (undefined) expecting a Number or Pointer"},
      {[&] { ZRGetString(args, 2); }, "draw_sprite_ext argument 3 incorrect type (null) expecting a String (ZRGS)"},
      {[&] { ZRGetStruct(args, 0); }, "draw_sprite_ext argument 1 incorrect type (number) needs to be a struct"},
      {[&] { ZRGetArray(args, 0, false); }, "draw_sprite_ext :: argument 0 is not an array"},
      {[&] { ZRGetCallable(args, 1, nullptr, nullptr); },
       "draw_sprite_ext :: argument 1 is neither a method or a function"},
      {[&] { ZRGetBool(&s.v, 0); }, "draw_sprite_ext argument 1 incorrect type (string) expecting a Boolean (ZRGB)"},
      {[&] { ZRGetReal(&s.v, 0); }, "draw_sprite_ext argument 1 incorrect type (string) expecting a Number (ZRGR)"},
      {[&] { ZRCheckInstanceContext(nullptr); }, "draw_sprite_ext() must be called in an instance context"},
  };
  // The lambdas capture args and s by reference, so the reads happen here, one at a time, with the
  // built-in set for each.
  for (const Row& r : rows) EXPECT_EQ(ErrorInBuiltin(r.read), r.text);
  // Without a running built-in.
  EXPECT_EQ(ErrorOf([&] { ZRGetInt32(args, 1); }),
            "Unknown Function argument 2 incorrect type (undefined) expecting a Number (ZRGI32)");
}

TEST_F(ArgReaders, ArgumentNumbering) {
  FakeArray array({Real(1)});
  RValue args[2] = {Real(0), Kind(VALUE_NULL)};
  // ZRGetArray names the first argument as argument 0, ZRGetBool as argument 1.
  EXPECT_EQ(ErrorInBuiltin([&] { ZRGetArray(args, 0, false); }), "draw_sprite_ext :: argument 0 is not an array");
  // The number in the text comes from the index passed, not from the place in the original array:
  // args + 1 with index 0 reads the null value in the second slot, yet reports argument 1.
  EXPECT_EQ(ErrorInBuiltin([&] { ZRGetBool(args + 1, 0); }),
            "draw_sprite_ext argument 1 incorrect type (null) expecting a Boolean (ZRGB)");
}

TEST_F(ArgReaders, SuppressedErrorsReturnTheFallbacks) {
  // While this scope lives, a reader that meets a wrong kind returns its fallback instead of
  // throwing, so callers must be able to carry on with these values.
  ScopedErrorSuppression suppress;
  RValue args[1] = {Kind(VALUE_NULL)};
  EXPECT_FALSE(ZRGetBool(args, 0));
  EXPECT_EQ(ZRGetFloat(args, 0), 0.0f);
  EXPECT_EQ(ZRGetInt32(args, 0), 0);
  EXPECT_EQ(ZRGetUint32(args, 0), 0u);
  EXPECT_EQ(ZRGetInt64(args, 0), 0);
  EXPECT_EQ(ZRGetReal(args, 0), 0.0);
  EXPECT_EQ(ZRGetPtr(args, 0), nullptr);
  // The fallback is -1 here, unlike the zero of the other numeric readers.
  EXPECT_EQ(ZRGetPtrOrInt(args, 0), -1);
  EXPECT_STREQ(ZRGetString(args, 0), "");
  EXPECT_EQ(ZRGetStruct(args, 0), nullptr);
  EXPECT_EQ(ZRGetArray(args, 0, false), nullptr);
  EXPECT_EQ(ZRGetCallable(args, 0, nullptr, nullptr), nullptr);
  // Suppression stops the throw but not the record: SetUp cleared this flag, so it is true only
  // because the reads above failed.
  EXPECT_TRUE(g_ErrorSeen);
}

TEST_F(ArgReaders, Bools) {
  int x;
  ZRObjectBase* obj = objects.Make(0);
  struct Row {
    RValue v;
    bool b;
  };
  // Numbers are true only above one half: 0.6 passes, 0.5 does not, and negative integers are
  // false although they are not zero. Pointers and objects are true when not null. Undefined
  // quietly reads as false, whereas a null value raises an error.
  const Row rows[] = {
      {Real(0.6), true}, {Real(0.5), false}, {Bool(true), true},    {Bool(false), false},  {Ptr(&x), true},
      {Ptr(nullptr), false}, {Object(obj), true}, {Object(nullptr), false}, {Undefined(), false},
      {Int32(1), true},  {Int32(-1), false}, {Ref(0x1000001, 2), true}, {Int64(5), true}, {Int64(-5), false},
  };
  for (const Row& r : rows) {
    RValue v = r.v;
    EXPECT_EQ(ZRGetBool(&v, 0), r.b) << RValue_KindName(&v);
  }
}

TEST_F(ArgReaders, Integers) {
  // 3000000000 is beyond the int32 range, so the reader wraps: 3000000000 - 4294967296 =
  // -1294967296.
  RValue v = Real(3000000000.0);
  // The low 32 bits of the 64-bit truncation (the conversion gives -2147483648).
  EXPECT_EQ(ZRGetInt32(&v, 0), -1294967296);
  EXPECT_EQ(RValue_AsInt32(&v), std::numeric_limits<int32_t>::min());
  v = Real(-7.9);
  // Truncation goes toward zero, so -7.9 becomes -7 and not -8.
  EXPECT_EQ(ZRGetInt32(&v, 0), -7);
  EXPECT_EQ(ZRGetInt64(&v, 0), -7);
  v = Real(-1.0);
  EXPECT_EQ(ZRGetUint32(&v, 0), 0xFFFFFFFFu);
  v = Real(4294967295.0);
  EXPECT_EQ(ZRGetUint32(&v, 0), 0xFFFFFFFFu);
  v = Real(-3000000000.0);
  // This does not wrap as ZRGetInt32 does. The low 32 bits of -3000000000 would be 1294967296, but
  // the result is 0x80000000, the bit pattern of the lowest int32.
  EXPECT_EQ(ZRGetUint32(&v, 0), 0x80000000u);
  v = Int64(0x1234567890ll);
  // Only the low 32 bits survive: 0x1234567890 loses its leading 0x12.
  EXPECT_EQ(ZRGetInt32(&v, 0), 0x34567890);
  EXPECT_EQ(ZRGetInt64(&v, 0), 0x1234567890ll);
  // The value needs fewer than 53 bits, so a double holds it exactly and plain equality is enough.
  EXPECT_EQ(ZRGetReal(&v, 0), static_cast<double>(0x1234567890ll));
  // The low half of the payload holds the index as 0xFFFFFFFE and the high half holds the type
  // code. The integer readers drop the code and return the index alone; without sign extension it
  // would read as 4294967294.
  v = Ref(0x1000001, -2);
  EXPECT_EQ(ZRGetInt64(&v, 0), -2);  // sign-extended
  EXPECT_EQ(ZRGetPtrOrInt(&v, 0), -2);
  v = Bool(true);
  EXPECT_EQ(ZRGetInt32(&v, 0), 1);
  EXPECT_EQ(ZRGetFloat(&v, 0), 1.0f);
  v = Int32(-9);
  EXPECT_EQ(ZRGetFloat(&v, 0), -9.0f);
  EXPECT_EQ(ZRGetUint32(&v, 0), static_cast<uint32_t>(-9));
}

TEST_F(ArgReaders, StringsStartingWithADigitConvert) {
  Str n("12.75");
  EXPECT_EQ(ZRGetReal(&n.v, 0), 12.75);
  EXPECT_EQ(ZRGetInt32(&n.v, 0), 12);
  EXPECT_EQ(ZRGetFloat(&n.v, 0), 12.75f);
  Str hex("0x10");
  // The leading 0 satisfies the digit rule, and the whole text is then read as hexadecimal.
  EXPECT_EQ(ZRGetInt32(&hex.v, 0), 16);
  Str big("0x123456789");
  EXPECT_EQ(ZRGetInt64(&big.v, 0), 0x123456789ll);
  // "-5": only ZRGetFloat accepts a minus sign before the digit.
  Str minus("-5");
  EXPECT_EQ(ZRGetFloat(&minus.v, 0), -5.0f);
  EXPECT_EQ(ErrorOf([&] { ZRGetReal(&minus.v, 0); }),
            "Unknown Function argument 1 incorrect type (string) expecting a Number (ZRGR)");
  EXPECT_EQ(ErrorOf([&] { ZRGetInt32(&minus.v, 0); }),
            "Unknown Function argument 1 incorrect type (string) expecting a Number (ZRGI32)");
  // Digits followed by letters read as NaN through JS_ToNumber.
  Str junk("12abc");
  EXPECT_TRUE(std::isnan(ZRGetReal(&junk.v, 0)));
  // A struct converts through JS_ToNumber: its valueOf.
  ZRObjectBase* obj = NewStruct();
  AddNativeMethod(obj, "valueOf", [](RValue& result, CInstance*, CInstance*, int, RValue*) { result = Real(99); });
  RValue s = Object(obj);
  EXPECT_EQ(ZRGetReal(&s, 0), 99.0);
  EXPECT_EQ(ZRGetInt32(&s, 0), 99);
}

TEST_F(ArgReaders, StringTextsLiveInTheNursery) {
  Str s("plain");
  // This compares addresses, not characters: for a string value the reader hands out the record's
  // own text without copying it.
  EXPECT_EQ(ZRGetString(&s.v, 0), RValue_StringText(&s.v));  // a string's own text
  // A string kind with a zero payload has no record behind it, and it must still read as an empty
  // text.
  RValue nullString = Kind(VALUE_STRING);
  EXPECT_STREQ(ZRGetString(&nullString, 0), "");
  // Each entry takes a different path to text: a fraction gets two decimals, a reference prints
  // its type name and index, and 1 << 33 shows that 64-bit integers are not cut to 32 bits.
  RValue args[6] = {Real(2.5), Int32(-3), Bool(true), Undefined(), Ref(0x2000002, 4), Int64(1ll << 33)};
  EXPECT_STREQ(ZRGetString(args, 0), "2.50");
  EXPECT_STREQ(ZRGetString(args, 1), "-3");
  EXPECT_STREQ(ZRGetString(args, 2), "1");
  EXPECT_STREQ(ZRGetString(args, 3), "undefined");
  EXPECT_STREQ(ZRGetString(args, 4), "ref ds_map 4");
  // Kept across the 200 further texts made below, which would overwrite it if the nursery reused
  // space before a reset.
  const char* kept = ZRGetString(args, 5);
  EXPECT_STREQ(kept, "8589934592");
  FakeArray array({Real(1), Real(2)});
  EXPECT_STREQ(ZRGetString(&array.value, 0), "[ 1,2 ]");
  // A text stays valid until the nursery is reset.
  for (int i = 0; i < 200; ++i) ZRGetString(args, 0);
  EXPECT_STREQ(kept, "8589934592");
  Nursery_Reset();
  EXPECT_EQ(Nursery_GetStats().overflowBlocks, 0);
}

TEST_F(ArgReaders, StructsArraysPointers) {
  ZRObjectBase* plain = objects.Make(0);
  ZRObjectBase* instance = objects.Make(OBJECT_KIND_INSTANCE);
  RValue s = Object(plain);
  EXPECT_EQ(ZRGetStruct(&s, 0), plain);
  RValue i = Object(instance);
  // An instance is refused although its value kind is the same as a plain struct's; the object's
  // own kind word decides.
  EXPECT_EQ(ErrorOf([&] { ZRGetStruct(&i, 0); }),
            "Unknown Function argument 1 incorrect type (struct) needs to be a struct");
  RValue flagged = Object(plain);
  flagged.kind |= 0x01000000u;  // the kind word must be exactly 6
  EXPECT_EQ(ErrorOf([&] { ZRGetStruct(&flagged, 0); }),
            "Unknown Function argument 1 incorrect type (struct) needs to be a struct");
  FakeArray array({Real(1)});
  EXPECT_EQ(ZRGetArray(&array.value, 0, true), &array.record);
  // The flag matters only when the last argument is true: the same array is returned with false
  // and refused with true.
  array.record.flags = ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(ZRGetArray(&array.value, 0, false), &array.record);
  EXPECT_EQ(ErrorOf([&] { ZRGetArray(&array.value, 0, true); }),
            "Unknown Function :: argument 0 cannot be an immutable array");
  int x;
  RValue p = Ptr(&x);
  EXPECT_EQ(ZRGetPtr(&p, 0), &x);
  EXPECT_EQ(ZRGetPtrOrInt(&p, 0), reinterpret_cast<int64_t>(&x));
  RValue r = Real(77.9);
  EXPECT_EQ(ZRGetPtrOrInt(&r, 0), 77);
}

TEST_F(ArgReaders, Callables) {
  ZRObjectBase* fn = NativeFunction_New([](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0);
  RValue method = Object(fn);
  EXPECT_EQ(ZRGetCallable(&method, 0, nullptr, nullptr), &method);  // as it is
  // A built-in index becomes its unbound method value (one object, kept by the
  // method cache), in an 8-aligned nursery block.
  RValue index = Real(0);
  RValue* made = ZRGetCallable(&index, 0, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, &index);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 8, 0u);
  ASSERT_EQ(made->kind, VALUE_OBJECT);
  EXPECT_EQ(Method_GetFunctionIndex(made->pObj), 0);
  // Compares the objects and not the returned pointers, since the value block may differ from call
  // to call while the cached method stays the same.
  EXPECT_EQ(ZRGetCallable(&index, 0, nullptr, nullptr)->pObj, made->pObj);
  // Scripts by id, when the script exists.
  ScriptTableScope scripts{{4, "scrFour"}};
  // Script ids start at 100000, so 100004 means entry 4 of the script table.
  RValue script = Int32(100004);
  RValue scriptRef = Ref(0x1000005, 100004);
  for (RValue* id : {&script, &scriptRef}) {
    RValue* m = ZRGetCallable(id, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->kind, VALUE_OBJECT);
    EXPECT_STREQ(static_cast<CScriptRef*>(m->pObj)->m_name, "scrFour");
  }
  // Each id misses for its own reason: 100005 is past the last script, 1 is past the only
  // built-in, -1 is negative, 99999 lies just below the script ids, and the last is a sprite
  // reference, refused although a plain 0 would name a built-in.
  for (RValue bad : {Int32(100005), Real(1), Real(-1), Real(99999), Ref(0x1000001, 0)}) {
    EXPECT_EQ(ErrorOf([&] { ZRGetCallable(&bad, 0, nullptr, nullptr); }),
              "Unknown Function :: argument 0 is neither a method or a function");
  }
}

TEST_F(ArgReaders, References) {
  RValue sprite = Ref(0x1000001, 3);
  // A matching reference comes back whole, type code in the high half and index in the low half.
  EXPECT_EQ(ZRGetRefOfType(&sprite, 0, 0x1000001, false), sprite.v64);
  // With the last argument true, a reference of another type gives 0xFFFFFFFF instead of an error.
  EXPECT_EQ(ZRGetRefOfType(&sprite, 0, 0x1000002, true), 0xFFFFFFFFll);
  EXPECT_EQ(ErrorOf([&] { ZRGetRefOfType(&sprite, 0, 0x1000002, false); }),
            "Unknown Function argument 1 incorrect type (sprite) expecting a sound");
  RValue u = Undefined();
  EXPECT_EQ(ZRGetRefOfType(&u, 0, 0x1000001, true), 0xFFFFFFFFll);
  EXPECT_EQ(ErrorOf([&] { ZRGetRefOfType(&u, 0, 0x1000001, false); }),
            "Unknown Function argument 1 incorrect type (undefined) expecting a sprite");
  RValue raw = Real(5);
  EXPECT_EQ(ZRGetRefOfType(&raw, 0, 0x1000001, false), 5);  // a raw index
  // A slot counts as present when it is not null, so index 1 is missing, 0 and 2 exist, and 5 is
  // out of range.
  void* present[3] = {&raw, nullptr, &raw};
  {
    ScopedErrorSuppression suppress;  // the index is still returned after the error
    EXPECT_EQ(ZRGetRefIndex(&raw, 0, 0x1000001, 3, present, false, false), 5);
    EXPECT_TRUE(g_ErrorSeen);
  }
  EXPECT_EQ(ErrorOf([&] { ZRGetRefIndex(&raw, 0, 0x1000001, 3, present, false, false); }),
            "Unknown Function argument 1 invalid reference to (sprite) - requested 5 max is 3");
  RValue missing = Ref(0x1000001, 1);
  // Index 1 is within the limit of 3, but its empty slot gives the same text as an index out of
  // range.
  EXPECT_EQ(ErrorOf([&] { ZRGetRefIndex(&missing, 0, 0x1000001, 3, present, false, false); }),
            "Unknown Function argument 1 invalid reference to (sprite) - requested 1 max is 3");
  EXPECT_EQ(ZRGetRefIndex(&missing, 0, 0x1000001, 3, present, true, false), 1);  // quiet
  RValue good = Ref(0x1000001, 2);
  EXPECT_EQ(ZRGetRefIndex(&good, 0, 0x1000001, 3, present, false, false), 2);
  auto valid = [](int32_t i) { return i == 2; };
  // Returns the full reference, where ZRGetRefIndex returns the bare index. As a predicate has no
  // upper limit to report, its error text below ends after the requested index.
  EXPECT_EQ(ZRGetRefChecked(&good, 0, 0x1000001, valid, false, false), good.v64);
  EXPECT_EQ(ErrorOf([&] { ZRGetRefChecked(&missing, 0, 0x1000001, valid, false, false); }),
            "Unknown Function argument 1 invalid reference to (sprite) - requested 1");
  // With no predicate there is no check of the index, so the reference rejected just above is
  // accepted.
  EXPECT_EQ(ZRGetRefChecked(&missing, 0, 0x1000001, nullptr, false, false), missing.v64);
}

TEST_F(ArgReaders, InstanceContext) {
  ZRObjectBase* instance = objects.Make(OBJECT_KIND_INSTANCE);
  ZRObjectBase* plain = objects.Make(0);
  // The fake is no real CInstance; the check passes on the object's kind word alone.
  EXPECT_TRUE(ZRCheckInstanceContext(reinterpret_cast<CInstance*>(instance)));
  EXPECT_EQ(ErrorOf([&] { ZRCheckInstanceContext(reinterpret_cast<CInstance*>(plain)); }),
            "Unknown Function() must be called in an instance context");
}

// ------------------------------------------------------------ nursery

TEST_F(ArgReaders, NurseryGrowsFreesTheLatestAndResets) {
  // 10 bytes round up to 16, and the new block gets 16 x 3 / 2 = 24 bytes, leaving 8. It counts as
  // an overflow block because no base block exists yet.
  void* a = Nursery_Alloc(10);
  ASSERT_NE(a, nullptr);
  NurseryStats st = Nursery_GetStats();
  EXPECT_EQ(st.overflowBlocks, 1);
  EXPECT_EQ(st.capacity, 24u);  // 3/2 of the rounded size
  EXPECT_EQ(st.remaining, 8u);
  void* b = Nursery_Alloc(8);  // fits
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 16);
  EXPECT_EQ(Nursery_GetStats().remaining, 0u);
  Nursery_Free(a);  // not the latest: nothing
  EXPECT_EQ(Nursery_GetStats().remaining, 0u);
  Nursery_Free(b);  // the latest: its space is free again
  EXPECT_EQ(Nursery_GetStats().remaining, 8u);
  void* c = Nursery_Alloc(8);
  EXPECT_EQ(c, b);
  // The current block is full again after c, so this request cannot fit and forces a second block.
  void* d = Nursery_Alloc(100);  // a new overflow block
  EXPECT_EQ(Nursery_GetStats().overflowBlocks, 2);
  // Dirties the block so that the zero check at the end would notice old bytes if this memory were
  // handed out again.
  std::memset(d, 0xAB, 100);
  Nursery_Reset();
  st = Nursery_GetStats();
  EXPECT_EQ(st.overflowBlocks, 0);
  // The reset replaces the separate blocks with one base block that is entirely free.
  EXPECT_EQ(st.baseSize, st.capacity);
  EXPECT_EQ(st.remaining, st.baseSize);
  // After the reset the base block serves, zero-filled.
  auto* e = static_cast<unsigned char*>(Nursery_Alloc(16));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], 0);
  EXPECT_EQ(Nursery_GetStats().overflowBlocks, 0);
}

}  // namespace

namespace {

TEST_F(ArgReaders, OversizedNurseryRequestsAreRefused) {
  // Rounding SIZE_MAX up to a multiple of 8 would wrap around to 0, so the limit has to catch the
  // size as requested. SIZE_MAX - 3 below would wrap in the same way.
  EXPECT_EQ(ErrorOf([] { Nursery_Alloc(SIZE_MAX); }),
            "Nursery: a scratch block of 18446744073709551615 bytes is beyond the limit of 1073741824 bytes");
  ScopedErrorSuppression suppress;
  EXPECT_EQ(Nursery_Alloc(SIZE_MAX - 3), nullptr);
  EXPECT_NE(Nursery_Alloc(32), nullptr);  // the mutex was not left held
}

}  // namespace
