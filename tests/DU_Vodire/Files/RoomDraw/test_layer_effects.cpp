// Layers drawn through their filters: our filter shaders and definitions written
// by the data writer, read back, and drawn by the room pass -- a layer filtered on
// its own (tint, a sprite laid over it), everything drawn so far filtered by a
// "filter_" layer (greyscale), parameters from the room data, and the refusals.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "tools/gamedata/FxFilters.h"

namespace {

using rtest::RGBA;

constexpr uint32_t kBlueBgr = 0xFF0000;

class LayerEffects : public rdtest::RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    GR_Shader_FreeAll();
    g_EffectsManager.ClearDefinitions();
    std::vector<zrpack::FxDefinitionDesc> defs;
    std::vector<zrpack::ShaderDesc> shaders;
    for (const std::string& name : zrpack::FxFilter_Names()) {
      zrpack::FxDefinitionDesc d;
      zrpack::ShaderDesc s;
      ASSERT_TRUE(zrpack::FxFilter_Make(name, &d, &s));
      defs.push_back(d);
      shaders.push_back(s);
    }
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddShaders(w, shaders);
    zrpack::AddFxDefinitions(w, defs);
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    Shader_InstallReader(*m_data);
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    GR_Shader_PrepareAll();
    std::string error;
    const GameDataChunk* feds = m_data->KeptChunk(GameData_Tag("FEDS"));
    ASSERT_NE(feds, nullptr);
    ASSERT_TRUE(g_EffectsManager.LoadDefinitions(*feds, &error)) << error;

    Obj(0, "thing");
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {}}});
    StartGame();
    g_RunRoom->m_showColour = true;
    g_RunRoom->m_colour = 0;
    // Blue everywhere at the back, a white 8 x 8 sprite in front at (8, 8).
    CLayer* back = Layer_Create(g_RunRoom, 300, "back");
    auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
    bg->m_settings = new BackgroundSettings();
    bg->m_settings->visible = true;
    bg->m_settings->spriteIndex = -1;
    bg->m_settings->blend = kBlueBgr;
    bg->m_settings->alpha = 1.0f;
    Layer_AddElement(g_RunRoom, back, bg, true);
    m_white = spritetest::MakeSprite(8, 8, 1, 0, 0, [](int32_t, int32_t, int32_t) { return RGBA(255, 255, 255); });
    m_front = Layer_Create(g_RunRoom, 100, "front");
    auto* sp = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    sp->m_spriteIndex = m_white;
    sp->m_x = 8;
    sp->m_y = 8;
    sp->m_blend = 0xFFFFFF;
    sp->m_alpha = 1.0f;
    Layer_AddElement(g_RunRoom, m_front, sp, true);
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    g_EffectsManager.Shutdown();
    GR_Shader_Reset();
    GR_Shader_FreeAll();
    Sprite_FreeAll();
    g_EffectsManager.ClearDefinitions();
    RoomDrawTest::TearDown();
  }
  // Sets the layer's FX (and lists the layer with the room's effect layers).
  EffectInstance* Put(CLayer* layer, const char* name, bool single) {
    EffectInstance* fx = g_EffectsManager.CreateEffectInstance(name);
    EXPECT_NE(fx, nullptr) << name;
    if (fx == nullptr) return nullptr;
    RValue v;
    RValue_FromObject(&v, fx);
    Layer_SetEffect(layer, &v);
    g_RunRoom->AddEffectLayer(layer->m_id);
    const int32_t flag = single ? 1 : 0;
    g_EffectsManager.SetParameterValues(fx, "kvAffectsSingleLayerOnly", kFXParamInt, 1, &flag);
    return fx;
  }
  static void Near(uint32_t got, uint32_t want, const char* where) {
    for (int s = 0; s < 32; s += 8)
      EXPECT_NEAR(static_cast<int>((got >> s) & 255), static_cast<int>((want >> s) & 255), 2)
          << where << " got " << std::hex << got << " want " << want;
  }
  std::unique_ptr<GameData> m_data;
  int32_t m_white = -1;
  CLayer* m_front = nullptr;
};

