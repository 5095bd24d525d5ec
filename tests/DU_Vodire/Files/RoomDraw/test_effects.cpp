// Filter and effect definitions: the FEDS chunk written by the data writer and
// read back over the file image, JSON parsing of types, parameters, defaults,
// limits and sampler options, default definitions for bare names, bad chunks,
// and the temporary-surface pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.h"
#include "tools/gamedata/FedsWriter.h"
#include "tools/gamedata/FxFilters.h"
#include "tools/gamedata/Manifest.h"

namespace {

// Each entry exercises a parsing rule, and the tests address the results by position. The bare 17
// is dropped, so g_Noise is parameter 4 and g_Bare is parameter 6; a new entry belongs at the end,
// or the indices below shift.
const char kTint[] = R"({"name":"_filter_tint","displayname":"Tint","type":"filter","parameters":[
  {"name":"g_TintCol","displayname":"Colour","type":"float","elements":4,"defaults":[1.0,0.5,0.25]},
  {"name":"g_Speed","type":"float","elements":1,"default":2.5,"min":0,"max":10,"convertValueToTimeModulated":1},
  {"name":"g_Count","type":"int","elements":1,"defaults":[7.9]},
  {"name":"g_On","type":"bool","elements":1,"default":true},
  17,
  {"name":"g_Noise","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},
  {"name":"g_Grid","type":"float","elements":2,"arraysize":3,"default":[1,2,3,4,5,6,7,8],"min":[0,0],"max":5},
  {"name":"g_Bare","type":"vec9","elements":4}
]})";

// The definitions live in the global manager, so they are cleared before and after each test;
// otherwise one test's definitions would count in the next.
class Effects : public ::testing::Test {
 protected:
  void SetUp() override { g_EffectsManager.ClearDefinitions(); }
  void TearDown() override { g_EffectsManager.ClearDefinitions(); }
  // Takes the definitions the whole way: written into a data image, loaded by GameData, then
  // parsed from the kept "FEDS" chunk. A failure at any of these steps returns false with its
  // reason in `error`.
  bool Load(const std::vector<zrpack::FxDefinitionDesc>& defs, std::string* error) {
    zrpack::GameDataWriter w;
    zrpack::AddFxDefinitions(w, defs);
    m_data.SetImage(w.Build());
    // The comma expression stores the message and then yields false, so one return does both.
    if (!m_data.PrePass() || !m_data.LoadGameData()) return (*error = m_data.LastError(), false);
    const GameDataChunk* chunk = m_data.KeptChunk(GameData_Tag("FEDS"));
    if (chunk == nullptr) return (*error = "no FEDS", false);
    return g_EffectsManager.LoadDefinitions(*chunk, error);
  }
  // A member rather than a local of Load, so the image and the chunk taken from it last until the
  // test ends.
  GameData m_data;
};

