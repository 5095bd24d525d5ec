// The modifier definition FinalsDayOne: switch 4, chosen from meta level 19.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_FinalsDayOne_Create_0) { progression::DefineModifier(4, 19, sprMod_FinalsDayOne, "unlockFinalsDayOne"); }
