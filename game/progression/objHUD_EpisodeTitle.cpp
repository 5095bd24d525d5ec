// The heading of the episode cards; placed once with a parallax so small that
// it stays put.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objHUD_EpisodeTitle_Other_12) {
  var::paralaxDiv = 0.000001;
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objHUD_EpisodeTitle_Other_13) {
  using progression::kWhite;
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_alpha(1);
  draw_set_font(global::fnt1);
  if (progression::CaptionStale()) var::txt = string_upper(Call(kvl_Script_get_loc, Value("episodes")));
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y, var::txt, 16, 9999, 3, 2.5, 0, kWhite, kWhite,
       kWhite, kWhite, 1);
}
