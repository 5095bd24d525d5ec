// objMENU_BuyPartDiscount: sells a part of the day's offer at 70 % of its price.
// Buying equips the part and sends the flyer; no achievement is checked.
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objMENU_BuyPartDiscount_Other_12) { BuyButtonSetUp(true); }
KVL_EVENT(kvl_Object_objMENU_BuyPartDiscount_Other_11) { BuyButtonBuy(true); }
KVL_EVENT(kvl_Object_objMENU_BuyPartDiscount_Other_13) { BuyButtonDraw(true); }
