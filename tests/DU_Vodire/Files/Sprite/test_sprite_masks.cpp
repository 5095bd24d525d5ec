// Collision masks and boxes of sprites, and the collision tests of instances
// whose masks come from the sprite table: precise, rectangle, ellipse, diamond
// and rotated-rectangle masks, one mask per frame or one shared.
#include <gtest/gtest.h>

#include <memory>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tests/common/test_values.h"

using spritetest::MakeSprite;

namespace {

constexpr uint32_t kOn = 0xFFFFFFFFu;

bool Bit(const uint8_t* mask, int32_t rowBytes, int32_t x, int32_t y) {
  return (mask[y * rowBytes + (x >> 3)] >> (7 - (x & 7)) & 1) != 0;
}

class SpriteMasks : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedMasks = g_CollisionMaskData;
    Sprite_InstallHooks();
    m_savedError = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    g_CollisionCompatibility = false;
  }
  void TearDown() override {
    Sprite_FreeAll();
    GR_Texture_FreeAll();  // the page records of the frames (no device: no textures)
    g_CollisionMaskData = m_savedMasks;
    g_pErrorShowOrThrow = m_savedError;
    g_CollisionCompatibility = false;
  }
  struct Deleter {
    void operator()(CInstance* i) const {
    i->Detach();
    delete i;
  }
  };
  using Inst = std::unique_ptr<CInstance, Deleter>;
  Inst Make(int32_t sprite, float x, float y, float xs = 1, float ys = 1, float angle = 0) {
    Inst i(new CInstance(x, y, m_nextId++, -1, false));
    i->m_spriteIndex = sprite;
    i->m_xscale = xs;
    i->m_yscale = ys;
    i->m_angle = angle;
    Collision_ComputeBoundingBox(i.get(), false);
    return i;
  }

  const uint8_t* (*m_savedMasks)(int32_t, int32_t) = nullptr;
  TErrorShowOrThrow m_savedError = nullptr;
  int32_t m_nextId = 100000;
};

TEST_F(SpriteMasks, PreciseMasksFollowTheOpaqueBox) {
  // 16 x 8 with opaque pixels in columns 3..12 and rows 2..5: a 10 x 4 box.
  CSprite* s = Sprite_Get(MakeSprite(16, 8, 1, 0, 0, [](int32_t, int32_t x, int32_t y) {
    return (x >= 3 && x <= 12 && y >= 2 && y <= 5 && (x + y) % 2 == 0) ? kOn : 0u;
  }));
  EXPECT_EQ(s->bboxLeft, 3);
  EXPECT_EQ(s->bboxTop, 2);
  EXPECT_EQ(s->bboxRight, 12);
  EXPECT_EQ(s->bboxBottom, 5);
  EXPECT_EQ(s->MaskRowBytes(), 2);
  EXPECT_EQ(s->MaskRows(), 4);
  ASSERT_EQ(s->masks.size(), 1u);
  ASSERT_EQ(s->masks[0].size(), 8u);
  const uint8_t* m = s->GetMaskData(0);
  EXPECT_FALSE(Bit(m, 2, 0, 0));  // (3, 2): odd
  EXPECT_TRUE(Bit(m, 2, 1, 0));   // (4, 2)
  EXPECT_TRUE(Bit(m, 2, 9, 0));   // (12, 2)
  EXPECT_FALSE(Bit(m, 2, 9, 1));  // (12, 3)
  EXPECT_EQ(m[1] & 0x3F, 0);      // columns 10 to 15 are padding
  // A fully transparent sprite in automatic mode has a box of 0.
  CSprite* empty = Sprite_Get(MakeSprite(8, 8, 1, 0, 0, [](int32_t, int32_t, int32_t) { return 0u; }));
  const float none[4] = {0, 0, 0, 0};
  empty->SetCollisionMask(true, 0, none, kFigurePrecise, 0);
  EXPECT_EQ(empty->bboxRight, 0);
  EXPECT_EQ(empty->bboxBottom, 0);
}

