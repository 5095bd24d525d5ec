// The matrix built-ins called through the built-in table: results, argument
// errors, the device matrices they read and write, and the matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/code_test_util.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Variable/Array.h"

namespace {

using codetest::Int32;
using codetest::Real;
using codetest::Undefined;

// An owned script value.
struct Val {
  // The destructor frees this value, so it must hold something valid from construction on; that is
  // why the default constructor sets undefined.
  RValue v;
  Val() { RValue_SetUndefined(&v); }
  Val(const RValue& raw) { RValue_Copy(&v, &raw); }  // NOLINT: implicit on purpose
  Val(double d) { v = Real(d); }                      // NOLINT
  Val(const Val& o) { RValue_Copy(&v, &o.v); }
  // The old value is released before the new one is copied in. Without the self check, a = a would
  // copy from a value that has just been freed.
  Val& operator=(const Val& o) {
    if (this != &o) {
      RValue_Free(&v);
      RValue_Copy(&v, &o.v);
    }
    return *this;
  }
  ~Val() { RValue_Free(&v); }
  uint32_t Kind() const { return RValue_Kind(v); }
};

// The new string belongs to the returned Val and goes with it.
Val Str(const char* text) {
  Val r;
  RValue_SetNewString(&r.v, text);
  r.v.flags = 0;
  return r;
}

// A new array value of the elements.
Val Arr(const std::vector<Val>& elements) {
  Val r;
  RefCountedArray* rec = Array_NewWithLength(static_cast<int32_t>(elements.size()));
  // The elements are copied with RValue_Copy, so the caller's Vals keep their own values and free
  // them separately. An empty vector gives an array of length 0, which the error tables use.
  for (size_t i = 0; i < elements.size(); ++i) RValue_Copy(&rec->items[i], &elements[i].v);
  RValue_SetArray(&r.v, rec);
  return r;
}
Val ArrOf(const std::vector<double>& numbers) {
  // Each double turns into a Val through the implicit constructor, so all elements are plain
  // reals.
  std::vector<Val> e(numbers.begin(), numbers.end());
  return Arr(e);
}
// Widening float to double is exact, so a matrix passed this way reaches the built-in with the
// same float values.
Val MatArr(const float* m) { return ArrOf(std::vector<double>(m, m + 16)); }

// The numbers of an array result (NaN for elements that are not plain numbers).
std::vector<double> Numbers(const Val& a) {
  // Anything but an array yields an empty vector. A call that returned undefined then fails on the
  // size or the comparison instead of following a bad pointer.
  std::vector<double> out;
  if (a.Kind() != VALUE_ARRAY || a.v.pRefArray == nullptr) return out;
  for (int32_t i = 0; i < a.v.pRefArray->length; ++i) {
    const RValue& e = a.v.pRefArray->items[i];
    // NaN equals nothing, so an element of the wrong kind fails both exact and near comparisons.
    out.push_back(RValue_Kind(e) == VALUE_REAL ? e.val : NAN);
  }
  return out;
}
std::vector<double> Widened(const float* m, int n = 16) { return std::vector<double>(m, m + n); }

void ExpectNumbersNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                       const std::string& what) {
  // ASSERT leaves only this helper, not the calling test. It keeps the loop below from indexing
  // past a shorter result.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// Held as doubles so that it compares directly with Numbers, Widened and Device.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Calls from the hooks of the 2D view derivation.
struct ViewCall {
  std::vector<double> view, projection;
  // True when the hook received either of the two inverse matrices.
  bool inverses;
};
// These records are global because the hooks are set from lambdas without captures, which have no
// other place to write to. SetUp empties them before each test.
std::vector<ViewCall> g_ViewCalls;
std::vector<int32_t> g_MatrixSets;
std::vector<std::string> g_RegisterOrder;

// Gives each test a freshly filled function table, empty hooks, identity device matrices and a
// cleared stack. Call runs a built-in, Err runs it for its error text, and Device reads a device
// matrix without going through a built-in.
class MatrixBuiltinsTest : public codetest::CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    // The hooks are process-wide, so the previous set is kept for TearDown and each test starts
    // with none installed.
    savedMatrixHooks = g_GR_D3D_MatrixHooks;
    g_GR_D3D_MatrixHooks = {};
    g_ViewCalls.clear();
    g_MatrixSets.clear();
    // The table is emptied first so that registration numbers its entries from 0 again.
    Function_Clear();
    // A depth of 7 is planted here so that the registration test can see it drop to 0.
    g_MatrixStack.depth = 7;  // registration clears the stack
    D3D_RegisterFunctions();
    GR_D3D_ResetMatrices();
  }
  void TearDown() override {
    // The hooks go back before the matrices are reset, and the global stack is cleared so that
    // tests outside this fixture find it at depth 0.
    g_GR_D3D_MatrixHooks = savedMatrixHooks;
    GR_D3D_ResetMatrices();
    MatrixStack_Clear(&g_MatrixStack);
    CodeTest::TearDown();
  }

  // Calls a built-in by its table index, as compiled code does.
  static Val Call(const char* name, std::vector<Val> args = {}) {
    // The index stays -1 when the name is unknown. EXPECT is used because ASSERT cannot leave a
    // function that returns a value.
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> ptrs;
    // The pointers refer to the elements of args, a by-value copy that lives until the call is
    // over and is not resized after this loop.
    for (Val& a : args) ptrs.push_back(&a.v);
    // The result starts as a string, so a test that finds undefined knows it was set during the
    // call and not left over.
    Val result = Str("not touched");
    ZRKVL_CallBuiltin(nullptr, nullptr, &result.v, static_cast<int32_t>(ptrs.size()), index, ptrs.data());
    return result;
  }
  // The message of the script error the call raises ("" when none).
  static std::string Err(const char* name, std::vector<Val> args = {}) {
    // The result of the call is dropped; only the error text counts.
    return ErrorOf([&] { Call(name, args); });
  }

  // Takes ids that matrix_get refuses, such as the derived world-view matrix, since matrix_get
  // accepts only 0 to 2.
  static std::vector<double> Device(int32_t id) {
    float m[16];
    GR_D3D_GetMatrix(id, m);
    return Widened(m);
  }

  GR_D3D_MatrixHooks savedMatrixHooks;
};

