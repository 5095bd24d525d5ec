// The match controller: one instance placed in the arena room. Its Create turns
// the set-up a hub node left in globals into a starting match (hazards, the
// arena's gimmick, the tops with their steering, the launch freeze); its Step
// runs the match in eighteen phases in a fixed order (the launch, the clock, the
// result and payout, the sounds, the end pause and return, the spawners, the hit
// shake, the shrinking arena, the second hint); its Room End stops the loops.
#include "game/framework/PlayerPad.h"
#include "game/match/MatchControl.h"

using namespace kvl::match;

namespace kvl::match {

void PlaceRing(int32_t object, const Value& bx, const Value& by, const Value& radius, const Value& step) {
  // A step of 0, below 0 or no number (an arena of size 0) would never bring the
  // angle round: such a ring gets its first place only.
  const bool turns = step > 0;
  for (Value a = 0; a < 360; a += step) {
    const Value made = instance_create_depth(var::x + irandom(100), var::y + irandom(100), -9999, object);
    var::x.of(made) = bx + lengthdir_x(radius, a);
    var::y.of(made) = by + lengthdir_y(radius, a);
    bool removed = false;
    with(made, [&] {
      if (place_meeting(var::x, var::y, objArenaBollard).Truth()) {
        instance_destroy();
        removed = true;
      }
    });
    if (!removed) var::direction.of(made) = 0;
    if (!turns) break;
  }
}

namespace {

Value BowlX() { return var::x.of(objArena_Bowl); }
Value BowlY() { return var::y.of(objArena_Bowl); }

void Spawn(int32_t object, const Value& x, const Value& y, const Value& radius, const Value& count) {
  Call(kvl_Script_spawn_circle_filled, object, x, y, radius, count);
}

// A top with its presets, made before its Create runs.
Value MakeTop(const Value& x, const Value& y, const Value& target, int isPlayer) {
  const Value args = MakeStruct();
  args.Set(var::target, target);
  args.Set(var::isPlayer, isPlayer);
  return instance_create_layer(x, y, "Instances", objBlade, args);
}

Value Hint(const char* key) {
  const Value hint = Hud(display_get_gui_width() / 2, display_get_gui_height() / 3.75, objHUD_TutorialText);
  var::text0.of(hint) = Call(kvl_Script_get_loc, Value(key));
  return hint;
}

// The reward panels; at a time-out they are drawn in the HUD's grey.
void RewardPanels(bool grey) {
  const Value funds = Hud(68, 898, objHUD_FundsBattle);
  if (grey) var::col.of(funds) = kTextGrey;
  const Value exp = Hud(68, 898, objHUD_EXPBattle);
  if (grey) var::col.of(exp) = kTextGrey;
}

// Flyers leave from the main opponent's top; a top already gone leaves them at
// the bowl's centre.
void FlyerOrigin(const Value& top, Value& x, Value& y) {
  if (Holds(top)) {
    x = var::x.of(top);
    y = var::y.of(top);
  } else {
    x = BowlX();
    y = BowlY();
  }
}

void Flyers(int32_t object, const Value& count, const Value& x, const Value& y) {
  for (Value i = 0; i < floor(count); i += 1) instance_create_layer(x, y, "HUD", object);
}

// The hazards the modifiers add and the arena's gimmick (steps 8 to 11 and 14).
void PlaceHazards(const Value& bx, const Value& by) {
  const Value size = global::ArenaSize;
  if (global::Unlock[16] == 1 && global::ArenaGimmick != 6 && global::ActivityType != 1) {
    Spawn(objArenaGrassStack, bx, by, size / 2.25, choose(8, 10, 12, 20, 100));
    StartGrassLoop();
  }
  if (global::Unlock[18] == 1) {
    Value n = choose(2, 5, 5, 6, 6, 6, 7, 7, 35);
    if (size <= camera_get_view_width(global::view_camera[0]) / 3.8) n = 1;
    Spawn(objArenaFire, bx, by, size / 2.75, n);
  }
  if (global::Unlock[17] == 1) {
    global::Opp_bladePart[0] = global::SpinTip_6;
    global::Opp_bladePart[2] = global::ARing_8;
  }
  if (global::Unlock[19] == 1) {
    Spawn(objArenaBomb, bx, by, round(size / 6), 1);
    PlaceRing(objArenaBomb, bx, by, clamp(size / 2.15, 360, 9999), (size * 3.14) / (size / 12.76));
  }
}

void PlaceGimmick(const Value& bx, const Value& by) {
  const Value g = global::ArenaGimmick;
  const Value size = global::ArenaSize;
  if (g == 1) {
    PlaceRing(objArenaBollard, bx, by, size / 1.74, size * 3.14 / 450);
  } else if (g == 2) {
    Spawn(objArenaBomb, bx, by, round(size / 2.1), 8);
  } else if (g == 3) {
    const Value can = instance_create_depth(bx, by + global::ArenaSlope, var::depth, objArenaCan);
    var::weightGrams.of(can) = 85;
  } else if (g == 4) {
    Spawn(objArenaBomb, bx, by, round(size / 6), 1);
    PlaceRing(objArenaBomb, bx, by, size / 1.85, size * 3.14 / 450);
  } else if (g == 5) {
    instance_create_depth(bx, by + global::ArenaSlope, var::depth, objArenaBomb);
  } else if (g == 6) {
    if (global::ActivityType != 1) {
      Spawn(objArenaGrassStack, bx, by, size / 2.25, 35);
      StartGrassLoop();
    }
  }
}

}  // namespace
}  // namespace kvl::match

