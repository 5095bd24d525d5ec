// A crack decal on the bowl: it runs across the line to the bowl's bottom and
// fades towards it.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaChink_Create_0) {
  var::image_xscale = random_range(0.5, 1);
  var::image_yscale = var::image_xscale * random_range(0.75, 1);
  var::image_index = irandom(var::image_number - 1);
  var::image_speed = 0;
}

KVL_EVENT(kvl_Object_objArenaChink_Draw_0) {
  var::depth = 0;
  // Without a bowl (its room ending) the crack keeps its last look.
  if (instance_exists(objArena_Bowl).Truth()) {
    const Value cx = var::x.of(objArena_Bowl);
    const Value cy = var::y.of(objArena_Bowl) + global::ArenaSlope;
    var::image_angle = point_direction(var::x, var::y, cx, cy) + 90;
    var::image_alpha = clamp(var::alpa * 0.0025 * distance_to_point(cx, cy), 0.15, 1);
  }
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale,
                  var::image_angle, var::col, var::image_alpha);
}
