// The day's shop and gacha offer: every shop part not owned, in a random order;
// the gacha gets the same order without the first three, so that it never draws
// what the shop shows. Rolled once a day (ShopSet), at a room start.
#include "game/link/Kvl.h"

namespace kvl {

namespace {

// The item attribute of the parts sold in the shop.
constexpr int kSoldInShop = 7;
// The shop shows this many; the gacha offers the rest.
constexpr int kShopShown = 3;

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_scrShopSet) {
  if (global::ShopSet != 0) return {};
  // Readers index the lists by their lengths; before a first roll with parts they
  // are empty rather than unset.
  if (!variable_global_exists(Value("ShopPart"))) global::ShopPart = MakeArray(0);
  if (!variable_global_exists(Value("GachaPart"))) global::GachaPart = MakeArray(0);

  Value avail = Call(kvl_Script_GetItemsWithAllAttributes, Array({Value(kSoldInShop)}));
  avail = Call(kvl_Script_RemoveOwnedParts, avail);
  const Value n = array_length(avail);

  Value order = MakeArray(n.Int());
  for (Value i = 0; i < n; i += 1) order.SetAt(i.Int(), i);
  order = array_shuffle(order);
  for (Value k = 0; k < n; k += 1) global::ShopPart[k.Int()] = avail[order[k]];
  for (Value k = kShopShown; k < n; k += 1) global::GachaPart[(k - kShopShown).Int()] = avail[order[k]];
  global::ShopLength = n;
  global::GachaLength = global::ShopLength - kShopShown;
  global::ShopSet = 1;
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrShopSet) {
  BindGlobalScript(kvlv_scrShopSet, kvl_Script_scrShopSet);
  return {};
}

