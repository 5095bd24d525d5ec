// Round trips of the "ROOM" chunk: rooms written by the writer (and by zrpack's
// manifest lines) read back by the runner's reader, field by field, and
// malformed rooms refused with "Error on load".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "DU_Vodire/Files/Room/Room_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/RoomWriter.h"

using namespace zrpack;

namespace {

// Writes rooms, loads the built file through GameData and compares what RoomData_ReadChunk returns
// with what was described. FullRoom supplies one room with five kinds of layer, which serves both
// the field comparison and, as the undamaged file, the refusal tests. Those tests follow the
// offsets stored in the file to reach a nested word, overwrite it in a copy and expect an error.
// The tile run-length code is also tested by itself, and manifest text goes through the same
// reading path.
struct Read {
  GameData data;
  std::vector<RoomChunkSlot> rooms;
  std::string error;
  bool ok = false;
  // Set by ReadRooms to the chunk kept by data, so use it only while this Read exists.
  const GameDataChunk* chunk = nullptr;
};

// A failed ASSERT returns from this helper only and leaves r.ok false. Files damaged inside the
// room chunk must still pass PrePass and LoadGameData, so that the refusal comes from
// RoomData_ReadChunk and its text lands in r.error.
void ReadRooms(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  r.chunk = r.data.KeptChunk(GameData_Tag("ROOM"));
  ASSERT_NE(r.chunk, nullptr);
  r.ok = RoomData_ReadChunk(*r.chunk, &r.rooms, &r.error);
}

std::vector<uint8_t> Build(const std::vector<RoomDesc>& rooms) {
  GameDataWriter w;
  AddRooms(w, rooms);
  return w.Build();
}

// The order of the layers matters to other tests: the refusal cases reach the tile layer as index
// 3 and the effect layer as index 4. Adding a layer before them means changing those indices too.
RoomDesc FullRoom() {
  RoomDesc r;
  r.name = "rm_arena";
  r.caption = "Arena";
  r.width = 1920;
  r.height = 1080;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x112233;
  r.showColour = false;
  r.creationCode = 7;
  r.flags = 1 | 4;
  r.physics = true;
  r.gravityX = 0.9f;
  r.gravityY = -10.7f;
  r.pixToMeters = 0.05f;
  RoomViewDesc v;
  v.visible = true;
  v.viewX = 10;
  v.viewY = 20;
  v.viewWidth = 960;
  v.viewHeight = 540;
  v.portX = 1;
  v.portY = 2;
  v.portWidth = 1920;
  v.portHeight = 1080;
  v.borderH = 64;
  v.borderV = 48;
  v.speedH = 4;
  v.speedV = 5;
  v.followObject = 3;
  // The second view keeps its defaults, which must read back as not visible.
  r.views = {v, RoomViewDesc{}};
  RoomInstanceDesc a;
  a.x = -5;
  a.y = 7;
  a.objectIndex = 2;
  a.id = 100010;
  a.creationCode = 11;
  a.xscale = 2.0f;
  a.yscale = -1.0f;
  a.imageSpeed = 0.5f;
  a.imageIndex = 3;
  a.colour = 0x80FF0000;
  a.angle = 45.0f;
  a.preCreationCode = 12;
  RoomInstanceDesc b;
  // An instance without a valid object index must keep its slot and its -1.
  b.objectIndex = -1;
  b.id = 100011;
  r.instances = {a, b};

  RoomLayerDesc bg;
  bg.name = "Background";
  bg.id = 5;
  bg.type = 1;
  bg.depth = 400;
  bg.hspeed = 1.5f;
  bg.bgSprite = 4;
  bg.bgTileH = true;
  bg.bgColour = 0x7F00FF00;
  bg.bgImageIndex = 1.0f;
  bg.bgImageSpeed = 2.0f;
  bg.bgSpeedType = 1;
  RoomLayerDesc inst;
  inst.name = "Instances";
  inst.id = 6;
  inst.type = 2;
  inst.depth = 0;
  // The layer names its instances by id, not by their position in r.instances.
  inst.instanceIds = {100010, 100011};
  RoomLayerDesc assets;
  assets.name = "hud_gui_layer";
  assets.id = 7;
  assets.type = 3;
  assets.depth = -100;
  assets.visible = false;
  RoomLegacyTileDesc t;
  t.x = 3;
  t.backgroundIndex = 2;
  t.width = 32;
  t.colour = 0xFF0000FF;
  assets.legacyTiles = {t};
  RoomSpriteDesc s;
  s.name = "spr_a";
  s.spriteIndex = 9;
  s.x = 100;
  s.y = 200;
  s.frameIndex = 2.0f;
  s.speedType = 1;
  assets.sprites = {s, s};
  assets.sprites[1].name = "spr_b";
  RoomSequenceDesc q;
  q.name = "seq";
  q.sequenceIndex = 1;
  q.headPosition = 0.25f;
  assets.sequences = {q};
  RoomParticleDesc p;
  p.name = "fx";
  p.systemIndex = 2;
  p.colour = 0x40FFFFFF;
  assets.particles = {p};
  RoomTextDesc tx;
  tx.name = "label";
  tx.text = "Round 1";
  // The two bytes differ, so a swap would show: 0x0102 is 258, 0x0201 is 513.
  tx.alignment = 0x0102;
  tx.frameWidth = 200.0f;
  tx.wrap = true;
  assets.texts = {tx};
  RoomLayerDesc tiles;
  tiles.name = "Tiles";
  tiles.id = 8;
  tiles.type = 4;
  tiles.depth = 100;
  tiles.tileset = 1;
  tiles.tilesWide = 20;
  tiles.tilesHigh = 10;
  // The 200 cells match the 20 by 10 map. The first 150 are equal, more than the 128 one repeat
  // run can hold, and the last 50 rise from 150 to 199, so the data mixes repeats and literals.
  for (int i = 0; i < 200; ++i) tiles.tiles.push_back(i < 150 ? 5u : static_cast<uint32_t>(i));
  RoomLayerDesc effect;
  effect.name = "Blur";
  effect.id = 9;
  effect.type = 6;
  effect.depth = -200;
  effect.effectType = "_filter_blur";
  // Names repeat on purpose: both g_Tint entries must survive in order, while their name is stored
  // once.
  effect.effectProperties = {{0, "g_Radius", "2.5"}, {1, "g_Tint", "#FF00FF80"}, {1, "g_Tint", "#000000FF"},
                             {2, "g_Tex", "bg.png"}, {2, "g_Tex2", "spr_noise"}};
  r.layers = {bg, inst, assets, tiles, effect};
  return r;
}

TEST(RoomRoundTrip, EveryFieldOfARoomReadsBack) {
  Read r;
  RoomDesc empty;
  empty.present = false;
  ReadRooms(r, Build({FullRoom(), empty}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rooms.size(), 2u);
  EXPECT_FALSE(r.rooms[1].present);
  ASSERT_TRUE(r.rooms[0].present);
  const RoomRecord& rec = r.rooms[0].record;
  EXPECT_STREQ(rec.name, "rm_arena");
  EXPECT_STREQ(rec.caption, "Arena");
  EXPECT_EQ(rec.width, 1920);
  EXPECT_EQ(rec.height, 1080);
  EXPECT_EQ(rec.speed, 60);
  EXPECT_TRUE(rec.persistent);
  EXPECT_EQ(rec.colour, 0x112233u);
  EXPECT_FALSE(rec.showColour);
  EXPECT_EQ(rec.creationCode, 7);
  EXPECT_EQ(rec.flags, 5);
  // The description sets no version; the writer supplies this value.
  EXPECT_EQ(rec.version, 3);
  EXPECT_FALSE(rec.hasLegacyBackgrounds);
  EXPECT_FALSE(rec.hasLegacyTiles);
  EXPECT_TRUE(rec.physics);
  EXPECT_FLOAT_EQ(rec.gravityX, 0.9f);
  EXPECT_FLOAT_EQ(rec.gravityY, -10.7f);
  EXPECT_FLOAT_EQ(rec.pixToMeters, 0.05f);

  ASSERT_EQ(rec.views.size(), 2u);
  const RoomViewRecord& v = rec.views[0];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.viewX, 10);
  EXPECT_EQ(v.viewY, 20);
  EXPECT_EQ(v.viewWidth, 960);
  EXPECT_EQ(v.viewHeight, 540);
  EXPECT_EQ(v.portX, 1);
  EXPECT_EQ(v.portY, 2);
  EXPECT_EQ(v.portWidth, 1920);
  EXPECT_EQ(v.portHeight, 1080);
  EXPECT_EQ(v.borderH, 64);
  EXPECT_EQ(v.borderV, 48);
  EXPECT_EQ(v.speedH, 4);
  EXPECT_EQ(v.speedV, 5);
  EXPECT_EQ(v.followObject, 3);
  EXPECT_FALSE(rec.views[1].visible);

  ASSERT_EQ(rec.instances.size(), 2u);
  const RoomInstanceRecord& a = rec.instances[0];
  EXPECT_EQ(a.x, -5);
  EXPECT_EQ(a.y, 7);
  EXPECT_EQ(a.objectIndex, 2);
  EXPECT_EQ(a.id, 100010);
  EXPECT_EQ(a.creationCode, 11);
  EXPECT_FLOAT_EQ(a.xscale, 2.0f);
  EXPECT_FLOAT_EQ(a.yscale, -1.0f);
  EXPECT_FLOAT_EQ(a.imageSpeed, 0.5f);
  EXPECT_EQ(a.imageIndex, 3);
  EXPECT_EQ(a.colour, 0x80FF0000u);
  EXPECT_FLOAT_EQ(a.angle, 45.0f);
  EXPECT_EQ(a.preCreationCode, 12);
  EXPECT_EQ(rec.instances[1].objectIndex, -1);

  ASSERT_EQ(rec.layers.size(), 5u);
  const RoomLayerRecord& bg = rec.layers[0];
  EXPECT_STREQ(bg.name, "Background");
  EXPECT_EQ(bg.id, 5);
  EXPECT_EQ(bg.type, kRoomLayerBackground);
  EXPECT_EQ(bg.depth, 400);
  EXPECT_FLOAT_EQ(bg.hspeed, 1.5f);
  EXPECT_EQ(bg.background.spriteIndex, 4);
  EXPECT_TRUE(bg.background.tileH);
  EXPECT_FALSE(bg.background.tileV);
  EXPECT_EQ(bg.background.colour, 0x7F00FF00u);
  EXPECT_FLOAT_EQ(bg.background.imageSpeed, 2.0f);
  EXPECT_EQ(bg.background.speedType, 1);
  EXPECT_EQ(rec.layers[1].instanceIds, (std::vector<int32_t>{100010, 100011}));

  const RoomLayerRecord& as = rec.layers[2];
  EXPECT_FALSE(as.visible);
  ASSERT_EQ(as.legacyTiles.size(), 1u);
  EXPECT_EQ(as.legacyTiles[0].x, 3);
  EXPECT_EQ(as.legacyTiles[0].width, 32);
  EXPECT_EQ(as.legacyTiles[0].colour, 0xFF0000FFu);
  ASSERT_EQ(as.sprites.size(), 2u);
  EXPECT_STREQ(as.sprites[0].name, "spr_a");
  EXPECT_STREQ(as.sprites[1].name, "spr_b");
  EXPECT_EQ(as.sprites[0].spriteIndex, 9);
  EXPECT_EQ(as.sprites[0].x, 100);
  EXPECT_FLOAT_EQ(as.sprites[0].frameIndex, 2.0f);
  ASSERT_EQ(as.sequences.size(), 1u);
  EXPECT_FLOAT_EQ(as.sequences[0].headPosition, 0.25f);
  ASSERT_EQ(as.particles.size(), 1u);
  EXPECT_EQ(as.particles[0].colour, 0x40FFFFFFu);
  ASSERT_EQ(as.texts.size(), 1u);
  EXPECT_STREQ(as.texts[0].text, "Round 1");
  EXPECT_EQ(as.texts[0].alignment, 0x0102);
  EXPECT_FLOAT_EQ(as.texts[0].frameWidth, 200.0f);
  EXPECT_TRUE(as.texts[0].wrap);

  const RoomLayerRecord& tl = rec.layers[3];
  EXPECT_EQ(tl.tilesetIndex, 1);
  EXPECT_EQ(tl.tilesWide, 20);
  EXPECT_EQ(tl.tilesHigh, 10);
  // The filler 0xDEAD is no cell value of the map, which holds only 5 and 150 to 199, so a cell
  // the decoder skipped fails the comparison.
  std::vector<uint32_t> cells(200, 0xDEAD);
  EXPECT_EQ(RoomData_DecodeRLE(tl.tileData, tl.tileDataSize, cells.data(), 200), 200u);
  EXPECT_EQ(cells, FullRoom().layers[3].tiles);

  const RoomLayerRecord& fx = rec.layers[4];
  EXPECT_STREQ(fx.effectType, "_filter_blur");
  ASSERT_EQ(fx.effectProperties.size(), 5u);
  EXPECT_STREQ(fx.effectProperties[1].name, "g_Tint");
  // Equal offsets prove that the two properties share one string, which comparing the texts could
  // not show.
  EXPECT_EQ(fx.effectProperties[1].nameOffset, fx.effectProperties[2].nameOffset);
  EXPECT_STREQ(fx.effectProperties[2].value, "#000000FF");
  EXPECT_EQ(fx.effectProperties[4].type, 2);
}

TEST(RoomRoundTrip, TileRunLengthCodeRoundTripsRunsAndLiterals) {
  const std::vector<std::vector<uint32_t>> cases = {
      {},
      {1},
      {5, 5, 5, 5},
      {7, 9},
      std::vector<uint32_t>(300, 42),  // runs longer than 128
  };
  std::vector<uint32_t> literals;
  // No two neighbours are equal, so the encoder finds nothing to repeat and has to split the 300
  // words into several literal runs.
  for (uint32_t i = 0; i < 300; ++i) literals.push_back(i);  // literal runs longer than 127
  std::vector<std::vector<uint32_t>> all = cases;
  all.push_back(literals);
  for (const auto& words : all) {
    std::vector<uint8_t> rle = EncodeTileRLE(words);
    // Measuring must use up exactly the encoded bytes for this number of words, with none left
    // over. For the empty list both sides are 0.
    EXPECT_EQ(RoomData_MeasureRLE(rle.data(), rle.size(), words.size()), static_cast<int64_t>(rle.size()));
    std::vector<uint32_t> back(words.size(), 0xDEAD);
    EXPECT_EQ(RoomData_DecodeRLE(rle.data(), static_cast<uint32_t>(rle.size()), back.data(),
                                 static_cast<uint32_t>(back.size())),
              words.size());
    EXPECT_EQ(back, words);
  }
  // A repeat run is 0x80 plus the count less one, then the word in little-endian order: four fives
  // give 0x83 and 5, 0, 0, 0. The largest control byte, 0xFF, therefore stands for 128 repeats.
  EXPECT_EQ(EncodeTileRLE({5, 5, 5, 5}), (std::vector<uint8_t>{0x83, 5, 0, 0, 0}));
  // A literal run has the high bit clear and holds the plain count, at most 127, followed by that
  // many words.
  EXPECT_EQ(EncodeTileRLE({7, 9}), (std::vector<uint8_t>{0x02, 7, 0, 0, 0, 9, 0, 0, 0}));
}

// Patches one word of the built file at the position `at` returns.
struct Case {
  const char* what;
  // The second argument is the file position of the chunk's payload. The functions may refer to
  // locals of the test that makes them, so they must not outlive it.
  std::function<void(std::vector<uint8_t>& file, uint32_t chunk)> patch;
};

// Copies bytes because the position may not be aligned for a uint32_t. The caller must keep at + 4
// within the file.
void Put(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
// Reads a stored count or offset, so that a patch can follow offsets from a room to its lists and
// on to one record.
uint32_t Get(const std::vector<uint8_t>& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}

TEST(RoomRoundTrip, MalformedRoomsAreRefusedWithErrorOnLoad) {
  const std::vector<uint8_t> good = Build({FullRoom()});
  // The undamaged file must be accepted first: this shows that each later refusal is due to its
  // patch, and it supplies the positions to patch.
  Read probe;
  ReadRooms(probe, good);
  ASSERT_TRUE(probe.ok) << probe.error;
  const uint32_t chunk = probe.chunk->offset;
  const uint32_t chunkEnd = chunk + probe.chunk->size;
  const uint32_t room = probe.rooms[0].record.offset;
  const uint32_t fileSize = static_cast<uint32_t>(good.size());
  // The payload starts with the room count, followed by file offsets of the rooms. In a room
  // record the name is at byte 0, the view list at 44, the instance list at 48 and the layer list
  // at 88. Each list is a count and then offsets, so the record of layer 3 is found through the
  // word at list + 4 + 4 * 3. The count 0x40000000 times 4 bytes wraps to 0 in 32 bits. A room at
  // chunkEnd - 40 starts inside the chunk but cannot reach byte 88. Instance offset 12 is in the
  // file but before the chunk.
  const std::vector<Case> cases = {
      {"room count that cannot fit", [](auto& f, uint32_t c) { Put(f, c, 0x40000000); }},
      {"room offset outside the file", [&](auto& f, uint32_t c) { Put(f, c + 4, fileSize + 100); }},
      {"room record cut by the chunk end", [&](auto& f, uint32_t c) { Put(f, c + 4, chunkEnd - 40); }},
      {"room name outside the file", [&](auto& f, uint32_t) { Put(f, room, fileSize + 8); }},
      {"view list count that cannot fit", [&](auto& f, uint32_t) { Put(f, Get(f, room + 44), 0x10000000); }},
      {"instance record outside the chunk", [&](auto& f, uint32_t) { Put(f, Get(f, room + 48) + 4, 12); }},
      {"layer list outside the file", [&](auto& f, uint32_t) { Put(f, room + 88, 0xFFFFFFF0u); }},
      {"layer effect property count that cannot fit",
       [&](auto& f, uint32_t) { Put(f, Get(f, Get(f, room + 88) + 4 + 4 * 4) + 44, 0x0FFFFFFF); }},
      {"tile map larger than the file can hold",
       [&](auto& f, uint32_t) { Put(f, Get(f, Get(f, room + 88) + 4 + 4 * 3) + 48 + 4, 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    // Each patch gets a fresh copy, so one case cannot hide another and the stored offsets that
    // Get follows are intact.
    std::vector<uint8_t> bad = good;
    c.patch(bad, chunk);
    Read r;
    ReadRooms(r, bad);
    EXPECT_FALSE(r.ok) << c.what;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(r.error.rfind("Error on load", 0), 0u) << c.what << ": " << r.error;
  }
}

TEST(RoomRoundTrip, TileDataEndingBeforeTheMapIsFullIsRefused) {
  RoomDesc r;
  r.name = "rm";
  RoomLayerDesc l;
  l.type = 4;
  l.tileset = 0;
  l.tilesWide = 4;
  l.tilesHigh = 4;
  // 0x8F announces 0x0F + 1 = 16 equal cells, exactly the 4 by 4 map. The count is therefore
  // right, and the refusal must come from the word having three of its four bytes.
  l.rawTileData = std::vector<uint8_t>{0x8F, 1, 0, 0};  // a repeat run whose word is cut
  r.layers = {l};
  Read read;
  ReadRooms(read, Build({r}));
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.error.find("tile data"), std::string::npos) << read.error;
}

TEST(RoomRoundTrip, ManifestRoomLinesWriteTheSameChunk) {
  // Lines depend on their order: view, instance and layer lines belong to the room opened before
  // them, and the layer-* lines to the layer opened before them. The id 100001 links
  // layer-instances to the room-instance line. The last line writes an absent room that still
  // takes slot 1.
  const char* manifest =
      "room rm_start caption=\"Start room\" width=800 height=600 speed=60 code=3 flags=1\n"
      "room-view 1 0 0 400 300 0 0 800 600 border=16,8 follow=2\n"
      "room-instance 32 48 1 100001 code=4 scale=2,2 colour=0xFF00FF00\n"
      "room-layer Instances 1 instances 0\n"
      "layer-instances 100001\n"
      "room-layer Tiles 2 tiles 100\n"
      "layer-tiles 0 3 2 cells=1,1,1,2,3,3\n"
      "room-layer Decor 3 assets -50\n"
      "layer-sprite spr 4 10 20 frame=1\n"
      "layer-text label 5 6 0 \"Hello there\" wrap=1\n"
      "room absent=1\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "test.manifest", w, &error)) << error;
  Read r;
  ReadRooms(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rooms.size(), 2u);
  EXPECT_FALSE(r.rooms[1].present);
  const RoomRecord& rec = r.rooms[0].record;
  EXPECT_STREQ(rec.name, "rm_start");
  EXPECT_STREQ(rec.caption, "Start room");
  EXPECT_EQ(rec.width, 800);
  EXPECT_EQ(rec.creationCode, 3);
  ASSERT_EQ(rec.views.size(), 1u);
  EXPECT_EQ(rec.views[0].borderH, 16);
  EXPECT_EQ(rec.views[0].followObject, 2);
  ASSERT_EQ(rec.instances.size(), 1u);
  EXPECT_EQ(rec.instances[0].creationCode, 4);
  EXPECT_FLOAT_EQ(rec.instances[0].xscale, 2.0f);
  EXPECT_EQ(rec.instances[0].colour, 0xFF00FF00u);
  ASSERT_EQ(rec.layers.size(), 3u);
  EXPECT_EQ(rec.layers[0].instanceIds, (std::vector<int32_t>{100001}));
  std::vector<uint32_t> cells(6);
  // The cells start as 0, which is not among the expected values, so a short decode fails the
  // comparison below.
  RoomData_DecodeRLE(rec.layers[1].tileData, rec.layers[1].tileDataSize, cells.data(), 6);
  EXPECT_EQ(cells, (std::vector<uint32_t>{1, 1, 1, 2, 3, 3}));
  ASSERT_EQ(rec.layers[2].texts.size(), 1u);
  EXPECT_STREQ(rec.layers[2].texts[0].text, "Hello there");
  EXPECT_TRUE(rec.layers[2].texts[0].wrap);

  // A 2 by 2 map needs four cells and gets two; type 2 is the instances layer, which takes no
  // sprites. The last text opens no room or layer, yet the unknown kind is what gets reported.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"room-view 1 0 0 4 4 0 0 4 4\n", "room line outside a room"},
      {"room r\nlayer-instances 1\n", "layer line outside a layer"},
      {"room r\nroom-layer L 1 tiles 0\nlayer-tiles 0 2 2 cells=1,2\n", "cells does not hold"},
      {"room r\nroom-layer L 1 instances 0\nlayer-sprite s 0 0 0\n", "on a layer of type 2"},
      {"room r bogus=1\n", "unknown attribute bogus"},
      {"layer-nonsense\n", "unknown line kind"},
  };
  for (const auto& [text, message] : bad) {
    GameDataWriter w2;
    std::string why;
    EXPECT_FALSE(ParseManifest(text, "bad.manifest", w2, &why)) << text;
    // Only part of the message is compared, so its wording may grow around these phrases.
    EXPECT_NE(why.find(message), std::string::npos) << why;
  }
}

TEST(RoomRoundTrip, ExampleManifestHoldsTwoRooms) {
  std::ifstream in(SPD_TOOLS_EXAMPLE_MANIFEST);
  // The parentheses around the first iterator are needed: without them the line would declare a
  // function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(text, "example", w, &error)) << error;
  Read r;
  ReadRooms(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rooms.size(), 2u);
  EXPECT_STREQ(r.rooms[0].record.name, "rm_hub");
  EXPECT_STREQ(r.rooms[1].record.name, "rm_arena");
  ASSERT_EQ(r.rooms[0].record.layers.size(), 3u);
  const RoomLayerRecord& floor = r.rooms[0].record.layers[1];
  std::vector<uint32_t> cells(40 * 23, 0);
  // 40 by 23 cells make 920, and the buffer starts as 0 while the map is all 1, so unwritten cells
  // would show.
  EXPECT_EQ(RoomData_DecodeRLE(floor.tileData, floor.tileDataSize, cells.data(), 40 * 23), 40u * 23u);
  EXPECT_EQ(cells, std::vector<uint32_t>(40 * 23, 1));
  // Seven full runs cover 896 cells and an eighth the remaining 24; each takes a control byte and
  // a 4-byte word, 40 bytes in all.
  EXPECT_EQ(floor.tileDataSize, 8u * 5u);  // 920 cells in runs of 128
}

}  // namespace
