// The blur layer effects of the game run in the test's process on SDL's
// offscreen driver: the game's link table bound once (the built-in families the
// effects call registered, every other name of the table given a stand-in), the
// game's four blur shaders at their indices read from game/assets, and the two
// constructor scripts with their script files in the script table. A test makes
// an effect as the room draw does (fx_create's path), binds a surface as the
// layer's target and calls the struct's methods with the event the room draw
// would publish.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Register.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Function/Function_Misc.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "game/link/GameLink.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/runner_collector.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/ShaderWriter.h"

void D3D_RegisterFunctions();

namespace blurtest {

inline void StandIn(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The link table bound as at start-up, once per process.
inline void LinkGameOnce() {
  static const bool linked = [] {
    test_common::StartCollectorAsRunner();
    BuiltinVars_Install();
    Variable_InitBuiltins();
    Variable_InstallSeams();  // member names to slots, as the game data loader sets them up
    Function_Math_Init();
    D3D_RegisterFunctions();  // matrices and the GPU state built-ins
    Function_Graphics_Register();
    Shader_RegisterFunctions();
    Camera_RegisterFunctions();
    Shader_RegisterTextureFunctions();
    Function_Misc_Init();
    ScriptLink_SetProvider(&Script_GetLinkTable);
    std::string error;
    EXPECT_TRUE(ScriptLink_Load(&error)) << error;
    ScriptLink_BindVariablesBeforeChunks();
    // The game's other areas call built-ins of families not registered here.
    ScriptLinkTable table;
    Script_GetLinkTable(&table);
    for (LinkSymbol* const* f = table.functions; *f != nullptr; ++f) {
      int32_t id = -1;
      if (!Function_Find((*f)->name, &id)) Function_Add((*f)->name, StandIn, -1, false);
    }
    EXPECT_TRUE(ScriptLink_BindAfterChunks(&error)) << error;
    return true;
  }();
  (void)linked;
}

inline std::string ReadAsset(const std::string& file) {
  std::ifstream in(std::string(SPD_GAME_ASSETS) + "/shaders/" + file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shader table with the blur shaders where the game has them (mix 9, blur 10,
// write 11, recursive blur 16); the other indices hold copies of the write shader.
inline std::vector<zrpack::ShaderDesc> BlurShaders() {
  const std::string vertex = ReadAsset("sprite.vsh");
  std::vector<zrpack::ShaderDesc> shaders(17);
  for (size_t i = 0; i < shaders.size(); ++i) {
    shaders[i].name = "shd_unused" + std::to_string(i);
    shaders[i].vertexGlsl = vertex;
    shaders[i].pixelGlsl = ReadAsset("blur_write.fsh");
  }
  const struct {
    int index;
    const char* name;
    const char* file;
  } blur[] = {{9, "shd_BlurMix", "blur_mix.fsh"},
              {10, "shd_BlurPass", "blur_pass.fsh"},
              {11, "shd_BlurWrite", "blur_write.fsh"},
              {16, "shd_RecursiveBlur", "recursive_blur.fsh"}};
  for (const auto& b : blur) {
    shaders[static_cast<size_t>(b.index)].name = b.name;
    shaders[static_cast<size_t>(b.index)].pixelGlsl = ReadAsset(b.file);
  }
  return shaders;
}

// The script entries of the effects' constructors and script files, at their code
// indices in the game's table; the code indices of the script files.
inline std::vector<uint32_t> LoadEffectScripts() {
  ScriptLinkTable table;
  Script_GetLinkTable(&table);
  std::vector<GameDataScript> entries;
  std::vector<uint32_t> files;
  for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
    const std::string name = table.compiledScripts[i].name;
    if (name.find("_effect_") == std::string::npos) continue;
    if (name.rfind("kvl_GlobalScript_", 0) == 0) files.push_back(i);
    GameDataScript s;
    s.offset = 16;
    s.name = table.compiledScripts[i].name;
    s.codeIndex = i;
    s.constructor = name.rfind("kvl_Script_", 0) == 0;
    entries.push_back(s);
  }
  Script_Init();
  EXPECT_TRUE(Script_LoadEntries(entries));
  return files;
}

class BlurTest : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    LinkGameOnce();
    rtest::ResetRenderStates();
    m_savedError = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    GR_Texture_ClearTable();
    g_CM.Clear();
    GR_Shader_FreeAll();
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddShaders(w, BlurShaders());
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    Shader_InstallReader(*m_data);
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    GR_Shader_PrepareAll();
    ASSERT_TRUE(Script_Prepare(LoadEffectScripts()));  // the script files bind the constructors' names
  }
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    GR_Shader_Reset();
    GR_Shader_FreeAll();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    g_CM.Clear();
    Script_Free();
    g_pErrorShowOrThrow = m_savedError;
    RendererTest::TearDown();
  }

  // An effect as a layer of the room gets it (kvAffectsSingleLayerOnly as given).
  static EffectInstance* Make(const char* type, bool singleLayer = false) {
    EffectInstance* fx = g_EffectsManager.CreateEffectInstance(type);
    EXPECT_NE(fx, nullptr) << type;
    if (fx != nullptr) {
      const int32_t flag = singleLayer ? 1 : 0;
      g_EffectsManager.SetParameterValues(fx, "kvAffectsSingleLayerOnly", kFXParamInt, 1, &flag);
    }
    return fx;
  }
  // A method of the struct called as the room draw calls it around a layer.
  static void Around(EffectInstance* fx, const char* method, int32_t number = 0) {
    EventScope scope(8, number, 7);
    RValue layer;
    RValue_FromReal(&layer, 7);
    FX_CallHostMethod(fx->host, method, 1, &layer);
  }
  static void Set(EffectInstance* fx, const char* member, double value) {
    RValue v;
    RValue_FromReal(&v, value);
    ZRObjectBase::AddValue(fx->host, member, &v, 7);
  }
  // A member of the struct, or of its statics (the prototype).
  static double Get(EffectInstance* fx, const char* member) {
    for (const ZRObjectBase* o = fx->host; o != nullptr; o = o->m_prototype)
      if (const RValue* v = o->FindMemberByName(member)) return RValue_AsReal(v);
    return -999;
  }
  // The numbers of an array member ({} when it is no array).
  static std::vector<double> Numbers(EffectInstance* fx, const char* member) {
    std::vector<double> out;
    const RValue* v = fx->host->FindMemberByName(member);
    if (v == nullptr || RValue_Kind(*v) != VALUE_ARRAY || v->pRefArray == nullptr) return out;
    for (int32_t i = 0; i < v->pRefArray->length; ++i) out.push_back(RValue_AsReal(&v->pRefArray->items[i]));
    return out;
  }

  TErrorShowOrThrow m_savedError = nullptr;
  std::unique_ptr<GameData> m_data;
};

}  // namespace blurtest
