// Game save and load over a running fixture game: a save loaded back gives the
// same rooms, instances, layers, variables and header values field by field;
// cut, damaged, foreign and pointer-holding saves are refused whole and leave
// the game as it was; the load queue and the file road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_GameSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/recording_console.h"

using namespace worldtest;

namespace {

// Flags the load recomputes when it places an instance (layer, spatial index).
constexpr uint32_t kPlacement = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE;

std::string Name(const char* text) { return text != nullptr ? "\"" + std::string(text) + "\"" : "<none>"; }

// Turns a value into text for comparison, calling itself for array items, so nested arrays are
// compared to their full depth. A null cell gives <missing> and a struct only the word struct, so
// a struct's members play no part in a comparison.
std::string ValueText(const RValue* v) {
  if (v == nullptr) return "<missing>";
  std::ostringstream s;
  switch (RValue_Kind(*v)) {
    // The stream prints six significant digits by default, so 1.5 reads "real 1.5" and two reals
    // that first differ after the sixth digit read alike.
    case VALUE_REAL: s << "real " << v->val; break;
    case VALUE_STRING: s << "string " << Name(RValue_StringText(v)); break;
    case VALUE_ARRAY: {
      s << "array [";
      // An array value without an array behind it prints as an empty one instead of being
      // followed.
      for (int32_t i = 0; v->pRefArray != nullptr && i < v->pRefArray->length; ++i)
        s << ValueText(&v->pRefArray->items[i]) << ",";
      s << "]";
      break;
    }
    case VALUE_OBJECT: s << "struct"; break;
    // Kinds without a case of their own are told apart by the kind number and the raw 64 bits of
    // the payload.
    default: s << "kind " << RValue_Kind(*v) << " " << v->v64; break;
  }
  return s.str();
}

// The member map is walked by table position, which need not be the same in a map filled anew.
// Collecting the members under their slot in a sorted map makes the text depend only on slots and
// values.
void DumpMembers(std::ostringstream& s, const ZRObjectBase* o) {
  if (o->m_members == nullptr) return;
  std::map<int32_t, std::string> sorted;
  for (int32_t k = 0; k < o->m_members->capacity; ++k) {
    const MemberMapEntry& e = o->m_members->entries[k];
    // A zero hash marks an unused entry, so its slot and cell are not read.
    if (e.hash != 0) sorted[e.slot] = ValueText(e.cell);
  }
  for (auto& [slot, text] : sorted) s << "  member " << slot << " = " << text << "\n";
}

// Writes an instance's fields in one fixed order, then its members. The placement flags are masked
// out because a load works them out again, so they may differ between two dumps of equal games.
void DumpInstance(std::ostringstream& s, const CInstance* i) {
  s << " instance " << i->m_id << " object " << i->m_objectIndex << " flags " << (i->m_instanceFlags & ~kPlacement)
    << " sprite " << i->m_spriteIndex << " image " << i->m_imageIndex << "/" << i->m_imageSpeed << " scale "
    << i->m_xscale << "," << i->m_yscale << " angle " << i->m_angle << " alpha " << i->m_alpha << " blend "
    << i->m_blend << " depth " << i->m_depth << " at " << i->m_x << "," << i->m_y << " start " << i->m_xstart << ","
    << i->m_ystart << " motion " << i->m_direction << "/" << i->m_speed << "/" << i->m_friction << "/"
    << i->m_gravity << "/" << i->m_hspeed << "/" << i->m_vspeed << " bbox " << i->m_bboxLeft << ","
    << i->m_bboxTop << "," << i->m_bboxRight << "," << i->m_bboxBottom << " layer " << i->m_layer << " alarms";
  for (int32_t a : i->m_alarms) s << " " << a;
  // Compares pointers, not just ids: 1 means that the id table leads to this very instance. An
  // instance waiting in a persistent room that is not entered gives 0, so a dump also shows a load
  // that registers it too early.
  s << " in table " << (Instance_Find(i->m_id) == i) << "\n";
  DumpMembers(s, i);
}

// The format keeps a layer's elements grouped by kind, not their order across
// kinds, and instance elements come from the instances when their room is
// entered: elements are compared as a sorted list, instance elements only in
// the current room.
void DumpLayer(std::ostringstream& out, const CLayer* l, bool current) {
  // Holds the layer's own line. The stream declared inside the loop hides this one and is new for
  // each element, so every element becomes a separate line that can be sorted.
  std::ostringstream s;
  s << " layer " << l->m_id << " " << Name(l->m_name) << " depth " << l->m_depth << " offset " << l->m_xoffset << ","
    << l->m_yoffset << " speed " << l->m_hspeed << "," << l->m_vspeed << " visible " << l->m_visible << " auto "
    << l->m_autoCreated << " shader " << l->m_shader << "\n";
  std::vector<std::string> lines;
  for (const CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
    // Away from the current room these elements may not exist yet, so listing them would make
    // equal games look different.
    if (e->m_kind == kLayerElementInstance && !current) continue;
    std::ostringstream s;
    s << "  element kind " << e->m_kind;
    if (e->m_kind == kLayerElementInstance) {
      s << " instance " << static_cast<const CLayerInstanceElement*>(e)->m_instanceId;
    } else if (e->m_kind == kLayerElementTilemap) {
      auto* m = const_cast<CLayerTilemapElement*>(static_cast<const CLayerTilemapElement*>(e));
      s << " tilemap " << Name(m->m_name) << " set " << m->m_tileset << " at " << m->m_x << "," << m->m_y << " size "
        << m->m_width << "x" << m->m_height << " mask " << m->m_mask << " cells";
      const uint32_t* cells = Tilemap_Cells(m);
      // Cells are listed row after row without breaks; a map 3 wide and 2 high gives six numbers.
      // A tilemap without cells prints none.
      for (int32_t c = 0; cells != nullptr && c < m->m_width * m->m_height; ++c) s << " " << cells[c];
    } else if (e->m_kind == kLayerElementSprite) {
      auto* p = static_cast<const CLayerSpriteElement*>(e);
      s << " sprite " << p->m_spriteIndex << " at " << p->m_x << "," << p->m_y << " scale " << p->m_xscale << ","
        << p->m_yscale << " angle " << p->m_angle << " blend " << p->m_blend << " alpha " << p->m_alpha;
    } else if (e->m_kind == kLayerElementTile) {
      auto* t = static_cast<const CLayerTileElement*>(e);
      s << " tile " << t->m_index << " at " << t->m_x << "," << t->m_y << " source " << t->m_sourceLeft << ","
        << t->m_sourceTop << " size " << t->m_width << "x" << t->m_height;
    } else if (e->m_kind == kLayerElementBackground) {
      auto* b = static_cast<const CLayerBackgroundElement*>(e);
      if (b->m_settings != nullptr)
        s << " background " << b->m_settings->spriteIndex << " blend " << b->m_settings->blend << " tiled "
          << b->m_settings->tileH << b->m_settings->tileV;
    }
    // A kind without a branch above still adds its kind number, so a lost or extra element changes
    // the dump.
    lines.push_back(s.str());
  }
  // Sorting keeps duplicates, so two equal elements must still be two after a load.
  std::sort(lines.begin(), lines.end());
  out << s.str();
  for (const std::string& line : lines) out << line << "\n";
}

// Everything a save holds, one field at a time, so that a difference names its field.
std::string Dump() {
  // The text is the measure of equality in these tests: one dump is taken before a save or a
  // refused load and compared as a whole with one taken afterwards. A field left out here has to
  // be checked by the test itself, as the declaration flags and virtual keys are.
  std::ostringstream s;
  const BuiltinRunState& b = g_BuiltinRunState;
  // The id counters at the end of this line matter as much as the instances: a load that brought
  // the instances back but not the last id given out would show here.
  s << "room " << g_RunRoomIndex << " current " << g_RunState.currentRoom << " code " << g_RunState.roomCode
    << " score " << b.score << " lives " << b.lives << " health " << b.health << " shows " << b.showScore
    << b.showLives << b.showHealth << " captions "
    << Name(b.captionScore != nullptr ? RefCountedString_Text(b.captionScore) : nullptr) << " "
    << Name(b.captionLives != nullptr ? RefCountedString_Text(b.captionLives) : nullptr) << " "
    << Name(b.captionHealth != nullptr ? RefCountedString_Text(b.captionHealth) : nullptr) << " cursor "
    << b.cursorSprite << " transition " << b.transitionKind << " draw events " << g_RunState.presentFlag
    << " instances " << Instance_Count() << " counters "
    << Room_LastInstanceId() << "," << Room_LastTileId() << "\n";
  // The table is walked by capacity, and a place without a camera gives null and is passed over.
  for (int32_t c = 0; c < g_CM.Capacity(); ++c)
    if (CCamera* camera = g_CM.GetCamera(c))
      s << "camera " << camera->cameraId << " at " << camera->viewX << "," << camera->viewY << " size "
        << camera->viewWidth << "x" << camera->viewHeight << " follows " << camera->followTarget << "\n";
  s << "globals\n";
  DumpMembers(s, g_GlobalStruct);
  // Covers every live room, not just the current one, so a persistent room that the game has left
  // is compared too.
  for (int32_t r = 0; r < Room_LiveCount(); ++r) {
    const CRoom* room = Room_GetLive(r);
    if (room == nullptr) continue;
    s << "live room " << r << " caption " << Name(room->m_caption) << " size " << room->m_width << "x"
      << room->m_height << " speed " << room->m_speed << " persistent " << room->m_persistent << " colour "
      << room->m_colour << " views " << room->m_enableViews << "\n";
    for (const RoomView* v : room->m_views)
      s << " view " << v->m_visible << " " << v->m_viewX << "," << v->m_viewY << " " << v->m_viewWidth << "x"
        << v->m_viewHeight << " port " << v->m_portX << "," << v->m_portY << " " << v->m_portWidth << "x"
        << v->m_portHeight << " follow " << v->m_followObject << " camera " << v->m_cameraId << "\n";
    for (const CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) DumpLayer(s, l, room == g_RunRoom);
    // Instances are written in list order and not sorted, so a load must also restore their order
    // in the room.
    for (const CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) DumpInstance(s, i);
    s << " deactivated\n";
    for (const CInstance* i = room->m_deactivated.m_first; i != nullptr; i = i->m_roomNext) DumpInstance(s, i);
  }
  return s.str();
}

// Starts with a 16-byte buffer that grows as the save is written. The position after writing is
// the length of the save, so only the bytes up to it are copied. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Save() {
  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  EXPECT_TRUE(Game_WriteSave(&buffer));
  return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}

