// objSETTINGS_VSync: the settings toggle of Vsync (vertical sync: applied by the game controller at the next room start).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_VSync_Other_11) { ToggleActivate(global::Vsync); }

KVL_EVENT(kvl_Object_objSETTINGS_VSync_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_VSync_Other_13) { ToggleUpdate("vsync", global::Vsync); }
