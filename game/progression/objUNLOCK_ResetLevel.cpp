// The modifier definition ResetLevel: switch 21, chosen from meta level 10.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_ResetLevel_Create_0) { progression::DefineModifier(21, 10, sprMod_ResetLevel, "unlockResetLevel"); }
