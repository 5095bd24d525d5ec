// Collisions with the solid tiles of a tilemap: coarse and pixel tests, turned
// tiles, rotated and scaled instances, the cells visited, and tilemaps that
// cannot collide.
#include <map>

#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_GameCollision.h"
#include "DU_Vodire/Files/Function/Function_LayerTilemapCollision.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"

namespace layertest {
namespace {

constexpr int32_t kTileSprite = 100;  // 64 x 16: tiles 0-3 of 16 x 16 side by side
constexpr int32_t kBoxSprite = 101;   // 16 x 16, origin at its centre, solid everywhere

struct TestSprite {
  InstanceSpriteInfo info;
  std::vector<uint8_t> mask;
};
std::map<int32_t, TestSprite>& Sprites() {
  static std::map<int32_t, TestSprite> s;
  return s;
}

// Tile 1 solid, tile 2 solid only in its top-left 8 x 8 quarter, tile 3 empty.
TestSprite TileSprite() {
  TestSprite s;
  s.info.width = 64;
  s.info.height = 16;
  s.info.frameCount = 1;
  s.info.bboxRight = 63;
  s.info.bboxBottom = 15;
  s.mask.assign(8 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool on = (x >= 16 && x < 32) || (x >= 32 && x < 40 && y < 8);
      if (on) s.mask[static_cast<size_t>(y) * 8 + x / 8] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
  }
  return s;
}
TestSprite BoxSprite() {
  TestSprite s;
  s.info.width = s.info.height = 16;
  s.info.xorigin = s.info.yorigin = 8;
  s.info.frameCount = 1;
  s.info.bboxRight = s.info.bboxBottom = 15;
  s.mask.assign(2 * 16, 0xFF);
  return s;
}

class TilemapCollision : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    m_savedMasks = g_CollisionMaskData;
    Sprites().clear();
    Sprites()[kTileSprite] = TileSprite();
    Sprites()[kBoxSprite] = BoxSprite();
    for (const auto& [index, sprite] : Sprites()) spritetest::PlaceSprite(index, sprite.info);
    g_CollisionMaskData = [](int32_t index, int32_t) -> const uint8_t* {
      auto it = Sprites().find(index);
      return it == Sprites().end() ? nullptr : it->second.mask.data();
    };
  }
  void TearDown() override {
    Sprite_FreeAll();
    g_CollisionMaskData = m_savedMasks;
    Layers::TearDown();
  }
  // A w x h tilemap of 16 x 16 cells at the room's origin; its tile set's
  // collision sprite is `sprite`.
  int32_t Map(int32_t w, int32_t h, int32_t sprite = kTileSprite, std::vector<zrpack::RoomInstanceDesc> records = {}) {
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 4096, 4096, false, -1, std::move(records)}});
    StartGame();
    zrpack::BackgroundDesc set = TileSet(16, 16, 4);
    set.collisionSprite = sprite;
    TileSets({set});
    const int32_t layer = NewLayer(0, "Tiles");
    return static_cast<int32_t>(N("layer_tilemap_create", {Num(layer), Num(0), Num(0), Num(0), Num(w), Num(h)}));
  }
  void Set(int32_t map, int32_t x, int32_t y, uint32_t word) {
    EXPECT_EQ(N("tilemap_set", {Num(map), Num(static_cast<int32_t>(word)), Num(x), Num(y)}), 1);
  }
  const uint8_t* (*m_savedMasks)(int32_t, int32_t) = nullptr;
};

TEST_F(TilemapCollision, EdgeOfACellHitsCoarseButNotByPixels) {
  const int32_t map = Map(8, 8);
  Set(map, 2, 2, 1);
  EXPECT_TRUE(Tilemap_CollisionRect(0, 0, 32, 40, map, nullptr, false));
  EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 32, 40, map, nullptr, true));
  EXPECT_TRUE(Tilemap_CollisionRect(0, 0, 33, 40, map, nullptr, true));
  EXPECT_TRUE(Tilemap_CollisionRect(33, 40, 0, 0, map, nullptr, true));  // corners in any order
  EXPECT_TRUE(Tilemap_CollisionEllipse(30, 30, 40, 40, map, nullptr, true));
  EXPECT_FALSE(Tilemap_CollisionEllipse(0, 0, 32, 32, map, nullptr, true));
  EXPECT_TRUE(Tilemap_CollisionLine(0, 40, 100, 40, map, nullptr, true));
  EXPECT_TRUE(Tilemap_CollisionLine(100, 40, 0, 40, map, nullptr, true));
  EXPECT_FALSE(Tilemap_CollisionLine(0, 20, 100, 20, map, nullptr, true));
  // Points: the grid's left edge is column 0, its right edge (x = 128) outside.
  EXPECT_TRUE(Tilemap_PointPlace(32, 32, map, nullptr));
  EXPECT_FALSE(Tilemap_PointPlace(31.5f, 32, map, nullptr));
  Set(map, 7, 0, 1);
  EXPECT_TRUE(Tilemap_PointPlace(127.9f, 1, map, nullptr));
  EXPECT_FALSE(Tilemap_PointPlace(128, 1, map, nullptr));
}

