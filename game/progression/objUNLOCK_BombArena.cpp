// The modifier definition BombArena: switch 19, chosen from meta level 2.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_BombArena_Create_0) { progression::DefineModifier(19, 2, sprMod_BombArena, "unlockBombArena"); }
