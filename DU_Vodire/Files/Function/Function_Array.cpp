// Array built-ins: creation, element access, growth, copying and comparison.
#include "DU_Vodire/Files/Function/Function_Array.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ValueOps.h"

using namespace corelib;

// Implements the script functions on arrays, with a few helpers that other code calls directly.
// Element access finds the array with ResolveArray and then reads through Variable_ReadSlot or
// writes through WriteElement; a bad index is noted in g_ArrayError, which is cleared first and
// turned into a script error afterwards. Functions on whole arrays get the record from ZRGetArray
// and often move elements in its store as raw memory, so who owns each reference has to be
// followed closely. Growing or shrinking may move that store, so element pointers must not be kept
// across it. The table at the end ties script names to handlers.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Turns a script's offset and length into a first index, a count and a direction. A negative
// offset counts from the end, and a negative length walks backwards. With n 5, offset -2 and
// length 10 give start 3, count 2, step 1; offset 3 and length -2 give start 3, count 2, step -1,
// which is elements 3 and 2.
bool Array_Range(int32_t n, double offset, double length, int32_t* start, int32_t* count, int32_t* step) {
  *count = 0;
  *start = 0;
  *step = 1;
  // The outputs are already set at this point, so a caller that ignores the false still sees an
  // empty range.
  if (n <= 0) return false;
  // An offset past either end is clamped and not refused: with n 5, 9 becomes 4 and -9 becomes 0.
  // Fractions are cut off afterwards, so -1.5 becomes 3.5 and then 3.
  double s = offset >= 0 ? (offset < n - 1 ? offset : n - 1) : (offset + n > 0 ? offset + n : 0);
  s = std::trunc(s);
  if (std::isnan(s)) s = 0;
  double most, wanted;
  if (length >= 0) {
    // Forwards, the elements from s to the end are available; backwards, s and everything below
    // it, which is s + 1 elements.
    most = n - s;
    wanted = length;
  } else {
    most = s + 1;
    wanted = -length;
    *step = -1;
  }
  // The limit is applied while the value is still a double, so a huge length cannot overflow the
  // conversion to int32_t. A length such as 0.5 is cut to 0 and gives an empty range.
  double c = std::trunc(wanted < most ? wanted : most);
  if (!(c > 0)) c = 0;
  *start = static_cast<int32_t>(s);
  *count = static_cast<int32_t>(c);
  return *count > 0;
}

namespace {

// Reallocates the element store to exactly length elements (length >= 0).
void ResizeStore(RefCountedArray* rec, int32_t length) {
  // Handled apart because a realloc to zero bytes behaves differently between implementations. An
  // empty array has null items.
  if (length == 0) {
    MM_FREE(rec->items);
    rec->items = nullptr;
    return;
  }
  auto* items = static_cast<RValue*>(MM_REALLOC(rec->items, sizeof(RValue) * static_cast<size_t>(length)));
  // When realloc fails, the old block is still valid and stays in use. For a shrink it is large
  // enough anyway.
  if (items != nullptr) rec->items = items;
}

// Overwrites without freeing. It is meant for slots whose values have been freed or moved
// elsewhere, because a value still owned by the slot would leak.
inline void ZeroValues(RValue* v, int32_t n) {
  if (n > 0) std::memset(static_cast<void*>(v), 0, sizeof(RValue) * static_cast<size_t>(n));
}

// The array value behind an element-access argument: a pointer value that
// points at an array value is followed. Null when it is no array (or holds no
// record).
RValue* ResolveArray(RValue* v) {
  // Only one level of pointer is followed. The pointer returned is the array value itself, so
  // writes through it reach the script's variable.
  if (RValue_Kind(*v) == VALUE_PTR && v->ptr != nullptr) v = static_cast<RValue*>(v->ptr);
  if (RValue_Kind(*v) != VALUE_ARRAY || v->pRefArray == nullptr) return nullptr;
  return v;
}

// Restores the current owner token when leaving.
struct OwnerScope {
  // The destructor runs on every way out, so the early returns after an error in the 2D functions
  // also put the token back.
  int64_t saved;
  explicit OwnerScope(int64_t owner) : saved(g_CurrentArrayOwner) { g_CurrentArrayOwner = owner; }
  ~OwnerScope() { g_CurrentArrayOwner = saved; }
};

// Writes a value into element index of the array value through the element
// write path (growth, immutability, negative-index record). True when the
// write did not set the out-of-range record.
bool WriteElement(RValue* arrayValue, int32_t index, const RValue* value) {
  // A record left over from an earlier access would otherwise be taken for a failure of this
  // write.
  ArrayError_Clear();
  RValue keep;  // the value may live inside the array being grown
  RValue_Copy(&keep, value);
  Array_SetElement(arrayValue, &keep, nullptr, index);
  RValue_Free(&keep);
  const bool ok = !g_ArrayError.set;
  return ok;
}

void RaiseIndexError(const char* format) {
  // Copied first, since clearing wipes the numbers the message needs. The format must take two
  // ints, the index and then the length.
  const ArrayErrorRecord e = g_ArrayError;
  ArrayError_Clear();
  ZRError(format, e.index, e.length);
}

}  // namespace

