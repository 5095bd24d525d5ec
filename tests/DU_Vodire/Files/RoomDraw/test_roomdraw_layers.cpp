// Layers drawn by the pass: the walk's rules (deactivated instances, GUI-pass
// layers, layer scripts, plain-colour backgrounds, forced depth, the one Pre-Draw
// clear), tilemap cells with their mirror, flip and rotate bits and culling, and
// a fixture room with a view, a tilemap, sprites at angles and scales and an
// instance compared with a golden image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tools/gamedata/BackgroundWriter.h"


namespace {

using rtest::RGBA;
using worldtest::g_Trace;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kWhite = 0xFFFFFF;

RValue& LayerBegin(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_Trace.push_back("layer:layer-begin");
  return result;
}
RValue& LayerEnd(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_Trace.push_back("layer:layer-end");
  return result;
}

class RoomDrawLayers : public rdtest::RoomDrawTest {
 protected:
  void TearDown() override {
    Sprite_FreeAll();
    Background_FreeAll();
    RoomDrawTest::TearDown();
  }
  // A 64x48 room with one world layer and no instances.
  void EmptyRoom() {
    Obj(0, "thing");
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {}}});
    StartGame();
    g_RunRoom->m_showColour = true;
    g_RunRoom->m_colour = 0;
    g_AppSurface.enabled = false;
  }
  CLayer* AddLayer(int32_t depth, const char* name) { return Layer_Create(g_RunRoom, depth, name); }
  template <class E>
  E* Add(CLayer* layer, int32_t kind) {
    auto* e = static_cast<E*>(Layer_NewElement(kind));
    if constexpr (std::is_same_v<E, CLayerBackgroundElement>) e->m_settings = new BackgroundSettings();
    Layer_AddElement(g_RunRoom, layer, e, true);
    return e;
  }

  // Tile set 0: a strip of `count` 8x8 tiles in one row; tile t's pixels come from paint(t, x, y).
  template <class Paint>
  void TileSet(int32_t count, Paint paint) {
    zrpack::BackgroundDesc desc;
    desc.name = "ts";
    desc.tileWidth = desc.tileHeight = 8;
    desc.tileColumns = count;
    desc.tileCount = count;
    zrpack::GameDataWriter w;
    zrpack::AddBackgrounds(w, {desc});
    m_bg.SetImage(w.Build());
    ASSERT_TRUE(m_bg.PrePass() && m_bg.LoadGameData());
    std::string error;
    ASSERT_TRUE(Background_ReadChunk(*m_bg.KeptChunk(GameData_Tag("BGND")), &error)) << error;
    CBitmap32 image(8 * count, 8, 0);
    int32_t bytes = 0;
    uint32_t* px = image.GetData(&bytes);
    for (int32_t t = 0; t < count; ++t)
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) px[y * 8 * count + t * 8 + x] = paint(t, x, y);
    CBackground* b = Background_Find(0);
    b->pageEntry = nullptr;
    b->width = 8 * count;
    b->height = 8;
    b->textureIndex = GR_Texture_CreateFromBitmap32(&image);
    ASSERT_GE(b->textureIndex, 0);
  }
  // An 8x8 sprite: left half one colour, right half another, origin at its centre.
  int32_t Sprite(uint32_t left, uint32_t right) {
    CBitmap32 bmp(8, 8, 0);
    int32_t bytes = 0;
    uint32_t* px = bmp.GetData(&bytes);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[y * 8 + x] = (x < 4 ? left : right) | 0xFF000000u;
    auto* sprite = new CSprite();
    sprite->pages = {GR_Texture_CreateFromBitmap32(&bmp)};
    sprite->frameCount = 1;
    sprite->width = sprite->height = 8;
    sprite->xorigin = sprite->yorigin = 4;
    sprite->ComputeCullRadius();
    return Sprite_Add(sprite, "spr");
  }
  std::string Mask(const std::vector<uint32_t>& p, uint32_t colour, int x0, int y0, int x1, int y1) {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) s += At(p, x, y) == colour ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  GameData m_bg;
};

