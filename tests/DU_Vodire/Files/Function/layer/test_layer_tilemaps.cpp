// Tile words, tilemap cells by cell and by pixel, masks, resizing and the layer
// tilemap built-ins, with the refused sizes of tilemaps made by scripts.
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace layertest {
namespace {

// Runs the tile word and tilemap built-ins by their script names and compares the returned
// numbers, the raised errors and the console text. Tests that need a grid call Map first, because
// it prepares the room, tile set 0 and the layer that the tilemap lives on. The layer id stays in
// m_layer, so a test can move that layer or put a second tilemap on it. Texts are compared exactly
// in nearly every check, including whether they end in a newline, and console lines checked once
// are not expected again by the next check.
class Tilemaps : public Layers {
 protected:
  // A running room with a layer and a w x h tilemap on tile set 0 (16 x 16 tiles, 10 of them).
  int32_t Map(int32_t w, int32_t h, float x = 0, float y = 0) {
    EmptyRoom();
    TileSets({TileSet(16, 16, 10)});
    m_layer = NewLayer(100, "Tiles");
    return static_cast<int32_t>(N("layer_tilemap_create", {Num(m_layer), Num(x), Num(y), Num(0), Num(w), Num(h)}));
  }
  // Stays -1 until Map has run, so tests that pass it to a built-in must call Map first.
  int32_t m_layer = -1;
};

TEST_F(Tilemaps, TileWords) {
  EmptyRoom();
  // The index is the low 19 bits: 524288 is 0x80000, the first bit above them, so it reads back as
  // index 0 and counts as empty. Mirror is bit 28, flip bit 29 and rotate bit 30. Clearing rotate
  // in 0x7FFFFFFF therefore leaves 0x3FFFFFFF, which is 1073741823. A switch of 0.5 counts as off
  // and 0.51 as on. Results come back as signed 32-bit numbers, hence the cast of 0x90000000.
  struct Case {
    const char* fn;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"tile_set_index", {0, 524288}, 524288},
      {"tile_get_index", {524288}, 0},
      {"tile_get_empty", {524288}, 1},
      {"tile_get_empty", {0x10000001}, 0},
      {"tile_set_flip", {0, 0.5}, 0},
      {"tile_set_flip", {0, 0.51}, 0x20000000},
      {"tile_set_rotate", {0x7FFFFFFF, 0}, 1073741823},
      {"tile_set_mirror", {-2147483648.0, 1}, static_cast<int32_t>(0x90000000u)},
      {"tile_set_empty", {0x7FFFFFFF}, 0x7FF80000},
      {"tile_get_flip", {0x20000005}, 1},
      {"tile_get_mirror", {0x10000005}, 1},
      {"tile_get_rotate", {0x40000005}, 1},
      {"tile_get_index", {0x40000005}, 5},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    EXPECT_EQ(N(c.fn, std::move(args)), c.expected) << c.fn;
  }
  EXPECT_EQ(N("tilemap_get_global_mask", {}), 2147483647.0);
  EXPECT_EQ(Error("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments");
  EXPECT_EQ(Error("tile_set_index", {Num(1)}), "tile_set_index() - wrong number of arguments");
}

TEST_F(Tilemaps, CellsAreSetCheckedAgainstTheTileSetAndRead) {
  const int32_t map = Map(3, 3);
  ASSERT_GE(map, 0);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(1)}), 0);
  // Index 9, the last of the ten tiles, with the flip bit set: the range check looks at the index
  // alone, and the flag is stored with it.
  EXPECT_EQ(N("tilemap_set", {Num(map), Num(0x20000009), Num(1), Num(2)}), 1);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(2)}), 0x20000009);
  // Index 10 of a 10-tile set is refused, unless the tilemap's mask hides it.
  EXPECT_EQ(N("tilemap_set", {Num(map), Num(10), Num(0), Num(0)}), 0);
  EXPECT_EQ(Console(), "tilemap_set() - tile index outside tile set size\n");
  // With mask 0 the index 10 counts as 0 in the range check, yet the whole word is stored, and
  // tilemap_get returns it unmasked.
  N("tilemap_set_mask", {Num(map), Num(0)});
  EXPECT_EQ(N("tilemap_set", {Num(map), Num(10), Num(0), Num(0)}), 1);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(0), Num(0)}), 10);
  // Cells outside the grid: false or -1, no message.
  EXPECT_EQ(N("tilemap_set", {Num(map), Num(1), Num(3), Num(0)}), 0);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(-1), Num(0)}), -1);
  EXPECT_EQ(Console(), "");
  N("tilemap_clear", {Num(map), Num(5)});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(N("tilemap_get", {Num(map), Num(x), Num(y)}), 5);
  // A missing tilemap.
  EXPECT_EQ(N("tilemap_get", {Num(999), Num(0), Num(0)}), -1);
  EXPECT_EQ(Console(), "tilemap_get() - couldn't find specified tilemap\n");
  EXPECT_EQ(Error("tilemap_set", {Num(map)}), "tilemap_set() - wrong number of arguments\n");
}

