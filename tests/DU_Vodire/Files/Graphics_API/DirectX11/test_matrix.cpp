// matrix maths tables and the script matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"

namespace {

// Compares the matrix functions with 4x4 results worked out by hand, then drives a MatrixStack
// through filling, emptying and multiplying. M holds 16 floats row by row and a point acts as a
// row on the left of the matrix, so row r, column c is element r * 4 + c and a translation sits in
// elements 12 to 14. The tests build a matrix, sometimes chain it through Matrix_Multiply, and
// check it element by element or by sending a point through Matrix_TransformVertex. The last test
// alone reads the global stack.
struct M {
  float v[16];
};
M Identity() {
  M m;
  Matrix_Identity(m.v);
  return m;
}
// A tolerance of 0 asks for equal values but still lets -0 match 0. A NaN element fails at any
// tolerance. Both pointers must reach 16 floats.
void ExpectNear(const float* got, const float* want, float tol, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

TEST(MatrixTest, MultiplyAppliesTheLeftMatrixFirst) {
  struct Case {
    M a, b, want;
  };
  const M scale{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}};
  const M move{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}};
  // The order shows in the last row: scaling after the move also scales the translation, so 10,
  // 20, 30 becomes 10 * 2, 20 * 3, 30 * 4 = 20, 60, 120. In the last case element 0 is 1 * 16 + 2
  // * 12 + 3 * 8 + 4 * 4 = 80.
  const Case cases[] = {
      {scale, move, {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}}},   // scale, then move
      {move, scale, {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 20, 60, 120, 1}}},  // move, then scale
      {Identity(), scale, scale},
      {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
       {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
       {{80, 70, 60, 50, 240, 214, 188, 162, 400, 358, 316, 274, 560, 502, 444, 386}}},
  };
  for (const Case& c : cases) {
    M out;
    // The return value must be the output pointer itself, so that a product can be used inside a
    // larger expression.
    EXPECT_EQ(Matrix_MultiplyReturn(out.v, c.a.v, c.b.v), out.v);
    ExpectNear(out.v, c.want.v, 0.0f, "product");
  }
}

// The product's bits are those of each element's sum of four products, added
// from the left: matrices whose sums round (thirds, large and small values),
// and ones holding -0, infinities, NaN and subnormal numbers.
TEST(MatrixTest, MultiplyGivesTheBitsOfTheElementFormula) {
  // 1e-40 lies below the smallest normal float (about 1.2e-38), so tiny is subnormal and would
  // become 0 if such values were flushed.
  const float inf = INFINITY, nan = NAN, tiny = 1e-40f;
  const M thirds{{1 / 3.0f, 2 / 3.0f, -1 / 7.0f, 1e7f, 0.1f, 0.2f, 0.3f, 1e-7f, -5.5f, 3.25f, 1e20f, -1e20f, 7, 11, 13, 1}};
  const M spun{{0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0, 0, 0, 0, 1.0001f, 0, 13.3f, -7.1f, 0.5f, 1}};
  const M odd{{-0.0f, 0, inf, 1, nan, 1, 0, 0, tiny, -tiny, 1, 0, 0, -inf, 0, 1}};
  const M pairs[][2] = {{thirds, spun}, {spun, thirds}, {thirds, thirds}, {odd, spun}, {spun, odd}, {odd, odd}};
  for (const auto& p : pairs) {
    M out;
    Matrix_Multiply(out.v, p[0].v, p[1].v);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const float* a = p[0].v + r * 4;
        const float* b = p[1].v;
        // Volatile makes each partial sum a stored float and keeps the additions in this order. A
        // different grouping could round differently and change the last bit.
        volatile float sum = a[0] * b[c];
        sum = sum + a[1] * b[4 + c];
        sum = sum + a[2] * b[8 + c];
        sum = sum + a[3] * b[12 + c];
        // The floats are compared as integers because == would accept -0 in place of 0.
        uint32_t got, want;
        const float s = sum;
        std::memcpy(&got, &out.v[r * 4 + c], 4);
        std::memcpy(&want, &s, 4);
        // A NaN has many bit patterns, so here it is enough that the result is NaN too, which is
        // the one value unequal to itself.
        if (s != s) EXPECT_NE(out.v[r * 4 + c], out.v[r * 4 + c]) << r << " " << c;
        else EXPECT_EQ(got, want) << r << " " << c;
      }
  }
}

