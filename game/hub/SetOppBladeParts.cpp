// The opponent's build for a battle started from the hub: three parts drawn
// from a build family (with Basic parts in some slots on the run's first two
// days) into the calling node's Opp_bladePart, and the key of the name of the
// family the drawn parts share in OppBuildType (the battle's card reads it in
// the language of the moment).
#include "game/hub/HubCommon.h"
#include "game/parts/Inventory.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {

constexpr double kSpinTip = 5, kWeightRing = 4, kAttackRing = 3, kBasic = 8;

// A part of the slot that carries `tag`. A slot and tag no part carries would
// stop the game in the plain query; the draw falls back to a Basic part of the
// slot, then to any part of the slot, and leaves the entry as it was when the
// catalogue has no part of the slot at all.
void Draw(int32_t entry, double slot, const Value& tag) {
  Value part = parts::RandomItemWithAllAttributesOrNone(Array({slot, tag}));
  if (part.IsUndefined()) part = parts::RandomItemWithAllAttributesOrNone(Array({slot, kBasic}));
  if (part.IsUndefined()) part = parts::RandomItemWithAllAttributesOrNone(Array({slot}));
  if (part.IsUndefined()) return;
  var::Opp_bladePart[entry] = part;
}

// The build names in the order they are tried; the last one that matches wins.
struct BuildName {
  double tag;
  const char* key;  // nullptr: the literal "X"
};
constexpr BuildName kBuildNames[] = {
    {66, "setPower10"}, {68, "setPower0"}, {69, "setPower1"}, {70, "setPower0"}, {71, "partA8"}, {72, "setPower3"},
    {73, "setPower4"},  {74, "setPower5"}, {75, "setPower6"}, {76, "setPower7"}, {77, "setPower9"}, {78, "setPower8"},
    {79, nullptr},      {10, "setPower1"}, {11, "setPower0"}, {67, "setPower0"},
};

}  // namespace
}  // namespace kvl::hub

KVL_SCRIPT(kvl_Script_SetOppBladeParts) {
  const Value& family = args[0];
  const Value day = global::Time_Day;
  if (day <= 1) {
    Draw(0, kSpinTip, kBasic);
    Draw(1, kWeightRing, kBasic);
    Draw(2, kAttackRing, family);
  }
  if (day == 2) {
    Draw(0, kSpinTip, kBasic);
    Draw(1, kWeightRing, family);
    Draw(2, kAttackRing, family);
  }
  if (day >= 3) {
    Draw(0, kSpinTip, family);
    Draw(1, kWeightRing, family);
    Draw(2, kAttackRing, family);
  }
  Call(kvl_Script_SetOppBladeBuildString);
  return {};
}

KVL_SCRIPT(kvl_Script_SetOppBladeBuildString) {
  const Value day = global::Time_Day;
  // Day 1: the attack ring alone; day 2: weight and attack ring; then all three.
  int first = 0;
  if (day <= 1) first = 2;
  else if (day < 3) first = 1;
  const Value parts = var::Opp_bladePart;
  for (const BuildName& entry : kBuildNames) {
    bool all = true;
    for (int i = first; i < 3 && all; ++i)
      all = Call(kvl_Script_ItemHasAttribute, parts[i], entry.tag).Truth();
    if (all) global::OppBuildType = Value(entry.key != nullptr ? entry.key : "X");
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_SetOppBladeParts) {
  BindGlobalScript(kvlv_SetOppBladeParts, kvl_Script_SetOppBladeParts);
  BindGlobalScript(kvlv_SetOppBladeBuildString, kvl_Script_SetOppBladeBuildString);
  return {};
}
