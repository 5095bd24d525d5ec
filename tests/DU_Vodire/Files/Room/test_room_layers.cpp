// Layers and elements: pools and ids, the room's depth-ordered layer list,
// instances on layers, layers read from room data and copied into live rooms,
// tile data, and elements starting and stopping with their room.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "tests/DU_Vodire/Files/Room/room_test_util.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"

using namespace roomtest;
using test_common::RecordingConsole;
using zrpack::RoomLayerDesc;
using zrpack::RoomDesc;

namespace {

CLayerSpriteElement* NewSprite(const char* name) {
  auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
  e->m_name = name;
  return e;
}

TEST(LayerRecords, FreshElementsHoldTheirDefaults) {
  auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
  EXPECT_EQ(s->m_kind, kLayerElementSprite);
  EXPECT_EQ(s->m_id, -1);
  EXPECT_EQ(s->m_blend, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(s->m_alpha, 1.0f);
  EXPECT_FLOAT_EQ(s->m_xscale, 1.0f);
  EXPECT_FLOAT_EQ(s->m_playheadDir, 1.0f);
  auto* t = static_cast<CLayerTextElement*>(Layer_NewElement(kLayerElementText));
  EXPECT_FLOAT_EQ(t->m_frameWidth, -1.0f);
  EXPECT_FLOAT_EQ(t->m_frameHeight, -1.0f);
  EXPECT_EQ(t->m_blend, 0x00FFFFFFu);
  auto* m = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
  EXPECT_EQ(m->m_mask, 0x7FFFFFFFu);
  EXPECT_EQ(m->m_tileset, -1);
  auto* p = static_cast<CLayerParticleElement*>(Layer_NewElement(kLayerElementParticle));
  EXPECT_EQ(p->m_blend, 0x00FFFFFFu);
  CLayer* l = Layer_NewLayer();
  EXPECT_EQ(l->m_space, kLayerSpaceWorld);
  EXPECT_TRUE(l->m_visible);
  EXPECT_EQ(RValue_Kind(l->m_beginScript), VALUE_REAL);
  EXPECT_EQ(l->m_beginScript.val, -1.0);
  EXPECT_EQ(RValue_Kind(l->m_effect), VALUE_UNDEFINED);
  EXPECT_EQ(Layer_NewElement(10), nullptr);
  for (CLayerElement* e : {static_cast<CLayerElement*>(s), static_cast<CLayerElement*>(t),
                           static_cast<CLayerElement*>(m), static_cast<CLayerElement*>(p)}) {
    Layer_FreeElement(e);
  }
  Layer_Free(l, true);
}

TEST(LayerRecords, AnEmptyPoolGrowsByDoublingBatches) {
  Layer_InitPools();
  std::vector<CLayer*> taken;
  const LayerPoolStats start = Layer_PoolStats(0);
  for (int32_t i = 0; i < start.free; ++i) taken.push_back(Layer_NewLayer());
  EXPECT_EQ(Layer_PoolStats(0).free, 0);
  const int32_t batch = Layer_PoolStats(0).nextBatch;
  taken.push_back(Layer_NewLayer());
  EXPECT_EQ(Layer_PoolStats(0).allocated, start.allocated + batch);
  EXPECT_EQ(Layer_PoolStats(0).nextBatch, batch * 2);
  EXPECT_EQ(Layer_PoolStats(0).free, batch - 1);
  for (CLayer* l : taken) Layer_Free(l, true);
  EXPECT_EQ(Layer_PoolStats(0).free, start.allocated + batch);
}

TEST(LayerRecords, SpaceComesFromTheName) {
  struct Case {
    const char* name;
    int32_t space;
  } cases[] = {{nullptr, 1}, {"Instances", 1}, {"hud_gui_layer", 2}, {"a_gui_gui_layer", 4}, {"GUI_LAYER", 1}};
  for (const Case& c : cases) EXPECT_EQ(Layer_SpaceFromName(c.name), c.space) << (c.name ? c.name : "null");
}

// --- the layer list ------------------------------------------------------------------------

struct LayerListTest : ::testing::Test {
  void SetUp() override { Layer_ResetIdsForTest(); }
  Instances inst;  // outlives the room, whose elements are bound to its instances
  CRoom room;
};

TEST_F(LayerListTest, LayersOfEqualDepthStayInCreationOrder) {
  CLayer* a = Layer_Create(&room, 100, "a");
  CLayer* b = Layer_Create(&room, 100, "b");
  Layer_Create(&room, 50, "c");
  CLayer* d = Layer_Create(&room, 100, "d");
  EXPECT_EQ(Layers(&room), "3@50 1@100 2@100 4@100");
  EXPECT_EQ(room.m_layersLast, d);  // drawn first (the deepest, drawn from the tail)
  EXPECT_EQ(Layer_FindByName(&room, "B"), b);
  EXPECT_EQ(Layer_FindById(&room, 1), a);
  EXPECT_EQ(Layer_FindAtDepth(&room, 100, false), a);
  EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), nullptr);
  EXPECT_EQ(room.m_layerCount, 4);
}

TEST_F(LayerListTest, ChangingDepthGoesInFrontWhenSmallerAndBehindWhenGreater) {
  Layer_Create(&room, 100, "a");
  Layer_Create(&room, 100, "b");
  CLayer* c = Layer_Create(&room, 300, "c");
  CLayer* d = Layer_Create(&room, 50, "d");
  Layer_ChangeDepth(&room, c, 100, false);
  EXPECT_EQ(Layers(&room), "4@50 3@100 1@100 2@100");
  Layer_ChangeDepth(&room, d, 100, false);
  EXPECT_EQ(Layers(&room), "3@100 1@100 2@100 4@100");
}

