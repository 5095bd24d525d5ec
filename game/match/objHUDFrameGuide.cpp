// objHUDFrameGuide: a layout guide for the screen's frame; it removes itself at
// once, so a room that places one never shows it.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUDFrameGuide_Create_0) { instance_destroy(); }
