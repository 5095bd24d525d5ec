// Layer effects made by script constructors: a fixture game data file written by
// the data writer (the constructor script, its effect definition with a
// parameter default, a room whose layers carry the effect), the compiled
// constructor making the struct with its methods, and the runner driving them:
// around the layer in every draw event that draws it, once a step, at room end
// and when the struct is discarded. The probe effect redirects its layer into a
// surface of its own and composites it tinted red, so the frame shows whether
// the begin and end were paired around exactly that layer.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tools/gamedata/FedsWriter.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

using rtest::RGBA;

// Code indices after the world fixture's 64 event slots.
constexpr uint32_t kProbeCode = worldtest::kSlots;
constexpr uint32_t kPlainCode = worldtest::kSlots + 1;
constexpr uint32_t kThrowCode = worldtest::kSlots + 2;
// The fixture's frame.
constexpr int32_t kFrameWidth = 64, kFrameHeight = 48;

ZRObjectBase* Self(CInstance* self) { return reinterpret_cast<ZRObjectBase*>(self); }

void Note(const std::string& what) { worldtest::g_Trace.push_back("probe:" + what); }

double Number(ZRObjectBase* o, const char* name) {
  const RValue* v = o->FindMemberByName(name);
  return v != nullptr ? RValue_AsReal(v) : -99;
}

void SetNumber(ZRObjectBase* o, const char* name, double d) {
  RValue v;
  RValue_FromReal(&v, d);
  ZRObjectBase::AddValue(o, name, &v, 7);
}

// The size of what is drawn into now: the bound surface, else the frame.
void TargetSize(int32_t* w, int32_t* h) {
  const int32_t t = GR_Surface_GetTarget();
  *w = t >= 0 ? GR_Surface_GetWidth(t) : kFrameWidth;
  *h = t >= 0 ? GR_Surface_GetHeight(t) : kFrameHeight;
}

RValue& ProbeBegin(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  const int32_t layer = argc > 0 ? RValue_AsInt32(args[0]) : -1;
  Note("begin:" + std::to_string(g_BuiltinEventState.type) + ":" + std::to_string(g_BuiltinEventState.number) + ":" +
       std::to_string(layer) + ":" + std::to_string(g_BuiltinEventState.object));
  if (g_BuiltinEventState.type != 8 || g_BuiltinEventState.number != 0) return result;
  int32_t w = 0, h = 0;
  TargetSize(&w, &h);
  auto surface = static_cast<int32_t>(Number(Self(self), "surf"));
  if (!GR_Surface_Exists(surface)) {
    surface = GR_Surface_Create(w, h, -1, 6);
    SetNumber(Self(self), "surf", surface);
  }
  GR_Surface_SetTarget(0, surface, -1);
  GR_Draw_ClearAlpha(0, 0.0f);
  return result;
}

RValue& ProbeEnd(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  const int32_t layer = argc > 0 ? RValue_AsInt32(args[0]) : -1;
  Note("end:" + std::to_string(g_BuiltinEventState.type) + ":" + std::to_string(g_BuiltinEventState.number) + ":" +
       std::to_string(layer));
  if (g_BuiltinEventState.type != 8 || g_BuiltinEventState.number != 0) return result;
  GR_Surface_ResetTarget();
  GR_Surface_DrawExt(static_cast<int32_t>(Number(Self(self), "surf")), 0, 0, 1, 1, 0, 0x0000FF, 1.0f);
  return result;
}

RValue& ProbeCleanup(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  Note("cleanup");
  const auto surface = static_cast<int32_t>(Number(Self(self), "surf"));
  if (GR_Surface_Exists(surface)) GR_Surface_Free(surface, false);
  SetNumber(Self(self), "surf", -1);
  return result;
}

RValue& ProbeRoomEnd(CInstance*, CInstance*, RValue& result, int, RValue**) {
  Note("room_end");
  return result;
}

RValue& ProbeStep(CInstance*, CInstance*, RValue& result, int, RValue**) {
  Note("step");
  return result;
}

RValue& ProbeThrowingBegin(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ZRError("probe refuses");
  return result;
}

void AddMethod(ZRObjectBase* obj, const char* name, ScriptCompiledFn fn) {
  RValue v;
  ZRKVL_MakeMethod(&v, fn, obj);
  ZRObjectBase::AddValue(obj, name, &v, 7);
}

