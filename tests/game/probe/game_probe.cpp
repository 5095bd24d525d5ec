// The game's program with a probe (spd_game_probe): once the game's first room
// has started, the probe calls the game's compiled scripts as the game's own code
// would and prints what they did, one line starting "probe: " each. Which
// checks run is chosen by SPD_GAME_PROBE:
//   live       the live-reload interface's fallback functions and hooks
//   roundtrip  save_game, every global changed, load_game: every key comes back
//   load       load_game over known values from whatever file the save area holds
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

extern ZRObjectBase* g_GlobalStruct;

namespace {

using kvl::Value;

constexpr int32_t kObjControl = 0, kObjMouse = 2, kObjHotwick = 8, kObjAchievementController = 9;
constexpr int32_t kSwitches = 99;

void Print(const std::string& line) {
  std::printf("probe: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string Describe(const RValue& v) {
  switch (RValue_Kind(v)) {
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_BOOL: return v.val != 0 ? "true" : "false";
    case VALUE_STRING: return "\"" + kvl::ToText(v) + "\"";
    case VALUE_REF: return "ref " + std::to_string(kvl::ToInstanceId(v));
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "%g", kvl::ToReal(v));
      return text;
    }
  }
}

CInstance* Global() { return reinterpret_cast<CInstance*>(g_GlobalStruct); }

// The first instance of an object, null when there is none.
CInstance* FirstOf(int32_t object) {
  WithBlockState state{};
  CInstance* self = Global();
  CInstance* other = self;
  CInstance* found = nullptr;
  if (ZRKVL_WithBeginObject(&state, &self, &other, object) > 0) found = self;
  ZRKVL_WithEnd(&state, &self, &other);
  return found;
}

double InstanceNumber(int32_t object) {
  Value o = kvl::Real(object);
  return kvl::ToReal(kvl::Call(Global(), kvlf_instance_number, {&o}).v);
}

// A log script of the probe's own for live_log_script.
RValue& ProbeLog(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  Print("log " + Describe(*kvl::Arg(argc, args, 0)) + " " + Describe(*kvl::Arg(argc, args, 1)) + " (" +
        std::to_string(argc) + " arguments)");
  return result;
}

void ProbeLive() {
  CInstance* g = Global();
  Value anything = kvl::Text("anything");
  Print("live_call " + Describe(kvl::CallScript(g, kvl_Script_live_call, {&anything}).v));
  Print("live_defcall_ext " + Describe(kvl::CallScript(g, kvl_Script_live_defcall_ext, {&anything}).v));
  Print("live_execute_string " + Describe(kvl::CallScript(g, kvl_Script_live_execute_string, {&anything}).v));
  Print("live_snippet_call " + Describe(kvl::CallScript(g, kvl_Script_live_snippet_call, {&anything}).v));
  Print("live_snippet_create " + Describe(kvl::CallScript(g, kvl_Script_live_snippet_create, {&anything}).v));
  Print("live_update " + Describe(kvl::CallScript(g, kvl_Script_live_update, {}).v));
  Value name = kvl::Text("live_init");
  Print("live_script_get_index " + Describe(kvl::CallScript(g, kvl_Script_live_script_get_index, {&name}).v));
  Print("asset_get_index " + Describe(kvl::Call(g, kvlf_asset_get_index, {&name}).v));
  // An extension function without its library gives the default of its result kind.
  Value zero = kvl::Real(0);
  Print("display_mouse_lock " +
        Describe(kvl::Call(g, kvlf_display_mouse_lock, {&zero, &zero, &zero, &zero}).v) + " id " +
        (kvlf_display_mouse_lock.id >= 500000 ? "extension" : "other"));
  // The globals the interface's initialiser set, and its names bound as methods.
  Print("live_result " + Describe(kvl::Global(kvlv_live_result).v));
  Print("live_name " + Describe(kvl::Global(kvlv_live_name).v));
  for (const LinkSymbol* s : {&kvlv_live_init, &kvlv_live_call, &kvlv_live_room_updated, &kvlv_live_preinit_api,
                              &kvlv_instance_deactivate_all_hook, &kvlv_save_game, &kvlv_load_game})
    Print(std::string("bound ") + s->name + (RValue_IsCallable(kvl::Global(*s).get()) ? " callable" : " not callable"));
  // live_init through a log script of our own: both lines, 0 as the second argument.
  kvl::SetGlobal(kvlv_live_log_script, kvl::Method(ProbeLog).v);
  Value global = kvl::Global(kvlv_live_init);
  kvl::CallValue(g, global.v, {});
  // A deactivation through the hook leaves obj_hotwick active and the caller, nothing else.
  CInstance* mouse = FirstOf(kObjMouse);
  Print(std::string("hotwick before ") + std::to_string(static_cast<int>(InstanceNumber(kObjHotwick))));
  Value notMe = kvl::Bool(true);
  kvl::CallScript(mouse, kvl_Script_instance_deactivate_all_hook, {&notMe});
  Print("after the hook: mouse " + std::to_string(static_cast<int>(InstanceNumber(kObjMouse))) + " control " +
        std::to_string(static_cast<int>(InstanceNumber(kObjControl))) + " hotwick " +
        std::to_string(static_cast<int>(InstanceNumber(kObjHotwick))));
}

