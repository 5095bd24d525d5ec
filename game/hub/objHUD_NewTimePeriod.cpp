// objHUD_NewTimePeriod: the caption of the period of the day, shown for one
// second on every hub visit, after the day's caption when there is one.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_NewTimePeriod_Other_12) { CaptionPlacement(); }

KVL_EVENT(kvl_Object_objHUD_NewTimePeriod_Other_13) {
  const bool dayShown = instance_exists(objHUD_NewDay).Truth();
  if (!dayShown) var::timer_destroy += StepFactor();
  CaptionTimer();
  const Value period = global::Time_Period;
  Value text = "";
  if (period == 0) text = U("morning");
  if (period == 1) text = U("midday");
  if (period == 2) text = U("nightime");
  var::text0 = text;
  var::textScale = 0.5;
  if (dayShown) return;
  draw_set_font(global::fnt1);
  draw_set_halign(1);
  draw_set_valign(1);
  draw_set_alpha(1);
  gpu_set_tex_filter(false);
  DrawCaption(text, 4.5 * 0.5, 2.2 * 0.5, var::alpha);
  gpu_set_tex_filter(false);
}
