// objHUD_NewDay: the caption of a new day, shown for one second on the first
// hub visit of the day while the nodes are out of play.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_NewDay_Create_0) {
  if (global::NewDay == 0) instance_destroy();
  event_inherited();
}

KVL_EVENT(kvl_Object_objHUD_NewDay_Other_12) { CaptionPlacement(); }

KVL_EVENT(kvl_Object_objHUD_NewDay_Other_13) {
  var::timer_destroy += StepFactor();
  CaptionTimer();
  const Value text = string_upper(Call(kvl_Script_scrGetDayNumberLoc));
  var::text0 = text;
  var::textScale = 2;
  draw_set_font(global::fnt1);
  // A caption wider than "DAY_" is shrunk to that width; a narrower one keeps its size.
  const Value ratio = clamp(string_width(text) / string_width("DAY_"), 1, 9999);
  draw_set_halign(1);
  draw_set_valign(1);
  draw_set_alpha(1);
  gpu_set_tex_filter(global::TextureFilter);
  const Value scale = var::textScale;
  DrawCaption(text, 4.5 * scale / ratio, 2.2 * scale / ratio, var::alpha);
  gpu_set_tex_filter(false);
}
