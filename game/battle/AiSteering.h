// The computer's steering, shared by the opponent's marker and the autobattle
// marker: every so often the marker decides on an act at random, each act says
// where its goal point lies, and the marker glides a quarter of the way there
// every step. The top that names the marker as its target steers at it.
#pragma once

#include "game/battle/BattleCommon.h"

namespace kvl::battle {

// Acts of the steering.
enum Act : int {
  kCirclePowerUp = 0,
  kChase = 1,
  kMirror = 2,
  kShadowPlayer = 3,
  kOrbit = 4,
  kMowOrbit = 69,  // lawn mowing: a fast orbit of fixed size
  kMowGrass = 70,  // lawn mowing: onto the nearest grass stack
};

// The first power-up, noone when none lies on the field.
inline Value FirstPowerUp() { return instance_find(objPowerUp, 0); }

// The power-up switch: a power-up on the field sends acts 1, 3, 4, 69 and 70 to
// act 0, whose decision follows on the next step.
inline void PowerUpSwitch() {
  if (instance_exists(objPowerUp).Truth()) {
    var::timer_setTar = 0;
    var::act = 0;
  }
}

// The orbit around the arena centre shared by acts 0, 4 and 69.
inline void Orbit(const Value& radius, const Value& turnFactor) {
  var::rotRad = clamp(var::slope, 2, 6.75);
  var::rotDir += var::rotRad * var::spinDir * turnFactor;
  if (var::rotDir > 360) var::rotDir -= 360;
  var::moveTarX = var::arenaCentX + var::tarXOff * (var::arenaSize / 1400) + lengthdir_x(radius, var::rotDir);
  var::moveTarY = var::arenaCentY + var::tarYOff * (var::arenaSize / 1400) + lengthdir_y(radius, var::rotDir);
}

// The point the target top itself steers at (the cursor or the autobattle
// marker); false when the target or its steering object is gone.
inline bool TargetsGoal(const Value& top, Value& gx, Value& gy) {
  if (!Exists(top) || !VariableExists(top, var::target)) return false;
  const Value goal = var::target.of(top);
  if (!Exists(goal)) return false;
  gx = var::x.of(goal);
  gy = var::y.of(goal);
  return true;
}

// The whole step after the marker has chosen its target. autobattle: the
// marker of the player's top (acts 69 and 70, act 4 matched exactly).
// A target that is gone leaves the goal where it was: the marker stays still
// rather than reading the variables of nothing.
inline void SteerStep(bool autobattle) {
  const Value target = var::target;
  const bool haveTarget = Exists(target);
  var::timeToChangeTar = 25 + round(var::level * 8) + irandom(10);
  var::tarSpread = round(var::level * 100);
  var::actionChance = 4;
  var::timer_setTar -= global::delta_time / 1000000 * 60;

  const bool lawn = autobattle && global::ActivityType == 1;
  if (var::timer_setTar <= 0) {
    if (var::reroll == 1) {
      Value act = irandom(var::actionChance);
      while (act == Value(var::prevAct)) act = irandom(var::actionChance);
      var::act = act;
      if (lawn) {
        var::act = choose(kMowOrbit, kMowGrass);
        var::target = instance_nearest(var::x, var::y, objArenaGrassStack);
      }
    }
    if (global::Time_Day <= 1) var::act = clamp(var::act, 1, 99);
    const Value spread = var::tarSpread;
    var::tarXOff = irandom_range(-spread, spread);
    var::tarYOff = irandom_range(-spread, spread);

    if (var::act == kCirclePowerUp) {
      if (instance_exists(objPowerUp).Truth()) {
        var::timer_setTar = Value(var::timeToChangeTar);
      } else {
        var::act = choose(kChase, kMirror);
      }
      var::prevAct = Value(var::act);
    }
    if (var::act == kChase) {
      var::timer_setTar = var::timeToChangeTar * 2;
      var::prevAct = Value(var::act);
    }
    if (var::act == kMirror) {
      var::timer_setTar = Value(var::timeToChangeTar);
      const Value t = var::target;
      if (Exists(t)) {
        const Value half = var::arenaSize / 2;
        var::moveTarX = clamp(var::arenaCentX - (var::x.of(t) - var::arenaCentX) + var::xspeed.of(t),
                              var::arenaCentX - half, var::arenaCentX + half) +
                        var::tarXOff;
        var::moveTarY = clamp(var::arenaCentY - (var::y.of(t) - var::arenaCentY) + var::yspeed.of(t),
                              var::arenaCentY - half, var::arenaCentY + half) +
                        var::tarYOff;
      }
    }
    if (var::act == kShadowPlayer) {
      var::timer_setTar = var::timeToChangeTar * 3;
      var::prevAct = Value(var::act);
    }
    if (autobattle ? var::act == kOrbit : var::act >= kOrbit) {
      const Value factor = random_range(2.4, 8);
      var::timer_setTar = var::timeToChangeTar * factor;
      var::spinDir = choose(-0.6, 0.6);
      var::prevAct = Value(var::act);
    }
    if (autobattle && var::act == kMowOrbit) {
      const Value factor = random_range(1.4, 3);
      var::timer_setTar = var::timeToChangeTar * factor;
      var::spinDir = choose(-0.6, 0.6);
      var::prevAct = Value(var::act);
      var::slopedUp = irandom_range(8, 48);
    }
    if (autobattle && var::act == kMowGrass) {
      var::timer_setTar = Value(var::timeToChangeTar);
      var::prevAct = Value(var::act);
    }
  }

  // The goal of the current act (the decision above may have changed target).
  const Value t = var::target;
  const bool tOk = haveTarget || Exists(t);
  if (var::act == kCirclePowerUp) {
    const Value p = FirstPowerUp();
    if (Exists(p)) {
      var::timer_setTar = Value(var::timeToChangeTar);
      var::slopedUp = clamp(var::slope, 16, 1000);
      const Value r = point_distance(var::arenaCentX, var::arenaCentY, var::x.of(p), var::y.of(p));
      Orbit(r, 1);
    } else {
      var::act = choose(kChase, kMirror);
      Value gx, gy;
      if (tOk && TargetsGoal(t, gx, gy)) {
        var::moveTarX = gx;
        var::moveTarY = gy;
      }
    }
  }
  if (var::act == kChase) {
    if (tOk && Exists(t)) {
      var::moveTarX = var::x.of(t) + lengthdir_x(var::xspeed.of(t) * 4, var::realDirection.of(t));
      var::moveTarY = var::y.of(t) + lengthdir_y(var::yspeed.of(t) * 4, var::realDirection.of(t));
    }
    PowerUpSwitch();
  }
  if (var::act == kShadowPlayer) {
    Value gx, gy;
    if (TargetsGoal(t, gx, gy)) {
      var::moveTarX = gx;
      var::moveTarY = gy;
    }
    PowerUpSwitch();
  }
  if (autobattle ? var::act == kOrbit : var::act >= kOrbit) {
    var::slopedUp = clamp(var::slope, 16, 1000);
    Orbit(var::slopedUp * 15, 1);
    PowerUpSwitch();
  }
  if (autobattle && var::act == kMowOrbit) {
    Orbit(var::slopedUp * 15, 2);
    PowerUpSwitch();
  }
  if (autobattle && var::act == kMowGrass) {
    // With every stack cut the marker idles where it is.
    if (Exists(t)) {
      var::moveTarX = var::x.of(t);
      var::moveTarY = var::y.of(t);
    }
    PowerUpSwitch();
  }

  var::x += (var::moveTarX - var::x) / 4;
  var::y += (var::moveTarY - var::y) / 4;
  var::reroll = 1;
}

// The run's day makes the AI sharper: 2 on the first day, 1 on the second, 0 after.
inline Value DayLevel() { return round(3 - clamp(round(global::Time_Day), 1, 3)); }

}  // namespace kvl::battle
