// Array walks with script functions, searches, reversing, sorting, shuffling
// and set operations.
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Array.h"
#include "DU_Vodire/Files/Function/Function_ArrayWalk.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Platform/ValueOps.h"

using namespace corelib;

// Gives the built-ins below one shared signature. A function that returns early leaves result as
// the caller passed it, so the checks at the top of each body decide whether a value is produced
// at all.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// A value released when leaving the scope.
struct Local {
  // Holds a valid value at all times, undefined at first, so the destructor can release it on
  // every way out, including an exception thrown by a script call.
  RValue v;
  Local() { RValue_SetUndefined(&v); }
  // Takes its own copy of src, so the value stays usable after the array slot or variable it came
  // from has been overwritten.
  explicit Local(const RValue* src) { RValue_Copy(&v, src); }
  ~Local() { RValue_Free(&v); }
  // Copying is forbidden because two Locals holding the same bits would both release the same
  // value.
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;
};

// Overwrites v without releasing what it held, so it is meant for fresh storage. The callers use
// it for index arguments and never free them, since a plain number owns nothing.
inline void NumberValue(RValue* v, double d) {
  v->v64 = 0;
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Stores a copy of value into element i of a record (barrier through the
// container stack); the old element is released.
void StoreInto(RefCountedArray* rec, int32_t i, const RValue* value) {
  // The copy is made before the old element is released, so value may be that element itself or
  // something only it keeps alive. The index is not checked here: callers must make sure that i is
  // below the current length.
  RValue copy;
  GC_PushContainer(rec->holder);
  RValue_Copy(&copy, value);
  GC_PopContainers(1);
  RValue_Free(&rec->items[i]);
  // A plain assignment hands the copy's ownership to the slot, so the copy must not be freed
  // afterwards.
  rec->items[i] = copy;
}

// The range of arguments offsetArg and offsetArg + 1 over the record.
bool ReadRange(RValue* args, int argc, int offsetArg, RefCountedArray* rec, int32_t* start, int32_t* count,
               int32_t* step) {
  const int32_t n = rec ? rec->length : 0;
  const double offset = argc > offsetArg ? ZRGetReal(args, offsetArg) : 0.0;
  // A missing length defaults to the whole array and Array_Range clips it: with 5 elements and
  // offset 3, a length of 5 becomes a count of 2, covering indices 3 and 4.
  const double length = argc > offsetArg + 1 ? ZRGetReal(args, offsetArg + 1) : static_cast<double>(n);
  return Array_Range(n, offset, length, start, count, step);
}

// The function argument as an owned callable value; false when there is none.
bool ReadFunction(RValue* args, int index, CInstance* self, CInstance* other, Local* out) {
  RValue* fn = ZRGetCallable(args, index, self, other);
  if (fn == nullptr) return false;
  // The caller's Local takes a copy of its own, so the callable survives even if the script
  // replaces the argument's source during the walk.
  RValue_Free(&out->v);
  RValue_Copy(&out->v, fn);
  return true;
}

// Calls fn with copies of the arguments; result receives the return value.
void Invoke(CInstance* self, CInstance* other, const RValue* fn, RValue* result, std::initializer_list<const RValue*> in) {
  // Room for three arguments, the most a caller here passes (array_reduce: accumulator, element,
  // index). A longer list would run past both arrays, so enlarge them before adding a fourth.
  RValue copies[3];
  RValue* ptrs[3];
  int n = 0;
  for (const RValue* a : in) {
    RValue_Copy(&copies[n], a);
    ptrs[n] = &copies[n];
    ++n;
  }
  // Releases the argument copies in a destructor, so they are freed both after a normal return and
  // when the called function throws. Only the n filled slots are touched.
  struct Release {
    RValue* c;
    int n;
    ~Release() {
      for (int i = 0; i < n; ++i) RValue_Free(&c[i]);
    }
  } release{copies, n};
  CallValue(self, other, fn, result, n, ptrs);
}

// The element at index i in its current state (null when a callback shortened the array).
inline const RValue* ElementAt(RefCountedArray* rec, int32_t i) {
  // The length is read again at each call, because a callback may have shortened the array since
  // the range was computed. The pointer is good only until the array next changes, which is why
  // the walks copy the element before calling a script.
  return (rec != nullptr && i >= 0 && i < rec->length) ? &rec->items[i] : nullptr;
}

// Calls a predicate on (element, index).
bool Predicate(CInstance* self, CInstance* other, const RValue* fn, const RValue* element, int32_t index) {
  RValue idx;
  NumberValue(&idx, index);
  Local ret;
  Local elem(element);  // the call may change the array under the element
  Invoke(self, other, fn, &ret.v, {&elem.v, &idx});
  return RValue_AsBool(&ret.v);
}

// The common shape of the predicate walks: visits until stop() says so.
template <typename Visit>
void Walk(RefCountedArray* rec, int32_t start, int32_t count, int32_t step, Visit&& visit) {
  // The count is fixed before the first visit, so elements that a callback appends do not lengthen
  // the walk, while shortening the array ends it at the first index that no longer exists. The
  // visitor gets the array index i and the visit number k: for start 3 and step -1 these run 3, 2,
  // 1 and 0, 1, 2.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = start + k * step;
    const RValue* e = ElementAt(rec, i);
    if (e == nullptr) break;
    if (!visit(e, i, k)) break;
  }
}

// ---------------------------------------------------------------- sorting

struct SortContext {
  // A bitwise copy that owns no reference: the Local in F_ArraySort keeps the callable alive for
  // as long as the context is on the stack.
  RValue function;
  CInstance* self;
  CInstance* other;
};
std::vector<SortContext>& SortContexts() {
  // A stack and not a single slot, because a comparator may itself sort with another function. The
  // inner sort pushes its own context, and popping it brings the outer one back.
  static std::vector<SortContext> stack;
  return stack;
}

// Sorts the record's values in place with a comparator that runs no script:
// on an error thrown from the comparison the original order is put back.
template <typename Cmp>
void SortInPlace(RefCountedArray* rec, Cmp cmp) {
  const int32_t n = rec->length;
  if (n < 2) return;
  // A bitwise snapshot without extra references. It only records the order, so its entries must
  // never be released.
  std::vector<RValue> snapshot(rec->items, rec->items + n);
  try {
    MergeSort(rec->items, static_cast<size_t>(n), cmp);
  } catch (...) {
    // An interrupted merge may leave one element in two slots and another in none. Copying the raw
    // bits back puts every value in exactly one slot again, so no reference count needs to change.
    std::memcpy(static_cast<void*>(rec->items), snapshot.data(), sizeof(RValue) * static_cast<size_t>(n));
    throw;
  }
}

bool AllNumbers(const RefCountedArray* rec) {
  if (rec->length == 0) return true;
  // Equal flags are required as well as equal kinds, because SortNumbers moves only the doubles
  // and leaves kind and flags where they are. The test for length 0 above keeps this read inside
  // the array.
  const uint32_t flags = rec->items[0].flags;
  for (int32_t i = 0; i < rec->length; ++i)
    if (rec->items[i].kind != VALUE_REAL || rec->items[i].flags != flags) return false;
  return true;
}

// Sorts an array of numbers by their doubles alone (8-byte moves), with the
// same rule and the same stable merge as the general path, so the order is the
// one the general path gives. Every element is a number with the same flags.
void SortNumbers(RefCountedArray* rec, bool ascending) {
  const int32_t n = rec->length;
  if (n < 2) return;
  std::vector<double> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = rec->items[i].val;
  // Read once, so that every comparison of one sort uses the same tolerance.
  const double eps = g_MathEpsilon;
  if (ascending)
    MergeSort(keys.data(), keys.size(), [eps](double a, double b) { return Compare_Numbers(a, b, eps); });
  else
    MergeSort(keys.data(), keys.size(), [eps](double a, double b) { return -Compare_Numbers(a, b, eps); });
  // Only val is written back. That is enough because AllNumbers has established that kind and
  // flags are the same in every slot.
  for (int32_t i = 0; i < n; ++i) rec->items[i].val = keys[static_cast<size_t>(i)];
}

// Sorts copies of the elements with the script comparator (which may change
// the array while it runs) and writes them back into what the array is then.
void SortWithFunction(RefCountedArray* rec) {
  const int32_t n = rec->length;
  if (n < 2) return;
  // The merge works on separate copies because the script may resize or rewrite the array in the
  // middle of a comparison, which would pull the storage away from a sort running in place.
  std::vector<RValue> copies(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], &rec->items[i]);
  struct Release {
    std::vector<RValue>* v;
    ~Release() {
      for (RValue& x : *v) RValue_Free(&x);
    }
  } release{&copies};
  MergeSort(copies.data(), copies.size(),
            [](const RValue& a, const RValue& b) { return ArraySort_CompareByFunction(&a, &b); });
  // Writes back no more than still fits: if the comparator cut an array of 4 down to 2, only the
  // first two sorted values are stored. If the array grew, the elements from index n on stay as
  // they are.
  const int32_t now = rec->length < n ? rec->length : n;
  for (int32_t i = 0; i < now; ++i) StoreInto(rec, i, &copies[static_cast<size_t>(i)]);
}

