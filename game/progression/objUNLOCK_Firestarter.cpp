// The modifier definition Firestarter: switch 18, chosen from meta level 3.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Firestarter_Create_0) { progression::DefineModifier(18, 3, sprMod_Firestarter, "unlockFirestarter"); }
