// The hit-stop after a slow-motion contact: after its timer the battle freezes
// for 18 frames.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objImpactDirFlash_Draw_77) {
  var::timer_destroy -= Dt();
  if (var::timer_destroy <= 0) {
    global::Inactive = 18;
    instance_destroy();
  }
}