TEST_F(LayerEffects, OneLayerThroughTheTintFilter) {
  EffectInstance* fx = Put(m_front, "_filter_tint", true);
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->host, nullptr);
  EXPECT_EQ(fx->host->m_objectKind, OBJECT_KIND_FILTER_HOST);
  // The default is white; the tint becomes red.
  const RValue* def = g_EffectsManager.GetParameter(fx, "g_TintCol");
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(RValue_Kind(*def), uint32_t(VALUE_ARRAY));
  const float red[4] = {1, 0, 0, 1};
  g_EffectsManager.SetParameterValues(fx, "g_TintCol", kFXParamFloat, 4, red);
  for (bool appSurface : {true, false}) {
    g_AppSurface.enabled = appSurface;
    DrawRoom();
    const auto px = Pixels();
    Near(At(px, 10, 10), RGBA(255, 0, 0), appSurface ? "sprite, app surface" : "sprite, window");
    Near(At(px, 15, 15), RGBA(255, 0, 0), "sprite corner");
    Near(At(px, 16, 16), RGBA(0, 0, 255), "the back layer is left alone");
    Near(At(px, 40, 30), RGBA(0, 0, 255), "the back layer is left alone");
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
  }
  // The FX switched off: the layer is drawn plain.
  m_front->m_effectEnabled = false;
  DrawRoom();
  Near(At(Pixels(), 10, 10), RGBA(255, 255, 255), "no filter");
  // Its temporary surface waits in the pool for the next filter of its size, and
  // goes at room end.
  EXPECT_EQ(g_EffectsManager.PoolCount(), 1);
  g_EffectsManager.Step(nullptr);
  g_EffectsManager.Step(nullptr);
  g_EffectsManager.Step(nullptr);
  EXPECT_EQ(g_EffectsManager.PoolCount(), 1);
  g_EffectsManager.RoomEnd();
  EXPECT_EQ(g_EffectsManager.PoolCount(), 0);
}

TEST_F(LayerEffects, AFilterLayerGreysEverythingDrawnBeforeIt) {
  // The layer's name selects the filter: "_" + its name.
  CLayer* grey = Layer_Create(g_RunRoom, 200, "filter_greyscale");
  g_EffectsManager.SetupLayerEffect(g_RunRoom, grey);
  EffectInstance* fx = EffectsManager::FXOf(grey->m_effect);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->definition->name, "_filter_greyscale");
  EXPECT_TRUE(g_RunRoom->m_effectLayers.Contains(grey->m_id));
  g_AppSurface.enabled = true;
  DrawRoom();
  auto px = Pixels();
  Near(At(px, 40, 30), RGBA(29, 29, 29), "blue made grey");
  Near(At(px, 10, 10), RGBA(255, 255, 255), "the front layer comes after the filter");
  // Half intensity.
  const float half = 0.5f;
  g_EffectsManager.SetParameterValues(fx, "g_Intensity", kFXParamFloat, 1, &half);
  DrawRoom();
  px = Pixels();
  Near(At(px, 40, 30), RGBA(14, 14, 142), "half grey");
  // An inverting filter layer in front of everything: the sprite stays where it was.
  CLayer* invert = Layer_Create(g_RunRoom, 50, "filter_invert");
  g_EffectsManager.SetupLayerEffect(g_RunRoom, invert);
  ASSERT_NE(EffectsManager::FXOf(invert->m_effect), nullptr);
  DrawRoom();
  px = Pixels();
  Near(At(px, 10, 10), RGBA(0, 0, 0), "white sprite inverted");
  Near(At(px, 10, 40), RGBA(241, 241, 113), "half grey blue inverted");
  Near(At(px, 15, 15), RGBA(0, 0, 0), "sprite corner");
  Near(At(px, 16, 16), RGBA(241, 241, 113), "past the sprite");
  // Without the application surface there is no target to filter: drawn plain.
  g_AppSurface.enabled = false;
  DrawRoom();
  Near(At(Pixels(), 40, 30), RGBA(0, 0, 255), "no surface, no filter");
}