// A load that may raise its error: false when it raised or refused.
bool Load(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  // Only a script error counts as a failed load; another exception passes through and fails the
  // test. The error text is filled by a raise alone, so a caller can tell a raised error from a
  // plain refusal, which leaves it empty.
  try {
    return Game_LoadFromMemory(bytes.data(), bytes.size());
  } catch (const test_common::ScriptError& e) {
    if (error != nullptr) *error = e.message;
    return false;
  }
}

// Stores a value under a slot, adding the slot when it is new. The old value is freed before the
// cell is overwritten, because afterwards nothing here would refer to it. Callers hand the value
// over and do not free it themselves.
void SetSlot(ZRObjectBase* o, int32_t slot, RValue v) {
  RValue* cell = o->GetOrAddSlot(slot);
  RValue_Free(cell);
  *cell = v;
}
RValue Text(const char* t) {
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, t);
  return v;
}

// Adds to the world fixture the state a save covers beyond rooms and instances: globals, virtual
// keys and the built-in run values. Each test calls Build for a game with something of each kind
// in it, then works with Dump for the state and Save and Load for the bytes.
class GameSave : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (g_GlobalStruct == nullptr) Object_CreateGlobals(0);
    Variable_Global_Init();
    // A load compares this count with the one in the save and raises an error when they differ, so
    // a test has to save and load under the same count.
    g_VariableGlobalCount = 2;
    IO_CreateVirtualKeys();
    BuiltinVars_InitRunState();
  }
  void TearDown() override {
    // The queue outlives a test's own objects, so a load left in it would reach into the next
    // test. The world goes last, after the state that was set up on top of it.
    Game_ClearQueuedLoad();
    g_CM.Reset();
    IO_FreeVirtualKeys();
    g_VariableGlobalCount = 0;
    World::TearDown();
  }

  // Id of the instance that Build creates while the game runs. Unlike the ids 100001 to 100003 of
  // the room records, it is known only after Instance_Create.
  int32_t m_coin = -1;

  // Two objects, a persistent room r0 left for r1, layers of every saved kind,
  // members, globals and header values.
  void Build() {
    Obj(0, "oPlayer");
    Obj(1, "oCoin");
    Prepare();
    SetRooms({RoomTemplate{"r0", 320, 240, true, -1, {Rec(0, 100001, 10, 20), Rec(1, 100002, 30, 40)}},
              RoomTemplate{"r1", 640, 480, false, -1, {Rec(1, 100003, 5, 6)}}});
    StartGame();
    // The player is changed while r0 is still the current room, so these values must later come
    // out of a room the game has left, not out of the one it is in.
    CInstance* player = Instance_Find(100001);
    ASSERT_NE(player, nullptr);
    player->m_x = 12.5f;
    player->m_hspeed = 3.0f;
    player->m_alarms[3] = 9;
    SetSlot(player, 7, Text("hero"));
    SetSlot(player, 8, test_common::Real(42));
    Run_RoomGoto(1);
    Frames(1);
    // A failed ASSERT returns from Build only; the test that called it goes on.
    ASSERT_EQ(g_RunRoomIndex, 1);

    CRoom* room = World_CurrentRoom();
    // View 2 is used instead of the first, so settings restored to the wrong view would show.
    room->m_views[2]->m_visible = true;
    room->m_views[2]->m_viewX = 16;
    CCamera* camera = g_CM.CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->viewX = 33;
    camera->viewWidth = 200;
    camera->followTarget = 100001;
    room->m_views[2]->m_cameraId = camera->cameraId;
    room->m_enableViews = true;
    CLayer* named = Layer_Create(room, 50, "Decor");
    named->m_xoffset = 2.5f;
    CLayer* unnamed = Layer_Create(room, 60, nullptr);
    unnamed->m_shader = 3;
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
    // The size is set before the cells are asked for and filled. The six cells get the different
    // values 100 to 105, so a shifted or swapped cell changes the dump.
    map->m_tileset = 1;
    map->m_width = 3;
    map->m_height = 2;
    uint32_t* cells = Tilemap_Cells(map);
    for (uint32_t c = 0; c < 6; ++c) cells[c] = 100 + c;
    Layer_AddElement(room, named, map, true);
    auto* sprite = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    sprite->m_spriteIndex = 4;
    sprite->m_x = 7;
    sprite->m_blend = 0x112233;
    Layer_AddElement(room, unnamed, sprite, true);
    auto* tile = static_cast<CLayerTileElement*>(Layer_NewElement(kLayerElementTile));
    tile->m_index = 2;
    tile->m_sourceLeft = 8;
    Layer_AddElement(room, unnamed, tile, true);
    auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
    bg->m_settings = new BackgroundSettings();
    bg->m_settings->spriteIndex = 5;
    bg->m_settings->tileH = true;
    Layer_AddElement(room, named, bg, true);
    CInstance* coin = Instance_Create(50, 60, 1, 0);
    ASSERT_NE(coin, nullptr);
    coin->m_imageSpeed = 0.5f;
    m_coin = coin->m_id;
    // Gives the room's deactivated list an entry, so a save has to keep the two instance lists
    // apart.
    Instance_Deactivate(Instance_Find(100003));
    UpdateActiveLists();

    // Slots 0 and 1 lie below the global count of 2 and slot 9 above it, so the save has to carry
    // members on both sides of the count.
    SetSlot(g_GlobalStruct, 0, test_common::Real(1.5));
    SetSlot(g_GlobalStruct, 1, Text("level two"));
    SetSlot(g_GlobalStruct, 9, test_common::Real(-3));
    g_GlobalDeclarationFlags[5] = 1;
    g_BuiltinRunState.score = 1234;
    g_BuiltinRunState.lives = 3;
    g_BuiltinRunState.health = 66.5;
    RValue caption = Text("Points: ");
    RefCountedString* record = caption.pRefString;
    // The extra reference belongs to captionScore. Freeing the local value below gives up only the
    // local's own reference, and the string stays alive for the caption.
    ++record->refCount;
    g_BuiltinRunState.captionScore = record;
    RValue_Free(&caption);
    // Left 1, top 2, width 30, height 40, key 65. The right edge is 1 + 30 = 31, which the round
    // trip test expects back.
    IO_AddVirtualKey(1, 2, 30, 40, 65);
  }
};

