// objMENU_CloseSettings: saves and returns to the room the settings (or the
// pause menu, or the modifiers) were opened from; Escape closes the page too.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_CloseSettings_Other_11) {
  event_inherited();
  Call(kvl_Script_save_game);
  room_goto(global::PrevRoom);
}

KVL_EVENT(kvl_Object_objMENU_CloseSettings_Other_12) { var::paralaxDiv = var::y / (global::room_height / 1.25); }

KVL_EVENT(kvl_Object_objMENU_CloseSettings_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmPauseMenu || global::room == rmModifiers ? 1 : 0);
  SetLabel(var::text0, "close", true);
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconBack"), 1, false);
  if (EscapeClosesPage()) event_user(1);
}
