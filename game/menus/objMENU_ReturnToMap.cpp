// objMENU_ReturnToMap: closes the hub's shop page (MenuNum 1) without leaving
// the room; B on the gamepad does the same while the pad is in use, and Escape
// as a click does once the button takes clicks.
#include "game/framework/PlayerPad.h"
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_ReturnToMap_Other_10) {
  var::text0 = UpperLoc("leave");
  ClearText(var::text1);
  var::check = 0;
  var::paralaxDiv = var::image_xscale / 1.25;
}

KVL_EVENT(kvl_Object_objMENU_ReturnToMap_Other_11) {
  event_inherited();
  global::MenuNum = 0;
  event_user(0);
}

KVL_EVENT(kvl_Object_objMENU_ReturnToMap_Other_13) {
  if (global::MenuNum == 1) EaseAlpha(1);
  if (global::MenuNum == 0) EaseAlpha(0);
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconBack"), 1, false);
  if (UsingController() && global::MenuNum == 1 &&
      gamepad_button_check_released(PlayerPad(), kPadB) == 1) {
    global::MenuNum = 0;
    var::check = false;
  }
  if (global::MenuNum == 1 && var::image_alpha >= 0.9 && keyboard_check_released(kKeyEscape)) event_user(1);
}