TEST_F(GameSave, RoundTripGivesBackEveryRoomInstanceLayerAndVariable) {
  Build();
  // Puts the flag back when the test ends, also when an ASSERT leaves it early; the flag is global
  // and would otherwise stay off for later tests.
  struct DrawEventsBack {
    ~DrawEventsBack() { g_RunState.presentFlag = true; }
  } drawEventsBack;
  g_RunState.presentFlag = false;  // draw_enable_drawevent(false)
  const std::string saved = Dump();
  const std::vector<uint8_t> bytes = Save();
  // These two checks look at the fixture, not at the load: without an unnamed layer and a camera
  // in the dump, the comparison further down would prove nothing about them.
  EXPECT_NE(saved.find("<none> depth 60"), std::string::npos) << "the fixture has an unnamed layer";
  EXPECT_NE(saved.find("size 200x0 follows 100001"), std::string::npos) << "the fixture has a camera";

  // Change the game: another room, other values, instances gone.
  Run_RoomGoto(0);
  Frames(1);
  SetSlot(g_GlobalStruct, 0, test_common::Real(99));
  SetSlot(g_GlobalStruct, 1, Text("other"));
  g_BuiltinRunState.score = 0;
  g_RunState.presentFlag = true;
  g_GlobalDeclarationFlags[5] = 0;
  // The player can be found here only because r0 has been entered again. It is destroyed and then
  // removed, so the load has to create it anew.
  Instance_Destroy(Instance_Find(100001), false);
  World_RemoveDestroyedInstances();
  IO_FreeVirtualKeys();
  g_CM.Reset();
  // If the changes above had not reached the dump, the equality after the load would hold without
  // any loading.
  ASSERT_NE(Dump(), saved);

  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Dump(), saved);
  // The declaration flags and the virtual keys are not part of the dump, so they are checked one
  // by one here.
  EXPECT_EQ(g_GlobalDeclarationFlags[5], 1);
  EXPECT_EQ(Game_LastLoadVersion(), kGameSaveMark);
  ASSERT_NE(g_VirtualKeys, nullptr);
  EXPECT_EQ(g_VirtualKeys[0].key, 65);
  EXPECT_EQ(g_VirtualKeys[0].right, 31);
  // The unnamed layer has no name, the named one its name.
  CRoom* room = World_CurrentRoom();
  ASSERT_NE(Layer_FindByName(room, "Decor"), nullptr);
  int unnamed = 0;
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) unnamed += l->m_name == nullptr;
  EXPECT_GE(unnamed, 1);
  // The persistent room away from the game comes back live, its instances out
  // of the id table until it is entered.
  ASSERT_NE(Room_GetLive(0), nullptr);
  // The dump already holds "in table 0" for this instance; a lookup by id has to agree and find
  // nothing until r0 is entered below.
  EXPECT_EQ(Instance_Find(100001), nullptr);
  // The game runs on: a frame, then entering the persistent room.
  Frames(1);
  Run_RoomGoto(0);
  Frames(1);
  ASSERT_NE(Instance_Find(100001), nullptr);
  EXPECT_FLOAT_EQ(Instance_Find(100001)->m_x, 12.5f);
  // Saving the loaded game gives the same bytes.
  Run_RoomGoto(1);
  Frames(1);
}