// Automatic mode on a sprite with its own page entries crops each frame's entry to
// the frame's pixels that are not fully transparent (faint ones too, whatever the
// tolerance); a frame with none is cut to 1 x 1. A second call crops in place.
TEST_F(SpriteMasks, AutomaticModeCropsOwnPageEntries) {
  CSprite* s = Sprite_Get(MakeSprite(16, 8, 2, 0, 0, [](int32_t f, int32_t x, int32_t y) {
    if (f == 1) return 0u;
    if (x == 3 && y == 2) return 0x01FFFFFFu;  // faint: under the tolerance, still kept by the crop
    return x >= 5 && x <= 12 && y >= 3 && y <= 6 ? kOn : 0u;
  }));
  ASSERT_TRUE(s->ownsEntries);
  ASSERT_EQ(s->entries.size(), 2u);
  const float none[4] = {0, 0, 0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    s->SetCollisionMask(true, 0, none, kFigurePrecise, 0x10);
    EXPECT_EQ(s->bboxLeft, 5) << pass;
    EXPECT_EQ(s->bboxTop, 3);
    const TexturePageEntry& e = *s->entries[0];
    EXPECT_EQ(e.sourceX, 3) << pass;
    EXPECT_EQ(e.sourceY, 2);
    EXPECT_EQ(e.sourceWidth, 10);
    EXPECT_EQ(e.targetWidth, 10);
    EXPECT_EQ(e.sourceHeight, 5);
    EXPECT_EQ(e.targetHeight, 5);
    EXPECT_EQ(e.targetX, 3);
    EXPECT_EQ(e.targetY, 2);
    EXPECT_EQ(e.boundingWidth, 16) << "the frame keeps its size";
    const TexturePageEntry& empty = *s->entries[1];
    EXPECT_EQ(empty.targetX, 0);
    EXPECT_EQ(empty.targetWidth, 1);
    EXPECT_EQ(empty.targetHeight, 1);
  }
  // Other modes leave the entries alone.
  CSprite* t = Sprite_Get(MakeSprite(8, 8, 1, 0, 0, [](int32_t, int32_t x, int32_t) { return x == 4 ? kOn : 0u; }));
  t->SetCollisionMask(true, 1, none, kFigurePrecise, 0);
  EXPECT_EQ(t->entries[0]->sourceWidth, 8);
  EXPECT_EQ(t->entries[0]->targetX, 0);
}

TEST_F(SpriteMasks, SharedMasksAndBoxModes) {
  // Frame f has its pixel at (f, 0) of a 4 x 1 sprite.
  CSprite* s = Sprite_Get(MakeSprite(4, 1, 3, 0, 0, [](int32_t f, int32_t x, int32_t) { return x == f ? kOn : 0u; }));
  const float box[4] = {0, 0, 0, 0};
  s->SetCollisionMask(false, 1, box, kFigurePrecise, 0);
  ASSERT_EQ(s->masks.size(), 3u);
  EXPECT_EQ(s->masks[0][0], 0x80);
  EXPECT_EQ(s->masks[1][0], 0xC0);  // frame 1 OR frame 0
  EXPECT_EQ(s->masks[2][0], 0xA0);
  EXPECT_EQ(s->GetMaskData(2)[0], 0xA0);  // chosen by frame while one mask per frame is set
  s->SetCollisionMask(true, 1, box, kFigurePrecise, 0);
  EXPECT_EQ(s->masks[2][0], 0x20);

  CSprite* big = Sprite_Get(MakeSprite(32, 32, 1, 0, 0, [](int32_t, int32_t, int32_t) { return kOn; }));
  const float wide[4] = {-5, -5, 500, 500};
  big->SetCollisionMask(true, 2, wide, kFigurePrecise, 0);
  EXPECT_EQ(big->bboxLeft, 0);
  EXPECT_EQ(big->bboxRight, 31);
  EXPECT_EQ(big->bboxBottom, 31);
  big->SetCollisionMask(true, 2, wide, kFigureEllipse, 0);
  EXPECT_EQ(big->bboxLeft, -5);
  EXPECT_EQ(big->bboxRight, 500);
  // Rectangle figures keep no masks.
  big->SetCollisionMask(true, 1, wide, kFigureRectangle, 0);
  EXPECT_TRUE(big->masks.empty());
  EXPECT_EQ(big->GetMaskData(0), nullptr);
  // Mode 3 and the current mode change nothing.
  big->SetBoundingBoxMode(3);
  EXPECT_EQ(big->bboxMode, 1);
}

