// The modifier definition Photosynthesis: switch 27, chosen from meta level 13.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_Photosynthesis_Create_0) { progression::DefineModifier(27, 13, sprMod_Photosynthesis, "unlockPhotosynthesis"); }