TEST(MatrixTest, ProjectionsByTable) {
  struct Case {
    int kind;  // 0 ortho, 1 perspective, 2 perspective fov
    float a, b, zn, zf;
    std::vector<std::pair<int, float>> elements;  // the non-zero elements; empty = identity
  };
  // In the perspective row, 2 * 2 / 100 = 0.04, 2 * 2 / 50 = 0.08, 10 / (10 - 2) = 1.25 and -2 *
  // 1.25 = -2.5. In the field-of-view row the angle is in radians: 1 / tan(pi / 4) = 1, divided by
  // aspect 2 gives 0.5.
  const Case cases[] = {
      {0, 100, 50, 1, 10, {{0, 0.02f}, {5, 0.04f}, {10, 1.0f / 9}, {14, -1.0f / 9}, {15, 1}}},
      {0, 640, -480, 1, 32000, {{0, 2.0f / 640}, {5, -2.0f / 480}, {10, 1.0f / 31999}, {14, 1.0f / -31999}, {15, 1}}},
      {0, 0, 100, 1, 10, {}},
      {0, 100, 0, 1, 10, {}},
      {0, 100, 100, 5, 5, {}},
      {1, 100, 50, 2, 10, {{0, 0.04f}, {5, 0.08f}, {10, 1.25f}, {11, 1}, {14, -2.5f}}},
      {1, 100, 100, 5, 5, {}},
      {1, 0, 100, 1, 10, {}},
      {2, 1.5707963f, 2.0f, 1, 11, {{0, 0.5f}, {5, 1.0f}, {10, 1.1f}, {11, 1}, {14, -1.1f}}},
      {2, 0, 2.0f, 1, 11, {}},
  };
  for (const Case& c : cases) {
    M out;
    if (c.kind == 0) Matrix_BuildOrtho(out.v, c.a, c.b, c.zn, c.zf);
    if (c.kind == 1) Matrix_BuildPerspective(out.v, c.a, c.b, c.zn, c.zf);
    if (c.kind == 2) Matrix_BuildPerspectiveFov(out.v, c.a, c.b, c.zn, c.zf);
    // A zero size, a zero angle or equal depth planes would mean dividing by zero, and the
    // builders answer with the identity.
    M want = Identity();
    if (!c.elements.empty()) {
      std::memset(want.v, 0, sizeof want.v);
      for (auto [i, v] : c.elements) want.v[i] = v;
    }
    ExpectNear(out.v, want.v, 1e-6f, "projection");
  }
  // Orthographic depth: znear maps to 0 and zfar to 1.
  M o;
  Matrix_BuildOrtho(o.v, 2, 2, 1, 32000);
  EXPECT_NEAR(1 * o.v[10] + o.v[14], 0.0f, 1e-7f);
  EXPECT_NEAR(32000 * o.v[10] + o.v[14], 1.0f, 1e-6f);
  // A NaN argument is not taken as 0.
  Matrix_BuildOrtho(o.v, std::nanf(""), 2, 1, 10);
  EXPECT_TRUE(std::isnan(o.v[0]));
}