// Performs eight random swaps per element inside the block that begins at first; a block of 10
// gets 80. The counter is 64-bit because 8 * count exceeds 32 bits from a count of 268435456 on.
// The swaps move raw values within one array, so nothing is copied or released.
void Shuffle(RefCountedArray* rec, int32_t first, int32_t count) {
  for (int64_t s = 0; s < 8LL * count; ++s) {
    const uint32_t i = Random_Int(count);
    const uint32_t j = Random_Int(count);
    RValue t = rec->items[first + i];
    rec->items[first + i] = rec->items[first + j];
    rec->items[first + j] = t;
  }
}

// The first index of a range's block (the backward range as the block ending at start).
inline int32_t BlockFirst(int32_t start, int32_t count, int32_t step) { return step > 0 ? start : start - count + 1; }

}  // namespace

int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b) {
  return RValue_Compare(a, b, g_MathEpsilon, false);
}
// Negates the ascending result instead of reversing a sorted array. Ties stay 0, so with a stable
// merge equal elements keep their original order in both directions.
int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b) {
  return -RValue_Compare(a, b, g_MathEpsilon, false);
}
int32_t ArraySort_CompareByFunction(const RValue* a, const RValue* b) {
  std::vector<SortContext>& stack = SortContexts();
  if (stack.empty()) return 0;
  // The context is copied out of the vector, because a nested sort started by the script may push
  // and so reallocate the storage that a reference would point into.
  const SortContext ctx = stack.back();
  Local ret;
  Invoke(ctx.self, ctx.other, &ctx.function, &ret.v, {a, b});
  // Only the converted integer reaches the merge: negative puts a first, positive puts b first,
  // and 0 leaves the two in their existing order.
  return RValue_AsInt32(&ret.v);
}