// ---------------------------------------------------------------- registration

TEST_F(MatrixBuiltinsTest, RegistersTheSeventeenMatrixNamesWithTheirArgumentCounts) {
  struct Case {
    const char* name;
    int32_t argc;
  };
  // The count is what the table stores, not always what a call may pass: matrix_stack_push is
  // listed with 0 but also takes a matrix, and matrix_transform_vertex is listed with 4 but takes
  // a fifth number as w.
  const Case cases[] = {
      {"matrix_get", 1},
      {"matrix_set", 2},
      {"matrix_build_identity", 0},
      {"matrix_build", 9},
      {"matrix_build_lookat", 9},
      {"matrix_build_projection_ortho", 4},
      {"matrix_build_projection_perspective", 4},
      {"matrix_build_projection_perspective_fov", 4},
      {"matrix_multiply", 2},
      {"matrix_transform_vertex", 4},
      {"matrix_inverse", 1},
      {"matrix_stack_push", 0},
      {"matrix_stack_pop", 0},
      {"matrix_stack_set", 1},
      {"matrix_stack_clear", 0},
      {"matrix_stack_top", 0},
      {"matrix_stack_is_empty", 0},
  };
  for (const Case& c : cases) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
    const char* name = nullptr;
    TBuiltinFunction fn = nullptr;
    // Starts at a value that no row expects, so an output that was not written shows up as a
    // mismatch.
    int32_t argc = -2;
    Function_GetInfo(index, &name, &fn, &argc);
    EXPECT_EQ(argc, c.argc) << c.name;
    EXPECT_NE(fn, nullptr) << c.name;
  }
  // Registration left the stack cleared.
  EXPECT_EQ(g_MatrixStack.depth, 0);
  EXPECT_EQ(Widened(MatrixStack_Top(&g_MatrixStack)), kIdentity);
}

// Built-ins are called by index, so a name that moved would make an existing index run another
// function. The 11 matrix names fill 0 to 10, the two flush names 11 and 12, and the 6 stack names
// 13 to 18, which puts the first GPU state name at 19.
TEST_F(MatrixBuiltinsTest, RegistrationPutsTheOtherFamiliesInTheirPlaces) {
  Function_Clear();
  D3D_RegisterFunctions();
  // ASSERT guards the lookups below, which need indexes up to 124 to exist.
  ASSERT_EQ(Function_Count(), kMatrixBuiltinCount + 2 + kMatrixStackBuiltinCount + kGpuStateBuiltinCount +
                                  kLightBuiltinCount);
  const struct {
    int32_t index;
    const char* name;
  } cases[] = {
      {0, "matrix_get"},           {10, "matrix_inverse"},         {11, "draw_flush"},
      {12, "draw_texture_flush"},  {13, "matrix_stack_push"},      {18, "matrix_stack_is_empty"},
      {19, "gpu_set_blendenable"}, {116, "gpu_get_scissor"},       {117, "draw_light_define_direction"},
      {124, "draw_get_lighting"},
  };
  for (const auto& c : cases) {
    const char* name = nullptr;
    Function_GetInfo(c.index, &name, nullptr, nullptr);
    EXPECT_STREQ(name, c.name) << c.index;
  }
}

