// The cube pick-up: it appears fogged white for its first steps, then fades in,
// bobs and turns over a ring on the floor; a top collects it once its appearing
// time is over (the top's own step).
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objPowerUp_Create_0) {
  var::z = 32;
  var::zTar = 32;
  var::iFrames = 60;
  var::circRad = 0;
  var::image_xscale = 4;
  var::image_yscale = 4;
  const Value shadow = instance_create_layer(var::x, var::y, "Shadows", objShadow_Circle_Blade);
  var::target.of(shadow) = Value(var::id);
  var::image_xscale.of(shadow) = Value(var::image_xscale);
  var::image_yscale.of(shadow) = Value(var::image_yscale);
  if (global::Tutorial == 1) {
    const Value hint = instance_create_layer(display_get_gui_width() / 2, display_get_gui_height() / 3.75, "HUD",
                                             objHUD_TutorialText);
    Value text = CallGlobalScript("get_loc", Value("tut1"));
    if (text.IsUndefined()) text = Value("Text error");
    var::text0.of(hint) = text;
  }
}

KVL_EVENT(kvl_Object_objPowerUp_Step_0) {
  var::iFrames -= global::delta_time / 1000000 * 60;
  var::depth = -var::y;
}

KVL_EVENT(kvl_Object_objPowerUp_Draw_0) {
  Value xs = var::image_xscale;
  Value alpha = var::image_alpha;
  if (var::iFrames >= 4) {
    alpha = 0.1;
    gpu_set_fog(true, kWhite, 0, 0);
    xs += (3 - xs) / 8;
  } else {
    alpha += 0.1;
    gpu_set_fog(false, kWhite, 0, 0);
    xs += (4 - xs) / 8;
  }
  var::image_alpha = alpha;
  var::image_xscale = xs;
  var::image_yscale = xs;
  Value zTar = var::zTar;
  zTar += 2;
  if (zTar >= 96) zTar = 8;
  var::zTar = zTar;
  Value z = var::z;
  z += (zTar - z) / 16;
  var::z = z;
  Value rad = var::circRad;
  rad += (xs * 12 - rad) / 4;
  var::circRad = rad;
  const Value x = var::x, y = var::y;
  Call(kvl_Script_draw_circle_width, x, y, rad, clamp(alpha * 8, 2, 8), 32, kWhite);
  var::image_angle -= 3.5;
  Call(kvl_Script_draw_stack, var::sprite_index, x, y, z, xs * 0.6, xs, xs, var::image_angle, kWhite, alpha);
  gpu_set_fog(false, kWhite, 0, 0);
}
