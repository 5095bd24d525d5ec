// Array built-ins: creation, range rules, element access, growth, copying,
// comparison, walks with functions, sorting (also with hostile comparators),
// shuffling and set operations.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "DU_Vodire/Files/Function/Function_Array.h"
#include "DU_Vodire/Files/Function/Function_ArrayWalk.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

// Searches the array entry table directly, so these built-ins need not be registered first. An
// unknown name is recorded as a test failure and gives null.
TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_ArrayEntryCount; ++i)
    if (std::string(g_ArrayEntries[i].name) == name) return g_ArrayEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

Val C(const char* name, std::vector<Val> args) { return Call(Find(name), std::move(args)); }
double R(const char* name, std::vector<Val> args) { return C(name, std::move(args)).Real(); }
std::vector<double> V(std::initializer_list<double> d) { return std::vector<double>(d); }
// Appends by writing at the current length, so each write grows the array by one element.
Val NA(std::initializer_list<double> d) {
  Val a = A({});
  for (double x : d) {
    Val n = N(x);
    Array_SetElement(&a.v, &n.v, nullptr, a.v.pRefArray->length);
  }
  return a;
}

class Arrays : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    Compare_Install();
  }
  // Registers a callback built-in and gives its index as a number value.
  Val Fn(TBuiltinFunction f) {
    // The new entry is the last in the table, so its index is the count minus one, read right
    // after adding. Several callbacks may share the name, since they are reached by index only.
    Function_Add("test_callback", f, -1, false);
    return N(Function_Count() - 1);
  }
};

// Each row gives the array length, offset and length, then the indices expected in visiting order.
// With 3 elements, offset 10 is pulled back to index 2; offset -1 also means index 2, and length
// -2 walks down over 2 and 1. With 4 elements, offset -10 becomes 0, and 1.9 is cut to 1 for both
// offset and length.
TEST_F(Arrays, RangeRule) {
  struct Case {
    int32_t n;
    double offset, length;
    std::vector<int32_t> visited;
  } cases[] = {
      {3, 10, 3, {2}},          {3, -1, -2, {2, 1}},      {4, 0, 4, {0, 1, 2, 3}}, {4, 1, 2, {1, 2}},
      {4, -10, 2, {0, 1}},      {4, 2, -10, {2, 1, 0}},   {4, 1.9, 1.9, {1}},      {0, 0, 5, {}},
      {4, 0, 0, {}},            {4, 3, 100, {3}},
  };
  for (const Case& c : cases) {
    int32_t start, count, step;
    const bool any = Array_Range(c.n, c.offset, c.length, &start, &count, &step);
    std::vector<int32_t> got;
    // Rebuilds the walk from its three outputs; step is negative for a downward walk, so {4, 2,
    // -10} gives 2, 1, 0.
    for (int32_t k = 0; k < count; ++k) got.push_back(start + k * step);
    EXPECT_EQ(got, c.visited) << c.n << " " << c.offset << " " << c.length;
    // The return value has to agree with the count: false exactly when there is nothing to visit.
    EXPECT_EQ(any, !c.visited.empty());
  }
}

TEST_F(Arrays, CreateResizeAndLengths) {
  EXPECT_EQ(Numbers(C("array_create", {N(3)})), V({0, 0, 0}));
  EXPECT_EQ(Length(C("array_create", {N(0)})), 0);
  // A negative size counts as 0, and so does a missing one; array_resize below treats -3 the same
  // way.
  EXPECT_EQ(Length(C("array_create", {N(-2)})), 0);
  EXPECT_EQ(Length(C("array_create", {})), 0);
  EXPECT_EQ(Texts(C("array_create", {N(2), S("x")})), (std::vector<std::string>{"x", "x"}));
  Val a = NA({1});
  C("array_resize", {a, N(4)});
  EXPECT_EQ(Numbers(a), V({1, 0, 0, 0}));
  C("array_resize", {a, N(-3)});
  EXPECT_EQ(Length(a), 0);
  EXPECT_EQ(R("array_length", {S("text")}), 0);
  EXPECT_EQ(R("array_length_1d", {NA({1, 2})}), 2);
  EXPECT_EQ(R("array_height_2d", {NA({1, 2})}), 2);
  EXPECT_EQ(R("array_height_2d", {NA({1, 2}), N(0)}), 0);
  Val nested = A({N(1), NA({5, 6, 7})});
  EXPECT_EQ(R("array_length_2d", {nested, N(1)}), 3);
  // Element 0 is a number, and the indices -1 and 9 lie outside the array: each case gives length
  // 0, not an error.
  EXPECT_EQ(R("array_length_2d", {nested, N(0)}), 0);
  EXPECT_EQ(R("array_length_2d", {nested, N(-1)}), 0);
  EXPECT_EQ(R("array_length_2d", {nested, N(9)}), 0);
}