ZRObjectBase* StaticOf(const char* name) {
  CScript* s = Script_Get(Script_IndexByName(name));
  return s != nullptr ? s->m_staticStruct : nullptr;
}

// The constructor as the game's compiled code has it: the prologue, its settings,
// then its methods bound to the new struct.
RValue& ProbeConstructor(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  ZRObjectBase* obj = Self(self);
  ZRKVL_CheckConstructorCall(obj, StaticOf("kvl_Script__effect_probe"));
  SetNumber(obj, "g_strength", 1);  // the definition's default replaces it
  SetNumber(obj, "g_count", 3);     // no default: stays
  SetNumber(obj, "surf", -1);
  AddMethod(obj, "layer_begin", ProbeBegin);
  AddMethod(obj, "layer_end", ProbeEnd);
  AddMethod(obj, "cleanup", ProbeCleanup);
  AddMethod(obj, "room_end", ProbeRoomEnd);
  AddMethod(obj, "step", ProbeStep);
  return result;
}

RValue& ThrowConstructor(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  ZRObjectBase* obj = Self(self);
  ZRKVL_CheckConstructorCall(obj, StaticOf("kvl_Script__effect_throw"));
  AddMethod(obj, "layer_begin", ProbeThrowingBegin);
  AddMethod(obj, "layer_end", ProbeEnd);
  return result;
}