// ---------------------------------------------------------------- builders

TEST_F(MatrixBuiltinsTest, BuildIdentity) {
  EXPECT_EQ(Numbers(Call("matrix_build_identity")), kIdentity);
}

TEST_F(MatrixBuiltinsTest, BuildFromTranslationRotationAndScale) {
  struct Case {
    std::vector<double> args;
    std::vector<double> want;
  };
  // This expectation comes from Matrix_Build itself, so its row checks that the nine arguments
  // arrive in the right order, not the maths. Nine different values would be better told apart
  // than repeated ones, but the position, rotation and scale groups already differ from each
  // other.
  float general[16];
  Matrix_Build(general, 1, 2, 3, 30, 45, 60, 1, 2, 3);
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 1, 1, 1}, kIdentity},
      {{10, 20, 30, 0, 0, 0, 2, 3, 4}, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}},
      {{1, 2, 3, 30, 45, 60, 1, 2, 3}, Widened(general)},
  };
  for (const Case& c : cases) {
    std::vector<Val> args(c.args.begin(), c.args.end());
    ExpectNumbersNear(Numbers(Call("matrix_build", args)), c.want, 1e-6, "matrix_build");
  }
}

TEST_F(MatrixBuiltinsTest, BuildRotationAboutZTurnsXTowardsMinusY) {
  // The array returned by one built-in is passed straight on as the matrix argument of another.
  Val m = Call("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
  ExpectNumbersNear(Numbers(Call("matrix_transform_vertex", {m, 1, 0, 0})), {0, -1, 0}, 1e-6, "rotated");
}

TEST_F(MatrixBuiltinsTest, BuildRefusesAnyOtherArgumentCountAndBadTypes) {
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // The argument count is checked before the types, and a wrong count gives a text without the
  // function name. A wrong type is reported with its position counted from 1, so the undefined
  // ninth value is argument 9.
  const Case cases[] = {
      {{}, "Illegal argument count or type"},
      {{0, 0, 0, 0, 0, 0, 1, 1}, "Illegal argument count or type"},
      {{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, "Illegal argument count or type"},
      {{Str("x"), 0, 0, 0, 0, 0, 1, 1, 1}, "matrix_build argument 1 incorrect type (string) expecting a Number (ZRGF)"},
      {{0, 0, 0, 0, 0, 0, 1, 1, Undefined()},
       "matrix_build argument 9 incorrect type (undefined) expecting a Number (ZRGF)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err("matrix_build", c.args), c.error) << c.args.size();
}

TEST_F(MatrixBuiltinsTest, LookAt) {
  float want[16];
  const float from[3] = {5, 6, -10}, to[3] = {5, 6, 0}, up[3] = {0, 1, 0};
  Matrix_BuildLookAt(want, from, to, up);
  // The tolerance is 0 because the built-in and the direct call work on the same floats. The
  // second check ties the result to known numbers: the eye (5, 6, -10) appears negated in the last
  // row.
  ExpectNumbersNear(Numbers(Call("matrix_build_lookat", {5, 6, -10, 5, 6, 0, 0, 1, 0})), Widened(want), 0,
                    "look-at");
  ExpectNumbersNear(Widened(want), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, -6, 10, 1}, 1e-6, "look-at values");
  // A missing argument is read as undefined: the reader's own error, nothing read past the call.
  EXPECT_EQ(Err("matrix_build_lookat", {0, 0, 0}),
            "matrix_build_lookat argument 4 incorrect type (undefined) expecting a Number (ZRGF)");
  // A degenerate eye gives non-finite values, no error.
  const std::vector<double> degenerate = Numbers(Call("matrix_build_lookat", {1, 1, 1, 1, 1, 1, 0, 1, 0}));
  // A failed call would give an empty vector, so the size is asserted before element 0 is read.
  ASSERT_EQ(degenerate.size(), 16u);
  EXPECT_FALSE(std::isfinite(degenerate[0]));
}

TEST_F(MatrixBuiltinsTest, Projections) {
  struct Case {
    const char* name;
    std::vector<double> args;
    std::vector<double> want;
  };
  // Half of 90 degrees is 45, whose tangent is 1, so this is very close to 1. It is computed with
  // a rounded degree factor, and the tolerance below covers the difference.
  const double fov = 1.0 / std::tan(90.0 * 0.017453292 * 0.5);
  // For the size form, 2 * 10 / 100 = 0.2, 2 * 10 / 50 = 0.4, 20 / (20 - 10) = 2 and -10 * 2 =
  // -20. Equal depth planes give the identity in all three forms, and so does a zero width in the
  // orthographic one.
  const Case cases[] = {
      {"matrix_build_projection_ortho", {100, 50, 1, 11}, {0.02, 0, 0, 0, 0, 0.04, 0, 0, 0, 0, 0.1, 0, 0, 0, -0.1, 1}},
      {"matrix_build_projection_ortho", {0, 100, 1, 10}, kIdentity},
      {"matrix_build_projection_ortho", {100, 100, 5, 5}, kIdentity},
      {"matrix_build_projection_perspective",
       {100, 50, 10, 20},
       {0.2, 0, 0, 0, 0, 0.4, 0, 0, 0, 0, 2, 1, 0, 0, -20, 0}},
      {"matrix_build_projection_perspective", {100, 100, 5, 5}, kIdentity},
      {"matrix_build_projection_perspective_fov",
       {90, 2, 10, 20},
       {fov / 2, 0, 0, 0, 0, fov, 0, 0, 0, 0, 2, 1, 0, 0, -20, 0}},
      {"matrix_build_projection_perspective_fov", {90, 2, 5, 5}, kIdentity},
  };
  for (const Case& c : cases) {
    std::vector<Val> args(c.args.begin(), c.args.end());
    ExpectNumbersNear(Numbers(Call(c.name, args)), c.want, 1e-6, c.name);
  }
}

// Unlike the orthographic form, both perspective forms raise an error for a zero size, angle or
// aspect.
TEST_F(MatrixBuiltinsTest, PerspectiveRefusesZeroSizes) {
  struct Case {
    const char* name;
    std::vector<Val> args;
    std::string error;
  };
  const std::string size = "matrix_build_projection_perspective() - can't have width or height of zero";
  const std::string fov = "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero";
  const Case cases[] = {
      {"matrix_build_projection_perspective", {0, 100, 1, 10}, size},
      {"matrix_build_projection_perspective", {100, 0, 1, 10}, size},
      {"matrix_build_projection_perspective_fov", {0, 1, 1, 10}, fov},
      {"matrix_build_projection_perspective_fov", {60, 0, 1, 10}, fov},
      {"matrix_build_projection_ortho", {1, 2},
       "matrix_build_projection_ortho argument 3 incorrect type (undefined) expecting a Number (ZRGF)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err(c.name, c.args), c.error) << c.name;

  // With errors suppressed the built-in stops at the error: the result stays undefined.
  ScopedErrorSuppression quiet;
  // With suppression on, the call comes back normally, so the result can be inspected after the
  // error. It must be undefined, not the identity that Matrix_BuildPerspective gives for the same
  // numbers.
  Val r = Call("matrix_build_projection_perspective", {0, 100, 1, 10});
  EXPECT_TRUE(quiet.ErrorSeen());
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
}

// ---------------------------------------------------------------- multiply, transform, inverse

TEST_F(MatrixBuiltinsTest, MultiplyAppliesTheFirstMatrixFirst) {
  // All values are small whole numbers, so the float products are exact and can be compared with
  // EXPECT_EQ.
  const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  EXPECT_EQ(Numbers(Call("matrix_multiply", {MatArr(scale), MatArr(move)})),
            (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}));
  EXPECT_EQ(Numbers(Call("matrix_multiply", {MatArr(move), MatArr(scale)})),
            (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 20, 60, 120, 1}));
  // Elements that are not plain numbers are converted; values are narrowed to floats.
  std::vector<Val> mixed(kIdentity.begin(), kIdentity.end());
  // The string "2" and the 32-bit integer 3 must arrive as the numbers 2 and 3.
  mixed[0] = Str("2");
  mixed[5] = Int32(3);
  mixed[12] = Val(0.1);
  const std::vector<double> got = Numbers(Call("matrix_multiply", {Arr(mixed), MatArr(move)}));
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(got[5], 3);
  // The expected value is added in float and then widened, because the product is formed from
  // floats. The double 10.1 would not match.
  EXPECT_EQ(got[12], static_cast<double>(0.1f + 10.0f));
}

TEST_F(MatrixBuiltinsTest, MultiplyErrors) {
  const Val m = ArrOf(kIdentity);
  const Val short15 = ArrOf(std::vector<double>(15, 0));
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // The checks run in a fixed order: count, then the types of both arguments, then the lengths.
  // That is why a 15-element array together with a number reports the type. The length must be
  // exactly 16, so 17 is refused as well.
  const Case cases[] = {
      {{}, "Illegal argument count expected 2 got 0"},
      {{m}, "Illegal argument count expected 2 got 1"},
      {{m, m, m}, "Illegal argument count expected 2 got 3"},
      {{1, m}, "Illegal argument type expected array"},
      {{m, Str("m")}, "Illegal argument type expected array"},
      {{short15, 1}, "Illegal argument type expected array"},
      {{short15, m}, "Illegal matrix expected array with 16 elements"},
      {{m, ArrOf(std::vector<double>(17, 0))}, "Illegal matrix expected array with 16 elements"},
      {{m, Arr({})}, "Illegal matrix expected array with 16 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err("matrix_multiply", c.args), c.error) << c.args.size();
}

TEST_F(MatrixBuiltinsTest, TransformVertex) {
  // Column 3 holds values that only the four-number form uses.
  const Val m = ArrOf({2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 4, 7, 10, 20, 30, 8});
  struct Case {
    std::vector<Val> args;
    std::vector<double> want;
  };
  // With three coordinates, x is 1 * 2 + 10 = 12 and column 3 stays out of the result. A fifth
  // argument is w: at 1 the fourth number is 5 + 6 + 7 + 8 = 26, at 0 the translation drops out
  // and leaves 2, 3, 4, 18, and at 2 it counts twice, 2 + 2 * 10 = 22. The sixth argument, 99, has
  // no effect.
  const Case cases[] = {
      {{m, 1, 1, 1}, {12, 23, 34}},
      {{m, 1, 2, 3}, {12, 26, 42}},
      {{m, 1, 1, 1, 1}, {12, 23, 34, 26}},
      {{m, 1, 1, 1, 0}, {2, 3, 4, 18}},
      {{m, 1, 1, 1, 2, 99}, {22, 43, 64, 34}},
  };
  for (const Case& c : cases) EXPECT_EQ(Numbers(Call("matrix_transform_vertex", c.args)), c.want) << c.args.size();
}

TEST_F(MatrixBuiltinsTest, TransformVertexErrors) {
  const Val m = ArrOf(kIdentity);
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // There is no check on the number of arguments: an empty call fails on the type of the matrix,
  // and a missing coordinate is read as undefined and reported by its position.
  const Case cases[] = {
      {{}, "Illegal argument type"},
      {{1, 1, 1, 1}, "Illegal argument type"},
      {{Str("m"), 1, 1, 1}, "Illegal argument type"},
      {{m, 1}, "matrix_transform_vertex argument 3 incorrect type (undefined) expecting a Number (ZRGF)"},
      {{m, 1, Str("y"), 1}, "matrix_transform_vertex argument 3 incorrect type (string) expecting a Number (ZRGF)"},
      // A short matrix is refused instead of being read past its end.
      {{ArrOf(std::vector<double>(15, 1)), 1, 1, 1}, "Illegal matrix expected array with 16 elements"},
      {{Arr({}), 1, 1, 1}, "Illegal matrix expected array with 16 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err("matrix_transform_vertex", c.args), c.error) << c.args.size();
  // A longer array uses its first 16 elements.
  std::vector<double> longer = kIdentity;
  // Here 17 elements are accepted, whereas matrix_multiply and matrix_inverse require exactly 16.
  longer.push_back(99);
  EXPECT_EQ(Numbers(Call("matrix_transform_vertex", {ArrOf(longer), 1, 2, 3})), (std::vector<double>{1, 2, 3}));
}

TEST_F(MatrixBuiltinsTest, Inverse) {
  EXPECT_EQ(Numbers(Call("matrix_inverse", {ArrOf(kIdentity)})), kIdentity);
  // The inverse must undo the move as well as the scale: -2 / 2, -4 / 4 and -8 / 8 give the three
  // -1 values in the last row.
  ExpectNumbersNear(Numbers(Call("matrix_inverse", {ArrOf({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1})})),
                    {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, -1, -1, -1, 1}, 1e-7, "inverse");
  // Determinant exactly 0: undefined, no error.
  std::string error = "none";
  Val r;
  // The second row is twice the first, which makes the determinant 0. As r begins undefined too,
  // its kind means something only together with the empty error text, which shows that the call
  // finished.
  error = ErrorOf([&] { r = Call("matrix_inverse", {ArrOf({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1})}); });
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
}

TEST_F(MatrixBuiltinsTest, InverseErrors) {
  const Val m = ArrOf(kIdentity);
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // The count is checked before anything is read, so a missing argument is a count error and an
  // explicit undefined is a type error. These texts start with the function name, unlike those of
  // matrix_multiply.
  const Case cases[] = {
      {{}, "matrix_inverse: Illegal argument count expected 1 got 0"},
      {{m, m}, "matrix_inverse: Illegal argument count expected 1 got 2"},
      {{1}, "matrix_inverse: Illegal argument type expected array"},
      {{Undefined()}, "matrix_inverse: Illegal argument type expected array"},
      {{ArrOf(std::vector<double>(15, 1))}, "matrix_inverse: Illegal matrix expected array with 16 elements"},
      {{Arr({})}, "matrix_inverse: Illegal matrix expected array with 16 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err("matrix_inverse", c.args), c.error) << c.args.size();
}

// ---------------------------------------------------------------- device matrices

TEST_F(MatrixBuiltinsTest, SetWorldThenGetGivesItBackRoundedToFloats) {
  // Values such as 0.1 have no exact float form, so a round trip through the float device matrix
  // changes them. The expected list repeats that narrowing, and the check on 0.1 below proves that
  // it took place.
  std::vector<double> m = {0.1, 0.2, 0.3, 0, 1.1, 1.2, 1.3, 0, 2.1, 2.2, 2.3, 0, 3.1, 3.2, 3.3, 1};
  EXPECT_EQ(Call("matrix_set", {2, ArrOf(m)}).Kind(), VALUE_UNDEFINED);
  std::vector<double> rounded;
  for (double d : m) rounded.push_back(static_cast<double>(static_cast<float>(d)));
  EXPECT_EQ(Numbers(Call("matrix_get", {2})), rounded);
  EXPECT_NE(rounded[0], 0.1);
  // Setting the world touches neither view nor projection, nor the 2D view.
  EXPECT_EQ(Numbers(Call("matrix_get", {0})), kIdentity);
  EXPECT_EQ(Numbers(Call("matrix_get", {1})), kIdentity);
  EXPECT_TRUE(g_ViewCalls.empty());
}

TEST_F(MatrixBuiltinsTest, SetDerivesTheProductsAndTheView) {
  // Records the id of each matrix that is set, in call order.
  g_GR_D3D_MatrixHooks.matrixSet = [](int32_t id) { g_MatrixSets.push_back(id); };
  g_GR_D3D_MatrixHooks.viewFromMatrices = [](const float* v, const float* p, const float* iv, const float* ivp) {
    // Widened copies the floats while the hook runs, so the record does not depend on the pointers
    // afterwards.
    g_ViewCalls.push_back({Widened(v), Widened(p), iv != nullptr || ivp != nullptr});
  };
  const std::vector<double> world = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const std::vector<double> view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // A projection as the cameras set it, with the y flip (column 1 negated).
  const std::vector<double> projection = {0.5, 0, 0, 0, 0, -0.25, 0, 0, 0, 0, 0.125, 0, 0, 3, 0, 1};
  const std::vector<double> unflipped = {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, 0, -3, 0, 1};

  // The world goes first so that the count of 1 after the next call shows that only the projection
  // reached the view hook.
  Call("matrix_set", {2, ArrOf(world)});
  Call("matrix_set", {1, ArrOf(projection)});
  ASSERT_EQ(g_ViewCalls.size(), 1u);
  EXPECT_EQ(g_ViewCalls[0].view, kIdentity);  // the current view
  EXPECT_EQ(g_ViewCalls[0].projection, projection);  // the new projection, unchanged
  EXPECT_FALSE(g_ViewCalls[0].inverses);

  // Setting the view hands the hook the new view with the stored projection, this time unflipped.
  // Setting the projection handed it over as given.
  Call("matrix_set", {0, ArrOf(view)});
  ASSERT_EQ(g_ViewCalls.size(), 2u);
  EXPECT_EQ(g_ViewCalls[1].view, view);
  EXPECT_EQ(g_ViewCalls[1].projection, unflipped);  // the current projection with the flip removed
  EXPECT_EQ(g_MatrixSets, (std::vector<int32_t>{2, 1, 0}));

  // World comes before view: the scale of 2 is applied first, so the view's move 5, 6, 7 is not
  // doubled.
  EXPECT_EQ(Device(kMatrixWorldView), (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}));
  // The full product uses the projection with its flip still in place. The last row is 5 * 0.5 =
  // 2.5, 6 * -0.25 + 3 = 1.5 and 7 * 0.125 = 0.875.
  EXPECT_EQ(Device(kMatrixWorldViewProjection),
            (std::vector<double>{1, 0, 0, 0, 0, -0.5, 0, 0, 0, 0, 0.25, 0, 2.5, 1.5, 0.875, 1}));
}

TEST_F(MatrixBuiltinsTest, GetAndSetErrorsLeaveTheMatricesAlone) {
  // The hook is installed so that a refused call which still derived a view would leave a record.
  g_GR_D3D_MatrixHooks.viewFromMatrices = [](const float* v, const float* p, const float*, const float*) {
    g_ViewCalls.push_back({Widened(v), Widened(p), false});
  };
  // A matrix full of 3s is far from the identity, so one that got stored in spite of the error
  // would show in the loop over the device matrices.
  const Val m = ArrOf(std::vector<double>(16, 3));
  struct Case {
    const char* name;
    std::vector<Val> args;
    std::string error;
  };
  // For matrix_set, a missing second argument gives the same text as one that is not an array, and
  // an array that is too short gets its own shorter text.
  const Case cases[] = {
      {"matrix_get", {3}, "Illegal matrix type"},
      {"matrix_get", {-1}, "Illegal matrix type"},
      {"matrix_get", {4294967295.0}, "Illegal matrix type"},
      {"matrix_get", {Str("view")}, "matrix_get argument 1 incorrect type (string) expecting a Number (ZRGI32)"},
      {"matrix_get", {}, "matrix_get argument 1 incorrect type (undefined) expecting a Number (ZRGI32)"},
      {"matrix_set", {3, m}, "Illegal matrix type"},
      {"matrix_set", {-2, m}, "Illegal matrix type"},
      {"matrix_set", {0, 5}, "Illegal argument type, expecting matrix"},
      {"matrix_set", {1}, "Illegal argument type, expecting matrix"},
      {"matrix_set", {0, ArrOf(std::vector<double>(15, 1))}, "Illegal matrix"},
      {"matrix_set", {2, Arr({})}, "Illegal matrix"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err(c.name, c.args), c.error) << c.name << " " << c.args.size();
  // Covers the derived products as well as the three matrices a script can set.
  for (int32_t id = 0; id < kDeviceMatrixCount; ++id) EXPECT_EQ(Device(id), kIdentity) << id;
  EXPECT_TRUE(g_ViewCalls.empty());
  // Integer kinds of type are read as the type.
  EXPECT_EQ(Numbers(Call("matrix_get", {Int32(1)})), kIdentity);
}

// ---------------------------------------------------------------- matrix stack

TEST_F(MatrixBuiltinsTest, StackPushFillsToFiftyThenRefuses) {
  // Each push without an argument adds one level, so the depth must equal the loop counter.
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(Err("matrix_stack_push"), "") << i;
    EXPECT_EQ(g_MatrixStack.depth, i);
  }
  EXPECT_EQ(Err("matrix_stack_push"), "matrix_stack_push() - stack is full");
  // A valid matrix does not help when the stack is full.
  EXPECT_EQ(Err("matrix_stack_push", {ArrOf(kIdentity)}), "matrix_stack_push() - stack is full");
  EXPECT_EQ(g_MatrixStack.depth, 50);
  EXPECT_EQ(Call("matrix_stack_is_empty").v.val, 0.0);

  ScopedErrorSuppression quiet;
  // With errors suppressed the call returns normally, so this shows that the refused push left the
  // depth alone.
  Call("matrix_stack_push");
  EXPECT_TRUE(quiet.ErrorSeen());
  EXPECT_EQ(g_MatrixStack.depth, 50);
}

TEST_F(MatrixBuiltinsTest, StackPushMultipliesOntoTheTop) {
  const float a[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};   // scale 2
  const float b[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};   // move (1, 2, 3)
  const float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
  // Depth is still 0 here, so this writes the bottom slot, the base under both pushes.
  Call("matrix_stack_set", {MatArr(base)});
  Call("matrix_stack_push", {MatArr(a)});
  Call("matrix_stack_push", {MatArr(b)});
  float ba[16], want[16];
  Matrix_Multiply(ba, b, a);
  Matrix_Multiply(want, ba, base);
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), Widened(want));
  // Spelled out, a point is moved by (1, 2, 3), doubled to (2, 4, 6) and then shifted by 100 in x,
  // which gives 102, 4, 6 in the last row.
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 102, 4, 6, 1}));
  EXPECT_EQ(g_MatrixStack.depth, 2);
  // Without arguments the new top is a copy of the previous top.
  Call("matrix_stack_push");
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), Widened(want));
  // Popping gives the lower slots back.
  Call("matrix_stack_pop");
  Call("matrix_stack_pop");
  float aBase[16];
  Matrix_Multiply(aBase, a, base);
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), Widened(aBase));
}

