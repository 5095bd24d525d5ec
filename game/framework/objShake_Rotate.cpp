// A screen shake: view 0 turned by a random whole number of degrees each step,
// within a strength that decays to nothing; then the view is levelled and the
// shake removes itself. Held while the game is frozen; never with the setting off.
#include "game/link/Kvl.h"

KVL_EVENT(kvl_Object_objShake_Rotate_Create_0) {
  // Its Destroy runs at once and levels the view.
  if (global::Screenshake == 0) instance_destroy();
  // A creator may choose another strength right after creating it.
  var::shake = 10;
  var::length = 16;
}

KVL_EVENT(kvl_Object_objShake_Rotate_Step_0) {
  if (global::Inactive) return;
  var::shake += (0 - var::shake) / var::length * StepFactor();
  // The rest of the step still runs: below 1 the angle drawn is 0.
  if (var::shake <= 1) instance_destroy();
  camera_set_view_angle(view_get_camera(0), irandom_range(-var::shake, var::shake));
}

KVL_EVENT(kvl_Object_objShake_Rotate_Destroy_0) { camera_set_view_angle(view_get_camera(0), 0); }

