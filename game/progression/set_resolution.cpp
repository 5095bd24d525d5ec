// The render resolution and the run's clock: set_resolution fixes the render
// size from the window and the GUI size; add_to_time moves the clock by periods
// and days, new_day_resets applies a new day's rolls and resets, new_run_resets
// puts the run back to its first morning.
#include "game/link/Kvl.h"

namespace kvl {

namespace {

constexpr int kDayRolls = 99;

// The render surface at the render size. Before the first frame is drawn the
// runner has made no application surface yet (resizing it would be an error):
// the next room start resizes the one the first draw makes.
void ResizeApplicationSurface() {
  if (surface_exists(global::application_surface))
    surface_resize(global::application_surface, global::ResW, global::ResH);
}

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_set_resolution) {
  global::ResW = clamp(window_get_width(), 1280, 2560);
  // This divisor, not 16/9 exactly: the sizes it gives are the ones the game uses.
  global::ResH = round(global::ResW / 1.7777777777777);
  display_set_gui_size(1920, 1080);
  global::SteamDeck = 0;
  if (Call(kvl_Script_get_steamdeck) == 1) global::SteamDeck = 1;
  // The handheld renders at 720p without the costly effects, whatever is saved.
  if (global::SteamDeck == 1) {
    global::FPSTarget = 60;
    global::ResW = 1280;
    global::ResH = 720;
    global::Blur = 0;
    global::Vsync = 0;
    global::TextureFilter = 0;
    display_set_gui_size(1920, 1080);
  }
  ResizeApplicationSurface();
  return {};
}

// (periods, days): the excess over a day's end is dropped, so a night plus two
// periods gives the next morning.
KVL_SCRIPT(kvl_Script_add_to_time) {
  const Value& periods = args[0];
  const Value& days = args[1];
  global::Time_Total_Period += periods;
  global::Time_Day += days;
  if (global::Time_Period + periods < 3) {
    global::Time_Period += periods;
  } else {
    global::Time_Day += 1;
    global::Time_Period = 0;
  }
  // Before the previous day is brought up to date: it detects the new day by it.
  Call(kvl_Script_new_day_resets);
  if (global::PrevTime_Period != global::Time_Period) global::PrevTime_Period = global::Time_Period;
  if (global::PrevTime_Day != global::Time_Day) global::PrevTime_Day = global::Time_Day;
  global::PauseMenuOpenedThisTimePeriod = false;
  global::GachaUsed = false;
  global::MonkUsed = false;
  return {};
}

// A new day's rolls and resets, only on the morning a new day has begun.
KVL_SCRIPT(kvl_Script_new_day_resets) {
  if (!(global::PrevTime_Day != global::Time_Day && global::Time_Period == 0)) return {};
  global::NewDay = 1;
  global::ShopSet = 0;
  global::LawnCounter += 1;
  global::Passive_PowerUpTimeDown = 1;
  for (int i = 0; i < kDayRolls; ++i) global::RandNum_Day[i] = irandom(100);
  if (global::Unlock[12] == 1) global::AddToFunds += global::PlayerExp;
  if (global::Unlock[14] == 1) global::Funds = 0;
  if (global::Unlock[21] == 1) global::PlayerLevel = global::Time_Day;
  global::MonkUsed = false;
  global::GachaUsed = false;
  global::ShrineUsed = false;
  global::ShopRefreshUsed = false;
  global::PauseMenuOpenedThisTimePeriod = false;
  // The achievement controller counts the day's battles.
  if (instance_exists(objAchievementController)) {
    Value resetDay = var::ResetDay.of(objAchievementController);
    if (is_callable(resetDay)) CallMethod(resetDay);
  }
  return {};
}

KVL_SCRIPT(kvl_Script_new_run_resets) {
  global::Funds = 29;
  global::STAT_AllBoost = 0;
  global::PlayerLevel = 1;
  global::PlayerExp = 0;
  global::ActivePart[0] = global::SpinTip_1;
  global::ActivePart[1] = global::WRing_1;
  global::ActivePart[2] = global::ARing_1;
  global::Time_Day = 1;
  global::Time_Period = 0;
  global::Time_Total_Period = 1;
  global::PrevTime_Day = global::Time_Day;
  global::PrevTime_Period = global::Time_Period;
  global::NewDay = 1;
  global::ShopSet = 0;
  global::NewPart = 0;
  global::LawnCounter = 1;
  global::FinalsCount = 0;
  global::PrevRoom = rmMainMenu;
  for (int i = 0; i < kDayRolls; ++i) global::RandNum_Day[i] = irandom(99);
  global::Passive_PowerUpTimeDown = 1;
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_set_resolution) {
  BindGlobalScript(kvlv_set_resolution, kvl_Script_set_resolution);
  BindGlobalScript(kvlv_add_to_time, kvl_Script_add_to_time);
  BindGlobalScript(kvlv_new_day_resets, kvl_Script_new_day_resets);
  BindGlobalScript(kvlv_new_run_resets, kvl_Script_new_run_resets);
  return {};
}

