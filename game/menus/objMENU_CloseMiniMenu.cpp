// objMENU_CloseMiniMenu: back to the hub from the settings or the pause menu,
// saving; Escape or Start does the same once it is fully shown, unsaved.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_11) {
  event_inherited();
  SaveAndGo(rmMap);
}

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_12) { var::paralaxDiv = 1; }

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmPauseMenu ? 1 : 0);
  if (var::image_alpha == 1 && EscapeOrStartReleased()) room_goto(rmMap);
  SetLabel(var::text0, "close", true);
  var::check = 0;
}
