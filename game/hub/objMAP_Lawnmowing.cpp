// objMAP_Lawnmowing: sends the player's top to the arena to cut the grass that
// has grown for LawnCounter days, instead of a battle; the job takes a period.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Lawnmowing_Create_0) {
  if (global::LawnCounter <= 0) instance_destroy();
  event_inherited();
}

KVL_EVENT(kvl_Object_objMAP_Lawnmowing_Other_10) {
  if (global::RunNumber <= 1 && global::Time_Day < 2) instance_destroy();
  var::text0 = U("node0Lawnmowing");
  var::text1 = L("node1Lawnmowing");
  var::text2 = L("node2Lawnmowing") + " " + string(global::LawnCounter) + " " + L("node3Lawnmowing");
}

KVL_EVENT(kvl_Object_objMAP_Lawnmowing_Other_11) {
  event_inherited();
  global::EXPGain = 0;
  global::NextPayout = 0;
  global::NextPenalty = 0;
  global::ActivityType = 1;
  global::ArenaFriction = 2;
  global::ArenaSlope = 1;
  global::ArenaSize = camera_get_view_width(global::view_camera[0]);
  global::ArenaBoundaryDecel = 1;
  global::ArenaPowerupTimerMax = 99999;
  global::ArenaGimmick = 0;
  if (global::LawnCounter >= 5) global::ArenaGimmick = choose(0, 0, 0, 0, 2);
  room_goto(rmArena);
}

KVL_EVENT(kvl_Object_objMAP_Lawnmowing_Other_13) { event_user(0); }
