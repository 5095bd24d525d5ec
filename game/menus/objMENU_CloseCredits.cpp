// objMENU_CloseCredits: saves and returns to the main menu; shown at full
// alpha from its first frame, so usable at once.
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
  var::check = 0;
}
