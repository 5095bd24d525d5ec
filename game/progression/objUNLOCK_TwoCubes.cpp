// The modifier definition TwoCubes: switch 23, chosen from meta level 15.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_TwoCubes_Create_0) { progression::DefineModifier(23, 15, sprMod_TwoCubes, "unlockTwoCubes"); }