TEST_F(Effects, DefinitionsRoundTripThroughTheChunk) {
  std::string error;
  ASSERT_TRUE(Load({{"_filter_tint", kTint}, {"_effect_rain", R"({"name":"_effect_rain","type":"effect"})"}}, &error))
      << error;
  EXPECT_EQ(g_EffectsManager.DefinitionCount(), 2);
  const FXDefinition* d = g_EffectsManager.FindDefinition("_filter_tint");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, kFXFilter);
  EXPECT_EQ(d->displayName, "Tint");
  // The target is derived from the name and the type: a filter gets "_shader" appended, while an
  // effect, such as "_effect_rain" below, uses its name unchanged.
  EXPECT_EQ(d->target, "_filter_tint_shader");
  // The number 17 is not a parameter object: dropped, the others keep their order.
  ASSERT_EQ(d->parameters.size(), 7u);
  const FXParameter& tint = d->parameters[0];
  EXPECT_EQ(tint.type, kFXParamFloat);
  ASSERT_EQ(tint.defaults.size(), 4u);  // four elements, three given, the rest zero
  EXPECT_DOUBLE_EQ(tint.defaults[1].number, 0.5);
  EXPECT_DOUBLE_EQ(tint.defaults[3].number, 0.0);
  const FXParameter& speed = d->parameters[1];
  // Comes from "convertValueToTimeModulated":1 in the JSON.
  EXPECT_FLOAT_EQ(speed.timePeriod, 1.0f);
  ASSERT_EQ(speed.defaults.size(), 1u);
  EXPECT_DOUBLE_EQ(speed.defaults[0].number, 2.5);
  ASSERT_EQ(speed.max.size(), 1u);
  EXPECT_DOUBLE_EQ(speed.max[0].number, 10);
  // A one-element "defaults" array still gives the single default; ints truncate.
  ASSERT_EQ(d->parameters[2].defaults.size(), 1u);
  // The number is stored as a double for int parameters too, so the cut from 7.9 to 7 has to
  // happen while parsing.
  EXPECT_DOUBLE_EQ(d->parameters[2].defaults[0].number, 7);
  // A bool default goes into the same number field, with true as 1.
  EXPECT_DOUBLE_EQ(d->parameters[3].defaults[0].number, 1);
  const FXParameter& noise = d->parameters[4];
  EXPECT_EQ(noise.type, kFXParamSampler);
  // A sampler's default stays a sprite name at this stage; no sprite has to exist for the
  // definition to load.
  EXPECT_EQ(noise.defaults[0].sprite, "spr_noise");
  EXPECT_TRUE(noise.repeat);
  EXPECT_TRUE(noise.filter);
  const FXParameter& grid = d->parameters[5];
  // The count is elements times arraysize, here 2 * 3 = 6, and the value lists are fitted to it:
  // eight defaults lose the 7 and the 8, and the two "min" values are filled up to six.
  EXPECT_EQ(grid.Count(), 6);
  ASSERT_EQ(grid.defaults.size(), 6u);  // "default" as an array, cut to the count
  EXPECT_DOUBLE_EQ(grid.defaults[5].number, 6);
  EXPECT_EQ(grid.min.size(), 6u);
  EXPECT_TRUE(grid.max.empty());  // one value for an array parameter: ignored
  // An unknown type such as "vec9" stays in the list as a parameter without type or defaults,
  // unlike the 17, which is no object and takes no place.
  EXPECT_EQ(d->parameters[6].type, kFXParamNone);
  EXPECT_TRUE(d->parameters[6].defaults.empty());
  const FXDefinition* rain = g_EffectsManager.FindDefinition("_effect_rain");
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(rain->type, kFXEffect);
  EXPECT_EQ(rain->target, "_effect_rain");
}

// GetDefinition makes a definition when none is loaded, so it can be used without a null check
// here, whereas the tests of FindDefinition check for null first. The name's start picks the type,
// with or without the leading underscore for effects.
TEST_F(Effects, BareNamesGetDefaultDefinitions) {
  const FXDefinition* e = g_EffectsManager.GetDefinition("effect_sparks");
  EXPECT_EQ(e->type, kFXEffect);
  EXPECT_EQ(e->target, "effect_sparks");
  EXPECT_EQ(g_EffectsManager.GetDefinition("_effect_x")->type, kFXEffect);
  const FXDefinition* f = g_EffectsManager.GetDefinition("_filter_layer");
  EXPECT_EQ(f->type, kFXFilter);
  EXPECT_EQ(f->target, "_filter_layer_shader");
  EXPECT_EQ(g_EffectsManager.GetDefinition("_filter_layer"), f);  // made once
}

TEST_F(Effects, TextThatDoesNotParseLeavesAZeroedDefinition) {
  std::string error;
  // The first text breaks off in the middle, and the second is valid JSON but no object. The load
  // succeeds with both, so one bad definition does not cost the others.
  ASSERT_TRUE(Load({{"broken", "{\"name\": "}, {"list", "[1,2]"}}, &error)) << error;
  const FXDefinition* d = g_EffectsManager.FindDefinition("broken");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, kFXNeither);
  // The entry is found under the name stored in the chunk, even though the definition's own name,
  // read from the JSON, is empty.
  EXPECT_TRUE(d->name.empty());
  EXPECT_EQ(g_EffectsManager.FindDefinition("list")->type, kFXNeither);
}

TEST_F(Effects, BadChunksFailTheLoad) {
  // Entry offsets, name and text offsets outside the file, a count past the chunk.
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // the payload
  };
  // The second word is the entry count and the entry offsets follow it. The cases claim 1000
  // entries with none behind them, give one entry far outside the file, and end before the count.
  const Case cases[] = {
      {"count past the chunk", {0, 1000}},
      {"entry outside", {0, 1, 0x7FFFFFF0}},
      {"short", {0}},
  };
  for (const Case& c : cases) {
    zrpack::GameDataWriter w;
    // The words are written raw, since AddFxDefinitions would produce a well-formed chunk.
    zrpack::ChunkBuffer& b = w.AddChunk(zrpack::Tag("FEDS"));
    for (uint32_t v : c.words) b.U32(v);
    GameData data;
    data.SetImage(w.Build());
    // The file as a whole still loads, because the contents of the chunk are first checked by
    // LoadDefinitions.
    ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << c.what;
    std::string error;
    EXPECT_FALSE(g_EffectsManager.LoadDefinitions(*data.KeptChunk(GameData_Tag("FEDS")), &error)) << c.what;
    EXPECT_EQ(error.rfind("FEDS: ", 0), 0u) << c.what;
  }
}

