// The modifier definition LawnmowerMan: switch 16, chosen from meta level 6.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_LawnmowerMan_Create_0) { progression::DefineModifier(16, 6, sprMod_LawnmowerMan, "unlockLawnmowerMan"); }