// Counts the script sorts now in progress, nested ones included. Sorts chosen by a boolean push no
// context and do not show up here.
int32_t ArraySort_ContextDepth() { return static_cast<int32_t>(SortContexts().size()); }

BUILTIN(F_ArraySort) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr || argc < 2) return;
  // Only a real boolean selects the built-in order. Any other kind, a plain number included, is
  // treated as a comparator function.
  if (RValue_Kind(args[1]) == VALUE_BOOL) {
    const bool ascending = ZRGetBool(args, 1);
    // The shortcut bypasses RValue_Compare, so it is taken only while the comparison pointer is
    // still the core function; with another one installed, the general path is used.
    if (g_pRValueCompare == &RValue_CompareCore && AllNumbers(rec)) {
      // Only numbers: the same rule, without the dispatch on kinds.
      SortNumbers(rec, ascending);
      return;
    }
    if (ascending)
      SortInPlace(rec, [](const RValue& a, const RValue& b) { return ArraySort_CompareAscending(&a, &b); });
    else
      SortInPlace(rec, [](const RValue& a, const RValue& b) { return ArraySort_CompareDescending(&a, &b); });
    return;
  }
  Local fn;
  if (!ReadFunction(args, 1, self, other, &fn)) return;
  // The declaration order matters here: locals are destroyed in reverse, so the context is popped
  // before fn releases the callable that the context refers to.
  SortContexts().push_back({fn.v, self, other});
  struct Pop {
    ~Pop() { SortContexts().pop_back(); }
  } pop;
  // Keep the array record alive whatever the comparator does to its variable.
  Local keep(&args[0]);
  SortWithFunction(rec);
}

// ---------------------------------------------------------------- walks

BUILTIN(F_ArrayCreateExt) {
  const int32_t size = ZRGetInt32(args, 0);
  Local fn;
  if (!ReadFunction(args, 1, self, other, &fn)) return;
  RefCountedArray* rec = SetNewArray(result, size > 0 ? size : 0);
  // A second reference to the new array, so the record outlives the callbacks even if result is
  // changed meanwhile.
  Local keep(&result);
  for (int32_t i = 0; i < size && i < rec->length; ++i) {
    RValue idx;
    NumberValue(&idx, i);
    Local ret;
    Invoke(self, other, &fn.v, &ret.v, {&idx});
    // Each return value is stored at once, so a callback for index 3 runs when slots 0 to 2 are
    // already filled and the later ones still hold their initial value.
    StoreInto(rec, i, &ret.v);
  }
}

