// Vector sprites: reading both data kinds (versions, header forms, gradients and
// their ramps, bitmap look-ups, the sprite fields, damaged data refused), and
// drawing them on the offscreen driver (fills compared with a golden image,
// nested masks in the stencil, fringes, colour transforms, frames, tiling and
// the oversized sub-shape message).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/shader_fixture.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamedata/VectorWriter.h"

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

namespace {

using namespace zrpack;
using rtest::RGBA;

// Bounds and points of kind-1 sprites are written in these units and come back from the reader in
// pixels, so a bound of 80 reads as 4. Kind-3 sprites are given in pixels directly: their tests
// use no kU.
constexpr float kU = 20;  // data units a pixel

// A kind-1 sprite of one frame showing each item once, item i at depth i + 1.
VectorSWFDesc OneFrame(std::vector<VecItem> items, int32_t version = 8) {
  // Taking the items by value lets callers reuse their own vector after changing the description.
  // Depths follow the item order, so later items draw over earlier ones and a mask's clipDepth can
  // be compared with i + 1. Only items of type 1 are marked as shapes; a bitmap item still gets a
  // display entry but shows nothing itself.
  VectorSWFDesc d;
  d.version = version;
  d.items = std::move(items);
  d.bounds = {0, 64 * kU, 0, 48 * kU};
  VecFrame f;
  for (size_t i = 0; i < d.items.size(); ++i) {
    VecDisplay x;
    x.itemIndex = static_cast<uint32_t>(i);
    x.depth = static_cast<int32_t>(i) + 1;
    x.showsShape = d.items[i].type == 1;
    f.items.push_back(x);
  }
  d.frames.push_back(f);
  return d;
}

// A shape of one solid rectangle (pixels).
VecItem SolidRect(float l, float t, float r, float b, uint32_t colour, bool fringe = false, float units = kU) {
  // The rectangle has four points and two triangles, so it adds 6 vertices to a batch. With fringe
  // set it also carries four fringe edges, at 6 vertices each. The vertex counts expected further
  // down rest on these numbers.
  VecItem item;
  VecGroup g;
  g.fills.push_back(VecFill{});
  g.fills[0].colour = colour;
  g.subShapes.push_back(VectorRect(l * units, t * units, r * units, b * units, 0, fringe));
  item.groups.push_back(g);
  return item;
}

VectorSWF Read(const std::vector<uint8_t>& bytes, bool expectOk = true) {
  // The result's shared pointer refers into bytes instead of to a copy, as the check against
  // flagged.data() + 8 shows. When a caller passes a temporary, only values such as sharedBytes
  // may be read afterwards, not the block itself.
  VectorSWF out;
  std::string why;
  EXPECT_EQ(VectorData_ReadSWF(bytes.data(), bytes.size(), &out, &why), expectOk) << why;
  return out;
}

// ------------------------------------------------------------------ reading

TEST(VectorData, HeaderFormsAndVersionDifferences) {
  // Each version's sub-shape carries fringes and a line; a gradient fill too.
  for (int32_t version : {4, 5, 6, 7, 8}) {
    // The same full description is written for every version, so whatever is absent after reading
    // is a difference of the format: fill fringes from 5 on, line fringes from 6 on, a fill's
    // entry index from 8 on.
    VecItem item;
    VecGroup g;
    VecFill grad;
    grad.type = 2;
    grad.entryIndex = 3;
    grad.stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    g.fills.push_back(grad);
    g.lineColours.push_back(0xFF00FF00);
    VecSubShape s = VectorRect(0, 0, 100, 100, 0, true);
    s.lineIndex = 0;
    s.linePoints = {0, 0, 10, 0, 10, 10};
    s.lineTriangles = {0, 1, 2};
    s.lineFringeEdges = {0, 1};
    s.lineFringeOffsets = {0, -1, 0, -1};
    s.pairs = {0, 1};
    g.subShapes.push_back(s);
    item.groups.push_back(g);
    VectorSWFDesc d = OneFrame({item}, version);
    // Version 4 is written without the flagged header, yet its 5 shared bytes must still be
    // counted. Both header forms can therefore carry a shared block.
    d.flagged = version != 4;
    d.shared = {1, 2, 3, 4, 5};
    const VectorSWF r = Read(VectorSWFBytes(d));
    SCOPED_TRACE(version);
    EXPECT_EQ(r.version, version);
    EXPECT_EQ(r.sharedBytes, 5u);
    ASSERT_EQ(r.items.size(), 1u);
    const VectorSubShape& sub = r.items[0].groups[0].subShapes[0];
    EXPECT_EQ(sub.PointCount(), 4);
    EXPECT_EQ(sub.triangles.size(), 6u);
    EXPECT_EQ(sub.LinePointCount(), 3);
    // Four fringe edges of two point numbers make 8, and four points with an x and a y offset each
    // make 8 as well. Before version 5 both lists must come back empty.
    EXPECT_EQ(sub.fillFringeEdges.size(), version >= 5 ? 8u : 0u);
    EXPECT_EQ(sub.fillFringeOffsets.size(), version >= 5 ? 8u : 0u);
    EXPECT_EQ(sub.lineFringeEdges.size(), version >= 6 ? 2u : 0u);
    // -1 stands for no page entry. An index of 0 would be a valid entry, so older versions can't
    // use it as the default.
    EXPECT_EQ(r.items[0].groups[0].fills[0].entryIndex, version >= 8 ? 3 : -1);
    EXPECT_EQ(r.items[0].groups[0].fills[0].stops.size(), 2u);
  }
  // A header word with the top bit and 8, then 7: version 7 with an 8-byte block;
  // a header word of 0: version 4 without one.
  const std::vector<uint8_t> flagged = {8, 0, 0, 0x80, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  VectorSWF r = Read(flagged);
  EXPECT_EQ(r.version, 7);
  EXPECT_EQ(r.sharedBytes, 8u);
  EXPECT_EQ(r.shared, flagged.data() + 8);
  // Skipping 16 bytes drops the two header words and the 8-byte block. What is left is 44 zero
  // bytes: a header word of 0 and 40 more, still enough for a sprite the reader accepts.
  r = Read(std::vector<uint8_t>(flagged.begin() + 16, flagged.end()));  // starts with a 0 word
  EXPECT_EQ(r.version, 4);
  EXPECT_EQ(r.shared, nullptr);
}

TEST(VectorData, GradientColoursAndDisplayItems) {
  VectorFill g;
  // Both ends must come back exactly. At ratio 255 a weight of 255 with a shift by 8 would give
  // (255 x 255) >> 8 = 254, so the 0xFFFFFFFF expected below rules out that shortcut.
  g.stops = {{0, 0x00000000}, {255, 0xFFFFFFFF}};
  EXPECT_EQ(SWFGradient_ColourAt(&g, 128), 0x7F7F7F7Fu);  // w = 128: each channel 127
  EXPECT_EQ(SWFGradient_ColourAt(&g, 0), 0u);
  EXPECT_EQ(SWFGradient_ColourAt(&g, 255), 0xFFFFFFFFu);
  EXPECT_EQ(SWFGradient_ColourAt(&g, 999), 0xFFFFFFFFu);  // clamped
  // The first two stops share ratio 64, so the span between them is 0 and a blend across it would
  // divide by zero. The look-up has to settle on one of them, and nothing may be extrapolated
  // below 64 or above 192.
  g.stops = {{64, 0xFF0000FF}, {64, 0xFF00FF00}, {192, 0xFFFF0000}};
  EXPECT_EQ(SWFGradient_ColourAt(&g, 0), 0xFF0000FFu) << "below the first stop";
  EXPECT_EQ(SWFGradient_ColourAt(&g, 64), 0xFF0000FFu) << "two stops at one ratio: the earlier";
  EXPECT_EQ(SWFGradient_ColourAt(&g, 250), 0xFFFF0000u) << "past the last stop";
  EXPECT_EQ(SWFGradient_ColourAt(nullptr, 3), 0u);
  g.stops.clear();
  EXPECT_EQ(SWFGradient_ColourAt(&g, 3), 0u);

  // Display items: colour words stored blue, green, red, alpha; fringe offsets
  // without red; bounds scaled to pixels.
  VectorSWFDesc d = OneFrame({SolidRect(0, 0, 4, 4, 0xFFFFFFFF)});
  d.frames[0].items[0].mult = {10, 20, 30, 40};
  // A negative red offset shows that offsets are read as signed. The fringe copy of the same
  // offsets has red set to 0 and green kept at 6; the drawing test for fringes relies on that.
  d.frames[0].items[0].offset = {-5, 6, 7, 8};
  // Bounds are ordered left, right, top, bottom, so index 3 is the bottom: 80 / 20 = 4 pixels. In
  // the sprite's own bounds index 1 is the right edge, 64.
  d.frames[0].bounds = {20, 40, 60, 80};
  const VectorSWF r = Read(VectorSWFBytes(d));
  const VectorDisplayItem& x = r.frames[0].items[0];
  EXPECT_EQ(x.mult[0], 10);
  EXPECT_EQ(x.mult[2], 30);
  EXPECT_EQ(x.offset[0], -5);
  EXPECT_EQ(x.fringeOffset[0], 0);
  EXPECT_EQ(x.fringeOffset[1], 6);
  EXPECT_FLOAT_EQ(r.frames[0].bounds[3], 4);
  EXPECT_FLOAT_EQ(r.bounds[1], 64);
}

TEST(VectorData, BitmapFillsFindOnlyEarlierItems) {
  VecItem bitmap;
  bitmap.type = 2;
  bitmap.id = 42;
  bitmap.bitmap.entryIndex = 0;
  VecItem shape = SolidRect(0, 0, 1, 1, 0);
  shape.groups[0].fills[0].type = 3;
  shape.groups[0].fills[0].bitmapId = 42;
  VecItem empty;
  empty.type = 7;  // an item of another type keeps its place
  empty.id = 42;
  // The look-up goes by id alone: the item of type 7 at index 0 wins over the real bitmap at index
  // 1 with the same id. A fill can thus resolve to an item that holds no bitmap.
  const VectorSWF before = Read(VectorSWFBytes(OneFrame({empty, bitmap, shape})));
  EXPECT_EQ(before.items[2].groups[0].fills[0].itemIndex, 0) << "the first item with the id";
  // With the shape first, the bitmap hasn't been read yet when its fill is resolved, so the fill
  // gets -1. Writers must place a bitmap before the shapes that use it, as the drawing tests below
  // do.
  const VectorSWF after = Read(VectorSWFBytes(OneFrame({shape, bitmap})));
  EXPECT_EQ(after.items[0].groups[0].fills[0].itemIndex, -1);
}

TEST(VectorData, SpriteFieldsFromTheData) {
  VectorSWFDesc d = OneFrame({SolidRect(0, 0, 4, 4, 0xFFFFFFFF)});
  // The fractions and the non-zero left and top tell apart the ways to get a size. The width is
  // the right edge cut to 100, not right minus left, which would be 90.9; the height is 50 from
  // 50.2 in the same way.
  d.bounds = {10 * kU, 100.9f * kU, 20 * kU, 50.2f * kU};
  d.frames[0].bounds = {0, 4 * kU, 0, 4 * kU};
  d.frames.push_back(d.frames[0]);
  const std::vector<uint8_t> bytes = VectorSWFBytes(d);
  CSprite s;
  std::string why;
  ASSERT_TRUE(s.LoadSWF(bytes.data(), bytes.size(), 3, 4, &why)) << why;
  EXPECT_EQ(s.kind, kSpriteKindVector);
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.height, 50);
  EXPECT_EQ(s.frameCount, 2);
  EXPECT_EQ(s.xorigin, 3);
  EXPECT_EQ(s.maskKind, kSpriteMaskRectangle);
  EXPECT_FLOAT_EQ(s.bboxLeft, 10);
  EXPECT_FLOAT_EQ(s.bboxTop, 20);
  // The far corner (100.9, 50.2) from (3, 4): 108.3..., toward zero.
  EXPECT_EQ(s.cullRadius, 108);
  float b[4];
  // The third value is 4 although the data's third bound, the top, is 0. The frame's box is
  // therefore not handed back in the data's order of left, right, top, bottom.
  s.GetFrameBounds(1, b);
  EXPECT_FLOAT_EQ(b[2], 4);
  // Recomputed in the full-image or automatic mode, the box is the data's again.
  for (int32_t mode : {1, 0}) {
    // Zeroing the box first proves that SetBoundingBoxMode writes all four edges again; otherwise
    // the values left by LoadSWF would pass the checks.
    s.bboxLeft = s.bboxTop = s.bboxRight = s.bboxBottom = 0;
    s.SetBoundingBoxMode(mode);
    EXPECT_FLOAT_EQ(s.bboxLeft, 10) << mode;
    EXPECT_FLOAT_EQ(s.bboxTop, 20) << mode;
    EXPECT_FLOAT_EQ(s.bboxRight, 100.9f) << mode;
    EXPECT_FLOAT_EQ(s.bboxBottom, 50.2f) << mode;
  }

  // Kind 3: size from its bounds, radius rounded up, one frame; with masks the
  // mask size and a precise mask kind.
  VectorSVGDesc v;
  // These bounds are already pixels: 12.5 comes back as 12.5 with no division by 20. The width
  // checked below is 8, from the mask, where the bounds alone would suggest 12.
  v.bounds = {2, 12.5f, 1, 9};
  v.maskWidth = 8;
  v.maskHeight = 6;
  v.masks = {{0x80 | 20}};
  const std::vector<uint8_t> svg = VectorSVGBytes(v);
  CSprite k;
  ASSERT_TRUE(k.LoadSVG(svg.data(), svg.size(), 0, 0, &why)) << why;
  EXPECT_EQ(k.kind, kSpriteKindVector2);
  EXPECT_EQ(k.frameCount, 1);
  EXPECT_EQ(k.width, 8);
  EXPECT_EQ(k.maskKind, kSpriteMaskPrecise);
  EXPECT_EQ(k.cullRadius, 16);  // sqrt(12.5^2 + 9^2) = 15.4, up
  ASSERT_EQ(k.masks.size(), 1u);
  k.SetBoundingBoxMode(1);
  EXPECT_FLOAT_EQ(k.bboxLeft, 2);
  EXPECT_FLOAT_EQ(k.bboxTop, 1);
  EXPECT_FLOAT_EQ(k.bboxRight, 12.5f);
  EXPECT_FLOAT_EQ(k.bboxBottom, 9);
  k.Clear();
  EXPECT_EQ(k.svg, nullptr);
}

TEST(VectorData, DamagedDataIsRefused) {
  VecItem shape = SolidRect(0, 0, 4, 4, 0xFFFFFFFF, true);
  shape.groups[0].lineColours = {0xFF00FF00};
  shape.groups[0].subShapes[0].lineIndex = 0;
  shape.groups[0].subShapes[0].linePoints = {0, 0, 1, 0, 1, 1};
  shape.groups[0].subShapes[0].lineTriangles = {0, 1, 2};
  VectorSWFDesc good = OneFrame({shape});
  good.masks = {{1, 2, 3}};
  good.maskWidth = good.maskHeight = 4;
  const std::vector<uint8_t> bytes = VectorSWFBytes(good);
  // The undamaged data has to be accepted first, or the refusals below would prove nothing. It
  // holds a line, fringes and a mask so that the shortened copies also end inside those parts.
  Read(bytes);
  // Every shorter prefix is refused with a reason.
  for (size_t n = 0; n < bytes.size(); ++n) {
    VectorSWF out;
    std::string why;
    ASSERT_FALSE(VectorData_ReadSWF(bytes.data(), n, &out, &why)) << n << " of " << bytes.size();
    ASSERT_FALSE(why.empty()) << n;
  }
  // Each case edits one thing in a copy of the good description and names a piece of the expected
  // reason. Matching the text matters: data refused for some other reason would otherwise count as
  // a pass. Most bad indices are the first one out of range, such as line point 3 of points 0 to 2
  // or fill 1 where only fill 0 exists, which catches a check that is off by one.
  struct Case {
    const char* what;
    std::function<void(VectorSWFDesc&)> damage;
  } cases[] = {
      {"names no point", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].triangles[4] = 9; }},
      {"names no point", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].lineTriangles[0] = 3; }},
      {"names no point", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].fillFringeEdges[1] = 4; }},
      {"names fill", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].fillIndex = 1; }},
      {"names line colour", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].lineIndex = 2; }},
      {"names item", [](VectorSWFDesc& d) { d.frames[0].items[0].itemIndex = 1; }},
      {"fringe offsets", [](VectorSWFDesc& d) { d.items[0].groups[0].subShapes[0].fillFringeOffsets.resize(10, 0); }},
      {"does not fit", [](VectorSWFDesc& d) { d.rawItemCount = 0x40000000; }},
      {"does not fit", [](VectorSWFDesc& d) { d.rawFrameCount = 1000; }},
      {"lie outside", [](VectorSWFDesc& d) {
         // The four words given replace the sub-shape's header values and the other eight become
         // 0. Values this large make sums and products of 32 bits wrap, so a range check has to
         // compute in a wider type to refuse them.
         d.items[0].groups[0].subShapes[0].rawHeader = std::array<uint32_t, 12>{0, 0, 0xFFFFFFFF, 0x10000000};
       }},
      {"ratio", [](VectorSWFDesc& d) {
         // The type has to become 2 as well, since stops belong to gradient fills. Ratios run from
         // 0 to 255, the range SWFGradient_ColourAt clamps to, so 256 is the first one out of
         // range.
         d.items[0].groups[0].fills[0].type = 2;
         d.items[0].groups[0].fills[0].stops = {{256, 0}};
       }},
      {"larger than", [](VectorSWFDesc& d) { d.maskWidth = 40000; }},
      {"more than", [](VectorSWFDesc& d) {
         // A side of 30000 passes the limit that 40000 breaks, so this reaches the check of the
         // total instead. Eight masks of 30000 x 30000 are 7,200,000,000 pixels, more than 32 bits
         // can count.
         d.maskWidth = d.maskHeight = 30000;
         d.masks.assign(8, {1});
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage from adding up.
    VectorSWFDesc d = good;
    c.damage(d);
    const std::vector<uint8_t> b = VectorSWFBytes(d);
    VectorSWF out;
    std::string why;
    EXPECT_FALSE(VectorData_ReadSWF(b.data(), b.size(), &out, &why)) << c.what;
    EXPECT_NE(why.find(c.what), std::string::npos) << why;
  }
  // Kind 3 the same way, and a sprite keeps its fields when refused.
  VectorSVGDesc v;
  v.groups = shape.groups;
  v.groups[0].subShapes[0].triangles[0] = 77;
  const std::vector<uint8_t> svg = VectorSVGBytes(v);
  CSprite s;
  std::string why;
  EXPECT_FALSE(s.LoadSVG(svg.data(), svg.size(), 0, 0, &why));
  EXPECT_NE(why.find("names no point"), std::string::npos) << why;
  // A new sprite is a bitmap sprite, and a refused load must leave it one. The next call passes
  // null with size 0, which has to be refused like any other input that is too short.
  EXPECT_EQ(s.kind, kSpriteKindBitmap);
  EXPECT_FALSE(s.LoadSWF(nullptr, 0, 0, 0, &why));
}

