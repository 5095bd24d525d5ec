// The modifier definition Autobattle: switch 10, chosen from meta level 11.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Autobattle_Create_0) { progression::DefineModifier(10, 11, sprMod_Autobattle, "unlockAutobattle"); }