RValue& Plain(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

std::vector<CompiledScriptEntry> g_Compiled;
LinkSymbol g_Symbols[3] = {{"a", -1}, {"b", -1}, {"c", -1}};

class ScriptEffects : public rdtest::RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    m_savedServices = g_RunServices;
    g_EffectsManager.ClearDefinitions();
    g_Compiled.assign(worldtest::g_Table.begin(), worldtest::g_Table.end());
    g_Compiled.push_back({"kvl_Script__effect_probe", reinterpret_cast<void*>(&ProbeConstructor), &g_Symbols[0]});
    g_Compiled.push_back({"kvl_Script_plain", reinterpret_cast<void*>(&Plain), &g_Symbols[1]});
    g_Compiled.push_back({"kvl_Script__effect_throw", reinterpret_cast<void*>(&ThrowConstructor), &g_Symbols[2]});
    g_CompiledScripts = g_Compiled.data();
    g_CompiledScriptCount = static_cast<int32_t>(g_Compiled.size());

    m_white = spritetest::MakeSprite(8, 8, 1, 0, 0, [](int32_t, int32_t, int32_t) { return RGBA(255, 255, 255); });
    m_thing = Obj(0, "thing");
    On(m_thing, 8, 72, "drawbegin");
    On(m_thing, kEventOther, kOtherRoomEnd, "roomend");
    Prepare();

    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::ScriptDesc probe, plain, thrower;
    probe.name = "kvl_Script__effect_probe";
    probe.codeIndex = kProbeCode;
    probe.constructor = true;
    plain.name = "kvl_Script_plain";
    plain.codeIndex = kPlainCode;
    thrower.name = "kvl_Script__effect_throw";
    thrower.codeIndex = kThrowCode;
    thrower.constructor = true;
    w.AddScript(probe);
    w.AddScript(plain);
    w.AddScript(thrower);
    zrpack::AddFxDefinitions(
        w, {{"_effect_probe",
             R"({"name":"_effect_probe","displayname":"Probe","type":"effect","parameters":[)"
             R"({"name":"g_strength","type":"float","elements":1,"default":0.25},)"
             R"({"name":"g_count","type":"int","elements":1}]})"}});
    zrpack::RoomDesc room;
    room.name = "rmFx";
    room.width = kWidth;
    room.height = kHeight;
    room.colour = 0;
    room.instances.push_back(Rec(0, 100001, 0, 0));
    zrpack::RoomLayerDesc back, front, all;
    back.name = "back";
    back.id = 1;
    back.type = 1;
    back.depth = 300;
    back.bgSprite = -1;
    back.bgColour = 0xFFFF0000u;  // blue
    front.name = "front";
    front.id = 2;
    front.type = 2;
    front.depth = 100;
    front.instanceIds = {100001};
    front.effectType = "_effect_probe";
    front.effectProperties.push_back({0, "g_strength", "0.75"});
    all.name = "fx_all";
    all.id = 3;
    all.type = 6;
    all.depth = 50;
    all.visible = false;
    all.effectType = "_effect_probe";
    zrpack::RoomDesc other;
    other.name = "rmOther";
    other.width = kWidth;
    other.height = kHeight;
    room.layers = {back, front, all};
    zrpack::AddRooms(w, {room, other});
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    Script_Init();
    ASSERT_TRUE(Script_Load(*m_data));
    ASSERT_TRUE(Script_Prepare({}));
    std::string error;
    const GameDataChunk* feds = m_data->KeptChunk(GameData_Tag("FEDS"));
    ASSERT_NE(feds, nullptr);
    ASSERT_TRUE(g_EffectsManager.LoadDefinitions(*feds, &error)) << error;
    const GameDataChunk* rooms = m_data->KeptChunk(GameData_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    ASSERT_TRUE(Room_ReadChunk(*rooms, 15, &error)) << error;
    Room_ReadOrder({0, 1});
    // A script file's initialiser binds the constructor to its global name.
    RValue ctor;
    ZRKVL_MakeMethod(&ctor, ProbeConstructor, nullptr);
    ZRObjectBase::AddValue(g_GlobalStruct, "_effect_probe", &ctor, 7);
    ZRKVL_MakeMethod(&ctor, ThrowConstructor, nullptr);
    ZRObjectBase::AddValue(g_GlobalStruct, "_effect_throw", &ctor, 7);

    EffectsManager_InstallReader();  // the run's effect work: game start, step, room start and end
    StartGame();
    ASSERT_NE(g_RunRoom, nullptr);
    m_front = Layer_FindByName(g_RunRoom, "front");
    m_all = Layer_FindByName(g_RunRoom, "fx_all");
    ASSERT_NE(m_front, nullptr);
    ASSERT_NE(m_all, nullptr);
    auto* sp = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    sp->m_spriteIndex = m_white;
    sp->m_x = 8;
    sp->m_y = 8;
    sp->m_blend = 0xFFFFFF;
    sp->m_alpha = 1.0f;
    Layer_AddElement(g_RunRoom, m_front, sp, true);
    g_AppSurface.enabled = true;
    worldtest::g_Trace.clear();
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    g_EffectsManager.GameEnd();
    // The rooms' layers let go of their collector proxies here: the world's
    // teardown collects before it frees the rooms (the runner frees them first).
    for (int32_t i = 0; i < Room_Count(); ++i)
      if (CRoom* room = Room_Find(i))
        for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) Layer_DetachGCProxy(layer);
    g_RunServices = m_savedServices;
    Sprite_FreeAll();
    g_EffectsManager.ClearDefinitions();
    RoomDrawTest::TearDown();
    Script_Free();
  }
  std::vector<std::string> Probe() const {
    std::vector<std::string> out;
    for (const std::string& t : worldtest::g_Trace)
      if (t.rfind("probe:", 0) == 0) out.push_back(t.substr(6));
    return out;
  }
  static void Near(uint32_t got, uint32_t want, const char* where) {
    for (int s = 0; s < 32; s += 8)
      EXPECT_NEAR(static_cast<int>((got >> s) & 255), static_cast<int>((want >> s) & 255), 2)
          << where << " got " << std::hex << got << " want " << want;
  }

  RunServices m_savedServices;
  int32_t m_white = -1;
  CObject* m_thing = nullptr;
  CLayer* m_front = nullptr;
  CLayer* m_all = nullptr;
};

TEST_F(ScriptEffects, TheRoomDataMakesTheStructWithItsSettingsAndParameters) {
  EffectInstance* fx = EffectsManager::FXOf(m_front->m_effect);
  ASSERT_NE(fx, nullptr);
  ZRObjectBase* host = fx->host;
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->m_objectKind, OBJECT_KIND_STRUCT);
  EXPECT_EQ(host->m_prototype, StaticOf("kvl_Script__effect_probe"));
  // The room data's value over the definition's default over the constructor's value.
  EXPECT_DOUBLE_EQ(Number(host, "g_strength"), 0.75);
  EXPECT_DOUBLE_EQ(Number(host, "g_count"), 3);
  // An effect on one layer; the effect layer acts on everything beneath it.
  EXPECT_EQ(RValue_AsInt32(host->FindMemberByName("kvAffectsSingleLayerOnly")), 1);
  EffectInstance* all = EffectsManager::FXOf(m_all->m_effect);
  ASSERT_NE(all, nullptr);
  EXPECT_NE(all, fx);
  EXPECT_EQ(RValue_AsInt32(all->host->FindMemberByName("kvAffectsSingleLayerOnly")), 0);
  EXPECT_DOUBLE_EQ(Number(all->host, "g_strength"), 0.25);
  EXPECT_TRUE(g_RunRoom->m_effectLayers.Contains(m_front->m_id));
  EXPECT_TRUE(g_RunRoom->m_effectLayers.Contains(m_all->m_id));
  // The parameters read and written through the FX.
  RValue v;
  RValue_FromReal(&v, 0.5);
  EXPECT_TRUE(g_EffectsManager.SetParameter(fx, "g_strength", &v));
  EXPECT_DOUBLE_EQ(Number(host, "g_strength"), 0.5);
  EXPECT_FALSE(g_EffectsManager.SetParameter(fx, "surf", &v));  // a member, but no parameter
  EXPECT_EQ(g_EffectsManager.GetParameter(fx, "layer_begin"), nullptr);
  ASSERT_NE(g_EffectsManager.GetParameter(fx, "g_count"), nullptr);
  // The struct goes with its dispose method.
  EXPECT_NE(host->FindMemberByName("@@Dispose@@"), nullptr);
}

