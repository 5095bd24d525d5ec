// The per-step upkeep of a room's layers: scrolling, background and sprite element
// animation with one wrap a step, tilemap frames, and the stop at the first
// deactivated instance.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Function/Function_LayerTile.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace layertest {
namespace {

class LayerUpkeep : public Layers {
 protected:
  void TearDown() override {
    Sprite_FreeAll();
    Layers::TearDown();
  }
  // A sprite of `frames` frames playing at `speed` (per game step when perStep).
  static int32_t AddSprite(int32_t frames, float speed, bool perStep) {
    auto* s = new CSprite();
    s->frameCount = frames;
    s->playbackSpeed = speed;
    s->playbackSpeedType = perStep ? 1 : 0;
    return Sprite_Add(s, nullptr);
  }
  static CLayer* LayerById(int32_t id) {
    for (CLayer* l = g_RunRoom->m_layersFirst; l != nullptr; l = l->m_next)
      if (l->m_id == id) return l;
    return nullptr;
  }
  template <class T>
  static T* Element(int32_t id) {
    return static_cast<T*>(Layer_FindElement(g_RunRoom, id, nullptr));
  }
};

TEST_F(LayerUpkeep, BackgroundsAnimateWithOneWrapAStep) {
  EmptyRoom();
  const int32_t four = AddSprite(4, 0.0f, false);
  const int32_t l = NewLayer(0);
  struct Case {
    int32_t speedType;
    float index, speed, fps, expected;
  } cases[] = {
      {1, 3.5f, 1.0f, 60.0f, 0.5f},   // past the end: back by one cycle
      {1, 0.0f, 9.0f, 60.0f, 5.0f},   // only one correction a step
      {1, 0.5f, -1.0f, 60.0f, 3.5f},  // below 0: forward by one cycle
      {0, 1.0f, 30.0f, 60.0f, 1.5f},  // frames per second at 60 steps a second
      {0, 1.0f, 30.0f, 0.0f, 1.0f},   // no clock rate: no advance
  };
  for (const Case& c : cases) {
    const int32_t b = static_cast<int32_t>(N("layer_background_create", {Num(l), Num(four)}));
    BackgroundSettings* s = Element<CLayerBackgroundElement>(b)->m_settings;
    ASSERT_NE(s, nullptr);
    s->speedType = c.speedType;
    s->imageIndex = c.index;
    s->imageSpeed = c.speed;
    Room_UpdateLayerElements(g_RunRoom, c.fps);
    EXPECT_NEAR(s->imageIndex, c.expected, 1e-5f) << c.speedType << " " << c.index << " " << c.speed;
    N("layer_background_destroy", {Num(b)});
  }
}

TEST_F(LayerUpkeep, SpriteElementsFollowTheSpritesPlaybackSpeed) {
  EmptyRoom();
  const int32_t perSecond = AddSprite(4, 15.0f, false);
  const int32_t perStep = AddSprite(3, 2.0f, true);
  const int32_t l = NewLayer(0);
  const int32_t a = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(perSecond)}));
  const int32_t b = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(perStep)}));
  const int32_t missing = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(99)}));
  Element<CLayerSpriteElement>(b)->m_imageSpeed = 0.5f;
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_NEAR(Element<CLayerSpriteElement>(a)->m_imageIndex, 0.25f, 1e-6f);
  EXPECT_NEAR(Element<CLayerSpriteElement>(b)->m_imageIndex, 1.0f, 1e-6f);
  EXPECT_EQ(Element<CLayerSpriteElement>(missing)->m_imageIndex, 0.0f);
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_NEAR(Element<CLayerSpriteElement>(b)->m_imageIndex, 0.0f, 1e-6f);  // 3 frames: wrapped
  Room_UpdateLayerElements(g_RunRoom, 0.0f);
  EXPECT_NEAR(Element<CLayerSpriteElement>(a)->m_imageIndex, 0.75f, 1e-6f);  // no rate: unchanged
  EXPECT_EQ(Sprite_GetFrameCount(perStep), 3);
  EXPECT_EQ(Sprite_GetFrameCount(99), 0);
}