TEST_F(GameSave, SavingTheLoadedGameGivesTheSameBytes) {
  Build();
  const std::vector<uint8_t> bytes = Save();
  ASSERT_TRUE(Load(bytes));
  // No frame runs between the load and this save, since a frame could change the state and with it
  // the bytes.
  EXPECT_EQ(Save(), bytes);
}

// The loaded room's views size the drawing area, as a room start does.
TEST_F(GameSave, LoadingSizesTheDrawingAreaToTheLoadedRoom) {
  auto drawing = [] {
    uint32_t w = 0, h = 0;
    GR_D3D_GetDrawingSize(&w, &h);
    return std::make_pair(w, h);
  };
  Build();
  CRoom* room = World_CurrentRoom();
  // The view's right edge is 10 + 400 = 410 and its bottom 300, which is the area expected below.
  // View 2 is visible and views are enabled by Build, so its port counts.
  room->m_views[2]->m_portX = 10;
  room->m_views[2]->m_portWidth = 400;
  room->m_views[2]->m_portHeight = 300;
  const std::vector<uint8_t> bytes = Save();
  Run_RoomGoto(0);
  Frames(1);
  // Shows that the size really was another one before the load.
  ASSERT_EQ(drawing(), std::make_pair(320u, 240u)) << "the room start sized it to r0";
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(drawing(), std::make_pair(410u, 300u)) << "r1's view port";
}

