// The battle nodes' shared commit steps (see HubCommon.h).
#include "game/hub/HubCommon.h"

namespace kvl::hub {

void CommitOpponent(const Value& family, const Value& expGain) {
  // Has to come first: it draws the parts into the node's Opp_bladePart, which the sums below
  // read.
  Call(kvl_Script_SetOppBladeParts, family);
  const Value level = var::level;
  const Value parts = var::Opp_bladePart;
  const Value p0 = parts[0], p1 = parts[1], p2 = parts[2];
  // The level counts once per stat, not once per part: base 5, level 3 and bonuses 1, 0 and 2 give
  // 11.
  var::Opp_accel = global::OppBase_accel + level + p0[var::add_accel] + p1[var::add_accel] + p2[var::add_accel];
  var::Opp_topSpin =
      global::OppBase_topSpin + level + p0[var::add_topSpin] + p1[var::add_topSpin] + p2[var::add_topSpin];
  var::Opp_balance =
      global::OppBase_balance + level + p0[var::add_balance] + p1[var::add_balance] + p2[var::add_balance];
  var::Opp_weightGrams = global::OppBase_weightGrams + level + p0[var::add_weightGrams] + p1[var::add_weightGrams] +
                         p2[var::add_weightGrams];
  global::Opp_bladePart[0] = p0;
  global::Opp_bladePart[1] = p1;
  global::Opp_bladePart[2] = p2;
  global::Opp_Level = level;
  global::Opp_accel = var::Opp_accel;
  global::Opp_topSpin = var::Opp_topSpin;
  global::Opp_balance = var::Opp_balance;
  global::Opp_weightGrams = var::Opp_weightGrams;
  // The experience gain is the caller's argument, while payout and penalty are read from the node
  // as they stand now, so DoubleBets has to run before this.
  global::EXPGain = expGain;
  global::NextPayout = var::payout;
  global::NextPenalty = var::penalty;
}

}  // namespace kvl::hub
