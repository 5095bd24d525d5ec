// The modifier definition Puddles: switch 7, chosen from meta level 24.
// Its name key differs from the object's name (the wet-arena wording).
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Puddles_Create_0) { progression::DefineModifier(7, 24, sprMod_Puddles, "unlockWet"); }
