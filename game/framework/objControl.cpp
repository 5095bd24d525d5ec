// The game controller: the one persistent instance that turns what the rest of
// the game asks for (money and experience to count in, slow motion, a freeze, a
// zoom) into the shared state every other object reads, every step. Its room
// start applies the time of day, the run's start-of-room duties, the end of a
// run and the display settings; its room end remembers the room left; its GUI
// pass draws the hub's edge arrows.
#include "game/link/Kvl.h"

namespace kvl {

namespace {

// Texts the controller passes every step or every room: made once, so that the
// step allocates none.
struct Names {
  Value pauseBlur = Value("shd_PauseBlur"), slowmo = Value("shd_Slowmo"), shake = Value("shd_Shake");
  Value morning = Value("shd_Atmosphere_Morning"), day = Value("shd_Atmosphere_Day"), night = Value("shd_Atmosphere_Night");
  Value sunRight = Value("shd_SunRight"), sunLeft = Value("shd_SunLeft"), nightTint = Value("shd_Night_Tint");
  Value ps1[4] = {Value("shd_Ps1"), Value("shd_Ps1_2"), Value("shd_Ps1_3"), Value("shd_Ps1_4")};
  Value blurs[4] = {Value("shd_Tiltshift"), Value("shd_LoDBlur"), Value("shd_Zoomblur"), Value("shd_PauseBlur")};
  Value hud = Value("HUD"), poppers = Value("Poppers");
  Value level5 = Value("Level5"), level10 = Value("Level10"), level20 = Value("Level20");
  Value allEps = Value("AllEps"), autobattleRun = Value("AutobattleRun"), twoVsOne = Value("2v1"), smallBlades = Value("SmallBlades");
  Value tournamentWinner = Value("TournamentWinner"), modifiers = Value("Modifiers");
};

const Names& N() {
  static const Names* names = new Names();
  return *names;
}


// The modifier switches: 99 of them.
constexpr int kSwitches = 99;

// The render surface at the render size. Before the first frame is drawn the
// runner has made no application surface yet (resizing it would be an error):
// the next room start resizes the one the first draw makes.
void ResizeApplicationSurface() {
  if (surface_exists(global::application_surface))
    surface_resize(global::application_surface, global::ResW, global::ResH);
}

void ShowLayer(const Value& name, bool shown) {
  if (layer_exists(name)) layer_set_visible(name, shown);
}

void CompleteAchievement(const Value& key) { Call(kvl_Script_scrCompleteAchievement, key); }

}  // namespace

}  // namespace kvl

KVL_EVENT(kvl_Object_objControl_Create_0) {
  Call(kvl_Script_initialize);
  var::timer_newDay = 0;
  global::z = 339;
  if (global::FirstBoot == 1) room_goto(rmLanguage);
  if (global::FirstBoot == 0) room_goto(rmSplash1);
  var::timer_EXPSound = 0;
  var::showLevelUp = 0;
  var::imgIndGUI = 0;
  var::pageWasOpen = 0;
}

