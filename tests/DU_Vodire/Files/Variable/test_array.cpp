// Array access: growth, copy-on-write between owner scopes, immutable arrays,
// the out-of-range record, nested writes and accessor properties.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Real;
using test_common::ScriptError;
using test_common::ThrowScriptError;
using test_common::Undefined;

// Exercises script arrays through the calls that write them (RValue_Assign, Array_SetElement,
// Array_GetWritableElement) and read them (Variable_ReadSlot, Array_ElementAt), then looks into
// the array record itself for length, owner and reference count. The fixture replaces the error
// hook with one that throws, so ErrorOf can turn a refused call into its message. Scope,
// copy-on-write switch and error suppression are globals: SetUp gives each test scope 1 with
// copying on, and a test acts as another scope by changing g_CurrentArrayOwner before it writes.
struct ArrayTest : ::testing::Test {
  void SetUp() override {
    saved = g_pErrorShowOrThrow;
    // The throwing hook works together with the cleared suppression flag below: with errors
    // suppressed, refused calls return quietly and ErrorOf would see nothing.
    g_pErrorShowOrThrow = ThrowScriptError;
    g_ErrorsSuppressed = false;
    savedCow = g_ArrayCopyOnWrite;
    savedOwner = g_CurrentArrayOwner;
    g_ArrayCopyOnWrite = true;
    g_CurrentArrayOwner = 1;
    GC_Init();
    // The out-of-range record is global, so a read that failed in an earlier test would still show
    // in it.
    ArrayError_Clear();
  }
  void TearDown() override {
    g_pErrorShowOrThrow = saved;
    // Set to false rather than to a saved value, because some tests end with suppression switched
    // on.
    g_ErrorsSuppressed = false;
    g_ArrayCopyOnWrite = savedCow;
    g_CurrentArrayOwner = savedOwner;
  }
  // Returns the message of the script error fn raises, or an empty string when it raises none.
  // Exceptions of other types pass through and fail the test.
  static std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ScriptError& e) {
      return e.message;
    }
    return "";
  }
  // v must hold an array, since the union member is read without looking at the kind.
  static int32_t Length(const RValue& v) { return v.pRefArray->length; }
  // Reads the number directly, with no check of kind or range, so the element must be a real and i
  // must lie below the length.
  static double At(const RValue& v, int32_t i) { return v.pRefArray->items[i].val; }

  TErrorShowOrThrow saved = nullptr;
  bool savedCow = true;
  int64_t savedOwner = 0;
};

TEST_F(ArrayTest, WritingPastTheEndGrowsWithZeros) {
  RValue v = Undefined();
  RValue seven = Real(7);
  // An undefined variable becomes an array on its first indexed write. Index 5 gives length 6,
  // with elements 0 to 4 filled by real zeros, not by undefined.
  RValue_Assign(&v, &seven, nullptr, 5);
  ASSERT_EQ(RValue_Kind(v), VALUE_ARRAY);
  ASSERT_EQ(Length(v), 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RValue_Kind(v.pRefArray->items[i]), VALUE_REAL) << i;
    EXPECT_EQ(At(v, i), 0.0) << i;
  }
  EXPECT_EQ(At(v, 5), 7.0);
  // The owner is the scope that was current when the array was made, here the 1 from SetUp.
  EXPECT_EQ(v.pRefArray->owner, 1);
  EXPECT_EQ(v.pRefArray->refCount, 1);

  // The same through the writable-element path.
  RValue w = Undefined();
  // Asking for a writable element grows the array just as an assignment does: index 3 on an
  // undefined value gives length 4.
  RValue* e = Array_GetWritableElement(&w, 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Length(w), 4);
  // A negative index is refused with null before anything grows, so the length stays 4.
  EXPECT_EQ(Array_GetWritableElement(&w, -1), nullptr);
  EXPECT_EQ(Length(w), 4);
}