TEST_F(LayerEffects, FilterLayersLeaveExactlyTheirImageOnTheApplicationSurface) {
  g_AppSurface.enabled = true;
  DrawRoom();
  const std::vector<uint32_t> plain = Pixels();
  const int32_t page = GR_Surface_GetTexture(g_ApplicationSurface);
  auto inverted = [](uint32_t c) { return (c & 0xFF000000u) | (~c & 0x00FFFFFFu); };
  auto inSprite = [](uint32_t x, uint32_t y) { return x >= 8 && x < 16 && y >= 8 && y < 16; };
  // Each filter layer inverts all drawn before it; the sprite comes after both.
  struct Case {
    const char* layer;
    int32_t depth;
    bool invertedAfter;
  };
  const Case cases[] = {{"filter_invert", 200, true}, {"filter_invert", 150, false}};
  for (const Case& c : cases) {
    CLayer* layer = Layer_Create(g_RunRoom, c.depth, c.layer);
    g_EffectsManager.SetupLayerEffect(g_RunRoom, layer);
    ASSERT_NE(EffectsManager::FXOf(layer->m_effect), nullptr);
    // A second frame too: its intermediate surfaces come from the pool.
    for (int frame = 0; frame < 2; ++frame) {
      DrawRoom();
      const std::vector<uint32_t> px = Pixels();
      size_t wrong = 0;
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint32_t want = inSprite(x, y) || !c.invertedAfter ? At(plain, x, y) : inverted(At(plain, x, y));
          wrong += At(px, x, y) != want;
        }
      EXPECT_EQ(wrong, 0u) << c.depth << " frame " << frame << ": (40, 30) " << std::hex << At(px, 40, 30)
                           << ", (10, 10) " << At(px, 10, 10);
      EXPECT_EQ(GR_Surface_GetTexture(g_ApplicationSurface), page);
      EXPECT_EQ(GR_Surface_StackDepth(), 0);
    }
  }
}

TEST_F(LayerEffects, ASpriteLaidOverTheLayerFromTheRoomData) {
  const int32_t green =
      spritetest::MakeSprite(4, 4, 1, 0, 0, [](int32_t, int32_t, int32_t) { return RGBA(0, 255, 0); });
  Sprite_Get(green)->index = green;
  // The layer's effect record as the room data gives it: the sprite by name, the alpha as a float.
  auto* info = new LayerEffectInfo();
  info->type = ZRStrDup("_filter_overlay");
  info->paramCount = 2;
  info->params = new LayerEffectParam[2];
  info->params[0].name = ZRStrDup("g_OverlayTexture");
  info->params[0].kind = 4;
  info->params[0].count = 1;
  auto** names = static_cast<char**>(MM_ALLOC(sizeof(char*)));
  names[0] = ZRStrDup(Sprite_GetName(green));
  info->params[0].values = names;
  info->params[1].name = ZRStrDup("g_OverlayAlpha");
  info->params[1].kind = 1;
  info->params[1].count = 1;
  auto* alpha = static_cast<float*>(MM_ALLOC(sizeof(float)));
  *alpha = 1.0f;
  info->params[1].values = alpha;
  m_front->m_effectInfo = info;
  g_EffectsManager.SetupLayerEffect(g_RunRoom, m_front);
  EffectInstance* fx = EffectsManager::FXOf(m_front->m_effect);
  ASSERT_NE(fx, nullptr);
  const RValue* tex = g_EffectsManager.GetParameter(fx, "g_OverlayTexture");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->v32, green);
  g_AppSurface.enabled = true;
  DrawRoom();
  const auto px = Pixels();
  Near(At(px, 10, 10), RGBA(0, 255, 0), "the overlay where the layer has pixels");
  Near(At(px, 30, 30), RGBA(0, 0, 255), "nothing where it has none");
}