// A skeleton sprite counts the frames of its first animation at the sprite's own
// speed (half a second at 30 frames a second: 15); one without skeleton data
// counts 1. Background and sprite elements wrap by that count.
TEST_F(LayerUpkeep, SkeletonSpritesCountTheFramesOfTheirFirstAnimation) {
  EmptyRoom();
  static const char kAtlas[] = "p.png\nsize: 4,4\nr\nbounds: 0,0,1,1\n";
  static const char kJson[] =
      "{\"bones\":[{\"name\":\"root\"}],\"slots\":[],\"skins\":[{\"name\":\"default\",\"attachments\":{}}],"
      "\"animations\":{\"spin\":{\"bones\":{\"root\":{\"rotate\":[{\"time\":0,\"value\":0},"
      "{\"time\":0.5,\"value\":90}]}}}}}";
  std::string error;
  const int32_t rig = AddSprite(4, 30.0f, false);
  CSprite* s = Sprite_Get(rig);
  s->kind = kSpriteKindSkeleton;
  s->skeleton = SkeletonSprite_FromTexts(kJson, sizeof kJson - 1, kAtlas, sizeof kAtlas - 1, {}, &error).release();
  ASSERT_NE(s->skeleton, nullptr) << error;
  const int32_t bare = AddSprite(4, 30.0f, false);
  Sprite_Get(bare)->kind = kSpriteKindSkeleton;
  EXPECT_EQ(Sprite_GetFrameCount(rig), 15);
  EXPECT_EQ(Sprite_GetFrameCount(bare), 1);

  const int32_t l = NewLayer(0);
  const int32_t b = static_cast<int32_t>(N("layer_background_create", {Num(l), Num(rig)}));
  N("layer_background_index", {Num(b), Num(16.5)});
  EXPECT_FLOAT_EQ(N("layer_background_get_index", {Num(b)}), 1.5f);
  N("layer_background_index", {Num(b), Num(-1)});
  EXPECT_FLOAT_EQ(N("layer_background_get_index", {Num(b)}), 14.0f);
  BackgroundSettings* bs = Element<CLayerBackgroundElement>(b)->m_settings;
  bs->speedType = 1;
  bs->imageSpeed = 1.5f;
  const int32_t e = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(rig)}));
  Element<CLayerSpriteElement>(e)->m_imageIndex = 14.75f;
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_FLOAT_EQ(bs->imageIndex, 0.5f);                                  // 14 + 1.5 wrapped by 15
  EXPECT_FLOAT_EQ(Element<CLayerSpriteElement>(e)->m_imageIndex, 0.25f);  // 14.75 + 30 / 60 wrapped by 15
}

TEST_F(LayerUpkeep, LayersScrollAndTilemapsAdvance) {
  zrpack::BackgroundDesc animated = TileSet(8, 8, 4);
  animated.frameCount = 4;
  animated.frameLength = 100000;  // ten frames a second
  TileSets({animated});
  EmptyRoom();
  const int32_t l = NewLayer(0);
  CLayer* layer = LayerById(l);
  ASSERT_NE(layer, nullptr);
  layer->m_hspeed = 1.5f;
  layer->m_vspeed = -2.0f;
  const int32_t map = static_cast<int32_t>(N("layer_tilemap_create", {Num(l), Num(0), Num(0), Num(0), Num(1), Num(1)}));
  for (int i = 0; i < 3; ++i) Room_UpdateLayerElements(g_RunRoom, 20.0f);
  EXPECT_FLOAT_EQ(layer->m_xoffset, 4.5f);
  EXPECT_FLOAT_EQ(layer->m_yoffset, -6.0f);
  EXPECT_NEAR(Element<CLayerTilemapElement>(map)->m_frame, 1.5f, 1e-5f);  // 10 / 20 a step
  for (int i = 0; i < 6; ++i) Room_UpdateLayerElements(g_RunRoom, 20.0f);
  EXPECT_NEAR(Element<CLayerTilemapElement>(map)->m_frame, 0.5f, 1e-4f);  // wrapped at four frames
}

// The tilemap's frame step is worked out in double precision and added as a
// float: at 30 000 microseconds a frame and 60 steps a second the float
// working would land one step below.
TEST_F(LayerUpkeep, TheTilemapFrameStepIsWorkedInDoublePrecision) {
  zrpack::BackgroundDesc animated = TileSet(8, 8, 4);
  animated.frameCount = 4;
  animated.frameLength = 30000;
  TileSets({animated});
  EmptyRoom();
  const int32_t l = NewLayer(0);
  const int32_t map = static_cast<int32_t>(N("layer_tilemap_create", {Num(l), Num(0), Num(0), Num(0), Num(1), Num(1)}));
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_EQ(Element<CLayerTilemapElement>(map)->m_frame, static_cast<float>(1000000.0 / 30000.0 / 60.0));
}

TEST_F(LayerUpkeep, TheWalkOfALayerEndsAtADeactivatedInstance) {
  Obj(0, "o");
  Prepare();
  zrpack::RoomInstanceDesc desc;
  SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {desc}}});
  StartGame();
  CInstance* inst = g_RunRoom->m_active.m_first;
  ASSERT_NE(inst, nullptr);
  const int32_t sprite = AddSprite(4, 1.0f, true);
  const int32_t l = NewLayer(0);
  N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(sprite)});
  N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(sprite)});
  // An element for the instance between the two sprites.
  CLayer* layer = LayerById(l);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->m_elementCount, 2);
  CLayerElement* first = layer->m_elementsFirst;
  CLayerElement* second = first->m_next;
  ASSERT_NE(second, nullptr);
  const int32_t before = first->m_id, after = second->m_id;
  auto* marker = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
  marker->m_instance = inst;
  marker->m_layer = layer;
  marker->m_prev = first;
  marker->m_next = second;
  first->m_next = marker;
  second->m_prev = marker;

  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_EQ(Element<CLayerSpriteElement>(before)->m_imageIndex, 1.0f);
  EXPECT_EQ(Element<CLayerSpriteElement>(after)->m_imageIndex, 1.0f);  // an active instance is passed over
  inst->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  inst->SetFlag(INSTANCE_FLAG_DEACTIVATED, false);
  EXPECT_EQ(Element<CLayerSpriteElement>(before)->m_imageIndex, 2.0f);
  EXPECT_EQ(Element<CLayerSpriteElement>(after)->m_imageIndex, 1.0f);

  first->m_next = second;
  second->m_prev = first;
  marker->m_instance = nullptr;
  Layer_FreeElement(marker);
}