KVL_EVENT(kvl_Object_objFightControl_Create_0) {
  global::z = 0;
  global::SpawnedGrass = 99999;
  global::CutGrass = 0;

  var::shake = 0;
  var::atkPow = 0;
  var::oppAtkPow = 0;
  var::winner = 0;

  var::startMatchPauseTime = 240;
  var::timer_startMatch = Value(var::startMatchPauseTime);
  global::Inactive = Value(var::startMatchPauseTime);
  var::ripSound = 0;

  var::startEXP = Value(global::PlayerExp);
  var::startLevel = Value(global::PlayerLevel);
  var::startFunds = Value(global::Funds);
  // What the grass cut in this visit paid, for the lawn job's result line.
  var::lawnFunds = 0;
  var::lawnEXP = 0;
  var::bonusPayout = 0;
  var::matchOver = 0;
  var::timer_endMatch = kEndIdle;
  var::endMatchPauseTime = 360;

  var::matchTimeMax = 45;
  if (global::Unlock[26] == 1) var::matchTimeMax = 10;

  const Value divisor = clamp(global::Passive_PowerUpTimeDown * 0.85, 1, 99);
  const Value interval = clamp(global::ArenaPowerupTimerMax / divisor, 120, 9999);
  var::powerUpSpawnTimeMax = interval;
  var::timer_powerupSpawn = choose(90, round(interval / 2), round(interval / 2), interval);

  var::godzillaActive = 0;
  var::timer_godzillaSpawnMax = 160;
  var::timer_godzillaSpawn = 100;
  if (global::Unlock[15] == 1) var::godzillaActive = 1;

  // The bowl's Create has placed it at the room's centre before this reads it.
  const Value bx = BowlX();
  const Value by = BowlY();
  PlaceHazards(bx, by);

  var::player = 0;
  var::comp = MakeArray(99);

  if (global::ActivityType == 1) {
    instance_destroy(objHUD_Blade1Abilities);
    instance_destroy(objHUD_Blade2Abilities);
    instance_destroy(objHUD_Blade2NameTag);
    global::SpawnedGrass = clamp((global::LawnCounter + global::Unlock[27]) * 35, 15, 250);
    Spawn(objArenaGrassStack, bx, by, global::ArenaSize / 2.15, global::SpawnedGrass);
    StartGrassLoop();
    global::LawnCounter = 0;
    var::matchTimeMax = 10;
    var::timer_powerupSpawn = 999;
  } else {
    // The achievement controller is persistent from the first room; a room
    // entered without it (a test, a tool) starts the battle all the same.
    with(objAchievementController, [&] { Call(kvl_Script_objAchievementController_StartBattle); });
  }

  PlaceGimmick(bx, by);

  const Value size = global::ArenaSize;
  var::AIBladesSpawnNum = 1;
  var::plaXStart = -size / 3;
  var::plaYStart = 0;
  var::AIXStart = Array({size / 3, size / 3});
  var::AIYStart = Array({0, 0});
  if (global::Unlock[31] == 1) {
    var::AIBladesSpawnNum = 2;
    var::AIXStart = Array({size / 3.2, size / 3.2});
    var::AIYStart = Array({-180, 180});
  }
  var::plaTar = global::Unlock[10] == 1 ? objAiAutobattle : objMouse;

  const Value px = bx + var::plaXStart;
  const Value py = by + var::plaYStart;
  instance_create_layer(px, py, "Instances", objAiAutobattle);
  var::player = MakeTop(px, py, var::plaTar, 1);

  if (global::ActivityType != 1) {
    const Value xs = var::AIXStart;
    const Value ys = var::AIYStart;
    for (Value i = 0; i < var::AIBladesSpawnNum; i += 1) {
      const Value ox = bx + xs[i];
      const Value oy = by + ys[i];
      instance_create_layer(ox, oy, "Instances", objAiPlayer);
      var::comp[i] = MakeTop(ox, oy, objAiPlayer, 0);
    }
  }

  var::matchTime = Value(var::matchTimeMax);

  if (global::Tutorial == 0) Hint(gamepad_is_connected(PlayerPad()).Truth() ? "tut0A" : "tut0");
}

