// The modifier definition SmallBlades: switch 6, chosen from meta level 5.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_SmallBlades_Create_0) { progression::DefineModifier(6, 5, sprMod_SmallBlades, "unlockSmallBlades"); }