TEST_F(SpriteMasks, EllipseAndDiamondFigures) {
  CSprite* s = Sprite_Get(MakeSprite(10, 10, 1, 0, 0, [](int32_t, int32_t, int32_t) { return kOn; }));
  const float box[4] = {0, 0, 9, 9};
  s->SetCollisionMask(true, 2, box, kFigureEllipse, 0);
  const uint8_t* m = s->GetMaskData(0);
  EXPECT_FALSE(Bit(m, 2, 0, 0));
  EXPECT_FALSE(Bit(m, 2, 9, 0));
  EXPECT_FALSE(Bit(m, 2, 0, 9));
  EXPECT_FALSE(Bit(m, 2, 9, 9));
  EXPECT_TRUE(Bit(m, 2, 4, 4));
  EXPECT_TRUE(Bit(m, 2, 0, 4));
  s->SetCollisionMask(true, 2, box, kFigureDiamond, 0);
  m = s->GetMaskData(0);
  EXPECT_FALSE(Bit(m, 2, 1, 1));
  EXPECT_TRUE(Bit(m, 2, 4, 1));
  // Run-length masks: 3 set bits, then 2 clear, over the box's rows.
  s->maskKind = kSpriteMaskPrecise;
  s->MasksFromRunLengths({{0x82, 0x01, 0x80}});
  EXPECT_EQ(s->GetMaskData(0)[0], 0xE4);
}

TEST_F(SpriteMasks, TransformedBounds) {
  CSprite* s = Sprite_Get(MakeSprite(32, 32, 1, 16, 16, [](int32_t, int32_t, int32_t) { return kOn; }));
  float b[4];
  s->GetTransformedBounds(b, -2, 1);
  EXPECT_FLOAT_EQ(b[0], -32);
  EXPECT_FLOAT_EQ(b[1], -16);
  EXPECT_FLOAT_EQ(b[2], 32);
  EXPECT_FLOAT_EQ(b[3], 16);
  g_CollisionCompatibility = true;
  s->GetTransformedBounds(b, -2, 1);
  EXPECT_FLOAT_EQ(b[2], 31);
  EXPECT_FLOAT_EQ(b[3], 15);
  g_CollisionCompatibility = false;
  // With a nine-slice the box edges follow the stretched image.
  auto* n = new CNineSliceData();
  n->left = n->right = n->top = n->bottom = 8;
  n->enabled = true;
  s->SetNineSlice(n);
  const float inner[4] = {4, 4, 27, 27};
  s->bboxMode = 2;
  s->SetBoundingBoxRect(inner);
  s->GetTransformedBounds(b, 2, 2);  // 64 wide: left edge 4 stays 4, right edge 28 -> 28 - 24 + 8 + 48 = 60
  EXPECT_FLOAT_EQ(b[0], 4 - 32);
  EXPECT_FLOAT_EQ(b[2], 60 - 32);
}