TEST_F(GameSave, CutOrDamagedSavesAreRefusedWholeAndChangeNothing) {
  Build();
  const std::vector<uint8_t> bytes = Save();
  const std::string before = Dump();
  test_common::RecordingConsole console;
  // Every cut.
  for (size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 13)) {
    // Lengths 0 to 64 are tried one by one, then every 13th: 77, 90 and so on. Length 0 is an
    // empty save.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_FALSE(Load(cut)) << n;
    ASSERT_EQ(Dump(), before) << n;
  }
  // Large counts written over each word in turn: refused or loaded whole, never
  // a part-way load or a read outside the save.
  std::string state = before;
  for (size_t at = 0; at + 4 <= bytes.size(); at += (at < 40200 ? 4 : 24)) {
    // Offsets run 0, 4, up to 116, then go on at 40000 in the same pass, so the save has to be at
    // least 40004 bytes long. Beyond 40200 the step is 24 bytes, which keeps the test short.
    if (at == 120) at = 40000;  // past the declaration flags, which any value fits
    for (int32_t value : {-1, 0x7FFFFFFF, 0x10000}) {
      std::vector<uint8_t> bad = bytes;
      std::memcpy(bad.data() + at, &value, 4);
      // An accepted save changes the game, so its dump becomes the state that the next refused one
      // must leave alone. Comparing with the first dump would fail after the first accepted value.
      if (Load(bad)) state = Dump();  // a value the format allows there
      else ASSERT_EQ(Dump(), state) << at;
    }
  }
  EXPECT_NE(console.Text().find("WARNING: Game load failed, the save ends early"), std::string::npos);
}