TEST_F(Tilemaps, PixelsMapToCellsThroughTheLayerOffset) {
  // The grid covers x 32 to 96 and y 16 to 48. Pixel (95.9, 47) is 63.9 and 31 inside it, which
  // gives cell (3, 1); x = 96 would be column 4 and is already outside.
  const int32_t map = Map(4, 2, 32, 16);
  N("tilemap_set", {Num(map), Num(7), Num(0), Num(0)});
  N("tilemap_set", {Num(map), Num(8), Num(3), Num(1)});
  EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(32), Num(16)}), 7);
  EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(32 + 63.9), Num(16 + 31)}), 8);
  EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(32 + 64), Num(16)}), -1);
  EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {Num(map), Num(50), Num(20)}), 1);
  EXPECT_EQ(N("tilemap_get_cell_y_at_pixel", {Num(map), Num(50), Num(40)}), 1);
  // Column 1 would be valid for x = 50, but y = 10 lies above the grid, so the x lookup also
  // answers -1.
  EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {Num(map), Num(50), Num(10)}), -1);
  // The layer's position is added to the tilemap's own, so -32 and -16 cancel the offset and cell
  // (0, 0) now starts at pixel (0, 0).
  N("layer_x", {Num(m_layer), Num(-32)});
  N("layer_y", {Num(m_layer), Num(-16)});
  EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(0), Num(0)}), 7);
  EXPECT_EQ(N("tilemap_set_at_pixel", {Num(map), Num(3), Num(16), Num(16)}), 1);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(1)}), 3);
  EXPECT_EQ(N("tilemap_set_at_pixel", {Num(map), Num(12), Num(16), Num(16)}), 0);
  EXPECT_EQ(Console(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
  // Without a tile set the pixel built-ins raise.
  N("tilemap_tileset", {Num(map), Num(5)});
  EXPECT_EQ(Error("tilemap_get_at_pixel", {Num(map), Num(0), Num(0)}),
            "tilemap_get_at_pixel() - could not find tileset for this map");
  EXPECT_EQ(Error("tilemap_set_at_pixel", {Num(map), Num(1), Num(0), Num(0)}),
            "tilemap_set_at_pixel() - could not find tileset for this map\n");
  EXPECT_EQ(Error("tilemap_get_tile_width", {Num(map)}), "tilemap_get_tile_width() - could not find tileset for this map");
}

TEST_F(Tilemaps, ResizeKeepsTheTopLeftAndRaisesSizesBelowOne) {
  const int32_t map = Map(2, 2);
  N("tilemap_set", {Num(map), Num(1), Num(0), Num(0)});
  N("tilemap_set", {Num(map), Num(2), Num(1), Num(0)});
  N("tilemap_set", {Num(map), Num(3), Num(0), Num(1)});
  N("tilemap_set", {Num(map), Num(4), Num(1), Num(1)});
  N("tilemap_set_width", {Num(map), Num(4)});
  EXPECT_EQ(N("tilemap_get_width", {Num(map)}), 4);
  // Cells keep their column and row when the width changes, and the added columns read 0. Copying
  // the old cells in one run would instead put 3 and 4 at the end of the first row.
  const double expected[2][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(N("tilemap_get", {Num(map), Num(x), Num(y)}), expected[y][x]);
  N("tilemap_set_width", {Num(map), Num(0)});
  N("tilemap_set_height", {Num(map), Num(-7)});
  EXPECT_EQ(N("tilemap_get_width", {Num(map)}), 1);
  EXPECT_EQ(N("tilemap_get_height", {Num(map)}), 1);
  EXPECT_EQ(N("tilemap_get", {Num(map), Num(0), Num(0)}), 1);
  // A size that would not fit in memory leaves the grid as it was.
  N("tilemap_set_width", {Num(map), Num(100000)});
  N("tilemap_set_height", {Num(map), Num(100000)});
  EXPECT_EQ(N("tilemap_get_width", {Num(map)}), 100000);
  EXPECT_EQ(N("tilemap_get_height", {Num(map)}), 1);
  EXPECT_NE(Console().find("too large"), std::string::npos);
}

TEST_F(Tilemaps, CreateRefusesOverflowingSizesAndRaisesNegativeOnes) {
  // Needed for the room and for m_layer; the tilemap's id is not used.
  Map(1, 1);
  EXPECT_EQ(Error("layer_tilemap_create", {Num(m_layer), Num(0), Num(0), Num(0), Num(100000), Num(100000)}),
            "layer_tilemap_create() - tilemap of 100000 x 100000 cells is too large\n");
  // The low 32 bits of this product are 1, so a size check done in 32 bits would take it for a
  // single cell.
  EXPECT_EQ(Error("layer_tilemap_create", {Num(m_layer), Num(0), Num(0), Num(0), Num(2147483647), Num(2147483647)}),
            "layer_tilemap_create() - tilemap of 2147483647 x 2147483647 cells is too large\n");
  const int32_t small = static_cast<int32_t>(
      N("layer_tilemap_create", {Num(m_layer), Num(0), Num(0), Num(0), Num(-5), Num(0)}));
  ASSERT_GE(small, 0);
  EXPECT_EQ(N("tilemap_get_width", {Num(small)}), 1);
  EXPECT_EQ(N("tilemap_get_height", {Num(small)}), 1);
  EXPECT_EQ(N("tilemap_get", {Num(small), Num(0), Num(0)}), 0);
  EXPECT_EQ(Error("layer_tilemap_create", {Str("nope"), Num(0), Num(0), Num(0), Num(1), Num(1)}),
            "layer_tilemap_create() - could not find specified layer in current room\n");
}

TEST_F(Tilemaps, LayerTilemapLookups) {
  const int32_t first = Map(2, 2);
  const int32_t second =
      static_cast<int32_t>(N("layer_tilemap_create", {Num(m_layer), Num(0), Num(0), Num(0), Num(1), Num(1)}));
  // The layer was named "Tiles", so names match without regard to case. Of the two tilemaps on it,
  // the first one made is returned.
  EXPECT_EQ(N("layer_tilemap_get_id", {Str("TILES")}), first);
  EXPECT_EQ(N("layer_tilemap_exists", {Num(m_layer), Num(second)}), 1);
  const int32_t other = NewLayer(0);
  EXPECT_EQ(N("layer_tilemap_get_id", {Num(other)}), -1);
  EXPECT_EQ(N("layer_tilemap_exists", {Num(other), Num(second)}), 0);
  EXPECT_EQ(Console(), "");
  // A layer without a tilemap gives -1 silently, as above; a layer that does not exist gives -1
  // and a console line.
  EXPECT_EQ(N("layer_tilemap_get_id", {Num(4242)}), -1);
  EXPECT_EQ(Console(), "layer_tilemap_get_id() - specified tilemap not found\n");
  // The destroy built-in removes the element of that id whatever its kind.
  const int32_t sprite = static_cast<int32_t>(N("layer_sprite_create", {Num(other), Num(0), Num(0), Num(3)}));
  N("layer_tilemap_destroy", {Num(sprite)});
  EXPECT_EQ(N("layer_sprite_exists", {Num(other), Num(sprite)}), 0);
  N("layer_tilemap_destroy", {Num(second)});
  EXPECT_EQ(N("tilemap_get_width", {Num(second)}), -1);
}

}  // namespace
}  // namespace layertest
