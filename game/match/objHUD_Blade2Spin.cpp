// objHUD_Blade2Spin: the spin bar of the main opponent, shown while the
// opponents' bars are switched on (see objHUD_Blade1Spin).
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Blade2Spin_Create_0) {
  SpinBarKeepOrGo(0);
  event_inherited();
}

KVL_EVENT(kvl_Object_objHUD_Blade2Spin_Other_12) { SpinBarPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Blade2Spin_Other_13) { SpinBarDraw(0, 25, 0.45); }
