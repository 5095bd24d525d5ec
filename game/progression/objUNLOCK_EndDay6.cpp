// The modifier definition EndDay6: switch 13, chosen from meta level 17.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_EndDay6_Create_0) { progression::DefineModifier(13, 17, sprMod_EndDay6, "unlockEndDay6"); }
