// Transfers between buffers and surfaces on the offscreen driver: a surface read
// into a buffer row by row at its position, a buffer uploaded over a surface, the
// depth forms, and gif_add_surface taking its frame from a surface; and buffers
// made from or filled with a vertex buffer's vertices.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Buffer/BuiltinTestSupport.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Gif.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/test_values.h"

using builtin_test::Call;
using builtin_test::ErrorOf;
using buffer_test::Val;

namespace {

class BufferSurface : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    builtin_test::RegisterOnce();
    Buffer_FreeAll();
    GR_Texture_ClearTable();
  }
  void TearDown() override {
    Gif_FreeAll();
    Buffer_FreeAll();
    GR_D3D_FlushBatch();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  static Val NewBuffer(double size, double kind) {
    Val s(size), k(kind), one(1.0);
    return Call("buffer_create", {&s, &k, &one});
  }
  static IBuffer* Of(const Val& ref) { return Buffer_Get(static_cast<int32_t>(ref.v.v64 & 0xFFFFFFFF)); }
  static Val SurfaceRef(int32_t id) { return builtin_test::Ref(id, 0x08000004u); }
  // The surface's pixels as a buffer would hold them.
  static std::vector<uint8_t> Pattern(int32_t w, int32_t h) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    return p;
  }
  static double GifCall(const char* name, std::vector<RValue> args) {
    for (size_t i = 0; i < g_GifEntryCount; ++i) {
      if (std::string(g_GifEntries[i].name) != name) continue;
      RValue r;
      RValue_SetUndefined(&r);
      g_GifEntries[i].function(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
      const double d = r.val;
      RValue_Free(&r);
      return d;
    }
    ADD_FAILURE() << name;
    return -100;
  }
};

TEST_F(BufferSurface, PixelsGoBothWays) {
  const int32_t id = GR_Surface_Create(32, 16, -1, 6);
  ASSERT_GE(id, 0);
  const std::vector<uint8_t> pattern = Pattern(32, 16);
  // Upload from a fixed buffer holding the pattern after 4 leading bytes.
  Val source = NewBuffer(2052, 0);
  std::memcpy(Of(source)->m_pData + 4, pattern.data(), pattern.size());
  Val surface = SurfaceRef(id), four(4.0), zero(0.0);
  Call("buffer_set_surface", {&source, &surface, &four});
  EXPECT_EQ(Of(source)->m_Position, 0);  // the position does not move

  // Into an empty grow buffer: 2048 bytes, the position after them.
  Val target = NewBuffer(0, 1);
  Call("buffer_get_surface", {&target, &surface, &zero});
  IBuffer* t = Of(target);
  EXPECT_EQ(t->m_Position, 2048);
  EXPECT_EQ(t->m_UsedSize, 2048);
  ASSERT_GE(t->m_Size, 2048);
  EXPECT_EQ(std::vector<uint8_t>(t->m_pData, t->m_pData + 2048), pattern);

  // A fixed buffer keeps the whole rows that fit after the offset: 4 rows of 128.
  Val small = NewBuffer(650, 0), sixty(60.0);
  Call("buffer_get_surface", {&small, &surface, &sixty});
  EXPECT_EQ(Of(small)->m_Position, 60 + 4 * 128);
  EXPECT_EQ(std::memcmp(Of(small)->m_pData + 60, pattern.data(), 4 * 128), 0);
  EXPECT_EQ(Of(small)->m_pData[60 + 4 * 128], 0);

  // Too little capacity after the offset (or a negative offset): nothing is uploaded.
  Val tiny = NewBuffer(2047, 0), minus(-4.0);
  Call("buffer_set_surface", {&tiny, &surface, &zero});
  Call("buffer_set_surface", {&source, &surface, &minus});
  Val again = NewBuffer(0, 1);
  Call("buffer_get_surface", {&again, &surface, &zero});
  EXPECT_EQ(std::vector<uint8_t>(Of(again)->m_pData, Of(again)->m_pData + 2048), pattern);
}