void Array_SetLength(RefCountedArray* rec, int32_t length) {
  if (rec == nullptr) return;
  // A negative length empties the array.
  if (length < 0) length = 0;
  if (length == rec->length) return;
  if (length < rec->length) {
    for (int32_t i = length; i < rec->length; ++i) {
      RValue_Free(&rec->items[i]);
      // Leaves no freed value behind in the slot, should the store keep its old block.
      RValue_SetUndefined(&rec->items[i]);
    }
    ResizeStore(rec, length);
    rec->length = length;
    return;
  }
  // Growing keeps the present elements; the new ones are whatever Array_Grow fills in.
  Array_Grow(rec, length);
}

// Returns 0 for equal and 1 for different, so callers compare with 0. A null record equals an
// empty array.
int32_t Array_Equals(RefCountedArray* a, RefCountedArray* b) {
  if (a == b) return 0;
  const int32_t na = a ? a->length : 0, nb = b ? b->length : 0;
  if (na != nb) return 1;
  for (int32_t i = 0; i < na; ++i) {
    const RValue* ea = &a->items[i];
    const RValue* eb = &b->items[i];
    if (RValue_Kind(*ea) == VALUE_ARRAY && RValue_Kind(*eb) == VALUE_ARRAY) {
      // Nested arrays are compared by content, level by level; numbers elsewhere are compared
      // within g_MathEpsilon.
      if (Array_Equals(ea->pRefArray, eb->pRefArray) != 0) return 1;
    } else if (RValue_Compare(eb, ea, g_MathEpsilon, false) != 0) {
      return 1;
    }
  }
  return 0;
}

RValue* Direct_array_get(RValue* result, RValue* array, int32_t index, bool forWriting) {
  RValue* v = ResolveArray(array);
  if (v == nullptr) {
    // Something that is no array reads as undefined without an error here. F_ArrayGet makes that
    // check itself first in order to raise one.
    SetUndefined(*result);
    return result;
  }
  ArrayError_Clear();
  // Noted before the read, so that the message shows the length the index was tested against.
  const int32_t length = v->pRefArray->length;
  if (!Variable_ReadSlot(result, v, nullptr, index, forWriting, false)) {
    ArrayError_Clear();
    ZRError("array_get :: Index [%d] out of range [%d]", index, length);
  }
  return result;
}

void Direct_array_set(RValue* array, int32_t index, const RValue* value) {
  RValue* v = ResolveArray(array);
  if (v == nullptr) {
    ZRError("array_set :: argument 0 is not an array");
    return;
  }
  if (!WriteElement(v, index, value)) RaiseIndexError("array_set :: variable Index [%d] out of range [%d]");
}

// ---------------------------------------------------------------- creation and sizes