KVL_EVENT(kvl_Object_objControl_Step_0) {
  const Names& n = N();
  const Value f = StepFactor();

  // The hub view's angle kept within (0, 360]; up to 360 itself stays.
  if (global::z > 359) global::z -= 360;
  if (global::z <= 0) global::z += 360;

  // A page over the hub (the shop, the customisation page) closed in the last
  // frame's GUI pass: the hub is in play again from this frame on. Counted down
  // from the page's freeze, a click made at once would fall in the frames the
  // nodes still ignore; the release that closed the page lay in the frame before,
  // so it does not reach a node under the closing button.
  if (global::MenuNum == 0 && var::pageWasOpen == 1 && global::GameOver == 0 && global::Inactive > 0)
    global::Inactive = 0;

  // The freeze counter, and the pause blur while a menu freezes the game.
  if (global::Inactive > 0) {
    global::Inactive -= f;
    if (global::MenuNum > 0 && layer_exists(n.pauseBlur) && !layer_get_visible(n.pauseBlur))
      layer_set_visible(n.pauseBlur, true);
  } else if (layer_exists(n.pauseBlur) && layer_get_visible(n.pauseBlur)) {
    layer_set_visible(n.pauseBlur, false);
  }

  // Slow motion: deep slow motion creeps back up and snaps to full speed at a
  // quarter; a speed-up decays to 1. Exactly 1 touches nothing here.
  // (Kept in a local through the three tests: each sees what the one before made.)
  Value timeMulti = global::FrameTimeMulti;
  if (timeMulti < 0.25) {
    timeMulti += 0.00175 * f;
    global::CamDivTar = 1.15;
    ShowLayer(n.slowmo, true);
    ShowLayer(n.shake, true);
  }
  if (timeMulti >= 0.25 && timeMulti < 1) {
    timeMulti = 1;
    global::CamDivTar = 1;
    ShowLayer(n.slowmo, false);
    ShowLayer(n.shake, false);
  }
  if (timeMulti > 1) {
    timeMulti += (1 - timeMulti) / 32 * f;
    global::CamDivTar = 1;
    ShowLayer(n.slowmo, false);
    ShowLayer(n.shake, false);
  }
  global::FrameTimeMulti = clamp(timeMulti, 0.1, 2);

  global::FrameProgress += f;
  global::FrameProgress = global::FrameProgress % global::FPSTarget;

  // The zoom request lasts one step: whoever wants another zoom asks again.
  global::CamDiv += (global::CamDivTar - global::CamDiv) / 12 * f;
  global::CamDivTar = 1;

  if (global::room == rmMap && global::GameOver == 0 && global::Funds < 0) {
    global::GameOver = 1;
    room_goto(rmRunEnd);
  }
  if (global::GameOver == 1) global::Inactive = 6;
  if (global::MenuNum > 0) global::Inactive = 6;
  var::pageWasOpen = global::MenuNum > 0 ? 1 : 0;

  // Objects created as the room begins see the new-day flag; later ones do not.
  if (var::timer_newDay < 10) {
    var::timer_newDay += f;
    global::NewDay = 0;
  }

  // A tenth of what is pending per step, whatever the frame time.
  {
    const Value pending = global::AddToFunds;
    const Value funds = global::Funds;
    if (pending != 0) {
      global::Funds = lerp(funds, funds + pending, 0.1);
      global::AddToFunds = lerp(pending, 0, 0.1);
    } else {
      global::Funds = round(funds);
    }
  }
  {
    const Value pending = global::AddToEXP;
    const Value exp = global::PlayerExp;
    if (pending != 0) {
      global::PlayerExp = lerp(exp, exp + pending, 0.1);
      global::AddToEXP = lerp(pending, 0, 0.1);
    } else {
      global::PlayerExp = round(exp);
    }
  }

  // The more experience pending (up to 4), the faster the ticks.
  if (Call(kvl_Script_round_to_increment, global::AddToEXP, 0.1) > 0) {
    var::timer_EXPSound -= clamp(global::AddToEXP, 0, 4) * f;
    if (var::timer_EXPSound <= 0) {
      audio_play_sound(choose(sndExpTick1, sndExpTick2, sndExpTick3), 1, false,
                       global::Volume_SFX * random_range(1.3, 1.5));
      var::timer_EXPSound = 7;
    }
  }

  // At most one level a step; the 0.1 of slack lets it happen while the
  // experience is still easing in.
  if (global::PlayerExp >= global::PlayerLevel * 4 - 0.1) {
    global::PlayerExp -= global::PlayerLevel * 4;
    global::PlayerLevel += 1;
    var::showLevelUp = 1;
    if (global::PlayerLevel >= 5) CompleteAchievement(n.level5);
    if (global::PlayerLevel >= 10) CompleteAchievement(n.level10);
    if (global::PlayerLevel >= 20) CompleteAchievement(n.level20);
  }
  // The level-up popup waits while the battle-won popup is shown.
  if (var::showLevelUp >= 1 && !instance_exists(objHUD_Win)) {
    instance_create_layer(960, 476, n.hud, objHUD_LevelUp);
    var::showLevelUp = 0;
  }
  if (global::PlayerExp < 0) global::PlayerExp = 0;

  // Every level adds 1 to each stat; a heavier top is slower.
  const Value boost = global::PlayerLevel;
  global::STAT_AllBoost = boost;
  const Value spinTip = global::ActivePart[0];
  const Value weightRing = global::ActivePart[1];
  const Value attackRing = global::ActivePart[2];
  const Value accel = global::STATBase_accel + spinTip[var::add_accel] + weightRing[var::add_accel] +
                      attackRing[var::add_accel] + boost;
  const Value topSpin = global::STATBase_topSpin + spinTip[var::add_topSpin] + weightRing[var::add_topSpin] +
                        attackRing[var::add_topSpin] + boost;
  const Value balance = global::STATBase_balance + spinTip[var::add_balance] + weightRing[var::add_balance] +
                        attackRing[var::add_balance] + boost;
  const Value weight = global::STATBase_weightGrams + spinTip[var::add_weightGrams] +
                       weightRing[var::add_weightGrams] + attackRing[var::add_weightGrams] + boost;
  global::STAT_accel = accel;
  global::STAT_topSpin = topSpin;
  global::STAT_balance = balance;
  global::STAT_weightGrams = weight;
  global::STAT_topSpeed = topSpin + balance - weight;

  // The news bar: a quarter of the way per step, off screen without a feed.
  Value barTarget = -12;
  if (instance_exists(objHUD_NewsFeed)) barTarget = global::MenuNum <= 0 ? Value(64) : Value(0);
  global::NewsBarY += (barTarget - global::NewsBarY) / 4;
}

