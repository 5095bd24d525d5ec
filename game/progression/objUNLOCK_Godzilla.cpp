// The modifier definition Godzilla: switch 15, chosen from meta level 2.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Godzilla_Create_0) { progression::DefineModifier(15, 2, sprMod_Godzilla, "unlockGodzilla"); }