BUILTIN(F_ArrayForeach) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return;
  int32_t start, count, step;
  if (!ReadRange(args, argc, 2, rec, &start, &count, &step)) return;
  Walk(rec, start, count, step, [&](const RValue* e, int32_t i, int32_t) {
    RValue idx;
    NumberValue(&idx, i);
    Local elem(e);
    Local ret;
    Invoke(self, other, &fn.v, &ret.v, {&elem.v, &idx});
    // none
    return true;
  });
}

namespace {

// array_find_index, array_any and array_all: the index of the first element
// whose predicate is `wanted`, or -1.
int32_t FirstWhere(CInstance* self, CInstance* other, int argc, RValue* args, bool wanted, bool* hadRange) {
  *hadRange = false;
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return -1;
  int32_t start, count, step;
  if (!ReadRange(args, argc, 2, rec, &start, &count, &step)) return -1;
  *hadRange = true;
  // Stays at -1 when no visited element matches. For a backward range the first match is the one
  // with the highest index, and the result is an array index, not a visit number.
  int32_t found = -1;
  Walk(rec, start, count, step, [&](const RValue* e, int32_t i, int32_t) {
    if (Predicate(self, other, &fn.v, e, i) == wanted) {
      found = i;
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

BUILTIN(F_ArrayFindIndex) {
  bool had;
  SetReal(result, FirstWhere(self, other, argc, args, true, &had));
}
BUILTIN(F_ArrayAny) {
  bool had;
  SetBool(result, FirstWhere(self, other, argc, args, true, &had) >= 0);
}
BUILTIN(F_ArrayAll) {
  bool had;
  // Looks for the first element whose predicate is false, so finding none means that all passed.
  // For [1, -2, 3] and "greater than 0" the search returns 1 and the result is false; an empty
  // range gives -1 and so true.
  SetBool(result, FirstWhere(self, other, argc, args, false, &had) < 0);
}

BUILTIN(F_ArrayReduce) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return;
  const bool hasInitial = argc >= 3;
  int32_t start, count, step;
  // Argument 2 is the initial value, so an offset and length can only follow from argument 3.
  // Without an initial value the whole array is used.
  const bool any = hasInitial ? ReadRange(args, argc, 3, rec, &start, &count, &step)
                              : Array_Range(rec->length, 0, rec->length, &start, &count, &step);
  Local acc;
  int32_t k0 = 0;
  if (hasInitial) {
    RValue_Free(&acc.v);
    RValue_Copy(&acc.v, &args[2]);
  } else {
    if (!any) {
      ZRError("array_reduce :: called with both empty array and no initial value");
      return;
    }
    RValue_Free(&acc.v);
    // The first element becomes the accumulator and the walk starts at the second. Summing [1, 2,
    // 3] calls the function with (1, 2, 1) and (3, 3, 2) and ends with 6.
    RValue_Copy(&acc.v, &rec->items[start]);
    k0 = 1;
  }
  // With an initial value and an empty range the loop is skipped and the initial value itself
  // becomes the result.
  for (int32_t k = k0; any && k < count; ++k) {
    const int32_t i = start + k * step;
    const RValue* e = ElementAt(rec, i);
    if (e == nullptr) break;
    Local elem(e);
    RValue idx;
    NumberValue(&idx, i);
    Local ret;
    Invoke(self, other, &fn.v, &ret.v, {&acc.v, &elem.v, &idx});
    RValue_Free(&acc.v);
    // Moves the return value into the accumulator without a copy. Setting ret to undefined
    // afterwards is essential, or its destructor would release the value that acc now owns.
    acc.v = ret.v;
    RValue_SetUndefined(&ret.v);
  }
  SetCopy(result, &acc.v);
}

namespace {

// array_filter (0), array_copy_while (1), array_map (2) into a new array.
void WalkIntoNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, int mode) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return;
  int32_t start, count, step;
  // The return value is not tested: an empty range has to arrive as a count of 0, which then gives
  // an empty result array.
  ReadRange(args, argc, 2, rec, &start, &count, &step);
  // Sized for the largest possible result, since each visit writes at most one element. Filtering
  // [1, 2, 3, 4] for values above 2 starts with 4 slots, fills two of them and is cut to [3, 4] at
  // the end.
  RefCountedArray* out = SetNewArray(result, count);
  Local keep(&result);
  int32_t written = 0;
  Walk(rec, start, count, step, [&](const RValue* e, int32_t i, int32_t) {
    Local elem(e);
    if (mode == 2) {
      RValue idx;
      NumberValue(&idx, i);
      Local ret;
      Invoke(self, other, &fn.v, &ret.v, {&elem.v, &idx});
      StoreInto(out, written++, &ret.v);
      return true;
    }
    const bool keepIt = Predicate(self, other, &fn.v, &elem.v, i);
    if (keepIt) StoreInto(out, written++, &elem.v);
    // Filtering always goes on to the next element, while mode 1 stops at the first one the
    // predicate refuses.
    return keepIt || mode == 0;
  });
  // Also trims a mapped result when the walk ended early because a callback shortened the source.
  Array_SetLength(out, written);
}

}  // namespace

BUILTIN(F_ArrayFilter) { WalkIntoNew(result, self, other, argc, args, 0); }
BUILTIN(F_ArrayCopyWhile) { WalkIntoNew(result, self, other, argc, args, 1); }
BUILTIN(F_ArrayMap) {
  if (argc < 2) {
    ZRError("array_map : requires at least 2 arguments");
    return;
  }
  WalkIntoNew(result, self, other, argc, args, 2);
}

BUILTIN(F_ArrayFilterExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return;
  int32_t start, count, step;
  ReadRange(args, argc, 2, rec, &start, &count, &step);
  // Holds the record while the predicate runs, as the script may assign something else to the
  // variable that refers to it.
  Local keep(&args[0]);
  int32_t kept = 0;
  Walk(rec, start, count, step, [&](const RValue* e, int32_t i, int32_t) {
    Local elem(e);
    if (Predicate(self, other, &fn.v, &elem.v, i)) {
      // Kept elements are packed towards the start in walking direction. kept never exceeds the
      // number of earlier visits, so a write never lands on an element still to be visited. [5, 1,
      // 6, 2] filtered for values above 4 becomes [5, 6, 6, 2] and returns 2: the length stays the
      // same, and the caller uses the count.
      const int32_t at = start + kept * step;
      if (at >= 0 && at < rec->length) StoreInto(rec, at, &elem.v);
      ++kept;
    }
    return true;
  });
  SetReal(result, kept);
}

BUILTIN(F_ArrayMapExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  Local fn;
  if (rec == nullptr || !ReadFunction(args, 1, self, other, &fn)) return;
  int32_t start, count, step;
  ReadRange(args, argc, 2, rec, &start, &count, &step);
  Local keep(&args[0]);
  Walk(rec, start, count, step, [&](const RValue* e, int32_t i, int32_t) {
    Local elem(e);
    RValue idx;
    NumberValue(&idx, i);
    Local ret;
    Invoke(self, other, &fn.v, &ret.v, {&elem.v, &idx});
    // The length is checked again because the callback may have shortened the array after the walk
    // looked up the element.
    if (i < rec->length) StoreInto(rec, i, &ret.v);
    return true;
  });
  SetReal(result, count);
}

// ---------------------------------------------------------------- searches

namespace {

// Indexes the record without checks, so start, count and step must come from Array_Range for this
// same array. Numbers match within the epsilon. The direction picks the match: in [7, 3, 7],
// searching for 7 with offset -1 and length -3 returns 2, and a forward search returns 0.
int32_t IndexOf(RefCountedArray* rec, const RValue* value, int32_t start, int32_t count, int32_t step) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = start + k * step;
    if (RValue_Compare(&rec->items[i], value, g_MathEpsilon, false) == 0) return i;
  }
  return -1;
}

}  // namespace

