// objSETTINGS_MouseLock: the settings toggle of MouseLock (the cursor kept inside the window: applied by the cursor at its next step).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_MouseLock_Other_11) { ToggleActivate(global::MouseLock); }

KVL_EVENT(kvl_Object_objSETTINGS_MouseLock_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_MouseLock_Other_13) { ToggleUpdate("cursorLock", global::MouseLock); }