BUILTIN(F_ArrayCreate) {
  const int32_t size = argc > 0 ? ZRGetInt32(args, 0) : 0;
  // The result becomes an empty array before the size is looked at, so a size of zero or less, or
  // a growth that fails, still returns an array.
  RefCountedArray* rec = SetNewArray(result, 0);
  if (size < 1) return;
  RValue fill;
  if (argc > 1)
    RValue_Copy(&fill, &args[1]);
  else
    RValue_FromReal(&fill, 0.0), fill.flags = 0;
  if (!Array_Grow(rec, size)) {
    RValue_Free(&fill);
    return;
  }
  // The holder is pushed while values are stored in the new array, and the pop below must match
  // this one push.
  GC_PushContainer(rec->holder);
  for (int32_t i = size - 1; i >= 0; --i) RValue_Copy(&rec->items[i], &fill);
  GC_PopContainers(1);
  RValue_Free(&fill);
}

BUILTIN(F_ArrayLength) {
  const RValue& v = args[0];
  // Anything that is not an array has length 0, and no error is raised.
  SetReal(result, (RValue_Kind(v) == VALUE_ARRAY && v.pRefArray) ? v.pRefArray->length : 0);
}

BUILTIN(F_ArrayHeight2d) {
  const bool one = argc == 1 && RValue_Kind(args[0]) == VALUE_ARRAY && args[0].pRefArray != nullptr;
  SetReal(result, one ? args[0].pRefArray->length : 0);
}

BUILTIN(F_ArrayLength2d) {
  const RValue& v = args[0];
  const int32_t n = ZRGetInt32(args, 1);
  double len = 0;
  // A row out of range or one that is not an array gives 0. For [[1, 2, 3], 5], row 0 gives 3 and
  // row 1 gives 0.
  if (RValue_Kind(v) == VALUE_ARRAY && v.pRefArray && n >= 0 && n < v.pRefArray->length) {
    const RValue& e = v.pRefArray->items[n];
    if (RValue_Kind(e) == VALUE_ARRAY && e.pRefArray) len = e.pRefArray->length;
  }
  SetReal(result, len);
}

BUILTIN(F_ArrayResize) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  const int32_t length = ZRGetInt32(args, 1);
  if (rec == nullptr) return;
  Array_SetLength(rec, length);
}

// Sets the same global token that OwnerScope saves and restores around the 2D functions.
BUILTIN(F_ArraySetOwner) { g_CurrentArrayOwner = ZRGetInt64(args, 0); }

// ---------------------------------------------------------------- element access

BUILTIN(F_ArrayGet) {
  RValue* v = ResolveArray(&args[0]);
  if (v == nullptr) {
    ZRError("array_get :: argument 0 is not an array %d(%08x)", args[0].kind, args[0].kind);
    return;
  }
  const int32_t index = ZRGetInt32(args, 1);
  const bool forWriting = argc > 2 ? ZRGetBool(args, 2) : false;
  Direct_array_get(&result, v, index, forWriting);
}

namespace {

void ArraySet(RValue& result, int argc, RValue* args, bool pre, const char* notArray, const char* count,
              const char* range) {
  RValue* v = ResolveArray(&args[0]);
  if (v == nullptr) {
    // The text is passed whole, not as a format; only the range message takes numbers.
    ZRErrorText(notArray);
    return;
  }
  if (argc != 3) {
    ZRErrorText(count);
    return;
  }
  const int32_t index = ZRGetInt32(args, 1);
  if (!WriteElement(v, index, &args[2])) {
    RaiseIndexError(range);
    return;
  }
  // The value is returned only once the write has succeeded.
  if (pre) SetCopy(result, &args[2]);
}

}  // namespace

BUILTIN(F_ArraySet) {
  ArraySet(result, argc, args, false, "array_set :: argument 0 is not an array", "array_set :: takes 3 arguments",
           "array_set :: variable Index [%d] out of range [%d]");
}
BUILTIN(F_ArraySetPre) {
  ArraySet(result, argc, args, true, "array_set_pre :: argument 0 is not an array",
           "array_set_pre :: takes 3 arguments", "array_set_pre :: variable Index [%d] out of range [%d]");
}