TEST_F(SpriteMasks, CollisionTestsReadTheSpriteMasks) {
  // A 16 x 16 disc with its origin at the centre.
  const int32_t disc = MakeSprite(16, 16, 1, 8, 8, [](int32_t, int32_t x, int32_t y) {
    const float dx = (x + 0.5f - 8) / 8, dy = (y + 0.5f - 8) / 8;
    return dx * dx + dy * dy <= 1 ? kOn : 0u;
  });
  const int32_t square = MakeSprite(16, 16, 1, 8, 8, [](int32_t, int32_t, int32_t) { return kOn; });
  Sprite_Get(square)->maskKind = kSpriteMaskRectangle;
  Inst a = Make(disc, 100, 100);
  EXPECT_TRUE(Collision_InstancePoint(a.get(), 100, 100, true));
  EXPECT_FALSE(Collision_InstancePoint(a.get(), 93, 93, true));  // the box corner, outside the disc
  EXPECT_TRUE(Collision_InstancePoint(a.get(), 93, 93, false));  // not precise: the box
  // Corner to corner: the boxes overlap, the discs do not.
  Inst b = Make(disc, 113, 113);
  EXPECT_FALSE(Collision_InstanceInstance(a.get(), b.get(), true));
  Inst c = Make(square, 113, 113);
  EXPECT_TRUE(Collision_InstanceInstance(c.get(), Make(square, 100, 100).get(), true));
  // Side by side, 15 apart: the discs touch.
  Inst d = Make(disc, 115, 100);
  EXPECT_TRUE(Collision_InstanceInstance(a.get(), d.get(), true));
  // Scaled by 2 the disc covers the point 14 to the left.
  Inst e = Make(disc, 100, 100, 2, 2);
  EXPECT_TRUE(Collision_InstancePoint(e.get(), 86, 100, true));
  EXPECT_FALSE(Collision_InstancePoint(a.get(), 86, 100, true));
  // A rotated-rectangle mask turned by 45 degrees misses its box corner.
  const int32_t bar = MakeSprite(16, 4, 1, 8, 2, [](int32_t, int32_t, int32_t) { return kOn; });
  Sprite_Get(bar)->maskKind = kSpriteMaskRotated;
  Inst r = Make(bar, 50, 50, 1, 1, 45);
  EXPECT_TRUE(Collision_InstancePoint(r.get(), 50, 50, true));
  EXPECT_FALSE(Collision_InstancePoint(r.get(), r->m_bboxLeft + 0.5f, r->m_bboxTop + 0.5f, true));
  // The mask of an animated instance follows its frame.
  const int32_t two = MakeSprite(2, 1, 2, 0, 0, [](int32_t f, int32_t x, int32_t) { return x == f ? kOn : 0u; });
  Sprite_Get(two)->bboxMode = 2;
  const float full[4] = {0, 0, 1, 0};
  Sprite_Get(two)->SetBoundingBoxRect(full);
  Inst g = Make(two, 10, 10);
  EXPECT_TRUE(Collision_InstancePoint(g.get(), 10.5f, 10.5f, true));
  EXPECT_FALSE(Collision_InstancePoint(g.get(), 11.5f, 10.5f, true));
  g->m_imageIndex = 1;
  EXPECT_TRUE(Collision_InstancePoint(g.get(), 11.5f, 10.5f, true));
}

// In whole-pixel mode the point and line tests sample the centre of the whole
// pixel they are given, as the rectangle test does: on a sprite of two pixels
// drawn at half size, room pixel 10 shows the sprite's second pixel.
TEST_F(SpriteMasks, WholePixelTestsSampleThePixelCentres) {
  const int32_t pair = MakeSprite(2, 1, 1, 0, 0, [](int32_t, int32_t x, int32_t) { return x == 0 ? kOn : 0u; });
  Sprite_Get(pair)->bboxMode = 2;
  const float full[4] = {0, 0, 1, 0};
  Sprite_Get(pair)->SetBoundingBoxRect(full);
  g_CollisionCompatibility = true;
  struct Case {
    float xscale;
    float x;
    bool hit;
  } cases[] = {{1, 10, true}, {1, 11, false}, {0.5f, 10, false}, {2, 11, true}, {2, 12, false}};
  for (const Case& c : cases) {
    Inst i = Make(pair, 10, 10, c.xscale, 1);
    EXPECT_EQ(Collision_InstancePoint(i.get(), c.x, 10, true), c.hit) << c.xscale << " " << c.x;
    EXPECT_EQ(Collision_InstanceRectangle(i.get(), c.x, 10, c.x, 10, true), c.hit) << c.xscale << " " << c.x;
    EXPECT_EQ(Collision_InstanceLine(i.get(), c.x, 10, c.x, 10, true), c.hit) << c.xscale << " " << c.x;
  }
}

}  // namespace

