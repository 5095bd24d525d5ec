// The modifier definition Nuke: switch 2, chosen from meta level 4.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Nuke_Create_0) { progression::DefineModifier(2, 4, sprMod_Nuke, "unlockNuke"); }
