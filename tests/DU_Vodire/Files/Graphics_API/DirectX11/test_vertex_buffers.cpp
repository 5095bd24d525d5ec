// Script vertex buffers: the validating writers (offsets, order warnings,
// refusals), submission through the batch and its split into pieces, and frozen
// buffers drawn from their device buffer.
#include <functional>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/test_values.h"

namespace {

using rtest::RGBA;

// Each test starts with a registered two-element format, no live script buffers of its own, and an
// error hook that turns script errors into C++ exceptions. Tests then follow the script order:
// create, begin, write whole vertices, end, and submit or freeze. Results are checked through the
// console text, the buffer record, the batch counters or the pixels read back.
class VertexBuffers : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    saved_ = g_pErrorShowOrThrow;
    // With this hook a refused call unwinds out of the library as a ScriptError, which ErrorOf can
    // catch and compare. The former hook is kept in saved_ because the pointer is global and
    // outlives the test.
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    // position (2 floats), colour
    VertexFormat_Begin();
    // The order of the adds fixes the layout: position takes bytes 0 to 7, colour bytes 8 to 11,
    // so the stride is 12. The numbers are type then usage, the reverse of the order
    // VertexBuffer_Write takes them in.
    VertexFormat_Add("vertex_format_add_position", 2, 1);
    VertexFormat_Add("vertex_format_add_colour", 5, 2);
    format_ = static_cast<uint32_t>(VertexFormat_End());
  }
  void TearDown() override {
    // Flushed first, so that draws still waiting in the batch go out while their buffers and
    // formats exist.
    GR_D3D_FlushBatch();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    g_pErrorShowOrThrow = saved_;
    RendererTest::TearDown();
  }
  // Runs f and returns the message of the script error it raised, or an empty string when it
  // raised none. Other exception types pass through and fail the test.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  // Usage 1, type 2, 8 bytes: these must match the position element of the format begun on b,
  // otherwise the write is refused.
  void Position(int32_t b, float x, float y) {
    const float v[2] = {x, y};
    VertexBuffer_Write("vertex_position", b, 1, 2, v, 8);
  }
  void Colour(int32_t b, uint32_t c) {
    const uint32_t w = VertexBuffer_ColourWord(c, 1.0);
    VertexBuffer_Write("vertex_colour", b, 2, 5, &w, 4);
  }
  // A triangle list of n vertices covering the rectangle (x0, y0)-(x1, y1) with pairs of triangles.
  int32_t Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
    const int32_t b = VertexBuffer_Create(256);
    VertexBuffer_Begin(b, format_);
    // The first three vertices cover the corner at (x0, y0), the last three the corner at (x1,
    // y1), and they share the diagonal. Tests that submit from vertex 3 rely on this order.
    const float pts[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& p : pts) {
      Position(b, p[0], p[1]);
      Colour(b, colour);
    }
    VertexBuffer_End(b);
    return b;
  }
  uint32_t format_ = 0;
  TErrorShowOrThrow saved_ = nullptr;
};