TEST_F(BufferSurface, DepthFormsAndMissingSurfaces) {
  const int32_t id = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(GR_Surface_HasDepth(id));
  Val b = NewBuffer(1024, 0), surface = SurfaceRef(id), zero(0.0), four(4.0);
  // One float a pixel, written at the offset, clamped to 0..1, read back at the position.
  std::vector<float> depth(64, 0.5f);
  depth[0] = 3.0f;
  depth[63] = 0.125f;
  std::memcpy(Of(b)->m_pData + 4, depth.data(), 256);
  EXPECT_EQ(Call("buffer_set_surface_depth", {&b, &surface, &four}).Real(), 1.0);
  Val back = NewBuffer(1024, 0);
  EXPECT_EQ(Call("buffer_get_surface_depth", {&back, &surface, &zero}).Real(), 1.0);
  float got[64];
  std::memcpy(got, Of(back)->m_pData, sizeof got);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_NEAR(got[1], 0.5f, 1e-6);
  EXPECT_NEAR(got[63], 0.125f, 1e-6);
  Val small = NewBuffer(100, 0);
  EXPECT_EQ(Call("buffer_set_surface_depth", {&small, &surface, &zero}).Real(), 0.0) << "too small for 64 floats";
  // Read back into it, the whole rows that fit are kept: 3 rows of 8 floats.
  EXPECT_EQ(Call("buffer_get_surface_depth", {&small, &surface, &zero}).Real(), 1.0);
  EXPECT_EQ(Of(small)->m_Position, 3 * 32);
  EXPECT_EQ(std::memcmp(Of(small)->m_pData, Of(back)->m_pData, 3 * 32), 0);
  const bool depthWas = g_SurfaceDepthEnabled;
  g_SurfaceDepthEnabled = false;
  Val flat = SurfaceRef(GR_Surface_Create(8, 8, -1, 6));  // no depth texture
  g_SurfaceDepthEnabled = depthWas;
  EXPECT_EQ(Call("buffer_get_surface_depth", {&back, &flat, &zero}).Real(), 0.0);
  Val gone = SurfaceRef(id + 50);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_set_surface", {&b, &gone, &zero}); }),
            "surface does not exist " + std::to_string(id + 50));
  Val empty(30.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_get_surface", {&empty, &surface, &zero}); }), "Illegal Buffer Index 30");
}

TEST_F(BufferSurface, GifFramesComeFromSurfaces) {
  const int32_t id = GR_Surface_Create(32, 16, -1, 6);
  // Left half red, right half blue.
  std::vector<uint8_t> pixels(32 * 16 * 4);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>(y * 32 + x) * 4];
      p[0] = x < 16 ? 255 : 0;
      p[2] = x < 16 ? 0 : 255;
      p[3] = 255;
    }
  Val source = NewBuffer(static_cast<double>(pixels.size()), 0);
  std::memcpy(Of(source)->m_pData, pixels.data(), pixels.size());
  Val surface = SurfaceRef(id), zero(0.0);
  Call("buffer_set_surface", {&source, &surface, &zero});

  const double gif = GifCall("gif_open", {test_common::Real(32), test_common::Real(16)});
  ASSERT_GE(gif, 0);
  RValue s = surface.v;
  EXPECT_EQ(GifCall("gif_add_surface", {test_common::Real(gif), s, test_common::Real(5), test_common::Real(0),
                                        test_common::Real(0), test_common::Real(0)}),
            0);
  // Without the quantise argument the frame learns its own palette.
  EXPECT_EQ(GifCall("gif_add_surface", {test_common::Real(gif), s, test_common::Real(5)}), 0);
  EXPECT_EQ(GifCall("gif_add_surface", {test_common::Real(gif + 3), s, test_common::Real(5)}), -1);
  // A surface of another format is refused with a console line.
  const int32_t floats = GR_Surface_Create(32, 16, -1, 10);
  Console().clear();
  EXPECT_EQ(GifCall("gif_add_surface", {test_common::Real(gif), SurfaceRef(floats).v, test_common::Real(5)}), -1);
  EXPECT_NE(Console().find("gif_add_surface - can't add surface with format surface_r32float, must be surface_rgba8unorm"),
            std::string::npos);

  const double buffer = GifCall("gif_save_buffer", {test_common::Real(gif)});
  IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
  ASSERT_NE(b, nullptr);
  struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    static int Read(GifFileType* f, GifByteType* out, int n) {
      auto* r = static_cast<Reader*>(f->UserData);
      const size_t take = std::min(static_cast<size_t>(n), r->size - r->pos);
      std::memcpy(out, r->data + r->pos, take);
      r->pos += take;
      return static_cast<int>(take);
    }
  } reader{b->m_pData, static_cast<size_t>(b->m_UsedSize)};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, Reader::Read, &error);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(DGifSlurp(file), GIF_OK);
  ASSERT_EQ(file->ImageCount, 2);
  const SavedImage& learnt = file->SavedImages[1];
  ASSERT_NE(learnt.ImageDesc.ColorMap, nullptr);
  const GifColorType red = learnt.ImageDesc.ColorMap->Colors[learnt.RasterBits[3 * 32 + 2]];
  EXPECT_GE(red.Red, 250);
  EXPECT_LE(red.Blue, 5);
  const SavedImage& frame = file->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : file->SColorMap;
  ASSERT_NE(map, nullptr);
  // Without quantising, each pixel is the fixed palette's entry nearest to it.
  EXPECT_EQ(frame.RasterBits[3 * 32 + 2], Gif_NearestFixedIndex(255, 0, 0));
  EXPECT_EQ(frame.RasterBits[3 * 32 + 30], Gif_NearestFixedIndex(0, 0, 255));
  EXPECT_NE(Gif_NearestFixedIndex(255, 0, 0), Gif_NearestFixedIndex(0, 0, 255));
  DGifCloseFile(file, &error);

  // A quantised frame of fewer than 503 pixels is refused with "Gif too small":
  // when the error lets the script go on, the call reports that no frame was added.
  const double tiny = GifCall("gif_open", {test_common::Real(10), test_common::Real(10)});
  const TErrorShowOrThrow savedError = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = [](const char*, bool, bool) {};
  const double added = GifCall("gif_add_surface", {test_common::Real(tiny), s, test_common::Real(5)});
  g_pErrorShowOrThrow = savedError;
  EXPECT_EQ(added, -1);
  Buffer_Free(static_cast<int32_t>(GifCall("gif_save_buffer", {test_common::Real(tiny)})));
}