// ------------------------------------------------------------------ drawing

class VectorDraw : public rtest::RendererTest {
 protected:
  // The base fixture goes first because the calls after it need its device. Interpolation is off
  // so that a bitmap fill shows whole texels and exact colours can be compared. The graphics
  // switches are global, so they return to their defaults both here and in TearDown, which keeps a
  // test that turns on anti-aliasing from affecting the next.
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(RGBA(0, 0, 0));
    g_GraphicsSwitches = GraphicsSwitches();
  }
  void TearDown() override {
    // Vertices still queued may use textures that are freed below, so they are drawn first. The
    // sprites go before the texture table, and the device of the base fixture goes last.
    GR_D3D_FlushBatch();
    for (CSprite* s : m_sprites) delete s;
    m_sprites.clear();
    g_GraphicsSwitches = GraphicsSwitches();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  // The fixture owns the sprite and deletes it in TearDown, so tests must not. The byte buffer
  // dies on return while the sprite is drawn later, so LoadSWF has to be finished with its input
  // by then. EXPECT is used because ASSERT can't return from a function with a result.
  CSprite* SWF(const VectorSWFDesc& d) {
    const std::vector<uint8_t> bytes = VectorSWFBytes(d);
    auto* s = new CSprite();
    std::string why;
    EXPECT_TRUE(s->LoadSWF(bytes.data(), bytes.size(), 0, 0, &why)) << why;
    m_sprites.push_back(s);
    return s;
  }
  CSprite* SVG(const VectorSVGDesc& d) {
    const std::vector<uint8_t> bytes = VectorSVGBytes(d);
    auto* s = new CSprite();
    std::string why;
    EXPECT_TRUE(s->LoadSVG(bytes.data(), bytes.size(), 0, 0, &why)) << why;
    m_sprites.push_back(s);
    return s;
  }
  // The vertices the next draws put into the batch (one format throughout).
  template <class V>
  std::vector<V> Vertices() {
    // The memory is reinterpreted without a check, so V must match g_VertexBatch.format. Call this
    // after a draw and before the flush, with the batch flushed ahead of the draw so that index 0
    // is that draw's first vertex. The result is a copy and outlives the flush.
    const V* v = reinterpret_cast<const V*>(g_VertexBatch.memory);
    return std::vector<V>(v, v + g_VertexBatch.count);
  }
  void Golden(const std::vector<uint32_t>& px, const char* name) {
    auto encode = [&](std::string* png) {
      return PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
                        [](void* user, const void* data, size_t size) {
                          static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                        },
                        png);
    };
    const char* root = std::getenv("SPD_SOURCE_DIR");
    const std::string golden = std::string(root != nullptr ? root : ".") + "/tests/DU_Vodire/Files/Sprite/" + name;
    // After writing the new image the code goes on to read and compare it, so an update run also
    // tests the way through encoder and decoder. A failed ASSERT in here leaves only this
    // function, not the calling test.
    if (std::getenv("SPD_UPDATE_GOLDEN") != nullptr) {
      std::string png;
      ASSERT_TRUE(encode(&png));
      std::ofstream(golden, std::ios::binary) << png;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t w = 0, h = 0;
    uint8_t* want = PNG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, false);
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(w, static_cast<int32_t>(kWidth));
    ASSERT_EQ(h, static_cast<int32_t>(kHeight));
    int off = 0;
    const uint8_t* got = reinterpret_cast<const uint8_t*>(px.data());
    // Each of the w x h x 4 channel bytes that differs by more than 1 adds one to the count, alpha
    // included. One level of rounding is allowed, two are not.
    for (size_t i = 0; i < size_t(w) * h * 4; ++i) off += std::abs(int(got[i]) - int(want[i])) > 1;
    MemoryManager::Free(want);
    EXPECT_EQ(off, 0) << name << ": channels off by more than 1";
  }
  std::vector<CSprite*> m_sprites;
};

