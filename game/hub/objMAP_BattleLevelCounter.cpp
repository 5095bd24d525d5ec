// objMAP_BattleLevelCounter: an ordinary battle whose opponent follows the
// player's level; a bet.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_BattleLevelCounter_Create_0) {
  event_inherited();
  CreateCompanions();
}

KVL_EVENT(kvl_Object_objMAP_BattleLevelCounter_Other_10) {
  // Uses the day's stored number, not a fresh roll, so recomputing the offer keeps the level while
  // PlayerLevel stands: level 4 and a stored 40 give 6.
  const Value level = global::PlayerLevel + round(global::RandNum_Day[1] / 20);
  var::level = level;
  var::payout = 2 + global::Time_Total_Period + round(global::RandNum_Day[11] / 20) + round(level / 2);
  var::penalty = var::payout;
  var::expPayout = 2 + global::PlayerLevel + round(global::RandNum_Day[21] / 20);
  DoubleBets();
  // Stays after DoubleBets so the comparison sees the penalty as that call leaves it.
  var::skull = var::penalty > global::Funds ? 1 : 0;
  BattleTexts();
}

KVL_EVENT(kvl_Object_objMAP_BattleLevelCounter_Other_11) {
  event_inherited();
  CommitOpponent(OrdinaryFamily(), var::expPayout);
  global::ActivityType = 0;
  SetArena(0.01, 60, 1.15, 100, 480, 3, choose(0, 0, 0, 0, 3));
  // Must follow SetArena, or its one-in-five draw of gimmick 3 could stand on the first two days.
  if (global::Time_Day <= 2) global::ArenaGimmick = 0;
  room_goto(rmArena);
}

// Reruns Other_10, computing the whole offer again.
KVL_EVENT(kvl_Object_objMAP_BattleLevelCounter_Other_13) { event_user(0); }