TEST_F(LayerListTest, RunTimeLayerIdsFollowTheHighestDataId) {
  Layer_SetMaxDataId(57);
  Layer_SetMaxDataId(12);
  EXPECT_EQ(Layer_Create(&room, 0, nullptr)->m_id, 58);
  EXPECT_EQ(Layer_CreateAutoAtDepth(&room, 0)->m_id, 59);
}

TEST_F(LayerListTest, InstancesGoToAutoLayersOfTheirTruncatedDepth) {
  CLayer* named = Layer_Create(&room, 15, "named");
  CInstance* a = inst.Make(100001, 15.9f);
  Layer_AddInstance(&room, a);
  ASSERT_TRUE(a->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
  CLayer* layer = Layer_FindById(&room, a->m_layer);
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer, named);
  EXPECT_TRUE(layer->m_autoCreated);
  EXPECT_EQ(layer->m_depth, 15);
  EXPECT_FLOAT_EQ(a->m_depth, 15.0f);
  EXPECT_EQ(Layer_GetInstanceLayerId(&room, 100001), layer->m_id);
  // A second instance of the same depth shares the auto layer.
  CInstance* b = inst.Make(100002, 15.2f);
  Layer_AddInstance(&room, b);
  EXPECT_EQ(b->m_layer, layer->m_id);
  // Adding one twice is reported and changes nothing.
  RecordingConsole console;
  b->SetFlag(LAYER_INSTANCE_FLAG_ON_LAYER, false);
  Layer_AddInstanceToLayer(&room, named, b);
  EXPECT_NE(console.Text().find("Attempting to add instance 100002 multiple times to a layer"), std::string::npos);
  b->SetFlag(LAYER_INSTANCE_FLAG_ON_LAYER, true);
  EXPECT_EQ(named->m_elementCount, 0);
  // The last instance leaving an auto layer deletes it; a created layer stays.
  Layer_RemoveInstance(&room, a);
  EXPECT_FALSE(a->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
  EXPECT_EQ(a->m_layer, -1);
  const int32_t autoId = layer->m_id;
  Layer_RemoveInstance(&room, b);
  EXPECT_EQ(Layer_FindById(&room, autoId), nullptr);
  Layer_AddInstanceToLayer(&room, named, a);
  Layer_RemoveInstance(&room, a);
  EXPECT_EQ(Layer_FindById(&room, named->m_id), named);
}

TEST_F(LayerListTest, InstanceElementsOfAGuiLayerMarkTheirInstances) {
  CLayer* gui = Layer_Create(&room, 0, "x");
  gui->m_space = kLayerSpaceGUI;
  CInstance* a = inst.Make(100001);
  Layer_AddInstanceToLayer(&room, gui, a);
  EXPECT_TRUE(a->HasFlag(LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE));
  EXPECT_TRUE(a->HasFlag(LAYER_INSTANCE_FLAG_GUI_SPACE));
  Layer_RemoveInstance(&room, a);
  EXPECT_FALSE(a->HasFlag(LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE | LAYER_INSTANCE_FLAG_GUI_SPACE));
}

TEST_F(LayerListTest, DepthChangesMoveTheLayerOrTheInstance) {
  CInstance* a = inst.Make(100001, 10.0f);
  Layer_AddInstance(&room, a);
  const int32_t own = a->m_layer;
  // Within 20 of its auto layer, alone on it: the layer itself moves.
  a->m_depth = 25.0f;
  Layer_UpdateInstanceDepth(&room, a);
  EXPECT_EQ(a->m_layer, own);
  EXPECT_EQ(Layer_FindById(&room, own)->m_depth, 25);
  // Further away: the instance moves to another layer and the emptied one goes.
  a->m_depth = 60.0f;
  Layer_UpdateInstanceDepth(&room, a);
  EXPECT_NE(a->m_layer, own);
  EXPECT_EQ(Layer_FindById(&room, own), nullptr);
  EXPECT_EQ(Layer_FindById(&room, a->m_layer)->m_depth, 60);
  // Moving next to an existing auto layer of the new depth merges into it.
  CInstance* b = inst.Make(100002, 70.0f);
  Layer_AddInstance(&room, b);
  const int32_t bLayer = b->m_layer;
  a->m_depth = 70.0f;
  Layer_UpdateInstanceDepth(&room, a);
  EXPECT_EQ(a->m_layer, bLayer);
  EXPECT_EQ(Layer_FindById(&room, bLayer)->m_elementCount, 2);
  EXPECT_EQ(room.m_layerCount, 1);
}

// An instance without an automatic layer of its depth gets one where a layer
// made for that depth goes: behind every layer no deeper, in front of the rest.
TEST_F(LayerListTest, AnInstanceWithoutAnAutoLayerOfItsDepthGetsOneWhereAMadeOneGoes) {
  auto preset = [](CRoom* r) {
    Layer_ResetIdsForTest();
    Layer_Create(r, 50, "named50");
    Layer_CreateAutoAtDepth(r, 100);
    Layer_Create(r, 100, "named100");
    Layer_Create(r, 150, "named150");
  };
  for (const float depth : {-10.0f, 50.0f, 75.9f, 100.0f, 120.0f, 150.0f, 400.0f}) {
    Instances made;
    CRoom withInstance, byHand;
    preset(&withInstance);
    CInstance* i = made.Make(100001, depth);
    Layer_AddInstance(&withInstance, i);
    preset(&byHand);  // the ids start again
    const int32_t d = static_cast<int32_t>(depth);
    CLayer* expected = Layer_FindAtDepth(&byHand, d, true);
    if (expected == nullptr) expected = Layer_CreateAutoAtDepth(&byHand, d);
    EXPECT_EQ(Layers(&withInstance), Layers(&byHand)) << depth;
    EXPECT_EQ(i->m_layer, expected->m_id) << depth;
    EXPECT_EQ(Layer_FindAtDepth(&withInstance, d, true), Layer_FindById(&withInstance, i->m_layer)) << depth;
    Layer_ClearRoom(&withInstance);
    Layer_ClearRoom(&byHand);
  }
}

// An instance whose depth takes it to another layer leaves the layers, the
// element ids and the room's look-ups as its removal and a new addition would.
// Gives the instance a new depth and moves it the way a depth write does
// (byDepth), or by taking it off its layer and adding it again.
void MoveToDepth(CRoom* room, CInstance* i, float depth, bool byDepth) {
  i->m_depth = depth;
  if (byDepth) {
    Layer_UpdateInstanceDepth(room, i);
  } else {
    Layer_RemoveInstance(room, i);
    Layer_AddInstance(room, i);
  }
}

TEST_F(LayerListTest, AnInstanceMovedByDepthIsLeftAsARemovalAndANewAdditionWouldLeaveIt) {
  struct Move {
    int32_t id;
    float depth;
  };
  // Shared layer left behind, joining a layer, a deactivated one (to the tail)
  // emptying its layer, one alone but too far for its layer to move, and on.
  const Move moves[] = {{100001, 60.0f}, {100002, 60.0f}, {100003, 60.0f}, {100004, 10.0f},
                        {100001, 200.0f}, {100004, 60.0f}, {100002, -5.0f}};
  auto elementOf = [](CRoom* room, int32_t id) {
    void** found = room->m_instanceMap.Find(id);
    return found != nullptr ? static_cast<CLayerElement*>(*found)->m_id : -1;
  };
  auto run = [&](bool byDepth) {
    Layer_ResetIdsForTest();
    Instances made;
    CRoom live;
    const float start[] = {10.0f, 10.0f, 10.0f, 70.0f};
    for (int32_t k = 0; k < 4; ++k) {
      CInstance* i = made.Make(100001 + k, start[k]);
      if (k == 2) i->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED | LAYER_INSTANCE_FLAG_IN_DEACTIVATED_LIST;
      Layer_AddInstance(&live, i);
    }
    std::string trace;
    for (const Move& m : moves) {
      CInstance* i = made.byId.at(m.id);
      const int32_t before = elementOf(&live, m.id);
      MoveToDepth(&live, i, m.depth, byDepth);
      const int32_t after = elementOf(&live, m.id);
      trace += Layers(&live) + " |";
      for (const CLayer* l = live.m_layersFirst; l != nullptr; l = l->m_next) {
        trace += " [" + Order(l) + "]";
        for (const CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next)
          trace += " #" + std::to_string(e->m_id) + (e->m_started ? "s" : "") + (e->m_layer == l ? "" : "!");
      }
      CLayer* found = nullptr;
      const CLayerElement* e = Layer_FindElement(&live, after, &found);
      trace += " | " + std::to_string(before) + "->" + std::to_string(after) +
               (Layer_FindElement(&live, before, nullptr) == nullptr ? " old gone" : " old kept") +
               (e != nullptr && found != nullptr && found->m_id == i->m_layer ? " found" : " lost") + " depth " +
               std::to_string(i->m_depth) + " flags " + std::to_string(i->m_instanceFlags) + "\n";
    }
    Layer_ClearRoom(&live);
    return trace;
  };
  const std::string moved = run(true);
  EXPECT_EQ(moved, run(false));
  EXPECT_EQ(moved.find(" lost"), std::string::npos) << moved;
  EXPECT_EQ(moved.find(" old kept"), std::string::npos) << moved;
}

// A move's walk for the automatic layer of the new depth starts where the
// instance was, forward or back, from its layer or (when that one goes) the one
// ahead of it: it finds what a new addition's walk from the front finds, past
// created layers of equal depth and to the first of two automatic ones.
TEST_F(LayerListTest, AnInstanceMovedByDepthFindsTheLayerAnAdditionWould) {
  struct Case {
    float from;
    bool shared;  // another instance stays on the layer it leaves
    float to;
  };
  const Case cases[] = {
      {50, false, 250},  {50, false, 200}, {50, true, 200},   {250, false, 100}, {250, false, 150},
      {250, true, -50},  {-50, false, -100}, {350, false, 500}, {350, true, 200},  {50, false, 0},
      {350, false, 100}, {-50, true, 300},
  };
  auto run = [](const Case& c, bool byDepth) {
    Layer_ResetIdsForTest();
    Instances made;
    CRoom live;
    Layer_Create(&live, 0, "front");
    Layer_CreateAutoAtDepth(&live, 100);
    Layer_Create(&live, 100, "named100");
    Layer_Create(&live, 150, "named150");
    Layer_CreateAutoAtDepth(&live, 200);
    // A second automatic layer moved in front of the first at 200: the one
    // looked up last at that depth is no longer the answer.
    Layer_ChangeDepth(&live, Layer_CreateAutoAtDepth(&live, 400), 200, false);
    Layer_Create(&live, 300, "back");
    if (c.shared) Layer_AddInstance(&live, made.Make(100002, c.from));
    CInstance* i = made.Make(100001, c.from);
    Layer_AddInstance(&live, i);
    MoveToDepth(&live, i, c.to, byDepth);
    const std::string out = Layers(&live) + " | on " + std::to_string(i->m_layer);
    Layer_ClearRoom(&live);
    return out;
  };
  for (const Case& c : cases) EXPECT_EQ(run(c, true), run(c, false)) << c.from << " " << c.shared << " " << c.to;
}

TEST_F(LayerListTest, LookupsOfAutoLayersByDepthSeeEveryChangeToTheLayers) {
  // Each lookup follows one that found (or made) a layer at the same depth, so
  // any memory of that answer must not outlive the change made in between.
  CInstance* a = inst.Make(100001, 100.0f);
  Layer_AddInstance(&room, a);
  CLayer* first = Layer_FindAtDepth(&room, 100, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_id, a->m_layer);
  // Emptied and dropped: none at that depth, and a new one has a new id.
  Layer_RemoveInstance(&room, a);
  EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), nullptr);
  // The dropped record taken again for another depth is no answer for the old one.
  CLayer* reused = Layer_CreateAutoAtDepth(&room, 200);
  EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), nullptr);
  EXPECT_EQ(Layer_FindAtDepth(&room, 200, true), reused);
  // Moved to another depth: found there, not at the old one.
  Layer_ChangeDepth(&room, reused, 150, false);
  EXPECT_EQ(Layer_FindAtDepth(&room, 200, true), nullptr);
  EXPECT_EQ(Layer_FindAtDepth(&room, 150, true), reused);
  // A second auto layer moved up to that depth lands in front: it is the first.
  CLayer* deeper = Layer_CreateAutoAtDepth(&room, 400);
  Layer_ChangeDepth(&room, deeper, 150, false);
  EXPECT_EQ(Layers(&room), std::to_string(deeper->m_id) + "@150a " + std::to_string(reused->m_id) + "@150a");
  EXPECT_EQ(Layer_FindAtDepth(&room, 150, true), deeper);
  // A created (not automatic) layer in front changes nothing for auto lookups.
  CLayer* named = Layer_Create(&room, 150, "named");
  Layer_ChangeDepth(&room, named, 120, false);
  Layer_ChangeDepth(&room, named, 150, false);
  EXPECT_EQ(Layer_FindAtDepth(&room, 150, true), deeper);
  // Another room's lookup of the same depth reads that room's layers.
  CRoom other;
  EXPECT_EQ(Layer_FindAtDepth(&other, 150, true), nullptr);
  CLayer* theirs = Layer_CreateAutoAtDepth(&other, 150);
  EXPECT_EQ(Layer_FindAtDepth(&other, 150, true), theirs);
  EXPECT_EQ(Layer_FindAtDepth(&room, 150, true), deeper);
  Layer_ClearRoom(&other);
  // Depths whose lookups share the memory of others still find their own layers.
  std::vector<CLayer*> made;
  for (int32_t depth = -4000; depth <= 4000; depth += 250) made.push_back(Layer_CreateAutoAtDepth(&room, depth));
  for (int round = 0; round < 2; ++round)
    for (size_t k = 0; k < made.size(); ++k)
      EXPECT_EQ(Layer_FindAtDepth(&room, -4000 + static_cast<int32_t>(k) * 250, true), made[k]) << k;
}

