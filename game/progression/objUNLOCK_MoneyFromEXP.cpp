// The modifier definition MoneyFromEXP: switch 12, chosen from meta level 7.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCK_MoneyFromEXP_Create_0) { progression::DefineModifier(12, 7, sprMod_MoneyFromEXP, "unlockMoneyFromEXP"); }
