// objSETTINGS_PSX: the settings toggle of PSX (the low-resolution retro look: applied by the game controller at the next room start).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_PSX_Other_11) { ToggleActivate(global::PSX); }

KVL_EVENT(kvl_Object_objSETTINGS_PSX_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_PSX_Other_13) { ToggleUpdate("psx", global::PSX); }
