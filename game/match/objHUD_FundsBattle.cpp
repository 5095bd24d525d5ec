// objHUD_FundsBattle: after a battle, the money counted on screen from its value
// at the start of the battle toward the run's money, red-orange at nothing or
// less. Shares its events with objHUD_EXPBattle.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_FundsBattle_Create_0) { RewardPanelCreate(false); }

KVL_EVENT(kvl_Object_objHUD_FundsBattle_Other_12) { SnapParallax(1, true); }

KVL_EVENT(kvl_Object_objHUD_FundsBattle_Other_13) { RewardPanelDraw(false); }
