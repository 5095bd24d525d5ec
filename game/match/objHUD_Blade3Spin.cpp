// objHUD_Blade3Spin: the spin bar of the second opponent (double battles), shown while the
// opponents' bars are switched on (see objHUD_Blade1Spin).
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Blade3Spin_Create_0) {
  SpinBarKeepOrGo(1);
  event_inherited();
}

KVL_EVENT(kvl_Object_objHUD_Blade3Spin_Other_12) { SpinBarPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Blade3Spin_Other_13) { SpinBarDraw(1, 25, 0.45); }