TEST_F(ScriptEffects, CreatingByNameAndTheRefusals) {
  EffectInstance* fx = g_EffectsManager.CreateEffectInstance("_effect_probe");
  ASSERT_NE(fx, nullptr);
  EXPECT_DOUBLE_EQ(Number(fx->host, "g_strength"), 0.25);
  EXPECT_EQ(RValue_AsInt32(fx->host->FindMemberByName("kvAffectsSingleLayerOnly")), 0);
  // A name with no definition: an effect when it begins "_effect_", on the script of that name.
  EffectInstance* bare = g_EffectsManager.CreateEffectInstance("_effect_throw");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->definition->type, kFXEffect);
  EXPECT_TRUE(bare->definition->parameters.empty());
  // No script of that name: no FX.
  EXPECT_EQ(g_EffectsManager.CreateEffectInstance("_effect_missing"), nullptr);
  EXPECT_EQ(g_EffectsManager.CreateEffectInstance("effect_missing"), nullptr);
  // A script that is no constructor raises the error of `new`.
  g_EffectsManager.AddDefinition("effect_plain", [] {
    auto d = std::make_unique<FXDefinition>();
    d->name = "effect_plain";
    d->type = kFXEffect;
    d->target = "plain";
    return d;
  }());
  EXPECT_THROW(g_EffectsManager.CreateEffectInstance("effect_plain"), test_common::ScriptError);
  EXPECT_EQ(g_InsideNewCount, 0);
}

TEST_F(ScriptEffects, BeginAndEndBracketTheLayerInEveryDrawEventThatDrawsIt) {
  for (bool appSurface : {true, false}) {
    g_AppSurface.enabled = appSurface;
    worldtest::g_Trace.clear();
    DrawRoom();
    const std::string id = std::to_string(m_front->m_id);
    // Draw Begin walks the front layer for its one instance; the Draw pass draws it.
    const std::vector<std::string> want = {"probe:begin:8:72:" + id + ":" + id, "thing:drawbegin",
                                           "probe:end:8:72:" + id, "probe:begin:8:0:" + id + ":" + id,
                                           "probe:end:8:0:" + id};
    EXPECT_EQ(worldtest::g_Trace, want) << (appSurface ? "app surface" : "window");
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    const auto px = Pixels();
    Near(At(px, 10, 10), RGBA(255, 0, 0), "the layer's sprite went through the effect");
    Near(At(px, 15, 15), RGBA(255, 0, 0), "its corner");
    Near(At(px, 16, 16), RGBA(0, 0, 255), "the layer beneath is left alone");
    Near(At(px, 40, 30), RGBA(0, 0, 255), "the layer beneath is left alone");
  }
  // Switched off, or the layer hidden: no call, the layer drawn plain.
  m_front->m_effectEnabled = false;
  worldtest::g_Trace.clear();
  DrawRoom();
  EXPECT_TRUE(Probe().empty());
  Near(At(Pixels(), 10, 10), RGBA(255, 255, 255), "no effect");
  m_front->m_effectEnabled = true;
  m_front->m_visible = false;
  DrawRoom();
  EXPECT_TRUE(Probe().empty());
}

