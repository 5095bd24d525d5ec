// objCreditLogo: the credit logo of rmSplash2 and rmSplash3, full screen at the
// room's centre. It fades in, stays about two and a half seconds (150
// sixtieths at any frame rate) and moves on to the next room; a click or the
// gamepad's confirm skips it. Its alpha is not clamped: above 1 it draws opaque.
// Under each emblem its credit line: the team, then the engine.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr int32_t kLogoTeam = 192;
constexpr int32_t kLogoEngine = 306;
}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objCreditLogo_Create_0) {
  if (global::room == rmSplash2) var::sprite_index = kLogoTeam;
  if (global::room == rmSplash3) var::sprite_index = kLogoEngine;
  var::image_alpha = 0;
  var::x = global::room_width / 2;
  var::y = global::room_height / 2;
  var::maxTimer = 150;
  var::timer_next = 0;
}

KVL_EVENT(kvl_Object_objCreditLogo_Step_0) {
  if (ConfirmReleased()) var::timer_next = var::maxTimer - 1;
  if (var::timer_next < var::maxTimer / 1.8) var::image_alpha += 0.065;
  if (var::timer_next > var::maxTimer / 1.8) var::image_alpha -= 0.065;
  var::timer_next += StepFactor();
  if (var::timer_next >= 150) room_goto_next();
}

KVL_EVENT(kvl_Object_objCreditLogo_Draw_0) {
  gpu_set_tex_filter(global::TextureFilter);
  draw_self();
  gpu_set_tex_filter(0);
  if (global::room != rmSplash2 && global::room != rmSplash3) return;
  draw_set_halign(kAlignCentre);
  draw_set_valign(kAlignMiddle);
  draw_set_font(global::fnt0);
  const Value a = min(1, var::image_alpha);
  // The credit line, looked up once.
  if (!var::text.exists()) var::text = Loc(global::room == rmSplash2 ? "cred0" : "cred11");
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y + var::sprite_height * 0.75, var::text, 64, 1600,
       1.5, 1.5, 0, kWhite, kWhite, kWhite, kWhite, a);
}
