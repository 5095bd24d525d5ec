// objMENU_OpenSettings: saves and opens the settings page; its name in the
// box below the button.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_OpenSettings_Other_11) {
  event_inherited();
  SaveAndGo(rmSettings);
}

KVL_EVENT(kvl_Object_objMENU_OpenSettings_Other_12) { var::paralaxDiv = 0.75; }

KVL_EVENT(kvl_Object_objMENU_OpenSettings_Other_13) {
  HubPageFade();
  if (var::hover == 0) DrawButtonIcon(sprIconSettings, 1, false);
  ClearText(var::text0);
  SetLabel(var::text2, "settings", false);
  DrawSideCaption("settings");
  var::check = 0;
}