bool Near(uint32_t got, uint32_t want, int tolerance) {
  // Steps through the four channels of 8 bits, alpha included, and fails at the first one beyond
  // the tolerance.
  for (int k = 0; k < 32; k += 8)
    if (std::abs(int((got >> k) & 0xFF) - int((want >> k) & 0xFF)) > tolerance) return false;
  return true;
}

// Fill matrices from a rectangle (pixels) onto the gradient square.
std::array<float, 6> GradientOver(float l, float t, float r, float b) {
  // The gradient square runs from -16384 to 16384 on both axes. For l = 18 and r = 30 the data x
  // runs from 360 to 600, sx is 32768 / 240 = 136.53 and the shift is -16384 - 49152 = -65536. So
  // 360 maps to -16384 and 600 to 81920 - 65536 = 16384.
  const float sx = 32768 / ((r - l) * kU), sy = 32768 / ((b - t) * kU);
  return {sx, 0, -16384 - sx * l * kU, 0, sy, -16384 - sy * t * kU};
}

TEST_F(VectorDraw, FillsMatchTheGoldenImage) {
  // Row 1: solid, linear gradient red to blue, radial gradient white to black.
  VecItem solid = SolidRect(2, 2, 14, 14, RGBA(255, 200, 0));
  VecItem linear = SolidRect(18, 2, 30, 14, 0);
  VecFill& lf = linear.groups[0].fills[0];
  lf.type = 2;
  lf.gradientKind = 0;
  lf.matrix = GradientOver(18, 2, 30, 14);
  lf.stops = {{0, RGBA(255, 0, 0)}, {255, RGBA(0, 0, 255)}};
  VecItem radial = SolidRect(34, 2, 46, 14, 0);
  VecFill& rf = radial.groups[0].fills[0];
  rf.type = 2;
  rf.gradientKind = 1;
  rf.matrix = GradientOver(34, 2, 46, 14);
  rf.stops = {{0, RGBA(255, 255, 255)}, {255, RGBA(0, 0, 0)}};
  // A 2 x 2 bitmap (stored blue, green, red, alpha): red, green / blue, white.
  VecItem bitmap;
  bitmap.type = 2;
  bitmap.id = 5;
  bitmap.bitmap.imageKind = 9;
  bitmap.bitmap.width = bitmap.bitmap.height = 2;
  bitmap.bitmap.image = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  // Row 2: the bitmap 2 pixels a texel over 12 x 12 pixels, clamped (kind 1) and
  // repeated (kind 0): texel coordinates 0..6.
  auto bitmapRect = [](float l, float t, int32_t kind) {
    VecItem item = SolidRect(l, t, l + 12, t + 12, 0);
    VecFill& f = item.groups[0].fills[0];
    f.type = 3;
    f.bitmapId = 5;
    f.fillKind = kind;
    // Each matrix row turns data units into texels. At the left edge x = l x 20, which gives 0.5 x
    // l - 0.5 x l = 0; 12 pixels further on it gives 6, three times the bitmap's width.
    f.matrix = {0.5f / kU, 0, -0.5f * l, 0, 0.5f / kU, -0.5f * t};
    return item;
  };
  // The bitmap item stands before both shapes that look it up by id 5. Version 7 leaves every fill
  // without an entry index, which fits a sprite that is given no page entries here.
  VectorSWFDesc d = OneFrame({solid, linear, radial, bitmap, bitmapRect(2, 20, 1), bitmapRect(18, 20, 0)}, 7);
  CSprite* s = SWF(d);
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Pixels();
  // Scaling a channel by 255 and shifting by 8 loses a level: 255 becomes 254 and 200 becomes 199,
  // and a second scaling gives 253 and 198. The tolerance of 2 accepts both.
  EXPECT_TRUE(Near(At(px, 8, 8), RGBA(253, 198, 0), 2)) << std::hex << At(px, 8, 8);
  EXPECT_GT(At(px, 19, 8) & 0xFF, 200u) << "linear: red at the left";
  EXPECT_GT((At(px, 29, 8) >> 16) & 0xFF, 200u) << "linear: blue at the right";
  EXPECT_GT(At(px, 40, 8) & 0xFF, 200u) << "radial: white in the middle";
  EXPECT_LT(At(px, 35, 3) & 0xFF, 60u) << "radial: dark in the corner";
  EXPECT_EQ(At(px, 3, 21), RGBA(255, 0, 0)) << "clamp: the first texel";
  EXPECT_EQ(At(px, 12, 21), RGBA(0, 255, 0)) << "clamp: the right edge's texel stretched";
  EXPECT_EQ(At(px, 12, 30), RGBA(255, 255, 255));
  // Pixel 22 has its centre 4.5 pixels into the square, at texel 2.25, which wraps to 0.25: red.
  // Pixel 24 is at 3.25, wrapping to 1.25: green. In row 23 the vertical texel is 1.75, the second
  // row, hence white. Clamped, all texels from 1 on would show the right column.
  EXPECT_EQ(At(px, 18 + 4, 21), RGBA(255, 0, 0)) << "repeat: the bitmap again";
  EXPECT_EQ(At(px, 18 + 6, 21), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 18 + 6, 23), RGBA(255, 255, 255));
  Golden(px, "golden_vector_fills.png");
}

