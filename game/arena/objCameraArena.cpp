// The battle camera: view 0 follows this instance. Each step it drifts towards
// a point between the arena centre and the two tops (the cursor while fewer than
// two tops exist), trembles while the player's top is fast and sets the view's
// size from the zoom divisor.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objCameraArena_Create_0) {
  var::target = objControl;
  var::target2 = objControl;
  var::anchorX = global::room_width / 2;
  var::anchorY = global::room_height / 2;
  var::tarShake = 0;
  var::shX = 0;
  var::shY = 0;
}

KVL_EVENT(kvl_Object_objCameraArena_Step_0) {
  if (global::Inactive) return;
  const Value dt = Dt();
  if (instance_number(objBlade) >= 1) {
    var::target = instance_find(objBlade, 0);
    var::target2 = instance_number(objBlade) >= 2 ? instance_find(objBlade, 1) : Value(objControl);
  }
  const Value target = var::target, target2 = var::target2;
  const Value ax = var::anchorX, ay = var::anchorY;
  // Both tops gone in one step leave the targets naming instances that no
  // longer exist: the camera then stays where it is until a top appears.
  bool drift = true;
  if (target2 != objControl && (!Alive(target) || !Alive(target2))) {
    drift = false;
  } else if (target2 != objControl) {
    var::tarX = ax + (var::x.of(target) - ax) / 8 + (var::x.of(target2) - ax) / 8;
    var::tarY = ay + (var::y.of(target) - ay) / 8 + (var::y.of(target2) - ay) / 8;
  } else if (instance_exists(objMouse).Truth()) {
    var::tarX = ax + (var::x.of(objMouse) - ax) / 8;
    var::tarY = ay + (var::y.of(objMouse) - ay) / 8;
  } else {
    // No cursor either (a room entered without the persistent controllers).
    drift = false;
  }

  // The player's top as the match controller names it; none before the
  // controller has made it (or after it is gone): no shake then.
  Value s = 0;
  if (instance_exists(objFightControl).Truth()) {
    const Value control = instance_find(objFightControl, 0);
    if (variable_instance_exists(control, "player").Truth()) {
      const Value player = var::player.of(control);
      if (Alive(player)) {
        const Value spd = var::currentSpd.of(player);
        if (spd >= 40) s = spd / 2;
      }
    }
  }
  Value shake = var::tarShake;
  shake += (s - shake) / 64 * dt;
  var::tarShake = shake;
  const Value shX = choose(-shake, shake) * 1.6;
  const Value shY = choose(-shake, shake) * 0.9;
  var::shX = shX;
  var::shY = shY;
  if (drift) {
    var::x += (var::tarX - (var::x + shX)) / 24 * dt;
    var::y += (var::tarY - (var::y + shY)) / 24 * dt;
  }
  const Value div = global::CamDiv;
  camera_set_view_size(global::view_camera[0], 1920 / div, 2160 / div);
}
