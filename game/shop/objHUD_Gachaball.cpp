// objHUD_Gachaball: the capsule reveal of a gacha pull. It dims the screen,
// flashes, pops a capsule up and lets its animation play (the capsule rocks,
// then opens); when the animation ends the won part flies to the blade
// preview and is equipped, and its name shows under the caption. About 1.3
// seconds after it appeared it shrinks, fades and removes itself, holding the
// hub still while it is young.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

constexpr int32_t kCapsule = 186;

// The part handed over: the flyer, the slot, the achievement check; once.
void HandOver() {
  if (var::handedOver == 1) return;
  var::handedOver = 1;
  const Value part = var::part;
  LaunchFlyer(part);
  EquipBySlotTag(part);
  ControllerCall(kvl_Script_objAchievementController_CheckAllPartsAchievement);
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objHUD_Gachaball_Create_0) {
  event_inherited();
  var::handedOver = 0;
  // The creator sets the part right after creation; until then there is none.
  var::part = Value();
  audio_play_sound(kSndCapsule, 10, false, global::Volume_SFX * 1.5, 0, 1, 1);
  var::depth = -8888;
  var::image_xscale = 0;
  var::image_yscale = var::image_xscale;
  Value cx, cy;
  ViewCentre(cx, cy);
  const Value flash = instance_create_depth(cx, cy, var::depth - 1, objMetaLevelFlash);
  var::image_angle.of(flash) = -30;
  var::timer_destroy.of(flash) = 1;
  var::image_xscale.of(flash) = 5;
  var::image_yscale.of(flash) = 800;
  var::image_alpha.of(flash) = 0.5;
}

KVL_EVENT(kvl_Object_objHUD_Gachaball_Other_12) {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  var::paralaxDiv = 0.25;
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / var::paralaxDiv);
  var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / var::paralaxDiv);
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objHUD_Gachaball_Other_13) {
  const Value f = F();
  if (!instance_exists(objHUD_Win).Truth() && !instance_exists(objHUD_Lose).Truth()) var::timer_destroy += f;
  if (global::ActivityType != 1 && var::timer_destroy <= 49) global::Inactive = 6;
  if (var::timer_destroy < 70) {
    var::image_xscale += (0.7 - var::image_xscale) / 3;
    var::image_yscale += (0.7 - var::image_yscale) / 3;
  } else {
    var::alpha -= 0.1;
    var::image_xscale -= 0.05;
    var::image_yscale -= 0.03;
  }
  if (var::timer_destroy >= 80) {
    // An animation that outlasts the capsule still hands over the part that
    // was paid for.
    HandOver();
    instance_destroy();
  }
  var::textScale += 0.01 * f;
  if (!(var::captionLang.exists() && var::captionLang == global::Language)) {
    // The key's own text ends in its language's exclamation mark.
    var::text0 = UpperLoc("newPart");
    var::captionLang = global::Language;
  }
  gpu_set_tex_filter(global::TextureFilter);
  // The dim lies over the hub down to the news bar at the foot: the bar's
  // white line, dimmed with it, would no longer stand out from the bar.
  draw_set_alpha(0.2);
  draw_rectangle_color(0, 0, display_get_gui_width(), display_get_gui_height() - max(0, global::NewsBarY), kInk, kInk,
                       kInk, kInk, false);
  draw_set_alpha(1);
  draw_sprite_ext(kCapsule, var::image_index, var::x - var::xx, var::y - var::yy, var::image_xscale,
                  var::image_yscale, var::image_angle, kWhite, var::alpha);
  // The caption over the capsule, growing slowly and fading with it; above it,
  // since the part that comes out pops up over the capsule and the view's
  // middle on its way to the top.
  draw_set_halign(1);
  draw_set_valign(1);
  draw_set_font(global::fnt1);
  const Value ts = var::textScale * var::image_xscale / 0.7;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx + 4, var::y - var::yy - 232, var::text0, 64,
       9999, ts, ts, 0, kInk, kInk, kInk, kInk, var::alpha);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx, var::y - var::yy - 236, var::text0, 64, 9999,
       ts, ts, 0, kWhite, kWhite, kWhite, kWhite, var::alpha);
  // Once the capsule has opened, the name of what came out of it under the
  // caption, while its picture flies to the top.
  if (var::handedOver == 1 && Value(var::part).IsStruct()) {
    const Value name = PartName(var::part);
    draw_set_font(global::fnt0);
    const Value ns = 0.8 * var::image_xscale / 0.7;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx + 3, var::y - var::yy - 165, name, 64, 9999,
         ns, ns, 0, kInk, kInk, kInk, kInk, var::alpha);
    Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx, var::y - var::yy - 168, name, 64, 9999, ns,
         ns, 0, kWhite, kWhite, kWhite, kWhite, var::alpha);
  }
  gpu_set_tex_filter(false);
}

KVL_EVENT(kvl_Object_objHUD_Gachaball_Other_7) {
  var::image_speed = 0;
  var::image_index = var::image_number - 1;
  HandOver();
}
