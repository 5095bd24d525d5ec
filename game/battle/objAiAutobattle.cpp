// The autobattle AI: under the Autobattle modifier the player's top steers at
// this marker, which plays against the first opponent's top with the opponent
// AI's acts, and mows the lawn with two acts of its own.
#include "game/battle/AiSteering.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objAiAutobattle_Create_0) {
  var::timer_setTar = 0;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
  var::arenaCentX = global::room_width / 2;
  var::arenaCentY = global::room_height / 2 + global::ArenaSlope * 2;
  var::rotDir = 0;
  var::act = kOrbit;
  var::prevAct = kOrbit;
  var::reroll = 1;
  var::spinDir = -0.6;
  var::moveTarX = Value(var::arenaCentX);
  var::moveTarY = Value(var::arenaCentY);
  // The first decision draws the aiming offsets; until then they are none.
  var::tarXOff = 0;
  var::tarYOff = 0;
  if (global::Unlock[10] == 0) instance_destroy();
}

KVL_EVENT(kvl_Object_objAiAutobattle_Step_0) {
  var::level = DayLevel();
  // The second-made top still in play: the first opponent's.
  var::target = instance_find(objBlade, 1);
  if (global::ActivityType == 1) var::target = instance_nearest(var::x, var::y, objArenaGrassStack);
  SteerStep(true);
}