TEST_F(ArrayTest, GrowingOneElementAtATimeMovesTheStoreRarely) {
  RValue v = Undefined();
  int moves = 0;
  const RValue* last = nullptr;
  for (int32_t i = 0; i < 20000; ++i) {
    RValue x = Real(i + 1);
    RValue_Assign(&v, &x, nullptr, i);
    ASSERT_EQ(Length(v), i + 1);
    // A changed items pointer means the store was reallocated. The first pass counts as a move
    // too, because last starts as null.
    if (v.pRefArray->items != last) ++moves;
    last = v.pRefArray->items;
  }
  // Growing by a single element could move the store up to 20000 times. The bound asks for growth
  // in proportion to the size: doubling from 1, for scale, passes 20000 after 15 steps.
  EXPECT_LT(moves, 40);
  for (int32_t i = 0; i < 20000; ++i) ASSERT_EQ(At(v, i), i + 1.0) << i;

  // Room left by a shortened array reads as zeros when it grows again.
  RefCountedArray* rec = v.pRefArray;
  // Only the length is cut, so the slots from 10 on still hold the old numbers 11, 12 and so on.
  // Array_Grow has to overwrite them with zeros.
  rec->length = 10;
  ASSERT_TRUE(Array_Grow(rec, 500));
  // The store already has room for 500 elements, so growing within it must not reallocate.
  EXPECT_EQ(rec->items, last);
  for (int32_t i = 10; i < 500; ++i) {
    ASSERT_EQ(RValue_Kind(rec->items[i]), VALUE_REAL) << i;
    ASSERT_EQ(At(v, i), 0.0) << i;
  }
  // Element 9 lies below the shortened length and keeps its 10, since the loop stored i + 1.
  EXPECT_EQ(At(v, 9), 10.0);
  RValue_Free(&v);
}

TEST_F(ArrayTest, WritingAnElementWithTheValueOfItsOwnElementWhileStorageMoves) {
  RValue v = Undefined();
  RValue text;
  text.flags = 0;
  RValue_SetNewString(&text, "zero");
  RValue_Assign(&v, &text, nullptr, 0);
  RValue_Free(&text);
  for (int32_t index : {7, 100, 5000}) {
    // The source points into the very store that growing may move, so the assignment must not read
    // it through a stale pointer once the store has moved.
    RValue_Assign(&v, &v.pRefArray->items[0], nullptr, index);
    ASSERT_EQ(Length(v), index + 1);
    EXPECT_STREQ(RValue_StringText(&v.pRefArray->items[index]), "zero") << index;
  }
  // One reference for element 0 and one for each copy at 7, 100 and 5000. The one held by text was
  // released before the loop.
  EXPECT_EQ(v.pRefArray->items[0].pRefString->refCount, 4);
}

// One row of the copy-on-write table. A copy is expected only where the switch is on and the
// writer's scope differs from the owner's.
struct CowCase {
  const char* name;
  bool copyOnWrite;
  int64_t writerScope;  // the owner of the array is scope 1
  bool expectCopy;
};

TEST_F(ArrayTest, CopyOnWriteBetweenOwnerScopes) {
  const CowCase cases[] = {
      {"other scope copies", true, 2, true},
      {"same scope writes in place", true, 1, false},
      {"switch off writes in place", false, 2, false},
  };
  for (const auto& c : cases) {
    g_ArrayCopyOnWrite = c.copyOnWrite;
    g_CurrentArrayOwner = 1;
    RValue a = Undefined();
    RValue one = Real(1);
    // Writing index 2 makes the array 0, 0, 1, which is why element 0 of a still reads 0 below
    // whenever b got its own copy.
    RValue_Assign(&a, &one, nullptr, 2);
    RValue b;
    // Taking a second reference matters: an array with a count of 1 is written in place whatever
    // the scope.
    RValue_Copy(&b, &a);  // another variable refers to the same array
    RefCountedArray* shared = a.pRefArray;

    g_CurrentArrayOwner = c.writerScope;
    RValue nine = Real(9);
    RValue_Assign(&b, &nine, nullptr, 0);
    EXPECT_EQ(b.pRefArray != shared, c.expectCopy) << c.name;
    EXPECT_EQ(At(b, 0), 9.0) << c.name;
    // With a copy, a keeps its 0; without one, both variables see the 9 through the shared record.
    EXPECT_EQ(At(a, 0), c.expectCopy ? 0.0 : 9.0) << c.name;
    EXPECT_EQ(At(b, 2), 1.0) << c.name;
    if (c.expectCopy) {
      EXPECT_EQ(b.pRefArray->owner, c.writerScope) << c.name;
      EXPECT_EQ(b.pRefArray->refCount, 1) << c.name;
      // Making the copy also gives up b's reference to the old array, so its count falls from 2 to
      // 1.
      EXPECT_EQ(shared->refCount, 1) << c.name;
    }
    RValue_Free(&a);
    RValue_Free(&b);
  }
}