BUILTIN(F_ArrayContains) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr || argc < 2) return;
  int32_t start, count, step;
  ReadRange(args, argc, 2, rec, &start, &count, &step);
  SetBool(result, IndexOf(rec, &args[1], start, count, step) >= 0);
}

BUILTIN(F_ArrayGetIndex) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr || argc < 2) return;
  int32_t start, count, step;
  ReadRange(args, argc, 2, rec, &start, &count, &step);
  SetReal(result, IndexOf(rec, &args[1], start, count, step));
}

BUILTIN(F_ArrayContainsExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  RefCountedArray* values = argc > 1 ? ZRGetArray(args, 1, false) : nullptr;
  if (rec == nullptr) return;
  const int32_t nv = values ? values->length : 0;
  // With no values to look for the answer is true, whatever the array holds and whichever mode is
  // asked for.
  if (nv == 0) {
    SetBool(result, true);
    return;
  }
  const bool all = argc >= 3 ? ZRGetBool(args, 2) : false;
  const double offset = argc >= 4 ? ZRGetReal(args, 3) : 0.0;
  const double length = argc >= 5 ? ZRGetReal(args, 4) : static_cast<double>(rec->length);
  int32_t start, count, step;
  Array_Range(rec->length, offset, length, &start, &count, &step);
  int32_t matches = 0;
  for (int32_t k = 0; k < count; ++k) {
    const RValue* e = &rec->items[start + k * step];
    bool equal = false;
    // Stops at the first equal value, so one element adds at most one match even if the list of
    // values repeats itself.
    for (int32_t v = 0; v < nv && !equal; ++v) equal = RValue_Compare(e, &values->items[v], g_MathEpsilon, false) == 0;
    if (equal) {
      // In "any" mode a single hit settles the answer. Reaching the end of the loop in this mode
      // therefore means that nothing matched, and the result is false.
      if (!all) {
        SetBool(result, true);
        return;
      }
      ++matches;
    }
  }
  SetBool(result, all && matches == nv);
}

