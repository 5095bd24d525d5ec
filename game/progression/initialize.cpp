// The game's first values: every game-wide global gets its default here, then the
// localisation table, the part table, the episodes and a fresh run are built, the
// save file is read over the defaults and written back. Runs once at start-up
// (the game controller's Create) and again when the player deletes the save.
#include "game/link/Kvl.h"
#include "game/parts/Inventory.h"

namespace kvl {

namespace {

constexpr int kSwitches = 99;
// game_set_speed's kind for frames a second.
constexpr int kGameSpeedFps = 0;
// Languages 0 (English) to 11.
constexpr int kLanguages = 12;

// A random part of one slot (its attribute: 5 spin tip, 4 weight ring, 3 attack
// ring); the slot's standard part when the catalogue has none of that slot, so
// that a changed catalogue never stops the start.
Value RandomPartOfSlot(int attribute, const GlobalName& standard) {
  Value part = parts::RandomItemWithAllAttributesOrNone(Array({Value(attribute)}));
  return part.IsUndefined() ? Value(standard) : part;
}

// The language the texts are built in before the save file is read: the one in
// use when the player deletes the save (the game goes on in the language being
// read), English at a start.
Value LanguageBeforeLoad() {
  if (!variable_global_exists(Value("Language"))) return 0;
  const Value language = global::Language;
  if (!is_real(language) || language < 0 || language > kLanguages - 1 || frac(language) != 0) return 0;
  return language;
}

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_initialize) {
  randomize();

  global::DebugMode = 0;
  global::VersionNumber = 1;
  global::FirstBoot = 1;
  global::Inactive = 0;
  global::z = 339;
  global::MenuNum = 0;
  global::GameOver = 0;
  global::NewsBarY = 0;
  global::BaseFinalsDay = 5;
  global::FinalsDay = global::BaseFinalsDay;
  global::BaseEndGameDay = 20;
  global::EndGameDay = global::BaseEndGameDay;
  global::TextboxWidthBase = 3.6;
  global::FPSTarget = 60;
  global::FrameTimeMulti = 1;
  game_set_speed(global::FPSTarget, kGameSpeedFps);

  global::FrameProgress = 0;
  global::Blur = 1;
  global::Vsync = 0;
  global::TextureFilter = 1;
  global::Fullscreen = 1;
  global::CamRotSpeed = 1;
  global::ShowOppSpin = 0;
  global::MouseLock = 0;
  global::Volume_Music = 0.6;
  global::Volume_SFX = 0.6;
  global::Deadzone = 0.22;
  global::ControllerSpeed = 1;

  Call(kvl_Script_set_resolution);
  Call(kvl_Script_fullscreen, global::Fullscreen);

  global::ShadowCol1 = 8144950;
  global::ShadowAlpha = 0.3;
  global::ShadowAngle = 30;
  global::PSX = 0;

  // The localisation table owns the grid once it is built.
  Call(kvl_Script_scrBuildLocalisation, load_csv(Value("language.csv")));
  Call(kvl_Script_SetLanguage, LanguageBeforeLoad());
  Call(kvl_Script_scrBuildInventory);

  global::CamDiv = 1;
  global::CamDivTar = 1;
  global::Screenshake = 1;
  global::MetaEXPAdd = 0;
  global::MetaEXP = 0;
  global::MetaLevel = 1;

  for (int i = 0; i < kSwitches; ++i) {
    global::Unlock[i] = 0;
    global::UnlockSelected[i] = 0;
  }
  Call(kvl_Script_scrDefineEpisodes);
  for (int i = 0; i < kSwitches; ++i) {
    global::CompletedEpisodes[i] = 0;
    global::EpisodeSelected[i] = 0;
  }

  global::CurrentEpisodeIndex = -1;
  global::ModifierData = MakeArray(0);
  global::GroundCoinsCollected = 0;
  global::SpawnedGrass = 99999;
  global::CutGrass = 0;
  global::RunNumber = 0;
  global::Tutorial = 0;
  global::ActivityType = 0;
  global::BattlingCriminal = false;
  global::MonkUsed = false;
  global::GachaUsed = false;
  global::ShrineUsed = false;
  global::ShopRefreshUsed = false;
  global::PartsRandomized = false;
  global::PauseMenuOpenedThisTimePeriod = false;

  Call(kvl_Script_new_run_resets);

  global::ArenaFriction = 0.05;
  global::ArenaSlope = 50;
  global::ArenaSize = camera_get_view_width(view_get_camera(0));
  global::ArenaBoundaryDecel = 100;
  global::ArenaPowerupTimerMax = 480;
  global::ArenaCol = 0;
  global::ArenaGimmick = 0;
  global::STATBase_accel = 50;
  global::STATBase_topSpin = 50;
  global::STATBase_balance = 50;
  global::STATBase_weightGrams = 50;
  global::STAT_topSpeed = 0;
  global::STAT_accel = 0;
  global::STAT_topSpin = 0;
  global::STAT_balance = 0;
  global::STAT_weightGrams = 0;
  global::NextPayout = 0;
  global::NextPenalty = 0;
  global::EXPGain = 0;
  global::AddToEXP = 0;
  global::AddToFunds = 0;

  global::Opp_bladePart[0] = RandomPartOfSlot(5, global::SpinTip_1);
  global::Opp_bladePart[1] = RandomPartOfSlot(4, global::WRing_1);
  global::Opp_bladePart[2] = RandomPartOfSlot(3, global::ARing_1);

  global::OppBase_accel = 40;
  global::OppBase_topSpin = 40;
  global::OppBase_balance = 40;
  global::OppBase_weightGrams = 50;
  global::Opp_Level = 1;
  global::Opp_accel = 1;
  global::Opp_topSpin = 1;
  global::Opp_balance = 1;
  global::Opp_weightGrams = 1;
  global::OppBuildType = Value("setPower10");  // a key: the battle card localises it

  // The file's values are checked as they are read: a language past 11 keeps
  // the one chosen above.
  Call(kvl_Script_load_game);
  Call(kvl_Script_save_game);
  Call(kvl_Script_fullscreen, global::Fullscreen);
  // The volume buttons step by 0.2.
  global::Volume_SFX = Call(kvl_Script_round_to_increment, global::Volume_SFX, 0.2);
  global::Volume_Music = Call(kvl_Script_round_to_increment, global::Volume_Music, 0.2);
  Call(kvl_Script_SetLanguage, global::Language);
  Call(kvl_Script_save_game);
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_initialize) {
  BindGlobalScript(kvlv_initialize, kvl_Script_initialize);
  return {};
}

