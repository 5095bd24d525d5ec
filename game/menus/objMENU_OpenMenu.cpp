// objMENU_OpenMenu: opens the pause menu from the hub (saving first); on the
// hub Escape or Start opens it too once the button is fully shown, without the
// click and without saving.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_OpenMenu_Other_11) {
  event_inherited();
  SaveAndGo(rmPauseMenu);
}

KVL_EVENT(kvl_Object_objMENU_OpenMenu_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_OpenMenu_Other_13) {
  HubPageFade();
  if (var::hover == 0) DrawButtonIcon(sprIconSettings, 1, false);
  if (global::room == rmMap && var::image_alpha == 1 && EscapeOrStartReleased()) room_goto(rmPauseMenu);
  ClearText(var::text0);
  // Its tooltip names the page it opens (the gear alone reads as the settings).
  SetLabel(var::text2, "pauseTitle", false);
  var::check = 0;
}