class EffectSurfaces : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    GR_Texture_ClearTable();
  }
  // The order matters: the pool gives up its surfaces first, then the remaining surfaces and
  // textures go, and the base class ends last.
  void TearDown() override {
    g_EffectsManager.Shutdown();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
};

TEST_F(EffectSurfaces, PoolReusesBySizeAndKeepsIdleSurfacesUntilRoomEnd) {
  const int32_t a = g_EffectsManager.AcquireTempSurface(16, 8);
  ASSERT_GE(a, 0);
  const int32_t b = g_EffectsManager.AcquireTempSurface(16, 8);  // a is in use
  EXPECT_NE(a, b);
  g_EffectsManager.ReleaseTempSurface(a);
  // With b still in use, a is the one idle 16 x 8 surface, so the pool must hand back exactly that
  // id.
  EXPECT_EQ(g_EffectsManager.AcquireTempSurface(16, 8), a);
  const int32_t c = g_EffectsManager.AcquireTempSurface(8, 8);  // another size
  EXPECT_NE(c, a);
  g_EffectsManager.ReleaseTempSurface(a);
  g_EffectsManager.ReleaseTempSurface(a);  // not in use: only logged
  EXPECT_NE(Console().find("Trying to release temp surface " + std::to_string(a) + " which isn't in use\n"),
            std::string::npos);
  // The pool counts idle surfaces and those in use together: a, b and c. The second release of a
  // changed nothing.
  EXPECT_EQ(g_EffectsManager.PoolCount(), 3);
  // Idle for many steps, a surface is still there for the next use of its size:
  // the same surface, not a new one.
  const int32_t surfaces = GR_Surface_Count();
  for (int i = 0; i < 300; ++i) g_EffectsManager.StepPool();
  EXPECT_EQ(g_EffectsManager.PoolCount(), 3);
  EXPECT_TRUE(GR_Surface_Exists(a));
  EXPECT_EQ(g_EffectsManager.AcquireTempSurface(16, 8), a);
  EXPECT_EQ(GR_Surface_Count(), surfaces);
  g_EffectsManager.ReleaseTempSurface(a);
  // A surface freed behind the pool's back leaves it at the next step.
  GR_Surface_Free(b, false);
  g_EffectsManager.StepPool();
  EXPECT_EQ(g_EffectsManager.PoolCount(), 2);
  // After b is gone, the pool holds a, idle, and c, in use with another size.
  EXPECT_NE(g_EffectsManager.AcquireTempSurface(16, 8), b);  // a, kept
  // Room end frees the idle ones and leaves those in use.
  g_EffectsManager.ReleaseTempSurface(c);
  g_EffectsManager.RoomEnd();
  EXPECT_EQ(g_EffectsManager.PoolCount(), 1);
  EXPECT_TRUE(GR_Surface_Exists(a));
  EXPECT_FALSE(GR_Surface_Exists(c));
  g_EffectsManager.ReleaseTempSurface(a);
  // Does at any time what RoomEnd did above: a is idle by now, so it leaves the pool and its
  // surface is freed as well.
  g_EffectsManager.FreeIdleTempSurfaces();
  EXPECT_EQ(g_EffectsManager.PoolCount(), 0);
  EXPECT_FALSE(GR_Surface_Exists(a));
}

