// objMENU_CloseInitLanguage: confirms the language chosen at the first start:
// clears FirstBoot, saves and goes on to the opening logo. Escape does the same
// once it is shown, as it closes every other page.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_CloseInitLanguage_Other_11) {
  event_inherited();
  global::FirstBoot = 0;
  SaveAndGo(rmSplash1);
}

KVL_EVENT(kvl_Object_objMENU_CloseInitLanguage_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_CloseInitLanguage_Other_13) {
  EaseAlpha(global::room == rmLanguage ? 1 : 0);
  SetLabel(var::text0, "close", true);
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconConfirm"), 1, false);
  if (EscapeClosesPage()) event_user(1);
}
