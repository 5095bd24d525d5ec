// objMAP_BattleFinalBoss: the finals (quarter, semi and grand final), open from
// the finals day on and counting the days down before it, with an entry fee
// and a prize. Its fee is drawn in red while the money cannot pay it.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {
// The bowl knows colour sets 0 to 4.
constexpr double kLastArenaColour = 4;
}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objMAP_BattleFinalBoss_Create_0) { event_inherited(); }

KVL_EVENT(kvl_Object_objMAP_BattleFinalBoss_Other_10) {
  const Value count = global::FinalsCount;
  var::level = clamp(15 + 2 * count + round(global::Time_Total_Period / 5.8), 15, 20);
  var::cost = 40 + 20 * count;
  var::payout = 20 * (1 + count);
  var::penalty = 0;
  var::expPayout = 0;
  DoubleBets();
  // The entry fee is red while the money cannot pay it, as the other prices are.
  var::shortOfMoney = global::Funds < var::cost ? 1 : 0;
  const Value day = global::Time_Day, finalsDay = global::FinalsDay;
  if (day >= finalsDay) {
    var::levelText = L("lv") + " " + string(var::level);
    var::text0 = U("node0LeagueBattle1") + "!";
    var::timed = 1;
    if (count == 0)
      var::text1 = L("quarterFinal");
    else if (count == 1)
      var::text1 = L("semiFinal");
    else if (count >= 2)
      var::text1 = L("grandFinal");
    var::text2 = L("entryFee") + ": $" + string(var::cost);
    var::text3 = L("prize") + ": $" + string(var::payout);
    const Value left = global::EndGameDay - day;
    if (left <= 2) var::text4 = L("node0Warning") + " " + string(left) + " " + L("preFinals1");
  } else {
    var::text1 = L("preFinals0") + " " + string(finalsDay - day) + " " + L("preFinals1");
    var::text2 = L("entryFee") + ": $" + string(var::cost);
    var::timed = 0;
  }
}

KVL_EVENT(kvl_Object_objMAP_BattleFinalBoss_Other_11) {
  event_inherited();
  if (!(global::Time_Day >= global::FinalsDay && global::Funds >= var::cost)) return;
  global::Funds -= var::cost;
  const Value count = global::FinalsCount;
  Value family = 71;
  if (count == 0) family = 70;
  if (count == 1) family = 72;
  if (count == 2) family = 79;
  CommitOpponent(family, var::expPayout);
  global::ActivityType = 2;
  // A fourth final (or later) keeps the last colour set instead of one the bowl lacks.
  SetArena(0.01, 85, 1.25, 0.1, 480, min(count + 2, kLastArenaColour), 1);
  room_goto(rmArena);
}

KVL_EVENT(kvl_Object_objMAP_BattleFinalBoss_Other_13) { event_user(0); }