TEST_F(ArrayTest, CopyOnWriteThroughTheWritableElementAndTheSlotRead) {
  g_CurrentArrayOwner = 1;
  RValue a = Undefined();
  RValue one = Real(1);
  RValue_Assign(&a, &one, nullptr, 0);
  RValue b;
  RValue_Copy(&b, &a);
  g_CurrentArrayOwner = 2;
  // The copy is made inside this call, so the returned pointer already leads into b's own array
  // and the store through it can't reach a.
  RValue* e = Array_GetWritableElement(&b, 0);
  *e = Real(5);
  EXPECT_EQ(At(a, 0), 1.0);
  EXPECT_EQ(At(b, 0), 5.0);
  // An array the writing scope holds alone (count 1) is written in place.
  RefCountedArray* own = b.pRefArray;
  g_CurrentArrayOwner = 3;
  Array_GetWritableElement(&b, 0);
  EXPECT_EQ(b.pRefArray, own);

  // Variable_ReadSlot for writing duplicates an array of another scope.
  RValue result = Undefined();
  // By now b has an array of its own and a is alone on the old one. The owner still goes from 1 to
  // 4, so this path doesn't make the exception for a count of 1.
  g_CurrentArrayOwner = 4;
  EXPECT_TRUE(Variable_ReadSlot(&result, &a, nullptr, 0, true, true));
  EXPECT_NE(a.pRefArray->owner, 1);
  EXPECT_EQ(a.pRefArray->owner, 4);
  RValue_Free(&a);
  RValue_Free(&b);
}

TEST_F(ArrayTest, ImmutableArraysRefuseWrites) {
  RValue a = Undefined();
  RValue one = Real(1);
  RValue_Assign(&a, &one, nullptr, 1);
  Array_SetImmutable(a.pRefArray, true);
  RValue two = Real(2);
  EXPECT_EQ(ErrorOf([&] { RValue_Assign(&a, &two, nullptr, 0); }), "Unable to write to immutable array");
  // Index 5 would need growth as well. The length checked below is still 2, so the refusal comes
  // before the array grows.
  EXPECT_EQ(ErrorOf([&] { RValue_Assign(&a, &two, nullptr, 5); }), "Unable to write to immutable array");
  EXPECT_EQ(ErrorOf([&] { Array_GetWritableElement(&a, 0); }), "Unable to write to immutable array");
  EXPECT_EQ(ErrorOf([&] { Array_SetElement(&a, &two, nullptr, 0); }), "Unable to write to immutable array");
  EXPECT_EQ(Length(a), 2);
  EXPECT_EQ(At(a, 0), 0.0);
  EXPECT_EQ(At(a, 1), 1.0);
  // Nothing is thrown while errors are suppressed, so the null result is the caller's only sign of
  // the refusal.
  g_ErrorsSuppressed = true;
  EXPECT_EQ(Array_GetWritableElement(&a, 0), nullptr);
}

