// Drawing on the null device of headless runs, which draws nothing: the vertex
// batch keeps no vertices there, and everything else stays as it is with them
// kept -- the room each draw takes, where batches break, the device draws and
// counts, the draw state, and what surfaces read back.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

class NullDeviceDrawing : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    EnterRoom(rmBoot, {});
    drawsNothing_ = g_VertexBatch.drawsNothing;
  }
  void TearDown() override {
    g_VertexBatch.drawsNothing = drawsNothing_;
    FrameworkTest::TearDown();
  }
  bool drawsNothing_ = false;
};

// What a run of draws leaves behind in the batch and its counts.
struct Trace {
  std::vector<int64_t> numbers;
  std::string Text() const {
    std::string s;
    for (int64_t n : numbers) s += std::to_string(n) + " ";
    return s;
  }
};

TEST_F(NullDeviceDrawing, TheHeadlessDeviceIsKnownToDrawNothing) { EXPECT_TRUE(drawsNothing_); }

// Each case twice, vertices kept and not: the same requests, batches, device
// draws, vertex counts, the same draw colour and alpha.
TEST_F(NullDeviceDrawing, DrawsTakeTheSameRoomAndBatchesWithoutTheirVertices) {
  using Draws = std::vector<std::pair<const char*, std::vector<Value>>>;
  const Value t = Value::Bool(true), f = Value::Bool(false);
  struct Case {
    const char* name;
    Draws draws;
  } cases[] = {
      {"filled circle", {{"draw_circle", {10, 20, 5, f}}}},
      {"filled circles closing and not closing on their first rim point",
       {{"draw_circle", {10, 999, 5, f}}, {"draw_circle", {10, -1, 5, f}}}},
      {"outlined circle", {{"draw_circle", {10, 20, 5, t}}}},
      {"circles at another precision",
       {{"draw_set_circle_precision", {8}}, {"draw_circle", {1, 2, 3, f}}, {"draw_circle", {1, 2, 3, t}},
        {"draw_set_circle_precision", {24}}}},
      {"ellipse in two colours", {{"draw_ellipse_colour", {0, 0, 40, 10, 255, 65280, f}}}},
      {"outlined ellipses, one closing on its first rim point and one not",
       {{"draw_ellipse", {0, 0, 40, 10, t}}, {"draw_ellipse", {10, 999, 20, -1, t}}}},
      {"filled round rectangle", {{"draw_roundrect", {0, 0, 40, 30, f}}}},
      {"outlined round rectangle", {{"draw_roundrect_ext", {0, 0, 40, 30, 9, 7, t}}}},
      {"lines, points, rectangles, triangles",
       {{"draw_line", {0, 0, 5, 5}},
        {"draw_line_width", {0, 0, 9, 3, 4}},
        {"draw_point", {3, 3}},
        {"draw_rectangle", {1, 1, 8, 8, t}},
        {"draw_rectangle", {1, 1, 8, 8, f}},
        {"draw_triangle", {0, 0, 4, 0, 2, 3, f}},
        {"draw_arrow", {0, 0, 30, 30, 6}}}},
      {"wide lines with a length and without (none, or too short to square)",
       {{"draw_line_width_colour", {0, 0, 9, 3, 2, 255, 65280}},
        {"draw_line_width", {4, 4, 4, 4, 3}},
        {"draw_line_width_colour", {0, 0, 1e-30, 0, 2, 255, 65280}},
        {"draw_line_width", {0, 0, std::nan(""), 3, 4}},
        {"draw_circle", {10, 10, 4, f}},
        {"draw_line_width", {-3, 8, 40, 2.5, 1}}}},
      {"a run of circles and lines that mixes primitives",
       {{"draw_circle", {10, 10, 4, f}}, {"draw_line", {0, 0, 1, 1}}, {"draw_circle", {10, 10, 4, t}},
        {"draw_line", {0, 0, 1, 1}}, {"draw_circle", {10, 10, 4, f}}}},
      {"a strip primitive",
       {{"draw_primitive_begin", {5}},
        {"draw_vertex", {0, 0}},
        {"draw_vertex", {5, 0}},
        {"draw_vertex", {0, 5}},
        {"draw_vertex", {5, 5}},
        {"draw_primitive_end", {}}}},
      {"a sprite and text", {{"draw_sprite", {12, 0, 50, 50}}, {"draw_text", {10, 10, Text("Spin!")}}}},
      {"sprites scaled, turned and faded, white and tinted, then a white line",
       {{"draw_sprite_ext", {12, 0, 50, 50, 2, -1, 30, 0xFFFFFF, 0.25}},
        {"draw_sprite_ext", {12, 1, 50, 50, 0.5, 0.5, 0, 0xFFFFFF, 1}},
        {"draw_sprite_ext", {12, 0, -999, -999, 1, 1, 0, 255, 0.5}},
        {"draw_set_colour", {0xFFFFFF}},
        {"draw_line", {0, 0, 5, 5}}}},
      {"more circles than one batch holds",
       std::vector<std::pair<const char*, std::vector<Value>>>(700, {"draw_circle", {10, 10, 4, f}})},
      {"the game's ring and bent line",
       {{"draw_circle_width", {100, 100, 40, 5, 360, 255}},
        {"scr_draw_curved_line", {0, 0, 300, 200, 255, 255, 20, 5, 360, 1}},
        {"scr_draw_curved_line", {0, 0, 300, 200, 255, 65280, 20, 5, 90, -1}}}},
  };
  auto run = [&](const Case& c, bool drawsNothing) {
    GR_D3D_FlushBatch();
    g_VertexBatch.drawsNothing = drawsNothing;
    h_.Call("draw_set_colour", {4567});
    h_.Call("draw_set_alpha", {0.5});
    const VertexBatchStats before = g_VertexBatchStats;
    for (const auto& [name, args] : c.draws) h_.Call(name, args);
    const VertexBatch& b = g_VertexBatch;
    Trace trace;
    trace.numbers = {b.count, b.primitive, b.runCount, b.stride, b.mixed, b.texture != nullptr,
                     g_VertexBatchStats.allocCalls - before.allocCalls, b.indexCount};
    GR_D3D_FlushBatch();
    trace.numbers.push_back(g_VertexBatchStats.drawCalls - before.drawCalls);
    trace.numbers.push_back(g_VertexBatchStats.frameVertices - before.frameVertices);
    trace.numbers.push_back(static_cast<int64_t>(h_.Call("draw_get_colour", {}).Real()));
    trace.numbers.push_back(static_cast<int64_t>(h_.Call("draw_get_alpha", {}).Real() * 1000));
    return trace;
  };
  for (const Case& c : cases) {
    // Where a batch breaks depends on how far its memory has grown before: runs
    // grow it as far as the case needs (a run may grow it more than once), the two
    // after compare.
    for (int32_t bytes = -1; bytes != g_VertexBatch.bytes;) {
      bytes = g_VertexBatch.bytes;
      run(c, false);
    }
    const Trace kept = run(c, false), dropped = run(c, true);
    EXPECT_GT(kept.numbers[0] + kept.numbers.end()[-3], 0) << c.name << " drew nothing";
    EXPECT_EQ(kept.Text(), dropped.Text()) << c.name << " (count, primitive, runs, stride, mixed, textured, "
                                                        "requests, indices, device draws, vertices, colour, alpha)";
  }
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// Draws change no pixel of the null device whether their vertices are kept or
// not: a surface reads back what it was cleared to, under a circle or not.
TEST_F(NullDeviceDrawing, SurfacesReadBackWhatTheyWereClearedTo) {
  for (bool drawsNothing : {false, true}) {
    g_VertexBatch.drawsNothing = drawsNothing;
    const Value s = h_.Call("surface_create", {32, 32});
    h_.Call("surface_set_target", {s});
    h_.Call("draw_clear_alpha", {0x336699, 1});
    h_.Call("draw_set_colour", {255});
    h_.Call("draw_circle", {16, 16, 10, Value::Bool(false)});
    h_.Call("draw_rectangle", {0, 0, 8, 8, Value::Bool(false)});
    h_.Call("surface_reset_target", {});
    for (int xy : {0, 4, 16, 31})
      EXPECT_EQ(h_.Call("surface_getpixel", {s, xy, xy}).Real(), 0x336699) << xy << " drawsNothing " << drawsNothing;
    EXPECT_EQ(h_.Call("surface_getpixel_ext", {s, 16, 16}).Real(), 0xFF336699u) << drawsNothing;
    h_.Call("surface_free", {s});
  }
}

}  // namespace
}  // namespace framework_test
