// The modifier definition CrimeSpree: switch 28, chosen from meta level 23.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_CrimeSpree_Create_0) { progression::DefineModifier(28, 23, sprMod_CrimeSpree, "unlockCrimeSpree"); }
