// objHUD_Exp: the bar of experience towards the next level (4 x level), with
// three stat icons on their backings.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_Exp_Other_12) { PanelPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Exp_Other_13) {
  Value ax, ay;
  PanelAnchor(ax, ay);
  PanelText(global::fnt0);
  const Value exp = global::PlayerExp;
  const Value need = 4 * global::PlayerLevel;
  const Value fill = 350 * (exp / need) - 1;
  draw_set_alpha(0.35);
  draw_rectangle_color(ax, ay, ax + 350, ay + 35, c_white, c_white, c_white, c_white, false);
  draw_set_alpha(1);
  draw_rectangle_color(ax, ay, ax + fill, ay + 35, c_white, c_white, c_white, c_white, false);
  // The grey line is drawn opaque: at three quarters it blends into the bar
  // under it and stands out from no ground by 4.5 to 1.
  DrawPanelText(ax + 12, ay + 8, L("exp") + ": " + string(round(exp)) + "/" + string(need), 0.5, 0.5, kTextGrey,
                1);
  gpu_set_tex_filter(global::TextureFilter);
  const Value iy = ay - 20;
  draw_sprite_ext(sprStatBacking, 2, ax + 336, iy, 0.25, 0.25, 0, c_white, 1);
  draw_sprite_ext(sprStatBacking, 2, ax + 304, iy, 0.25, 0.25, 0, c_white, 1);
  draw_sprite_ext(sprStatBacking, 2, ax + 272, iy, 0.25, 0.25, 0, c_white, 1);
  draw_sprite_ext(sprStatAccel, 1, ax + 336, iy, 0.25, 0.25, 0, c_white, 1);
  draw_sprite_ext(sprStatBalance, 1, ax + 304, iy, 0.25, 0.25, 0, c_white, 1);
  draw_sprite_ext(sprStatSpin, 1, ax + 272, iy, 0.25, 0.25, 0, c_white, 1);
  gpu_set_tex_filter(false);
}