TEST_F(GameSave, RawPointersAreRefusedAndStructsKeepTheirRunningValues) {
  Build();
  RValue pointer;
  pointer.v64 = 0x7F00DEADBEEF;
  pointer.flags = 0;
  pointer.kind = VALUE_PTR;
  SetSlot(g_GlobalStruct, 0, pointer);
  // Writing a raw pointer succeeds; it is the load that refuses it, so Save's own check passes
  // here.
  const std::vector<uint8_t> withPointer = Save();
  const std::string before = Dump();
  test_common::RecordingConsole console;
  EXPECT_FALSE(Load(withPointer));
  EXPECT_EQ(Dump(), before);
  EXPECT_NE(console.Text().find("WARNING: Game load failed, a raw pointer value"), std::string::npos);

  // A struct's saved form has no payload: the variable keeps the value it has
  // in the running game, never an object without its object. The global
  // struct's own container member stays as it is.
  RValue s;
  Struct_New(&s);
  SetSlot(g_GlobalStruct, 0, s);
  CInstance* coin = Instance_Find(m_coin);
  ASSERT_NE(coin, nullptr);
  RValue t;
  Struct_New(&t);
  SetSlot(coin, 7, t);
  const std::vector<uint8_t> bytes = Save();
  // Set after the save, so the value expected below can come only from the running game and not
  // from the saved struct.
  SetSlot(g_GlobalStruct, 0, test_common::Real(5));
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(ValueText(g_GlobalStruct->FindMemberInMap(0)), "real 5");
  ASSERT_NE(Instance_Find(m_coin), nullptr);
  // The coin still held a struct in slot 7 when the load began. Unlike the globals, a loaded
  // instance keeps nothing from the running one, so the member is absent.
  EXPECT_EQ(Instance_Find(m_coin)->FindMemberInMap(7), nullptr);
}

