// The draw-state and primitive built-ins called through the built-in table:
// registration and aliases, results, and the errors they raise. No device: the
// primitives only fill the batch memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/code_test_util.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

using codetest::Real;

// An undefined value takes up its place in the argument list, unlike a missing one, so a call can
// leave out the colour and alpha and still give the depth after them.
RValue Undef() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

// Each test starts with the draw built-ins registered, a default draw state and circle tables to
// match. It calls the built-ins by name and looks at the state and batch they leave, which
// TearDown resets so that no vertices are carried into the next test.
class DrawBuiltinsTest : public codetest::CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    // Emptied first, so that a name found later comes from kGR_DrawBuiltins and not from an
    // earlier registration.
    Function_Clear();
    for (int32_t i = 0; i < kGR_DrawBuiltinCount; ++i)
      Function_Add(kGR_DrawBuiltins[i].name, kGR_DrawBuiltins[i].function, kGR_DrawBuiltins[i].argumentCount, true);
    g_DrawState = DrawState();
    GR_Draw_InitCircleTables();  // the tables of the state's precision
  }
  void TearDown() override {
    // Tests change the colour, alpha and circle precision. The tables are rebuilt after the reset,
    // not before it, because they follow the precision then in force.
    g_DrawState = DrawState();
    GR_Draw_InitCircleTables();
    g_VertexBatch.count = 0;
    g_VertexBatch.primitive = kPrimNone;
    CodeTest::TearDown();
  }
  // Finds the built-in by name, hands it pointers to the arguments and gives back its real result.
  // A result of another kind, undefined included, comes back as -12345.
  static double Call(const char* name, std::vector<RValue> args = {}) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> ptrs;
    // Taken by reference, since the pointers must reach the elements of args; the address of a
    // loop copy would be stale by the time of the call.
    for (RValue& a : args) ptrs.push_back(&a);
    RValue result;
    // Starting undefined tells a built-in that sets no result from one that returns 0.
    RValue_SetUndefined(&result);
    ZRKVL_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(ptrs.size()), index, ptrs.data());
    const double d = RValue_Kind(result) == VALUE_REAL ? result.val : -12345;
    RValue_Free(&result);
    return d;
  }
  static std::string Err(const char* name, std::vector<RValue> args = {}) {
    return ErrorOf([&] { Call(name, args); });
  }
  // Gives null for a name that is not registered. Two unknown names would therefore compare equal,
  // which is why the twins test first asserts that one of them is not null.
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
  // The count of -1 goes with a varying number of arguments: ClearErrors calls this one with one,
  // two and three. The health bar has a fixed 11.
  EXPECT_EQ(Function_Get(index)->argumentCount, -1);
  ASSERT_TRUE(Function_Find("draw_healthbar", &index));
  EXPECT_EQ(Function_Get(index)->argumentCount, 11);
}

TEST_F(DrawBuiltinsTest, DrawStateResults) {
  Call("draw_set_alpha", {Real(0.5)});
  Call("draw_set_colour", {Real(0x123456)});
  EXPECT_EQ(Call("draw_get_colour"), double(0x123456));  // the alpha is not part of it
  // 0.5 * 255 = 127.5 is cut to the byte 127, and the getter divides that by 255, so about 0.498
  // comes back instead of 0.5.
  EXPECT_NEAR(Call("draw_get_alpha"), 127.0 / 255.0, 1e-6);
  // Red is not masked to a byte: 256 runs over into the lowest bit of green, giving 0x000100.
  EXPECT_EQ(Call("make_colour_rgb", {Real(256), Real(0), Real(0)}), 256.0);
  EXPECT_EQ(Call("colour_get_green", {Real(0x123456)}), double(0x34));
  // Half way between 0 and 255 is 127.5, which the merge rounds to 128 (0x80), while the alpha
  // above is cut to 127.
  EXPECT_EQ(Call("merge_colour", {Real(0x0000FF), Real(0x00FF00), Real(0.5)}), double(0x008080));
  // The precision goes down to a multiple of 4, so 30 gives 28.
  Call("draw_set_circle_precision", {Real(30)});
  EXPECT_EQ(Call("draw_get_circle_precision"), 28.0);
}

TEST_F(DrawBuiltinsTest, ClearErrors) {
  // Colour and alpha have to be given together or both be undefined; the depth may then come alone
  // in third place.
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
  // The number of arguments in the message tells apart the cases that share a name.
  for (auto& c : cases) EXPECT_EQ(Err(c.name, c.args), c.error) << c.name << " " << c.args.size();
}

