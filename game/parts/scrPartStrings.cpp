// What the shop and the part preview show of a part besides its name: the texts
// of its abilities under a heading, its stat tag lines and five indicators, left
// in the calling instance's variables.
#include "game/link/Kvl.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {

// Pairs one attribute tag, a number as found in a part's itemAttributes, with the localisation key
// of the text shown for it. The description loop tests the tag and looks up the key only when the
// part carries it.
struct AbilityText {
  int tag;
  const char* key;
};

// The order in which the texts follow each other in the description.
constexpr AbilityText kAbilityTexts[] = {
    {8, "ab1Basic"},
    {9, "ab1SpinUpSmall"},
    {10, "ab1Pro"},
    {11, "ab1Elite"},
    {61, "ab1Healing"},
    {62, "ab1Damaging"},
    {12, "ab1SpinUp"},
    {13, "ab1OppSpinDown"},
    {14, "ab1GetMoney"},
    {19, "ab1GetExpFromDay"},
    {15, "ab1DamageMoney"},
    {16, "ab1SpinUpMoney"},
    {17, "ab1PowerTimerUp"},
    {18, "ab1PowerTimerDown"},
    {20, "ab1RefillBothSpin"},
    {21, "ab1ShrinkArena"},
    {22, "ab1BoostSpeed"},
    {23, "ab1WeightUp"},
    {24, "ab1Grow"},
    {25, "ab1DamageAura"},
    {26, "ab1SlowmoAura"},
    {27, "ab1TargetAura"},
    {30, "ab1DestroyOppAuras"},
    {29, "ab1DestroyYourAuras"},
    {28, "ab1Nuke"},
    {31, "ab1RefillTargetSpin"},
    {32, "ab1DecreaseTargetSpin"},
    {33, "ab1StealAllAuras"},
    {34, "ab1DoubleTimeAllAuras"},
    {35, "ab1OppSpinDownWeight"},
    {36, "ab1DelevelSpinUp"},
    {37, "ab1AntiPCubeAura"},
    {38, "ab1ShieldAura"},
    {39, "ab1DoubleBet"},
    {40, "ab1InvertTimer"},
    {41, "ab1SpinFromTimer"},
    {42, "ab1AccelHitUpAura"},
    {43, "ab1OppWeightHitDownAura"},
    {44, "ab1WeightHitUpAura"},
    {46, "ab1TimerDamageAura"},
    {45, "ab1SpinUpOppAura"},
    {47, "ab1GhostDamageAura"},
    {48, "ab1BuySpin"},
    {63, "ab1BuyLevel"},
    {50, "ab1SpinToYours"},
    {49, "ab1Vampire"},
    {51, "ab1SpinUpExpBar"},
    {52, "ab1OppSpinUpExpBar"},
    {58, "ab1EarlyBird"},
    {59, "ab1FlattenArena"},
    {57, "ab1PoisonAura"},
    {53, "ab1CreateBomb"},
    {54, "ab1CreateBarrier"},
    {55, "ab1SpinFromPCubeAura"},
    {56, "ab1SpinFromOppLevel"},
    {64, "ab1DoubleTargetAura"},
    {65, "ab1WebBomb"},
};
// The table holds tags 8 to 65 once each, except 60, which has no text: 58 numbers less one gives
// 57. An ability tag added to the catalogue needs a row here too, or its part shows only the
// heading, and this count must then be raised.
static_assert(std::size(kAbilityTexts) == 57);

// Width in pixels at which the Japanese and Chinese descriptions are broken.
constexpr int kWrapWidth = 480;

// Goes through the shared script query, which scans the part's itemAttributes for the tag; the
// argument must therefore be a catalogue record or a struct with that array.
bool Has(const Value& part, int tag) { return Call(kvl_Script_ItemHasAttribute, part, tag).Truth(); }

}  // namespace
}  // namespace kvl

// Takes the part record as args[0] and overwrites all the output variables on each call, so one
// instance can step from part to part without clearing anything. The texts are made in the
// language current at the call; after a language change the script has to run again.
KVL_SCRIPT(kvl_Script_scrPartStrings) {
  const Value part = args[0];
  Value desc = string_upper(parts::GetLoc("pCube")) + ":\n";
  for (const AbilityText& a : kAbilityTexts)
    if (Has(part, a.tag)) desc += parts::GetLoc(a.key);
  var::abilityDesc = desc;
  const Value language = global::Language;
  if (language == 7 || language == 8 || language == 9) {
    // Broken into lines where the texts allow it, in the language's font.
    var::abilityDesc = Call(kvl_Script_wrap_by_zwsp, Value(var::abilityDesc), kWrapWidth, global::fnt2);
  }

  // Emptied first because everything below appends. The lines then follow in a fixed order: tag 8,
  // weight, balance, speed, spin.
  var::tagsString = "";
  if (Has(part, 8)) {
    var::tagsString += "SHIT\n";
    var::indShit = 1;
  } else {
    var::indShit = 0;
  }

  // Weights above 2 and below 5 get no line and indicator 0. So 10 gives 3, 5 gives 2, 2 gives 1,
  // and 3 or 4 would give 0.
  const Value weight = part[var::add_weightGrams];
  if (weight >= 10) {
    var::tagsString += "WEIGHT - XXL\n";
    var::indWeight = 3;
  } else if (weight >= 5 && weight < 10) {
    var::tagsString += "WEIGHT - HI \n";
    var::indWeight = 2;
  } else if (weight <= 2) {
    var::tagsString += "WEIGHT - LO\n";
    var::indWeight = 1;
  } else {
    var::indWeight = 0;
  }

  // Ties a bonus field of the part to the indicator it drives and the two lines it can add, by
  // pointers to the variable names, so that one loop serves all three stats.
  struct Rating {
    const VarName* bonus;
    const VarName* indicator;
    const char* high;
    const char* low;
  };
  const Rating ratings[] = {
      {&var::add_balance, &var::indBalance, "BALANCE - HI\n", "BALANCE - LO\n"},
      {&var::add_accel, &var::indAccel, "SPEED - HI\n", "SPEED - LO\n"},
      {&var::add_topSpin, &var::indSpin, "SPIN - HI\n", "SPIN - LO\n"},
  };
  // The thresholds are not symmetric: a bonus of 2 counts as neutral while -2 already counts as
  // low. The catalogue's -5, 0 and 5 give the indicators 1, 0 and 2. Each branch writes the
  // indicator, so none keeps the value of the part shown before.
  for (const Rating& r : ratings) {
    const Value bonus = part[*r.bonus];
    if (bonus >= 3) {
      var::tagsString += r.high;
      *r.indicator = 2;
    } else if (bonus <= -2) {
      var::tagsString += r.low;
      *r.indicator = 1;
    } else {
      *r.indicator = 0;
    }
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrPartStrings) {
  BindGlobalScript(kvlv_scrPartStrings, kvl_Script_scrPartStrings);
  return {};
}
