// The achievement controller: one persistent instance that holds a record for
// each of the store's achievements, counts what some of them need counted (battles
// won, today's battles, this battle's cubes) and checks the battle, part and rank
// achievements itself. Completion goes through scrCompleteAchievement.
#include "game/link/Kvl.h"

namespace kvl {

namespace {

// The store's names, in the records' order.
constexpr const char* kAchievementKeys[] = {
    "WinBattle", "Win100Battle", "3BattleDay", "CrimBattle", "HeavyBattle", "BigBattle", "BiggerBattle",
    "Collect4", "ProParts", "FastWin", "SlowWin", "Autobattle", "BattleMoney", "NewBlade", "Nuke",
    "GrassWinner", "TournamentWinner", "Modifiers", "AllParts", "AllEps", "Shrine", "BuyShop", "50Coins",
    "KnockOutOpponent", "Rank5", "Rank10", "Rank30", "Level5", "Level10", "Level20", "AutobattleRun", "2v1",
    "SmallBlades", "ep1", "ep2", "ep3", "ep4", "ep5", "ep6", "ep7", "ep8", "ep9", "ep10", "ep11", "ep12",
    "ep13", "ep14", "ep15", "ep16", "ep17", "ep18"};
constexpr int kAchievements = sizeof kAchievementKeys / sizeof kAchievementKeys[0];
static_assert(kAchievements == 51);

// Owned kinds of part that complete "AllParts" (of the 70 there are).
constexpr int kAllPartsTarget = 30;

void Complete(const char* key) { Call(kvl_Script_scrCompleteAchievement, Value(key)); }

// Part records are compared by identity.
bool Is(const Value& part, const GlobalName& named) { return part == Value(named); }

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_objAchievementController_WinBattle) {
  var::wonBattles += 1;
  Complete("WinBattle");
  if (var::wonBattles >= 100) Complete("Win100Battle");
  if (global::BattlingCriminal) Complete("CrimBattle");
  if (global::STAT_weightGrams >= global::STATBase_weightGrams + 20) Complete("HeavyBattle");
  if (global::NextPayout >= 20) Complete("BigBattle");
  if (global::NextPayout >= 50) Complete("BiggerBattle");
  if (var::matchTime.of(objFightControl) <= 10) Complete("SlowWin");
  if (var::matchTime.of(objFightControl) >= var::matchTimeMax.of(objFightControl) - 10) Complete("FastWin");
  if (global::Unlock[10] == 1) Complete("Autobattle");
  if (Is(global::ActivePart[2], global::ARing_21) && Is(global::ActivePart[1], global::WRing_19) &&
      Is(global::ActivePart[0], global::SpinTip_17))
    Complete("ProParts");
  return {};
}

KVL_SCRIPT(kvl_Script_objAchievementController_StartBattle) {
  var::cubesCollectedThisBattle = 0;
  var::battlesThisDay += 1;
  if (var::battlesThisDay >= 3) Complete("3BattleDay");
  return {};
}

KVL_SCRIPT(kvl_Script_objAchievementController_CollectCube) {
  var::cubesCollectedThisBattle += 1;
  if (var::cubesCollectedThisBattle >= 4) Complete("Collect4");
  show_debug_message(string(var::cubesCollectedThisBattle));
  return {};
}

KVL_SCRIPT(kvl_Script_objAchievementController_ResetDay) {
  var::battlesThisDay = 0;
  return {};
}

// The top counts as new once no slot holds its starting part.
KVL_SCRIPT(kvl_Script_objAchievementController_CheckBladeComposition) {
  bool fresh = true;
  if (Is(global::ActivePart[2], global::ARing_1)) fresh = false;
  if (Is(global::ActivePart[1], global::WRing_1)) fresh = false;
  if (Is(global::ActivePart[0], global::SpinTip_1)) fresh = false;
  if (fresh) Complete("NewBlade");
  return {};
}

KVL_SCRIPT(kvl_Script_objAchievementController_CheckAllPartsAchievement) {
  const Value items = global::AllItems;
  const Value length = array_length(items);
  Value count = 0;
  for (Value i = 0; i < length; i += 1)
    if (items[i][var::inventoryNum] > 0) count += 1;
  if (count >= kAllPartsTarget) Complete("AllParts");
  return {};
}

KVL_EVENT(kvl_Object_objAchievementController_Create_0) {
  var::wonBattles = 0;
  var::battlesThisDay = 0;
  var::cubesCollectedThisBattle = 0;
  const Value me = var::id;
  var::WinBattle = method(me, Method(kvl_Script_objAchievementController_WinBattle));
  var::StartBattle = method(me, Method(kvl_Script_objAchievementController_StartBattle));
  var::CollectCube = method(me, Method(kvl_Script_objAchievementController_CollectCube));
  var::ResetDay = method(me, Method(kvl_Script_objAchievementController_ResetDay));
  var::CheckBladeComposition = method(me, Method(kvl_Script_objAchievementController_CheckBladeComposition));
  var::CheckAllPartsAchievement = method(me, Method(kvl_Script_objAchievementController_CheckAllPartsAchievement));
  Value records = MakeArray(kAchievements);
  for (int i = 0; i < kAchievements; ++i) {
    Value record = MakeStruct();
    record.Set(var::steamApiKey, Value(kAchievementKeys[i]));
    records.SetAt(i, record);
  }
  for (int i = 0; i < kAchievements; ++i) records[i].Set(var::achieved, false);
  var::achievements = records;
}

// The rank achievements, checked as every room begins.
KVL_EVENT(kvl_Object_objAchievementController_Other_4) {
  if (global::MetaLevel >= 5) Complete("Rank5");
  if (global::MetaLevel >= 10) Complete("Rank10");
  if (global::MetaLevel >= 30) Complete("Rank30");
}

KVL_EVENT(kvl_Object_objAchievementController_Other_3) { steam_shutdown(); }

