// The unlock notice of the main menu and the modifier screen: it shakes, tilts
// and throbs the more meta experience is gathered, and lies still at none.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objHUD_MetaUnlock_Create_0) {
  var::depth = -9999;
  var::target = instance_exists(objGUIMouseClone) ? objGUIMouseClone : objMouse;
  var::xx = 0;
  var::yy = 0;
  // Red on the main menu, plain on the modifier screen (and anywhere else).
  var::col = global::room == rmMainMenu ? progression::kRed : progression::kWhite;
  var::scale = 1;
}

KVL_EVENT(kvl_Object_objHUD_MetaUnlock_Draw_0) {}

KVL_EVENT(kvl_Object_objHUD_MetaUnlock_Draw_64) {
  using namespace progression;
  const Value e = global::MetaEXP;
  const Value target = var::target;
  // At no experience the divisions give infinities whose terms vanish: the
  // notice lies still.
  var::paralaxDiv = -e / 50;
  // Without a cursor in the room only the shake moves it.
  const Value tx = instance_exists(target) ? Value(var::x.of(target)) : Value(var::x);
  const Value ty = instance_exists(target) ? Value(var::y.of(target)) : Value(var::y);
  var::xxTar = (tx - var::x) / (24 / var::paralaxDiv) - var::sprite_width * (e / 75) + irandom_range(-1, 1) * (e / 2);
  var::yyTar = (ty - var::y) / (14 / var::paralaxDiv) + irandom_range(-2, 1) * (e / 2) +
               choose(0, 0, 0, 0, 0, 0, 0, 0, -4 * (e / 10));
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  var::image_angle = irandom_range(-1, -2) * (e / 5);
  var::scale = clamp(random_range(1, e / 65), 1, 2);
  draw_sprite_ext(var::sprite_index, var::image_index, var::x + var::xx / 6, var::y + var::yy / 6, var::image_xscale,
                  var::image_yscale, -e / 10, kDarkGrey, 0.25);
  draw_sprite_ext(var::sprite_index, var::image_index, var::x + var::xx, var::y + var::yy - 4,
                  var::image_xscale * var::scale, var::image_yscale * var::scale, var::image_angle, var::col,
                  var::image_alpha);
}