BUILTIN(F_ArraySetPost) {
  RValue* v = &args[0];
  if (RValue_Kind(*v) == VALUE_PTR && v->ptr != nullptr) v = static_cast<RValue*>(v->ptr);
  const int32_t index = ZRGetInt32(args, 1);
  ArrayError_Clear();
  const int32_t length = (RValue_Kind(*v) == VALUE_ARRAY && v->pRefArray) ? v->pRefArray->length : 0;
  if (RValue_Kind(*v) != VALUE_ARRAY || v->pRefArray == nullptr) {
    ZRError("trying to index a variable which is not an array");
    return;
  }
  // The old element is read into the result before it is overwritten. The read also rejects an
  // index past the end, so this function cannot grow an array the way array_set can. On [5],
  // setting index 0 to 9 returns 5.
  if (!Variable_ReadSlot(&result, v, nullptr, index, false, false)) {
    ArrayError_Clear();
    ZRError("array_set_post :: variable Index [%d] out of range [%d]", index, length);
    return;
  }
  // With only two arguments nothing is written and the call just reads.
  if (argc > 2 && !WriteElement(v, index, &args[2]))
    RaiseIndexError("array_set_post :: variable Index [%d] out of range [%d]");
}

BUILTIN(F_ArrayGet2D) {
  RValue* v = ResolveArray(&args[0]);
  if (v == nullptr) {
    ZRError("array_get_2D :: argument 0 is not an array");
    return;
  }
  if (argc != 3) {
    ZRError("array_get_2D :: takes 3 arguments");
    return;
  }
  const int32_t i = ZRGetInt32(args, 1);
  const int32_t j = ZRGetInt32(args, 2);
  RefCountedArray* rec = v->pRefArray;
  // While the row is read, the outer array's owner token is the current one.
  OwnerScope owner(rec->owner);
  // The checks run from left to right, so the element is looked at only once the index is known to
  // be in range. A missing row and a row that is not an array share one error.
  if (i < 0 || i >= rec->length || RValue_Kind(rec->items[i]) != VALUE_ARRAY || rec->items[i].pRefArray == nullptr) {
    ZRError("array_get_2D :: first referenced entry is not an array");
    return;
  }
  RValue* inner = &rec->items[i];
  const int32_t length = inner->pRefArray->length;
  ArrayError_Clear();
  if (!Variable_ReadSlot(&result, inner, nullptr, j, false, false)) {
    ArrayError_Clear();
    ZRError("array_get_2d :: variable Index [%d] out of range [%d]", j, length);
  }
}

namespace {

// The message texts of one variant, so that the three setters can share ArraySet2D. The range text
// is used as a format and needs two %d, index before length; the others are passed as plain text.
struct Set2DNames {
  const char* count;
  const char* notArray;
  const char* first;
  const char* range;
};

// mode 0 plain, 1 pre (result: the value), 2 post (result: the old element).
void ArraySet2D(RValue& result, int argc, RValue* args, int mode, const Set2DNames& names) {
  if (argc != 4) {
    ZRErrorText(names.count);
    return;
  }
  RValue* v = ResolveArray(&args[0]);
  if (v == nullptr) {
    ZRErrorText(names.notArray);
    return;
  }
  const int32_t i = ZRGetInt32(args, 1);
  const int32_t j = ZRGetInt32(args, 2);
  OwnerScope owner(v->pRefArray->owner);
  RValue slot;
  RValue_SetUndefined(&slot);
  ArrayError_Clear();
  // The last two flags ask for the row itself, for writing, instead of a copy. Only a pointer back
  // is accepted, as a write to a copy would not reach the array.
  if (i < 0 || !Variable_ReadSlot(&slot, v, nullptr, i, true, true) || RValue_Kind(slot) != VALUE_PTR) {
    ArrayError_Clear();
    RValue_Free(&slot);
    ZRErrorText(names.first);
    return;
  }
  // This points into the outer array's store, so nothing may resize the outer array while it is
  // used.
  RValue* inner = static_cast<RValue*>(slot.ptr);
  bool outside = false;
  if (mode == 2) {
    const int32_t length = inner->pRefArray ? inner->pRefArray->length : 0;
    // An index outside the row is only remembered here. The write below still runs, and the error
    // follows it.
    outside = j < 0 || j >= length;
    // Copied now because the write replaces the old element.
    if (!outside) SetCopy(result, &inner->pRefArray->items[j]);
  }
  if (!WriteElement(inner, j, &args[3])) {
    RaiseIndexError(names.range);
    return;
  }
  if (mode == 1) SetCopy(result, &args[3]);
  if (outside) {
    const int32_t length = inner->pRefArray ? inner->pRefArray->length : 0;
    ZRError(names.range, j, length);
  }
}

}  // namespace