TEST_F(TilemapCollision, TurnedTilesTurnTheirShape) {
  const int32_t map = Map(4, 4);
  // Tile 2 is solid in its top-left quarter only; the cell at (1, 1) covers room 16..32.
  struct Case {
    uint32_t word;
    float x, y;
    bool hit;
  } cases[] = {
      {2, 18, 18, true},           {2, 30, 18, false},          {2, 18, 30, false},
      {2 | kTileMirror, 30, 18, true}, {2 | kTileMirror, 18, 18, false},
      {2 | kTileFlip, 18, 30, true},   {2 | kTileFlip, 18, 18, false},
      // A quarter turn clockwise: the room's top-left of the cell shows the tile's bottom-left.
      {2 | kTileRotate, 30, 18, true}, {2 | kTileRotate, 18, 18, false}, {2 | kTileRotate, 18, 30, false},
      // Index 0 with flag bits never collides.
      {kTileMirror | kTileFlip, 20, 20, false},
  };
  for (const Case& c : cases) {
    Set(map, 1, 1, c.word);
    EXPECT_EQ(Tilemap_PointPlace(c.x, c.y, map, nullptr), c.hit) << std::hex << c.word << " " << c.x << "," << c.y;
    EXPECT_EQ(Tilemap_CollisionRect(c.x - 0.5f, c.y - 0.5f, c.x + 0.5f, c.y + 0.5f, map, nullptr, true), c.hit)
        << std::hex << c.word;
  }
  // Masks: the tilemap's or the global mask hiding the index leave nothing solid.
  Set(map, 1, 1, 1);
  N("tilemap_set_mask", {Num(map), Num(0x7FFFFFFE)});
  EXPECT_FALSE(Tilemap_PointPlace(20, 20, map, nullptr));
  N("tilemap_set_mask", {Num(map), Num(0x7FFFFFFF)});
  Layer_SetTileMask(0x7FFFFFF0u);
  EXPECT_FALSE(Tilemap_PointPlace(20, 20, map, nullptr));
  Layer_SetTileMask(0x7FFFFFFFu);
  EXPECT_TRUE(Tilemap_PointPlace(20, 20, map, nullptr));
}

TEST_F(TilemapCollision, OnlyTheCellsUnderTheShapeAreVisited) {
  const int32_t map = Map(256, 256);
  N("tilemap_clear", {Num(map), Num(3)});  // tile 3 is a candidate with an empty mask: nothing hits
  struct Case {
    float x1, y1, x2, y2;
    int64_t cells;
  } cases[] = {
      {40, 40, 60, 60, 4},         // columns 2-3, rows 2-3
      {0, 0, 15.9f, 15.9f, 1},
      {16, 16, 32, 32, 4},         // an area ending on a border takes the cell beyond
      {-100, -100, 8, 8, 1},
      {4090, 4090, 5000, 5000, 1},  // cut to the grid
      {5000, 5000, 6000, 6000, 0},
  };
  for (const Case& c : cases) {
    Tilemap_ResetCollisionCellsVisited();
    EXPECT_FALSE(Tilemap_CollisionRect(c.x1, c.y1, c.x2, c.y2, map, nullptr, true));
    EXPECT_EQ(Tilemap_CollisionCellsVisited(), c.cells) << c.x1 << "," << c.y1;
  }
  Tilemap_ResetCollisionCellsVisited();
  EXPECT_FALSE(Tilemap_CollisionLine(10, 5, 0, 5, map, nullptr, true));
  EXPECT_EQ(Tilemap_CollisionCellsVisited(), 1);
}

