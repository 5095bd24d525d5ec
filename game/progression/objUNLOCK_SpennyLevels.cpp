// The modifier definition SpennyLevels: switch 24, chosen from meta level 14.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_SpennyLevels_Create_0) { progression::DefineModifier(24, 14, sprMod_SpennyLevels, "unlockSpennyLevels"); }