BUILTIN(F_ArraySet2D) {
  static const Set2DNames names{"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                "array_set_2D :: first referenced entry is not an array",
                                "array_set_2d :: variable Index [%d] out of range [%d]"};
  ArraySet2D(result, argc, args, 0, names);
}
BUILTIN(F_ArraySet2DPre) {
  static const Set2DNames names{"array_set_2d_pre :: takes 4 arguments",
                                "array_set_2d_pre :: argument 0 is not an array",
                                "array_set_2D_pre :: first referenced entry is not an array",
                                "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
  ArraySet2D(result, argc, args, 1, names);
}
BUILTIN(F_ArraySet2DPost) {
  static const Set2DNames names{"array_set_2d_post :: takes 4 arguments",
                                "array_set_2d_post :: argument 0 is not an array",
                                "array_set_2D_post :: first referenced entry is not an array",
                                "array_set_2d_post :: variable Index [%d] out of range [%d]"};
  ArraySet2D(result, argc, args, 2, names);
}

BUILTIN(F_ArrayFirst) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  // An empty array leaves the result as it was passed in, without an error.
  if (rec == nullptr || rec->length == 0) return;
  SetCopy(result, &rec->items[0]);
}

BUILTIN(F_ArrayLast) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr || rec->length == 0) return;
  SetCopy(result, &rec->items[rec->length - 1]);
}

// ---------------------------------------------------------------- changing arrays

BUILTIN(F_ArrayPush) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  // Noted before the writes, since the first of them already changes the length.
  const int32_t n = rec->length;
  // The last value goes in first, so the array grows once to its final length and the other writes
  // fall inside it. With 3 elements and two values, args[2] goes to index 4 and then args[1] to
  // index 3.
  for (int i = argc - 1; i >= 1; --i) Array_SetElement(&args[0], &args[i], nullptr, n + i - 1);
}

namespace {

// Removes the element at index (0 or the last) into the result.
void TakeOut(RValue& result, RefCountedArray* rec, int32_t index) {
  if (rec == nullptr || rec->length == 0) return;
  RValue taken = rec->items[index];  // moved out: the result takes its reference
  // Zero for a pop, so nothing is moved; a shift moves all the remaining elements down by one.
  const int32_t rest = rec->length - index - 1;
  if (rest > 0)
    std::memmove(static_cast<void*>(&rec->items[index]), &rec->items[index + 1], sizeof(RValue) * static_cast<size_t>(rest));
  // Lowered without freeing the last slot: its bits now live either in the result or one place
  // lower, and freeing them would drop a reference still in use.
  rec->length -= 1;
  ResizeStore(rec, rec->length);
  // The old result is freed just before the plain assignment, which takes over the reference
  // without counting it again.
  RValue_Free(&result);
  result = taken;
}

}  // namespace

BUILTIN(F_ArrayPop) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  // The null test is needed here because the length is read before TakeOut can make its own.
  if (rec != nullptr) TakeOut(result, rec, rec->length - 1);
}
BUILTIN(F_ArrayShift) { TakeOut(result, ZRGetArray(args, 0, true), 0); }

