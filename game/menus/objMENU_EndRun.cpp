// objMENU_EndRun: gives up the run in progress: straight to the run's end,
// unsaved (the restart that follows saves). Giving up cannot be taken back, so
// the first click only arms the button (its caption asks to click again) and
// the second, while the cursor has stayed on it, ends the run; moving off
// disarms it.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_11) {
  event_inherited();
  if (!(var::confirmArmed.exists() && var::confirmArmed == 1)) {
    var::confirmArmed = 1;
    return;
  }
  var::confirmArmed = 0;
  room_goto(rmRunEnd);
}

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmMainMenu || global::room == rmPauseMenu ? 1 : 0);
  const bool armed = var::confirmArmed.exists() && var::confirmArmed == 1;
  if (armed && var::hover == 0) var::confirmArmed = 0;
  // Every draw, not through SetLabel: the caption changes with the armed state.
  var::text0 = UpperLoc(armed ? "endRunSure" : "endRun");
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconGiveUp"), 1, false);
}
