// The opponent's AI: a marker that its top steers at. It decides on an act
// every so often and glides towards that act's goal point; it never touches the
// top itself.
#include "game/battle/AiSteering.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objAiPlayer_Create_0) {
  var::timer_setTar = 45;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
  var::arenaCentX = global::room_width / 2;
  var::arenaCentY = global::room_height / 2 + global::ArenaSlope * 2;
  var::rotDir = 0;
  var::act = kChase;
  var::prevAct = kShadowPlayer;
  var::reroll = 1;
  var::spinDir = -0.6;
  var::moveTarX = Value(var::arenaCentX);
  var::moveTarY = Value(var::arenaCentY);
  var::tarXOff = 0;
  var::tarYOff = 0;
  // Markers that start above or below the bowl orbit, in opposite senses.
  const Value bowl = instance_find(objArena_Bowl, 0);
  if (Exists(bowl)) {
    if (var::y > var::y.of(bowl) + 10) {
      var::act = kOrbit;
      var::spinDir = -0.6;
      var::prevAct = kOrbit;
    }
    if (var::y < var::y.of(bowl) - 10) {
      var::act = kOrbit;
      var::spinDir = 0.6;
      var::prevAct = kOrbit;
    }
  }
}

KVL_EVENT(kvl_Object_objAiPlayer_Step_0) {
  var::level = DayLevel();
  // The earliest-made top still in play: the player's.
  var::target = instance_find(objBlade, 0);
  SteerStep(false);
}