TEST_F(EffectSurfaces, PoolKeepsAtMostItsIdleLimitAndFreesTheLongestIdleFirst) {
  const int32_t n = EffectsManager::kMaxIdleTempSurfaces + 2;
  std::vector<int32_t> made;
  // The widths 4, 5, 6 and so on all differ, and nothing is released yet, so no request can reuse
  // an earlier surface.
  for (int32_t i = 0; i < n; ++i) made.push_back(g_EffectsManager.AcquireTempSurface(4 + i, 4));
  for (int32_t s : made) {
    ASSERT_GE(s, 0);
    g_EffectsManager.ReleaseTempSurface(s);
    g_EffectsManager.StepPool();  // each released a step later than the one before
  }
  // Two more than the limit were released, so the two that waited longest, made[0] and made[1],
  // are gone.
  EXPECT_EQ(g_EffectsManager.PoolCount(), EffectsManager::kMaxIdleTempSurfaces);
  EXPECT_FALSE(GR_Surface_Exists(made[0]));
  EXPECT_FALSE(GR_Surface_Exists(made[1]));
  for (int32_t i = 2; i < n; ++i) EXPECT_TRUE(GR_Surface_Exists(made[i])) << i;
  // Surfaces in use do not count against the limit.
  std::vector<int32_t> busy;
  // The idle surfaces are all 4 high, so none fits 64 x 64 and n new ones are made on top of them.
  for (int32_t i = 0; i < n; ++i) busy.push_back(g_EffectsManager.AcquireTempSurface(64, 64));
  g_EffectsManager.StepPool();
  EXPECT_EQ(g_EffectsManager.PoolCount(), EffectsManager::kMaxIdleTempSurfaces + n);
}

}  // namespace

namespace {

TEST_F(Effects, ManifestLineReadsTheDefinitionFromAFile) {
  const std::string dir = ::testing::TempDir() + "/feds_manifest";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // manifest is parsed.
  std::ofstream(dir + "/tint.json") << kTint;
  zrpack::GameDataWriter w;
  std::string error;
  // The file name is looked up beside the manifest path. The manifest itself is passed as text, so
  // game.manifest need not exist.
  ASSERT_TRUE(zrpack::ParseManifest("fx-definition _filter_tint tint.json\n", dir + "/game.manifest", w, &error))
      << error;
  EXPECT_FALSE(zrpack::ParseManifest("fx-definition _filter_tint missing.json\n", dir + "/game.manifest", w, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  // The same writer went through the failed line above; the definition added before it must still
  // load with its seven parameters.
  m_data.SetImage(w.Build());
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData()) << m_data.LastError();
  ASSERT_TRUE(g_EffectsManager.LoadDefinitions(*m_data.KeptChunk(GameData_Tag("FEDS")), &error)) << error;
  const FXDefinition* d = g_EffectsManager.FindDefinition("_filter_tint");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parameters.size(), 7u);
}

}  // namespace

namespace {

// Our filters packed by name: each definition and its shader, every one read back.
TEST_F(Effects, ManifestLinePacksOurFilters) {
  std::string text;
  // Builds one manifest line per known filter, so a newly added filter is covered without a change
  // here.
  for (const std::string& name : zrpack::FxFilter_Names()) text += "fx-filter " + name + "\n";
  zrpack::GameDataWriter w;
  std::string error;
  ASSERT_TRUE(zrpack::ParseManifest(text, "game.manifest", w, &error)) << error;
  EXPECT_FALSE(zrpack::ParseManifest("fx-filter _filter_nothing\n", "game.manifest", w, &error));
  EXPECT_NE(error.find("no filter named"), std::string::npos) << error;
  EXPECT_FALSE(zrpack::ParseManifest("fx-filter\n", "game.manifest", w, &error));
  m_data.SetImage(w.Build());
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData()) << m_data.LastError();
  ASSERT_TRUE(g_EffectsManager.LoadDefinitions(*m_data.KeptChunk(GameData_Tag("FEDS")), &error)) << error;
  // The two refused lines used the same writer, so an equal count also shows that they added no
  // definition.
  EXPECT_EQ(g_EffectsManager.DefinitionCount(), static_cast<int32_t>(zrpack::FxFilter_Names().size()));
  const FXDefinition* overlay = g_EffectsManager.FindDefinition("_filter_overlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->type, kFXFilter);
  EXPECT_EQ(overlay->target, "_filter_overlay_shader");
  ASSERT_EQ(overlay->parameters.size(), 2u);
  EXPECT_EQ(overlay->parameters[0].type, kFXParamSampler);
  EXPECT_TRUE(overlay->parameters[0].repeat);
  const GameDataChunk* shdr = m_data.KeptChunk(GameData_Tag("SHDR"));
  ASSERT_NE(shdr, nullptr);
  std::vector<ShaderRecord> shaders;
  ASSERT_TRUE(ShaderData_ReadChunk(*shdr, &shaders, &error)) << error;
  ASSERT_EQ(shaders.size(), zrpack::FxFilter_Names().size());
  // Shaders keep the order of FxFilter_Names, and the overlay filter is expected fourth; a filter
  // inserted before it moves this index.
  EXPECT_STREQ(shaders[3].name, "_filter_overlay_shader");
}

}  // namespace
