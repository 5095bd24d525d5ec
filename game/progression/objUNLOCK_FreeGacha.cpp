// The modifier definition FreeGacha: switch 8, chosen from meta level 16.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_FreeGacha_Create_0) { progression::DefineModifier(8, 16, sprMod_FreeGacha, "unlockFreeGacha"); }
