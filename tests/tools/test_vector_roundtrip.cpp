// Round trips of vector sprites in the "SPRT" chunk: both kinds written by the
// writer with and without page-entry lists, read back into records and into the
// sprite table, zrpack's vector line, and damaged vector data refused with
// "Error on load".
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/SpriteWriter.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamedata/VectorWriter.h"

using namespace zrpack;

namespace {

// Holds one loaded image together with the sprite records read from it; the tests build bytes from
// sprite descriptions or a manifest, pass them through Load and then look at the records. `ok` and
// `error` belong to the reading of the "SPRT" chunk alone, so a test can expect that step to fail
// while the file around it is sound.
struct Loaded {
  GameData data;
  std::vector<SpriteRecord> records;
  std::string error;
  bool ok = false;
};

// Fills its argument instead of returning a value because ASSERT macros need a void function. A
// failed assertion leaves only this function, and `ok` is then still false, which the callers
// check.
void Load(Loaded& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  // No reader is registered for any chunk here, so the sprite chunk is fetched after the load and
  // read by hand.
  const GameDataChunk* chunk = r.data.KeptChunk(GameData_Tag("SPRT"));
  ASSERT_NE(chunk, nullptr);
  r.ok = SpriteData_ReadChunk(*chunk, &r.records, &r.error);
}

// Every file gets two page entries, 0 and 1, placed at x = 0 and x = 10.
std::vector<uint8_t> Build(const std::vector<SpriteDesc>& sprites) {
  GameDataWriter w;
  std::vector<PageEntryDesc> entries;
  for (int16_t i = 0; i < 2; ++i) entries.push_back(PageEntryDesc{int16_t(i * 10), 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
  // The page entries have to be written before the sprites, since the sprites refer to entries
  // inside this very chunk.
  const ChunkBuffer* tpag = AddTextureChunks(w, {}, entries, {});
  AddSprites(w, sprites, PageEntryRefs{tpag, 2});
  return w.Build();
}

// Makes an animation of two items, a rectangle and a 1 x 1 bitmap, and two frames that show the
// rectangle. The version decides what the bytes will contain, so one description serves for
// versions 4, 7 and 8.
VectorSWFDesc Animation(int32_t version) {
  VectorSWFDesc d;
  d.version = version;
  d.flagged = version != 4;
  VecItem shape;
  VecGroup g;
  g.fills = {VecFill{}};
  g.fills[0].colour = 0xFF00FF00;
  g.lineColours = {0xFFFFFFFF};
  g.subShapes = {VectorRect(0, 0, 200, 100, 0, true)};
  shape.groups = {g};
  VecItem bitmap;
  bitmap.type = 2;
  bitmap.id = 9;
  bitmap.bitmap.width = bitmap.bitmap.height = 1;
  // The bitmap is given both a page entry and its own four bytes. Version 8 is read back with the
  // entry index, version 7 with the bytes.
  bitmap.bitmap.entryIndex = 1;
  bitmap.bitmap.image = {1, 2, 3, 4};
  d.items = {shape, bitmap};
  d.bounds = {0, 200, 0, 100};
  for (int f = 0; f < 2; ++f) {
    VecFrame frame;
    frame.bounds = {0, 200, 0, 100};
    VecDisplay x;
    // The third number of the matrix is the shift in x: 0 in frame 0 and 20 units, one pixel, in
    // frame 1.
    x.matrix = {1, 0, float(f * 20), 0, 1, 0};
    frame.items = {x};
    d.frames.push_back(frame);
  }
  return d;
}

// Wraps vector bytes in a sprite of kind 1 (animation) or 3 (single picture). Page entries 0 and 1
// are always offered, but `format` decides whether the list is written.
SpriteDesc VectorSprite(const char* name, int32_t kind, std::vector<uint8_t> data, uint32_t format) {
  SpriteDesc s;
  s.name = name;
  s.kind = kind;
  s.version = 3;
  s.maskKind = 0;
  s.frames = {0, 1};
  s.vector = std::move(data);
  s.vectorFormat = format;
  return s;
}

// Puts five sprites into one chunk, so that each must also end exactly where the next begins. The
// records are checked first and the same chunk is then read into the sprite table.
TEST(VectorRoundTrip, BothKindsWithAndWithoutEntryLists) {
  VectorSVGDesc svg;
  // Bounds are given as left, right, top, bottom, so this picture is 10 wide and 5 high.
  svg.bounds = {1, 11, 2, 7};
  svg.groups = Animation(8).items[0].groups;
  svg.groups[0].fills.push_back(VecFill{});
  // The added fill takes the type with two colour stops and a page entry, next to the plain colour
  // of the first fill.
  svg.groups[0].fills[1].type = 2;
  svg.groups[0].fills[1].entryIndex = 1;
  svg.groups[0].fills[1].stops = {{0, 1}, {255, 2}};
  Loaded r;
  Load(r, Build({VectorSprite("v8", 1, VectorSWFBytes(Animation(8)), 8),
                 VectorSprite("v7", 1, VectorSWFBytes(Animation(7)), 7),
                 VectorSprite("v4", 1, VectorSWFBytes(Animation(4)), 4),
                 VectorSprite("svg", 3, VectorSVGBytes(svg), 1), VectorSprite("svg0", 3, VectorSVGBytes(svg), 0)}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 5u);
  // Only the version 8 animation and the format 1 picture keep their two page entries; the other
  // three are written without a list.
  const size_t entries[5] = {2, 0, 0, 2, 0};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.records[i].entries.size(), entries[i]);
    if (i < 3) {
      ASSERT_NE(r.records[i].swf, nullptr);
      EXPECT_EQ(r.records[i].swf->frames.size(), 2u);
      EXPECT_EQ(r.records[i].swf->items[0].groups[0].subShapes[0].PointCount(), 4);
      // Version 4 data has no fringe edges; in versions 7 and 8 the rectangle with its four points
      // has 8.
      EXPECT_EQ(r.records[i].swf->items[0].groups[0].subShapes[0].fillFringeEdges.size(), i == 2 ? 0u : 8u);
      EXPECT_FLOAT_EQ(r.records[i].swf->frames[1].items[0].matrix[2], 20);
    } else {
      ASSERT_NE(r.records[i].svg, nullptr);
      EXPECT_EQ(r.records[i].svg->groups[0].fills[1].entryIndex, 1);
      EXPECT_EQ(r.records[i].svg->groups[0].fills[1].stops[1].colour, 2u);
    }
  }
  EXPECT_EQ(r.records[0].swf->items[1].bitmap.entryIndex, 1);
  // The version 7 bitmap comes back as one run of the four bytes 1, 2, 3, 4.
  EXPECT_EQ(r.records[1].swf->items[1].bitmap.lengths[0], 4u);
  EXPECT_EQ(r.records[1].swf->items[1].bitmap.runs[0][3], 4);
  // Into the sprite table: the game data's box stays, the frame count and size come
  // from the data (200 x 100 units are 10 x 5 pixels).
  std::string error;
  ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << error;
  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteKindVector);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->height, 5);
  EXPECT_NE(s->swf, nullptr);
  EXPECT_EQ(Sprite_Get(3)->width, 10);
  // A picture of kind 3 has one frame, even though its description listed two page entries.
  EXPECT_EQ(Sprite_Get(3)->frameCount, 1);
  // The sprite and texture tables are global, so they are emptied here for whichever test runs
  // next in this process.
  Sprite_FreeAll();
  GR_Texture_FreeAll();  // the version 7 bitmaps' pages
  GR_Texture_ClearTable();
}

