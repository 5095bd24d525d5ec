// The round drop shadow of a top, an obstacle or a pick-up: it follows its
// target and goes with it.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
void GoWithTarget() {
  if (!var::target.exists() || !Exists(var::target)) instance_destroy();
}
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_1) { GoWithTarget(); }

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_0) {
  var::image_xscale = 2;
  var::image_yscale = 2;
  if (var::target.exists() && Exists(var::target)) {
    const Value t = var::target;
    var::x = var::x.of(t);
    var::y = var::y.of(t);
  }
}

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_2) { GoWithTarget(); }
