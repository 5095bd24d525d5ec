// objSETTINGS_Blur: the settings toggle of Blur (the blur layers: applied by the game controller at the next room start).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_Blur_Other_11) { ToggleActivate(global::Blur); }

KVL_EVENT(kvl_Object_objSETTINGS_Blur_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_Blur_Other_13) { ToggleUpdate("blur", global::Blur); }