TEST(VectorRoundTrip, DamagedVectorDataIsRefused) {
  VectorSWFDesc bad = Animation(8);
  // The animation has items 0 and 1 only.
  bad.frames[0].items[0].itemIndex = 7;
  std::vector<uint8_t> truncated = VectorSWFBytes(Animation(8));
  // Cuts the data in the middle; the expected message below stops at the colon, as the exact spot
  // where the reader gives up does not matter.
  truncated.resize(40);
  VectorSVGDesc svg;
  svg.groups = Animation(8).items[0].groups;
  // The group has a single fill, so 0 is the only index it could name.
  svg.groups[0].subShapes[0].fillIndex = 3;
  const struct {
    SpriteDesc desc;
    const char* message;
  } cases[] = {
      {VectorSprite("a", 1, VectorSWFBytes(bad), 8), "vector data of sprite 0 is damaged: a display item names item 7 of 2"},
      {VectorSprite("b", 1, truncated, 8), "vector data of sprite 0 is damaged:"},
      {VectorSprite("c", 3, VectorSVGBytes(svg), 1), "vector data of sprite 0 is damaged: a sub-shape names fill 3 of 1"},
  };
  for (const auto& c : cases) {
    Loaded r;
    // The load inside must succeed, because the chunk and the file are well formed; only the
    // vector data within the sprite is bad.
    Load(r, Build({c.desc}));
    EXPECT_FALSE(r.ok) << c.message;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the prefix.
    EXPECT_EQ(r.error.rfind("Error on load\nChunk SPRT: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

// Checks what the packer makes of a vector line: each rect of an animation becomes an item of its
// own, and the frames move the items one pixel further each time.
TEST(VectorRoundTrip, ManifestVectorLines) {
  const std::string manifest =
      "vector spr_boxes kind=1 origin=2,3 frames=3 version=6 rect=0,0,4,2,FF0000FF rect=4,0,8,6,00FF00FF\n"
      "vector spr_flat kind=3 rect=1,1,5,5,0000FFFF\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "/tmp/game.manifest", w, &error)) << error;
  Loaded r;
  Load(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 2u);
  const SpriteRecord& boxes = r.records[0];
  EXPECT_EQ(boxes.kind, 1);
  EXPECT_EQ(boxes.xorigin, 2);
  ASSERT_NE(boxes.swf, nullptr);
  EXPECT_EQ(boxes.swf->version, 6);
  EXPECT_EQ(boxes.swf->items.size(), 2u);
  ASSERT_EQ(boxes.swf->frames.size(), 3u);
  // Two pixels at 20 units each give 40.
  EXPECT_FLOAT_EQ(boxes.swf->frames[2].items[1].matrix[2], 40);  // frame 2 moved 2 pixels
  EXPECT_EQ(boxes.swf->items[0].groups[0].fills[0].colour, 0xFF0000FFu);  // red, alpha FF
  EXPECT_FLOAT_EQ(boxes.swf->bounds[1], 10);  // 8 pixels and two frames of shift
  EXPECT_EQ(boxes.bboxRight, 10);
  const SpriteRecord& flat = r.records[1];
  ASSERT_NE(flat.svg, nullptr);
  EXPECT_FLOAT_EQ(flat.svg->bounds[0], 1);
  // Colours are written as RRGGBBAA but stored with red in the lowest byte, so the blue 0000FFFF
  // becomes 0xFFFF0000.
  EXPECT_EQ(flat.svg->groups[0].fills[0].colour, 0xFFFF0000u);

  // In turn: a kind that is not a vector sprite, a line without any rect, a rect with three
  // coordinates instead of four, and a version that is not supported.
  const char* bad[] = {"vector v kind=2 rect=0,0,1,1,FFFFFFFF\n", "vector v kind=1\n",
                       "vector v rect=0,0,1,FFFFFFFF\n", "vector v version=9 rect=0,0,1,1,FFFFFFFF\n"};
  for (const char* line : bad) {
    GameDataWriter w2;
    EXPECT_FALSE(ParseManifest(line, "/tmp/game.manifest", w2, &error)) << line;
  }
}

}  // namespace