TEST_F(DrawBuiltinsTest, PrimitivesFillTheBatch) {
  g_VertexBatch.count = 0;
  g_VertexBatch.primitive = kPrimNone;
  Call("draw_rectangle", {Real(0), Real(0), Real(10), Real(10), Real(0)});
  EXPECT_EQ(g_VertexBatch.count, 4);  // a quad
  // At y = 999 the pixel offset puts the centre at 1000, where the last rim point rounds to the
  // same floats as the first and is shared: 1 centre + 24 rim points = 25. At some other heights
  // it stays apart as a 26th vertex.
  Call("draw_circle", {Real(5), Real(999), Real(3), Real(0)});
  EXPECT_EQ(g_VertexBatch.count, 25);  // a new batch (another format): a shape of 25 vertices
  EXPECT_EQ(g_VertexBatch.indexCount, 72);  // and the indices of its 24 triangles
  // Missing arguments are read as undefined: the reader's type error.
  EXPECT_EQ(Err("draw_line", {Real(1)}), "draw_line argument 2 incorrect type (undefined) expecting a Number (ZRGF)");
}

// A clean batch whose vertices are written (the fixture's device draws
// nothing, so the routines may leave them unwritten), over zeroed memory.
struct WrittenBatch {
  // A member's initialiser runs before the constructor's body, so this holds the flag as it was
  // before the body clears it.
  bool saved = g_VertexBatch.drawsNothing;
  WrittenBatch() {
    g_VertexBatch.drawsNothing = false;
    // Room for every case's vertices in one batch, so that none is submitted
    // half way (the batch's memory is kept).
    for (int i = 0; i < 256; ++i) GR_Draw_Line(0, 0, 1, 1);
    GR_D3D_FlushBatch();  // empty: nothing appends to what went before
    // Bytes that a routine leaves unwritten are then zero in both runs being compared, not remains
    // of the run before.
    if (g_VertexBatch.memory != nullptr) std::fill_n(g_VertexBatch.memory, g_VertexBatch.bytes, uint8_t{0});
  }
  ~WrittenBatch() { g_VertexBatch.drawsNothing = saved; }
};

// The typed forms compiled scripts call: each leaves the draw state, the batch
// and the result that the table's entry leaves for the same arguments (read as
// its readers read them), from the same start.
TEST_F(DrawBuiltinsTest, TypedFormsLeaveWhatTheTableEntriesLeave) {
  // Holds copies, because the draw state and the batch are globals that the next run overwrites.
  struct Outcome {
    DrawState state;
    int32_t primitive, count, indexCount;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    double result;
  };
  // The starting colour and alpha are not the defaults, so a form that drops or overwrites them
  // shows up. The written batch lasts until the lambda returns, by which time o has its copies and
  // the flag may be put back.
  auto run = [&](const std::function<double()>& call) {
    g_DrawState = DrawState();
    GR_Draw_InitCircleTables();
    WrittenBatch written;
    GR_Draw_SetColor(0x203040);
    GR_Draw_SetAlpha(0.75f);
    GR_Primitive_Begin(kPrimTriangleList, -1);  // for the vertex forms; the others open their own batch
    Outcome o;
    o.result = call();
    o.state = g_DrawState;
    o.primitive = g_VertexBatch.primitive;
    o.count = g_VertexBatch.count;
    o.indexCount = g_VertexBatch.indexCount;
    // The length is count * stride bytes, so a different vertex size shows as well as different
    // values.
    o.vertices.assign(g_VertexBatch.memory, g_VertexBatch.memory + g_VertexBatch.count * g_VertexBatch.stride);
    o.indices.assign(g_VertexBatch.indices, g_VertexBatch.indices + g_VertexBatch.indexCount);
    return o;
  };
  const double none = -12345;  // what Call gives for an undefined result
  // The name and args go through the table, while direct calls the typed form with values already
  // converted: -1 becomes 0xFFFFFFFF and -2 becomes 0xFFFFFFFE. In "call, none" the comma operator
  // runs the form and then yields -12345, to match what Call gives for it.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::function<double()> direct;
  } cases[] = {
      {"draw_set_colour", {Real(0x123456)}, [&] { return Direct_draw_set_colour(0x123456), none; }},
      {"draw_set_colour", {Real(-1)}, [&] { return Direct_draw_set_colour(0xFFFFFFFFu), none; }},
      {"draw_get_colour", {}, [] { return Direct_draw_get_colour(); }},
      {"draw_set_alpha", {Real(0.25)}, [&] { return Direct_draw_set_alpha(0.25f), none; }},
      {"draw_set_alpha", {Real(7)}, [&] { return Direct_draw_set_alpha(7.0f), none; }},
      {"draw_get_alpha", {}, [] { return Direct_draw_get_alpha(); }},
      {"make_colour_rgb", {Real(300), Real(2), Real(3)}, [] { return double(Direct_make_colour_rgb(300, 2, 3)); }},
      {"make_colour_rgb", {Real(255), Real(255), Real(255)},
       [] { return double(Direct_make_colour_rgb(255, 255, 255)); }},
      {"colour_get_red", {Real(-2)}, [] { return double(Direct_colour_get_red(0xFFFFFFFEu)); }},
      {"colour_get_green", {Real(0x123456)}, [] { return double(Direct_colour_get_green(0x123456)); }},
      {"colour_get_blue", {Real(0x123456)}, [] { return double(Direct_colour_get_blue(0x123456)); }},
      {"draw_line", {Real(1.5), Real(2), Real(30), Real(-4)}, [&] { return Direct_draw_line(1.5f, 2, 30, -4), none; }},
      {"draw_circle", {Real(5), Real(6), Real(3), Real(0)}, [&] { return Direct_draw_circle(5, 6, 3, false), none; }},
      {"draw_circle", {Real(5), Real(6), Real(3), Real(1)}, [&] { return Direct_draw_circle(5, 6, 3, true), none; }},
      {"draw_vertex", {Real(7), Real(8.5)}, [&] { return Direct_draw_vertex(7, 8.5f), none; }},
      {"draw_line_width_colour", {Real(0), Real(1), Real(20), Real(30), Real(3), Real(0xFF), Real(0xFF00)},
       [&] { return Direct_draw_line_width_colour(0, 1, 20, 30, 3, 0xFF, 0xFF00), none; }},
      {"draw_circle_colour", {Real(9), Real(8), Real(7), Real(0xFF0000), Real(0xFF), Real(0)},
       [&] { return Direct_draw_circle_colour(9, 8, 7, 0xFF0000, 0xFF, false), none; }},
  };
  for (Case& c : cases) {
    const Outcome table = run([&] { return Call(c.name, c.args); });
    const Outcome direct = run(c.direct);
    SCOPED_TRACE(c.name);
    const DrawState &t = table.state, &d = direct.state;
    EXPECT_EQ(t.colour, d.colour);
    EXPECT_EQ(t.alphaByte, d.alphaByte);
    EXPECT_EQ(t.whiteAlpha, d.whiteAlpha);
    // These corner colours are kept for later calls, so a form could draw the right vertices now
    // and still change a later quad.
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(t.whitePlain[k] == d.whitePlain[k] && t.whiteCorner[k] == d.whiteCorner[k] &&
                  t.other[k] == d.other[k]);
    EXPECT_EQ(table.primitive, direct.primitive);
    EXPECT_EQ(table.count, direct.count);
    EXPECT_EQ(table.vertices, direct.vertices);
    EXPECT_EQ(table.indices, direct.indices);
    EXPECT_EQ(table.result, direct.result);
  }
}