// Four vertices of 12 bytes (position, colour): vertex i holds the bytes 16 i + j.
TEST_F(BufferSurface, VertexBuffersIntoBuffers) {
  VertexFormat_Begin();
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  const auto format = static_cast<uint32_t>(VertexFormat_End());
  const int32_t vb = VertexBuffer_Create(64);
  ASSERT_TRUE(VertexBuffer_Begin(vb, format));
  uint8_t bytes[48];
  for (int i = 0; i < 48; ++i) bytes[i] = static_cast<uint8_t>(16 * (i / 12) + i % 12);
  for (int i = 0; i < 8; ++i) VertexBuffer_WriteRelease(vb, bytes + 6 * i, 6);
  ASSERT_TRUE(VertexBuffer_End(vb));
  ASSERT_EQ(VertexBuffer_Get(vb)->vertexCount, 4);
  Val ref = builtin_test::Ref(vb, kRefTypeVertexBuffer), grow(1.0), one(1.0), start(1.0), two(2.0), many(9.0);

  Val whole = Call("buffer_create_from_vertex_buffer", {&ref, &grow, &one});
  ASSERT_EQ(Of(whole)->m_Size, 48);
  EXPECT_EQ(std::memcmp(Of(whole)->m_pData, bytes, 48), 0);
  // From vertex 1, nine asked for: the three there are.
  Val part = Call("buffer_create_from_vertex_buffer_ext", {&ref, &grow, &one, &start, &many});
  ASSERT_EQ(Of(part)->m_Size, 36);
  EXPECT_EQ(std::memcmp(Of(part)->m_pData, bytes + 12, 36), 0);
  // Two vertices from vertex 1 into a fixed buffer at offset 4: what fits.
  Val fixed = NewBuffer(20, 0), four(4.0);
  Call("buffer_copy_from_vertex_buffer", {&ref, &start, &two, &fixed, &four});
  EXPECT_EQ(std::memcmp(Of(fixed)->m_pData + 4, bytes + 12, 16), 0);

  Val zero(0.0), minus(-1.0), bad(2000.0), empty(30.0);
  const struct {
    const char* name;
    std::vector<Val*> args;
    const char* error;
  } cases[] = {
      {"buffer_copy_from_vertex_buffer", {&ref, &zero, &zero, &fixed, &zero},
       "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
      {"buffer_copy_from_vertex_buffer", {&ref, &many, &one, &fixed, &zero},
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {&ref, &zero, &one, &empty, &zero},
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
      {"buffer_create_from_vertex_buffer", {&ref, &grow, &bad}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", {&ref, &grow, &one, &minus, &one},
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                std::vector<Val*> a = c.args;
                switch (a.size()) {
                  case 3: Call(c.name, {a[0], a[1], a[2]}); break;
                  default: Call(c.name, {a[0], a[1], a[2], a[3], a[4]}); break;
                }
              }),
              c.error);
  }
  // A vertex buffer whose format is gone: the ranged forms report it, the whole
  // form makes a buffer of no bytes.
  VertexFormat_Delete(format);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_copy_from_vertex_buffer", {&ref, &zero, &one, &fixed, &zero}); }),
            "buffer_copy_from_vertex_buffer: vertex format is invalid.");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create_from_vertex_buffer_ext", {&ref, &grow, &one, &zero, &one}); }),
            "buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
  Val none = Call("buffer_create_from_vertex_buffer", {&ref, &grow, &one});
  ASSERT_NE(Of(none), nullptr);
  EXPECT_EQ(Of(none)->m_Size, 0);
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}

}  // namespace
