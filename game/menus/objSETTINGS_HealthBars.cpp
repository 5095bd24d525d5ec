// objSETTINGS_HealthBars: the settings toggle of ShowOppSpin (the opponent's spin bars: read when the next battle's panels are made).
// The click only writes the global; the save file gets it at the next save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_HealthBars_Other_11) { ToggleActivate(global::ShowOppSpin); }

KVL_EVENT(kvl_Object_objSETTINGS_HealthBars_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_HealthBars_Other_13) { ToggleUpdate("opponentRPMMeter", global::ShowOppSpin); }