KVL_EVENT(kvl_Object_objFightControl_Step_0) {
  const Value dt = StepFactor();
  const Value player = var::player;

  // 1. The lawn visit has no crowd.
  if (instance_exists(objSpectator).Truth() && global::ActivityType == 1) instance_destroy(objSpectator);

  // 2-4. The launch: the battle held frozen, the countdown in real time, the rip.
  if (var::timer_startMatch >= 1) global::Inactive = Value(var::timer_startMatch);
  if (var::timer_startMatch > 0) var::timer_startMatch -= dt;
  if (round(Value(var::timer_startMatch)) == 1 && var::ripSound == 0) {
    audio_play_sound(choose(sndLaunchRip1, sndLaunchRip2, sndLaunchRip3), 1, false, global::Volume_SFX * 1.4);
    var::ripSound = 1;
  }

  // 5. The match clock (slowed with the game's time scale) and the time-out,
  // which decides nothing and pays nothing.
  if (var::timer_startMatch <= 0 && var::matchOver == 0) {
    if (global::Inactive <= 0) var::matchTime -= global::delta_time / 1000000 * global::FrameTimeMulti;
    if (var::matchTime <= 0) {
      var::matchOver = 1;
      var::timer_endMatch = Value(var::endMatchPauseTime);
      Play(sndTimeOut, false, global::Volume_SFX);
      // Money may have moved during the visit (cut grass): then both panels show it.
      if (var::startFunds != global::Funds) RewardPanels(true);
    }
  }

  // 6. The lawn visit clears the bowl half a second before its time-out.
  if (global::ActivityType == 1 && var::matchTime <= 0.5) {
    instance_destroy(objAiAutobattle);
    instance_destroy(objBlade);
  }

  // 7. The player's top is out: a loss (before the opponents are looked at, so
  // both out in one step is a loss).
  if (Holds(player) && var::matchOver == 0 && round(var::spinSpeed.of(player)) <= 0) {
    var::winner = 2;
    var::matchOver = 1;
    var::timer_endMatch = Value(var::endMatchPauseTime);
    global::AddToFunds += -global::NextPenalty;
    instance_create_depth(var::x.of(player), var::y.of(player), 0, objDeathEffect);
    Hud(960, 540, objHUD_Lose);
    RewardPanels(false);
  }

  // 8-9. Every opponent is out: a win, its payout, and a third of the end pause
  // later the time bonus.
  if (global::ActivityType != 1) {
    const Value comp = var::comp;
    Value total = 0;
    const int32_t n = Slots(comp);
    // Most of the 99 slots are empty: those are passed over in place.
    for (int32_t i = 0; i < n; ++i) {
      if (EmptyNumberSlot(comp, i)) continue;
      const Value top = comp[i];
      if (top != 0) total += round(SlotSpin(top));
    }
    var::compSpinTotal = total;
    if (round(total) <= 0) {
      const Value main = MainOpponent(comp);
      if (var::matchOver == 0) {
        // Before the payout: the achievements read the payout still to come.
        with(objAchievementController, [&] { Call(kvl_Script_objAchievementController_WinBattle); });
        var::winner = 1;
        var::matchOver = 1;
        var::timer_endMatch = Value(var::endMatchPauseTime);
        if (var::matchTime >= 30 || var::matchTime <= 10) var::bonusPayout = 1;
        Value fx, fy;
        FlyerOrigin(main, fx, fy);
        instance_create_depth(fx, fy, 0, objDeathEffect);
        Hud(960, 480, objHUD_Win);
        RewardPanels(false);
        Flyers(objCoin, global::NextPayout, fx, fy);
        global::AddToFunds += global::NextPayout;
        global::NextPayout = 0;
        if (global::Unlock[9] == 0) {
          Flyers(objEXP, global::EXPGain, fx, fy);
          global::AddToEXP += global::EXPGain;
          global::EXPGain = 0;
        }
        if (global::ActivityType == 2) global::FinalsCount += 1;
      }
      if (var::bonusPayout == 1 && var::timer_endMatch <= var::endMatchPauseTime / 1.5) {
        Value fx, fy;
        FlyerOrigin(main, fx, fy);
        if (var::matchTime >= 30) {
          Flyers(objCoin, 5, fx, fy);
          global::AddToFunds += 5;
        }
        if (var::matchTime <= 10) {
          Flyers(objEXP, 5, fx, fy);
          global::AddToEXP += 5;
        }
        var::bonusPayout = 0;
      }
    }
  }

  // 10. The spin loop: started at the launch while a top spins, stopped once
  // neither the player's nor the main opponent's does.
  {
    bool spinning = false;
    if (SlotSpin(player) >= 1) spinning = true;
    if (SlotSpin(MainOpponent(var::comp)) >= 1) spinning = true;
    if (spinning && round(Value(var::timer_startMatch)) == 1 && !audio_is_playing(sndSpinLoop).Truth())
      Play(sndSpinLoop, true, global::Volume_SFX);
    // (A stop of a loop that is not playing would do nothing.)
    if (!spinning && audio_is_playing(sndSpinLoop).Truth()) audio_stop_sound(sndSpinLoop);
  }

  // 11. The grass loop swells while the player's top touches a stack.
  if (Holds(player)) {
    bool touching = false;
    with(player, [&] { touching = Exists(instance_place(var::x, var::y, objArenaGrassStack)); });
    if (touching)
      audio_sound_gain(sndLawnLoop, global::Volume_SFX * 1.4, 30);
    else
      audio_sound_gain(sndLawnLoop, global::Volume_SFX * 0.25, 90);
  }

  // 12. The end pause (held by the popups' freeze), then the clock moves on one
  // period and the game goes back to the hub.
  if (global::Inactive <= 0 && var::timer_endMatch != kEndIdle) {
    if (var::timer_endMatch >= -999) var::timer_endMatch -= dt;
    const Value left = round(Value(var::timer_endMatch));
    if (left <= 0 && left >= -999) {
      Call(kvl_Script_add_to_time, 1, 0);
      room_goto(rmMap);
    }
  }

  // 13. Power-up cubes: none while one lies in the bowl; the drop radius grows
  // with the run and shrinks with the match time left.
  if (global::Inactive <= 0 && global::Tutorial >= 1 && var::matchOver == 0 && !instance_exists(objPowerUp).Truth()) {
    if (var::timer_powerupSpawn > 0) var::timer_powerupSpawn -= dt;
    if (round(Value(var::timer_powerupSpawn)) <= 0) {
      var::timer_powerupSpawn = Value(var::powerUpSpawnTimeMax);
      const Value size = global::ArenaSize;
      const Value a = size / 15 * global::Time_Total_Period;
      const Value b = clamp(global::ArenaSlope / 60, 1, 2);
      const Value c = size / 2.5 / var::matchTimeMax * var::matchTime;
      const Value bx = BowlX(), by = BowlY();
      Spawn(objPowerUp, bx, by, clamp(a / b, 1, c), 1);
      Spawn(objPowerUp, bx, by, size / 2.5, global::Unlock[23]);
    }
  }

  // 14. Godzilla's visits under its modifier.
  if (var::godzillaActive == 1 && global::Inactive <= 0 && var::matchOver == 0 &&
      !instance_exists(objGodzilla).Truth()) {
    if (var::timer_godzillaSpawn > 0) var::timer_godzillaSpawn -= dt;
    if (round(Value(var::timer_godzillaSpawn)) <= 0) {
      var::timer_godzillaSpawn = Value(var::timer_godzillaSpawnMax);
      Spawn(objGodzilla, BowlX(), BowlY(), global::ArenaSize / 2, 1);
    }
  }

  // 15. The hit shake: a hit the player's top wins (by last step's powers) kicks
  // the camera back and stops the game for 9 steps; every hit turns the view.
  if (global::Screenshake && global::ActivityType == 0) {
    if (var::shake >= 1) {
      var::shake = clamp(round(var::oppAtkPow + var::atkPow), 1, 20);
      if (var::oppAtkPow <= var::atkPow) {
        if (Holds(player) && instance_exists(objCameraArena).Truth()) {
          const Value dir = var::realDirection.of(player) + 180;
          var::x.of(objCameraArena) += lengthdir_x(var::shake * 3.8, dir);
          var::y.of(objCameraArena) += lengthdir_y(var::shake * 3.8, dir);
        }
        var::shake = clamp(round(var::shake / 4.75), 4, 20);
        global::Inactive = 9;
      }
      const Value turn = instance_create_depth(var::x, var::y, 0, objShake_Rotate);
      var::shake.of(turn) = Value(var::shake);
      var::shake = 0;
    }
    if (Holds(player)) var::atkPow = var::currentSpd.of(player) + var::weightGrams.of(player);
    const Value main = MainOpponent(var::comp);
    if (Holds(main)) var::oppAtkPow = var::currentSpd.of(main) + var::weightGrams.of(main);
  }

  // 16. The shrinking arena.
  if (global::Unlock[25] == 1 && global::Inactive <= 0) {
    global::ArenaSize += clamp(-global::ArenaSize / 10, -1, 0.1);
    global::ArenaSlope -= clamp(-global::ArenaSlope / 100, -0.01, 0.01);
  }

  // 17. The second hint, whenever no cube lies in the bowl and no hint shows,
  // while the match is on: over the result it would hide the win or loss.
  if (var::matchOver == 0 && !instance_exists(objPowerUp).Truth() && !instance_exists(objHUD_TutorialText).Truth() &&
      global::Tutorial == 2)
    Hint("tut2");

  // 18. The debug key knocks the opponents out.
  if (global::DebugMode == 1 && keyboard_check_released(87).Truth()) {
    const Value comp = var::comp;
    const int32_t n = Slots(comp);
    for (int32_t i = 0; i < n; ++i) {
      const Value top = comp[i];
      if (Holds(top)) var::spinSpeed.of(top) = 0;
    }
  }
}

KVL_EVENT(kvl_Object_objFightControl_Other_5) {
  audio_stop_sound(sndSpinLoop);
  audio_stop_sound(sndLawnLoop);
  global::BattlingCriminal = false;
}
