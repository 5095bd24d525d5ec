/*
 * Checks the 16-byte RValue type and the free functions that build, copy, assign, free and query
 * it, along with the stack of containers that supplies the write barrier with its first argument.
 * The tests build values through small local helpers, run one operation, then read the reference
 * counts in the string or array record and the counters in g_GCBarrierStats. The fixture makes
 * fresh collectable objects for each test and puts back the array globals a test may change.
 * Pushes and pops of containers must balance within a test, because the last test expects to start
 * with an empty stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/test_values.h"

namespace {

// Real collectable objects made for each test: four plain structs and four array
// holders, which the value operations pass to the write barrier and the
// dropped-reference hint. Object 3 reads as a function object (kind 3) through
// the object-kind reader the tests install.
ZRObjectBase* g_Objects[4];
GCArrayThing* g_Holders[4];
ZRObjectBase* TestObject(int i) { return g_Objects[i]; }
GCArrayThing* TestHolder(int i) { return g_Holders[i]; }
// Gives the holder as a base pointer, the form in which the barrier and dropped-reference
// statistics record it, so the expectations compare like with like.
ZRObjectBase* HolderObject(int i) { return g_Holders[i]; }

// Serves only as the function that the fixture wraps to get a function object. The tests ask for
// the kind name and callability of that object and do not run it.
void NoOpBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Shared setup for the tests below. The objects live in namespace-level arrays, so the free helper
// functions can reach them without a fixture pointer.
struct ValueTest : ::testing::Test {
  void SetUp() override {
    // Three structs and a function object (whose making counts no barrier the
    // tests look at).
    for (int i = 0; i < 3; ++i) g_Objects[i] = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    g_Objects[3] = NativeFunction_New(NoOpBuiltin, 0);
    for (GCArrayThing*& h : g_Holders) h = new GCArrayThing();
    // Several tests overwrite these two globals to switch array counting or choose an owner token.
    // Saving them here lets TearDown restore them, so the result of one test does not depend on
    // which ran before it.
    savedCopyOnWrite = g_ArrayCopyOnWrite;
    savedOwner = g_CurrentArrayOwner;
    // This must come after the allocations above, so that the barrier expectations count from zero
    // and see only what the test itself does.
    GC_ResetBarrierStats();
  }
  void TearDown() override {
    g_ArrayCopyOnWrite = savedCopyOnWrite;
    g_CurrentArrayOwner = savedOwner;
    GC_ResetBarrierStats();
    // The loops take the pointers by reference so that the array slots themselves become null, and
    // no slot keeps the address of a reclaimed object.
    for (ZRObjectBase*& o : g_Objects) {
      o->Reclaim(true);
      o = nullptr;
    }
    for (GCArrayThing*& h : g_Holders) {
      h->Reclaim(true);
      h = nullptr;
    }
  }
  bool savedCopyOnWrite = true;
  int64_t savedOwner = 0;
};

using test_common::Undefined;

// Returns a string value holding the single reference to a new record, so its count is 1. The
// caller has to release it with RValue_Free or hand the reference on.
RValue StringValue(const char* text) {
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, text);
  return v;
}

// Wraps a record without raising its count. The count passed to MakeArrayRecord must therefore
// already include each value built this way: two values on one record need a starting count of 2.
RValue ArrayValue(RefCountedArray* rec) {
  RValue v;
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  v.pRefArray = rec;
  return v;
}

// The kind is written after RValue_FromObject, which sets VALUE_OBJECT. That order lets the same
// object payload be relabelled, for example as VALUE_ACCESSOR.
RValue ObjectValue(ZRObjectBase* obj, uint32_t kind = VALUE_OBJECT) {
  RValue v;
  v.flags = 0;
  RValue_FromObject(&v, obj);
  v.kind = kind;
  return v;
}

// The record is returned by value and lives on the stack of the test, so it must outlive the
// values that point to it. An owner of 0 is the empty token that counting may fill in; the fields
// not listed here are zeroed.
RefCountedArray MakeArrayRecord(GCArrayThing* holder, int32_t refCount = 1, int64_t owner = 0) {
  RefCountedArray rec{};
  rec.holder = holder;
  rec.refCount = refCount;
  rec.owner = owner;
  return rec;
}

// Pins sizes and field offsets. In RValue, 8 payload bytes, 4 flag bytes and 4 kind bytes fill all
// 16 with no padding, which is also what allows a later test to compare two values with memcmp.
TEST_F(ValueTest, LayoutIsPayloadFlagsKind) {
  EXPECT_EQ(sizeof(RValue), 16u);
  EXPECT_EQ(offsetof(RValue, val), 0u);
  EXPECT_EQ(offsetof(RValue, flags), 8u);
  EXPECT_EQ(offsetof(RValue, kind), 12u);
  EXPECT_EQ(sizeof(RefCountedArray), 40u);
  EXPECT_EQ(offsetof(RefCountedArray, holder), 0u);
  EXPECT_EQ(offsetof(RefCountedArray, items), 8u);
  EXPECT_EQ(offsetof(RefCountedArray, owner), 16u);
  EXPECT_EQ(offsetof(RefCountedArray, refCount), 24u);
  EXPECT_EQ(offsetof(RefCountedArray, flags), 28u);
  EXPECT_EQ(offsetof(RefCountedArray, length), 36u);
  EXPECT_EQ(sizeof(RefCountedString), 16u);
  EXPECT_EQ(offsetof(RefCountedString, text), 0u);
  EXPECT_EQ(offsetof(RefCountedString, refCount), 8u);
  EXPECT_EQ(offsetof(RefCountedString, lengthWord), 12u);
}

// The three predicates are independent and cannot be derived from each other. An accessor holds an
// object but is not counted, a string is counted but holds no object, and structs are in the
// counted set even though copying one changes no count.
TEST_F(ValueTest, KindTests) {
  struct Case {
    uint32_t kind;
    bool counted, numeric, holdsObject;
  };
  const Case cases[] = {
      {VALUE_REAL, false, true, false},      {VALUE_STRING, true, false, false},
      {VALUE_ARRAY, true, false, true},      {VALUE_PTR, false, false, false},
      {VALUE_VEC3, false, false, false},     {VALUE_UNDEFINED, false, false, false},
      {VALUE_OBJECT, true, false, true},     {VALUE_INT32, false, true, false},
      {VALUE_VEC4, false, false, false},     {VALUE_VEC44, false, false, false},
      {VALUE_INT64, false, true, false},     {VALUE_ACCESSOR, false, false, true},
      {VALUE_NULL, false, false, false},     {VALUE_BOOL, false, true, false},
      {VALUE_ITERATOR, false, false, false}, {VALUE_REF, false, false, false},
      {VALUE_UNSET, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RValue_IsCountedKind(c.kind), c.counted) << c.kind;
    EXPECT_EQ(RValue_IsNumericKind(c.kind), c.numeric) << c.kind;
    EXPECT_EQ(RValue_HoldsObjectKind(c.kind), c.holdsObject) << c.kind;
  }
  // The counted test looks at the kind modulo 32, whatever the high byte holds.
  EXPECT_TRUE(RValue_IsCountedKind(0x05000000u | VALUE_STRING));
}

// Names depend on the low 24 bits of the kind word, so 0x7F000000 combined with the string kind
// still reads as "string", while 16 and 0x00ABCDEF match no kind. VALUE_OBJECT is left out of the
// table because its name depends on the object it points to.
TEST_F(ValueTest, KindNames) {
  struct Case {
    uint32_t kind;
    const char* name;
  };
  const Case cases[] = {
      {VALUE_REAL, "number"},  {VALUE_STRING, "string"},     {VALUE_ARRAY, "array"},
      {VALUE_PTR, "ptr"},      {VALUE_VEC3, "vec3"},         {VALUE_UNDEFINED, "undefined"},
      {VALUE_INT32, "int32"},  {VALUE_VEC4, "vec4"},         {VALUE_VEC44, "vec44"},
      {VALUE_INT64, "int64"},  {VALUE_ACCESSOR, "accessor"}, {VALUE_NULL, "null"},
      {VALUE_BOOL, "bool"},    {VALUE_ITERATOR, "iterator"}, {VALUE_REF, "ref"},
      {VALUE_UNSET, "unknown"}, {16, "unknown"},             {0x00ABCDEF, "unknown"},
      {0x7F000000u | VALUE_STRING, "string"},  // the high 8 bits are not part of the kind
  };
  for (const Case& c : cases) {
    RValue v{};
    v.kind = c.kind;
    EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
  }
  RValue s = ObjectValue(TestObject(0));
  EXPECT_STREQ(RValue_KindName(&s), "struct");
  RValue m = ObjectValue(TestObject(3));
  EXPECT_STREQ(RValue_KindName(&m), "method");
  // With no object to inspect, the name falls back to "struct" and the null payload must not be
  // followed.
  RValue n = ObjectValue(nullptr);
  EXPECT_STREQ(RValue_KindName(&n), "struct");
}

TEST_F(ValueTest, Construction) {
  RValue v;
  // A recognisable pattern is stored first, so a write to the flags by RValue_InitUnset would show
  // up in the check below.
  v.flags = 0xABCD;
  RValue_InitUnset(&v);
  EXPECT_EQ(v.kind, VALUE_UNSET);
  EXPECT_EQ(v.v64, 0);
  EXPECT_EQ(v.flags, 0xABCDu);  // not written

  RValue_FromReal(&v, 2.5);
  EXPECT_EQ(v.kind, VALUE_REAL);
  EXPECT_EQ(v.val, 2.5);

  // Integers are stored as doubles with the real kind, so -7 becomes -7.0 and not an int32 value.
  RValue_FromInt(&v, -7);
  EXPECT_EQ(v.kind, VALUE_REAL);
  EXPECT_EQ(v.val, -7.0);

  const struct {
    uint8_t in;
    double out;
  } bools[] = {{0, 0.0}, {1, 1.0}, {2, 1.0}, {255, 1.0}};
  // A nonzero byte is normalised to 1.0 instead of being converted by its size: 255 gives 1.0, not
  // 255.0.
  for (const auto& b : bools) {
    RValue_FromBool(&v, b.in);
    EXPECT_EQ(v.kind, VALUE_BOOL);
    EXPECT_EQ(v.val, b.out) << int(b.in);
  }

  RValue_FromObject(&v, TestObject(1));
  EXPECT_EQ(v.kind, VALUE_OBJECT);
  EXPECT_EQ(v.pObj, TestObject(1));
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 0);  // construction takes no reference
}

// The packed word has the asset type in its top 8 bits and the index in the low 24. The result
// keeps the index in the low half of the payload and a type code in the high half. For 0x03FFFFFF,
// type 3 gives code 0x01000003 and index 0xFFFFFF. Type 14 is the exception, with code 0x04000001,
// while its neighbour 13 follows the usual pattern.
TEST_F(ValueTest, FromRefPacksTypeCodeAndIndex) {
  struct Case {
    uint32_t packed;
    uint32_t typeCode, index;
  };
  const Case cases[] = {
      {0x00000000u, 0x01000000u, 0},        // object 0
      {0x01000005u, 0x01000001u, 5},        // sprite 5
      {0x03FFFFFFu, 0x01000003u, 0xFFFFFF}, // room, largest index
      {0x05000010u, 0x01000005u, 16},       // script
      {0x0E000002u, 0x04000001u, 2},        // asset type 14: instance
      {0x0D000001u, 0x0100000Du, 1},
  };
  for (const Case& c : cases) {
    RValue v;
    RValue_FromRef(&v, c.packed);
    EXPECT_EQ(v.kind, VALUE_REF);
    // The payload is made unsigned before the shift, so the high half comes down without sign
    // extension.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(v.v64) >> 32), c.typeCode) << std::hex << c.packed;
    EXPECT_EQ(static_cast<uint32_t>(v.v64), c.index) << std::hex << c.packed;
  }
}

TEST_F(ValueTest, CopyOfUncountedKindsIsBitForBit) {
  const uint32_t kinds[] = {VALUE_REAL,  VALUE_PTR,  VALUE_VEC3, VALUE_UNDEFINED, VALUE_INT32,
                            VALUE_VEC4,  VALUE_VEC44, VALUE_INT64, VALUE_ACCESSOR, VALUE_NULL,
                            VALUE_BOOL,  VALUE_ITERATOR, VALUE_REF, VALUE_UNSET};
  for (uint32_t kind : kinds) {
    RValue src;
    // All eight bytes of the pattern differ, so a copy that is truncated, converted or shifted
    // cannot pass the byte comparison. The flags are nonzero for the same reason.
    src.v64 = 0x0123456789ABCDEFll;
    src.flags = 7;
    src.kind = kind;
    RValue dst;
    RValue* r = RValue_CopyReturn(&dst, &src);
    EXPECT_EQ(r, &dst);
    EXPECT_EQ(std::memcmp(&src, &dst, sizeof(RValue)), 0) << kind;
  }
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 0);
}

// Follows one record through its whole life: 1 reference at creation, 4 after three copies, 1
// again once the copies are freed, and released with the last one. All copies share the same
// record; the text is not duplicated.
TEST_F(ValueTest, StringCopyAndFreeCount) {
  RValue a = StringValue("hello");
  RefCountedString* rec = a.pRefString;
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->refCount, 1);

  RValue copies[3];
  for (RValue& c : copies) RValue_Copy(&c, &a);
  EXPECT_EQ(rec->refCount, 4);
  for (RValue& c : copies) {
    EXPECT_EQ(c.pRefString, rec);
    EXPECT_EQ(c.kind, VALUE_STRING);
  }
  for (RValue& c : copies) {
    RValue_Free(&c);
    EXPECT_EQ(c.pRefString, nullptr);  // payload cleared whether or not the record died
    EXPECT_EQ(c.kind, VALUE_STRING);   // kind and flags unchanged
  }
  EXPECT_EQ(rec->refCount, 1);
  EXPECT_STREQ(RValue_StringText(&a), "hello");
  RValue_Free(&a);  // the last reference frees the record (checked by the sanitizers)
  EXPECT_EQ(a.pRefString, nullptr);
  RValue_Free(&a);  // freeing a null record does nothing
}

// The payload 1234 is not a usable address, so a free that treated it as a pointer would be likely
// to crash. Accessors are in the list because freeing one leaves its object pointer in place.
TEST_F(ValueTest, FreeOfUncountedKindsDoesNothing) {
  RValue v;
  v.v64 = 1234;
  v.flags = 3;
  for (uint32_t kind : {VALUE_REAL, VALUE_UNDEFINED, VALUE_INT64, VALUE_UNSET, VALUE_ACCESSOR}) {
    v.kind = kind;
    RValue_Free(&v);
    EXPECT_EQ(v.v64, 1234);
    EXPECT_EQ(v.flags, 3u);
  }
}

// With a count of 1, releasing the old value before taking the new one would destroy the very
// record being assigned. Self-assignment therefore has to leave the count alone, and for arrays it
// does not reach the barrier either.
TEST_F(ValueTest, SelfAssignmentKeepsCounts) {
  RValue s = StringValue("self");
  RValue_AssignValue(&s, &s);
  EXPECT_EQ(s.pRefString->refCount, 1);
  RValue_AssignValueInline(&s, &s);
  EXPECT_EQ(s.pRefString->refCount, 1);
  EXPECT_STREQ(RValue_StringText(&s), "self");
  RValue_Free(&s);

  RefCountedArray rec = MakeArrayRecord(TestHolder(0));
  RValue a = ArrayValue(&rec);
  RValue_AssignValue(&a, &a);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 0);
}

// Here the two values are distinct but share a record. One reference is dropped and one is taken,
// so the count must end at 2 where it began. Both assignment variants run through the same body to
// hold them to the same rule.
TEST_F(ValueTest, AssigningBetweenHoldersOfOneRecordKeepsItsCount) {
  for (auto assign : {&RValue_AssignValue, &RValue_AssignValueInline}) {
    RValue a = StringValue("shared");
    RValue b;
    RValue_Copy(&b, &a);
    RefCountedString* rec = a.pRefString;
    ASSERT_EQ(rec->refCount, 2);
    assign(&a, &b);
    EXPECT_EQ(a.pRefString, rec);
    EXPECT_EQ(rec->refCount, 2);
    EXPECT_STREQ(RValue_StringText(&a), "shared");
    RValue_Free(&a);
    RValue_Free(&b);

    // The count starts at 2 because x and y are both built by ArrayValue, which adds no reference
    // of its own.
    RefCountedArray arr = MakeArrayRecord(TestHolder(0), 2);
    RValue x = ArrayValue(&arr);
    RValue y = ArrayValue(&arr);
    assign(&x, &y);
    EXPECT_EQ(arr.refCount, 2);
    EXPECT_EQ(x.pRefArray, &arr);
  }
}

TEST_F(ValueTest, AssignReleasesOldAndTakesNew) {
  RValue a = StringValue("old");
  RValue b = StringValue("new");
  RValue keepOld;
  // This second reference keeps the old record alive through the assignment, so its count can
  // still be read afterwards. It goes from 2 to 1, while the new record goes from 1 to 2.
  RValue_Copy(&keepOld, &a);
  RefCountedString* oldRec = a.pRefString;
  RefCountedString* newRec = b.pRefString;
  a.flags = 1;
  b.flags = 6;
  RValue_AssignValue(&a, &b);
  EXPECT_EQ(oldRec->refCount, 1);
  EXPECT_EQ(newRec->refCount, 2);
  EXPECT_EQ(a.pRefString, newRec);
  EXPECT_EQ(a.flags, 6u);  // flags come with the value
  RValue_Free(&a);
  RValue_Free(&b);
  RValue_Free(&keepOld);
}

TEST_F(ValueTest, NumbersOverStringsReleaseTheString) {
  struct Case {
    // The lambdas capture nothing, so they convert to this plain pointer and one loop can drive
    // assigners with different argument types.
    void (*assign)(RValue*);
    double expected;
  };
  const Case cases[] = {
      {[](RValue* v) { RValue_AssignReal(v, 1.5); }, 1.5},
      {[](RValue* v) { RValue_AssignInt(v, -3); }, -3.0},
      {[](RValue* v) { RValue_AssignFloat(v, 0.25f); }, 0.25},
      {[](RValue* v) {
         RValue n;
         // Matches the flags given to the destination in the loop. The numeric assigners leave the
         // destination's flags as they are, whereas RValue_AssignValue copies those of the source,
         // so equal values let one check cover both.
         n.flags = 4;
         RValue_FromReal(&n, 9.0);
         RValue_AssignValue(v, &n);
       },
       9.0},
  };
  for (const Case& c : cases) {
    RValue keep = StringValue("text");
    RValue v;
    // The destination shares its record with keep, so the release is visible as a drop from 2 to 1
    // instead of the record disappearing.
    RValue_Copy(&v, &keep);
    v.flags = 4;
    ASSERT_EQ(keep.pRefString->refCount, 2);
    c.assign(&v);
    EXPECT_EQ(keep.pRefString->refCount, 1);
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.val, c.expected);
    EXPECT_EQ(v.flags, 4u);
    RValue_Free(&keep);
  }
}

TEST_F(ValueTest, ArrayCountingOnCountsSetsOwnerAndPassesTheBarrier) {
  g_ArrayCopyOnWrite = true;
  g_CurrentArrayOwner = 77;
  RefCountedArray rec = MakeArrayRecord(TestHolder(1));
  RValue a = ArrayValue(&rec);

  // The barrier takes its container from the top of this stack, not from an argument of
  // RValue_Copy, so the push has to surround the copy.
  GC_PushContainer(TestObject(2));
  RValue b;
  RValue_Copy(&b, &a);
  GC_PopContainer();
  EXPECT_EQ(rec.refCount, 2);
  EXPECT_EQ(rec.owner, 77);  // an empty owner token takes the current one
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 1);
  EXPECT_EQ(g_GCBarrierStats.lastBarrierContainer, TestObject(2));
  EXPECT_EQ(g_GCBarrierStats.lastBarrierStored, HolderObject(1));

  // Changing the current owner to a different number shows whether the next copy overwrites the
  // token: 77 must survive. It also gives the final free a value to fill in that cannot be
  // mistaken for the earlier one.
  g_CurrentArrayOwner = 88;
  RValue c;
  RValue_Copy(&c, &a);  // no container: the barrier gets null
  EXPECT_EQ(rec.refCount, 3);
  EXPECT_EQ(rec.owner, 77);  // a set owner token stays
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 2);
  EXPECT_EQ(g_GCBarrierStats.lastBarrierContainer, nullptr);

  RValue_Free(&c);
  RValue_Free(&b);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(b.pRefArray, &rec);  // the record is not freed here (its holder owns it)

  rec.owner = 0;
  RValue_Free(&a);
  EXPECT_EQ(rec.refCount, 0);
  EXPECT_EQ(rec.owner, 88);  // dropping a reference also fills an empty owner token
}

// Turning counting off affects only the bookkeeping in the record: count and owner stay at 1 and 0
// through copy, assignment and free. The barrier is still passed on both the copy and the
// assignment, because the collector's view of stored objects does not depend on that switch.
TEST_F(ValueTest, ArrayCountingOffSharesWithoutCountingButPassesTheBarrier) {
  g_ArrayCopyOnWrite = false;
  g_CurrentArrayOwner = 5;
  RefCountedArray rec = MakeArrayRecord(TestHolder(1), 1, 0);
  RValue a = ArrayValue(&rec);
  RValue b;
  RValue_Copy(&b, &a);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(rec.owner, 0);
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 1);
  EXPECT_EQ(g_GCBarrierStats.lastBarrierStored, HolderObject(1));

  RValue c = Undefined();
  RValue_AssignValue(&c, &a);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 2);

  RValue_Free(&b);
  RValue_Free(&c);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(rec.owner, 0);
}

// Both kinds count as counted kinds, so the copy does enter their special handling. It has to test
// for null there before touching a record or reporting an object.
TEST_F(ValueTest, NullArrayAndNullStructCopiesPassNoBarrier) {
  RValue a = ArrayValue(nullptr);
  RValue s = ObjectValue(nullptr);
  RValue b, t;
  RValue_Copy(&b, &a);
  RValue_Copy(&t, &s);
  EXPECT_EQ(b.pRefArray, nullptr);
  EXPECT_EQ(t.pObj, nullptr);
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 0);
  RValue_Free(&b);
  RValue_Free(&t);
}

// With two containers pushed, only the innermost is reported: object 2 at first, then object 0
// once object 2 has been popped.
TEST_F(ValueTest, StructCopyPassesTheTopContainerToTheBarrier) {
  RValue s = ObjectValue(TestObject(1));
  GC_PushContainer(TestObject(0));
  GC_PushContainer(TestObject(2));
  RValue t = Undefined();
  RValue_AssignValue(&t, &s);
  EXPECT_EQ(t.pObj, TestObject(1));
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 1);
  EXPECT_EQ(g_GCBarrierStats.lastBarrierContainer, TestObject(2));
  EXPECT_EQ(g_GCBarrierStats.lastBarrierStored, TestObject(1));
  GC_PopContainer();
  RValue u;
  RValue_Copy(&u, &s);
  EXPECT_EQ(g_GCBarrierStats.lastBarrierContainer, TestObject(0));
  GC_PopContainer();
  RValue_Free(&u);  // structs are not counted: freeing does nothing
  EXPECT_EQ(u.pObj, TestObject(1));
}

TEST_F(ValueTest, AccessorCopiesAreNotCounted) {
  RValue acc = ObjectValue(TestObject(1), VALUE_ACCESSOR);
  RValue b;
  RValue_Copy(&b, &acc);
  EXPECT_EQ(b.pObj, TestObject(1));
  EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, 0);
}

// The dropped-reference hint needs two things at once: the new value is undefined and the old one
// held a non-null object. For an array the hint names the holder, not the record. Overwriting with
// a number gives no hint, even though the array's count still falls.
TEST_F(ValueTest, DroppedReferenceHintOnlyForUndefinedOverObjects) {
  RefCountedArray rec = MakeArrayRecord(TestHolder(2), 2);
  struct Case {
    const char* name;
    RValue old;
    bool undefinedNew;
    ZRObjectBase* expectedDropped;  // null: no hint
  };
  const Case cases[] = {
      {"undefined over struct", ObjectValue(TestObject(1)), true, TestObject(1)},
      {"number over struct", ObjectValue(TestObject(1)), false, nullptr},
      {"undefined over accessor", ObjectValue(TestObject(1), VALUE_ACCESSOR), true, TestObject(1)},
      {"undefined over array", ArrayValue(&rec), true, HolderObject(2)},
      {"number over array", ArrayValue(&rec), false, nullptr},
      {"undefined over null array", ArrayValue(nullptr), true, nullptr},
      {"undefined over null struct", ObjectValue(nullptr), true, nullptr},
      {"undefined over number", [] { RValue v; v.flags = 0; RValue_FromReal(&v, 1); return v; }(), true, nullptr},
  };
  for (const Case& c : cases) {
    GC_ResetBarrierStats();
    // The array cases share one record and each assignment releases a reference, so the count is
    // put back to 2 before every case.
    rec.refCount = 2;
    RValue dst = c.old;
    RValue src;
    if (c.undefinedNew) {
      src = Undefined();
    } else {
      src.flags = 0;
      RValue_FromReal(&src, 3.0);
    }
    RValue_AssignValue(&dst, &src);
    if (c.old.kind == VALUE_ARRAY && c.old.pRefArray) {
      EXPECT_EQ(rec.refCount, 1) << c.name;  // the array's reference was released as well
    }
    EXPECT_EQ(dst.kind, src.kind) << c.name;
    EXPECT_EQ(dst.v64, src.v64) << c.name;
    if (c.expectedDropped) {
      EXPECT_EQ(g_GCBarrierStats.droppedReferenceCalls, 1) << c.name;
      EXPECT_EQ(g_GCBarrierStats.lastDropped, c.expectedDropped) << c.name;
    } else {
      EXPECT_EQ(g_GCBarrierStats.droppedReferenceCalls, 0) << c.name;
    }
  }
}

// RValue_CopyOver treats the destination as storage whose old reference is not its to release. It
// still takes a reference to the source, so src goes from 1 to 2 while the count of the
// overwritten string stays at 2.
TEST_F(ValueTest, CopyOverDoesNotReleaseTheDestination) {
  RValue keep = StringValue("kept");
  RValue dst;
  RValue_Copy(&dst, &keep);  // dst holds a reference that CopyOver must not drop
  ASSERT_EQ(keep.pRefString->refCount, 2);
  RValue src = StringValue("src");
  RValue_CopyOver(&dst, &src);
  EXPECT_EQ(keep.pRefString->refCount, 2);
  EXPECT_EQ(src.pRefString->refCount, 2);
  EXPECT_EQ(dst.pRefString, src.pRefString);
  RValue_Free(&dst);
  RValue_Free(&src);
  keep.pRefString->refCount = 1;  // give back the reference the test leaked on purpose
  RValue_Free(&keep);

  RValue obj = ObjectValue(TestObject(1));
  RValue undef = Undefined();
  // Although nothing is released, writing undefined over an object still sends the
  // dropped-reference hint, as ordinary assignment does.
  RValue_CopyOver(&obj, &undef);
  EXPECT_EQ(obj.kind, VALUE_UNDEFINED);
  EXPECT_EQ(g_GCBarrierStats.droppedReferenceCalls, 1);
}

// Counts its own destruction. The destructor overrides a virtual one in RValueOwnedObject, so
// deleting through the base type still reaches the counter.
struct OwnedThing : RValueOwnedObject {
  explicit OwnedThing(int* counter) : counter(counter) {}
  ~OwnedThing() override { ++*counter; }
  int* counter;
};

// Two conditions decide the deletion: RValue_FreeCounted must be the function called, and
// RVALUE_FLAG_OWNS_PTR must be set. After deleting, the pointer is cleared, which is what makes
// the second call harmless.
TEST_F(ValueTest, OwningPointerIsDeletedOnlyByFreeCounted) {
  int deleted = 0;
  RValue v;
  v.kind = VALUE_PTR;
  v.flags = RVALUE_FLAG_OWNS_PTR;
  v.ptr = new OwnedThing(&deleted);
  RValue_Free(&v);  // ptr is not a counted kind
  EXPECT_EQ(deleted, 0);
  RValue_FreeCounted(&v);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(v.ptr, nullptr);
  RValue_FreeCounted(&v);  // null: nothing
  EXPECT_EQ(deleted, 1);

  // A stack object must not be deleted through the value, so the flag is cleared before the
  // pointer is stored. Its own destructor raises the counter at the end of the test, after the
  // last check; deleted is declared earlier and is still alive then.
  OwnedThing notOwned(&deleted);
  v.flags = 0;
  v.ptr = &notOwned;
  RValue_FreeCounted(&v);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(v.ptr, &notOwned);
}

// The result is chosen by kind, not by whether the payload is non-null: the string and the array
// hold valid pointers and still give null. Unlike the name lookup, this compares the whole kind
// word, so a set high byte rules out an object.
TEST_F(ValueTest, ToInstance) {
  RValue s = StringValue("x");
  RefCountedArray rec = MakeArrayRecord(TestHolder(0));
  RValue a = ArrayValue(&rec);
  RValue u = Undefined();
  RValue unset;
  RValue_InitUnset(&unset);
  for (RValue* v : {&s, &a, &u, &unset}) EXPECT_EQ(RValue_ToInstance(v), nullptr) << RValue_KindName(v);
  RValue obj = ObjectValue(TestObject(1));
  EXPECT_EQ(RValue_ToInstance(&obj), TestObject(1));
  obj.kind = 0x01000000u | VALUE_OBJECT;  // a kind word above 15
  EXPECT_EQ(RValue_ToInstance(&obj), nullptr);
  RValue_Free(&s);
}

TEST_F(ValueTest, IsCallable) {
  RValue method = ObjectValue(TestObject(3));
  RValue plain = ObjectValue(TestObject(1));
  RValue null = ObjectValue(nullptr);
  RValue text = StringValue("f");
  EXPECT_TRUE(RValue_IsCallable(&method));
  EXPECT_FALSE(RValue_IsCallable(&plain));
  EXPECT_FALSE(RValue_IsCallable(&null));
  EXPECT_FALSE(RValue_IsCallable(&text));
  method.kind |= 0x01000000u;  // only the exact kind word 6 counts
  EXPECT_FALSE(RValue_IsCallable(&method));
  RValue_Free(&text);

  // Numbers and script references name built-ins by index and scripts by
  // 100000 + index: 10 built-ins, and script 7 only.
  const int32_t savedCount = g_BuiltinCount;
  g_BuiltinCount = 10;
  // Eight entries make index 7 valid, but only that entry is filled in. Index 6 is within the
  // table yet empty, which is why 100006 is expected not to be callable.
  std::vector<GameDataScript> scripts(8);
  scripts[7].offset = 1;
  scripts[7].name = "scrSeven";
  Script_LoadEntries(scripts);
  // Frees the script table when the test body is left by any path. On the normal path it runs
  // after the explicit Script_Free further down, so freeing an already empty table has to be
  // allowed.
  struct FreeScripts {
    ~FreeScripts() { Script_Free(); }
  } freeScripts;
  auto make = [](uint32_t kind, int64_t payload) {
    RValue v;
    v.flags = 0;
    v.kind = kind;
    v.v64 = payload;
    return v;
  };
  auto real = [](double d) {
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, d);
    return v;
  };
  // Builds the unpacked form directly, with the type code in the high 32 bits and the index in the
  // low 32. Sprite type 0x01000001 with index 4 becomes 0x0100000100000004.
  auto ref = [](uint32_t type, uint32_t index) {
    RValue v;
    v.flags = 0;
    v.kind = VALUE_REF;
    v.v64 = static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | index);
    return v;
  };
  struct Case {
    const char* name;
    RValue value;
    bool callable;
  };
  // Numbers are truncated and then matched against two ranges: 9.7 becomes 9, below the 10
  // built-ins, while 99999 lies above them and below the script base. For references the type
  // matters as well as the index, so index 4 is callable as a script reference but not as a sprite
  // or instance.
  const Case cases[] = {
      {"number 0", real(0), true},
      {"number 9", real(9), true},
      {"number 9.7 truncates", real(9.7), true},
      {"number 10", real(10), false},
      {"number -1", real(-1), false},
      {"number 100007", real(100007), true},
      {"number 100006", real(100006), false},
      {"number 99999", real(99999), false},
      {"NaN", real(std::nan("")), false},
      {"int32 3", make(VALUE_INT32, 3), true},
      {"int64 100007", make(VALUE_INT64, 100007), true},
      {"bool true", [] { RValue v; v.flags = 0; RValue_FromBool(&v, 1); return v; }(), true},
      {"script ref 100007", ref(REF_TYPE_SCRIPT, 100007), true},
      {"script ref 4", ref(REF_TYPE_SCRIPT, 4), true},
      {"sprite ref 4", ref(0x01000001u, 4), false},
      {"instance ref 4", ref(REF_TYPE_INSTANCE, 4), false},
      {"undefined", Undefined(), false},
      {"ptr", make(VALUE_PTR, 4), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << c.name;
  }
  Script_Free();
  // The same number was callable while the table was loaded, so the answer follows the current
  // script table and not the number alone.
  RValue script = real(100007);
  EXPECT_FALSE(RValue_IsCallable(&script));  // no script table
  g_BuiltinCount = savedCount;
}

// A null top can mean an empty stack or a null container on top, so the depth is checked as well
// to tell them apart. GC_PopContainers returns the depth that remains: 4 minus 1 is 3, 3 minus 2
// is 1, and asking for 5 more stops at 0.
TEST_F(ValueTest, ContainerStack) {
  EXPECT_EQ(GC_TopRoot(), nullptr);
  EXPECT_EQ(GC_ContainerDepth(), 0);
  for (int i = 0; i < 3; ++i) GC_PushContainer(TestObject(i));
  GC_PushContainer(nullptr);  // a null container is a valid entry
  EXPECT_EQ(GC_ContainerDepth(), 4);
  EXPECT_EQ(GC_TopRoot(), nullptr);
  EXPECT_EQ(GC_PopContainers(1), 3);
  EXPECT_EQ(GC_TopRoot(), TestObject(2));
  EXPECT_EQ(GC_PopContainers(2), 1);
  EXPECT_EQ(GC_TopRoot(), TestObject(0));
  EXPECT_EQ(GC_PopContainers(5), 0);  // never below 0
  EXPECT_EQ(GC_TopRoot(), nullptr);
  EXPECT_EQ(GC_PopContainers(1), 0);
  // The last push has i = 99, and 99 modulo 4 is 3, so object 3 must be on top. Popping all 100
  // leaves the stack empty again.
  for (int i = 0; i < 100; ++i) GC_PushContainer(TestObject(i % 4));
  EXPECT_EQ(GC_ContainerDepth(), 100);
  EXPECT_EQ(GC_TopRoot(), TestObject(3));
  EXPECT_EQ(GC_PopContainers(100), 0);
}

}  // namespace