TEST_F(Arrays, GetAndSet) {
  Val a = NA({10, 20});
  EXPECT_EQ(R("array_get", {a, N(1)}), 20);
  // Reading at the length is an error, while array_set further down may write past the end.
  EXPECT_EQ(Err([&] { C("array_get", {a, N(2)}); }), "array_get :: Index [2] out of range [2]");
  EXPECT_EQ(Err([&] { C("array_get", {a, N(-1)}); }), "array_get :: Index [-1] out of range [2]");
  EXPECT_EQ(Err([&] { C("array_get", {N(3), N(0)}); }), "array_get :: argument 0 is not an array 0(00000000)");
  EXPECT_EQ(Err([&] { C("array_set", {a, N(-1), N(5)}); }), "array_set :: variable Index [-1] out of range [2]");
  EXPECT_EQ(Err([&] { C("array_set", {a, N(0)}); }), "array_set :: takes 3 arguments");
  EXPECT_EQ(Err([&] { C("array_set", {S("x"), N(0), N(1)}); }), "array_set :: argument 0 is not an array");
  EXPECT_EQ(Err([&] { C("array_set_pre", {a, N(-2), N(5)}); }),
            "array_set_pre :: variable Index [-2] out of range [2]");
  // Writing index 5 of a 2-element array grows it to 6, and the gap at 2 to 4 is filled with
  // zeros.
  C("array_set", {a, N(5), N(9)});
  EXPECT_EQ(Numbers(a), V({10, 20, 0, 0, 0, 9}));
  // The pre form gives the new value; the post form on the next line stores 12 but still gives the
  // old 11.
  EXPECT_EQ(R("array_set_pre", {a, N(0), N(11)}), 11);
  EXPECT_EQ(R("array_set_post", {a, N(0), N(12)}), 11);
  EXPECT_EQ(Numbers(a)[0], 12);
  // The post form refuses index 6 of a 6-element array, where array_set would have grown it.
  EXPECT_EQ(Err([&] { C("array_set_post", {a, N(6), N(1)}); }),
            "array_set_post :: variable Index [6] out of range [6]");
  EXPECT_EQ(Length(a), 6);  // nothing written
  // A pointer to an element, fetched for writing, reaches the inner array.
  Val p = C("array_get", {a, N(1), B(true)});
  ASSERT_EQ(p.Kind(), static_cast<uint32_t>(VALUE_PTR));
  C("array_set", {p, N(2), N(7)});
  // Element 1 held the number 20; fetching it for writing made room for an array in its place, and
  // the write at index 2 gave that array length 3.
  EXPECT_EQ(R("array_length_2d", {a, N(1)}), 3);
  Val r;
  Direct_array_get(&r.v, &p.v, 2, false);
  EXPECT_EQ(r.Real(), 7);
  Val notArray = N(1);
  // The direct read gives undefined for a value that is not an array, where array_get raises an
  // error.
  Direct_array_get(&r.v, &notArray.v, 0, false);
  EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  Val w = N(3);
  Direct_array_set(&a.v, 0, &w.v);
  EXPECT_EQ(Numbers(a)[0], 3);
}