BUILTIN(F_ArrayInsert) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  if (argc < 3) {
    ZRError("array_insert :: takes at least 3 arguments.");
    return;
  }
  const int32_t n = rec->length;
  // Kept in 64 bits so that the sums below cannot overflow. With 3 elements, -1 becomes 2, which
  // inserts before the last one, and -5 is limited to -3 and becomes 0.
  int64_t index = ZRGetInt32(args, 1);
  if (index < -static_cast<int64_t>(n)) index = -static_cast<int64_t>(n);
  if (index < 0) index += n;
  const int32_t k = argc - 2;
  // An index past the end lengthens the array up to it first: 3 elements, index 5 and two values
  // give 7, with indices 3 and 4 left as Array_Grow makes them.
  const int64_t newLength = (index > n ? index : n) + k;
  if (newLength > ARRAY_MAX_LENGTH) {
    ZRError("array_insert :: the array would be longer than %d elements", ARRAY_MAX_LENGTH);
    return;
  }
  // Growth comes before any move, so a failure leaves the elements where they were.
  if (!Array_Grow(rec, static_cast<int32_t>(newLength))) return;
  const int32_t at = static_cast<int32_t>(index);
  if (at < n) {
    std::memmove(static_cast<void*>(&rec->items[at + k]), &rec->items[at], sizeof(RValue) * static_cast<size_t>(n - at));
    // After the move these slots still hold the bits of elements that now live further up. They
    // are blanked without freeing, or Array_SetElement would release references the moved elements
    // own.
    ZeroValues(&rec->items[at], k);
  }
  // The first value, args[2], lands at the insert position and the others follow it in order.
  for (int i = argc - 1; i >= 2; --i) Array_SetElement(&args[0], &args[i], nullptr, at + i - 2);
}

BUILTIN(F_ArrayDelete) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  if (argc < 3) {
    ZRError("array_delete :: takes 3 arguments.");
    return;
  }
  const double index = ZRGetReal(args, 1);
  const double number = ZRGetReal(args, 2);
  int32_t start, count, step;
  if (!Array_Range(rec->length, index, number, &start, &count, &step)) return;
  // A backward range is turned into the same elements counted from the lowest: start 3 and count 2
  // give first 2, so elements 2 and 3 go.
  const int32_t first = step > 0 ? start : start - count + 1;
  if (count > rec->length - first) count = rec->length - first;
  // Freed before the tail moves down over them, while their references can still be reached.
  for (int32_t i = first; i < first + count; ++i) RValue_Free(&rec->items[i]);
  const int32_t tail = rec->length - first - count;
  if (tail > 0)
    std::memmove(static_cast<void*>(&rec->items[first]), &rec->items[first + count], sizeof(RValue) * static_cast<size_t>(tail));
  // The last slots now duplicate moved elements or hold freed ones, so they are blanked without
  // freeing. Deleting two at index 1 from five elements moves 3 and 4 to 1 and 2, then blanks 3
  // and 4.
  ZeroValues(&rec->items[rec->length - count], count);
  rec->length -= count;
  ResizeStore(rec, rec->length);
}

BUILTIN(F_ArrayCopy) {
  if (argc != 5) {
    ZRError("array_copy :: takes 5 arguments");
    return;
  }
  RefCountedArray* dest = ZRGetArray(args, 0, true);
  int32_t destIndex = ZRGetInt32(args, 1);
  RefCountedArray* src = ZRGetArray(args, 2, false);
  const double offset = ZRGetReal(args, 3);
  const double length = ZRGetReal(args, 4);
  if (dest == nullptr || src == nullptr) return;
  // A negative destination counts from the end and stops at 0: with 4 elements, -1 becomes 3 and
  // -9 becomes 0.
  if (destIndex < 0) destIndex = destIndex + dest->length > 0 ? destIndex + dest->length : 0;
  int32_t start, count, step;
  if (!Array_Range(src->length, offset, length, &start, &count, &step)) return;
  // The source elements are taken first, so that copying within one array
  // (and growth of the destination) never reads what was already overwritten.
  std::vector<RValue> taken(static_cast<size_t>(count));
  // With a negative length the step is -1, so the source is read backwards and arrives reversed:
  // start 3 and count 3 take elements 3, 2 and 1.
  for (int32_t k = 0; k < count; ++k) RValue_Copy(&taken[static_cast<size_t>(k)], &src->items[start + k * step]);
  // Frees the copies on both ways out, the normal end and the return on a destination that is too
  // large.
  struct Release {
    std::vector<RValue>* v;
    ~Release() {
      for (RValue& x : *v) RValue_Free(&x);
    }
  } release{&taken};
  // The highest index comes first, so the destination grows once. It also means an index over the
  // limit is found before anything has been written.
  for (int32_t k = count - 1; k >= 0; --k) {
    // Added in 64 bits, since a large destination index plus k could overflow an int32_t.
    const int64_t at = static_cast<int64_t>(destIndex) + k;
    if (at >= ARRAY_MAX_LENGTH) {
      ZRError("array_copy :: destination index %lld is beyond the largest array (%d elements)",
              static_cast<long long>(at), ARRAY_MAX_LENGTH);
      return;
    }
    Array_SetElement(&args[0], &taken[static_cast<size_t>(k)], nullptr, static_cast<int32_t>(at));
  }
}