TEST_F(VectorDraw, NestedMasksDrawInsideBothAndLeaveTheStencilClear) {
  const uint32_t magenta = RGBA(255, 0, 255), green = RGBA(0, 255, 0), blue = RGBA(0, 0, 255),
                 white = RGBA(255, 255, 255);
  VectorSWFDesc d = OneFrame({SolidRect(10, 10, 40, 40, magenta),   // mask A, up to depth 10
                              SolidRect(20, 0, 50, 30, magenta),    // mask B inside it, up to depth 5
                              SolidRect(0, 0, 64, 48, green),       // inside both
                              SolidRect(0, 26, 64, 48, blue),       // after B: inside A only
                              SolidRect(0, 0, 4, 4, white)});       // after both
  // The depths become A 1, B 2, green 3, blue 6 and white 11. B covers depths up to 5, so it ends
  // before blue; A covers up to 10, so it ends before white. Green is under both masks, blue only
  // under A and white under neither.
  d.frames[0].items[0].clipDepth = 10;
  d.frames[0].items[1].clipDepth = 5;
  d.frames[0].items[3].depth = 6;
  d.frames[0].items[4].depth = 11;
  CSprite* s = SWF(d);
  // Mask shapes must reach the stencil without leaving any colour, so drawing them may change the
  // colour write mask. It is noted here to check at the end that it came back.
  const uint32_t colourMask = g_RenderStateManager.GetRenderState(eRS_ColourWriteMask);
  for (int pass = 0; pass < 2; ++pass) {
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const auto px = Pixels();
    SCOPED_TRACE(pass);
    EXPECT_TRUE(Near(At(px, 25, 15), green, 2)) << "inside A and B";
    EXPECT_TRUE(Near(At(px, 15, 15), RGBA(0, 0, 0), 2)) << "inside A only, before B ends";
    EXPECT_TRUE(Near(At(px, 45, 15), RGBA(0, 0, 0), 2)) << "inside B only";
    EXPECT_TRUE(Near(At(px, 15, 35), blue, 2)) << "inside A after B";
    EXPECT_TRUE(Near(At(px, 45, 35), RGBA(0, 0, 0), 2)) << "outside A after B";
    EXPECT_TRUE(Near(At(px, 1, 1), white, 2)) << "after both: no stencil test";
    EXPECT_TRUE(Near(At(px, 12, 12), RGBA(0, 0, 0), 2)) << "masks are not drawn";
    if (pass == 0) Golden(px, "golden_vector_masks.png");
    // The second pass draws over the first; colours only are cleared, so a stencil
    // left behind would show.
    GR_D3D_Clear(RGBA(0, 0, 0), 1.0f, 0, kClearColour);
  }
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_StencilEnable), 0u);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(eRS_ColourWriteMask), colourMask);
}

