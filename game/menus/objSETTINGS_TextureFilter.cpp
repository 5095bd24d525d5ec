// objSETTINGS_TextureFilter: the settings toggle of TextureFilter (texture filtering: read by the next draw that resets it; not saved, so on again at every start).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_TextureFilter_Other_11) { ToggleActivate(global::TextureFilter); }

KVL_EVENT(kvl_Object_objSETTINGS_TextureFilter_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_TextureFilter_Other_13) { ToggleUpdate("textureFilter", global::TextureFilter); }
