// The level-up flash: a white veil over the view (and the object's own sprite,
// drawn by default at the angle and scales its creator gives) that holds for
// timer_destroy steps of real time and then fades over 40 frames.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objMetaLevelFlash_Create_0) { var::image_alpha = 1; }

KVL_EVENT(kvl_Object_objMetaLevelFlash_Draw_77) {
  var::timer_destroy -= StepFactor();
  if (var::timer_destroy > 0) return;
  var::image_alpha -= 0.025;
  if (var::image_alpha <= 0) instance_destroy();
}

KVL_EVENT(kvl_Object_objMetaLevelFlash_Draw_64) {
  using progression::kWhite;
  const Value camera = global::view_camera[0];
  draw_set_alpha(var::image_alpha);
  draw_rectangle_color(0, 0, camera_get_view_width(camera), camera_get_view_height(camera), kWhite, kWhite, kWhite,
                       kWhite, false);
  draw_set_alpha(1);
}
