// objMAP_BattleDayCounter: an ordinary battle whose opponent grows with the
// periods the run has lasted; the stake is a bet, won or lost in full. Not on
// the map in the first period of the first run.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_BattleDayCounter_Create_0) {
  event_inherited();
  CreateCompanions();
}

KVL_EVENT(kvl_Object_objMAP_BattleDayCounter_Other_10) {
  if (global::RunNumber <= 1 && global::Time_Total_Period < 2) instance_destroy();
  const Value total = global::Time_Total_Period;
  const Value level = round(total / 2.6) + round(global::RandNum_Day[10] / 20);
  var::level = level;
  var::payout = 2 + global::PlayerLevel + round(global::RandNum_Day[21] / 20);
  var::penalty = var::payout;
  var::expPayout = 2 + total + round(global::RandNum_Day[11] / 20) + round(level / 2);
  DoubleBets();
  var::skull = var::penalty > global::Funds ? 1 : 0;
  BattleTexts();
}

KVL_EVENT(kvl_Object_objMAP_BattleDayCounter_Other_11) {
  event_inherited();
  CommitOpponent(OrdinaryFamily(), var::expPayout);
  global::ActivityType = 0;
  SetArena(0.01, 60, 1.15, 100, 480, 0, choose(0, 0, 0, 0, 5));
  if (global::Time_Day <= 2) global::ArenaGimmick = 0;
  room_goto(rmArena);
}

KVL_EVENT(kvl_Object_objMAP_BattleDayCounter_Other_13) { event_user(0); }
