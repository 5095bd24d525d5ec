// The modifier definition OppAllNukes: switch 17, chosen from meta level 22.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_OppAllNukes_Create_0) { progression::DefineModifier(17, 22, sprMod_OppAllNukes, "unlockOppAllNukes"); }
