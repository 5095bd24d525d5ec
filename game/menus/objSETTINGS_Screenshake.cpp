// objSETTINGS_Screenshake: the settings toggle of Screenshake (the camera shake: read by each shake as it is made).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_Screenshake_Other_11) { ToggleActivate(global::Screenshake); }

KVL_EVENT(kvl_Object_objSETTINGS_Screenshake_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_Screenshake_Other_13) { ToggleUpdate("screenshake", global::Screenshake); }
