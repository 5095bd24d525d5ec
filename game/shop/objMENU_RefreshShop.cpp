// objMENU_RefreshShop: once a day, for a small price, rolls a new shop offer;
// every buy and discount button takes its new part at once. Its caption names
// what it does, its line the price (or, once used, a face).
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objMENU_RefreshShop_Other_10) { var::refreshRot = 0; }

KVL_EVENT(kvl_Object_objMENU_RefreshShop_Other_12) {
  var::paralaxDiv = var::image_xscale / 3;
  var::check = 0;
  if (global::ShopRefreshUsed.get().Truth()) var::check = 1;
  if (var::check != 0) return;
  var::cost = 5;
  if (global::Unlock[29] == 1) var::cost = irandom_range(1, 29);
  var::text0 = UpperLoc("newStock");
  var::text1 = Value("$") + string(var::cost);
  var::text2 = Value("");
}

KVL_EVENT(kvl_Object_objMENU_RefreshShop_Other_11) {
  event_inherited();
  if (var::check != 0) return;
  if (global::Funds + global::AddToFunds < var::cost) {
    RefuseShake();
    return;
  }
  PlaySfx(kSndClick, 100);
  global::AddToFunds -= var::cost;
  var::fillRad = 0;
  global::ShopSet = 0;
  Call(kvl_Script_scrShopSet);
  with(objMENU_BuyPart, [&] { event_user(2); });
  with(objMENU_BuyPartDiscount, [&] { event_user(2); });
  var::check = 1;
  global::ShopRefreshUsed = true;
}

KVL_EVENT(kvl_Object_objMENU_RefreshShop_Other_13) {
  if (global::MenuNum == kPageShop) EaseAlpha(1);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
  ShakeWhileRefused();
  if (var::check == 1) {
    var::cost = 0;
    // The caption says what the button is for, used or not; the face below
    // it says it has been used today.
    if (!(var::usedLang.exists() && var::usedLang == global::Language && !EmptyText(var::text1))) {
      var::text0 = UpperLoc("newStock");
      var::text1 = Loc("kaomoji0");
      var::usedLang = global::Language;
    }
    if (!EmptyText(var::text2)) var::text2 = Value("");
  }
  var::refreshRot += F();
  if (var::hover == 1) var::refreshRot += 2 * F();
  if (var::check == 0 && var::hover == 0) {
    gpu_set_tex_filter(false);
    draw_sprite_ext(sprIconRefreshPlus, 0, var::x - var::xx, var::y - var::yy, 1, 1, var::refreshRot, kWhite,
                    var::image_alpha);
    gpu_set_tex_filter(global::TextureFilter);
  }
}
