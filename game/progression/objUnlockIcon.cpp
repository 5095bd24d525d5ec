// A modifier icon of the run in progress: made by the episode text box, it
// follows the cursor a little and shows its modifier's description on hover.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUnlockIcon_Create_0) {
  var::z = 0;
  var::xx = 0;
  var::yy = 0;
  var::xxTar = 0;
  var::yyTar = 0;
  var::paralaxDiv = 0.1;
  var::fontYOff = 0;
  var::image_xscale = 0.3;
  var::image_yscale = 0.3;
  var::fakeCreateEvent = 1;
  var::target = instance_exists(objGUIMouseClone) ? objGUIMouseClone : objMouse;
  var::hover = 0;
  var::name = Value("");
  var::description = Value("");
}

KVL_EVENT(kvl_Object_objUnlockIcon_Draw_0) {}

KVL_EVENT(kvl_Object_objUnlockIcon_Draw_64) {
  using namespace progression;
  gpu_set_tex_filter(global::TextureFilter);
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - var::x) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - var::y) / (24 / var::paralaxDiv);
  }
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  const Value px = var::x - var::xx, py = var::y - var::yy, alpha = var::image_alpha;
  draw_sprite_ext(var::sprite_index, var::image_index, px, py, 0.3333, 0.3333, var::image_angle, kWhite, alpha);
  var::hover = place_meeting(px, py, target).Truth() ? 1 : 0;
  if (var::hover) {
    draw_set_font(global::fnt0);
    Call(kvl_Script_draw_text_ext_transformed_color_loc, px, var::y - 72 - var::yy, string(var::description), 55,
         9999, alpha, alpha, 0, kWhite, kWhite, kWhite, kWhite, alpha);
  }
  gpu_set_tex_filter(false);
}