// The first layer of the list bearing the name, ASCII case aside: the walk the
// kept answer of Layer_FindByName must always agree with.
CLayer* FirstNamed(CRoom* room, const char* name) {
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
    if (l->m_name == nullptr || std::strlen(l->m_name) != std::strlen(name)) continue;
    bool same = true;
    for (size_t k = 0; name[k] != 0 && same; ++k)
      same = std::tolower(static_cast<unsigned char>(l->m_name[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    if (same) return l;
  }
  return nullptr;
}

TEST_F(LayerListTest, LookupsByNameSeeEveryChangeToTheLayers) {
  // Each change comes after a lookup that found what it asked (kept), and is
  // followed by that lookup and the others, each asked twice, in both rooms.
  CRoom other;
  const char* longName = "a_layer_name_longer_than_what_is_kept_of_it";
  const char* asked[] = {"back", "Back", "front", "missing", longName};
  CLayer* back = nullptr;
  CLayer* front = nullptr;
  CLayer* ahead = nullptr;
  struct Step {
    const char* what;
    const char* warm;
    std::function<void()> change;
  } steps[] = {
      {"made", "front", [&] {
         back = Layer_Create(&room, 100, "Back");
         front = Layer_Create(&room, 50, "front");
         Layer_Create(&room, 200, longName);
         Layer_Create(&other, 100, "back");
       }},
      {"a layer of the name made ahead", "back", [&] { ahead = Layer_Create(&room, 10, "BACK"); }},
      {"that layer moved behind", "back", [&] { Layer_ChangeDepth(&room, ahead, 500, false); }},
      {"that layer moved ahead again", "back", [&] { Layer_ChangeDepth(&room, ahead, 0, false); }},
      {"that layer deleted", "back", [&] { Layer_Delete(&room, ahead->m_id); }},
      {"the first deleted", "back", [&] { Layer_Delete(&room, back->m_id); }},
      {"an unnamed layer named after it is made", "front",
       [&] {
         CLayer* named = Layer_Create(&room, 20, nullptr);
         named->m_name = ZRStrDup("back");
       }},
      {"the room emptied", "back", [&] { Layer_ClearRoom(&room); }},
      {"layers made again in records let go", "front", [&] {
         Layer_Create(&room, 30, "front");
         Layer_Create(&room, 40, "back");
       }},
  };
  for (const Step& step : steps) {
    Layer_FindByName(&room, step.warm);
    step.change();
    EXPECT_EQ(Layer_FindByName(&room, step.warm), FirstNamed(&room, step.warm)) << step.what;
    for (int round = 0; round < 2; ++round)
      for (const char* name : asked)
        for (CRoom* r : {&room, &other})
          EXPECT_EQ(Layer_FindByName(r, name), FirstNamed(r, name))
              << step.what << ": " << name << (r == &room ? " in the room" : " in the other") << " round " << round;
  }
  EXPECT_NE(Layer_FindByName(&room, "FRONT"), nullptr);
  EXPECT_EQ(Layer_FindByName(nullptr, "front"), nullptr);
  EXPECT_EQ(Layer_FindByName(&room, nullptr), nullptr);
  Layer_ClearRoom(&other);
}

TEST_F(LayerListTest, OtherElementsGoAfterActiveInstancesAndBeforeDeactivatedOnes) {
  CLayer* layer = Layer_Create(&room, 0, "L");
  CInstance* a = inst.Make(100001);
  CInstance* b = inst.Make(100002);
  CInstance* c = inst.Make(100003);
  c->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED | LAYER_INSTANCE_FLAG_IN_DEACTIVATED_LIST;
  Layer_AddInstanceToLayer(&room, layer, a);
  Layer_AddInstanceToLayer(&room, layer, b);
  Layer_AddInstanceToLayer(&room, layer, c);
  const int32_t id = Layer_AddElement(&room, layer, NewSprite("spr"), false);
  EXPECT_EQ(Order(layer), "i:100002 i:100001 4:spr i:100003");
  CLayer* found = nullptr;
  EXPECT_EQ(Layer_FindElement(&room, id, &found)->m_kind, kLayerElementSprite);
  EXPECT_EQ(found, layer);
  Layer_DeleteElement(&room, id, false);
  EXPECT_EQ(Layer_FindElement(&room, id, nullptr), nullptr);
  EXPECT_EQ(Order(layer), "i:100002 i:100001 i:100003");
  // Reordering follows the activation state.
  a->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
  Layer_ReorderInstance(&room, a);
  EXPECT_EQ(Order(layer), "i:100002 i:100003 i:100001");
}

TEST_F(LayerListTest, DeletingALayerDestroysItsInstancesOnlyWhenAsked) {
  // The built-ins' deletion destroys the instances of the layer's instance
  // elements (the instances library's routine); the rooms' own keeps them.
  for (const bool destroying : {true, false}) {
    SCOPED_TRACE(destroying);
    CLayer* layer = Layer_Create(&room, 0, "L");
    CInstance* onLayer = inst.Make(destroying ? 100001 : 100002);
    CInstance* elsewhere = inst.Make(destroying ? 100003 : 100004);
    Layer_AddInstanceToLayer(&room, layer, onLayer);
    Layer_AddElement(&room, layer, NewSprite("s"), false);
    if (destroying)
      Layer_DeleteWithInstances(&room, layer->m_id);
    else
      Layer_Delete(&room, layer->m_id);
    EXPECT_EQ(onLayer->HasFlag(INSTANCE_FLAG_DESTROYED), destroying);
    EXPECT_FALSE(elsewhere->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(room.m_layerCount, 0);
    EXPECT_FALSE(onLayer->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(onLayer->m_layer, -1);
  }
}

// --- layers from room data ----------------------------------------------------------------

RoomDesc DataRoom() {
  RoomDesc r;
  r.name = "rm";
  RoomLayerDesc inst;
  inst.name = "Instances";
  inst.id = 10;
  inst.type = 2;
  inst.depth = 0;
  inst.instanceIds = {100001, 100002, 100003};
  RoomLayerDesc assets;
  assets.name = "hud_gui_layer";
  assets.id = 11;
  assets.type = 3;
  assets.depth = -10;
  zrpack::RoomSpriteDesc s;
  s.name = "first";
  s.spriteIndex = 1;
  s.frameIndex = 2.0f;
  s.colour = 0x80FFFFFF;
  assets.sprites = {s, s};
  assets.sprites[1].name = "second";
  zrpack::RoomTextDesc t;
  t.name = "label";
  t.text = "hi";
  assets.texts = {t};
  RoomLayerDesc tiles;
  tiles.name = "Tiles";
  tiles.id = 12;
  tiles.type = 4;
  tiles.depth = 100;
  tiles.tileset = 0;
  tiles.tilesWide = 4;
  tiles.tilesHigh = 4;
  for (uint32_t i = 0; i < 16; ++i) tiles.tiles.push_back(i / 4 + 1);
  RoomLayerDesc none;
  none.name = "NoTiles";
  none.id = 13;
  none.type = 4;
  none.depth = 200;
  none.tileset = -1;
  RoomLayerDesc fx;
  fx.name = "Fx";
  fx.id = 57;
  fx.type = 6;
  fx.depth = -300;
  fx.effectType = "_filter_tint";
  fx.effectProperties = {{2, "g_Tex", "bg.png"}, {1, "g_Col", "#FF00FF80"}, {1, "g_Col", "#000000FF"},
                         {0, "g_Amount", "0.5"}};
  RoomLayerDesc bg;
  bg.name = "Back";
  bg.id = 14;
  bg.type = 1;
  bg.depth = 500;
  bg.bgSprite = 3;
  bg.bgColour = 0x80112233;
  r.layers = {inst, assets, tiles, none, fx, bg};
  return r;
}

TEST(LayerData, RoomRecordLayersAreReadByDepthWithTheirElements) {
  Layer_ResetIdsForTest();
  LoadedRooms loaded({DataRoom()});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  CRoom* room = Room_Find(0);
  EXPECT_EQ(Layers(room), "57@-300 11@-10 10@0 12@100 13@200 14@500");
  CLayer* assets = Layer_FindById(room, 11);
  EXPECT_EQ(assets->m_space, kLayerSpaceViewport);
  // The record holds its elements in reverse; the copy restores the data order.
  EXPECT_EQ(Order(assets), "9:label 4:second 4:first");
  EXPECT_EQ(Order(Layer_FindById(room, 10)), "i:100003 i:100002 i:100001");
  EXPECT_EQ(Layer_FindById(room, 13)->m_elementCount, 0);  // tile set -1: no tilemap
  auto* first = static_cast<CLayerSpriteElement*>(assets->m_elementsLast);
  EXPECT_EQ(first->m_spriteIndex, 1);
  EXPECT_FLOAT_EQ(first->m_imageIndex, 2.0f);
  EXPECT_FLOAT_EQ(first->m_playhead, 2.0f);
  EXPECT_EQ(first->m_blend, 0xFFFFFFu);
  EXPECT_NEAR(first->m_alpha, 128.0f / 255.0f, 1e-6);
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_FindById(room, 14)->m_elementsFirst);
  ASSERT_NE(bg->m_settings, nullptr);
  EXPECT_STREQ(bg->m_name, "Back");
  EXPECT_EQ(bg->m_settings->spriteIndex, 3);
  EXPECT_EQ(bg->m_settings->blend, 0x112233u);
  EXPECT_FLOAT_EQ(bg->m_settings->xscale, 1.0f);

  const LayerEffectInfo* info = Layer_FindById(room, 57)->m_effectInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->type, "_filter_tint");
  EXPECT_FALSE(info->perLayer);  // an effect layer
  ASSERT_EQ(info->paramCount, 2);  // bg.png ignored; the two colours make one parameter
  EXPECT_STREQ(info->params[0].name, "g_Col");
  ASSERT_EQ(info->params[0].count, 8);
  const float* col = static_cast<const float*>(info->params[0].values);
  const float expected[4] = {0x80 / 255.0f, 1.0f, 0.0f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(col[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(col[7], 0.0f);
  EXPECT_FLOAT_EQ(static_cast<const float*>(info->params[1].values)[0], 0.5f);

  // A layer made at run time takes an id above every data id.
  EXPECT_EQ(Layer_NewLayerId(), 58);

  // The copy keeps ids and restores the data order.
  CRoom live;
  Layer_CopyRoomLayers(&live, room);
  EXPECT_EQ(Layers(&live), Layers(room));
  CLayer* copied = Layer_FindById(&live, 11);
  EXPECT_EQ(Order(copied), "4:first 4:second 9:label");
  EXPECT_EQ(Order(Layer_FindById(&live, 10)), "i:100001 i:100002 i:100003");
  const int32_t labelId = assets->m_elementsFirst->m_id;
  CLayer* in = nullptr;
  CLayerElement* label = Layer_FindElement(&live, labelId, &in);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(in, copied);
  EXPECT_EQ(label->m_kind, kLayerElementText);
  EXPECT_EQ(Layer_FindElement(room, labelId, nullptr)->m_kind, kLayerElementText);
  EXPECT_NE(Layer_FindById(&live, 57)->m_effectInfo, info);  // a deep copy
  // The tilemap's cells are expanded from the run-length data into the copy.
  auto* map = static_cast<CLayerTilemapElement*>(Layer_FindById(&live, 12)->m_elementsFirst);
  ASSERT_NE(map->m_tiles, nullptr);
  EXPECT_EQ(map->m_tiles[0], 1u);
  EXPECT_EQ(map->m_tiles[15], 4u);
  auto* dataMap = static_cast<CLayerTilemapElement*>(Layer_FindById(room, 12)->m_elementsFirst);
  EXPECT_EQ(dataMap->m_tiles, nullptr);  // the template keeps the data in place
  EXPECT_NE(dataMap->m_rle, nullptr);
}

TEST(LayerData, RunLengthTileData) {
  const uint8_t repeat[] = {0x83, 5, 0, 0, 0};
  const uint8_t literal[] = {0x02, 7, 0, 0, 0, 9, 0, 0, 0};
  uint32_t cells[4] = {};
  Tilemap_DecodeRLE(repeat, sizeof repeat, cells, 4);
  EXPECT_EQ(std::vector<uint32_t>(cells, cells + 4), (std::vector<uint32_t>{5, 5, 5, 5}));
  uint32_t two[2] = {};
  Tilemap_DecodeRLE(literal, sizeof literal, two, 2);
  EXPECT_EQ(two[0], 7u);
  EXPECT_EQ(two[1], 9u);
  // A run that overshoots writes nothing past the cells and is reported.
  RecordingConsole console;
  uint32_t three[4] = {0, 0, 0, 0xABCD};
  Tilemap_DecodeRLE(repeat, sizeof repeat, three, 3);
  EXPECT_EQ(three[3], 0xABCDu);
  EXPECT_NE(console.Text().find("size mismatch got 4 expected 3 - sz=-1"), std::string::npos) << console.Text();
}

TEST(LayerData, ResizingATilemapKeepsTheOverlap) {
  auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
  map->m_width = 4;
  map->m_height = 4;
  uint32_t* cells = Tilemap_Cells(map);
  for (uint32_t i = 0; i < 16; ++i) cells[i] = i + 1;
  Tilemap_Resize(map, 2, 6);
  EXPECT_EQ(map->m_width, 2);
  EXPECT_EQ(map->m_height, 6);
  EXPECT_EQ(std::vector<uint32_t>(map->m_tiles, map->m_tiles + 12),
            (std::vector<uint32_t>{1, 2, 5, 6, 9, 10, 13, 14, 0, 0, 0, 0}));
  Tilemap_Resize(map, 0, -3);
  EXPECT_EQ(map->m_width, 1);
  EXPECT_EQ(map->m_height, 1);
  EXPECT_EQ(map->m_tiles[0], 1u);
  Layer_FreeElement(map);
}

// --- elements in the running room -------------------------------------------------------------

TEST(LayerRunning, RoomStartBindsInstancesAndDropsElementsOfMissingOnes) {
  Layer_ResetIdsForTest();
  RoomDesc desc;
  desc.name = "rm";
  RoomLayerDesc inst;
  inst.name = "Instances";
  inst.id = 1;
  inst.type = 2;
  inst.depth = 0;
  inst.instanceIds = {100001, 100099};
  RoomLayerDesc ghost;  // an auto-like layer whose only instance never exists
  ghost.name = "Ghost";
  ghost.id = 2;
  ghost.type = 2;
  ghost.depth = 5;
  ghost.instanceIds = {100098};
  desc.layers = {inst, ghost};
  LoadedRooms loaded({desc});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  Instances instances;
  CInstance* a = instances.Make(100001);
  CInstance* loose = instances.Make(100002, 42.0f);
  CRoom live;
  Layer_CopyRoomLayers(&live, Room_Find(0));
  live.m_active.m_first = live.m_active.m_last = loose;  // an instance on no layer yet
  live.m_active.m_count = 1;
  Layer_FindById(&live, 2)->m_autoCreated = true;
  Layer_StartRoom(&live);
  EXPECT_EQ(a->m_layer, 1);
  EXPECT_TRUE(a->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
  EXPECT_EQ(Order(Layer_FindById(&live, 1)), "i:100001");
  EXPECT_EQ(Layer_FindById(&live, 2), nullptr);  // emptied auto layer deleted
  ASSERT_TRUE(loose->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
  EXPECT_EQ(Layer_FindById(&live, loose->m_layer)->m_depth, 42);
  Layer_EndRoom(&live);
  EXPECT_FALSE(a->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER));
  EXPECT_EQ(a->m_layer, -1);
  live.m_active = RoomInstanceList{};
  loose->SetFlag(LAYER_INSTANCE_FLAG_ON_LAYER, false);
}

TEST(LayerRunning, LegacyTileListsFillBlocksOfThirtyTwo) {
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, "L");
  auto* e = static_cast<CLayerOldTilemapElement*>(Layer_NewElement(kLayerElementOldTilemap));
  e->m_source = new LegacyTileSource();
  e->m_source->count = 33;
  e->m_source->tiles = static_cast<LegacyTileSource::Tile*>(MM_ALLOC_ZERO(sizeof(LegacyTileSource::Tile) * 33));
  e->m_source->tiles[32].x = 7;
  e->m_source->tiles[32].colour = 0x80FF0000;
  Layer_AddElement(&room, layer, e, true);
  ASSERT_TRUE(e->m_started);
  ASSERT_EQ(e->m_blockCount, 2);
  EXPECT_EQ(e->m_blockHead->used, 32);
  EXPECT_EQ(e->m_blockTail->used, 1);
  EXPECT_FLOAT_EQ(e->m_blockTail->tiles[0].x, 7.0f);
  EXPECT_EQ(e->m_blockTail->tiles[0].blend, 0xFF0000u);
  EXPECT_TRUE(e->m_blockTail->tiles[0].visible);
  Layer_StopElement(&room, e);
  EXPECT_EQ(e->m_blockHead, nullptr);
  EXPECT_FALSE(e->m_started);
}

TEST(LayerRunning, ScriptsAcceptNumbersAndRefuseOtherValues) {
  using namespace test_common;
  auto saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = ThrowScriptError;
  CLayer* layer = Layer_NewLayer();
  RValue five = Real(5);
  Layer_SetBeginScript(layer, &five);
  EXPECT_TRUE(Layer_HasBeginScript(layer));
  EXPECT_FALSE(Layer_HasEndScript(layer));  // -1
  RValue text;
  RValue_SetUndefined(&text);  // the copy releases what the value held first
  RValue_SetStringCopy(&text, "not a script");
  try {
    Layer_SetBeginScript(layer, &text);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message.find("layer_script_begin :: invalid script reference"), 0u) << e.message;
  }
  EXPECT_EQ(layer->m_beginScript.val, 5.0);  // the old script stays
  RValue_Free(&text);
  g_pErrorShowOrThrow = saved;
  Layer_Free(layer, true);
}

}  // namespace

namespace {

// A saved-form stream in memory: every value as a double or a text, read back
// in order; reading past the end fails.
struct MemoryIO : InstanceSaveIO {
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<bool> isText;
  size_t at = 0, number = 0, text = 0;
  bool ok = true;
  void WriteU32(uint32_t v) override { Put(v); }
  void WriteS32(int32_t v) override { Put(v); }
  void WriteF32(float v) override { Put(v); }
  void WriteF64(double v) override { Put(v); }
  void WriteU64(uint64_t v) override { Put(static_cast<double>(v)); }
  void WriteString(const char* t) override {
    texts.push_back(t ? t : "");
    isText.push_back(true);
  }
  int32_t ReadS32() override { return static_cast<int32_t>(Get()); }
  uint32_t ReadU32() override { return static_cast<uint32_t>(Get()); }
  float ReadF32() override { return static_cast<float>(Get()); }
  double ReadF64() override { return Get(); }
  uint64_t ReadU64() override { return static_cast<uint64_t>(Get()); }
  const char* ReadString() override {
    if (at >= isText.size() || !isText[at]) {
      ok = false;
      return "";
    }
    ++at;
    return texts[text++].c_str();
  }
  bool Ok() const override { return ok; }
  void Put(double v) {
    numbers.push_back(v);
    isText.push_back(false);
  }
  double Get() {
    if (at >= isText.size() || isText[at]) {
      ok = false;
      return 0.0;
    }
    ++at;
    return numbers[number++];
  }
  // Drops every value after the first n.
  void Cut(size_t n) {
    size_t t = 0, k = 0;
    for (size_t i = 0; i < n && i < isText.size(); ++i) (isText[i] ? t : k)++;
    isText.resize(n);
    texts.resize(t);
    numbers.resize(k);
  }
};

TEST(LayerSave, SavedLayerReadsBackWithoutItsSpace) {
  Layer_ResetIdsForTest();
  CRoom room;
  CLayer* layer = Layer_Create(&room, 30, "hud_gui_layer");
  layer->m_space = Layer_SpaceFromName(layer->m_name);
  layer->m_xoffset = 4.5f;
  layer->m_shader = 2;
  RValue script = test_common::Real(7);
  Layer_SetBeginScript(layer, &script);
  auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
  map->m_name = "map";
  map->m_tileset = 3;
  map->m_width = 2;
  map->m_height = 2;
  uint32_t* cells = Tilemap_Cells(map);
  for (uint32_t i = 0; i < 4; ++i) cells[i] = 10 + i;
  Layer_AddElement(&room, layer, map, false);
  auto* sprite = NewSprite("s");
  sprite->m_spriteIndex = 9;
  sprite->m_blend = 0x123456;
  Layer_AddElement(&room, layer, sprite, false);
  auto* tile = static_cast<CLayerTileElement*>(Layer_NewElement(kLayerElementTile));
  tile->m_visible = true;
  tile->m_index = 5;
  tile->m_sourceTop = 16;
  Layer_AddElement(&room, layer, tile, false);
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
  bg->m_settings = new BackgroundSettings();
  bg->m_settings->spriteIndex = 8;
  bg->m_settings->blend = 0xABCDEF;
  Layer_AddElement(&room, layer, bg, false);

  MemoryIO io;
  Layer_Serialise(layer, &io);
  CRoom other;
  CLayer* back = Layer_Deserialise(&other, &io);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Layer_FindById(&other, layer->m_id), back);
  EXPECT_STREQ(back->m_name, "hud_gui_layer");
  EXPECT_EQ(back->m_space, kLayerSpaceWorld);  // the space is not saved
  EXPECT_EQ(back->m_depth, 30);
  EXPECT_FLOAT_EQ(back->m_xoffset, 4.5f);
  EXPECT_EQ(back->m_shader, 2);
  EXPECT_TRUE(Layer_HasBeginScript(back));
  EXPECT_EQ(back->m_elementCount, 4);
  int kinds[10] = {};
  for (CLayerElement* e = back->m_elementsFirst; e != nullptr; e = e->m_next) {
    ++kinds[e->m_kind];
    EXPECT_EQ(Layer_FindElement(&other, e->m_id, nullptr), e);
    if (e->m_kind == kLayerElementTilemap) {
      auto* m = static_cast<CLayerTilemapElement*>(e);
      EXPECT_STREQ(m->m_name, "map");
      EXPECT_EQ(m->m_tileset, 3);
      ASSERT_NE(m->m_tiles, nullptr);
      EXPECT_EQ(m->m_tiles[3], 13u);
    } else if (e->m_kind == kLayerElementSprite) {
      EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->m_blend, 0x123456u);
    } else if (e->m_kind == kLayerElementTile) {
      EXPECT_EQ(static_cast<CLayerTileElement*>(e)->m_sourceTop, 16);
    } else if (e->m_kind == kLayerElementBackground) {
      EXPECT_EQ(static_cast<CLayerBackgroundElement*>(e)->m_settings->blend, 0xABCDEFu);
    }
  }
  EXPECT_EQ(kinds[kLayerElementBackground] + kinds[kLayerElementTilemap] + kinds[kLayerElementSprite] +
                kinds[kLayerElementTile],
            4);

  // A record cut anywhere is refused whole and leaves the room as it was.
  MemoryIO full;
  Layer_Serialise(layer, &full);
  for (size_t n : {size_t{0}, size_t{5}, size_t{14}, full.isText.size() - 1}) {
    MemoryIO cut = full;
    cut.Cut(n);
    CRoom empty;
    EXPECT_EQ(Layer_Deserialise(&empty, &cut), nullptr) << n;
    EXPECT_EQ(empty.m_layerCount, 0) << n;
  }
}

}  // namespace
