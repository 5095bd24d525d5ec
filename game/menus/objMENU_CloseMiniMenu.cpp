// objMENU_CloseMiniMenu: back to the hub from the settings or the pause menu,
// saving; Escape or Start does the same once it is fully shown, unsaved (a
// press made while it fades in acts then).
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_11) {
  event_inherited();
  SaveAndGo(rmMap);
}

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_12) { var::paralaxDiv = 1; }

KVL_EVENT(kvl_Object_objMENU_CloseMiniMenu_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmPauseMenu ? 1 : 0);
  // A press while the page is still coming in is kept for the moment the
  // button is fully shown (confirmArmed holds it): a player who leaves the
  // settings and the pause menu with two quick presses is not left on the
  // pause menu.
  if (EscapeOrStartReleased()) var::confirmArmed = 1;
  if (var::image_alpha == 1 && var::confirmArmed.exists() && var::confirmArmed == 1) {
    var::confirmArmed = 0;
    room_goto(rmMap);
  }
  SetLabel(var::text0, "close", true);
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconBack"), 1, false);
}
