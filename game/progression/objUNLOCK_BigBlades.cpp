// The modifier definition BigBlades: switch 5, chosen from meta level 2.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_BigBlades_Create_0) { progression::DefineModifier(5, 2, sprMod_BigBlades, "unlockBigBlades"); }