TEST_F(ArrayTest, ReadsOutOfRangeAndOfNonArrays) {
  RValue a = Undefined();
  RValue one = Real(1);
  RValue_Assign(&a, &one, nullptr, 2);
  RValue result = Undefined();
  // The array has length 3, so index 10 fails: the call returns false, fills the global record
  // with the index and length, and leaves a real 0 in result instead of undefined.
  EXPECT_FALSE(Variable_ReadSlot(&result, &a, nullptr, 10, false, false));
  EXPECT_EQ(g_ArrayError.set, 1);
  EXPECT_EQ(g_ArrayError.index, 10);
  EXPECT_EQ(g_ArrayError.length, 3);
  EXPECT_EQ(g_ArrayError.zero, 0);
  EXPECT_EQ(g_ArrayError.minusOne, -1);
  EXPECT_EQ(RValue_Kind(result), VALUE_REAL);
  EXPECT_EQ(result.val, 0.0);
  ArrayError_Clear();
  EXPECT_FALSE(Variable_ReadSlot(&result, &a, nullptr, -1, false, false));
  EXPECT_EQ(g_ArrayError.index, -1);

  EXPECT_TRUE(Variable_ReadSlot(&result, &a, nullptr, 2, false, false));
  EXPECT_EQ(result.val, 1.0);
  // Without an index the read gives the array itself, the same record and not a duplicate.
  EXPECT_TRUE(Variable_ReadSlot(&result, &a, nullptr, ARRAY_NO_INDEX, false, false));
  EXPECT_EQ(RValue_Kind(result), VALUE_ARRAY);
  EXPECT_EQ(result.pRefArray, a.pRefArray);
  RValue_Free(&result);

  RValue number = Real(4);
  EXPECT_EQ(ErrorOf([&] { Variable_ReadSlot(&result, &number, nullptr, 0, false, false); }),
            "trying to index a variable which is not an array");
  // With suppression on, indexing a plain number falls back to the number.
  g_ErrorsSuppressed = true;
  RValue copy = Undefined();
  Variable_ReadSlot(&copy, &number, nullptr, 0, false, false);
  EXPECT_EQ(copy.val, 4.0);  // the value as it is

  // Element lookups without side effects.
  EXPECT_EQ(Array_ElementAt(&a, 1), &a.pRefArray->items[1]);
  // Index 3 equals the length and is the first one out of range. This lookup answers null and
  // raises nothing, for a non-array too.
  EXPECT_EQ(Array_ElementAt(&a, 3), nullptr);
  EXPECT_EQ(Array_ElementAt(&number, 0), nullptr);
  g_ErrorsSuppressed = false;
  RValue unset;
  // Unset is stricter than a number: it raises an error where Array_ElementAt(&number, 0) gave
  // null.
  RValue_InitUnset(&unset);
  EXPECT_EQ(ErrorOf([&] { Array_ElementAt(&unset, 0); }), "ARRAY argument is unset");
}

TEST_F(ArrayTest, TwoIndexWriteMakesNestedArrays) {
  RValue v = Undefined();
  RValue outer = Undefined();
  // This is v[0][2] = 3 in two steps. With both flags true the read makes v an array and hands
  // back a raw pointer to element 0 in place of its value.
  ASSERT_TRUE(Variable_ReadSlot(&outer, &v, nullptr, 0, true, true));
  ASSERT_EQ(RValue_Kind(outer), VALUE_PTR);
  auto* element = static_cast<RValue*>(outer.ptr);
  // The second step gets only the element pointer, so the holder of the outer array is remembered
  // in this global.
  EXPECT_EQ(g_LastWrittenArrayHolder, v.pRefArray->holder);
  RValue x = Real(3);
  // The pointer is used like any variable: assigning at index 2 turns element 0 into an array of
  // length 3 inside v.
  RValue_Assign(element, &x, nullptr, 2);
  ASSERT_EQ(Length(v), 1);
  const RValue& inner = v.pRefArray->items[0];
  ASSERT_EQ(RValue_Kind(inner), VALUE_ARRAY);
  EXPECT_EQ(inner.pRefArray->length, 3);
  EXPECT_EQ(inner.pRefArray->items[2].val, 3.0);
}

