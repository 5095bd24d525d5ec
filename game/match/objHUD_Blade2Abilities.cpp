// objHUD_Blade2Abilities: the first opponent's ability column, mirrored: the
// icons and labels slide to the left, the labels tilt the other way and the
// animation lasts longer (see objHUD_Blade1Abilities).
#include "game/match/HudCommon.h"

using namespace kvl::hud;

// The same GUI pass as the player's panel (placement once, parallax, user event 3).
KVL_EVENT(kvl_Object_objHUD_Blade2Abilities_Draw_64) { AbilityPanelGuiPass(); }

KVL_EVENT(kvl_Object_objHUD_Blade2Abilities_Other_12) { AbilityPanelPlacement(210); }

KVL_EVENT(kvl_Object_objHUD_Blade2Abilities_Other_13) { AbilityPanelDraw(-1); }
