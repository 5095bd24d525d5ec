// objHUD_Time: the day, the period and a bar of how far the day has gone.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
// The name of the period of the day (none outside 0 to 2).
inline Value PeriodName(const Value& period) {
  if (period == 0) return L("morning");
  if (period == 1) return L("midday");
  if (period == 2) return L("nightime");
  return "";
}
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objHUD_Time_Other_12) { PanelPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Time_Other_13) {
  gpu_set_texfilter(true);
  Value ax, ay;
  PanelAnchor(ax, ay);
  draw_set_valign(1);
  draw_set_halign(0);
  draw_set_alpha(1);
  draw_sprite_ext(sprIconClock, var::image_index, ax + 26, ay + 26, 0.6, 0.6, var::image_angle, c_white, 1);
  const Value period = global::Time_Period;
  const Value dayEnd = 260 * (period / 3) + 120;
  draw_set_alpha(0.35);
  draw_rectangle_color(ax + 64, ay, ax + 350, ay + 50, c_white, c_white, c_white, c_white, false);
  draw_set_alpha(1);
  draw_rectangle_color(ax + 64, ay, ax + dayEnd, ay + 50, c_white, c_white, c_white, c_white, false);
  draw_set_font(global::fnt0);
  gpu_set_blendmode(0);
  // One line whatever its width: our main font is wide enough that "Day 12,
  // Morning" passes 400 pixels, and a line broken at a separation of 16 would
  // be drawn over its other half. The plate under the clock holds the longest.
  // The grey line is drawn opaque: at 0.65 it blends into the bar under it and
  // stands out from no ground by 4.5 to 1 (3.8 at best, on white).
  DrawPanelText(ax + 80, ay + 10, Call(kvl_Script_scrGetDayNumberLoc) + ", " + PeriodName(period), 0.75, 0.75,
                kTextGrey, 1, 9999);
  gpu_set_blendmode(0);
  gpu_set_tex_filter(false);
}
