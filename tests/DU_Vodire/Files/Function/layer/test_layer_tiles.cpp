// Tile elements and where draw_tile and draw_tilemap put a tile word's image.
#include <cmath>

#include "DU_Vodire/Files/Function/Function_LayerTile.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace layertest {
namespace {

// Checks tile elements through their built-ins, then the drawing side: which calls draw_tile and
// draw_tilemap refuse, which source rectangle and corners Tile_ImageQuad yields, and how
// Tilemap_AdvanceFrame moves a tilemap's frame. Each test starts with an empty room and adds the
// layers or tile sets it needs. The last two tests call the C++ functions directly, since the quad
// and the frame steps are easier to compare as plain numbers.
TEST_F(Layers, TileElements) {
  EmptyRoom();
  const int32_t l = NewLayer(0, "Assets");
  const int32_t t = static_cast<int32_t>(
      N("layer_tile_create", {Num(l), Num(10), Num(20), Num(3), Num(4), Num(5), Num(16), Num(8)}));
  ASSERT_GE(t, 0);
  EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 1);
  // White with all 32 bits set has to come back as an unsigned number, not as -1.
  EXPECT_EQ(N("layer_tile_get_blend", {Num(t)}), 4294967295.0);
  RValue region = Call("layer_tile_get_region", {Num(t)});
  ASSERT_EQ(region.kind & KIND_MASK, VALUE_ARRAY);
  ASSERT_EQ(region.pRefArray->length, 4);
  const double expected[4] = {4, 5, 16, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_ToReal(&region.pRefArray->items[i]), expected[i]);
  RValue_Free(&region);
  N("layer_tile_visible", {Num(t), Num(0.0)});
  EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 0);
  // Any nonzero number shows the tile, unlike the tile word switches, where 0.5 still counts as
  // off. NaN does not hide it either.
  N("layer_tile_visible", {Num(t), Num(0.001)});
  EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 1);
  N("layer_tile_visible", {Num(t), Num(std::nan(""))});
  EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 1);
  // Getters on an unknown id answer with neutral values: 0 for a position, 1 for a scale and -1
  // for a sprite.
  EXPECT_EQ(N("layer_tile_get_x", {Num(4242)}), 0);
  EXPECT_EQ(N("layer_tile_get_xscale", {Num(4242)}), 1);
  EXPECT_EQ(N("layer_tile_get_sprite", {Num(4242)}), -1);
  EXPECT_EQ(Error("layer_tile_x", {Num(t)}), "\"layer_tile_x\"() - wrong number of arguments");
  EXPECT_EQ(Error("layer_tile_region", {Num(t)}), "layer_tile_region() - wrong number of arguments");
  EXPECT_EQ(Error("layer_tile_exists", {}), "layer_tile_exists() - takes one or two parameters");
  // Exists: by id anywhere (any kind), or on a layer as a tile.
  const int32_t s = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(0)}));
  EXPECT_EQ(N("layer_tile_exists", {Num(s)}), 1);
  EXPECT_EQ(N("layer_tile_exists", {Num(l), Num(s)}), 0);
  EXPECT_EQ(N("layer_tile_exists", {Num(l), Num(t)}), 1);
  // A missing layer is a console line, not an error.
  EXPECT_EQ(N("layer_tile_create", {Num(999), Num(0), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1)}), -1);
  EXPECT_EQ(Console(), "layer_tile_create() - could not find specified layer in current room\n");
}