TEST_F(ArrayTest, DuplicateCopiesARangeWithReferences) {
  RValue a = Undefined();
  RValue text;
  text.flags = 0;
  RValue_SetNewString(&text, "t");
  for (int i = 0; i < 4; ++i) RValue_Assign(&a, &text, nullptr, i);
  // Takes two elements from index 1. The string's count goes from 5 (text and four elements) to 7,
  // so the elements are shared by reference and not copied as text.
  RefCountedArray* copy = Array_Duplicate(a.pRefArray, 9, 1, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->length, 2);
  EXPECT_EQ(copy->owner, 9);
  EXPECT_EQ(text.pRefString->refCount, 7);
  // A count beyond the end is cut to what there is, here 4, even though it is the largest 32-bit
  // signed number.
  RefCountedArray* whole = Array_Duplicate(a.pRefArray, 9, 0, 0x7FFFFFFF);
  EXPECT_EQ(whole->length, 4);
  // A start past the end gives an empty array. Null comes back below only because the source is
  // null.
  RefCountedArray* beyond = Array_Duplicate(a.pRefArray, 9, 10, 3);
  EXPECT_EQ(beyond->length, 0);
  EXPECT_EQ(Array_Duplicate(nullptr, 9, 0, 1), nullptr);
  RValue_Free(&text);
}

TEST_F(ArrayTest, HugeIndexIsAnErrorNotACrash) {
  RValue v = Undefined();
  RValue one = Real(1);
  // This index still fits a signed 32-bit number, but it asks for 2147483633 elements. Only the
  // fact of an error is checked, not its wording.
  EXPECT_NE(ErrorOf([&] { RValue_Assign(&v, &one, nullptr, 0x7FFFFFF0); }), "");
  g_ErrorsSuppressed = true;
  RValue w = Undefined();
  RValue_Assign(&w, &one, nullptr, 0x7FFFFFF0);
  // The failed growth leaves w as a valid array of length 0, so later code can still use it.
  EXPECT_EQ(Length(w), 0);
}

// Accessor property getter and setter: the getter gives 100 + index, the setter
// records the value and the index.
double g_SetValue = 0;
int64_t g_SetIndex = 0;
// The index arrives as a 64-bit integer in args[0] and is narrowed to 32 bits: index 4 gives 104.
void Getter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_FromReal(&result, 100.0 + static_cast<double>(static_cast<int32_t>(args[0].v64)));
  result.flags = 0;
}
// The argument order differs from the getter's: the value comes first and the index second.
void Setter(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_SetValue = args[0].val;
  g_SetIndex = args[1].v64;
}

TEST_F(ArrayTest, AccessorPropertiesGoThroughGetterAndSetter) {
  ZRObjectBase* self = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // A null first argument leaves the property unbound, so the self passed with each read or write
  // is the one used.
  ZRObjectBase* prop = Property_Create(nullptr, Getter, Setter);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->m_objectKind, OBJECT_KIND_PROPERTY);
  EXPECT_STREQ(prop->m_className, "Property");
  RValue slot;
  slot.flags = 0;
  RValue_FromObject(&slot, prop);

  RValue result = Undefined();
  EXPECT_TRUE(Variable_ReadSlot(&result, &slot, self, ARRAY_NO_INDEX, false, false));
  // ARRAY_NO_INDEX is handed to the getter unchanged, so a plain read adds that constant to 100.
  EXPECT_EQ(result.val, 100.0 + static_cast<int32_t>(ARRAY_NO_INDEX));
  EXPECT_TRUE(Variable_ReadSlot(&result, &slot, self, 4, false, false));  // the index goes to the getter
  EXPECT_EQ(result.val, 104.0);

  RValue v = Real(42);
  RValue_Assign(&slot, &v, self, ARRAY_NO_INDEX);
  EXPECT_EQ(g_SetValue, 42.0);
  EXPECT_EQ(static_cast<int32_t>(g_SetIndex), ARRAY_NO_INDEX);
  RValue_Assign(&slot, &v, self, 3);
  EXPECT_EQ(g_SetIndex, 3);
  EXPECT_EQ(slot.pObj, prop);  // the slot still holds the property

  // Without a bound self or a given one.
  RValue nothing = Undefined();
  // An unbound property has nothing to fall back on when the caller gives no self, and raises an
  // error.
  EXPECT_EQ(ErrorOf([&] { Property_GetInto(&nothing, &slot, nullptr, 0); }),
            "Dynamically bound property called with NULL self");
  // Bound to self at creation, so the null self in the calls below is enough. With no setter, a
  // write is refused.
  ZRObjectBase* readOnly = Property_Create(self, Getter, nullptr);
  RValue ro;
  ro.flags = 0;
  RValue_FromObject(&ro, readOnly);
  EXPECT_EQ(ErrorOf([&] { Property_SetOrAssign(&ro, &v, nullptr, 0); }), "Unable to set property");
  Property_GetInto(&nothing, &ro, nullptr, 1);  // bound: no self needed
  EXPECT_EQ(nothing.val, 101.0);
}

