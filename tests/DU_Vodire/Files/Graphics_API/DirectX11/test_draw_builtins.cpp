// The draw-state and primitive built-ins called through the built-in table:
// registration and aliases, results, and the errors they raise. No device: the
// primitives only fill the batch memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/code_test_util.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

using codetest::Real;

RValue Undef() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

class DrawBuiltinsTest : public codetest::CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    Function_Clear();
    for (int32_t i = 0; i < kGR_DrawBuiltinCount; ++i)
      Function_Add(kGR_DrawBuiltins[i].name, kGR_DrawBuiltins[i].function, kGR_DrawBuiltins[i].argumentCount, true);
    g_DrawState = DrawState();
    GR_Draw_InitCircleTables();  // the tables of the state's precision
  }
  void TearDown() override {
    g_DrawState = DrawState();
    GR_Draw_InitCircleTables();
    g_VertexBatch.count = 0;
    g_VertexBatch.primitive = kPrimNone;
    CodeTest::TearDown();
  }
  static double Call(const char* name, std::vector<RValue> args = {}) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue result;
    RValue_SetUndefined(&result);
    ZRKVL_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(ptrs.size()), index, ptrs.data());
    const double d = RValue_Kind(result) == VALUE_REAL ? result.val : -12345;
    RValue_Free(&result);
    return d;
  }
  static std::string Err(const char* name, std::vector<RValue> args = {}) {
    return ErrorOf([&] { Call(name, args); });
  }
  static TBuiltinFunction FunctionOf(const char* name) {
    int32_t index = -1;
    if (!Function_Find(name, &index)) return nullptr;
    const char* n = nullptr;
    TBuiltinFunction f = nullptr;
    int32_t count = 0;
    Function_GetInfo(index, &n, &f, &count);
    return f;
  }
};

TEST_F(DrawBuiltinsTest, AColourNameAndItsTwinAreOneFunction) {
  const char* twins[][2] = {{"draw_set_color", "draw_set_colour"},   {"draw_get_color", "draw_get_colour"},
                            {"make_color_rgb", "make_colour_rgb"},   {"merge_color", "merge_colour"},
                            {"draw_rectangle_color", "draw_rectangle_colour"},
                            {"draw_vertex_texture_color", "draw_vertex_texture_colour"}};
  for (auto& t : twins) {
    ASSERT_NE(FunctionOf(t[0]), nullptr) << t[0];
    EXPECT_EQ(FunctionOf(t[0]), FunctionOf(t[1])) << t[0];
  }
  int32_t index = -1;
  ASSERT_TRUE(Function_Find("draw_clear_ext", &index));
  EXPECT_EQ(Function_Get(index)->argumentCount, -1);
  ASSERT_TRUE(Function_Find("draw_healthbar", &index));
  EXPECT_EQ(Function_Get(index)->argumentCount, 11);
}

TEST_F(DrawBuiltinsTest, DrawStateResults) {
  Call("draw_set_alpha", {Real(0.5)});
  Call("draw_set_colour", {Real(0x123456)});
  EXPECT_EQ(Call("draw_get_colour"), double(0x123456));  // the alpha is not part of it
  EXPECT_NEAR(Call("draw_get_alpha"), 127.0 / 255.0, 1e-6);
  EXPECT_EQ(Call("make_colour_rgb", {Real(256), Real(0), Real(0)}), 256.0);
  EXPECT_EQ(Call("colour_get_green", {Real(0x123456)}), double(0x34));
  EXPECT_EQ(Call("merge_colour", {Real(0x0000FF), Real(0x00FF00), Real(0.5)}), double(0x008080));
  Call("draw_set_circle_precision", {Real(30)});
  EXPECT_EQ(Call("draw_get_circle_precision"), 28.0);
}

TEST_F(DrawBuiltinsTest, ClearErrors) {
  struct {
    const char* name;
    std::vector<RValue> args;
    std::string error;
  } cases[] = {
      {"draw_clear_depth", {}, "draw_clear_depth() - should be passed a single parameter"},
      {"draw_clear_depth", {Real(1), Real(2)}, "draw_clear_depth() - should be passed a single parameter"},
      {"draw_clear_stencil", {}, "draw_clear_stencil() - should be passed a single parameter"},
      {"draw_clear_ext", {Real(0xFF)}, "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
      {"draw_clear_ext", {Undef(), Real(0.5)},
       "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
      {"draw_clear_ext", {Undef(), Undef(), Real(0.5)}, ""},  // depth only
      {"draw_primitive_begin_texture", {Real(4), Real(5)}, "Illegal texture supplied."},
  };
  for (auto& c : cases) EXPECT_EQ(Err(c.name, c.args), c.error) << c.name << " " << c.args.size();
}

TEST_F(DrawBuiltinsTest, PrimitivesFillTheBatch) {
  g_VertexBatch.count = 0;
  g_VertexBatch.primitive = kPrimNone;
  Call("draw_rectangle", {Real(0), Real(0), Real(10), Real(10), Real(0)});
  EXPECT_EQ(g_VertexBatch.count, 4);  // a quad
  Call("draw_circle", {Real(5), Real(999), Real(3), Real(0)});
  EXPECT_EQ(g_VertexBatch.count, 25);  // a new batch (another format): a shape of 25 vertices
  EXPECT_EQ(g_VertexBatch.indexCount, 72);  // and the indices of its 24 triangles
  // Missing arguments are read as undefined: the reader's type error.
  EXPECT_EQ(Err("draw_line", {Real(1)}), "draw_line argument 2 incorrect type (undefined) expecting a Number (ZRGF)");
}

}  // namespace
