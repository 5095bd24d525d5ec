// Painted scenery's shadow: the instance's own sprite drawn flat in the shadow
// colour and opacity of the time of day (objects take this as their parent).
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objShadowBake_PARENT_Draw_0) {
  // An instance without a sprite casts nothing.
  if (var::sprite_index < 0) return;
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale,
                  var::image_angle, global::ShadowCol1, global::ShadowAlpha / 1.25);
}
