// The modifier definition NoExp: switch 9, chosen from meta level 12.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_NoExp_Create_0) { progression::DefineModifier(9, 12, sprMod_NoExp, "unlockNoExp"); }
