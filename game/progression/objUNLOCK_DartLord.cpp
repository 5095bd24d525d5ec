// The modifier definition DartLord: switch 3, chosen from meta level 24.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_DartLord_Create_0) { progression::DefineModifier(3, 24, sprMod_DartLord, "unlockDartLord"); }
