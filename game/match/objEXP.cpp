// objEXP: the experience flyer, the coin's twin: slower at launch and silent.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objEXP_Create_0) { MoneyFlyerCreate(30, 70); }

KVL_EVENT(kvl_Object_objEXP_Step_0) { MoneyFlyerStep(); }

KVL_EVENT(kvl_Object_objEXP_Other_7) { FlyerHoldLastFrame(); }

KVL_EVENT(kvl_Object_objEXP_Draw_0) {}

KVL_EVENT(kvl_Object_objEXP_Draw_64) { MoneyFlyerDrawGui(); }