TEST_F(MatrixBuiltinsTest, StackPushRejectsBadMatricesWithoutChangingTheStack) {
  const Val m = ArrOf(kIdentity);
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // The length must be exactly 16, so both 15 and 17 are refused, and the extra argument in the
  // last row does not rescue a bad first one.
  const Case cases[] = {
      {{1}, "matrix_stack_push() - argument must be matrix"},
      {{Str("m")}, "matrix_stack_push() - argument must be matrix"},
      {{Arr({})}, "matrix_stack_push() - matrix not valid"},
      {{ArrOf(std::vector<double>(15, 1))}, "matrix_stack_push() - matrix not valid"},
      {{ArrOf(std::vector<double>(17, 1))}, "matrix_stack_push() - matrix not valid"},
      // Two or more arguments: the first is checked like the one-argument form.
      {{1, m}, "matrix_stack_push() - argument must be matrix"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Err("matrix_stack_push", c.args), c.error) << c.args.size();
    // Checked after each row, because a push that raised the depth before validating its matrix
    // would leave a level behind.
    EXPECT_EQ(g_MatrixStack.depth, 0);
  }
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), kIdentity);
}

TEST_F(MatrixBuiltinsTest, StackPopBelowTheBottomResetsSlotZero) {
  // Setting at depth 0 changes the bottom slot without adding a level, so the stack still counts
  // as empty.
  Call("matrix_stack_set", {ArrOf({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1})});
  EXPECT_EQ(Call("matrix_stack_is_empty").v.val, 1.0);
  // With no level to remove, the pop puts the identity back into the bottom slot, and repeating it
  // keeps the depth at 0.
  Call("matrix_stack_pop");
  EXPECT_EQ(g_MatrixStack.depth, 0);
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), kIdentity);
  Call("matrix_stack_pop");
  EXPECT_EQ(g_MatrixStack.depth, 0);
}

