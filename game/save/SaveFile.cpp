// The save file "Spind.save" in the save area: the settings and the lasting
// progress as an ini file of real values. save_game writes every key from the
// globals; load_game reads them back when the file exists (a first start has
// none and keeps its defaults). The run in progress is never saved.
#include <string>

#include "DU_Vodire/Files/Code/Code_With.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace {

using kvl::Value;

constexpr char kSaveFile[] = "Spind.save";
// The achievement controller (game/link/resources.inc) keeps the won battles.
constexpr int32_t kObjAchievementController = 9;
// The switch arrays' length.
constexpr int32_t kSwitches = 99;

// One global and its key, in the order both scripts go through them.
struct Setting {
  const char* section;
  const char* key;
  LinkSymbol* global;
};

const Setting kSettings[] = {
    {"Settings", "global.Tutorial", &kvlv_Tutorial},     {"Settings", "global.Volume_SFX", &kvlv_Volume_SFX},
    {"Settings", "global.Volume_Music", &kvlv_Volume_Music}, {"Settings", "global.Vsync", &kvlv_Vsync},
    {"Settings", "global.Fullscreen", &kvlv_Fullscreen}, {"Settings", "global.PSX", &kvlv_PSX},
    {"Settings", "global.Blur", &kvlv_Blur},             {"Settings", "global.ShowOppSpin", &kvlv_ShowOppSpin},
};

struct SwitchPair {
  const char* first;
  LinkSymbol* firstGlobal;
  const char* second;
  LinkSymbol* secondGlobal;
};
const SwitchPair kSwitchPairs[] = {
    {"global.Unlock[", &kvlv_Unlock, "global.UnlockSelected[", &kvlv_UnlockSelected},
    {"global.CompletedEpisodes[", &kvlv_CompletedEpisodes, "global.EpisodeSelected[", &kvlv_EpisodeSelected},
};

std::string ArrayKey(const char* prefix, int32_t i) { return prefix + std::to_string(i) + "]"; }

void Write(CInstance* self, const char* section, const std::string& key, const RValue& value) {
  Value s = kvl::Text(section), k = kvl::Text(key);
  kvl::Do(self, kvlf_ini_write_real, {&s, &k, &value});
}

// The key's value, or `fallback` when the file lacks it.
Value Read(CInstance* self, const char* section, const std::string& key, const RValue& fallback) {
  Value s = kvl::Text(section), k = kvl::Text(key);
  return kvl::Call(self, kvlf_ini_read_real, {&s, &k, &fallback});
}

void ReadInto(CInstance* self, const char* section, const char* key, const LinkSymbol& global) {
  Value current = kvl::Global(global);
  kvl::SetGlobal(global, Read(self, section, key, current.v).v);
}

// The won battles of the first achievement controller (0 when there is none:
// the count is the controller's, and a file is still written without one).
Value WonBattles(CInstance* self) {
  Value won = kvl::Real(0);
  WithBlockState state{};
  CInstance* other = self;
  CInstance* with = self;
  if (ZRKVL_WithBeginObject(&state, &with, &other, kObjAchievementController) > 0) won = kvl::Own(with, kvlv_wonBattles);
  ZRKVL_WithEnd(&state, &with, &other);
  return won;
}

}  // namespace

RValue& kvl_Script_save_game(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  Value file = kvl::Text(kSaveFile);
  kvl::Do(self, kvlf_ini_open, {&file});
  Write(self, "Version Number", "global.VersionNumber", kvl::Global(kvlv_VersionNumber).v);
  Write(self, "Run Number", "global.RunNumber", kvl::Global(kvlv_RunNumber).v);
  for (const Setting& s : kSettings) Write(self, s.section, s.key, kvl::Global(*s.global).v);
  Write(self, "Settings", "global.Language", kvl::Global(kvlv_Language).v);
  Write(self, "Settings", "global.Screenshake", kvl::Global(kvlv_Screenshake).v);
  Write(self, "Settings", "global.FirstBoot", kvl::Global(kvlv_FirstBoot).v);
  Write(self, "Settings", "global.MouseLock", kvl::Global(kvlv_MouseLock).v);
  Write(self, "Meta", "global.MetaEXP", kvl::Global(kvlv_MetaEXP).v);
  Write(self, "Meta", "global.MetaLevel", kvl::Global(kvlv_MetaLevel).v);
  for (const SwitchPair& p : kSwitchPairs) {
    for (int32_t i = 0; i < kSwitches; ++i) {
      Write(self, "Meta", ArrayKey(p.first, i), kvl::Global(*p.firstGlobal, i).v);
      Write(self, "Meta", ArrayKey(p.second, i), kvl::Global(*p.secondGlobal, i).v);
    }
  }
  Write(self, "Achievements", "wonBattles", WonBattles(self).v);
  Write(self, "Meta", "global.GroundCoinsCollected", kvl::Global(kvlv_GroundCoinsCollected).v);
  kvl::Do(self, kvlf_ini_close, {});
  return result;
}

RValue& kvl_Script_load_game(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  Value file = kvl::Text(kSaveFile);
  Value exists = kvl::Call(self, kvlf_file_exists, {&file});
  if (kvl::ToReal(exists.v) <= 0.5) return result;
  kvl::Do(self, kvlf_ini_open, {&file});
  const Value zero = kvl::Real(0), one = kvl::Real(1);
  kvl::SetGlobal(kvlv_VersionNumberLoadedUser, Read(self, "Version Number", "global.VersionNumber", zero.v).v);
  ReadInto(self, "Run Number", "global.RunNumber", kvlv_RunNumber);
  for (const Setting& s : kSettings) ReadInto(self, s.section, s.key, *s.global);
  ReadInto(self, "Settings", "global.Screenshake", kvlv_Screenshake);
  ReadInto(self, "Settings", "global.Language", kvlv_Language);
  kvl::SetGlobal(kvlv_FirstBoot, Read(self, "Settings", "global.FirstBoot", one.v).v);
  kvl::SetGlobal(kvlv_MouseLock, Read(self, "Settings", "global.MouseLock", zero.v).v);
  ReadInto(self, "Meta", "global.MetaEXP", kvlv_MetaEXP);
  ReadInto(self, "Meta", "global.MetaLevel", kvlv_MetaLevel);
  for (const SwitchPair& p : kSwitchPairs) {
    for (int32_t i = 0; i < kSwitches; ++i) {
      kvl::SetGlobal(*p.firstGlobal, Read(self, "Meta", ArrayKey(p.first, i), zero.v).v, i);
      kvl::SetGlobal(*p.secondGlobal, Read(self, "Meta", ArrayKey(p.second, i), zero.v).v, i);
    }
  }
  ReadInto(self, "Meta", "global.GroundCoinsCollected", kvlv_GroundCoinsCollected);
  {
    Value won = Read(self, "Achievements", "wonBattles", zero.v);
    WithBlockState state{};
    CInstance* other = self;
    CInstance* with = self;
    if (ZRKVL_WithBeginObject(&state, &with, &other, kObjAchievementController) > 0) {
      do {
        kvl::SetOwn(with, kvlv_wonBattles, won.v);
      } while (ZRKVL_WithNext(&state, &with, &other));
    }
    ZRKVL_WithEnd(&state, &with, &other);
  }
  kvl::Do(self, kvlf_ini_close, {});
  return result;
}

// The script file's initialiser: both scripts under their global names.
RValue& kvl_GlobalScript_save_functions(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvl::BindGlobalScript(kvlv_save_game, kvl_Script_save_game);
  kvl::BindGlobalScript(kvlv_load_game, kvl_Script_load_game);
  return result;
}
