// objMAP_Meditation: the shrine, open in the morning once a day, doubles the
// experience gathered towards the next level for 2 + level.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Meditation_Create_0) {
  event_inherited();
  if (global::Time_Total_Period == 1) instance_destroy();
  if (global::Time_Period > 0) instance_destroy();
  var::used = 0;
  if (global::ShrineUsed) var::used = 1;
}

KVL_EVENT(kvl_Object_objMAP_Meditation_Other_10) {
  var::timed = 0;
  var::cost = 2 + global::PlayerLevel;
  var::gain = clamp(global::PlayerExp, 1, 99999);
  if (global::ShrineUsed) var::used = 1;
  var::text0 = U("node0ExpUp");
  if (var::used != 0) {
    var::text1 = L("closed");
    var::text2 = "";
  } else {
    var::text1 = L("node1ExpUp");
    var::text2 = Value("$") + string(var::cost) + " " + L("node2ExpUp");
  }
}

KVL_EVENT(kvl_Object_objMAP_Meditation_Other_11) {
  event_inherited();
  if (var::used != 0) return;
  const Value cost = var::cost, gain = var::gain;
  if (global::Funds >= cost) {
    // Added to what is still being counted: money or experience on its way is not lost.
    global::AddToFunds += -cost;
    global::AddToEXP += gain;
    var::used = 1;
    var::fillRad = 0;
    const Value flyers = floor(gain);
    for (Value i = 0; i < flyers; i += 1) instance_create_layer(var::x, var::y, "HUD", objEXP);
    if (global::PlayerExp + gain >= global::PlayerLevel * 4 - 0.1) Call(kvl_Script_scrCompleteAchievement, "Shrine");
    PlaySfx(sndShrine, 1);
    global::ShrineUsed = true;
  }
  event_user(0);
}
