// objMENU_EndRun: gives up the run in progress: straight to the run's end,
// unsaved (the restart that follows saves).
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_11) {
  event_inherited();
  room_goto(rmRunEnd);
}

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objMENU_EndRun_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmMainMenu || global::room == rmPauseMenu ? 1 : 0);
  SetLabel(var::text0, "endRun", true);
  var::check = 0;
}