TEST_F(Arrays, OwnerTokenIsSetAndBorrowed) {
  // The token is global, so it is saved here and restored at the end.
  const int64_t saved = g_CurrentArrayOwner;
  C("@@array_set_owner@@", {K(Int64(77))});
  EXPECT_EQ(g_CurrentArrayOwner, 77);
  // A new array takes the token that is current when it is created.
  Val made = C("array_create", {N(2)});
  EXPECT_EQ(made.v.pRefArray->owner, 77);
  Val a = A({});
  // An owner other than 77 makes the check below meaningful: a token still changed after the write
  // would show.
  a.v.pRefArray->owner = 5;
  C("array_set_2D", {a, N(0), N(0), N(1)});
  EXPECT_EQ(g_CurrentArrayOwner, 77);  // the 2D write put the token back
  g_CurrentArrayOwner = saved;
}

TEST_F(Arrays, TwoDimensional) {
  Val a = A({});
  // The outer array grows to 3. Rows 0 and 1 are filled with the number 0, not with arrays, and
  // row 2 becomes an inner array holding 0 and "v".
  C("array_set_2D", {a, N(2), N(1), S("v")});
  ASSERT_EQ(Length(a), 3);
  EXPECT_EQ(Numbers(a)[0], 0);
  EXPECT_EQ(Numbers(a)[1], 0);
  EXPECT_EQ(C("array_get_2D", {a, N(2), N(1)}).Text(), "v");
  EXPECT_EQ(R("array_get_2D", {a, N(2), N(0)}), 0);
  // Row 0 holds a number and row 7 does not exist; both get the same message.
  EXPECT_EQ(Err([&] { C("array_get_2D", {a, N(0), N(0)}); }), "array_get_2D :: first referenced entry is not an array");
  EXPECT_EQ(Err([&] { C("array_get_2D", {a, N(7), N(0)}); }), "array_get_2D :: first referenced entry is not an array");
  // The expected texts are compared exactly, including the change between "2D" and "2d" from one
  // message to another.
  EXPECT_EQ(Err([&] { C("array_get_2D", {a, N(2), N(5)}); }), "array_get_2d :: variable Index [5] out of range [2]");
  EXPECT_EQ(Err([&] { C("array_get_2D", {a, N(2)}); }), "array_get_2D :: takes 3 arguments");
  EXPECT_EQ(Err([&] { C("array_get_2D", {N(1), N(2), N(3)}); }), "array_get_2D :: argument 0 is not an array");
  EXPECT_EQ(Err([&] { C("array_set_2D", {a, N(-1), N(0), N(1)}); }),
            "array_set_2D :: first referenced entry is not an array");
  // Row 0 held the number 0, so the message gives an inner length of 0.
  EXPECT_EQ(Err([&] { C("array_set_2D", {a, N(0), N(-1), N(1)}); }),
            "array_set_2d :: variable Index [-1] out of range [0]");
  EXPECT_EQ(Err([&] { C("array_set_2D", {a, N(0), N(0)}); }), "array_set_2d :: takes 4 arguments");
  EXPECT_EQ(Err([&] { C("array_set_2D_pre", {S("x"), N(0), N(0), N(0)}); }),
            "array_set_2d_pre :: argument 0 is not an array");
  // Row 1 was a plain 0 until this write turned it into an inner array with one element.
  EXPECT_EQ(R("array_set_2D_pre", {a, N(1), N(0), N(4)}), 4);
  EXPECT_EQ(R("array_set_2D_post", {a, N(1), N(0), N(5)}), 4);
  EXPECT_EQ(R("array_get_2D", {a, N(1), N(0)}), 5);
  // Post form: the write happens, then the index error for a j outside the inner array.
  EXPECT_EQ(Err([&] { C("array_set_2D_post", {a, N(1), N(3), N(6)}); }),
            "array_set_2d_post :: variable Index [3] out of range [4]");
  // The write at 3 grew the inner array from 1 to 4 elements, which is why the message gives 4.
  // The one-dimensional post form differs: it raises its error without writing.
  EXPECT_EQ(R("array_get_2D", {a, N(1), N(3)}), 6);
}