TEST_F(RoomDrawLayers, WalkStopsAtTheFirstDeactivatedInstanceAndGUILayersDrawInTheGUIPass) {
  CObject* o = Obj(0, "drawer");
  On(o, 8, 0, "draw");
  On(o, 8, 72, "begin");
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(0, 100003)}}});
  StartGame();
  g_AppSurface.enabled = false;
  // The second instance is deactivated; elements after it are not walked.
  CLayer* world = g_RunRoom->m_layersFirst;
  ASSERT_NE(world, nullptr);
  CLayerElement* e = world->m_elementsFirst;
  ASSERT_EQ(e->m_kind, kLayerElementInstance);
  static_cast<CLayerInstanceElement*>(e->m_next)->m_instance->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
  CLayer* gui = AddLayer(-100, "my_gui_gui_layer");
  gui->m_space = Layer_SpaceFromName(gui->m_name);
  EXPECT_EQ(gui->m_space, kLayerSpaceGUI);
  CInstance* last = static_cast<CLayerInstanceElement*>(e->m_next->m_next)->m_instance;
  Layer_RemoveInstanceFromLayer(g_RunRoom, world, last);
  Layer_AddInstanceToLayer(g_RunRoom, gui, last);
  g_Trace.clear();
  rdtest::g_PassTrace.clear();
  DrawRoom();
  // World views: begin and draw of the first instance only; GUI pass: Draw Begin
  // (mask 4) and the GUI-pass layer's Draw of the instance on the GUI layer.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"drawer:begin", "drawer:draw", "drawer:begin", "drawer:draw"}));
}

TEST_F(RoomDrawLayers, LayerScriptsRunAroundEveryDrawEventOnceOneHasRun) {
  CObject* o = Obj(0, "drawer");
  On(o, 8, 0, "draw");
  On(o, 8, 73, "end");
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001), Rec(0, 100002)}}});
  StartGame();
  g_AppSurface.enabled = false;
  const int32_t begin = 0, end = 0;
  CLayer* layer = g_RunRoom->m_layersFirst;
  GameDataScript a, b;
  a.offset = b.offset = 1;
  a.name = "layer_begin";
  a.codeIndex = static_cast<uint32_t>(begin);
  b.name = "layer_end";
  b.codeIndex = static_cast<uint32_t>(end);
  ASSERT_TRUE(Script_LoadEntries({a, b}));
  static const CompiledScriptEntry entries[2] = {
      {"layer_begin", reinterpret_cast<void*>(&LayerBegin), nullptr},
      {"layer_end", reinterpret_cast<void*>(&LayerEnd), nullptr}};
  Script_Get(0)->m_compiled = &entries[0];
  Script_Get(1)->m_compiled = &entries[1];
  layer->m_beginScript = RValue{{0.0}, 0, VALUE_REAL};
  layer->m_endScript = RValue{{1.0}, 0, VALUE_REAL};
  g_Trace.clear();
  DrawRoom();
  // First frame: the Draw Begin pass has no layer scripts yet; the Draw pass runs
  // them (and from then on every pass does).
  std::vector<std::string> first(g_Trace.begin(), g_Trace.end());
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0].substr(first[0].find(':') + 1), "layer-begin");
  EXPECT_EQ(first[1], "drawer:draw");
  EXPECT_EQ(first[2], "drawer:draw");
  EXPECT_EQ(first[3].substr(first[3].find(':') + 1), "layer-end");
  g_Trace.clear();
  DrawRoom();
  Script_Free();
  int scripts = 0;
  for (const std::string& t : g_Trace) scripts += t.find("layer-") != std::string::npos;
  // Every pass now brackets the layer: Pre-Draw, Draw Begin, Draw, Draw End,
  // Post-Draw, Draw GUI Begin, Draw GUI, Draw GUI End (Draw Begin and End of the
  // GUI pass skip the world layer).
  EXPECT_EQ(scripts, 2 * 8);
}