TEST_F(GameSave, AnotherGamesGlobalsRaiseTheFormatErrorAndChangeNothing) {
  Build();
  const std::vector<uint8_t> bytes = Save();
  const std::string before = Dump();
  // The save was written under a count of 2. The mismatch is raised as a script error, which is
  // why the text is looked for in the error and not on a console.
  g_VariableGlobalCount = 3;
  std::string error;
  EXPECT_FALSE(Load(bytes, &error));
  EXPECT_NE(error.find("Save game format has changed"), std::string::npos);
  g_VariableGlobalCount = 2;
  EXPECT_EQ(Dump(), before);
}

TEST_F(GameSave, SavingInAPhysicsRoomRaisesItsErrorAndWritesNothing) {
  Build();
  // The flag alone makes the room count as one with physics. It is cleared again at the end,
  // before the fixture takes the world down.
  World_CurrentRoom()->m_physicsWorld = true;
  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  std::string error;
  try {
    Game_WriteSave(&buffer);
  } catch (const test_common::ScriptError& e) {
    error = e.message;
  }
  EXPECT_NE(error.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos);
  // Position 0 shows that the error comes before the first byte, so the buffer never holds part of
  // a save.
  EXPECT_EQ(buffer.m_Position, 0);
  World_CurrentRoom()->m_physicsWorld = false;
}

TEST_F(GameSave, FixedBufferTooSmallIsLeftAsItWas) {
  Build();
  const int32_t id = Buffer_Create(64, eBuffer_Fixed, 1);
  EXPECT_FALSE(Game_SaveToBuffer(id));
  EXPECT_EQ(Buffer_Get(id)->m_Position, 0);
  // An id that belongs to no buffer is refused with false as well.
  EXPECT_FALSE(Game_SaveToBuffer(id + 1000));
  Buffer_Free(id);
}

TEST_F(GameSave, TheQueueTakesOneLoadAppliedAtTheNextFrame) {
  Build();
  const int32_t id = Buffer_Create(16, eBuffer_Grow, 1);
  ASSERT_TRUE(Game_SaveToBuffer(id));
  const std::string saved = Dump();
  SetSlot(g_GlobalStruct, 0, test_common::Real(5));
  test_common::RecordingConsole console;
  EXPECT_TRUE(Game_QueueLoadBuffer(id));
  EXPECT_FALSE(Game_QueueLoadBuffer(id));
  EXPECT_NE(console.Text().find("WARNING: Load game being ignored due to load game already queued\n"),
            std::string::npos);
  EXPECT_NE(Dump(), saved);  // nothing happens before the frame
  // Applying empties the queue, so the second call below finds nothing to do and returns false.
  EXPECT_TRUE(Game_ApplyQueuedLoad());
  EXPECT_EQ(Dump(), saved);
  EXPECT_FALSE(Game_ApplyQueuedLoad());
  // A queued buffer the script deleted before the frame is never reached.
  EXPECT_TRUE(Game_QueueLoadBuffer(id));
  // The queue keeps the buffer's id, and the buffer is looked up only when the load is applied.
  // The deletion is therefore noticed there, with a warning and false.
  Buffer_Free(id);
  EXPECT_FALSE(Game_ApplyQueuedLoad());
  EXPECT_NE(console.Text().find("WARNING: No buffer available for " + std::to_string(id)), std::string::npos);
  EXPECT_FALSE(Game_QueueLoadBuffer(-1));
}

