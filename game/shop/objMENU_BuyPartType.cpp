// objMENU_BuyPartType: sells a random unowned part of one slot (partNum: 0 spin
// tip, 1 weight ring, 2 attack ring), from every part of the slot, not only the
// shop's. The part is only added to the collection: not equipped, no flyer.
// Pointed at, it is described in the shopkeeper's box and on the shop chips.
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objMENU_BuyPartType_Other_12) {
  var::attCheck = SlotTag(var::partNum);
  var::itemList = Call(kvl_Script_GetItemsWithAllAttributes, Array({var::attCheck}));
  // The slot's parts the player does not own (whatever the name says).
  var::itemListOwned = Call(kvl_Script_RemoveOwnedParts, var::itemList);
  const Value unowned = var::itemListOwned;
  var::check = 0;
  if (array_length(unowned) == 0) var::check = 1;
  if (var::check != 0) return;
  var::soldLang = -1;
  const Value part = unowned[irandom(array_length(unowned) - 1)];
  var::part = part;
  var::cost = part[var::basePrice];
  if (global::Unlock[29] == 1) var::cost = irandom_range(1, 69);
  // The name is the line above the ring's middle, clear of the pointer's top;
  // pointed at, the part is described in the shopkeeper's box as the buy
  // row's are.
  var::text0 = PriceCaption(var::cost);
  var::text1 = PartName(part);
  var::text2 = Value("");
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_BuyPartType_Other_11) {
  event_inherited();
  PayForThePart();
}

KVL_EVENT(kvl_Object_objMENU_BuyPartType_Other_13) {
  if (global::MenuNum == kPageShop) EaseAlpha(1);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
  ShakeWhileRefused();
  if (var::check == 1) SoldLines("sold");
  if (var::check != 0) return;
  const Value part = var::part;
  if (!part.IsStruct()) return;
  var::bRot += F();
  gpu_set_tex_filter(false);
  draw_sprite_ext(part[var::sprite], var::image_index, var::x - var::xx, var::y - var::yy, 1.8, 1.8, var::bRot, kWhite,
                  var::image_alpha);
  // What the part does and its numbers, as for a part of the buy row: a player
  // is not asked to pay for a name alone.
  if (var::hover == 1) DescribeInTheBox(part);
  gpu_set_tex_filter(global::TextureFilter);
}
