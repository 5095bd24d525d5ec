// objMAP_Gacha: once a period sells, for 10 (nothing with the free-gacha
// modifier), the first part of the day's gacha pool from its fourth place on that
// the player does not own yet; the capsule pop-up reveals it. A pool without
// such a part (short, or every part owned) shows the machine sold out and sells
// nothing, so no part is sold twice and no money is taken for nothing.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {

constexpr double kSoldInShop = 7;
constexpr int32_t kFirstPick = 3;

// The pool's entries that can be read: GachaLength of them, and no more than
// the array holds (a pool never rolled is no array at all).
int32_t PoolLength() {
  const Value pool = global::GachaPart;
  if (!pool.IsArray()) return 0;
  return min(global::GachaLength, pool.Length()).Int();
}

bool Unowned(const Value& part) {
  if (!part.IsStruct()) return false;
  return part[var::inventoryNum] == 0 && Call(kvl_Script_ItemHasAttribute, part, kSoldInShop).Truth();
}

// The first qualifying part of the pool from the fourth place on, or undefined.
Value Pick() {
  const int32_t n = PoolLength();
  const Value pool = global::GachaPart;
  for (int32_t k = kFirstPick; k < n; ++k) {
    const Value part = pool[k];
    if (Unowned(part)) return part;
  }
  return {};
}

void Texts(bool firstFrame) {
  var::text0 = U("node0Gacha");
  var::shortOfMoney = 0;
  if (var::used != 0) {
    var::text1 = firstFrame ? L("kaomoji0") : L("soldOut");
    var::text2 = "";
  } else if (!Unowned(var::part)) {
    var::text1 = L("soldOut");
    var::text2 = "";
  } else {
    var::text1 = L("node1Gacha");
    var::text2 = Value("$") + string(var::cost);
    var::shortOfMoney = global::Funds < var::cost ? 1 : 0;
  }
}

}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objMAP_Gacha_Create_0) {
  event_inherited();
  var::used = 0;
  var::part = Pick();
  if (global::GachaUsed) var::used = 1;
  Texts(true);
}

KVL_EVENT(kvl_Object_objMAP_Gacha_Other_10) {
  if (global::RunNumber <= 1 && global::Time_Day < 2) instance_destroy();
  if (global::GachaUsed) var::used = 1;
  var::timed = 0;
  var::cost = 10;
  if (global::Unlock[8] == 1) var::cost = 0;
  // Before the Create has picked the part the texts wait for it.
  if (!var::part.exists()) var::part = Value();
  Texts(true);
}

KVL_EVENT(kvl_Object_objMAP_Gacha_Other_11) {
  event_inherited();
  if (var::used != 0) return;
  const Value part = var::part;
  if (global::Funds >= var::cost && Unowned(part)) {
    global::AddToFunds += -var::cost;
    Value record = Call(kvl_Script_GetInventoryItemWithName, part[var::displayName]);
    if (!record.IsStruct()) record = part;
    record.Set(var::inventoryNum, 1);
    var::fillRad = 0;
    var::used = 1;
    global::NewPart = 1;
    const Value capsule = instance_create_layer(960, 476, "HUD", objHUD_Gachaball);
    var::part.of(capsule) = part;
    global::GachaUsed = true;
  }
  event_user(0);
}

KVL_EVENT(kvl_Object_objMAP_Gacha_Other_13) {
  var::part = Pick();
  if (global::Unlock[8] == 1) var::cost = 0;
  Texts(false);
}
