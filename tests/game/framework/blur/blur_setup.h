// The game's blur layer effects set up in a process of their own, without the
// game data file: the game's link table bound once as at start-up (the built-in
// families the effects call registered, every other name of the table given a
// stand-in), the game's four blur shaders at their indices read from
// game/assets, and the two constructor scripts with their script files in the
// script table. Shared by the effects' tests and their benchmark.
#pragma once

#include <fstream>
#include <memory>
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
#include "tests/common/runner_collector.h"
#include "tools/gamedata/ShaderWriter.h"

void D3D_RegisterFunctions();

namespace blurtest {

inline void StandIn(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The link table bound as at start-up, once per process; "" or what failed.
inline std::string LinkGameOnce() {
  static const std::string linked = [] {
    test_common::StartCollectorAsRunner();
    BuiltinVars_Install();
    Variable_InitBuiltins();
    Function_Math_Init();
    D3D_RegisterFunctions();  // matrices and the GPU state built-ins
    Function_Graphics_Register();
    Shader_RegisterFunctions();
    Camera_RegisterFunctions();
    Shader_RegisterTextureFunctions();
    Function_Misc_Init();
    ScriptLink_SetProvider(&Script_GetLinkTable);
    std::string error;
    if (!ScriptLink_Load(&error)) return error;
    ScriptLink_BindVariablesBeforeChunks();
    // The game's other areas call built-ins of families not registered here.
    ScriptLinkTable table;
    Script_GetLinkTable(&table);
    for (LinkSymbol* const* f = table.functions; *f != nullptr; ++f) {
      int32_t id = -1;
      if (!Function_Find((*f)->name, &id)) Function_Add((*f)->name, StandIn, -1, false);
    }
    if (!ScriptLink_BindAfterChunks(&error)) return error;
    return std::string();
  }();
  return linked;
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
  if (!Script_LoadEntries(entries)) files.clear();
  return files;
}

// The shaders in the shader table and the effects' scripts prepared (their script
// files run): "" or what failed. The game data image is kept in *data.
inline std::string LoadBlurEffects(std::unique_ptr<GameData>* data) {
  GR_Shader_FreeAll();
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddShaders(w, BlurShaders());
  *data = std::make_unique<GameData>();
  (*data)->SetImage(w.Build());
  Shader_InstallReader(**data);
  if (!(*data)->PrePass() || !(*data)->LoadGameData()) return (*data)->LastError();
  GR_Shader_PrepareAll();
  const std::vector<uint32_t> files = LoadEffectScripts();
  if (files.size() != 2) return "the effects' scripts did not load";
  if (!Script_Prepare(files)) return "the effects' script files did not run";
  return "";
}

// A method of the struct called as the room draw calls it around a layer (layer 7).
inline void Around(EffectInstance* fx, const char* method, int32_t number = 0) {
  EventScope scope(8, number, 7);
  RValue layer;
  RValue_FromReal(&layer, 7);
  FX_CallHostMethod(fx->host, method, 1, &layer);
}

// An effect as a layer of the room gets it (kvAffectsSingleLayerOnly as given); null when it cannot be made.
inline EffectInstance* MakeEffect(const char* type, bool singleLayer) {
  EffectInstance* fx = g_EffectsManager.CreateEffectInstance(type);
  if (fx != nullptr) {
    const int32_t flag = singleLayer ? 1 : 0;
    g_EffectsManager.SetParameterValues(fx, "kvAffectsSingleLayerOnly", kFXParamInt, 1, &flag);
  }
  return fx;
}

}  // namespace blurtest
