// objMAP_BuyLevel: sells one level for 10 + 3 x level (half the money with the
// expensive-levels modifier), as often as the player can pay, counting money
// still being counted in.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_BuyLevel_Other_10) {
  if (global::RunNumber <= 1 && global::Time_Day < 3) instance_destroy();
  var::timed = 0;
  var::cost = round(clamp(10 + global::PlayerLevel * 3, 5, 9999));
  if (global::Unlock[24] == 1) var::cost = round(global::Funds / 2);
  var::text0 = U("node0LevelUp");
  var::text1 = L("node2LevelUp");
  var::text2 = Value("$") + string(var::cost);
  var::shortOfMoney = global::Funds + global::AddToFunds < var::cost ? 1 : 0;
}

KVL_EVENT(kvl_Object_objMAP_BuyLevel_Other_11) {
  event_inherited();
  const Value cost = var::cost;
  if (global::Funds + global::AddToFunds >= cost) {
    global::AddToFunds += -cost;
    global::PlayerLevel += 1;
    instance_create_layer(960, 476, "HUD", objHUD_LevelUp);
    var::fillRad = 0;
  }
  event_user(0);
}

KVL_EVENT(kvl_Object_objMAP_BuyLevel_Other_13) {
  if (global::Unlock[24] == 1) var::cost = clamp(round(global::Funds / 2), 15, 9999);
  var::text2 = Value("$") + string(var::cost);
  var::shortOfMoney = global::Funds + global::AddToFunds < var::cost ? 1 : 0;
}
