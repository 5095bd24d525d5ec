// objMENU_OpenMenu: opens the pause menu from the hub (saving first); on the
// hub Escape or Start opens it too once the button is fully shown, without the
// click and without saving (a press made while it comes back after a hub page
// closed acts then).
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
  // Escape or Start pressed while the button comes back in after a hub page
  // (the shop, the customisation page) closed is kept for the moment it is
  // fully shown: a player who closes the page and at once asks for the pause
  // menu gets it. Not the press that closed the page (the page was still open
  // at the last draw), and not in the room's first draws, when no page has
  // been open yet.
  const bool released = EscapeOrStartReleased();
  if (global::room == rmMap) {
    if (global::MenuNum != 0) {
      var::pageWasOpen = 1;
      var::escapeKept = 0;
    } else if (released && var::image_alpha < 1 && var::pageWasOpen.exists() && var::pageWasOpen == 1 &&
               var::lastMenuNum.exists() && var::lastMenuNum == 0) {
      var::escapeKept = 1;
    }
    const bool kept = var::escapeKept.exists() && var::escapeKept == 1;
    if (var::image_alpha == 1 && (released || kept)) {
      var::escapeKept = 0;
      room_goto(rmPauseMenu);
    }
  }
  var::lastMenuNum = global::MenuNum;
  ClearText(var::text0);
  // Its tooltip names the page it opens (the gear alone reads as the settings).
  SetLabel(var::text2, "pauseTitle", false);
  var::check = 0;
}
