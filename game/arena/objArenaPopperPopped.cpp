// The flattened remains of a burst popper: grey and flat for 190 to 210 drawn
// frames, then a popper of the same size and look again. Its timer runs in its
// Draw event, so it waits while it is not drawn.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaPopperPopped_Create_0) {
  var::timer_respawn = irandom_range(190, 210);
  var::image_angle = random_range(-1, 1);
  var::depth = -1;
  var::image_speed = 0;
  PlaySfx(sndClick, global::Volume_SFX * random_range(0.6, 0.8), random_range(0.6, 1.2));
}

KVL_EVENT(kvl_Object_objArenaPopperPopped_Draw_0) {
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale * 0.5,
                  var::image_angle, kGrey, var::image_alpha * 0.85);
  var::timer_respawn -= Dt();
  if (var::timer_respawn <= 0) {
    const Value popper = instance_create_layer(var::x, var::y, "Poppers", objArenaPopper);
    // A popper its Create removed (a blocker under it) takes no look.
    if (Alive(popper)) {
      var::image_xscale.of(popper) = Value(var::image_xscale);
      var::image_yscale.of(popper) = Value(var::image_yscale);
      var::image_index.of(popper) = Value(var::image_index);
    }
    instance_destroy();
  }
}
