// objVivuz: the second portrait of the shop page, drifting twice as far with
// the cursor as the text box.
#include "game/shop/Portraits.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objVivuz_Other_12) {
  var::paralaxDiv = 2;
  var::depth = -8888;
}

KVL_EVENT(kvl_Object_objVivuz_Other_13) { PortraitFade(kPageShop); }

KVL_EVENT(kvl_Object_objVivuz_Collision_104) { HandToBar(other, 1.85); }