TEST(MatrixTest, BuiltinPerspectiveChecks) {
  M out;
  // The wrappers report through their return value: an error text, or null when there is none. A
  // zero size is an error here, although Matrix_BuildPerspective turns it into the identity.
  EXPECT_STREQ(Matrix_BuiltinPerspective(out.v, 0, 100, 1, 10),
               "matrix_build_projection_perspective() - can't have width or height of zero");
  EXPECT_EQ(Matrix_BuiltinPerspective(out.v, 100, 100, 5, 5), nullptr);  // identity, no error
  ExpectNear(out.v, Identity().v, 0, "zn == zf");
  EXPECT_STREQ(Matrix_BuiltinPerspectiveFov(out.v, 60, 0, 1, 10),
               "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  // This angle is in degrees, while Matrix_BuildPerspectiveFov takes radians.
  EXPECT_EQ(Matrix_BuiltinPerspectiveFov(out.v, 90, 1, 1, 10), nullptr);
  EXPECT_NEAR(out.v[5], 1.0f, 1e-6f);  // 1 / tan(45 degrees)
}

TEST(MatrixTest, LookAtIsLeftHanded) {
  // The up vector has length 5 on purpose: the expected matrix has unit axes, so its length must
  // not reach the result.
  const float from[3] = {0, 0, -10}, to[3] = {0, 0, 0}, up[3] = {0, 5, 0};
  M out;
  Matrix_BuildLookAt(out.v, from, to, up);
  // Element 14 is 10 because the world origin lies 10 units in front of the eye.
  const M want{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}};
  ExpectNear(out.v, want.v, 1e-6f, "look-at");
  // Looking down +x with y up: view x is world -z.
  const float from2[3] = {1, 2, 3}, to2[3] = {11, 2, 3}, up2[3] = {0, 1, 0};
  // View x is up cross forward: (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The point one unit lower in
  // world z therefore lands at view x = 1.
  Matrix_BuildLookAt(out.v, from2, to2, up2);
  float p[4];
  Matrix_TransformVertex(p, out.v, 1, 2, 3 - 1, false, 1);  // a point to the left in world z
  EXPECT_NEAR(p[0], 1.0f, 1e-6f);
  EXPECT_NEAR(p[2], 0.0f, 1e-6f);
  Matrix_TransformVertex(p, out.v, 6, 2, 3, false, 1);
  EXPECT_NEAR(p[2], 5.0f, 1e-6f);
  // from == to gives non-finite elements, with no check.
  Matrix_BuildLookAt(out.v, from, from, up);
  EXPECT_FALSE(std::isfinite(out.v[2]));
}

TEST(MatrixTest, The2DViewMapsTheRoomRectangleOntoClipSpace) {
  // GR_D3D_SetView2D(x 100, y 50, 320 x 240, angle 0): look-at from the centre at
  // z -16000, up (sin 0, cos 0, 0), projection ortho(w, -h, 1, 32000).
  const float cx = 100 + 160, cy = 50 + 120;
  const float from[3] = {cx, cy, -16000}, to[3] = {cx, cy, 0}, up[3] = {0, 1, 0};
  M view, proj, vp;
  Matrix_BuildLookAt(view.v, from, to, up);
  // The negative height turns room y, which grows downwards, into clip y, which grows upwards:
  // -120 * 2 / -240 = 1 for the top edge.
  Matrix_BuildOrtho(proj.v, 320, -240, 1, 32000);
  Matrix_Multiply(vp.v, view.v, proj.v);
  float p[4];
  Matrix_TransformVertex(p, vp.v, 100, 50, 0, true, 1);  // top-left of the room view
  EXPECT_NEAR(p[0] / p[3], -1.0f, 1e-5f);
  EXPECT_NEAR(p[1] / p[3], 1.0f, 1e-5f);  // clip y up: the top of the target
  Matrix_TransformVertex(p, vp.v, 420, 290, 0, true, 1);
  EXPECT_NEAR(p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p[1], -1.0f, 1e-5f);
  EXPECT_NEAR(p[2], 15999.0f / 31999.0f, 1e-6f);  // view z 16000: (z - near) / (far - near)
}