struct Saved {
  const LinkSymbol* global;
  int32_t index;  // VARIABLE_NO_INDEX for a plain global
};

std::vector<Saved> SavedGlobals() {
  std::vector<Saved> list;
  for (const LinkSymbol* s :
       {&kvlv_VersionNumber, &kvlv_RunNumber, &kvlv_Tutorial, &kvlv_Volume_SFX, &kvlv_Volume_Music, &kvlv_Vsync,
        &kvlv_Fullscreen, &kvlv_PSX, &kvlv_Blur, &kvlv_ShowOppSpin, &kvlv_Language, &kvlv_Screenshake,
        &kvlv_FirstBoot, &kvlv_MouseLock, &kvlv_MetaEXP, &kvlv_MetaLevel, &kvlv_GroundCoinsCollected})
    list.push_back({s, VARIABLE_NO_INDEX});
  for (const LinkSymbol* s : {&kvlv_Unlock, &kvlv_UnlockSelected, &kvlv_CompletedEpisodes, &kvlv_EpisodeSelected})
    for (int32_t i = 0; i < kSwitches; ++i) list.push_back({s, i});
  return list;
}

// The value every saved global gets in round trip pass `pass`: in pass 0 one the
// save file takes as it is (exact in six decimals, in the key's range: switches
// 0 or 1, whole counts, volumes 0 to 1, a language 0 to 11), in pass 1 another.
double ValueOf(const Saved& s, int key, int pass) {
  if (pass != 0) return -(key + 1.0);
  const LinkSymbol* g = s.global;
  if (g == &kvlv_VersionNumber) return key * 0.5 + 0.25;
  if (g == &kvlv_RunNumber || g == &kvlv_Tutorial || g == &kvlv_GroundCoinsCollected) return key + 1.0;
  if (g == &kvlv_Volume_SFX || g == &kvlv_Volume_Music) return 0.2 * (key % 5 + 1);
  if (g == &kvlv_Language) return key % 12;
  if (g == &kvlv_MetaEXP) return 57.25;
  if (g == &kvlv_MetaLevel) return key + 2.0;
  return key % 2;
}

void SetAll(int pass) {
  const std::vector<Saved> list = SavedGlobals();
  for (size_t k = 0; k < list.size(); ++k)
    kvl::SetGlobal(*list[k].global, ValueOf(list[k], static_cast<int>(k), pass), list[k].index);
  if (CInstance* c = FirstOf(kObjAchievementController))
    kvl::SetOwn(c, kvlv_wonBattles, kvl::Real(pass == 0 ? 7 : 0).v);
}

