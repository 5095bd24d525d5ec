// objHUD_Lose: the word for a loss in red-orange with a faint glow, for one
// second, holding the game frozen while young.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Lose_Other_12) { PopupPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Lose_Other_13) {
  if (instance_exists(objNuke).Truth()) var::alpha = 0;
  var::timer_destroy += 60 * global::delta_time / 1000000;
  PopupAge(true);
  var::text0 = UpperLoc("lose");
  var::textScale = 2;
  const Value r = clamp(string_width(var::text0) / string_width("LOSE"), 0, 9999);
  draw_set_valign(kMiddle);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  // The language's font, in its caption form: the scales below are the
  // popup font's, brought to the caption font's size.
  const CaptionFont caption = LanguageCaptionFont();
  draw_set_font(caption.font);
  gpu_set_tex_filter(global::TextureFilter);
  const Value div = r > 0 ? r : Value(1);
  const double k = caption.size;
  const Value xs = 4.5 * var::textScale / div / k, ys = 2.2 * var::textScale / div / k;
  const Value px = var::x - var::xx, py = var::y - var::yy, text = AsText(var::text0);
  // The red-orange word has a dark outline of its own: over a light bowl the
  // colour alone stands out too little.
  DrawTextRing(px, py, text, 16 * k, 400 * k, xs, ys, kInk, var::alpha, 4);
  DrawText(px - 1, py - 1, text, 16 * k, 400 * k, xs, ys, 0, kAlarm, var::alpha / 6);
  DrawText(px + 1, py + 1, text, 16 * k, 400 * k, xs, ys, 0, kAlarm, var::alpha / 6);
  DrawText(px, py, text, 16 * k, 400 * k, xs, ys, 0, kAlarm, var::alpha);
  gpu_set_tex_filter(0);
}
