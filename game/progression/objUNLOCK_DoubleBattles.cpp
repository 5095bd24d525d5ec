// The modifier definition DoubleBattles: switch 31, chosen from meta level 9.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_DoubleBattles_Create_0) { progression::DefineModifier(31, 9, sprMod_DoubleBattles, "unlockDoubleBattles"); }