TEST_F(TilemapCollision, RotatedAndScaledInstances) {
  CObject* o = Obj(0, "oBox");
  o->spriteIndex = kBoxSprite;
  const int32_t map = Map(16, 16, kTileSprite, {Rec(0, 100001, 64, 8)});
  Set(map, 5, 0, 1);  // solid over x 80..96, y 0..16
  CInstance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  struct Case {
    float xscale, yscale, angle;
    bool hit;
  } cases[] = {
      {1, 1, 0, false},       // x 56..72
      {2, 1, 0, false},       // x 48..80: ends on the cell's border
      {2.5f, 1, 0, true},     // x 44..84
      {2.5f, 1, 90, false},   // turned upright: x 56..72
      {3, 1, 45, true},       // the turned box reaches x 80..
      {-2.5f, 1, 0, true},    // mirrored by a negative scale
  };
  for (const Case& c : cases) {
    inst->m_xscale = c.xscale;
    inst->m_yscale = c.yscale;
    inst->m_angle = c.angle;
    inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    Collision_ComputeBoundingBox(inst, false);
    const float box[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
    for (bool precise : {false, true}) {
      Tilemap_ResetCollisionCellsVisited();
      EXPECT_EQ(Tilemap_InstancePlace(inst, 64, 8, map, nullptr, precise), c.hit)
          << c.xscale << " " << c.angle << " precise " << precise;
      // Only the cells under the box, and the instance back in place.
      const int64_t columns = static_cast<int64_t>(std::min(box[2], 256.0f) / 16) - static_cast<int64_t>(std::max(box[0], 0.0f) / 16) + 1;
      EXPECT_LE(Tilemap_CollisionCellsVisited(), columns * 3);
      EXPECT_EQ(inst->m_x, 64);
      EXPECT_EQ(inst->m_y, 8);
      EXPECT_EQ(inst->m_bboxLeft, box[0]);
      EXPECT_EQ(inst->m_bboxRight, box[2]);
    }
  }
  // Moved next to the solid cell, the plain box meets it; its place is kept.
  inst->m_xscale = inst->m_yscale = 1;
  inst->m_angle = 0;
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  EXPECT_TRUE(Tilemap_InstancePlace(inst, 80, 8, map, nullptr, true));
  EXPECT_EQ(inst->m_x, 64);
  // No sprite and no mask: never.
  inst->m_spriteIndex = -1;
  inst->m_maskIndex = -1;
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  EXPECT_FALSE(Tilemap_InstancePlace(inst, 88, 8, map, nullptr, true));
}

TEST_F(TilemapCollision, TilemapsThatCannotCollide) {
  // A tile set without a collision sprite: nothing collides, even over full cells.
  int32_t map = Map(4, 4, -1);
  Set(map, 0, 0, 1);
  EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 64, 64, map, nullptr, false));
  EXPECT_FALSE(Tilemap_PointPlace(5, 5, map, nullptr));
  // Not a tilemap, or no tile set.
  EXPECT_FALSE(Tilemap_PointPlace(5, 5, 424242, nullptr));
  N("tilemap_tileset", {Num(map), Num(9)});
  EXPECT_EQ(Error("tilemap_get_width", {Num(map)}), "");
  try {
    Tilemap_CollisionLine(0, 0, 10, 10, map, nullptr, true);
    ADD_FAILURE() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_EQ(e.message, "Tilemap_CollisionLine() - could not find tileset for this map");
  }
}

TEST_F(TilemapCollision, AnimationFramesAndLists) {
  Prepare();
  SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {}}});
  StartGame();
  zrpack::BackgroundDesc set = TileSet(16, 16, 4);
  set.collisionSprite = kTileSprite;
  set.frameCount = 2;
  set.frameLength = 100000;
  set.frames = {0, 0, 1, 0, 2, 2, 3, 3};  // tile 1 shows nothing at frame 1
  TileSets({set});
  const int32_t layer = NewLayer(0);
  const int32_t map = static_cast<int32_t>(N("layer_tilemap_create", {Num(layer), Num(0), Num(0), Num(0), Num(2), Num(2)}));
  Set(map, 0, 0, 1);
  EXPECT_TRUE(Tilemap_PointPlace(4, 4, map, nullptr));
  CLayerElement* e = Layer_FindElement(Layer_TargetRoom(), map, nullptr);
  static_cast<CLayerTilemapElement*>(e)->m_frame = 1.5f;
  EXPECT_FALSE(Tilemap_PointPlace(4, 4, map, nullptr));
  static_cast<CLayerTilemapElement*>(e)->m_frame = 0;
  const int32_t listId = DsList_Create();
  CDS_List* list = g_DsLists.Get(listId);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(Tilemap_CollisionRect(0, 0, 31, 31, map, list, true));
  ASSERT_EQ(list->Size(), 1);
  EXPECT_EQ(static_cast<int32_t>(list->GetValue(0)->v64 & 0xFFFFFFFF), map);
  EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(list->GetValue(0)->v64) >> 32), kRefTypeTilemap);
  EXPECT_FALSE(Tilemap_CollisionRect(20, 20, 31, 31, map, list, true));
  EXPECT_EQ(list->Size(), 1);
}


