// Clears the per-run flags when a run is started from a menu.
#include "game/link/Kvl.h"

KVL_SCRIPT(kvl_Script_scrStartNewGame) {
  global::GachaUsed = false;
  global::MonkUsed = false;
  global::ShrineUsed = false;
  global::ShopRefreshUsed = false;
  global::PartsRandomized = false;
  global::PauseMenuOpenedThisTimePeriod = false;
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrStartNewGame) {
  BindGlobalScript(kvlv_scrStartNewGame, kvl_Script_scrStartNewGame);
  return {};
}