TEST_F(VertexBuffers, WritersPlaceValuesAtTheirOffsetsAndWarnOutOfOrder) {
  const int32_t b = VertexBuffer_Create(16);
  ASSERT_TRUE(VertexBuffer_Begin(b, format_));
  Console().clear();
  // Colour comes second in the format, so writing it first gives a warning but is still accepted.
  Colour(b, 0x0000FF);
  EXPECT_NE(Console().find("warning - vertex_colour - vertex buffer is being filled out of order"), std::string::npos);
  // The same element twice within one unfinished vertex is an error, not an overwrite.
  EXPECT_EQ(ErrorOf([&] { Colour(b, 0); }),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(ErrorOf([&] { VertexBuffer_End(b); }), "Must finish writing vertex before end.");
  Console().clear();
  // The missing position completes the vertex, so no further warning is due. It must land at
  // offset 0 although it was written after the colour.
  Position(b, 3, 4);
  EXPECT_EQ(Console(), "");
  const VertexBuffer* r = VertexBuffer_Get(b);
  EXPECT_EQ(r->vertexCount, 1);
  EXPECT_EQ(r->writePosition, 12u);
  float xy[2];
  std::memcpy(xy, r->data, 8);
  EXPECT_EQ(xy[0], 3);
  EXPECT_EQ(xy[1], 4);
  uint32_t c;
  std::memcpy(&c, r->data + 8, 4);
  // The colour written was 0x0000FF with alpha 1.0, which puts 0xFF in the top byte.
  EXPECT_EQ(c, 0xFF0000FFu);
  // Growth: capacity + capacity / 2 + stride whenever the next vertex may not fit.
  Position(b, 1, 1);
  Colour(b, 0);
  // The second vertex would end at byte 24, beyond the 16 available, so the buffer grows once to
  // 36.
  EXPECT_EQ(VertexBuffer_Get(b)->capacity, 16u + 8u + 12u);
  const float one = 1;
  EXPECT_EQ(ErrorOf([&] { VertexBuffer_Write("vertex_float1", b, 0, 1, &one, 4); }),
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  ASSERT_TRUE(VertexBuffer_End(b));
  EXPECT_EQ(VertexBuffer_Get(b)->contentsFormat, static_cast<int32_t>(format_));
  EXPECT_EQ(ErrorOf([&] { Position(b, 0, 0); }), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  // Alpha is clamped to the range 0 to 1: 1.5 gives 0xFF and -1 gives 0x00. The top byte of the
  // colour argument, 0xAB below, is dropped.
  EXPECT_EQ(VertexBuffer_ColourWord(0x123456, 1.5), 0xFF123456u);
  EXPECT_EQ(VertexBuffer_ColourWord(0xAB123456, -1), 0x00123456u);
}

TEST_F(VertexBuffers, SubmittedAndFrozenBuffersDraw) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  const int32_t red = Quad(2, 2, 10, 10, 0x0000FF);
  const int32_t green = Quad(20, 2, 30, 10, 0x00FF00);
  // A count of -1 means every vertex from the first one on.
  VertexBuffer_Submit(red, kPrimTriangleList, nullptr, 0, -1);
  VertexBuffer_Freeze(VertexBuffer_Get(green));
  // Freezing gives up the CPU copy, so the draw that follows can't be reading from data.
  EXPECT_EQ(VertexBuffer_Get(green)->data, nullptr);
  VertexBuffer_Submit(green, kPrimTriangleList, nullptr, 0, -1);
  // Drawn again after the device buffers were released: made anew (without vertices).
  const std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(At(px, 5, 5), RGBA(255, 0, 0));
  EXPECT_EQ(At(px, 25, 5), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 15, 5), RGBA(0, 0, 0));
  // The second triangle only (first vertex 3), then a range past the end draws nothing.
  GR_Draw_Clear(RGBA(0, 0, 0));
  // Only 3 of the 6 vertices remain from vertex 3, so the count of 100 is cut down to 3. The
  // diagonal runs along x + y = 12, which puts (9, 9) inside the drawn triangle and (3, 3) outside
  // it.
  VertexBuffer_Submit(red, kPrimTriangleList, nullptr, 3, 100);
  VertexBuffer_Submit(red, kPrimTriangleList, nullptr, 60, 3);
  const std::vector<uint32_t> half = Pixels();
  EXPECT_EQ(At(half, 9, 9), RGBA(255, 0, 0));
  EXPECT_EQ(At(half, 3, 3), RGBA(0, 0, 0));
}

// A script-made format of position, colour, normal and texture coordinates
// draws, with no shader applied, with the full pair: lit while lighting is on
// (here by the ambient colour alone), plain while it is off.
TEST_F(VertexBuffers, AFormatWithNormalsDrawsLitWhileLightingIsOn) {
  VertexFormat_Begin();
  VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  VertexFormat_Add("vertex_format_add_normal", 3, 3);
  VertexFormat_Add("vertex_format_add_textcoord", 2, 4);
  const uint32_t full = static_cast<uint32_t>(VertexFormat_End());
  const int32_t b = VertexBuffer_Create(512);
  ASSERT_TRUE(VertexBuffer_Begin(b, full));
  const float pts[6][2] = {{2, 2}, {12, 2}, {2, 12}, {12, 2}, {12, 12}, {2, 12}};
  for (const auto& p : pts) {
    const float xyz[3] = {p[0], p[1], 0};
    VertexBuffer_Write("vertex_position_3d", b, 1, 3, xyz, 12);
    Colour(b, 0xFFFFFF);
    const float normal[3] = {0, 0, -1};
    VertexBuffer_Write("vertex_normal", b, 3, 3, normal, 12);
    const float uv[2] = {0.5f, 0.5f};
    VertexBuffer_Write("vertex_texcoord", b, 4, 2, uv, 8);
  }
  ASSERT_TRUE(VertexBuffer_End(b));
  struct Case {
    bool lighting;
    uint32_t ambient;
    uint32_t expected;
  } cases[] = {
      {true, 0x0000FF, RGBA(255, 0, 0)},
      {true, 0x00FF00, RGBA(0, 255, 0)},
      {false, 0x0000FF, RGBA(255, 255, 255)},
  };
  for (const Case& c : cases) {
    GR_Draw_Clear(RGBA(0, 0, 0));
    GR_Light_SetAmbient(c.ambient);
    GR_D3D_SetLighting(c.lighting);
    // The white texture leaves the colour unchanged, so the pixel depends on the lighting alone.
    VertexBuffer_Submit(b, kPrimTriangleList, GR_D3D_WhitePixelTexture(), 0, -1);
    EXPECT_EQ(At(Pixels(), 6, 6), c.expected) << c.lighting << " " << std::hex << c.ambient;
  }
  // Lighting and ambient colour are global renderer state and would carry over into later draws.
  // The checks in the loop are EXPECTs, which don't return early, so this point is reached even
  // when a case fails.
  GR_D3D_SetLighting(false);
  GR_Light_SetAmbient(0);
}

TEST_F(VertexBuffers, LargeListsAreSplitAndLargeStripsRefused) {
  VertexFormat_Begin();
  VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  VertexFormat_Add("vertex_format_add_textcoord", 2, 4);
  const uint32_t f24 = static_cast<uint32_t>(VertexFormat_End());
  const int32_t b = VertexBuffer_Create(256);
  VertexBuffer_Begin(b, f24);
  const float p[3] = {0, 0, 0}, uv[2] = {0, 0};
  const uint32_t c = 0xFFFFFFFF;
  // At 24 bytes a vertex this fills 480000 bytes, so the buffer also has to grow many times from
  // its initial 256.
  for (int i = 0; i < 20000; ++i) {
    VertexBuffer_Write("vertex_position_3d", b, 1, 3, p, 12);
    VertexBuffer_Write("vertex_colour", b, 2, 5, &c, 4);
    VertexBuffer_Write("vertex_texcoord", b, 4, 2, uv, 8);
  }
  VertexBuffer_End(b);
  // Anything already batched is sent before the counters are read, so the differences below belong
  // to this submission alone.
  GR_D3D_FlushBatch();
  const int32_t allocs = g_VertexBatchStats.allocCalls;
  const int32_t vertices = g_VertexBatchStats.frameVertices;
  VertexBuffer_Submit(b, kPrimTriangleList, nullptr, 0, -1);
  GR_D3D_FlushBatch();
  // 16383 is 5461 whole triangles, so the cut doesn't fall inside one; the remaining 3617 vertices
  // go into the second piece.
  EXPECT_EQ(g_VertexBatchStats.allocCalls - allocs, 2);  // pieces of 16383 and 3617 vertices
  EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, 20000);
  Console().clear();
  // Strip triangles share vertices with their neighbours, so a strip can't simply be cut like a
  // list. It is refused with a message, and the allocation count stays at 2.
  VertexBuffer_Submit(b, kPrimTriangleStrip, nullptr, 0, -1);
  GR_D3D_FlushBatch();
  EXPECT_NE(Console().find("vertex_submit()::size exceeds maximum allowable size"), std::string::npos);
  EXPECT_EQ(g_VertexBatchStats.allocCalls - allocs, 2);
}

TEST_F(VertexBuffers, BeginRefusals) {
  const int32_t b = VertexBuffer_Create(256);
  EXPECT_EQ(ErrorOf([&] { VertexBuffer_Begin(b, 0x1FFFFFF); }), "Illegal vertex format specified");
  EXPECT_EQ(ErrorOf([&] { VertexBuffer_Begin(99, format_); }), "Illegal vertex buffer specified");
  VertexBuffer_Begin(b, format_);
  VertexBuffer_End(b);
  // The buffer was begun and ended without a vertex, and freezing it still makes it read-only: the
  // next begin is refused with the same message as an unknown buffer.
  VertexBuffer_Freeze(VertexBuffer_Get(b));
  EXPECT_EQ(ErrorOf([&] { VertexBuffer_Begin(b, format_); }), "Illegal vertex buffer specified");
  // Slots are reused after deletion.
  VertexBuffer_Delete(b);
  // The new buffer gets the index just freed, so a script still holding the old index would now
  // reach the new buffer.
  EXPECT_EQ(VertexBuffer_Create(256), b);
  EXPECT_EQ(VertexBuffer_TableSize(), 32);
}

}  // namespace