BUILTIN(F_ArrayConcat) {
  if (argc < 2) {
    ZRError("array_concat :: needs at least 2 arguments to operate on");
    return;
  }
  // The records are gathered first so that the result can be made at its full size in one go.
  std::vector<RefCountedArray*> parts(static_cast<size_t>(argc));
  int64_t total = 0;
  for (int i = 0; i < argc; ++i) {
    parts[static_cast<size_t>(i)] = ZRGetArray(args, i, false);
    // An argument that yields no record adds nothing to the total and is skipped again when
    // copying, so the two passes agree.
    if (parts[static_cast<size_t>(i)]) total += parts[static_cast<size_t>(i)]->length;
  }
  if (total > ARRAY_MAX_LENGTH) {
    ZRError("array_concat :: the array would be longer than %d elements", ARRAY_MAX_LENGTH);
    return;
  }
  RefCountedArray* rec = SetNewArray(result, static_cast<int32_t>(total));
  GC_PushContainer(rec->holder);
  // Starts one past the last slot and is lowered before each copy, reaching 0 at the end. For [1,
  // 2] and [3], the 3 goes to index 2, then 2 to index 1 and 1 to index 0.
  int64_t at = total;
  for (int i = argc - 1; i >= 0; --i) {
    RefCountedArray* p = parts[static_cast<size_t>(i)];
    if (p == nullptr) continue;
    for (int32_t e = p->length - 1; e >= 0; --e) RValue_Copy(&rec->items[--at], &p->items[e]);
  }
  GC_PopContainers(1);
}

BUILTIN(F_ArrayEquals) {
  if (argc != 2) ZRError("array_equals :: takes 2 arguments");
  // Keeps the reads below from going past the arguments that were passed.
  if (argc < 2) return;
  RefCountedArray* a = ZRGetArray(args, 0, false);
  RefCountedArray* b = ZRGetArray(args, 1, false);
  // Array_Equals answers 0 for equal arrays, hence the comparison.
  SetBool(result, Array_Equals(a, b) == 0);
}

#undef BUILTIN

// The walks of Function_ArrayWalk.cpp.
#define WALK(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// These are declared with the same parameters as BUILTIN, so the table below can hold them beside
// the functions defined here.
WALK(F_ArrayCreateExt)
WALK(F_ArraySort)
WALK(F_ArrayShuffle)
WALK(F_ArrayShuffleExt)
WALK(F_ArrayReverse)
WALK(F_ArrayReverseExt)
WALK(F_ArrayContains)
WALK(F_ArrayContainsExt)
WALK(F_ArrayGetIndex)
WALK(F_ArrayFindIndex)
WALK(F_ArrayAny)
WALK(F_ArrayAll)
WALK(F_ArrayForeach)
WALK(F_ArrayReduce)
WALK(F_ArrayFilter)
WALK(F_ArrayFilterExt)
WALK(F_ArrayMap)
WALK(F_ArrayMapExt)
WALK(F_ArrayCopyWhile)
WALK(F_ArrayUnique)
WALK(F_ArrayUniqueExt)
WALK(F_ArrayUnion)
WALK(F_ArrayIntersection)
#undef WALK

