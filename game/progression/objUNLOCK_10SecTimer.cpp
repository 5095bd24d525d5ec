// The modifier definition 10SecTimer: switch 26, chosen from meta level 3.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_10SecTimer_Create_0) { progression::DefineModifier(26, 3, sprMod_10SecTimer, "unlock10SecTimer"); }