TEST(MatrixTest, RotationZTurnsXTowardsMinusY) {
  struct Case { float degrees; float x, y; };
  // Positive angles take +x to -y, which is anticlockwise on a screen whose y grows downwards.
  const Case cases[] = {{0, 1, 0}, {90, 0, -1}, {180, -1, 0}, {-90, 0, 1}, {45, 0.70710678f, -0.70710678f}};
  for (const Case& c : cases) {
    M r;
    Matrix_BuildRotationZ(r.v, c.degrees);
    float p[3];
    Matrix_TransformVertex(p, r.v, 1, 0, 0, false, 1);
    EXPECT_NEAR(p[0], c.x, 1e-6f) << c.degrees;
    EXPECT_NEAR(p[1], c.y, 1e-6f) << c.degrees;
    EXPECT_EQ(r.v[10], 1.0f);
    EXPECT_EQ(r.v[15], 1.0f);
  }
}

TEST(MatrixTest, MatrixBuildByTable) {
  M out;
  Matrix_Build(out.v, 0, 0, 0, 0, 0, 0, 1, 1, 1);
  ExpectNear(out.v, Identity().v, 0, "identity");
  Matrix_Build(out.v, 10, 20, 30, 0, 0, 0, 2, 3, 4);
  // The translation stays 10, 20, 30 under the scale 2, 3, 4, so scaling is applied before the
  // move.
  const M scaled{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}};
  ExpectNear(out.v, scaled.v, 0, "scale and move");
  struct Case { float xr, yr, zr; float in[3]; float want[3]; };
  const Case cases[] = {
      {0, 0, 90, {1, 0, 0}, {0, -1, 0}},
      {0, 0, 90, {0, 1, 0}, {1, 0, 0}},
      {90, 0, 0, {0, 1, 0}, {0, 0, -1}},  // Rx(-90): y -> -z
      {0, 90, 0, {1, 0, 0}, {0, 0, 1}},   // Ry(-90): x -> z
      {0, 90, 0, {0, 0, 1}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    Matrix_Build(out.v, 0, 0, 0, c.xr, c.yr, c.zr, 1, 1, 1);
    float p[3];
    Matrix_TransformVertex(p, out.v, c.in[0], c.in[1], c.in[2], false, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.want[i], 1e-6f) << c.xr << " " << c.yr << " " << c.zr << " [" << i << "]";
  }
  // Rotation about y first, then x, then z: compare with the product of the elementary rotations.
  Matrix_Build(out.v, 1, 2, 3, 30, 45, 60, 1, 1, 1);
  M rx, ry, rz, t, prod;
  // The angle is negated to match the direction used by Matrix_Build. With 90 degrees about x, s
  // is -1 and row 1 becomes (0, 0, -1), which sends y to -z.
  auto rot = [](M& m, int axis, float deg) {
    const float a = -deg * kMatrixDegToRad, c = std::cos(a), s = std::sin(a);
    m = Identity();
    if (axis == 0) { m.v[5] = c; m.v[6] = s; m.v[9] = -s; m.v[10] = c; }
    if (axis == 1) { m.v[0] = c; m.v[2] = -s; m.v[8] = s; m.v[10] = c; }
    if (axis == 2) { m.v[0] = c; m.v[1] = s; m.v[4] = -s; m.v[5] = c; }
  };
  rot(rx, 0, 30);
  rot(ry, 1, 45);
  rot(rz, 2, 60);
  // The left factor acts first on a row vector, so the y rotation stands leftmost.
  Matrix_Multiply(t.v, ry.v, rx.v);
  Matrix_Multiply(prod.v, t.v, rz.v);
  // The rotations leave elements 12 to 14 at 0. Writing the position in afterwards equals moving
  // after rotating.
  prod.v[12] = 1;
  prod.v[13] = 2;
  prod.v[14] = 3;
  ExpectNear(out.v, prod.v, 1e-6f, "Ry x Rx x Rz");
}