void ProbeRoundTrip() {
  CInstance* g = Global();
  SetAll(0);
  kvl::CallScript(g, kvl_Script_save_game, {});
  SetAll(1);
  kvl::CallScript(g, kvl_Script_load_game, {});
  const std::vector<Saved> list = SavedGlobals();
  int wrong = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const double expected = list[k].global == &kvlv_VersionNumber ? ValueOf(list[k], static_cast<int>(k), 1)
                                                                   : ValueOf(list[k], static_cast<int>(k), 0);
    const double got = kvl::ToReal(kvl::Global(*list[k].global, list[k].index).v);
    if (got != expected) {
      ++wrong;
      Print(std::string("differs ") + list[k].global->name + "[" + std::to_string(list[k].index) + "] " +
            std::to_string(got) + " expected " + std::to_string(expected));
    }
  }
  Print("version read " + Describe(kvl::Global(kvlv_VersionNumberLoadedUser).v));
  CInstance* controller = FirstOf(kObjAchievementController);
  Print("wonBattles " + (controller != nullptr ? Describe(kvl::Own(controller, kvlv_wonBattles).v) : "no controller"));
  Print("round trip checked " + std::to_string(list.size()) + " globals, " + std::to_string(wrong) + " differ");
}

// load_game over known values; prints what each global holds afterwards. The
// game's start-up has loaded and rewritten the save file by now: the file under
// test (SPD_GAME_PROBE_SAVE_TEXT, or none when unset) replaces it first.
void ProbeLoad() {
  CInstance* g = Global();
  if (const char* path = std::getenv("SPD_GAME_PROBE_SAVE_PATH")) {
    std::remove(path);
    if (const char* text = std::getenv("SPD_GAME_PROBE_SAVE_TEXT")) {
      if (std::FILE* f = std::fopen(path, "wb")) {
        std::fputs(text, f);
        std::fclose(f);
      }
    }
  }
  SetAll(1);
  kvl::SetGlobal(kvlv_FirstBoot, 0);
  kvl::SetGlobal(kvlv_MouseLock, 1);
  kvl::SetGlobal(kvlv_VersionNumberLoadedUser, 42);
  if (CInstance* c = FirstOf(kObjAchievementController))
    kvl::SetOwn(c, kvlv_wonBattles, kvl::Real(5).v);
  kvl::CallScript(g, kvl_Script_load_game, {});
  for (const LinkSymbol* s : {&kvlv_VersionNumberLoadedUser, &kvlv_RunNumber, &kvlv_Tutorial, &kvlv_Language,
                              &kvlv_FirstBoot, &kvlv_MouseLock, &kvlv_MetaEXP, &kvlv_MetaLevel})
    Print(std::string(s->name) + " " + Describe(kvl::Global(*s).v));
  Print("Unlock[3] " + Describe(kvl::Global(kvlv_Unlock, 3).v));
  Print("EpisodeSelected[98] " + Describe(kvl::Global(kvlv_EpisodeSelected, 98).v));
  CInstance* controller = FirstOf(kObjAchievementController);
  Print("wonBattles " + (controller != nullptr ? Describe(kvl::Own(controller, kvlv_wonBattles).v) : "no controller"));
}

void (*g_AfterFirstRoom)() = nullptr;

void RunProbe() {
  if (g_AfterFirstRoom != nullptr) g_AfterFirstRoom();
  const char* which = std::getenv("SPD_GAME_PROBE");
  const std::string probe = which != nullptr ? which : "";
  if (probe == "live") ProbeLive();
  else if (probe == "roundtrip") ProbeRoundTrip();
  else if (probe == "load") ProbeLoad();
  Print("done " + probe);
}

}  // namespace

void Game_InstallRunnerSeams() {
  g_AfterFirstRoom = g_RunServices.audioPostStatus;
  g_RunServices.audioPostStatus = RunProbe;
}