TEST_F(Arrays, PushPopShiftInsertDelete) {
  Val a = NA({1, 2});
  C("array_push", {a, N(3), N(4)});
  EXPECT_EQ(Numbers(a), V({1, 2, 3, 4}));
  EXPECT_EQ(R("array_pop", {a}), 4);
  EXPECT_EQ(R("array_shift", {a}), 1);
  EXPECT_EQ(Numbers(a), V({2, 3}));
  Val e = A({});
  // Taking from an empty array gives undefined, not an error or 0.
  EXPECT_EQ(C("array_pop", {e}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("array_shift", {e}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(C("array_first", {e}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(R("array_last", {a}), 3);
  EXPECT_EQ(R("array_first", {a}), 2);
  // For {1, 2, 3}, index -1 means index 2, so 9 lands before the 3. Index 5 lies past the end, so
  // indices 3 and 4 are padded with zeros first, and -10 is pulled up to 0.
  struct Ins {
    std::vector<double> start;
    double index;
    std::vector<double> values, expected;
  } ins[] = {
      {{1, 2, 3}, -1, {9}, {1, 2, 9, 3}},
      {{1, 2, 3}, 0, {8, 9}, {8, 9, 1, 2, 3}},
      {{1, 2, 3}, 5, {9}, {1, 2, 3, 0, 0, 9}},
      {{1, 2, 3}, -10, {9}, {9, 1, 2, 3}},
      {{}, 0, {7}, {7}},
  };
  for (const Ins& c : ins) {
    Val arr = A({});
    for (double x : c.start) C("array_push", {arr, N(x)});
    std::vector<Val> args{arr, N(c.index)};
    for (double x : c.values) args.push_back(N(x));
    C("array_insert", args);
    EXPECT_EQ(Numbers(arr), c.expected) << c.index;
  }
  // {2, -2} deletes downwards, indices 2 and 1, and so leaves the same as {1, 2}. An offset past
  // the end deletes nothing, unlike the range rule, which would pull 10 back to the last index.
  struct Del {
    double index, number;
    std::vector<double> expected;
  } dels[] = {
      {2, -2, {1, 4}}, {1, 2, {1, 4}}, {-1, 1, {1, 2, 3}}, {0, 100, {}}, {10, 1, {1, 2, 3}}, {0, 0, {1, 2, 3, 4}},
  };
  for (const Del& d : dels) {
    Val arr = NA({1, 2, 3, 4});
    C("array_delete", {arr, N(d.index), N(d.number)});
    EXPECT_EQ(Numbers(arr), d.expected) << d.index << " " << d.number;
  }
  EXPECT_EQ(Err([&] { C("array_delete", {a, N(0)}); }), "array_delete :: takes 3 arguments.");
  EXPECT_EQ(Err([&] { C("array_insert", {a, N(0)}); }), "array_insert :: takes at least 3 arguments.");
  // The call has two faults, no array and too few arguments; the array check comes first.
  EXPECT_EQ(Err([&] { C("array_delete", {N(1), N(0)}); }), "Unknown Function :: argument 0 is not an array");
  // Done last, because the array can no longer be changed by the built-ins. A built-in that
  // changes the array in place and a plain element write report this with different messages.
  Array_SetImmutable(a.v.pRefArray, true);
  EXPECT_EQ(Err([&] { C("array_push", {a, N(1)}); }), "Unknown Function :: argument 0 cannot be an immutable array");
  EXPECT_EQ(Err([&] { C("array_set", {a, N(0), N(1)}); }), "Unable to write to immutable array");
}

TEST_F(Arrays, CopyConcatEquals) {
  Val dst = A({});
  // Source offset 1 with length -2 reads "b" and then "a", while the target is filled upwards from
  // 0.
  C("array_copy", {dst, N(0), A({S("a"), S("b")}), N(1), N(-2)});
  EXPECT_EQ(Texts(dst), (std::vector<std::string>{"b", "a"}));
  Val same = NA({1, 2, 3, 4});
  // Source 0 to 2 and target 1 to 3 overlap in one array. Copying upwards element by element would
  // read values already overwritten and give 1, 1, 1, 1.
  C("array_copy", {same, N(1), same, N(0), N(3)});
  EXPECT_EQ(Numbers(same), V({1, 1, 2, 3}));
  Val grow = NA({1});
  // Target offset -1 in a 1-element array is index 0, so 7 replaces the 1 and 8 makes the array
  // grow.
  C("array_copy", {grow, N(-1), NA({7, 8}), N(0), N(2)});
  EXPECT_EQ(Numbers(grow), V({7, 8}));
  EXPECT_EQ(Err([&] { C("array_copy", {dst, N(0), dst, N(0)}); }), "array_copy :: takes 5 arguments");
  // The offset is the largest 32-bit integer, so the end of the copy would overflow. Any error
  // text will do, but the target must keep its two elements.
  EXPECT_NE(Err([&] { C("array_copy", {dst, N(2147483647), NA({1, 2}), N(0), N(2)}); }), "");
  EXPECT_EQ(Length(dst), 2);
  EXPECT_EQ(Numbers(C("array_concat", {NA({1}), NA({}), NA({2, 3})})), V({1, 2, 3}));
  EXPECT_EQ(Err([] { C("array_concat", {NA({1})}); }), "array_concat :: needs at least 2 arguments to operate on");
  EXPECT_NE(Err([] { C("array_concat", {NA({1}), N(2)}); }), "");
  EXPECT_EQ(R("array_equals", {A({N(1), NA({2})}), A({N(1), NA({2})})}), 1);
  EXPECT_EQ(R("array_equals", {NA({1}), NA({1, 2})}), 0);
  // In doubles, 0.1 + 0.2 is slightly more than 0.3, so numbers are compared with a tolerance.
  EXPECT_EQ(R("array_equals", {NA({0.1 + 0.2}), NA({0.3})}), 1);
  EXPECT_EQ(R("array_equals", {A({}), A({})}), 1);
  EXPECT_EQ(Err([] { C("array_equals", {A({})}); }), "array_equals :: takes 2 arguments");
}

// ---------------------------------------------------------------- walks

std::vector<double> g_seen;
// Takes the index from the last argument and gives ten times the first one, so a test can check
// both the visiting order and the results.
void Cb_Record(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  g_seen.push_back(args[argc - 1].val);  // the index
  corelib::SetReal(r, args[0].val * 10);
}
void Cb_IsEven(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetBool(r, std::fmod(args[0].val, 2) == 0);
}
void Cb_Sum(RValue& r, CInstance*, CInstance*, int, RValue* args) { corelib::SetReal(r, args[0].val + args[1].val); }
// Squares its first argument, which for array_create_ext is the index of the new element.
void Cb_Index(RValue& r, CInstance*, CInstance*, int, RValue* args) { corelib::SetReal(r, args[0].val * args[0].val); }

TEST_F(Arrays, WalksWithFunctions) {
  Val rec = Fn(Cb_Record), even = Fn(Cb_IsEven), sum = Fn(Cb_Sum), sq = Fn(Cb_Index);
  Val a = NA({1, 2, 3, 4});
  g_seen.clear();
  // Offset -1 and length -2 visit indices 3 and 2. The result follows the visiting order, so 4 and
  // 3 give {40, 30}.
  EXPECT_EQ(Numbers(C("array_map", {a, rec, N(-1), N(-2)})), V({40, 30}));
  EXPECT_EQ(g_seen, V({3, 2}));
  EXPECT_EQ(Numbers(C("array_filter", {a, even})), V({2, 4}));
  // Copying stops at the first value that fails, 5, so the even 6 behind it is left out;
  // array_filter would keep it.
  EXPECT_EQ(Numbers(C("array_copy_while", {NA({2, 4, 5, 6}), even})), V({2, 4}));
  EXPECT_EQ(R("array_find_index", {a, even}), 1);
  EXPECT_EQ(R("array_find_index", {NA({1, 3}), even}), -1);
  EXPECT_EQ(R("array_any", {a, even}), 1);
  EXPECT_EQ(R("array_all", {a, even}), 0);
  // On an empty array "all" holds and "any" does not, with no call of the function.
  EXPECT_EQ(R("array_all", {A({}), even}), 1);
  EXPECT_EQ(R("array_any", {A({}), even}), 0);
  EXPECT_EQ(R("array_reduce", {a, sum}), 10);
  EXPECT_EQ(R("array_reduce", {A({}), sum, N(5)}), 5);
  // Starts at 100 and adds the two elements from index 1 on: 100 + 2 + 3 = 105.
  EXPECT_EQ(R("array_reduce", {a, sum, N(100), N(1), N(2)}), 105);
  EXPECT_EQ(Err([&] { C("array_reduce", {A({}), sum}); }),
            "array_reduce :: called with both empty array and no initial value");
  Val f = NA({1, 2, 3, 4});
  // Packs the kept values to the front and gives their count, 2. The array is not shortened, so
  // the old 3 and 4 remain behind them.
  EXPECT_EQ(R("array_filter_ext", {f, even}), 2);
  EXPECT_EQ(Numbers(f), V({2, 4, 3, 4}));
  Val m = NA({1, 2, 3});
  // Changes the array in place from index 1 on and gives the number of elements visited.
  EXPECT_EQ(R("array_map_ext", {m, rec, N(1)}), 2);
  EXPECT_EQ(Numbers(m), V({1, 20, 30}));
  EXPECT_EQ(Numbers(C("array_create_ext", {N(4), sq})), V({0, 1, 4, 9}));
  // The array_map_ext call above also recorded its indices, so the list is emptied again.
  g_seen.clear();
  EXPECT_EQ(C("array_foreach", {a, rec, N(2)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // The function receives positions in the whole array, not counted from the offset.
  EXPECT_EQ(g_seen, V({2, 3}));
  EXPECT_EQ(Err([&] { C("array_map", {a}); }), "array_map : requires at least 2 arguments");
  EXPECT_EQ(Err([&] { C("array_foreach", {a, S("nope")}); }),
            "Unknown Function :: argument 1 is neither a method or a function");
}

TEST_F(Arrays, SearchesReverseAndShuffle) {
  Val a = NA({5, 0.1 + 0.2, 7, 5});
  EXPECT_EQ(R("array_contains", {a, N(0.3)}), 1);
  EXPECT_EQ(R("array_contains", {a, N(9)}), 0);
  EXPECT_EQ(R("array_get_index", {a, N(5)}), 0);
  // Searches downwards from the last element, so it finds the 5 at index 3 and not the one at 0.
  EXPECT_EQ(R("array_get_index", {a, N(5), N(-1), N(-4)}), 3);
  EXPECT_EQ(R("array_get_index", {a, N(8)}), -1);
  // An empty list of values counts as contained. Otherwise one match is enough, unless the third
  // argument is true: then each value has to be present, in whatever order.
  EXPECT_EQ(R("array_contains_ext", {a, A({})}), 1);
  EXPECT_EQ(R("array_contains_ext", {a, NA({9, 7})}), 1);
  EXPECT_EQ(R("array_contains_ext", {a, NA({9, 7}), B(true)}), 0);
  EXPECT_EQ(R("array_contains_ext", {NA({5, 7}), NA({7, 5}), B(true)}), 1);
  EXPECT_EQ(Numbers(C("array_reverse", {NA({1, 2, 3, 4}), N(1), N(2)})), V({3, 2}));
  // The range is walked as 4, 3 and then reversed to 3, 4. Only the range is returned, not the
  // rest of the array.
  EXPECT_EQ(Numbers(C("array_reverse", {NA({1, 2, 3, 4}), N(3), N(-2)})), V({3, 4}));
  Val r = NA({1, 2, 3, 4, 5});
  EXPECT_EQ(R("array_reverse_ext", {r, N(1), N(3)}), 3);
  EXPECT_EQ(Numbers(r), V({1, 4, 3, 2, 5}));
  EXPECT_EQ(R("array_reverse_ext", {A({})}), 0);
  Random_SetSeed(3);
  // A shuffle may give either order, so the result is sorted before comparing. Offset 3 with
  // length -2 selects the values 4 and 3, and 20 rounds show that no others get in.
  for (int i = 0; i < 20; ++i) {
    std::vector<double> s = Numbers(C("array_shuffle", {NA({1, 2, 3, 4}), N(3), N(-2)}));
    std::sort(s.begin(), s.end());
    EXPECT_EQ(s, V({3, 4}));
  }
  Val x = NA({1, 2, 3, 4, 5, 6});
  C("array_shuffle_ext", {x, N(1), N(3)});
  std::vector<double> mid = Numbers(x);
  EXPECT_EQ(mid[0], 1);
  EXPECT_EQ(mid[4], 5);
  // Only indices 1 to 3 may have moved. Sorting just that part has to restore the whole array,
  // which also proves that the last element stayed in place.
  std::sort(mid.begin() + 1, mid.begin() + 4);
  EXPECT_EQ(mid, V({1, 2, 3, 4, 5, 6}));
}

TEST_F(Arrays, SetOperations) {
  // The 1 occurs twice in the first array but only once in the result. The next line shows that
  // the order follows the first array.
  EXPECT_EQ(Numbers(C("array_intersection", {NA({1, 1, 2}), NA({1, 3})})), V({1}));
  EXPECT_EQ(Numbers(C("array_intersection", {NA({3, 2, 1}), NA({1, 2}), NA({2, 3, 1})})), V({2, 1}));
  EXPECT_EQ(Numbers(C("array_union", {NA({1, 2}), NA({2, 3})})), V({1, 2, 3}));
  // Uniqueness goes by exact value, without the tolerance used by array_equals: 0 and -0.0 stay
  // apart, as do 1 and the next larger double. Only the second 1 is dropped, leaving 4.
  Val u = C("array_unique", {NA({0, -0.0, 1, std::nextafter(1.0, 2.0), 1})});
  EXPECT_EQ(Length(u), 4);
  EXPECT_EQ(Texts(C("array_unique", {A({S("a"), S("b"), S("a")})})), (std::vector<std::string>{"a", "b"}));
  Val e = NA({1, 2, 1, 3, 2});
  EXPECT_EQ(R("array_unique_ext", {e}), 3);
  // The three distinct values are packed to the front, and the last two elements keep their old
  // contents, 3 and 2.
  EXPECT_EQ(Numbers(e), V({1, 2, 3, 3, 2}));
  EXPECT_EQ(Err([] { C("array_union", {NA({1})}); }), "array_union :: needs at least 2 arguments to operate on");
  EXPECT_EQ(Err([] { C("array_intersection", {NA({1})}); }),
            "array_intersection :: needs at least 2 arguments to operate on");
  EXPECT_EQ(Err([] { C("array_unique", {A({K(Unset())})}); }), "HASH argument is unset");
}

// ---------------------------------------------------------------- sorting

std::mt19937 g_hostile(12345);
// Counts comparator calls, so a sort that never ran the function cannot pass as a success.
int g_comparatorCalls = 0;
// Gives -2 to 2 without looking at the elements, so its answers can contradict each other. The
// generator has a fixed seed.
void Cb_Random(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ++g_comparatorCalls;
  // The cast to int comes before the subtraction, because in unsigned arithmetic 0 - 2 would wrap
  // to a huge positive number.
  corelib::SetReal(r, static_cast<double>(static_cast<int>(g_hostile() % 5) - 2));
}
void Cb_Half(RValue& r, CInstance*, CInstance*, int, RValue*) { corelib::SetReal(r, 0.5); }
void Cb_Desc(RValue& r, CInstance*, CInstance*, int, RValue* args) { corelib::SetReal(r, args[1].val - args[0].val); }
// The array that Cb_Shrinks cuts down; it is set only around one sort and null otherwise.
RValue* g_sortTarget = nullptr;
// Halves the array on each call, from 20 to 10, 5, 2, 1 and 0, while its answers still describe a
// proper ascending order.
void Cb_Shrinks(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (g_sortTarget && g_sortTarget->pRefArray->length > 0) Array_SetLength(g_sortTarget->pRefArray, g_sortTarget->pRefArray->length / 2);
  corelib::SetReal(r, args[0].val - args[1].val);
}

TEST_F(Arrays, SortAscendingDescendingAndByFunction) {
  Val a = NA({3, 1, 2, 5, 4});
  C("array_sort", {a, B(true)});
  EXPECT_EQ(Numbers(a), V({1, 2, 3, 4, 5}));
  C("array_sort", {a, B(false)});
  EXPECT_EQ(Numbers(a), V({5, 4, 3, 2, 1}));
  Val s = A({S("pear"), S("apple"), S("fig")});
  C("array_sort", {s, B(true)});
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"apple", "fig", "pear"}));
  Val desc = Fn(Cb_Desc);
  Val b = NA({2, 9, 4});
  C("array_sort", {b, desc});
  EXPECT_EQ(Numbers(b), V({9, 4, 2}));
  // Sorting by function uses a stack of contexts; a depth other than 0 here would mean that a
  // finished sort left its context behind.
  EXPECT_EQ(ArraySort_ContextDepth(), 0);
  Val half = Fn(Cb_Half);
  Val c = NA({3, 1, 2});
  C("array_sort", {c, half});  // 0.5 counts as equal: the order stays
  EXPECT_EQ(Numbers(c), V({3, 1, 2}));
  // Large input, sorted with the built-in comparator, against std::sort.
  std::mt19937 gen(7);
  Val big = A({});
  std::vector<double> ref;
  // Draws 5000 values below 100000. Repeats do no harm, as equal numbers cannot be told apart in
  // the result.
  for (int i = 0; i < 5000; ++i) {
    const double x = static_cast<double>(gen() % 100000);
    ref.push_back(x);
    Val n = N(x);
    Array_SetElement(&big.v, &n.v, nullptr, i);
  }
  std::sort(ref.begin(), ref.end());
  C("array_sort", {big, B(true)});
  EXPECT_EQ(Numbers(big), ref);
}

TEST_F(Arrays, HostileComparatorStaysInsideTheArray) {
  Val random = Fn(Cb_Random);
  // The sizes run from the smallest array that needs a comparison to one large enough for many
  // contradictory answers.
  for (int n : {2, 3, 17, 100, 1000}) {
    Val a = A({});
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
      // Texts repeat after 37 elements, so in the larger arrays the comparison also checks how
      // often each one occurs.
      const std::string t = "s" + std::to_string(i % 37);
      expected.push_back(t);
      Val v = S(t);
      Array_SetElement(&a.v, &v.v, nullptr, i);
    }
    g_comparatorCalls = 0;
    C("array_sort", {a, random});
    EXPECT_GT(g_comparatorCalls, 0);
    std::vector<std::string> got = Texts(a);
    ASSERT_EQ(got.size(), expected.size());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << n;  // a permutation: nothing lost, nothing doubled
  }
  // A comparator that shrinks the array being sorted.
  Val shrink = Fn(Cb_Shrinks);
  Val b = NA({5, 3, 8, 1, 9, 2, 7, 6, 4, 0, 11, 15, 13, 12, 14, 10, 19, 18, 17, 16});
  g_sortTarget = &b.v;
  C("array_sort", {b, shrink});
  g_sortTarget = nullptr;
  // How many elements remain is left open; the array just must not end up longer than it began.
  EXPECT_LE(Length(b), 20);
  EXPECT_EQ(ArraySort_ContextDepth(), 0);
}

TEST_F(Arrays, SortWithAnUnsetElementKeepsTheElements) {
  Val a = A({N(2), K(Unset()), N(1)});
  // The comparison raises its error in the middle of the sort, and the array must still come out
  // with its three elements and the unset one at index 1.
  EXPECT_EQ(Err([&] { C("array_sort", {a, B(true)}); }), "Cannot compare unset variables");
  EXPECT_EQ(Length(a), 3);
  EXPECT_EQ(a.v.pRefArray->items[1].kind, static_cast<uint32_t>(VALUE_UNSET));
}

}  // namespace
