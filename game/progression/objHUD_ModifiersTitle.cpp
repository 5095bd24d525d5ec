// The heading of the modifier screen, drawn below its other elements.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objHUD_ModifiersTitle_Other_12) {
  var::paralaxDiv = (var::y / (global::room_height / 2)) / 4 + 0.1;
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - var::x) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - var::y) / (24 / var::paralaxDiv);
  }
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  var::depth = 999;
}

KVL_EVENT(kvl_Object_objHUD_ModifiersTitle_Other_13) {
  using progression::kWhite;
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_alpha(1);
  draw_set_font(global::fnt1);
  if (progression::CaptionStale()) var::txt = string_upper(Call(kvl_Script_get_loc, Value("modifiers")));
  // A heading like the episode cards' beside it, a little smaller so the
  // longest word stays over the switches (at a fifth of this size it could
  // hardly be read).
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx, var::y - var::yy, var::txt, 16, 9999, 2,
       1.7, var::image_angle, kWhite, kWhite, kWhite, kWhite, 1);
}
