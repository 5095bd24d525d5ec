// objMENU_CloseCredits: saves and returns to the main menu; shown at full
// alpha from its first frame, so usable at once. It carries the back arrow and
// says "Close" below itself while hovered: the header stays empty, so nothing
// else would tell a player what the ring is. Escape closes the credits too.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_CloseCredits_Other_11) {
  event_inherited();
  SaveAndGo(rmMainMenu);
}

KVL_EVENT(kvl_Object_objMENU_CloseCredits_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_CloseCredits_Other_13) {
  var::image_alpha = 1;
  ClearText(var::text0);
  SetLabel(var::text2, "close", false);
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconBack"), 1, false);
  if (EscapeClosesPage()) event_user(1);
}