const CoreLibEntry g_ArrayEntries[] = {
    CORELIB_ENTRY("array_length", F_ArrayLength, 1, 1),
    CORELIB_ENTRY("array_length_1d", F_ArrayLength, 1, 1),
    CORELIB_ENTRY("array_height_2d", F_ArrayHeight2d, 1, 1),
    CORELIB_ENTRY("array_length_2d", F_ArrayLength2d, 2, 2),
    CORELIB_ENTRY("array_create", F_ArrayCreate, -1, 0),
    CORELIB_ENTRY("array_copy", F_ArrayCopy, 5, 0),
    CORELIB_ENTRY("array_concat", F_ArrayConcat, -1, 0),
    CORELIB_ENTRY("array_equals", F_ArrayEquals, 2, 0),
    CORELIB_ENTRY("array_get", F_ArrayGet, 2, 2),
    CORELIB_ENTRY("array_set", F_ArraySet, 3, 1),
    CORELIB_ENTRY("array_set_pre", F_ArraySetPre, 3, 1),
    CORELIB_ENTRY("array_set_post", F_ArraySetPost, 3, 3),
    CORELIB_ENTRY("array_get_2D", F_ArrayGet2D, 2, 1),
    CORELIB_ENTRY("array_set_2D", F_ArraySet2D, 3, 0),
    CORELIB_ENTRY("array_set_2D_pre", F_ArraySet2DPre, 3, 0),
    CORELIB_ENTRY("array_set_2D_post", F_ArraySet2DPost, 3, 0),
    CORELIB_ENTRY("array_first", F_ArrayFirst, 1, 1),
    CORELIB_ENTRY("array_last", F_ArrayLast, 1, 1),
    CORELIB_ENTRY("array_push", F_ArrayPush, -1, 1),
    CORELIB_ENTRY("array_pop", F_ArrayPop, 1, 1),
    CORELIB_ENTRY("array_shift", F_ArrayShift, 1, 1),
    CORELIB_ENTRY("array_insert", F_ArrayInsert, -1, 1),
    CORELIB_ENTRY("array_delete", F_ArrayDelete, 3, 3),
    CORELIB_ENTRY("array_resize", F_ArrayResize, 2, 2),
    CORELIB_ENTRY("array_create_ext", F_ArrayCreateExt, 2, 2),
    CORELIB_ENTRY("array_sort", F_ArraySort, 2, 1),
    CORELIB_ENTRY("array_shuffle", F_ArrayShuffle, -1, 1),
    CORELIB_ENTRY("array_shuffle_ext", F_ArrayShuffleExt, -1, 1),
    CORELIB_ENTRY("array_reverse", F_ArrayReverse, -1, 1),
    CORELIB_ENTRY("array_reverse_ext", F_ArrayReverseExt, -1, 1),
    CORELIB_ENTRY("array_contains", F_ArrayContains, -1, 1),
    CORELIB_ENTRY("array_contains_ext", F_ArrayContainsExt, -1, 1),
    CORELIB_ENTRY("array_get_index", F_ArrayGetIndex, -1, 1),
    CORELIB_ENTRY("array_find_index", F_ArrayFindIndex, -1, 2),
    CORELIB_ENTRY("array_any", F_ArrayAny, -1, 2),
    CORELIB_ENTRY("array_all", F_ArrayAll, -1, 2),
    CORELIB_ENTRY("array_foreach", F_ArrayForeach, -1, 2),
    CORELIB_ENTRY("array_reduce", F_ArrayReduce, -1, 2),
    CORELIB_ENTRY("array_filter", F_ArrayFilter, -1, 2),
    CORELIB_ENTRY("array_filter_ext", F_ArrayFilterExt, -1, 2),
    CORELIB_ENTRY("array_map", F_ArrayMap, -1, 0),
    CORELIB_ENTRY("array_map_ext", F_ArrayMapExt, -1, 2),
    CORELIB_ENTRY("array_copy_while", F_ArrayCopyWhile, -1, 2),
    CORELIB_ENTRY("array_unique", F_ArrayUnique, -1, 1),
    CORELIB_ENTRY("array_unique_ext", F_ArrayUniqueExt, -1, 1),
    CORELIB_ENTRY("array_union", F_ArrayUnion, -1, 0),
    CORELIB_ENTRY("array_intersection", F_ArrayIntersection, -1, 0),
    CORELIB_ENTRY("@@array_set_owner@@", F_ArraySetOwner, 1, 1),
};
// Worked out from the table itself, so a new entry is counted without a change here. Two script
// names may share a handler, as array_length and array_length_1d do.
const size_t g_ArrayEntryCount = sizeof(g_ArrayEntries) / sizeof(g_ArrayEntries[0]);