// ---------------------------------------------------------------- reversing and shuffling

BUILTIN(F_ArrayReverse) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr) return;
  int32_t start, count, step;
  ReadRange(args, argc, 1, rec, &start, &count, &step);
  RefCountedArray* out = SetNewArray(result, count);
  // Reverses the visiting order, not the index order. For [1, 2, 3, 4, 5] with offset -1 and
  // length -3 the walk reads 5, 4, 3 and fills the slots from the back, giving [3, 4, 5].
  for (int32_t k = 0; k < count; ++k) StoreInto(out, count - 1 - k, &rec->items[start + k * step]);
}

BUILTIN(F_ArrayReverseExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  int32_t start, count, step;
  ReadRange(args, argc, 1, rec, &start, &count, &step);
  // Swaps pairs from both ends inwards, so an odd count leaves its middle element in place. The
  // values only change slots within the same array, so raw swaps suffice and no reference is taken
  // or released.
  for (int32_t i = 0; i < count / 2; ++i) {
    RValue& a = rec->items[start + i * step];
    RValue& b = rec->items[start + (count - 1 - i) * step];
    const RValue t = a;
    a = b;
    b = t;
  }
  SetReal(result, count);
}

BUILTIN(F_ArrayShuffle) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr) return;
  int32_t start, count, step;
  ReadRange(args, argc, 1, rec, &start, &count, &step);
  // Direction means nothing to a shuffle, so a backward range is turned into a plain block: start
  // 3, count 3 and step -1 cover indices 3, 2, 1, a block whose first index is 1. The copy holds
  // just that block, hence the shuffle from 0.
  RefCountedArray* copy = Array_Duplicate(rec, g_CurrentArrayOwner, BlockFirst(start, count, step), count);
  RValue_Free(&result);
  RValue_SetArray(&result, copy);
  if (count > 0) Shuffle(copy, 0, count);
}

BUILTIN(F_ArrayShuffleExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  int32_t start, count, step;
  if (!ReadRange(args, argc, 1, rec, &start, &count, &step)) return;
  Shuffle(rec, BlockFirst(start, count, step), count);
}

// ---------------------------------------------------------------- set operations

namespace {

// The set operations treat two values as equal when their keys are equal. They do not call
// RValue_Compare, unlike the searches above.
inline int64_t KeyOf(const RValue* v) { return RValue_AsHash(v); }

// The unique elements of a range, in visiting order (copies are not taken:
// pointers into the record, valid until it changes).
std::vector<const RValue*> UniqueOf(RefCountedArray* rec, int32_t start, int32_t count, int32_t step) {
  std::unordered_set<int64_t> seen;
  std::vector<const RValue*> out;
  for (int32_t k = 0; k < count; ++k) {
    const RValue* e = &rec->items[start + k * step];
    // insert reports true only for a key not met before, so the first occurrence in walking
    // direction is the one kept.
    if (seen.insert(KeyOf(e)).second) out.push_back(e);
  }
  return out;
}

}  // namespace

