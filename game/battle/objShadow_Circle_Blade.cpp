// The round drop shadow of a top, an obstacle or a pick-up: it follows its
// target and goes with it.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
// Whether the shadow has its target member, as variable_instance_exists finds
// it: a member of its own that holds a number or a reference reads back as
// itself, so it is there; anything else (none of its own, another kind) is
// asked.
bool HasTarget() {
  const CInstance* self = Self();
  if (self != nullptr && kvlv_target.id >= VARIABLE_SLOT_BASE) {
    const RValue* cell = reinterpret_cast<const ZRObjectBase*>(self)->FindMemberInMap(kvlv_target.id);
    if (cell != nullptr && (RValue_IsNumericKind(RValue_Kind(*cell)) || RValue_Kind(*cell) == VALUE_REF)) return true;
  }
  return var::target.exists();
}

void GoWithTarget() {
  if (!HasTarget() || !Exists(var::target)) instance_destroy();
}
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_1) { GoWithTarget(); }

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_0) {
  var::image_xscale = 2;
  var::image_yscale = 2;
  if (HasTarget() && Exists(var::target)) {
    const Value t = var::target;
    var::x = var::x.of(t);
    var::y = var::y.of(t);
  }
}

KVL_EVENT(kvl_Object_objShadow_Circle_Blade_Step_2) { GoWithTarget(); }
