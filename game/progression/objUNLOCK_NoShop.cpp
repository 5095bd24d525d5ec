// The modifier definition NoShop: switch 22, chosen from meta level 18.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_NoShop_Create_0) { progression::DefineModifier(22, 18, sprMod_NoShop, "unlockNoShop"); }