// A layer holding instances only is passed over (it still scrolls); an element
// of each animated kind added to it is animated from the next step on, as the
// same element on a fresh layer, and once it goes the layer is passed over again.
TEST_F(LayerUpkeep, ALayerOfInstancesOnlyIsPassedOverUntilAnAnimatedElementJoinsIt) {
  zrpack::BackgroundDesc animated = TileSet(8, 8, 4);
  animated.frameCount = 4;
  animated.frameLength = 100000;  // ten frames a second
  TileSets({animated});
  Obj(0, "o");
  Prepare();
  zrpack::RoomInstanceDesc desc;
  SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {desc, desc}}});
  StartGame();
  const int32_t sprite = AddSprite(4, 1.0f, true);
  enum Kind { kBackground, kSprite, kTilemap };
  struct Case {
    Kind kind;
    const char* name;
    const char* destroy;
  } cases[] = {{kBackground, "background", "layer_background_destroy"},
               {kSprite, "sprite", "layer_sprite_destroy"},
               {kTilemap, "tilemap", "layer_tilemap_destroy"}};
  for (const Case& c : cases) {
    CInstance* inst = g_RunRoom->m_active.m_first;
    ASSERT_NE(inst, nullptr);
    CLayer* layer = LayerById(inst->m_layer);
    ASSERT_NE(layer, nullptr) << c.name;
    ASSERT_EQ(layer->m_elementCount, 2) << c.name;
    layer->m_hspeed = 1.0f;
    const float x0 = layer->m_xoffset;
    EXPECT_EQ(layer->m_animatedCount, 0) << c.name;
    Room_UpdateLayerElements(g_RunRoom, 20.0f);
    Room_UpdateLayerElements(g_RunRoom, 20.0f);
    EXPECT_FLOAT_EQ(layer->m_xoffset, x0 + 2.0f) << c.name;  // a layer passed over still scrolls

    // The same element on this layer and on a fresh layer: both step alike.
    const int32_t fresh = NewLayer(layer->m_depth + 1000);
    int32_t ids[2] = {-1, -1};
    const int32_t layers[2] = {layer->m_id, fresh};
    for (int k = 0; k < 2; ++k) {
      switch (c.kind) {
        case kBackground:
          ids[k] = static_cast<int32_t>(N("layer_background_create", {Num(layers[k]), Num(sprite)}));
          Element<CLayerBackgroundElement>(ids[k])->m_settings->speedType = 1;
          Element<CLayerBackgroundElement>(ids[k])->m_settings->imageSpeed = 1.0f;
          break;
        case kSprite:
          ids[k] = static_cast<int32_t>(N("layer_sprite_create", {Num(layers[k]), Num(0), Num(0), Num(sprite)}));
          break;
        case kTilemap:
          ids[k] = static_cast<int32_t>(
              N("layer_tilemap_create", {Num(layers[k]), Num(0), Num(0), Num(0), Num(1), Num(1)}));
          break;
      }
      ASSERT_GE(ids[k], 0) << c.name;
    }
    auto index = [&](int32_t id) {
      switch (c.kind) {
        case kBackground: return Element<CLayerBackgroundElement>(id)->m_settings->imageIndex;
        case kSprite: return Element<CLayerSpriteElement>(id)->m_imageIndex;
        case kTilemap: return Element<CLayerTilemapElement>(id)->m_frame;
      }
      return -1.0f;
    };
    for (int step = 1; step <= 3; ++step) {
      Room_UpdateLayerElements(g_RunRoom, 20.0f);
      EXPECT_NE(index(ids[0]), 0.0f) << c.name << " step " << step;
      EXPECT_EQ(index(ids[0]), index(ids[1])) << c.name << " step " << step;
    }
    EXPECT_EQ(layer->m_animatedCount, 1) << c.name;
    // Moved over from the fresh layer, the other one counts here and not there.
    N("layer_element_move", {Num(ids[1]), Num(layer->m_id)});
    EXPECT_EQ(layer->m_animatedCount, 2) << c.name;
    EXPECT_EQ(LayerById(fresh)->m_animatedCount, 0) << c.name;
    const float moved = index(ids[1]);
    Room_UpdateLayerElements(g_RunRoom, 20.0f);
    EXPECT_NE(index(ids[1]), moved) << c.name;
    // Taken away again: the layer is instances only once more.
    N(c.destroy, {Num(ids[0])});
    N(c.destroy, {Num(ids[1])});
    N("layer_destroy", {Num(fresh)});
    EXPECT_EQ(layer->m_animatedCount, 0) << c.name;
    EXPECT_EQ(layer->m_elementCount, 2) << c.name;
    layer->m_hspeed = 0.0f;
  }
}

}  // namespace
}  // namespace layertest