BUILTIN(F_ArrayUnique) {
  RefCountedArray* rec = ZRGetArray(args, 0, false);
  if (rec == nullptr) return;
  int32_t start, count, step;
  ReadRange(args, argc, 1, rec, &start, &count, &step);
  const std::vector<const RValue*> unique = UniqueOf(rec, start, count, step);
  RefCountedArray* out = SetNewArray(result, static_cast<int32_t>(unique.size()));
  for (size_t i = 0; i < unique.size(); ++i) StoreInto(out, static_cast<int32_t>(i), unique[i]);
}

BUILTIN(F_ArrayUniqueExt) {
  RefCountedArray* rec = ZRGetArray(args, 0, true);
  if (rec == nullptr) return;
  int32_t start, count, step;
  ReadRange(args, argc, 1, rec, &start, &count, &step);
  const std::vector<const RValue*> unique = UniqueOf(rec, start, count, step);
  std::vector<RValue> copies(unique.size());
  for (size_t i = 0; i < unique.size(); ++i) RValue_Copy(&copies[i], unique[i]);
  for (size_t i = 0; i < copies.size(); ++i) {
    // Written from the start of the range in walking direction; slots behind the unique values
    // keep their old contents. [1, 1, 2] becomes [1, 2, 2] and the result is 2. StoreInto takes
    // its own copy, so the temporary one is released right after.
    StoreInto(rec, start + static_cast<int32_t>(i) * step, &copies[i]);
    RValue_Free(&copies[i]);
  }
  SetReal(result, static_cast<double>(unique.size()));
}

BUILTIN(F_ArrayUnion) {
  if (argc < 2) {
    ZRError("array_union :: needs at least 2 arguments to operate on");
    return;
  }
  std::unordered_set<int64_t> seen;
  // Pointers into the argument arrays, so none of those arrays may change until the values have
  // been stored in the new one.
  std::vector<const RValue*> kept;
  for (int a = 0; a < argc; ++a) {
    RefCountedArray* rec = ZRGetArray(args, a, false);
    if (rec == nullptr) continue;
    for (int32_t i = 0; i < rec->length; ++i)
      if (seen.insert(KeyOf(&rec->items[i])).second) kept.push_back(&rec->items[i]);
  }
  RefCountedArray* out = SetNewArray(result, static_cast<int32_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) StoreInto(out, static_cast<int32_t>(i), kept[i]);
}

BUILTIN(F_ArrayIntersection) {
  if (argc < 2) {
    ZRError("array_intersection :: needs at least 2 arguments to operate on");
    return;
  }
  std::vector<RefCountedArray*> arrays(static_cast<size_t>(argc));
  for (int a = 0; a < argc; ++a) arrays[static_cast<size_t>(a)] = ZRGetArray(args, a, false);
  std::unordered_map<int64_t, int64_t> counter;
  // The count a key must reach: one for each array after the first.
  const int64_t k = argc - 1;
  for (int m = 1; m < argc; ++m) {
    RefCountedArray* rec = arrays[static_cast<size_t>(m)];
    if (rec == nullptr) continue;
    for (int32_t i = 0; i < rec->length; ++i) {
      const int64_t key = KeyOf(&rec->items[i]);
      if (m == 1) {
        counter[key] = 1;
      } else {
        auto it = counter.find(key);
        const int64_t c = it == counter.end() ? 0 : it->second;
        // A key moves up only if it was present in all earlier arrays of the chain, and only once
        // per array. For [1, 2], [2, 3] and [2, 2], key 2 gets 1 from the second array and 2 from
        // the first 2 of the third; the repeated 2 then finds 2 instead of 1 and changes nothing.
        // An argument that yields no array leaves a gap that no key can pass, so the intersection
        // is empty.
        if (c == m - 1) counter[key] = m;
      }
    }
  }
  std::vector<const RValue*> kept;
  if (RefCountedArray* first = arrays[0]) {
    for (int32_t i = 0; i < first->length; ++i) {
      auto it = counter.find(KeyOf(&first->items[i]));
      if (it != counter.end() && it->second == k) {
        kept.push_back(&first->items[i]);
        // Marks the key as used, so a value repeated in the first array enters the result once.
        // The result keeps the order of the first array.
        it->second = -1;
      }
    }
  }
  RefCountedArray* out = SetNewArray(result, static_cast<int32_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) StoreInto(out, static_cast<int32_t>(i), kept[i]);
}

#undef BUILTIN
