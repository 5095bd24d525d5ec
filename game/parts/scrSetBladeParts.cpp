// The part catalogue and the inventory queries (the script file scrSetBladeParts).
// scrBuildInventory makes the 70 part records anew, each a struct of its own that
// every holder of the part shares; the queries scan the catalogue afresh on every
// call, so they always see the current owned counts.
#include "game/parts/Inventory.h"

#include "DU_Vodire/Platform/ObjectRefs.h"
#include "game/framework/LocalisationState.h"
#include "game/link/Kvl.h"

// Each record's displayName is a method of its own with its two name keys fixed
// in it: one compiled function per part, bound to the record when it is made.
#define PART_NAME(part, nameKey, suffixKey) \
  KVL_SCRIPT(kvl_Script_##part##_displayName) { return Call(kvl_Script_scrGetPartLoc, nameKey, suffixKey); }
// Each line defines a separate function even where the keys are equal: ARing_25 and ARing_26 both
// use partA25 and show the same name, yet have different functions. The name cache and
// IsCatalogueName tell parts apart by that function's address. A new part needs its line here
// before its row in kCatalogue can refer to it.
PART_NAME(ARing_1, "partA1", "pASuffix")
PART_NAME(ARing_2, "partA2", "pASuffix")
PART_NAME(ARing_3, "partA3", "pASuffix")
PART_NAME(ARing_4, "partA4", "pASuffix")
PART_NAME(ARing_5, "partA5", "pASuffix")
PART_NAME(ARing_6, "partA6", "pASuffix")
PART_NAME(ARing_7, "partA7", "pASuffix")
PART_NAME(ARing_8, "partA8", "pASuffix")
PART_NAME(ARing_9, "partA9", "pASuffix")
PART_NAME(ARing_10, "partA10", "pASuffix")
PART_NAME(ARing_11, "partA11", "pASuffix")
PART_NAME(ARing_12, "partA12", "pASuffix")
PART_NAME(ARing_13, "partA13", "pASuffix")
PART_NAME(ARing_14, "partA14", "pASuffix")
PART_NAME(ARing_15, "partA15", "pASuffix")
PART_NAME(ARing_16, "partA16", "pASuffix")
PART_NAME(ARing_17, "partA17", "pASuffix")
PART_NAME(ARing_18, "partA18", "pASuffix")
PART_NAME(ARing_19, "partA19", "pASuffix")
PART_NAME(ARing_20, "partA20", "pASuffix")
PART_NAME(ARing_21, "partA21", "pASuffix")
PART_NAME(ARing_22, "partA22", "pASuffix")
PART_NAME(ARing_23, "partA23", "pASuffix")
PART_NAME(ARing_24, "partA24", "pASuffix")
PART_NAME(ARing_25, "partA25", "pASuffix")
PART_NAME(ARing_26, "partA25", "pASuffix")
PART_NAME(WRing_1, "partW1", "pWSuffix")
PART_NAME(WRing_2, "partW2", "pWSuffix")
PART_NAME(WRing_3, "partW3", "pWSuffix")
PART_NAME(WRing_4, "partW4", "pWSuffix")
PART_NAME(WRing_5, "partW5", "pWSuffix")
PART_NAME(WRing_6, "partW6", "pWSuffix")
PART_NAME(WRing_7, "partW7", "pWSuffix")
PART_NAME(WRing_8, "partW8", "pWSuffix")
PART_NAME(WRing_9, "partW9", "pWSuffix")
PART_NAME(WRing_10, "partW10", "pWSuffix")
PART_NAME(WRing_11, "partW11", "pWSuffix")
PART_NAME(WRing_12, "partW12", "pWSuffix")
PART_NAME(WRing_13, "partW13", "pWSuffix")
PART_NAME(WRing_14, "partW14", "pWSuffix")
PART_NAME(WRing_15, "partW15", "pWSuffix")
PART_NAME(WRing_16, "partW16", "pWSuffix")
PART_NAME(WRing_17, "partW17", "pWSuffix")
PART_NAME(WRing_18, "partW18", "pWSuffix")
PART_NAME(WRing_19, "partW19", "pWSuffix")
PART_NAME(WRing_20, "partW20", "pWSuffix")
PART_NAME(WRing_21, "partW21", "pWSuffix")
PART_NAME(WRing_22, "partW22", "pWSuffix")
PART_NAME(WRing_23, "partW23", "pWSuffix")
PART_NAME(WRing_24, "partW24", "pWSuffix")
PART_NAME(SpinTip_1, "partT1", "pTSuffix")
PART_NAME(SpinTip_2, "partT2", "pTSuffix")
PART_NAME(SpinTip_3, "partT3", "pTSuffix")
PART_NAME(SpinTip_4, "partT4", "pTSuffix")
PART_NAME(SpinTip_5, "partT5", "pTSuffix")
PART_NAME(SpinTip_6, "partT6", "pTSuffix")
PART_NAME(SpinTip_7, "partT7", "pTSuffix")
PART_NAME(SpinTip_8, "partT8", "pTSuffix")
PART_NAME(SpinTip_9, "partT9", "pTSuffix")
PART_NAME(SpinTip_10, "partT10", "pTSuffix")
PART_NAME(SpinTip_11, "partT11", "pTSuffix")
PART_NAME(SpinTip_12, "partT12", "pTSuffix")
PART_NAME(SpinTip_13, "partT13", "pTSuffix")
PART_NAME(SpinTip_14, "partT14", "pTSuffix")
PART_NAME(SpinTip_15, "partT15", "pTSuffix")
PART_NAME(SpinTip_16, "partT16", "pTSuffix")
PART_NAME(SpinTip_17, "partT17", "pTSuffix")
PART_NAME(SpinTip_18, "partT18", "pTSuffix")
PART_NAME(SpinTip_19, "partT19", "pTSuffix")
PART_NAME(SpinTip_20, "partT20", "pTSuffix")
#undef PART_NAME

namespace kvl {
namespace {

// The constant template of one part. scrBuildInventory copies its values into a script struct, and
// changes during play, such as the owned count, happen in that struct and never here.
struct PartRow {
  // Where the finished record is stored. The same global is read back when AllItems is filled, so
  // each row must name a different one, or the catalogue would list one part twice and lose
  // another.
  const GlobalName* global;
  // Copied to namePart only. The name shown to the player comes from displayName, which goes
  // through the localisation keys.
  const char* workingName;
  // Also serves as the part's identity in IsCatalogueName and in the kept names, so no two rows
  // may share a function.
  ScriptFn displayName;
  int32_t sprite;
  int32_t abilitySprite;
  int price;
  int accel, topSpin, balance, weightGrams;
  // Room for seven tags, which WRing_16 fills completely. Places a row leaves out are zero by
  // aggregate initialisation, and zero is also a real lead tag, so the end of the list can't be
  // found by looking for a zero.
  int tags[7];
  // Must equal the number of tags written in the row. Too small a count drops the ability tag,
  // which stands last; too large a count adds zeros that would match a search for tag 0. ARing_1
  // lists 0, 3, 7, 66, 9 and so has 5.
  int tagCount;
  // The count a fresh inventory starts with: 1 for the first attack ring, the first weight ring
  // and the first spin tip, 0 for the rest, so that a complete set is owned from the beginning.
  int owned;
};

// Catalogue order: attack rings, weight rings, spin tips. Tags: the lead tag,
// the slot, the shop tag 7 where sold, the build tags, the ability last.
const PartRow kCatalogue[] = {
    {&global::ARing_1, "Basic ARing", kvl_Script_ARing_1_displayName, sprPart_ARing_1, sprAbility_SpinUpSmall, 29, 0, 0, 0, 2, {0, 3, 7, 66, 9}, 5, 1},
    {&global::ARing_2, "Catholic Aring", kvl_Script_ARing_2_displayName, sprPart_ARing_2, sprAbility_SpinLoss, 29, 0, -5, 5, 5, {0, 3, 7, 13}, 4, 0},
    {&global::ARing_3, "Satanic Aring", kvl_Script_ARing_3_displayName, sprPart_ARing_3, sprAbility_SpinGain, 29, 5, 0, 0, 10, {0, 3, 7, 78, 12}, 5, 0},
    {&global::ARing_4, "$$$ Arring", kvl_Script_ARing_4_displayName, sprPart_ARing_4, sprAbility_DamageMoney, 29, 0, -5, -5, 1, {0, 3, 7, 15}, 4, 0},
    {&global::ARing_5, "Twisties aring", kvl_Script_ARing_5_displayName, sprPart_ARing_5, sprAbility_PowerTimerDown, 29, 0, 0, 5, 1, {0, 3, 7, 76, 18}, 5, 0},
    {&global::ARing_6, "Dart Lord aring", kvl_Script_ARing_6_displayName, sprPart_ARing_6, sprAbility_RefillBothSpin, 29, 5, 5, -5, 5, {0, 3, 7, 70, 20}, 5, 0},
    {&global::ARing_7, "time wizard aring", kvl_Script_ARing_7_displayName, sprPart_ARing_7, sprAbility_SlowmoAura, 29, 0, -5, 5, 1, {0, 3, 7, 72, 26}, 5, 0},
    {&global::ARing_8, "Nuclear aring", kvl_Script_ARing_8_displayName, sprPart_ARing_8, sprAbility_Nuke, 29, -5, 5, 5, 1, {0, 3, 7, 71, 28}, 5, 0},
    {&global::ARing_9, "Hateful aring", kvl_Script_ARing_9_displayName, sprPart_ARing_9, sprAbility_DamageAura, 29, -5, -5, 5, 10, {0, 3, 7, 73, 25}, 5, 0},
    {&global::ARing_10, "Acursed aring", kvl_Script_ARing_10_displayName, sprPart_ARing_10, sprAbility_SpinLoss, 29, 5, 0, 0, 1, {0, 3, 7, 32}, 4, 0},
    {&global::ARing_11, "Children's aring", kvl_Script_ARing_11_displayName, sprPart_ARing_11, sprAbility_PowerTimerDown, 29, 5, 0, -5, 10, {0, 3, 7, 18}, 4, 0},
    {&global::ARing_12, "Anti power aring", kvl_Script_ARing_12_displayName, sprPart_ARing_12, sprAbility_AntiPCubeAura, 29, 5, -5, 5, 1, {0, 3, 7, 37}, 4, 0},
    {&global::ARing_13, "Devils aring", kvl_Script_ARing_13_displayName, sprPart_ARing_13, sprAbility_SpinGain, 29, -5, -5, -5, 10, {2, 3, 7, 36}, 4, 0},
    {&global::ARing_14, "Accelerator aring", kvl_Script_ARing_14_displayName, sprPart_ARing_14, sprAbility_AccelHitUpAura, 29, -5, 5, 5, 5, {2, 3, 7, 42}, 4, 0},
    {&global::ARing_15, "Bone aring", kvl_Script_ARing_15_displayName, sprPart_ARing_15, sprAbility_OppWeightHitDownAura, 29, 5, 0, 5, 2, {2, 3, 7, 43}, 4, 0},
    {&global::ARing_16, "Iron aring", kvl_Script_ARing_16_displayName, sprPart_ARing_16, sprAbility_WeightHitUpAura, 29, 0, 5, 5, 1, {2, 3, 7, 74, 44}, 5, 0},
    {&global::ARing_17, "Timer Damage Aura aring", kvl_Script_ARing_17_displayName, sprPart_ARing_17, sprAbility_TimerDamageAura, 29, 5, -5, -5, 10, {2, 3, 7, 46}, 4, 0},
    {&global::ARing_18, "Even Stevens aring", kvl_Script_ARing_18_displayName, sprPart_ARing_18, sprAbility_SpinToYours, 29, 5, 5, 5, 1, {2, 3, 7, 50}, 4, 0},
    {&global::ARing_19, "Accountant aring", kvl_Script_ARing_19_displayName, sprPart_ARing_19, sprAbility_OppSpinUpExpBar, 29, 5, -5, -5, 10, {2, 3, 7, 52}, 4, 0},
    {&global::ARing_20, "Poison Aura aring", kvl_Script_ARing_20_displayName, sprPart_ARing_20, sprAbility_PoisonAura, 29, 0, 5, 0, 10, {2, 3, 7, 75, 57}, 5, 0},
    {&global::ARing_21, "Pro ARing", kvl_Script_ARing_21_displayName, sprPart_ARing_21, sprAbility_SpinGain, 29, 0, 5, 5, 10, {0, 3, 7, 10}, 4, 0},
    {&global::ARing_22, "Rival ARing", kvl_Script_ARing_22_displayName, sprPart_ARing_22, sprAbility_SpinLoss, 29, 5, 5, -5, 5, {0, 3, 7, 67, 11}, 5, 0},
    {&global::ARing_23, "Healing ARing", kvl_Script_ARing_23_displayName, sprPart_ARing_23, sprAbility_SpinGain, 29, -5, 5, -5, 5, {0, 3, 7, 69, 61}, 5, 0},
    {&global::ARing_24, "Damaging ARing", kvl_Script_ARing_24_displayName, sprPart_ARing_24, sprAbility_SpinLoss, 29, 5, 0, 0, 10, {0, 3, 7, 68, 62}, 5, 0},
    {&global::ARing_25, "Webbing ARing", kvl_Script_ARing_25_displayName, sprPart_ARing_25, sprAbility_WebBomb, 29, 5, -5, 5, 2, {0, 3, 7, 77, 65}, 5, 0},
    {&global::ARing_26, "MrX ARing", kvl_Script_ARing_26_displayName, sprPart_ARing_26, sprAbility_Nuke, 29, 5, 5, 5, 5, {2, 3, 79, 28}, 4, 0},
    {&global::WRing_1, "Basic wring", kvl_Script_WRing_1_displayName, sprPart_WRing_1, sprAbility_Basic, 29, 0, 0, 0, 2, {0, 4, 7, 66, 73, 8}, 6, 1},
    {&global::WRing_2, "Satanic wring", kvl_Script_WRing_2_displayName, sprPart_WRing_2, sprAbility_WeightUp, 29, 0, -5, 0, 10, {0, 4, 7, 74, 23}, 5, 0},
    {&global::WRing_3, "Catholic wring", kvl_Script_WRing_3_displayName, sprPart_WRing_3, sprAbility_SpinLoss, 29, 0, -5, 5, 5, {0, 4, 7, 13}, 4, 0},
    {&global::WRing_4, "$$$ wring", kvl_Script_WRing_4_displayName, sprPart_WRing_4, sprAbility_GetMoney, 29, 5, 0, -5, 1, {2, 4, 7, 14}, 4, 0},
    {&global::WRing_5, "Rock Lee wring", kvl_Script_WRing_5_displayName, sprPart_WRing_5, sprAbility_GetExpFromDay, 29, 0, 0, 0, 10, {2, 4, 7, 19}, 4, 0},
    {&global::WRing_6, "Punished wring", kvl_Script_WRing_6_displayName, sprPart_WRing_6, sprAbility_PowerTimerUp, 29, 0, 0, 5, 10, {2, 4, 7, 17}, 4, 0},
    {&global::WRing_7, "Denial wring", kvl_Script_WRing_7_displayName, sprPart_WRing_7, sprAbility_DestroyOppAuras, 29, 0, 5, 5, 1, {2, 4, 7, 30}, 4, 0},
    {&global::WRing_8, "Detox wring", kvl_Script_WRing_8_displayName, sprPart_WRing_8, sprAbility_DestroyYourAuras, 29, 5, 5, 5, 1, {2, 4, 7, 29}, 4, 0},
    {&global::WRing_9, "Theifs wring", kvl_Script_WRing_9_displayName, sprPart_WRing_9, sprAbility_StealAllAuras, 29, 5, 5, 5, 1, {2, 4, 7, 67, 33}, 5, 0},
    {&global::WRing_10, "Doughnut wring", kvl_Script_WRing_10_displayName, sprPart_WRing_10, sprAbility_PowerTimerDown, 29, 0, -5, 5, 10, {2, 4, 7, 77, 18}, 5, 0},
    {&global::WRing_11, "Shield wring", kvl_Script_WRing_11_displayName, sprPart_WRing_11, sprAbility_ShieldAura, 29, 0, -5, 5, 5, {2, 4, 7, 78, 38}, 5, 0},
    {&global::WRing_12, "Inverted wring", kvl_Script_WRing_12_displayName, sprPart_WRing_12, sprAbility_InvertTimer, 29, 0, 0, 5, 5, {2, 4, 7, 70, 40}, 5, 0},
    {&global::WRing_13, "Aura Drain wring", kvl_Script_WRing_13_displayName, sprPart_WRing_13, sprAbility_SpinUpOppAura, 29, 5, -5, 5, 1, {2, 4, 7, 75, 45}, 5, 0},
    {&global::WRing_14, "Ghostly wring", kvl_Script_WRing_14_displayName, sprPart_WRing_14, sprAbility_GhostDamageAura, 29, 0, 5, 0, 1, {2, 4, 7, 72, 47}, 5, 0},
    {&global::WRing_15, "Vampire wring", kvl_Script_WRing_15_displayName, sprPart_WRing_15, sprAbility_SpinLoss, 29, 0, 0, 0, 1, {2, 4, 7, 49}, 4, 0},
    {&global::WRing_16, "Create Bomb wring", kvl_Script_WRing_16_displayName, sprPart_WRing_16, sprAbility_CreateBomb, 29, 5, 0, -5, 1, {2, 4, 7, 71, 76, 79, 53}, 7, 0},
    {&global::WRing_17, "Create Barriers wring", kvl_Script_WRing_17_displayName, sprPart_WRing_17, sprAbility_CreateBarrier, 29, 5, 5, -5, 10, {2, 4, 7, 54}, 4, 0},
    {&global::WRing_18, "PCube gain SPin from Opp wring", kvl_Script_WRing_18_displayName, sprPart_WRing_18, sprAbility_SpinFromPCubeAura, 29, 5, -5, -5, 10, {2, 4, 7, 55}, 4, 0},
    {&global::WRing_19, "Pro wring", kvl_Script_WRing_19_displayName, sprPart_WRing_19, sprAbility_SpinGain, 29, 0, 5, 5, 10, {2, 4, 7, 10}, 4, 0},
    {&global::WRing_20, "Elite wring", kvl_Script_WRing_20_displayName, sprPart_WRing_20, sprAbility_SpinLoss, 29, 5, 5, -5, 5, {2, 4, 7, 11}, 4, 0},
    {&global::WRing_21, "Healing wring", kvl_Script_WRing_21_displayName, sprPart_WRing_21, sprAbility_SpinGain, 29, -5, 5, -5, 5, {2, 4, 7, 69, 61}, 5, 0},
    {&global::WRing_22, "Damaging wring", kvl_Script_WRing_22_displayName, sprPart_WRing_22, sprAbility_SpinLoss, 29, 5, 0, 0, 1, {2, 4, 7, 68, 62}, 5, 0},
    {&global::WRing_23, "Buy Spin wring", kvl_Script_WRing_23_displayName, sprPart_WRing_23, sprAbility_BuySpin, 29, 0, 0, 0, 10, {2, 4, 7, 48}, 4, 0},
    {&global::WRing_24, "Double Target wring", kvl_Script_WRing_24_displayName, sprPart_WRing_24, sprAbility_TargetAura, 29, 5, -5, 5, 10, {2, 4, 7, 64}, 4, 0},
    {&global::SpinTip_1, "Basic tip", kvl_Script_SpinTip_1_displayName, sprPart_SpinTip_1, sprAbility_Basic, 29, 0, 0, 0, 2, {0, 5, 7, 66, 8}, 5, 1},
    {&global::SpinTip_2, "Satanic tip", kvl_Script_SpinTip_2_displayName, sprPart_SpinTip_2, sprAbility_BoostSpeed, 29, 0, -5, 0, 10, {0, 5, 7, 73, 77, 22}, 6, 0},
    {&global::SpinTip_3, "catholic tip", kvl_Script_SpinTip_3_displayName, sprPart_SpinTip_3, sprAbility_Grow, 29, 0, -5, 5, 1, {0, 5, 7, 74, 24}, 5, 0},
    {&global::SpinTip_4, "$$$ tip", kvl_Script_SpinTip_4_displayName, sprPart_SpinTip_4, sprAbility_BuySpin, 29, -5, 0, -5, 1, {0, 5, 7, 16}, 4, 0},
    {&global::SpinTip_5, "Just the tip", kvl_Script_SpinTip_5_displayName, sprPart_SpinTip_5, sprAbility_ShrinkArena, 29, 5, 0, 0, 5, {0, 5, 7, 70, 21}, 5, 0},
    {&global::SpinTip_6, "Red Dot tip", kvl_Script_SpinTip_6_displayName, sprPart_SpinTip_6, sprAbility_TargetAura, 29, 5, 5, 5, 1, {0, 5, 7, 71, 79, 27}, 6, 0},
    {&global::SpinTip_7, "Charitable tip", kvl_Script_SpinTip_7_displayName, sprPart_SpinTip_7, sprAbility_SpinGain, 29, 5, 5, -5, 5, {0, 5, 7, 31}, 4, 0},
    {&global::SpinTip_8, "Doubling tip", kvl_Script_SpinTip_8_displayName, sprPart_SpinTip_8, sprAbility_DoubleTimeAllAuras, 29, 0, 5, 5, 1, {0, 5, 7, 75, 34}, 5, 0},
    {&global::SpinTip_9, "Weight damage tip", kvl_Script_SpinTip_9_displayName, sprPart_SpinTip_9, sprAbility_SpinLoss, 29, 5, -5, 5, 1, {2, 5, 7, 78, 35}, 5, 0},
    {&global::SpinTip_10, "Keep the Tip", kvl_Script_SpinTip_10_displayName, sprPart_SpinTip_10, sprAbility_DoubleBet, 29, 5, -5, -5, 1, {2, 5, 7, 39}, 4, 0},
    {&global::SpinTip_11, "Wizard's Tip", kvl_Script_SpinTip_11_displayName, sprPart_SpinTip_11, sprAbility_SpinFromTimer, 29, 5, 0, 0, 5, {2, 5, 7, 41}, 4, 0},
    {&global::SpinTip_12, "IAP Tip", kvl_Script_SpinTip_12_displayName, sprPart_SpinTip_12, sprAbility_BuyLevel, 29, 0, 0, 0, 1, {2, 5, 7, 63}, 4, 0},
    {&global::SpinTip_13, "Experienced Tip", kvl_Script_SpinTip_13_displayName, sprPart_SpinTip_13, sprAbility_SpinUpExpBar, 29, 5, 5, 0, 5, {2, 5, 7, 51}, 4, 0},
    {&global::SpinTip_14, "Early Bird Tip", kvl_Script_SpinTip_14_displayName, sprPart_SpinTip_14, sprAbility_EarlyBird, 29, 0, 0, 0, 1, {2, 5, 7, 58}, 4, 0},
    {&global::SpinTip_15, "Flat Earther Tip", kvl_Script_SpinTip_15_displayName, sprPart_SpinTip_15, sprAbility_FlattenArena, 29, 0, 0, 0, 1, {2, 5, 7, 72, 59}, 5, 0},
    {&global::SpinTip_16, "Opp Level to Spin Tip", kvl_Script_SpinTip_16_displayName, sprPart_SpinTip_16, sprAbility_SpinGain, 29, 5, 0, -5, 10, {2, 5, 76, 56}, 4, 0},
    {&global::SpinTip_17, "Pro Tip", kvl_Script_SpinTip_17_displayName, sprPart_SpinTip_17, sprAbility_SpinGain, 29, 0, 5, 5, 10, {2, 5, 7, 67, 10}, 5, 0},
    {&global::SpinTip_18, "Elite Tip", kvl_Script_SpinTip_18_displayName, sprPart_SpinTip_18, sprAbility_SpinLoss, 29, 5, 5, 0, 5, {2, 5, 7, 11}, 4, 0},
    {&global::SpinTip_19, "Healing Tip", kvl_Script_SpinTip_19_displayName, sprPart_SpinTip_19, sprAbility_SpinGain, 29, -5, 5, -5, 5, {2, 5, 7, 69, 61}, 5, 0},
    {&global::SpinTip_20, "Damaging Tip", kvl_Script_SpinTip_20_displayName, sprPart_SpinTip_20, sprAbility_SpinLoss, 29, 5, -5, 5, 10, {2, 5, 7, 68, 62}, 5, 0},
};
// 26 attack rings, 24 weight rings and 20 spin tips. The check stops the build when a row is lost
// or added without this number being changed; it doesn't check tagCount or the order.
static_assert(std::size(kCatalogue) == 70);

// Reads the global at each call instead of keeping a copy, so that a query made after a rebuild
// works on the new records.
Value AllItemsArray() { return global::AllItems; }

// Records of the catalogue that carry every tag (all) or at least one (any).
Value ItemsWithAttributes(const Value& tags, bool all) {
  // A new array for each call, filled in catalogue order. It holds the records themselves, so a
  // change made through an entry shows in the catalogue, while adding or removing entries does not
  // touch AllItems.
  Value result = MakeArray(0);
  int32_t count = 0;
  const Value items = AllItemsArray();
  const int32_t n = items.Length();
  const int32_t tagCount = tags.Length();
  for (int32_t i = 0; i < n; ++i) {
    const Value item = items[i];
    const Value attributes = item[var::itemAttributes];
    // The starting value is also the answer when no tag decides the matter: in all mode a part
    // stays in until a tag is missing, in any mode it stays out until one is found. An empty tag
    // list therefore selects the whole catalogue with all and nothing with any.
    bool take = all;
    for (int32_t t = 0; t < tagCount; ++t) {
      // array_get_index gives -1 when the value is absent. For the tags {3, 7}, ARing_1 passes in
      // all mode, while ARing_26 has no 7 and fails at the second tag; in any mode ARing_26 is
      // taken at the first.
      const bool found = array_get_index(attributes, tags[t]) != -1;
      if (all && !found) {
        take = false;
        break;
      }
      if (!all && found) {
        take = true;
        break;
      }
    }
    // The count is raised only for a part that is taken, so the result has no gaps and its length
    // is the number of matches.
    if (take) result.SetAt(count++, item);
  }
  return result;
}

// The text of the exception both random queries raise when nothing matches.
Value NoMatchText(const Value& tags) { return Value("No items with all listed attributes: ") + string(tags); }

// irandom includes its upper bound, hence the minus one: a list of 4 draws an index from 0 to 3,
// each equally likely. The list must not be empty, as there would be no valid index; the callers
// test the length first.
Value RandomOf(const Value& list) { return list[irandom(list.Length() - 1)]; }

// Tells the functions made by PART_NAME from any other function value. Only those are known to
// build their text from fixed keys and nothing else, which is what makes keeping the text correct.
bool IsCatalogueName(ScriptFn fn) {
  for (const PartRow& row : kCatalogue)
    if (row.displayName == fn) return true;
  return false;
}

// The part names given last: the HUD shows up to six parts a frame.
struct KeptName {
  // Null marks an entry not yet used. PartDisplayName turns away a null function before it
  // searches, so such an entry can't match.
  ScriptFn fn = nullptr;
  // The localisation state the text was made under. An entry counts only while this equals the
  // current state, so texts made before a change are not shown after it; they stay until they are
  // overwritten.
  LocalisationState state;
  Value text;
};
// Two more than the six parts a frame can show. Entries are replaced in turn, so a set of names
// larger than this, asked for in the same order each frame, would miss every time: with nine
// names, each would be overwritten just before it was wanted again.
constexpr int kKeptNames = 8;
// The array is created at the first call and never freed, so no destructor releases the script
// values inside it at program exit.
KeptName* KeptNames() {
  static KeptName* kept = new KeptName[kKeptNames];  // texts outlive the game's shutdown
  return kept;
}
// The entry to overwrite next, which is the oldest one once all are filled. It stays within 0 to
// 7.
int g_NextKeptName = 0;

}  // namespace

namespace parts {

// Gives the text of a displayName method, calling it only when no kept text fits. The key is the
// compiled function and the localisation state, not the method value, so texts stay usable after
// scrBuildInventory has made new records with new method values.
Value PartDisplayName(const Value& method) {
  const CScriptRef* ref = RValue_FunctionOf(&method.v);
  LocalisationState state;
  // Without a compiled function or a readable localisation state there is no key to keep the text
  // under, so the method is simply called and nothing is stored.
  if (ref == nullptr || ref->m_compiledFunction == nullptr || !LocalisationState::Read(&state))
    return CallMethod(method);
  const ScriptFn fn = ref->m_compiledFunction;
  KeptName* kept = KeptNames();
  // The search can come before the catalogue check because only catalogue functions are ever
  // stored: a hit already implies that the function is one of them. This spares the walk over the
  // 70 rows in the usual case.
  for (int i = 0; i < kKeptNames; ++i)
    if (kept[i].fn == fn && kept[i].state == state) return kept[i].text;
  const Value text = CallMethod(method);
  // Any other method may depend on the struct it is bound to or on changing data, and a result
  // that is no string is not a finished name. Both are returned as they are and called afresh next
  // time.
  if (!IsCatalogueName(fn) || !text.IsString()) return text;
  // Reached only after a miss, so the same function and state are not stored twice. After entry 7
  // the index returns to 0.
  KeptName& k = kept[g_NextKeptName];
  g_NextKeptName = (g_NextKeptName + 1) % kKeptNames;
  k.fn = fn;
  k.state = state;
  k.text = text;
  return text;
}

// For callers to whom no match is an ordinary outcome: they get undefined and must test for it,
// where GetRandomItemWithAllAttributes raises an exception. Owned and unowned parts are equally
// likely to be drawn.
Value RandomItemWithAllAttributesOrNone(const Value& tags) {
  const Value list = ItemsWithAttributes(tags, true);
  if (list.Length() == 0) return {};
  return RandomOf(list);
}

}  // namespace parts
}  // namespace kvl

// Has to run before any of the catalogue queries. Running it again replaces every record and sets
// the owned counts back to those in the table, and whoever still holds an old record then has a
// struct that is no longer in the catalogue, so changes to its count have no effect on the
// queries.
KVL_SCRIPT(kvl_Script_scrBuildInventory) {
  for (const PartRow& row : kCatalogue) {
    Value part = MakeStruct();
    part.Set(var::namePart, row.workingName);
    // Binding the function to the record gives each part a method value of its own. That value is
    // what GetInventoryItemWithName searches by and what the duplicate check below compares.
    part.Set(var::displayName, method(part, Method(row.displayName)));
    part.Set(var::sprite, row.sprite);
    part.Set(var::abilitySprite, row.abilitySprite);
    part.Set(var::basePrice, row.price);
    part.Set(var::add_accel, row.accel);
    part.Set(var::add_topSpin, row.topSpin);
    part.Set(var::add_balance, row.balance);
    part.Set(var::add_weightGrams, row.weightGrams);
    // Sized by tagCount, so the unused zeros of the row don't become tags of the part.
    Value tags = MakeArray(row.tagCount);
    for (int t = 0; t < row.tagCount; ++t) tags.SetAt(t, int64(row.tags[t]));
    part.Set(var::itemAttributes, tags);
    part.Set(var::inventoryNum, row.owned);
    *row.global = part;
  }
  // Built from the globals just filled, so a part's global and its entry here are the same struct:
  // a count changed through one is seen through the other. The array is put in place only when
  // complete.
  Value all = MakeArray(static_cast<int32_t>(std::size(kCatalogue)));
  int32_t k = 0;
  for (const PartRow& row : kCatalogue) all.SetAt(k++, Value(*row.global));
  global::AllItems = all;

  // No two entries may share a name value. The method values are compared, not
  // the texts they give, so two parts showing the same name pass.
  for (int32_t i = 0; i < Value(global::AllItems).Length(); ++i) {
    for (int32_t j = 0; j < Value(global::AllItems).Length(); ++j) {
      if (i == j) continue;
      const Value a = global::AllItems[i][var::displayName];
      const Value b = global::AllItems[j][var::displayName];
      if (a == b) show_error(Value("Two items found with the same name: ") + string(a), true);
    }
  }
  return {};
}

// True when some objInventoryItem instance holds this very record in its item variable. It looks
// at instances in the room, not at owned counts, so a part can be owned and still give false.
KVL_SCRIPT(kvl_Script_InventoryItemInstanceExists) {
  const Value n = instance_number(objInventoryItem);
  for (int32_t i = 0; Value(i) < n; ++i) {
    const Value instance = instance_find(objInventoryItem, i);
    if (var::item.of(instance) == args[0]) return true;
  }
  return false;
}

// Returns the instance showing the part args[0]; args[1] chooses among several, counted from 0 in
// the order instance_find gives them. With two matches the valid indices are 0 and 1.
KVL_SCRIPT(kvl_Script_GetInventoryItemInstance) {
  // Checked first so that a part without an instance ends in a message that names it, rather than
  // in an index into an empty array. The name is found by calling the record's displayName method.
  if (!Call(kvl_Script_InventoryItemInstanceExists, args[0]).Truth()) {
    show_error(Value("Cannot find item of type: ") + CallMethod(args[0][var::displayName]), true);
    return {};
  }
  Value found = MakeArray(0);
  int32_t count = 0;
  const Value n = instance_number(objInventoryItem);
  for (int32_t i = 0; Value(i) < n; ++i) {
    const Value instance = instance_find(objInventoryItem, i);
    if (var::item.of(instance) == args[0]) found.SetAt(count++, instance);
  }
  return found[args[1]];
}

// args[0] is compared with the method value in displayName, not with the text it returns, so
// callers pass the displayName of a record. The result is that record, or undefined when no entry
// matches.
KVL_SCRIPT(kvl_Script_GetInventoryItemWithName) {
  const Value items = global::AllItems;
  const int32_t n = items.Length();
  for (int32_t i = 0; i < n; ++i) {
    const Value item = items[i];
    if (item[var::displayName] == args[0]) return item;
  }
  return {};
}

// An empty array when nothing matches, with no exception; only the random variants raise one.
KVL_SCRIPT(kvl_Script_GetItemsWithAllAttributes) { return ItemsWithAttributes(args[0], true); }

// Adds up the copies owned, not the number of different parts: three matching parts owned 2, 0 and
// 1 times give 3. Unowned parts add nothing, and no match gives 0.
KVL_SCRIPT(kvl_Script_GetNumberOfItemsInInventoryWithAllAttributes) {
  const Value list = ItemsWithAttributes(args[0], true);
  Value count = 0;
  for (int32_t i = 0; i < list.Length(); ++i) count += list[i][var::inventoryNum];
  return count;
}

// Draws from the whole catalogue without regard to ownership. The empty case must leave before
// RandomOf, which needs at least one entry.
KVL_SCRIPT(kvl_Script_GetRandomItemWithAllAttributes) {
  const Value list = ItemsWithAttributes(args[0], true);
  if (list.Length() == 0) {
    kvl_throw(NoMatchText(args[0]));
    return {};
  }
  return RandomOf(list);
}

KVL_SCRIPT(kvl_Script_GetItemsWithAnyAttributes) { return ItemsWithAttributes(args[0], false); }

// Same as the all variant, but one shared tag is enough. An empty tag list matches no part in this
// mode and so always raises the exception.
KVL_SCRIPT(kvl_Script_GetRandomItemWithAnyAttributes) {
  const Value list = ItemsWithAttributes(args[0], false);
  if (list.Length() == 0) {
    kvl_throw(NoMatchText(args[0]));
    return {};
  }
  return RandomOf(list);
}

// Takes the record and then the tag. The scan covers one part's few tags and gives false for an
// empty list; the part strings call it once for every ability text.
KVL_SCRIPT(kvl_Script_ItemHasAttribute) {
  const Value attributes = args[0][var::itemAttributes];
  const int32_t n = attributes.Length();
  for (int32_t i = 0; i < n; ++i)
    if (attributes[i] == args[1]) return true;
  return false;
}

// Counts the parts owned at least once, so five copies of one part still count as 1.
// GetNumberOfItemsInInventoryWithAllAttributes is the query that counts copies.
KVL_SCRIPT(kvl_Script_GetNumberOfUniqueItemsInInventory) {
  const Value items = global::AllItems;
  const int32_t n = items.Length();
  int count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (items[i][var::inventoryNum] > 0) ++count;
  return count;
}

// Filters the list passed in, not the catalogue, and returns a new array in the same order,
// leaving the argument as it was. It can therefore follow an attribute query to narrow its result
// to owned parts.
KVL_SCRIPT(kvl_Script_RemoveUnownedParts) {
  Value result = MakeArray(0);
  int32_t count = 0;
  const int32_t n = args[0].Length();
  for (int32_t i = 0; i < n; ++i) {
    const Value part = args[0][i];
    if (part[var::inventoryNum] > 0) result.SetAt(count++, part);
  }
  return result;
}

// The counterpart of RemoveUnownedParts: a count of zero or below keeps the part here, one above
// zero keeps it there. For numeric counts each part of the list ends up in exactly one of the two
// results.
KVL_SCRIPT(kvl_Script_RemoveOwnedParts) {
  Value result = MakeArray(0);
  int32_t count = 0;
  const int32_t n = args[0].Length();
  for (int32_t i = 0; i < n; ++i) {
    const Value part = args[0][i];
    const Value owned = part[var::inventoryNum];
    if (owned == 0 || owned < 0) result.SetAt(count++, part);
  }
  return result;
}

// Returns the number of such parts, not a list, despite what the name suggests. args[0] is the
// field's name as a string and args[1] a limit that must be exceeded: add_weightGrams with 5
// counts the parts of 10 grams but not those of 5.
KVL_SCRIPT(kvl_Script_GetAllItemsWithStatMoreThan) {
  const Value items = global::AllItems;
  const int32_t n = items.Length();
  int count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Value item = items[i];
    // The existence test comes first, so a field name the records lack gives 0 instead of a read
    // of a missing variable.
    if (variable_struct_exists(item, args[0]).Truth() && variable_struct_get(item, args[0]) > args[1]) ++count;
  }
  return count;
}

