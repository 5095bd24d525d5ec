// The modifier definition ShinkArena: switch 25, chosen from meta level 8.
// The object's name is spelled so; the key is spelled right.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_ShinkArena_Create_0) { progression::DefineModifier(25, 8, sprMod_ShinkArena, "unlockShrinkArena"); }