TEST_F(VectorDraw, FringesAndColourTransforms) {
  // A blue square with a red offset of 200, anti-aliased and not.
  VectorSWFDesc d = OneFrame({SolidRect(10, 10, 30, 30, RGBA(0, 0, 255), true)});
  d.frames[0].items[0].offset = {200, 0, 0, 0};
  CSprite* s = SWF(d);
  for (bool aa : {false, true}) {
    // The batch has to be empty before the draw, since the test counts its vertices and addresses
    // them by index.
    GR_D3D_FlushBatch();
    g_GraphicsSwitches.swfAntialias = aa;
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
    const auto v = Vertices<VertexPC>();
    // The two triangles give 6 vertices and each of the four fringe edges adds 6 more. The fringe
    // comes before the fill, so the last vertex belongs to the fill in both passes while v[0] and
    // v[2] lie on the inner and outer side of the first fringe quad.
    ASSERT_EQ(v.size(), aa ? 6u + 4 * 6 : 6u) << aa;
    const VertexPC& inner = v.back();
    // Alpha 0.5 is 127 of 255, and (255 x 127) >> 8 = 126. The red offset of 200 is added after
    // the scaling, as the fill itself has no red.
    EXPECT_EQ(inner.colour, RGBA(200, 0, 254, 126)) << "red offset, (255 x 255) >> 8, alpha 0.5";
    if (aa) {
      EXPECT_EQ(v[2].colour, RGBA(0, 0, 254, 0)) << "the fringe has no red offset and no alpha";
      EXPECT_EQ(v[0].colour, inner.colour);
      // Fringe points lie one pixel outside the corners (the fringe level is 1).
      EXPECT_NEAR(v[2].x, 9, 1e-3);
      EXPECT_NEAR(v[2].y, 9, 1e-3);
    }
    GR_D3D_FlushBatch();
  }
  // The level scales the fringe; at 0 the quads are still emitted, with no width.
  g_GraphicsSwitches.swfAntialiasLevel = 0;
  s->Draw(0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
  auto v = Vertices<VertexPC>();
  ASSERT_EQ(v.size(), 30u);
  EXPECT_NEAR(v[2].x, 20, 1e-3);
  GR_D3D_FlushBatch();
  g_GraphicsSwitches.swfAntialiasLevel = 1;
  s->Draw(0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
  v = Vertices<VertexPC>();
  EXPECT_NEAR(v[2].x, 19, 1e-3) << "one screen pixel at any scale";
  GR_D3D_FlushBatch();

  // Kind 3: every multiplier 255, so a gradient's full channel becomes 254 (a solid
  // fill's 255 passes through the draw colour first: 253). Its gradients take
  // their texture from a page entry.
  const uint32_t white[16] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const int32_t page = GR_Texture_CreateFromMemory(4, 4, white, sizeof white, 6);
  ASSERT_GE(page, 0);
  TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
  // Type 1 is a solid fill and goes out as coloured vertices; type 2 is a gradient and goes out as
  // textured ones. The vertex type read back has to follow that choice.
  for (int32_t type : {1, 2}) {
    VectorSVGDesc k;
    k.bounds = {0, 10, 0, 10};
    VecGroup g;
    VecFill fill;
    fill.type = type;
    fill.colour = 0xFFFFFFFF;
    fill.entryIndex = 0;
    fill.stops = {{0, 0xFFFFFFFF}};
    g.fills = {fill};
    g.subShapes = {VectorRect(0, 0, 5, 5, 0)};
    k.groups = {g};
    CSprite* svg = SVG(k);
    svg->entries = {&entry};
    GR_D3D_FlushBatch();
    svg->Draw(0, 40, 10, 1, 1, 0, 0xFFFFFF, 1);
    ASSERT_EQ(g_VertexBatch.count, 6) << type;
    const uint32_t c = type == 1 ? Vertices<VertexPC>()[0].colour : Vertices<VertexTex>()[0].colour;
    EXPECT_EQ(c, type == 1 ? RGBA(253, 253, 253, 253) : RGBA(254, 254, 254, 254)) << type;
    // The entry is a local variable and the sprite lives until TearDown, so the borrowed pointer
    // is removed before the entry goes out of scope.
    svg->entries.clear();
  }
}

TEST_F(VectorDraw, AntiAliasingSoftensTheEdges) {
  // One white square turned 30 degrees, drawn without (left) and with (right) the fringe.
  VectorSWFDesc d = OneFrame({SolidRect(-10, -10, 10, 10, RGBA(255, 255, 255), true)});
  CSprite* s = SWF(d);
  s->Draw(0, 16, 24, 1, 1, 30, 0xFFFFFF, 1);
  g_GraphicsSwitches.swfAntialias = true;
  s->Draw(0, 48, 24, 1, 1, 30, 0xFFFFFF, 1);
  const auto px = Pixels();
  int partial[2] = {0, 0};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t r = At(px, x, y) & 0xFF;
      partial[x >= 32] += r > 8 && r < 240;
    }
  EXPECT_LE(partial[0], 0) << "hard edges without the fringe";
  EXPECT_GT(partial[1], 40) << "a soft edge all round with it";
  Golden(px, "golden_vector_aa.png");
}

std::vector<uint8_t> JpegGrey(int w, int h, uint8_t value) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the input colour space, so that is set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(w, value);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // The buffer and its size are final only after this call, so the copy is taken afterwards. The
  // library allocated the buffer but doesn't release it with the compressor, which is why it is
  // freed separately.
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

TEST_F(VectorDraw, BitmapItemsOfEveryStoredForm) {
  // Each bitmap fills a 4 x 4 square, clamped, one texel a pixel; the pixel at
  // (1, 0) of each square is compared.
  const std::vector<uint8_t> jpeg = JpegGrey(4, 4, 200);
  std::vector<uint8_t> alpha(16, 0);  // kind 2: alpha inflated from zlib
  uLongf zipped = compressBound(16);
  std::vector<uint8_t> zlib(zipped);
  ASSERT_EQ(compress(zlib.data(), &zipped, alpha.data(), 16), Z_OK);
  zlib.resize(zipped);
  // A picture of one flat colour survives lossy storage almost unchanged and gives the same result
  // wherever it is sampled, so a tolerance of 3 is enough in the comparison below.
  zrpack::RgbaImage im{4, 4, std::vector<uint32_t>(16, RGBA(10, 20, 30))};
  std::vector<uint8_t> png;
  ASSERT_TRUE(zrpack::EncodePng(im, &png));
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 255, 0,
                                    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B};
  struct Case {
    int32_t kind;
    std::vector<uint8_t> image, alphaRun, table;
    uint32_t want;
    size_t shared = 0;  // kind 0: that many leading bytes of the image go into the shared block
  };
  std::vector<Case> cases = {
      {0, jpeg, {}, {}, RGBA(200, 200, 200), 20},
      {1, jpeg, {}, {}, RGBA(200, 200, 200)},
      {2, jpeg, zlib, {}, RGBA(0, 0, 0)},  // every alpha 0: nothing shows
      {3, png, {}, {}, RGBA(10, 20, 30)},
      {4, gif, {}, {}, RGBA(0, 255, 0)},
      // Colour-mapped rows of 4 bytes (already a multiple of 4); entries blue, green, red, alpha.
      {5, std::vector<uint8_t>(16, 1), {}, {0, 0, 0, 255, 30, 20, 10, 255}, RGBA(10, 20, 30)},
      {9, std::vector<uint8_t>(64, 255), {}, {}, RGBA(255, 255, 255)},
  };
  std::vector<VecItem> items;
  // All bitmaps come before all shapes so that each fill finds its item. Bitmap i has id 100 + i
  // and its shape is item cases.size() + i, the position used again for the broken sprite.
  for (size_t i = 0; i < cases.size(); ++i) {
    VecItem b;
    b.type = 2;
    b.id = static_cast<int32_t>(100 + i);
    b.bitmap.imageKind = cases[i].kind;
    b.bitmap.width = b.bitmap.height = 4;
    b.bitmap.image = cases[i].image;
    b.bitmap.alpha = cases[i].alphaRun;
    b.bitmap.table = cases[i].table;
    items.push_back(b);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const float l = 2 + 8 * static_cast<float>(i);
    VecItem shape = SolidRect(l, 2, l + 4, 6, 0);
    VecFill& f = shape.groups[0].fills[0];
    f.type = 3;
    f.fillKind = 1;
    f.bitmapId = static_cast<int32_t>(100 + i);
    // One texel a pixel, starting at the square's corner: pixel x shows texel x - l. The compared
    // pixel 3 + 8i is l + 1, so it shows texel 1 of the top row.
    f.matrix = {1 / kU, 0, -l, 0, 1 / kU, -2};
    items.push_back(shape);
  }
  VectorSWFDesc d = OneFrame(items, 7);
  // The shared block holds the start of the kind-0 image; its own bytes the rest.
  d.shared.assign(jpeg.begin(), jpeg.begin() + 20);
  // Without this the image would begin with its first 20 bytes twice, once from the shared block
  // and once from its own. Only the description's copy is cut; items[0] stays whole.
  d.items[0].bitmap.image.erase(d.items[0].bitmap.image.begin(), d.items[0].bitmap.image.begin() + 20);
  CSprite* s = SWF(d);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_GE(s->swf->items[i].bitmap.page, 0) << "kind " << cases[i].kind;
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Pixels();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(Near(At(px, 3 + 8 * static_cast<uint32_t>(i), 2), cases[i].want, 3))
        << "kind " << cases[i].kind << ": " << std::hex << At(px, 3 + 8 * static_cast<uint32_t>(i), 2);
  // A bitmap whose bytes do not decode has no page; its fill draws nothing.
  VectorSWFDesc broken = OneFrame({items[0], items[cases.size()]}, 7);
  broken.items[0].bitmap.image = {1, 2, 3};
  CSprite* b = SWF(broken);
  EXPECT_EQ(b->swf->items[0].bitmap.page, -1);
  // Sends out what the first sprite queued, so that a count of 0 after the draw speaks for the
  // broken sprite alone.
  GR_D3D_FlushBatch();
  b->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_VertexBatch.count, 0);
  // Clearing gives the pages back.
  const int32_t page = s->swf->items[1].bitmap.page;
  ASSERT_NE(GR_Texture_GetHandle(page), nullptr);
  s->Clear();
  EXPECT_EQ(GR_Texture_GetHandle(page), nullptr);
}