// The forms of many calls at once leave what the calls one by one leave.
TEST_F(DrawBuiltinsTest, ManyCallsAtOnceLeaveWhatTheCallsOneByOneLeave) {
  // These are x, y pairs, so the count passed with them below is 3 points and not 6 numbers.
  const double xy[] = {10, 20, 30.5, 40, -5, 7};
  // Returns a copy of the vertex bytes, so the second run can reuse the batch memory before the
  // two are compared. The low byte of the draw colour is added at the end, so that some of the
  // state left behind is compared too.
  auto batch = [](const std::function<void()>& draw) {
    g_DrawState = DrawState();
    WrittenBatch written;
    draw();
    std::vector<uint8_t> out(g_VertexBatch.memory, g_VertexBatch.memory + g_VertexBatch.count * g_VertexBatch.stride);
    out.push_back(static_cast<uint8_t>(g_DrawState.colour));
    return out;
  };
  // The path starts at (1, 2) and each line begins where the last one ended, so three points give
  // three lines.
  EXPECT_EQ(batch([&] { Direct_draw_line_path(0x00FF00, 1, 2, xy, 3); }), batch([&] {
              Call("draw_set_colour", {Real(0x00FF00)});
              Call("draw_line", {Real(1), Real(2), Real(10), Real(20)});
              Call("draw_line", {Real(10), Real(20), Real(30.5), Real(40)});
              Call("draw_line", {Real(30.5), Real(40), Real(-5), Real(7)});
            }));
  EXPECT_EQ(batch([&] { Direct_draw_circles(0x0000FF, xy, 3, 4, true); }), batch([&] {
              Call("draw_set_colour", {Real(0x0000FF)});
              for (int i = 0; i < 3; ++i) Call("draw_circle", {Real(xy[2 * i]), Real(xy[2 * i + 1]), Real(4), Real(1)});
            }));
  // Both sides open the primitive with the same call, as the typed form only adds vertices to one
  // already begun.
  EXPECT_EQ(batch([&] {
              GR_Primitive_Begin(kPrimTriangleList, -1);
              Direct_draw_vertices(xy, 3);
            }),
            batch([&] {
              GR_Primitive_Begin(kPrimTriangleList, -1);
              for (int i = 0; i < 3; ++i) Call("draw_vertex", {Real(xy[2 * i]), Real(xy[2 * i + 1])});
            }));
  // No points: nothing drawn, and the colour left as it was.
  EXPECT_EQ(batch([&] { Direct_draw_line_path(0x00FF00, 1, 2, xy, 0); }), batch([] {}));
}

}  // namespace
