// objHUD_Win: the word for a win over a faint dark veil, for one second, holding
// the game frozen while young. It grows, then doubles and tilts at half time.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Win_Other_12) { PopupPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Win_Other_13) {
  // A nuke blast takes the word away for the rest of the pop-up's life.
  if (instance_exists(objNuke).Truth()) var::alpha = 0;
  var::timer_destroy += 60 * global::delta_time / 1000000;
  PopupAge(true);
  var::text0 = UpperLoc("win");
  var::textScale += 60 * 0.01 * global::delta_time / 1000000;
  // Measured in the font current when the event begins, as the reference word.
  const Value r = clamp(string_width(var::text0) / string_width("WIN"), 0, 9999);
  draw_set_valign(kMiddle);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  // The language's font, in its caption form (drawn at its own scale).
  const CaptionFont caption = LanguageCaptionFont();
  draw_set_font(caption.font);
  gpu_set_tex_filter(global::TextureFilter);
  draw_set_alpha(0.2);
  draw_rectangle_color(0, 0, display_get_gui_width(), display_get_gui_height(), kInk, kInk, kInk, kInk, false);
  draw_set_alpha(1);
  const Value step = round(var::textScale);
  // A word of no width (a missing glyph set) keeps the reference size.
  const Value div = r > 0 ? r : Value(1);
  DrawCaption(caption, var::x - var::xx, var::y - var::yy, AsText(var::text0), 16, 400, 9 * step / div,
              4.4 * step / div,
           13.5 * round(var::textScale - 1), kWhite, var::alpha);
  gpu_set_tex_filter(0);
}