TEST_F(VectorDraw, AShaderTexturesSolidFillsAtTheFirstEntrysCorner) {
  std::string error;
  ASSERT_TRUE(rtest::LoadPixelShaders({R"(#version 330
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
out vec4 out_colour;
void main() { out_colour = v_colour; }
)"},
                                      &error))
      << error;
  std::vector<uint32_t> texels(8 * 4, 0xFFFFFFFF);
  const int32_t page = GR_Texture_CreateFromMemory(8, 4, texels.data(), 8 * 4 * 4, 6);
  // The entry starts at (2, 1) on a page of 8 x 4, so its corner has the coordinates 2 / 8 and 1 /
  // 4. All six vertices get the same pair, since a solid fill needs a texel to read but no
  // picture.
  TexturePageEntry entry{2, 1, 4, 2, 0, 0, 4, 2, 4, 2, static_cast<int16_t>(page)};
  CSprite* s = SWF(OneFrame({SolidRect(0, 0, 4, 4, RGBA(255, 0, 0))}));
  s->entries = {&entry};
  for (bool applied : {false, true}) {
    GR_D3D_FlushBatch();
    if (applied) GR_Shader_Set(0);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ASSERT_EQ(g_VertexBatch.count, 6) << applied;
    EXPECT_EQ(g_VertexBatch.format, applied ? kVertexFormatTex : kVertexFormatPC);
    if (applied)
      for (const VertexTex& v : Vertices<VertexTex>()) {
        EXPECT_FLOAT_EQ(v.u, 2.0f / 8);
        EXPECT_FLOAT_EQ(v.v, 1.0f / 4);
      }
  }
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  GR_Shader_FreeAll();
  s->entries.clear();
}

