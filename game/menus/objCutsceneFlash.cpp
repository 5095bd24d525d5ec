// objCutsceneFlash: a white flash over the whole view: full for 8 sixtieths of
// a second, then fading out over 40 frames.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objCutsceneFlash_Create_0) {
  var::image_alpha = 1;
  var::timer_destroy = 8;
}

KVL_EVENT(kvl_Object_objCutsceneFlash_Draw_77) {
  var::timer_destroy -= StepFactor();
  if (var::timer_destroy <= 0) {
    var::image_alpha -= 0.025;
    if (var::image_alpha <= 0) instance_destroy();
  }
}

KVL_EVENT(kvl_Object_objCutsceneFlash_Draw_64) {
  draw_set_alpha(var::image_alpha);
  const Value camera = global::view_camera[0];
  draw_rectangle_color(0, 0, camera_get_view_width(camera), camera_get_view_height(camera), kWhite, kWhite, kWhite,
                       kWhite, false);
  draw_set_alpha(1);
}
