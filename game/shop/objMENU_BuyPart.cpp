// objMENU_BuyPart: a buy button of the shop page, one per place of the day's
// offer. The offered part spins in it as a stack; a click with enough money
// pays, owns and equips the part and sends it flying into the blade preview.
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objMENU_BuyPart_Other_12) { BuyButtonSetUp(false); }
KVL_EVENT(kvl_Object_objMENU_BuyPart_Other_11) { BuyButtonBuy(false); }
KVL_EVENT(kvl_Object_objMENU_BuyPart_Other_13) { BuyButtonDraw(false); }
