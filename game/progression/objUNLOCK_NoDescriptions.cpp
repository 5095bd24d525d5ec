// The modifier definition NoDescriptions: switch 30, chosen from meta level 20.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_NoDescriptions_Create_0) { progression::DefineModifier(30, 20, sprMod_NoDescriptions, "unlockNoDescriptions"); }