// The collision built-ins and move_and_collide take tilemap references as
// targets, alone or in arrays, and report the tilemap they meet.
class TilemapTargets : public TilemapCollision {
 protected:
  void SetUp() override {
    TilemapCollision::SetUp();
    Function_GameCollision_RegisterPlace();
    Function_GameCollision_RegisterQueries();
    Function_GameCollision_RegisterPosition();
    Function_GameCollision_RegisterInstancePlace();
    Function_GameCollision_RegisterPositionCommands();
    Function_GameMotion_RegisterMotion();
  }
  RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    if (id >= 0) Function_Get(id)->function(result, self, self, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) RValue_Free(&a);
    return result;
  }
  static RValue Ref(uint32_t type, int32_t index) {
    RValue v;
    v.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  }
  static RValue Array(std::vector<RValue> items) {
    RValue v;
    RValue_SetUndefined(&v);
    RefCountedArray* a = corelib::SetNewArray(v, static_cast<int32_t>(items.size()));
    for (size_t k = 0; k < items.size(); ++k) a->items[k] = items[k];
    return v;
  }
  // The reference a result holds: (type, index), or (0, the real) for a number.
  static std::pair<uint32_t, int64_t> Hit(const RValue& r) {
    if (r.kind == VALUE_REF)
      return {static_cast<uint32_t>(static_cast<uint64_t>(r.v64) >> 32), static_cast<int32_t>(r.v64 & 0xFFFFFFFF)};
    return {0, static_cast<int64_t>(r.val)};
  }
};

TEST_F(TilemapTargets, CollisionBuiltinsReportTheTilemap) {
  CObject* o = Obj(0, "oBox");
  o->spriteIndex = kBoxSprite;
  const int32_t map = Map(16, 16, kTileSprite, {Rec(0, 100001, 64, 8), Rec(0, 100002, 200, 200)});
  Set(map, 5, 0, 1);  // solid over x 80..96, y 0..16
  CInstance* self = Instance_Find(100001);
  ASSERT_NE(self, nullptr);
  const auto tile = std::make_pair(kRefTypeTilemap, static_cast<int64_t>(map));
  const auto noone = std::make_pair(0u, int64_t{-4});
  struct Case {
    const char* name;
    std::vector<double> coords;
    std::pair<uint32_t, int64_t> expected;
  } cases[] = {
      {"collision_point", {85, 5}, tile},        {"collision_point", {70, 5}, noone},
      {"collision_rectangle", {70, 2, 90, 6}, tile}, {"collision_rectangle", {0, 20, 50, 40}, noone},
      {"collision_circle", {88, 8, 3}, tile},    {"collision_ellipse", {82, 2, 94, 14}, tile},
      {"collision_line", {0, 8, 100, 8}, tile},  {"collision_line", {0, 30, 100, 30}, noone},
      {"instance_position", {90, 10}, tile},     {"instance_position", {10, 10}, noone},
      {"instance_place", {80, 8}, tile},         {"instance_place", {40, 40}, noone},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.coords) args.push_back(Num(d));
    args.push_back(Ref(kRefTypeTilemap, map));
    const bool query = std::string(c.name).rfind("collision_", 0) == 0;
    if (query) {
      args.push_back(Num(1));  // prec
      args.push_back(Num(0));  // notme
    }
    RValue r = CallAs(self, c.name, std::move(args));
    EXPECT_EQ(Hit(r), c.expected) << c.name << " " << c.coords[0];
    RValue_Free(&r);
  }
  auto boolean = [&](const char* name, double x, double y, RValue target) {
    RValue r = CallAs(self, name, {Num(x), Num(y), target});
    const double d = RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
  };
  EXPECT_EQ(boolean("place_meeting", 80, 8, Ref(kRefTypeTilemap, map)), 1);
  EXPECT_EQ(boolean("place_meeting", 40, 8, Ref(kRefTypeTilemap, map)), 0);
  EXPECT_EQ(boolean("place_empty", 80, 8, Ref(kRefTypeTilemap, map)), 0);
  EXPECT_EQ(boolean("position_meeting", 81, 1, Ref(kRefTypeTilemap, map)), 1);
  // In an array the tilemap answers first when it meets; otherwise the object is tried.
  RValue r = CallAs(self, "instance_place", {Num(80), Num(8), Array({Ref(kRefTypeTilemap, map), Num(0)})});
  EXPECT_EQ(Hit(r), tile);
  RValue_Free(&r);
  r = CallAs(self, "instance_place", {Num(200), Num(200), Array({Ref(kRefTypeTilemap, map), Num(0)})});
  EXPECT_EQ(Hit(r), std::make_pair(static_cast<uint32_t>(REF_TYPE_INSTANCE), int64_t{100002}));
  RValue_Free(&r);
}

