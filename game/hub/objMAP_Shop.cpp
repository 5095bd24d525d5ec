// objMAP_Shop: opens the shop screen (menu page 1) inside the hub room on every
// click; missing with the no-shop modifier.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Shop_Other_10) {
  var::timed = 0;
  var::text0 = U("node0Shop");
  if (global::Unlock[22] == 1) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAP_Shop_Other_11) {
  event_inherited();
  global::MenuNum = 1;
  PlaySfx(sndShopOpen, 1);
  event_user(0);
}