// A layer script value that names no script (-1 as a number of either kind, or a
// number that truncates to -1) runs nothing; 0 names the first script.
TEST_F(RoomDrawLayers, ALayerScriptOfMinusOneRunsNothing) {
  CObject* o = Obj(0, "drawer");
  On(o, 8, 0, "draw");
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_AppSurface.enabled = false;
  GameDataScript a;
  a.offset = 1;
  a.name = "layer_begin";
  a.codeIndex = 0;
  ASSERT_TRUE(Script_LoadEntries({a}));
  static const CompiledScriptEntry entry = {"layer_begin", reinterpret_cast<void*>(&LayerBegin), nullptr};
  Script_Get(0)->m_compiled = &entry;
  CLayer* layer = g_RunRoom->m_layersFirst;
  RValue minusOneInt;
  minusOneInt.v64 = 0;
  minusOneInt.flags = 0;
  minusOneInt.v32 = -1;
  minusOneInt.kind = VALUE_INT32;
  RValue zeroInt = minusOneInt;
  zeroInt.v32 = 0;
  const struct {
    const char* what;
    RValue value;
    bool runs;
  } cases[] = {{"-1.0", RValue{{-1.0}, 0, VALUE_REAL}, false},
               {"int -1", minusOneInt, false},
               {"-1.5", RValue{{-1.5}, 0, VALUE_REAL}, false},
               {"int 0", zeroInt, true},
               {"-0.5", RValue{{-0.5}, 0, VALUE_REAL}, true}};
  for (const auto& c : cases) {
    layer->m_beginScript = c.value;
    g_Trace.clear();
    DrawRoom();
    int ran = 0;
    for (const std::string& t : g_Trace) ran += t.find("layer-begin") != std::string::npos;
    EXPECT_EQ(ran > 0, c.runs) << c.what;
  }
  layer->m_beginScript = RValue{{-1.0}, 0, VALUE_REAL};
  Script_Free();
}

TEST_F(RoomDrawLayers, PlainColourBackgroundFillsTheTargetWhateverTheCamera) {
  EmptyRoom();
  CLayer* layer = AddLayer(0, "bg");
  auto* bg = Add<CLayerBackgroundElement>(layer, kLayerElementBackground);
  bg->m_settings->visible = true;
  bg->m_settings->spriteIndex = -1;
  bg->m_settings->blend = kRed;
  bg->m_settings->alpha = 0.5f;
  layer->m_xoffset = 1000;  // the camera and offsets do not matter
  DrawRoom();
  const auto px = Pixels();
  EXPECT_NEAR(static_cast<int>(At(px, 0, 0) & 0xFF), 127, 1);
  EXPECT_EQ(At(px, 0, 0), At(px, 63, 47));
}

TEST_F(RoomDrawLayers, ALayerBeyondTheDepthRangeStillShows) {
  // Depths past +-16000 draw at the range's end, never behind the eye.
  CObject* o = Obj(0, "drawer");
  On(o, 8, 0, Code([](CInstance*, CInstance*) {
       GR_Draw_SetColor(kRed);
       GR_Draw_Rectangle(0, 0, 63, 47, false);
     }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0;
  g_AppSurface.enabled = false;
  for (int32_t depth : {-99999, 99999, 0}) {
    g_RunRoom->m_layersFirst->m_depth = depth;
    DrawRoom();
    const auto px = Pixels();
    EXPECT_EQ(At(px, 10, 10) & 0xFFFFFF, kRed) << depth;
  }
}

TEST_F(RoomDrawLayers, ForcedDepthAppliesToEveryLayer) {
  CObject* o = Obj(0, "drawer");
  static float seen = 0;
  On(o, 8, 0, Code([](CInstance*, CInstance*) { seen = g_DrawState.depth; }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_AppSurface.enabled = false;
  DrawRoom();
  EXPECT_EQ(seen, static_cast<float>(g_RunRoom->m_layersFirst->m_depth));
  // Through the built-in, as scripts force it.
  Layer_RegisterFunctions();
  auto force = [](bool on, double depth) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("layer_force_draw_depth", &id));
    const char* name;
    TBuiltinFunction fn;
    int32_t argc;
    Function_GetInfo(id, &name, &fn, &argc);
    RValue args[2], result;
    RValue_FromReal(&args[0], on ? 1 : 0);
    RValue_FromReal(&args[1], depth);
    RValue_SetUndefined(&result);
    fn(result, nullptr, nullptr, 2, args);
  };
  force(true, -7);
  DrawRoom();
  EXPECT_EQ(seen, -7.0f);
  force(true, 20000);  // clamped
  DrawRoom();
  EXPECT_EQ(seen, 16000.0f);
  force(false, 0);
  DrawRoom();
  EXPECT_EQ(seen, static_cast<float>(g_RunRoom->m_layersFirst->m_depth));
}

TEST_F(RoomDrawLayers, PreDrawClearsTheWindowOnceBeforeTheFirstEvent) {
  CObject* o = Obj(0, "drawer");
  static std::vector<uint32_t> corner;
  static RoomDrawLayers* self = nullptr;
  self = this;
  On(o, 8, 76, Code([](CInstance*, CInstance*) {
       corner.push_back(self->Pixels()[0]);
       GR_Draw_ClearAlpha(0x00FF00, 1.0f);  // a later clear would hide this
     }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001), Rec(0, 100002)}}});
  StartGame();
  g_AppSurface.enabled = false;
  g_RunRoom->m_clearDisplayBuffer = true;
  g_RunRoom->m_showColour = false;
  g_RoomDraw.windowColour = kRed;
  corner.clear();
  DrawRoom();
  ASSERT_EQ(corner.size(), 2u);
  EXPECT_EQ(corner[0], RGBA(255, 0, 0));
  EXPECT_EQ(corner[1], RGBA(0, 255, 0));  // not cleared again for the second instance
}