TEST_F(LayerEffects, RefusalsAndBadValues) {
  // No shader for the name: no FX, and the layer stays without one.
  EXPECT_EQ(g_EffectsManager.CreateEffectInstance("_filter_missing"), nullptr);
  EXPECT_EQ(g_EffectsManager.CreateEffectInstance(nullptr), nullptr);
  EXPECT_EQ(g_EffectsManager.CreateEffectInstance("effect_rain"), nullptr);  // no constructor script of that name
  CLayer* none = Layer_Create(g_RunRoom, 150, "filter_missing");
  g_EffectsManager.SetupLayerEffect(g_RunRoom, none);
  EXPECT_EQ(RValue_Kind(none->m_effect), uint32_t(VALUE_UNDEFINED));
  EXPECT_FALSE(g_RunRoom->m_effectLayers.Contains(none->m_id));
  // Names that are no parameters, null values, and FX calls on other values.
  EffectInstance* fx = Put(m_front, "_filter_tint", true);
  ASSERT_NE(fx, nullptr);
  RValue n;
  RValue_FromReal(&n, 1);
  EXPECT_FALSE(g_EffectsManager.SetParameter(fx, "g_Nothing", &n));
  EXPECT_EQ(g_EffectsManager.GetParameter(fx, "g_Nothing"), nullptr);
  EXPECT_EQ(g_EffectsManager.GetParameter(nullptr, "g_TintCol"), nullptr);
  g_EffectsManager.SetParameterValues(fx, "g_TintCol", kFXParamFloat, 4, nullptr);
  g_EffectsManager.SetParameterValues(nullptr, "g_TintCol", kFXParamFloat, 1, &n);
  EXPECT_FALSE(EffectsManager::IsFXStruct(n));
  EXPECT_EQ(EffectsManager::GetHost(n), nullptr);
  // A tint that is no array (a number) and a sampler naming no sprite draw without failing.
  EXPECT_TRUE(g_EffectsManager.SetParameter(fx, "g_TintCol", &n));
  DrawRoom();
  EffectInstance* over = Put(m_front, "_filter_overlay", true);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(g_EffectsManager.GetParameter(over, "g_OverlayTexture")->v32, -1);
  DrawRoom();
  Near(At(Pixels(), 30, 30), RGBA(0, 0, 255), "still drawn");
  // The layer's FX taken away between its begin and its end: the layer is still
  // finished (its surface composited and given back, the target stack as it was).
  g_AppSurface.enabled = false;
  FX_LayerBegin(m_front, 8, 0);
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  RValue cleared;
  RValue_SetUndefined(&cleared);
  Layer_SetEffect(m_front, &cleared);
  FX_LayerEnd(m_front, 8, 0);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  Layer_SetEffect(m_front, &n);  // a number is no FX: nothing happens around the layer
  FX_LayerBegin(m_front, 8, 0);
  FX_LayerEnd(m_front, 8, 0);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  RValue back;
  RValue_FromObject(&back, over);
  Layer_SetEffect(m_front, &back);
  // Begin and end outside the Draw event leave the target alone.
  FX_LayerBegin(m_front, 8, 64);
  FX_LayerEnd(m_front, 8, 64);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  // Game end: the layers' FX go, the pool empties.
  g_EffectsManager.GameEnd();
  EXPECT_FALSE(g_EffectsManager.Initialised());
  EXPECT_EQ(g_EffectsManager.PoolCount(), 0);
}

// A matrix changed while a user shader is applied reaches that shader's next draw.
TEST_F(LayerEffects, MatricesSetUnderAUserShaderReachIt) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_Shader_Set(GR_Shader_Find("_filter_invert_shader"));  // strength 0: colours as they are
  float world[16];
  Matrix_Identity(world);
  world[12] = 20;
  GR_D3D_SetMatrix(kMatrixWorld, world);
  Sprite_Get(m_white)->DrawSimple(0, 8, 8);
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  Matrix_Identity(world);
  GR_D3D_SetMatrix(kMatrixWorld, world);
  const auto px = Pixels();
  Near(At(px, 30, 10), RGBA(255, 255, 255), "moved by the world matrix");
  Near(At(px, 10, 10), RGBA(0, 0, 0), "not where it was");
}

}  // namespace
