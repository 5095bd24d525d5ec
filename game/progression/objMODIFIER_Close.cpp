// The close button of the modifier screen: saves and goes back to the room the
// player came from; Escape does the same.
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objMODIFIER_Close_Other_10) {
  var::text0 = string_upper(Call(kvl_Script_get_loc, Value("close")));
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMODIFIER_Close_Other_11) {
  event_inherited();
  Call(kvl_Script_save_game);
  room_goto(global::PrevRoom);
}

KVL_EVENT(kvl_Object_objMODIFIER_Close_Other_12) { var::paralaxDiv = 0.5; }

// Never fades with the menu page; the back arrow in its ring.
KVL_EVENT(kvl_Object_objMODIFIER_Close_Other_13) {
  var::image_alpha = 1;
  if (var::hover == 0) kvl::menus::DrawButtonIcon(kvl::menus::MenuSprite("sprIconBack"), 1, false);
  if (kvl::menus::EscapeClosesPage()) event_user(1);
}