// Only attaches the functions to their global script names. It builds no records, so
// scrBuildInventory still has to be called before the queries have anything to search.
KVL_SCRIPT(kvl_GlobalScript_scrSetBladeParts) {
  BindGlobalScript(kvlv_scrBuildInventory, kvl_Script_scrBuildInventory);
  BindGlobalScript(kvlv_InventoryItemInstanceExists, kvl_Script_InventoryItemInstanceExists);
  BindGlobalScript(kvlv_GetInventoryItemInstance, kvl_Script_GetInventoryItemInstance);
  BindGlobalScript(kvlv_GetInventoryItemWithName, kvl_Script_GetInventoryItemWithName);
  BindGlobalScript(kvlv_GetItemsWithAllAttributes, kvl_Script_GetItemsWithAllAttributes);
  BindGlobalScript(kvlv_GetNumberOfItemsInInventoryWithAllAttributes,
                   kvl_Script_GetNumberOfItemsInInventoryWithAllAttributes);
  BindGlobalScript(kvlv_GetRandomItemWithAllAttributes, kvl_Script_GetRandomItemWithAllAttributes);
  BindGlobalScript(kvlv_GetItemsWithAnyAttributes, kvl_Script_GetItemsWithAnyAttributes);
  BindGlobalScript(kvlv_GetRandomItemWithAnyAttributes, kvl_Script_GetRandomItemWithAnyAttributes);
  BindGlobalScript(kvlv_ItemHasAttribute, kvl_Script_ItemHasAttribute);
  BindGlobalScript(kvlv_GetNumberOfUniqueItemsInInventory, kvl_Script_GetNumberOfUniqueItemsInInventory);
  BindGlobalScript(kvlv_RemoveUnownedParts, kvl_Script_RemoveUnownedParts);
  BindGlobalScript(kvlv_RemoveOwnedParts, kvl_Script_RemoveOwnedParts);
  BindGlobalScript(kvlv_GetAllItemsWithStatMoreThan, kvl_Script_GetAllItemsWithStatMoreThan);
  return {};
}
