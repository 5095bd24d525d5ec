// objStatChangeParticle: the sign an aura shows above a top when it changes a
// stat: it shoots up, slows to a stop, waits a quarter of a second and fades.
// The creator picks the sign (sprite_index); the engine draws it in the room.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objStatChangeParticle_Create_0) {
  var::direction = 90;
  var::speed = 50;
  const Value cam = global::view_camera[0];
  // Square on screen whatever the view's shape (about 1 for a 16:9 view).
  var::image_yscale = 1 * (camera_get_view_height(cam) / camera_get_view_width(cam)) * 1.77;
  var::timer_destroy = 15;
}

KVL_EVENT(kvl_Object_objStatChangeParticle_Step_0) {
  const Value f = global::delta_time * 60 / 1000000;
  var::timer_destroy -= f;
  if (var::timer_destroy <= 0) var::image_alpha -= 0.1 * f;
  var::speed += (0 - var::speed) / 6;
  if (var::image_alpha <= 0) instance_destroy();
  var::depth = -9999;
}
