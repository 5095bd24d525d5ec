// objShopKeeperPic: the shopkeeper's portrait on the shop page.
#include "game/shop/Portraits.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objShopKeeperPic_Other_12) {
  var::paralaxDiv = 0.6;
  var::depth = -8888;
}

KVL_EVENT(kvl_Object_objShopKeeperPic_Other_13) { PortraitFade(kPageShop); }

KVL_EVENT(kvl_Object_objShopKeeperPic_Collision_104) { HandToBar(other, 0); }
