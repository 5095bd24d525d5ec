// The modifier definition Randomizer: switch 29, chosen from meta level 21.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Randomizer_Create_0) { progression::DefineModifier(29, 21, sprMod_Randomizer, "unlockRandomizer"); }