TEST_F(MatrixBuiltinsTest, StackSetReplacesTheTopWithoutProduct) {
  // A scale of 2 lies on top first, so a set that multiplied would double part of m and fail the
  // comparison.
  Call("matrix_stack_push", {ArrOf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})});
  const std::vector<double> m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(Call("matrix_stack_set", {ArrOf(m)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), m);
  EXPECT_EQ(g_MatrixStack.depth, 1);
}

TEST_F(MatrixBuiltinsTest, StackSetErrors) {
  const Val m = ArrOf(kIdentity);
  struct Case {
    std::vector<Val> args;
    std::string error;
  };
  // A wrong count and a value that is not an array share one text; an array of the wrong length
  // has its own.
  const Case cases[] = {
      {{}, "matrix_stack_set() - expects matrix"},
      {{m, m}, "matrix_stack_set() - expects matrix"},
      {{1}, "matrix_stack_set() - expects matrix"},
      {{Arr({})}, "matrix_stack_set() - Illegal matrix"},
      {{ArrOf(std::vector<double>(15, 1))}, "matrix_stack_set() - Illegal matrix"},
  };
  for (const Case& c : cases) EXPECT_EQ(Err("matrix_stack_set", c.args), c.error) << c.args.size();
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), kIdentity);
}

TEST_F(MatrixBuiltinsTest, StackClearAndIsEmpty) {
  Call("matrix_stack_push");
  Call("matrix_stack_push", {ArrOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1})});
  // This overwrites the level at depth 2, so clearing has two levels and a matrix that is not the
  // identity to get rid of.
  Call("matrix_stack_set", {ArrOf(std::vector<double>(16, 7))});
  Val empty = Call("matrix_stack_is_empty");
  // The answer is a real 0 or 1, not a boolean kind.
  EXPECT_EQ(empty.Kind(), VALUE_REAL);
  EXPECT_EQ(empty.v.val, 0.0);
  EXPECT_EQ(Call("matrix_stack_clear").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("matrix_stack_is_empty").v.val, 1.0);
  EXPECT_EQ(Numbers(Call("matrix_stack_top")), kIdentity);
}

// The stack is separate from the device matrices.
TEST_F(MatrixBuiltinsTest, StackDoesNotTouchTheDeviceMatrices) {
  // The pushed matrix is a move, since an identity that did reach the device matrices would go
  // unnoticed.
  Call("matrix_stack_push", {ArrOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1})});
  for (int32_t id = 0; id < kDeviceMatrixCount; ++id) EXPECT_EQ(Device(id), kIdentity) << id;
}

}  // namespace