TEST_F(TilemapTargets, ListFormsCollectTilemapsWithInstances) {
  CObject* o = Obj(0, "oBox");
  o->spriteIndex = kBoxSprite;
  const int32_t map = Map(16, 16, kTileSprite, {Rec(0, 100001, 8, 8), Rec(0, 100002, 120, 8)});
  Set(map, 5, 0, 1);
  const int32_t listId = DsList_Create();
  CDS_List* list = g_DsLists.Get(listId);
  ASSERT_NE(list, nullptr);
  // A line from (200, 8) leftwards meets the instance at 120, the tile and the instance at 8.
  RValue r = CallAs(nullptr, "collision_line_list",
                    {Num(200), Num(8), Num(0), Num(8), Array({Num(0), Ref(kRefTypeTilemap, map)}), Num(0), Num(0),
                     Num(listId), Num(0)});
  EXPECT_EQ(RValue_ToReal(&r), 3);
  RValue_Free(&r);
  ASSERT_EQ(list->Size(), 3);
  // Collection order: the object's instances first, then the tilemap.
  EXPECT_EQ(Hit(*list->GetValue(2)), std::make_pair(kRefTypeTilemap, static_cast<int64_t>(map)));
  // Ordered from (200, 8): the instance at 120 first; the tilemap counts at its element's (0, 0).
  list->Clear();
  r = CallAs(nullptr, "collision_line_list",
             {Num(200), Num(8), Num(0), Num(8), Array({Ref(kRefTypeTilemap, map), Num(0)}), Num(0), Num(0),
              Num(listId), Num(1)});
  RValue_Free(&r);
  ASSERT_EQ(list->Size(), 3);
  EXPECT_EQ(Hit(*list->GetValue(0)), std::make_pair(static_cast<uint32_t>(REF_TYPE_INSTANCE), int64_t{100002}));
  EXPECT_EQ(Hit(*list->GetValue(1)), std::make_pair(static_cast<uint32_t>(REF_TYPE_INSTANCE), int64_t{100001}));
  EXPECT_EQ(Hit(*list->GetValue(2)), std::make_pair(kRefTypeTilemap, static_cast<int64_t>(map)));
}

TEST_F(TilemapTargets, MoveAndCollideStopsAtSolidTiles) {
  CObject* o = Obj(0, "oBox");
  o->spriteIndex = kBoxSprite;
  const int32_t map = Map(16, 16, kTileSprite, {Rec(0, 100001, 40, 128)});
  for (int32_t row = 0; row < 16; ++row) Set(map, 5, row, 1);  // a wall over x 80..96
  CInstance* self = Instance_Find(100001);
  ASSERT_NE(self, nullptr);
  RValue r = CallAs(self, "move_and_collide", {Num(60), Num(0), Ref(kRefTypeTilemap, map)});
  EXPECT_LE(self->m_x, 72.0f);  // the box (half width 8) stops short of the wall
  EXPECT_GT(self->m_x, 40.0f);
  ASSERT_EQ(RValue_Kind(r), VALUE_ARRAY);
  ASSERT_EQ(r.pRefArray->length, 1);
  EXPECT_EQ(Hit(r.pRefArray->items[0]), std::make_pair(kRefTypeTilemap, static_cast<int64_t>(map)));
  RValue_Free(&r);
}

}  // namespace
}  // namespace layertest
