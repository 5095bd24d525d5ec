// The modifier definition DoubleBets: switch 11, chosen from meta level 4.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_DoubleBets_Create_0) { progression::DefineModifier(11, 4, sprMod_DoubleBets, "unlockDoubleBets"); }