TEST_F(VectorDraw, FramesTilingAndOversizedSubShapes) {
  // Three frames, each a rectangle of its own colour.
  const uint32_t colours[3] = {RGBA(255, 0, 0), RGBA(0, 255, 0), RGBA(0, 0, 255)};
  VectorSWFDesc d = OneFrame({SolidRect(0, 0, 4, 4, colours[0]), SolidRect(0, 0, 4, 4, colours[1]),
                              SolidRect(0, 0, 4, 4, colours[2])});
  // Replaces the single frame made by OneFrame, which showed all three rectangles at once, with
  // three frames of one item each.
  d.frames.assign(3, VecFrame{});
  for (uint32_t f = 0; f < 3; ++f) {
    VecDisplay x;
    x.itemIndex = f;
    d.frames[f].items = {x};
  }
  d.bounds = {0, 4 * kU, 0, 4 * kU};
  CSprite* s = SWF(d);
  // Frames wrap in both directions: -1 becomes 2 and 4 becomes 1 of three frames. The second call
  // checks that DrawSWF wraps by itself and doesn't depend on Draw.
  s->Draw(-1, 2, 2, 1, 1, 0, 0xFFFFFF, 1);
  s->DrawSWF(-1, 0, 0, 10, 2, 1, 1, 0, 0xFFFFFF, 1);
  s->Draw(4, 18, 2, 1, 1, 0, 0xFFFFFF, 1);
  auto px = Pixels();
  EXPECT_TRUE(Near(At(px, 3, 3), colours[2], 2)) << "frame -1 is the last";
  EXPECT_TRUE(Near(At(px, 11, 3), colours[2], 2));
  EXPECT_TRUE(Near(At(px, 19, 3), colours[1], 2)) << "frame 4 of 3";

  // Tiled: an 8-pixel sprite, red on the left half, blue on the right.
  VectorSWFDesc t = OneFrame({SolidRect(0, 0, 4, 4, RGBA(255, 0, 0)), SolidRect(4, 0, 8, 4, RGBA(0, 0, 255))});
  t.bounds = {0, 8 * kU, 0, 4 * kU};
  CSprite* tiled = SWF(t);
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_D3D_FlushBatch();
  g_VertexBatchStats.allocCalls = 0;
  // With a scale of 0 a tile is 0 pixels wide, and stepping by it would never get across the area.
  // The counter was reset after the flush, so it sees only this call.
  tiled->DrawTiled(0, 0, 20, 0, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1);
  EXPECT_EQ(g_VertexBatchStats.allocCalls, 0) << "xscale 0 draws nothing";
  // Mirrored about its origin, the sprite covers -8 to 0 with blue on the left half and red on the
  // right. Repeated every 8 pixels this puts blue at 0 to 4, 8 to 12 and so on, and red in
  // between.
  tiled->DrawTiled(0, 0, 20, -1, 1, true, false, 0, 0, 32, 48, 0xFFFFFF, 1);
  px = Pixels();
  for (uint32_t x : {1u, 9u, 17u, 25u}) EXPECT_TRUE(Near(At(px, x, 21), RGBA(0, 0, 255), 2)) << "mirrored tiles of 8: " << x;
  for (uint32_t x : {5u, 13u, 29u}) EXPECT_TRUE(Near(At(px, x, 21), RGBA(255, 0, 0), 2)) << x;

  // 65536 points draw; 65537 print the message and draw neither fill nor line.
  for (int32_t points : {65536, 65537}) {
    VecItem big = SolidRect(30, 30, 40, 40, RGBA(255, 255, 0));
    VecSubShape& sub = big.groups[0].subShapes[0];
    // The added points are all 0 and no triangle names them, so only the number of points changes.
    // At the limit the draw is still 6 fill vertices and 3 line vertices, 9 in all.
    sub.points.resize(size_t(points) * 2, 0.0f);
    big.groups[0].lineColours = {RGBA(255, 255, 255)};
    sub.lineIndex = 0;
    sub.linePoints = {0, 0, 10, 0, 0, 10};
    sub.lineTriangles = {0, 1, 2};
    CSprite* b = SWF(OneFrame({big}));
    Console().clear();
    GR_D3D_FlushBatch();
    b->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(g_VertexBatch.count, points == 65536 ? 9 : 0) << points;
    EXPECT_EQ(Console(), points == 65536 ? "" : "SWF/Vector subshape has too many verts!!\n");
  }
}