TEST_F(Layers, DrawTileRefusesMissingTileSetsAndIndicesOutsideIt) {
  EmptyRoom();
  TileSets({TileSet(16, 16, 4)});
  EXPECT_EQ(N("draw_tile", {Num(7), Num(1), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Console(), "draw_tile() - couldn't find specified tilemap\n");
  EXPECT_EQ(N("draw_tile", {Num(0), Num(4), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Console(), "draw_tile() - tile index outside tile set count\n");
  // Index 0 is the empty tile: it returns -1 like the refusals above, but prints nothing.
  EXPECT_EQ(N("draw_tile", {Num(0), Num(0), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(N("draw_tilemap", {Num(4242), Num(0), Num(0)}), -1);
  EXPECT_EQ(Console(), "draw_tilemap() - couldn't find specified tilemap\n");
}

TEST_F(Layers, TileImagesTurnAndAnimate) {
  EmptyRoom();
  zrpack::BackgroundDesc set = TileSet(16, 8, 6);
  set.tileColumns = 4;
  set.tileHSep = 1;
  set.tileVSep = 2;
  set.frameCount = 4;
  set.frames.clear();
  // The table holds one row of four frames per tile, so entry tile * 4 + frame names the tile to
  // show. Tile 2 shows itself at frame 0, while entry 2 * 4 + 1 holds 5.
  for (int t = 0; t < 6; ++t)
    for (int f = 0; f < 4; ++f) set.frames.push_back(static_cast<uint32_t>(f == 1 ? 5 : t));
  set.frames[0 * 4 + 2] = 0;
  TileSets({set});
  const CBackground* bg = Background_Find(0);
  TileQuad q;
  ASSERT_TRUE(Tile_ImageQuad(bg, 2, 0, 100, 50, &q));
  // Tile 2: column 2, row 0 of tiles 16 + 2 wide and 8 + 4 high, after the separators.
  EXPECT_EQ(q.srcLeft, 2 * 18 + 1);
  EXPECT_EQ(q.srcTop, 2);
  EXPECT_EQ(q.srcRight, 2 * 18 + 1 + 16);
  EXPECT_EQ(q.srcBottom, 10);
  // Corners are x, y pairs that run clockwise from the image's top-left.
  const float plain[8] = {100, 50, 116, 50, 116, 58, 100, 58};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q.corners[i], plain[i]);
  // Rotated: the image's top-left lands on the screen's top-right.
  ASSERT_TRUE(Tile_ImageQuad(bg, 2 | kTileRotate, 0, 100, 50, &q));
  // The same four points, started one corner later: the turned image still fills the 16 x 8 cell
  // instead of becoming 8 x 16.
  const float turned[8] = {116, 50, 116, 58, 100, 58, 100, 50};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q.corners[i], turned[i]);
  // Mirrored first, then turned.
  ASSERT_TRUE(Tile_ImageQuad(bg, 2 | kTileRotate | kTileMirror, 0, 100, 50, &q));
  // Mirroring acts on the source rectangle, which now starts at its right edge, 53; the turn acts
  // on the corners, so the first one stays at x = 116.
  EXPECT_EQ(q.srcLeft, 2 * 18 + 1 + 16);
  EXPECT_EQ(q.corners[0], 116);
  // Frame 5 of 4 is frame 1 (tile 5: column 1, row 1); a source tile of 0 draws nothing.
  ASSERT_TRUE(Tile_ImageQuad(bg, 2, 5 % 4, 0, 0, &q));
  EXPECT_EQ(q.srcLeft, 1 * 18 + 1);
  EXPECT_EQ(q.srcTop, 1 * 12 + 2);
  EXPECT_FALSE(Tile_ImageQuad(bg, 0 | kTileMirror, 0, 0, 0, &q));
  EXPECT_FALSE(Tile_ImageQuad(bg, 0, 0, 0, 0, &q));
}

TEST_F(Layers, TilemapFramesAdvanceAndNeverDivideByZero) {
  EmptyRoom();
  zrpack::BackgroundDesc animated = TileSet(16, 16, 2);
  animated.frameCount = 4;
  animated.frameLength = 500000;  // two frames a second
  zrpack::BackgroundDesc noLength = TileSet(16, 16, 2);
  noLength.frameCount = 4;
  zrpack::BackgroundDesc noFrames = TileSet(16, 16, 2);
  noFrames.frameCount = 0;
  noFrames.frameLength = 100000;
  TileSets({animated, noLength, noFrames});
  const int32_t l = NewLayer(0);
  const int32_t map = static_cast<int32_t>(N("layer_tilemap_create", {Num(l), Num(0), Num(0), Num(0), Num(1), Num(1)}));
  auto* t = static_cast<CLayerTilemapElement*>(Layer_FindElement(Layer_TargetRoom(), map, nullptr));
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 30; ++i) Tilemap_AdvanceFrame(t, 60.0f);  // half a second at 60 steps a second
  EXPECT_NEAR(t->m_frame, 1.0f, 1e-3f);
  // Two more seconds are four frames, one whole cycle, so the frame returns to 1. The tolerance is
  // wider because rounding adds up over 150 steps.
  for (int i = 0; i < 120; ++i) Tilemap_AdvanceFrame(t, 60.0f);
  EXPECT_NEAR(t->m_frame, 1.0f, 1e-2f);  // wrapped after four frames
  EXPECT_NEAR(N("tilemap_get_frame", {Num(map)}), t->m_frame, 1e-6);
  // Set 1 has no frame length of its own given here, set 2 has zero frames and set 9 does not
  // exist; in each case the frame must be 0 rather than infinite or NaN.
  for (int32_t set : {1, 2, 9}) {
    t->m_tileset = set;
    Tilemap_AdvanceFrame(t, 60.0f);
    EXPECT_EQ(t->m_frame, 0.0f) << set;
  }
  t->m_tileset = 0;
  // A rate of 0 steps a second gives no usable step time, so the frame must stay at 0.
  Tilemap_AdvanceFrame(t, 0.0f);
  EXPECT_EQ(t->m_frame, 0.0f);
}

}  // namespace
}  // namespace layertest