KVL_EVENT(kvl_Object_objControl_Other_4) {
  const Names& n = N();

  // The time of day: its screen layers, the drop shadows and the hub's view angle.
  if (global::Time_Period == 0) {
    ShowLayer(n.morning, true);
    ShowLayer(n.day, false);
    ShowLayer(n.sunRight, true);
    ShowLayer(n.sunLeft, false);
    ShowLayer(n.night, false);
    ShowLayer(n.nightTint, false);
    global::ShadowAlpha = 0.25;
    global::ShadowAngle = 30;
    // The run's first morning always faces the same way.
    global::z = global::Time_Total_Period < 2 ? Value(339) : choose(57, 339);
  } else if (global::Time_Period == 1) {
    ShowLayer(n.morning, false);
    ShowLayer(n.day, true);
    ShowLayer(n.sunRight, false);
    ShowLayer(n.sunLeft, true);
    ShowLayer(n.night, false);
    ShowLayer(n.nightTint, false);
    global::ShadowAlpha = 0.35;
    global::ShadowAngle = 359;
    global::z = choose(57, 339, 255, 125);
  } else if (global::Time_Period == 2) {
    ShowLayer(n.morning, false);
    ShowLayer(n.day, false);
    ShowLayer(n.sunRight, false);
    ShowLayer(n.sunLeft, false);
    ShowLayer(n.night, true);
    ShowLayer(n.nightTint, true);
    global::ShadowAlpha = 0.18;
    global::ShadowAngle = 75;
    global::z = choose(200, 130);
  }

  var::timer_newDay = 0;
  var::showLevelUp = 0;
  var::imgIndGUI = 0;
  var::pageWasOpen = 0;

  Call(kvl_Script_scrUnlocksActivate);
  Call(kvl_Script_scrShopSet);

  // The third finals battle won ends the run as won.
  bool finalsWon = false;
  if (global::room == rmMap && global::FinalsCount >= 3) {
    if (global::CurrentEpisodeIndex != -1) {
      const Value episode = global::Episodes[global::CurrentEpisodeIndex];
      CompleteAchievement(episode[var::name]);
      global::CompletedEpisodes[global::CurrentEpisodeIndex] = 1;
      bool all = true;
      const Value count = array_length(global::Episodes);
      for (Value i = 0; i < count; i += 1) {
        if (global::CompletedEpisodes[i] == 0) {
          all = false;
          break;
        }
      }
      if (all) CompleteAchievement(n.allEps);
    }
    if (global::Unlock[10] == 1) CompleteAchievement(n.autobattleRun);
    if (global::Unlock[31] == 1) CompleteAchievement(n.twoVsOne);
    if (global::Unlock[26] == 1) CompleteAchievement(n.smallBlades);
    finalsWon = true;
    CompleteAchievement(n.tournamentWinner);
    Call(kvl_Script_save_game);
    room_goto(rmEndingCutscene);
  }

  if (global::room == rmRunEnd) Call(kvl_Script_save_game);

  if (global::room == rmMap) {
    for (int i = 0; i < kSwitches; ++i) {
      if (global::Unlock[i] == 1) {
        CompleteAchievement(n.modifiers);
        break;
      }
    }
    // The last day reached without the finals won ends the run.
    if (!finalsWon && global::Time_Day >= global::EndGameDay) {
      global::GameOver = 1;
      room_goto(rmRunEnd);
    }
  }

  if (global::room == rmIntroCutscene)
    instance_create_layer(display_get_gui_width() / 2, display_get_gui_height() / 2.5, n.hud, objHUD_Cutscene);
  if (global::room == rmEndingCutscene)
    instance_create_layer(display_get_gui_width() / 2, display_get_gui_height() / 1.35, n.hud, objHUD_Cutscene);
  if (global::room == rmPauseMenu) global::PauseMenuOpenedThisTimePeriod = true;

  // The main menu's poppers: more with every meta level, 6 to 500.
  if (global::room == rmMainMenu) {
    const Value poppers = floor(clamp(global::MetaLevel * 20, 6, 500));
    for (Value i = 0; i < poppers; i += 1) {
      Value px = irandom(global::room_width);
      Value py = irandom(global::room_height);
      instance_create_layer(px, py, n.poppers, objArenaPopper);
    }
  }

  // The retro mode renders small at 30 frames a second; the end and logo rooms
  // always get the normal resolution.
  if (global::PSX == 1) {
    global::FPSTarget = 30;
    global::ResW = 640;
    global::ResH = round(global::ResW / 1.777777777777778);
    for (const Value& layer : n.ps1) ShowLayer(layer, true);
  } else {
    for (const Value& layer : n.ps1) ShowLayer(layer, false);
    Call(kvl_Script_set_resolution);
  }
  if (global::room == rmRunEnd || global::room == rmEnding || global::room == rmSplash2 || global::room == rmSplash3) Call(kvl_Script_set_resolution);
  ResizeApplicationSurface();
  view_set_wport(0, global::ResW);
  view_set_hport(0, global::ResH);

  // Blur off: the layers stay and show nothing.
  if (global::Blur == 0 || global::PSX == 1) {
    for (const Value& layer : n.blurs)
      if (layer_exists(layer)) layer_clear_fx(layer);
  }

  display_reset(0, global::Vsync);
}

KVL_EVENT(kvl_Object_objControl_Other_5) { global::PrevRoom = global::room; }

KVL_EVENT(kvl_Object_objControl_Draw_64) {
  if (global::MenuNum != 0) return;
  // 12 frames at 15 a second.
  var::imgIndGUI += 0.25 * StepFactor();
  if (var::imgIndGUI >= 12) var::imgIndGUI = 0;
  if (global::room == rmMap) {
    const Value right = display_get_gui_width() - 96;
    draw_sprite_ext(sprHubEdge, var::imgIndGUI, 96, 520, 1, 1, 0, c_white, 1);
    draw_sprite_ext(sprHubEdge, var::imgIndGUI, right, 520, -1, 1, 0, c_white, 1);
    if (var::usingController.of(objInputController)) {
      draw_sprite_ext(sprHubEdgeGamepad, var::imgIndGUI, 96, 520, 1, 1, 0, c_white, 1);
      draw_sprite_ext(sprHubEdgeGamepad, var::imgIndGUI, right, 520, -1, 1, 0, c_white, 1);
    }
  }
}