// A struct stored into an element treats the element's old content as every
// store does: a string or an array it held loses the element's reference, an
// accessor property in it gets the value through its setter and stays, and
// the barrier sees the array's holder as the container of the stored struct.
TEST_F(ArrayTest, StructStoredOverEachKindOfElement) {
  ZRObjectBase* self = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ZRObjectBase* stored = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue structValue;
  structValue.flags = 0;
  RValue_FromObject(&structValue, stored);
  enum Old { kNumber, kUndefined, kString, kArray, kOtherStruct, kProperty };
  for (const Old old : {kNumber, kUndefined, kString, kArray, kOtherStruct, kProperty}) {
    SCOPED_TRACE(static_cast<int>(old));
    RValue arr;
    // Each pass starts from a fresh array, and index 1 is used below so that the element under
    // test has neighbours on both sides.
    RValue_SetArray(&arr, Array_NewWithLength(3));
    RValue content = Real(7);
    RefCountedString* text = nullptr;
    RefCountedArray* inner = nullptr;
    ZRObjectBase* prop = nullptr;
    switch (old) {
      case kNumber:
        break;
      case kUndefined:
        content = Undefined();
        break;
      case kString:
        RValue_SetStringCopy(&content, "held by the element");
        text = content.pRefString;
        break;
      case kArray:
        RValue_SetArray(&content, Array_NewWithLength(1));
        inner = content.pRefArray;
        break;
      case kOtherStruct:
        content.flags = 0;
        RValue_FromObject(&content, ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT));
        break;
      case kProperty:
        prop = Property_Create(nullptr, Getter, Setter);
        content.flags = 0;
        RValue_FromObject(&content, prop);
        break;
    }
    // The element held a plain number until now, so even a property is simply stored here. The
    // second store is the one that meets the old content.
    Array_SetElement(&arr, &content, self, 1);
    // The counts are taken after the element got its reference and while content still holds one.
    // The old string or array therefore survives the overwrite, and its count can be read
    // afterwards.
    const int32_t textCount = text != nullptr ? text->refCount : 0;
    const int32_t innerCount = inner != nullptr ? inner->refCount : 0;
    // -1 can't come from a write to element 1, so finding 1 later proves that the setter ran.
    g_SetIndex = -1;
    const int64_t barrierCalls = g_GCBarrierStats.writeBarrierCalls;
    Array_SetElement(&arr, &structValue, self, 1);
    const RValue& element = arr.pRefArray->items[1];
    if (old == kProperty) {
      EXPECT_EQ(g_SetIndex, 1);  // the setter had the value
      EXPECT_EQ(element.pObj, prop);
    } else {
      EXPECT_EQ(RValue_Kind(element), VALUE_OBJECT);
      EXPECT_EQ(element.pObj, stored);
      // Exactly one barrier call belongs to the store, and it names the array's holder as
      // container, not the self passed in.
      EXPECT_EQ(g_GCBarrierStats.writeBarrierCalls, barrierCalls + 1);
      EXPECT_EQ(g_GCBarrierStats.lastBarrierContainer, arr.pRefArray->holder);
      EXPECT_EQ(g_GCBarrierStats.lastBarrierStored, stored);
    }
    if (text != nullptr) {
      EXPECT_EQ(text->refCount, textCount - 1);
    }
    if (inner != nullptr) {
      EXPECT_EQ(inner->refCount, innerCount - 1);
    }
    RValue_Free(&content);
    RValue_Free(&arr);
  }
}

}  // namespace
