// objMAP_FloorFunds: a coin on the hub floor. Whether it lies there on a visit
// follows its place, the period count and the day's random numbers (about one
// coin in seventeen); a click picks it up for 2 (10 in one case of ten), sends
// coin flyers to the money counter and counts towards the save's coin total.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {
// The last index of the day's random numbers.
constexpr double kLastRandom = 98;
}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objMAP_FloorFunds_Create_0) {
  if (global::PauseMenuOpenedThisTimePeriod) instance_destroy();
  // A coin off the whole-pixel grid could round to 99, one past the table: kept inside it.
  var::randNum = clamp(round(((var::x + var::y) * global::Time_Total_Period) % 99), 0, kLastRandom);
  var::payNum = choose(2, 2, 2, 2, 2, 2, 2, 2, 2, 10);
  if (!(round(global::RandNum_Day[Value(var::randNum)] / 10) <= 0)) instance_destroy();
  event_inherited();
  var::used = 0;
}

KVL_EVENT(kvl_Object_objMAP_FloorFunds_Other_10) {
  if (global::RunNumber == 0) instance_destroy();
  var::timed = 0;
  var::gain = var::payNum;
  var::text0 = "";
  // Before the Create has set it the coin is not used.
  if (var::used.exists() && var::used != 0) {
    var::text1 = L("kaomoji0");
    var::text2 = "";
  } else {
    var::text1 = L("node0Coins");
    var::text2 = L("node1Coins");
  }
}

KVL_EVENT(kvl_Object_objMAP_FloorFunds_Other_11) {
  if (var::used != 0) return;
  global::GroundCoinsCollected += 1;
  if (global::GroundCoinsCollected >= 50) Call(kvl_Script_scrCompleteAchievement, "50Coins");
  const Value gain = var::gain;
  // Added to what is still being counted: an earlier gain or cost is not lost.
  global::AddToFunds += gain;
  var::used = 1;
  var::fillRad = 0;
  for (Value i = 0; i < gain; i += 1) instance_create_layer(var::x, var::y, "HUD", objCoin);
  event_user(0);
  instance_destroy();
}
