// The save file "Spind.save" in the save area: the settings and the lasting
// progress as an ini file of real values. save_game writes every key from the
// globals; load_game reads them back when the file exists (a first start has
// none and keeps its defaults). The run in progress is never saved.
//
// The file is the player's to edit, so nothing read from it is trusted: a value
// that is no number keeps the default, a switch that is neither 0 nor 1 reads as
// its default, counts and volumes are clamped into their range. Writing goes
// through the ini writer, which replaces the file whole or leaves it as it was.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/link/Kvl.h"

namespace kvl {

namespace {

constexpr char kSaveFile[] = "Spind.save";
// The switch arrays' length.
constexpr int32_t kSwitches = 99;
// Languages 0 (English) to 11.
constexpr int kLanguages = 12;

// What a read value may be; anything else is brought into range or replaced by
// the default.
enum class Rule {
  kAny,       // any number
  kSwitch,    // 0 or 1, else the default
  kCount,     // a whole number of 0 or more: floored, negative reads 0
  kVolume,    // 0 to 1
  kLanguage,  // a whole number 0 to 11, else the default
  kMetaExp,   // 0 to just under a level (100)
  kMetaLevel, // a whole number from 1
};

// A key whose missing (or unreadable) value keeps the global as it is, unless
// fixedDefault says what it reads as.
struct Setting {
  const char* section;
  const char* key;
  GlobalName global;
  Rule rule;
  bool hasFixedDefault = false;
  double fixedDefault = 0;
};

// The order both scripts write and read them in (the version, which loads into
// a global of its own, and the array pairs are handled beside this list).
const Setting kHead[] = {
    {"Run Number", "global.RunNumber", global::RunNumber, Rule::kCount},
    {"Settings", "global.Tutorial", global::Tutorial, Rule::kCount},
    {"Settings", "global.Volume_SFX", global::Volume_SFX, Rule::kVolume},
    {"Settings", "global.Volume_Music", global::Volume_Music, Rule::kVolume},
    {"Settings", "global.Vsync", global::Vsync, Rule::kSwitch},
    {"Settings", "global.Fullscreen", global::Fullscreen, Rule::kSwitch},
    {"Settings", "global.PSX", global::PSX, Rule::kSwitch},
    {"Settings", "global.Blur", global::Blur, Rule::kSwitch},
    {"Settings", "global.ShowOppSpin", global::ShowOppSpin, Rule::kSwitch},
    {"Settings", "global.Language", global::Language, Rule::kLanguage},
    {"Settings", "global.Screenshake", global::Screenshake, Rule::kSwitch},
    {"Settings", "global.FirstBoot", global::FirstBoot, Rule::kSwitch, true, 1},
    {"Settings", "global.MouseLock", global::MouseLock, Rule::kSwitch, true, 0},
    {"Meta", "global.MetaEXP", global::MetaEXP, Rule::kMetaExp},
    {"Meta", "global.MetaLevel", global::MetaLevel, Rule::kMetaLevel},
};

struct SwitchPair {
  const char* first;
  GlobalName firstGlobal;
  const char* second;
  GlobalName secondGlobal;
};
const SwitchPair kSwitchPairs[] = {
    {"global.Unlock[", global::Unlock, "global.UnlockSelected[", global::UnlockSelected},
    {"global.CompletedEpisodes[", global::CompletedEpisodes, "global.EpisodeSelected[", global::EpisodeSelected},
};

std::string ArrayKey(const char* prefix, int32_t i) { return prefix + std::to_string(i) + "]"; }

// A finite number written as text (surrounding blanks allowed), as the ini
// reader's C conversion would read it; false for text that is none, where that
// conversion would silently give 0.
bool ParseNumber(const std::string& text, double* out) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  if (*s == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(s, &end);
  if (end == s || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  if (*end != '\0' || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

// The number a read value becomes under its rule; `fallback` stands for what the
// rule refuses.
Value Apply(Rule rule, const Value& v, const Value& fallback) {
  switch (rule) {
    case Rule::kAny:
      return v;
    case Rule::kSwitch:
      return (v == 0 || v == 1) ? v : fallback;
    case Rule::kCount:
      return floor(max(v, 0));
    case Rule::kVolume:
      return clamp(v, 0, 1);
    case Rule::kLanguage:
      return (v >= 0 && v <= kLanguages - 1 && frac(v) == 0) ? v : fallback;
    case Rule::kMetaExp:
      return clamp(v, 0, 99.999999);
    case Rule::kMetaLevel:
      return max(floor(v), 1);
  }
  return fallback;
}

// The key's value under its rule, or `fallback` when the file lacks the key or
// holds no number there.
Value Read(const char* section, const std::string& key, Rule rule, const Value& fallback) {
  const Value s = Value(section), k = Value(key);
  if (!ini_key_exists(s, k)) return fallback;
  double number = 0;
  if (!ParseNumber(ini_read_string(s, k, Value("")).Text(), &number)) return fallback;
  return Apply(rule, Value(number), fallback);
}

void Write(const char* section, const std::string& key, const Value& value) {
  ini_write_real(Value(section), Value(key), value);
}

// A saved number that a script may have left as something else (a boolean, a
// reference) is written as the number it holds; what is no number at all is
// written as 0.
Value AsNumber(const Value& v) { return v.IsNumber() ? Value(v.Real()) : Value(0); }

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_save_game) {
  ini_open(Value(kSaveFile));
  Write("Version Number", "global.VersionNumber", AsNumber(global::VersionNumber));
  for (const Setting& s : kHead) Write(s.section, s.key, AsNumber(s.global));
  for (const SwitchPair& p : kSwitchPairs) {
    for (int32_t i = 0; i < kSwitches; ++i) {
      Write("Meta", ArrayKey(p.first, i), AsNumber(p.firstGlobal[i]));
      Write("Meta", ArrayKey(p.second, i), AsNumber(p.secondGlobal[i]));
    }
  }
  // The won battles of the first achievement controller (0 without one: the
  // count is the controller's, and the file is still written whole).
  Value won = 0;
  if (instance_exists(objAchievementController)) won = AsNumber(var::wonBattles.of(objAchievementController));
  Write("Achievements", "wonBattles", won);
  Write("Meta", "global.GroundCoinsCollected", AsNumber(global::GroundCoinsCollected));
  ini_close();
  return {};
}

KVL_SCRIPT(kvl_Script_load_game) {
  if (!file_exists(Value(kSaveFile))) return {};
  ini_open(Value(kSaveFile));
  global::VersionNumberLoadedUser = Read("Version Number", "global.VersionNumber", Rule::kAny, Value(0));
  for (const Setting& s : kHead) {
    const Value fallback = s.hasFixedDefault ? Value(s.fixedDefault) : Value(s.global);
    s.global = Read(s.section, s.key, s.rule, fallback);
  }
  const Value off = 0;
  for (const SwitchPair& p : kSwitchPairs) {
    for (int32_t i = 0; i < kSwitches; ++i) {
      p.firstGlobal[i] = Read("Meta", ArrayKey(p.first, i), Rule::kSwitch, off);
      p.secondGlobal[i] = Read("Meta", ArrayKey(p.second, i), Rule::kSwitch, off);
    }
  }
  global::GroundCoinsCollected =
      Read("Meta", "global.GroundCoinsCollected", Rule::kCount, Value(global::GroundCoinsCollected));
  // Kept by the achievement controller, which exists from the first room on;
  // without one the value has nowhere to go.
  const Value won = Read("Achievements", "wonBattles", Rule::kCount, off);
  with(objAchievementController, [&] { var::wonBattles = won; });
  ini_close();
  return {};
}

// The script file's initialiser: both scripts under their global names.
KVL_SCRIPT(kvl_GlobalScript_save_functions) {
  BindGlobalScript(kvlv_save_game, kvl_Script_save_game);
  BindGlobalScript(kvlv_load_game, kvl_Script_load_game);
  return {};
}
