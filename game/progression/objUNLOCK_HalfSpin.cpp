// The modifier definition HalfSpin: switch 20, chosen from meta level 24.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_HalfSpin_Create_0) { progression::DefineModifier(20, 24, sprMod_HalfSpin, "unlockHalfSpin"); }