TEST_F(RoomDrawLayers, TilemapCellsMirrorFlipRotateAndMask) {
  EmptyRoom();
  // Tile 1: red with a white top-left pixel.
  TileSet(2, [](int32_t t, int32_t x, int32_t y) -> uint32_t {
    if (t == 0) return 0;
    return (x == 0 && y == 0 ? kWhite : kRed) | 0xFF000000u;
  });
  CLayer* layer = AddLayer(0, "tiles");
  auto* tm = Add<CLayerTilemapElement>(layer, kLayerElementTilemap);
  tm->m_tileset = 0;
  Tilemap_Resize(tm, 5, 1);
  uint32_t* cells = Tilemap_Cells(tm);
  cells[0] = 1;
  cells[1] = 1 | 1u << 28;             // mirror: marker top-right
  cells[2] = 1 | 1u << 29;             // flip: bottom-left
  cells[3] = 1 | 1u << 30;             // rotate clockwise: top-right
  cells[4] = 1 | 1u << 31;             // bit 31 masked off: unchanged
  DrawRoom();
  auto px = Pixels();
  const uint32_t white = RGBA(255, 255, 255);
  EXPECT_EQ(At(px, 0, 0), white);
  EXPECT_EQ(At(px, 15, 0), white);
  EXPECT_EQ(At(px, 16, 7), white);
  EXPECT_EQ(At(px, 31, 0), white);
  EXPECT_EQ(At(px, 32, 0), white);
  EXPECT_EQ(At(px, 1, 1), RGBA(255, 0, 0));
  // An element mask of 0x7FFFF ignores the transform bits.
  tm->m_mask = 0x7FFFF;
  DrawRoom();
  px = Pixels();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(At(px, c * 8, 0), white) << c;
}

TEST_F(RoomDrawLayers, TilemapDrawsOnlyTheCellsInTheCullRectangleUnlessCullingIsOff) {
  EmptyRoom();
  TileSet(2, [](int32_t t, int32_t, int32_t) -> uint32_t { return t == 0 ? 0u : (kGreen | 0xFF000000u); });
  CLayer* layer = AddLayer(0, "tiles");
  auto* tm = Add<CLayerTilemapElement>(layer, kLayerElementTilemap);
  tm->m_tileset = 0;
  Tilemap_Resize(tm, 100, 100);
  uint32_t* cells = Tilemap_Cells(tm);
  for (int i = 0; i < 100 * 100; ++i) cells[i] = 1;
  layer->m_xoffset = -200;  // scrolled left and up of the view
  layer->m_yoffset = -120;
  GR_D3D_ResetBatchStats();
  DrawRoom();
  const auto px = Pixels();
  EXPECT_EQ(At(px, 0, 0), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 63, 47), RGBA(0, 255, 0));
  const int32_t culled = g_VertexBatchStats.frameVertices;
  // 64x48 shows 8x6 cells, 9x7 with the partial ones at the edges (and the
  // frame's few other vertices); a cell is a quad of four vertices.
  EXPECT_LE(culled, 10 * 8 * 4 + 200);
  g_SpriteCull = false;
  GR_D3D_ResetBatchStats();
  DrawRoom();
  Pixels();
  g_SpriteCull = true;
  EXPECT_GE(g_VertexBatchStats.frameVertices, 100 * 100 * 4);
}