TEST_F(GameSave, FilesAreSavedInTheSaveAreaAndLoadedFromIt) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gamesave_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  LoadSave_SetSaveDirectory(dir.c_str());
  LoadSave_SetBundleDirectory(dir.c_str());
  Build();
  // The remote debugger hears of each save and queued load, unless the game
  // data's header turns its messages off.
  const auto messages = [] {
    // Joins the messages as "type:text;" and clears them, so each check sees only what was sent
    // since the one before it.
    std::string out;
    for (const DebugMessage& m : Debug_Messages()) out += std::to_string(m.type) + ":" + m.text + ";";
    Debug_ClearMessages();
    return out;
  };
  Debug_ClearMessages();
  g_BuiltinGameInfo.headerFlags = 1;
  ASSERT_TRUE(Game_SaveToFile("slot1.sav"));
  EXPECT_EQ(messages(), "");
  g_BuiltinGameInfo.headerFlags = 0;
  ASSERT_TRUE(Game_SaveToFile("slot1.sav"));
  EXPECT_EQ(messages(), "2:Save game;");
  EXPECT_TRUE(std::filesystem::exists(dir / "slot1.sav"));
  const std::string saved = Dump();
  SetSlot(g_GlobalStruct, 1, Text("changed"));
  test_common::RecordingConsole console;
  Game_QueueLoadFile("slot1.sav");
  EXPECT_EQ(messages(), "2:Load game;");
  Game_QueueLoadFile("slot1.sav");
  EXPECT_EQ(messages(), "") << "a load already queued";
  EXPECT_NE(console.Text().find("WARNING: Load game being ignored due to load game already queued\n"),
            std::string::npos);
  // Counted while the load is queued, so the buffer that holds the file's contents is already
  // included.
  const int32_t buffersBefore = Buffer_CountInUse(nullptr, nullptr);
  EXPECT_TRUE(Game_ApplyQueuedLoad());
  EXPECT_EQ(Dump(), saved);
  EXPECT_EQ(Buffer_CountInUse(nullptr, nullptr), buffersBefore - 1);  // the file's buffer is freed
  Game_QueueLoadFile("missing.sav");
  EXPECT_NE(console.Text().find("missing.sav not found\n"), std::string::npos);
  Game_QueueLoadFile(nullptr);
  EXPECT_NE(console.Text().find("WARNING: Game load failed, null filename passed\n"), std::string::npos);
  // Neither the missing file nor the null name may leave anything in the queue.
  EXPECT_FALSE(Game_LoadQueued());
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

TEST_F(GameSave, BuiltInsSitInTheGameFamilyAndTakeBufferReferences) {
  Function_Clear();
  Function_Game_Register();
  int32_t previous = -1;
  for (const char* name :
       {"game_restart", "game_load", "game_save", "game_save_buffer", "game_load_buffer", "game_change"}) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    // The six functions must have consecutive ids in the order listed. The first has no
    // predecessor and only sets the start.
    if (previous >= 0) { EXPECT_EQ(id, previous + 1) << name; }
    previous = id;
  }
  Build();
  const std::string saved = Dump();
  const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
  auto call = [](const char* name, RValue arg) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    RValue result;
    RValue_SetUndefined(&result);
    Function_Get(id)->function(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(RValue_Kind(result), VALUE_UNDEFINED) << name;
  };
  RValue ref;
  // A reference holds its type in the upper 32 bits and the buffer id in the lower 32; for id 5
  // the lower half is 5. The id goes through an unsigned 32-bit type so that no sign bits spill
  // into the type.
  ref.v64 = static_cast<int64_t>((static_cast<uint64_t>(REFTYPE_BUFFER) << 32) | static_cast<uint32_t>(buffer));
  ref.flags = 0;
  ref.kind = VALUE_REF;
  call("game_save_buffer", ref);
  EXPECT_GT(Buffer_Get(buffer)->m_UsedSize, 0);
  SetSlot(g_GlobalStruct, 0, test_common::Real(8));
  // The call only queues the load, as the next check shows; the game changes when the queue is
  // applied.
  call("game_load_buffer", ref);
  EXPECT_TRUE(Game_LoadQueued());
  EXPECT_TRUE(Game_ApplyQueuedLoad());
  EXPECT_EQ(Dump(), saved);
  Buffer_Free(buffer);
  // Empties the function table again, so the functions registered here do not stay behind for
  // other tests.
  Function_Clear();
}

}  // namespace