TEST(MatrixTest, TransformVertexWithAndWithoutW) {
  const M m{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  float p[4] = {};
  // Without w the function returns 3, ignores the w argument (0 here) and still adds the whole
  // translation. With w = 2 the last row counts twice: 1 + 2 * 13 = 27 and 4 + 2 * 16 = 36.
  EXPECT_EQ(Matrix_TransformVertex(p, m.v, 1, 1, 1, false, 0), 3);
  EXPECT_EQ(p[0], 1 + 5 + 9 + 13.0f);
  EXPECT_EQ(p[2], 3 + 7 + 11 + 15.0f);
  EXPECT_EQ(Matrix_TransformVertex(p, m.v, 1, 0, 0, true, 2), 4);
  EXPECT_EQ(p[0], 1 + 26.0f);
  EXPECT_EQ(p[3], 4 + 32.0f);
}

TEST(MatrixTest, InvertOrRefuseASingularMatrix) {
  // Row 1 is twice row 0, so the determinant is exactly 0. Inversion happens in place, hence the
  // copy to prove that a refusal writes nothing.
  M singular{{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}};
  const M copy = singular;
  EXPECT_FALSE(Matrix_Invert(singular.v));
  ExpectNear(singular.v, copy.v, 0, "left intact");
  M id = Identity();
  EXPECT_TRUE(Matrix_Invert(id.v));
  ExpectNear(id.v, Identity().v, 0, "identity");
  M a;
  Matrix_Build(a.v, 5, -3, 2, 10, 20, 30, 2, 0.5f, 3);
  M inv = a, prod;
  ASSERT_TRUE(Matrix_Invert(inv.v));
  Matrix_Multiply(prod.v, a.v, inv.v);
  ExpectNear(prod.v, Identity().v, 1e-5f, "a x inverse");
}

TEST(MatrixStackTest, PushPopSetClear) {
  MatrixStack s;
  MatrixStack_Clear(&s);
  EXPECT_TRUE(MatrixStack_IsEmpty(&s));
  // A null matrix is a valid push. Depth counts pushes above slot 0, so 50 succeed and the next is
  // refused without moving the depth.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(MatrixStack_Push(&s, nullptr), nullptr) << i;
  EXPECT_EQ(s.depth, 50);
  EXPECT_STREQ(MatrixStack_Push(&s, nullptr), "matrix_stack_push() - stack is full");
  EXPECT_EQ(s.depth, 50);
  MatrixStack_Clear(&s);
  EXPECT_TRUE(MatrixStack_IsEmpty(&s));
  // A pop at depth 0 must not take the depth below 0, where the top would lie outside the slots.
  MatrixStack_Pop(&s);
  EXPECT_EQ(s.depth, 0);
  ExpectNear(MatrixStack_Top(&s), Identity().v, 0, "empty pop");
  // Pushing A then B leaves B x A x (previous top).
  M base, a, b, ba, want;
  Matrix_Build(base.v, 1, 0, 0, 0, 0, 0, 1, 1, 1);
  Matrix_Build(a.v, 0, 0, 0, 0, 0, 90, 1, 1, 1);
  Matrix_Build(b.v, 0, 0, 0, 0, 0, 0, 2, 2, 2);
  // Set overwrites the top slot and keeps the depth, so base becomes slot 0.
  MatrixStack_Set(&s, base.v);
  MatrixStack_Push(&s, a.v);
  MatrixStack_Push(&s, b.v);
  Matrix_Multiply(ba.v, b.v, a.v);
  Matrix_Multiply(want.v, ba.v, base.v);
  ExpectNear(MatrixStack_Top(&s), want.v, 1e-6f, "B x A x base");
  EXPECT_FALSE(MatrixStack_IsEmpty(&s));
  MatrixStack_Pop(&s);
  MatrixStack_Pop(&s);
  ExpectNear(MatrixStack_Top(&s), base.v, 0, "back to the base");
  // Empty means depth 0, not an identity on top: slot 0 still holds base here.
  EXPECT_TRUE(MatrixStack_IsEmpty(&s));
}

TEST(MatrixStackTest, TheGlobalStackStartsWithTheIdentity) {
  // This holds as long as earlier tests in the same process leave the global stack cleared, as the
  // fixture of the built-in tests does in TearDown.
  EXPECT_EQ(g_MatrixStack.depth, 0);
  ExpectNear(MatrixStack_Top(&g_MatrixStack), Identity().v, 0, "slot 0");
}

}  // namespace
