// objSETTINGS_Windowed: the window mode, the one setting applied at once:
// the dot is on in full screen; a click switches through the fullscreen script,
// which stores Fullscreen and resizes the window.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_Windowed_Other_11) {
  event_inherited();
  if (global::Fullscreen == 0)
    Call(kvl_Script_fullscreen, 1);
  else if (global::Fullscreen == 1)
    Call(kvl_Script_fullscreen, 0);
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_Windowed_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_Windowed_Other_13) { ToggleUpdate("fullscreen", global::Fullscreen); }