TEST_F(ScriptEffects, AnEffectLayerWorksOnEverythingBeneathIt) {
  // The effect layer shown: its begin takes the target over after the layers beneath
  // have drawn, so only what the layer itself draws (nothing) reaches its surface.
  m_all->m_visible = true;
  m_front->m_effectEnabled = false;
  DrawRoom();
  EXPECT_EQ(Probe(), (std::vector<std::string>{"begin:8:0:3:3", "end:8:0:3"}));
  const auto px = Pixels();
  Near(At(px, 10, 10), RGBA(255, 255, 255), "beneath the effect layer, drawn before it");
  Near(At(px, 40, 30), RGBA(0, 0, 255), "beneath the effect layer, drawn before it");
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(ScriptEffects, StepOncePerFrameEvenWhenShared) {
  g_EffectsManager.Step(nullptr);
  EXPECT_EQ(Probe(), (std::vector<std::string>{"step"}));  // the hidden effect layer does not step
  // The same FX on the effect layer too, now shown: still one step a frame.
  Layer_SetEffect(m_all, &m_front->m_effect);
  m_all->m_visible = true;
  worldtest::g_Trace.clear();
  g_EffectsManager.Step(nullptr);
  g_EffectsManager.Step(nullptr);
  EXPECT_EQ(Probe(), (std::vector<std::string>{"step", "step"}));
  // Disabled from the next step on (the requested flag is taken over by the step).
  m_front->m_effectEnabledRequested = false;
  m_all->m_effectEnabledRequested = false;
  worldtest::g_Trace.clear();
  g_EffectsManager.Step(nullptr);
  EXPECT_TRUE(Probe().empty());
  EXPECT_FALSE(m_front->m_effectEnabled);
}

TEST_F(ScriptEffects, LeavingTheRoomEndsEveryEffectBeforeTheRoomEndEvent) {
  DrawRoom();
  EffectInstance* fx = EffectsManager::FXOf(m_front->m_effect);
  ASSERT_NE(fx, nullptr);
  ASSERT_GE(Number(fx->host, "surf"), 0);
  worldtest::g_Trace.clear();
  g_RunState.roomCode = 1;
  Run_HandleRoomChange();
  EXPECT_STREQ(CurrentRoomName(), "rmOther");
  // Both effect layers, the hidden one too, then the instances' Room End event.
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"probe:room_end", "probe:room_end", "thing:roomend"}));
}

TEST_F(ScriptEffects, ADiscardedEffectCleansUp) {
  const bool running = g_ObjectGC.gameRunning;
  g_ObjectGC.gameRunning = true;
  {
    EffectInstance* fx = g_EffectsManager.CreateEffectInstance("_effect_probe");
    ASSERT_NE(fx, nullptr);
    // Its layer drawn once: it holds a surface.
    RValue v;
    RValue_FromObject(&v, fx);
    Layer_SetEffect(m_front, &v);
    DrawRoom();
    const auto surface = static_cast<int32_t>(Number(fx->host, "surf"));
    ASSERT_TRUE(GR_Surface_Exists(surface));
    // The layer's effect cleared: nothing refers to the FX any more.
    RValue none;
    RValue_SetUndefined(&none);
    Layer_SetEffect(m_front, &none);
    worldtest::g_Trace.clear();
    GC_CollectAll();
    EXPECT_EQ(Probe(), (std::vector<std::string>{"cleanup"}));
    EXPECT_FALSE(GR_Surface_Exists(surface));
  }
  g_ObjectGC.gameRunning = running;
}

TEST_F(ScriptEffects, AnErrorInTheBeginLeavesTheNextLayerFree) {
  EffectInstance* fx = g_EffectsManager.CreateEffectInstance("_effect_throw");
  ASSERT_NE(fx, nullptr);
  RValue v;
  RValue_FromObject(&v, fx);
  Layer_SetEffect(m_front, &v);
  EXPECT_THROW(FX_LayerBegin(m_front, 8, 0), test_common::ScriptError);
  // No FX is left open: the next layer's effect begins and ends as usual.
  EffectInstance* probe = EffectsManager::FXOf(m_all->m_effect);
  ASSERT_NE(probe, nullptr);
  worldtest::g_Trace.clear();
  FX_LayerBegin(m_all, 8, 64);
  FX_LayerEnd(m_all, 8, 64);
  EXPECT_EQ(Probe(), (std::vector<std::string>{"begin:8:64:3:3", "end:8:64:3"}));
  // An end with no begin calls nothing.
  worldtest::g_Trace.clear();
  FX_LayerEnd(m_all, 8, 0);
  EXPECT_TRUE(Probe().empty());
}

}  // namespace
