// The modifier definition LoseMoney: switch 14, chosen from meta level 5.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_LoseMoney_Create_0) { progression::DefineModifier(14, 5, sprMod_LoseMoney, "unlockLoseMoney"); }