// A tile element is culled where its layer draws it: one whose own position is
// off the view but whose layer's offset brings it in is drawn.
TEST_F(RoomDrawLayers, ATileElementIsCulledWhereItsLayerDrawsIt) {
  EmptyRoom();
  const int32_t spr = Sprite(kRed, kBlue);
  ASSERT_GE(spr, 0);
  CLayer* layer = AddLayer(0, "tiles");
  auto* t = Add<CLayerTileElement>(layer, kLayerElementTile);
  t->m_visible = true;
  t->m_index = spr;
  t->m_width = t->m_height = 8;
  t->m_x = -100;  // off the view by itself
  t->m_y = 10;
  layer->m_xoffset = 110;  // drawn at (10, 10)
  DrawRoom();
  const auto px = Pixels();
  EXPECT_EQ(At(px, 11, 12), RGBA(255, 0, 0));
  EXPECT_EQ(At(px, 16, 12), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 30, 12), RGBA(0, 0, 0));
}

// draw_tilemap in a Draw event culls to the view as the layer walk does, but
// draws every cell while a surface the script set is the target (the view's
// rectangle says nothing about where the surface's cells land); the pass's own
// application surface does not count as one.
TEST_F(RoomDrawLayers, DrawTilemapDrawsEveryCellWhileAScriptsSurfaceIsTheTarget) {
  struct Seen {
    int32_t plain = -1, onSurface = -1;
  };
  static Seen seen;
  static int32_t mapId = -1, surface = -1;
  static auto drawMap = []() {
    int32_t id = -1;
    if (!Function_Find("draw_tilemap", &id)) return -1;
    const char* name;
    TBuiltinFunction fn;
    int32_t argc;
    Function_GetInfo(id, &name, &fn, &argc);
    RValue args[3], result;
    RValue_FromReal(&args[0], mapId);
    RValue_FromReal(&args[1], -200);  // left of and above the view
    RValue_FromReal(&args[2], -120);
    RValue_SetUndefined(&result);
    GR_D3D_FlushBatch();
    const int32_t before = g_VertexBatchStats.frameVertices;
    fn(result, nullptr, nullptr, 3, args);
    GR_D3D_FlushBatch();
    return g_VertexBatchStats.frameVertices - before;
  };
  CObject* o = Obj(0, "drawer");
  On(o, 8, 0, Code([](CInstance*, CInstance*) {
       seen.plain = drawMap();
       GR_Surface_SetTarget(0, surface, -1);
       seen.onSurface = drawMap();
       GR_Surface_ResetTarget();
     }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  Layer_RegisterFunctions();
  TileSet(2, [](int32_t t, int32_t, int32_t) -> uint32_t { return t == 0 ? 0u : (kGreen | 0xFF000000u); });
  CLayer* hidden = AddLayer(500, "map");
  hidden->m_visible = false;  // drawn only by the event
  auto* tm = Add<CLayerTilemapElement>(hidden, kLayerElementTilemap);
  tm->m_tileset = 0;
  Tilemap_Resize(tm, 100, 100);
  uint32_t* cells = Tilemap_Cells(tm);
  for (int i = 0; i < 100 * 100; ++i) cells[i] = 1;
  mapId = tm->m_id;
  surface = GR_Surface_Create(64, 48, -1, 6);
  ASSERT_GE(surface, 0);
  for (const bool appSurface : {false, true}) {
    g_AppSurface.enabled = appSurface;
    seen = Seen();
    DrawRoom();
    Pixels();
    // The 64x48 view shows at most 9x7 cells (four vertices each).
    EXPECT_GT(seen.plain, 0) << appSurface;
    EXPECT_LE(seen.plain, 10 * 8 * 4) << appSurface;
    EXPECT_EQ(seen.onSurface, 100 * 100 * 4) << appSurface;
  }
  GR_Surface_Free(surface, false);
}

// The fixture room of the golden image: a view scrolled by (4, 2), a plain-colour
// background, a tilemap with turned tiles, sprite elements at angles and scales,
// a text element and an instance drawn by default.
TEST_F(RoomDrawLayers, FixtureRoomMatchesTheGoldenImage) {
  CObject* o = Obj(0, "thing");
  Prepare();
  SetRooms({{"room", 128, 96, false, -1, {Rec(0, 100001, 50, 30)}}});
  StartGame();
  CRoom* room = g_RunRoom;
  room->m_showColour = true;
  room->m_colour = 0x202020;
  room->m_enableViews = true;
  RoomView* view = room->m_views[0];
  view->m_visible = true;
  view->m_viewX = 4;
  view->m_viewY = 2;
  view->m_viewWidth = 64;
  view->m_viewHeight = 48;
  view->m_portX = view->m_portY = 0;
  view->m_portWidth = 64;
  view->m_portHeight = 48;
  view->m_cameraId = g_CM.CreateCameraForView(view)->GetID();
  g_RoomDraw.drawWidth = g_RoomDraw.rememberedWidth = 64;
  g_RoomDraw.drawHeight = g_RoomDraw.rememberedHeight = 48;
  TileSet(4, [](int32_t t, int32_t x, int32_t y) -> uint32_t {
    const uint32_t c[4] = {0, kRed, kGreen, kBlue};
    if (t == 0) return 0;
    return ((x < 2 && y < 2) ? kWhite : c[t]) | 0xFF000000u;
  });
  CLayer* back = AddLayer(300, "back");
  auto* bg = Add<CLayerBackgroundElement>(back, kLayerElementBackground);
  bg->m_settings->visible = true;
  bg->m_settings->spriteIndex = -1;
  bg->m_settings->blend = 0x402010;
  bg->m_settings->alpha = 1.0f;
  CLayer* tiles = AddLayer(200, "tiles");
  auto* tm = Add<CLayerTilemapElement>(tiles, kLayerElementTilemap);
  tm->m_tileset = 0;
  tm->m_x = 8;
  tm->m_y = 8;
  Tilemap_Resize(tm, 6, 3);
  uint32_t* cells = Tilemap_Cells(tm);
  for (int i = 0; i < 18; ++i) cells[i] = static_cast<uint32_t>(i % 4) | (i % 5 == 1 ? 1u << 28 : 0) | (i % 7 == 3 ? 1u << 30 : 0);
  const int32_t spr = Sprite(kYellow, kBlue);
  ASSERT_GE(spr, 0);
  CLayer* front = AddLayer(100, "front");
  auto* a = Add<CLayerSpriteElement>(front, kLayerElementSprite);
  a->m_spriteIndex = spr;
  a->m_x = 20;
  a->m_y = 40;
  a->m_angle = 90;
  a->m_xscale = 2;
  a->m_yscale = 1;
  a->m_blend = 0xFFFFFF;
  auto* b = Add<CLayerSpriteElement>(front, kLayerElementSprite);
  b->m_spriteIndex = spr;
  b->m_x = 44;
  b->m_y = 40;
  b->m_angle = 180;
  b->m_xscale = 1.5f;
  b->m_yscale = 1.5f;
  b->m_blend = 0xFFFFFF;
  auto* text = Add<CLayerTextElement>(front, kLayerElementText);
  static char hello[] = "Hi!";
  text->m_text = hello;
  text->m_fontIndex = -1;  // the built-in font
  text->m_x = 6;
  text->m_y = 28;
  text->m_blend = 0xFFFFFF;
  text->m_alpha = 1.0f;
  text->m_angle = 0;
  g_RunRoom->m_active.m_first->SetSpriteIndex(spr);
  (void)o;
  DrawRoom();
  text->m_text = nullptr;  // the element does not own it
  const auto px = Pixels();

  const char* root = std::getenv("SPD_SOURCE_DIR");
  const std::string golden = std::string(root != nullptr ? root : ".") + "/tests/DU_Vodire/Files/RoomDraw/golden_room.png";
  if (std::getenv("SPD_UPDATE_GOLDEN") != nullptr) {
    std::string png;
    ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
                           [](void* user, const void* data, size_t size) {
                             static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                           },
                           &png));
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
  for (size_t i = 0; i < size_t(w) * h * 4; ++i) off += std::abs(int(got[i]) - int(want[i])) > 1;
  MemoryManager::Free(want);
  EXPECT_EQ(off, 0) << "channels off by more than 1";
}

}  // namespace
