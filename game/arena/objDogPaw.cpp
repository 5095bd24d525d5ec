// The paw seen coming down from the room's top edge onto the stomp when it
// lands, and leaving upwards a second after it started down.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objDogPaw_Create_0) {
  // Made by a stomp; one made from outside has no stomp to come down on and
  // stays at its own height.
  Value stompY = Value(var::y);
  if (instance_exists(objGodzilla).Truth()) {
    if (var::image_angle.of(objGodzilla) == -20) var::image_xscale = -var::image_xscale;
    stompY = var::y.of(objGodzilla);
  }
  var::direction = 270;
  var::travTime = (stompY - var::y) / 15;
  var::stomped = 0;
  var::timer_leave = 0;
  var::yTar = stompY;
}

KVL_EVENT(kvl_Object_objDogPaw_Step_0) {
  const Value dt = Dt();
  if (instance_exists(objGodzilla).Truth()) {
    var::depth = var::depth.of(objGodzilla) - 100;
    if (var::stomped.of(objGodzilla) >= 1) var::stomped = 1;
  } else {
    var::depth = -var::y - 300;
  }
  if (var::stomped == 1) {
    move_towards_point(var::x, var::yTar, var::travTime * dt);
    var::timer_leave += dt;
  }
  if (var::timer_leave >= 60) var::stomped = 2;
  if (var::stomped == 2) move_towards_point(var::x, 0, 60 * dt);
}

KVL_EVENT(kvl_Object_objDogPaw_Draw_0) {
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale * 1.5,
                  var::image_angle, kWhite, var::image_alpha);
}
