// objMAP_BattleIllegal: a battle at night only, against an opponent whose level
// is not shown (it is drawn again every time the offer is computed); the arena
// is one of four odd variants.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {

struct ArenaVariant {
  double friction, slope, sizeDivisor, boundaryDecel, powerupTimer, col, gimmick;
};
constexpr ArenaVariant kVariants[4] = {
    {2.0, 1, 1.45, 0.1, 480, 0, 4},
    {2.0, 1, 5.5, 0.1, 480, 0, 3},
    {0.15, 100, 1.5, 100, 480, 1, 0},
    {0.05, 100, 4.0, 100, 480, 1, 0},
};

}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objMAP_BattleIllegal_Create_0) {
  event_inherited();
  if (global::Time_Period == 2)
    CreateCompanions();
  else
    instance_destroy();
}

KVL_EVENT(kvl_Object_objMAP_BattleIllegal_Other_10) {
  const Value level = choose(7, global::PlayerLevel * 2.5, global::Time_Total_Period);
  var::level = level;
  var::payout = 12 + round(global::Time_Day * 4) + round(global::RandNum_Day[23] / 10);
  var::penalty = var::payout;
  var::expPayout = level;
  DoubleBets();
  var::skull = var::penalty > global::Funds ? 1 : 0;
  var::levelText = L("lv") + " 1 - " + string(max(global::PlayerLevel * 2, global::Time_Total_Period));
  var::text0 = U("node0IllegalBattle") + "!";
  var::text1 = Value("+??? ") + U("exp");
  var::text2 = L("bet") + ": $" + string(var::payout);
  SkullLine();
}

KVL_EVENT(kvl_Object_objMAP_BattleIllegal_Other_11) {
  event_inherited();
  CommitOpponent(choose(70, 74, 72, 11, 73), var::expPayout);
  global::ActivityType = 0;
  var::arenaType = irandom(3);
  if (global::Time_Day <= 1) var::arenaType = choose(0, 2);
  const ArenaVariant& v = kVariants[clamp(var::arenaType, 0, 3).Int()];
  SetArena(v.friction, v.slope, v.sizeDivisor, v.boundaryDecel, v.powerupTimer, v.col, v.gimmick);
  room_goto(rmArena);
}

KVL_EVENT(kvl_Object_objMAP_BattleIllegal_Other_13) { event_user(0); }
