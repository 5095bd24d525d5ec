// The aura's drawing (its other events are the parts' game/parts/objBladeAura.cpp):
// the facing aura draws its ring flat and an overlay that points at its top,
// squashed to the pseudo-3D view; every other aura draws itself.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objBladeAura_Draw_0) {
  if (var::sprite_index != sprAura_Facing) {
    draw_self();
    return;
  }
  const Value target = var::target;
  if (Exists(target)) {
    var::xFacing = var::x.of(target) < var::x ? -1 : 1;
  } else {
    var::xFacing = 0;
  }
  var::depth = -var::y;
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_xscale,
                  var::image_angle, c_white, var::image_alpha);
  const Value camera = global::view_camera[0];
  const Value squash = camera_get_view_height(camera) / camera_get_view_width(camera) * 1.77;
  draw_sprite_ext(sprAura_FacingOverlay, var::image_index, var::x, var::y, var::image_xscale * var::xFacing,
                  var::image_yscale * squash, 0, c_white, 0.92);
}
