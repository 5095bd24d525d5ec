// objMENU_OpenUnlocks: saves and opens the modifier screen.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_OpenUnlocks_Other_10) {
  // Set from the parent's Create through user event 0; user event 3 leaves it alone.
  var::text0 = UpperLoc("unlocks");
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_OpenUnlocks_Other_11) {
  event_inherited();
  SaveAndGo(rmModifiers);
}

KVL_EVENT(kvl_Object_objMENU_OpenUnlocks_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_OpenUnlocks_Other_13) {
  HubPageFade();
  // hover is still the last draw's here: the parent tests the cursor after this event.
  if (var::hover == 0) DrawButtonIcon(sprIconUnlocks, 1 / 3.2, true);
}
