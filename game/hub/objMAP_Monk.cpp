// objMAP_Monk: on some periods of later runs, blesses the day's battles for
// free once a period: every blessing brings the power-ups closer together until
// the day ends. The monk's figure is a stack of its own, created here. Once
// it has blessed, its box says what the blessing does.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Monk_Create_0) {
  const Value period = global::Time_Period;
  var::randNum = round((global::RandNum_Day[55] + period * 4) % 99);
  if (global::RandNum_Day[Value(var::randNum)] <= 50 && !global::MonkUsed)
    instance_create_depth(var::x + 16, var::y + 16, var::depth, objMAPStack_Monk);
  else
    instance_destroy();
  if (period > 0 && global::Passive_PowerUpTimeDown == 1) instance_destroy();
  event_inherited();
  var::used = 0;
}

KVL_EVENT(kvl_Object_objMAP_Monk_Other_10) {
  if (global::RunNumber <= 1) instance_destroy();
  var::timed = 0;
  var::cost = 0;
  var::text0 = U("node0Fairy");
  if (var::used.exists() && var::used != 0) {
    var::text1 = L("sleeping");
    // What the offering did, under the shrine's new state: otherwise a click
    // that blessed the day's battles would show only that the shrine sleeps.
    var::text2 = L("blessedFairy");
  } else {
    var::text1 = L("node1Fairy");
    var::text2 = L("node2Fairy");
  }
}

KVL_EVENT(kvl_Object_objMAP_Monk_Other_12) {
  if (global::RunNumber <= 1) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAP_Monk_Other_11) {
  event_inherited();
  if (var::used != 0) return;
  if (global::Funds >= var::cost) {
    global::AddToFunds += -var::cost;
    global::Passive_PowerUpTimeDown += 1;
    var::used = 1;
    var::fillRad = 0;
    global::MonkUsed = true;
  }
  event_user(0);
}