TEST_F(VectorDraw, LongRunsAreSplitToFitTheBatch) {
  // 3000 fringe edges and 6000 triangles: runs of 2730 edges and 5461 triangles.
  VecItem item = SolidRect(0, 0, 1, 1, RGBA(255, 0, 0), true);
  VecSubShape& sub = item.groups[0].subShapes[0];
  // The rectangle already brings 4 edges and 2 triangles, so the loops add only the rest. A run of
  // 2730 edges is 16380 vertices and one of 5461 triangles is 16383; one more of either would make
  // 16386.
  for (int i = 0; i < 3000 - 4; ++i) sub.fillFringeEdges.insert(sub.fillFringeEdges.end(), {0, 1});
  for (int i = 0; i < 6000 - 2; ++i) sub.triangles.insert(sub.triangles.end(), {0, 1, 2});
  CSprite* s = SWF(OneFrame({item}));
  g_GraphicsSwitches.swfAntialias = true;
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.allocCalls;
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  // 3000 edges split into 2730 and 270, and 6000 triangles into 5461 and 539: two allocations
  // each, four in all.
  EXPECT_EQ(g_VertexBatchStats.allocCalls - before, 4);
}

TEST_F(VectorDraw, VectorFilesLoadAtRunTime) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_vector_files";
  std::filesystem::create_directories(dir);
  VectorSWFDesc d = OneFrame({SolidRect(0, 0, 6, 4, RGBA(255, 0, 0))});
  d.bounds = {0, 6 * kU, 0, 4 * kU};
  const std::vector<uint8_t> bytes = VectorSWFBytes(d);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before anything loads it. The ending is in capitals here and in small letters for the cut
  // file, so both spellings must be recognised.
  std::ofstream(dir / "box.ZRS", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::ofstream(dir / "cut.zrs", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 8);
  LoadSave_SetBundleDirectory((dir.string() + "/").c_str());
  const int32_t index = Sprite_AddFromFile("box.ZRS", 1, false, false, 3, 2);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Get(index);
  EXPECT_EQ(s->kind, kSpriteKindVector);
  EXPECT_EQ(s->width, 6);
  EXPECT_EQ(s->xorigin, 3);
  // With the origin at (3, 2) the box of 6 x 4 covers x from 7 to 13 and y from 8 to 12. Pixel 7
  // is the first inside and pixel 13 the first outside.
  s->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Pixels();
  EXPECT_TRUE(Near(At(px, 7, 8), RGBA(255, 0, 0), 2)) << "drawn about its origin";
  EXPECT_TRUE(Near(At(px, 13, 8), RGBA(0, 0, 0), 2));
  // Replacing a sprite by it moves the vector data along.
  const int32_t other = Sprite_AddEmpty();
  // From here on the sprite is fetched through other; the pointer s isn't used again, as the data
  // has moved to another sprite.
  ASSERT_TRUE(Sprite_Replace(other, index));
  EXPECT_EQ(Sprite_Get(other)->kind, kSpriteKindVector);
  ASSERT_NE(Sprite_Get(other)->swf, nullptr);
  EXPECT_EQ(Sprite_Get(other)->frameCount, 1);
  Console().clear();
  EXPECT_EQ(Sprite_AddFromFile("cut.zrs", 1, false, false, 0, 0), -1);
  EXPECT_NE(Console().find("Error: vector sprite cut.zrs is damaged: "), std::string::npos) << Console();
  EXPECT_EQ(Sprite_AddFromFile("none.zrs", 1, false, false, 0, 0), -1);
  EXPECT_NE(Console().find("Error: cannot read none.zrs"), std::string::npos) << Console();
  // These sprites live in the sprite table and not in m_sprites, so TearDown wouldn't delete them.
  Sprite_FreeAll();
  LoadSave_SetBundleDirectory("");
  std::filesystem::remove_all(dir);
}

}  // namespace
