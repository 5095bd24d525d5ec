// objStatTazo: a stat chip of the customisation page. It watches one stat
// (statType) of one equipped part (partNum) and shows whether the part is
// ordinary, low or high in it (for weight: light, heavy, very heavy); a marked
// chip pops open, casts a silhouette and glows, and under the cursor it writes
// its title and hint into the chip tooltip.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {
constexpr int32_t kGlow = 201;
// The middle of the chip's number window, from the chip's origin along its
// tilt at the body's scale of 0.7.
constexpr double kValueAlong = 69 * 0.7;
}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objStatTazo_Other_10) {
  event_inherited();
  var::image_speed = 0;
  var::image_angle = irandom_range(-10, 10);
  const Value part = global::ActivePart[Value(var::partNum)];
  if (part.IsStruct()) Call(kvl_Script_scrPartStrings, part);
}

KVL_EVENT(kvl_Object_objStatTazo_Other_12) { var::paralaxDiv = 0.00001; }

KVL_EVENT(kvl_Object_objStatTazo_Draw_64) {
  FirstFrame();
  FollowCursor(F());
  const Value a = var::image_alpha, s = 1 - a;
  const Value px = var::x + var::xx - 360 * s, py = var::y + var::yy;
  gpu_set_tex_filter(global::TextureFilter);
  draw_sprite_ext(var::sprite_index, 0, px, py, 0.7, 0.7, var::image_angle, kWhite, a);
  if (var::image_index > 0) {
    const Value xs = var::image_xscale + s, ys = var::image_yscale + s;
    gpu_set_fog(true, kInk, 0, 0);
    draw_sprite_ext(var::sprite_index, var::image_index, px - 25 * (0.7 - var::image_xscale), py, xs, ys,
                    var::image_angle, kWhite, a);
    gpu_set_fog(false, kInk, 0, 0);
    draw_sprite_ext(var::sprite_index, var::image_index, px, py, xs, ys, var::image_angle, kWhite, a);
  }
  gpu_set_tex_filter(false);
  event_user(3);
}

KVL_EVENT(kvl_Object_objStatTazo_Other_13) {
  const Value f = F();
  if (global::MenuNum == kPageCustomise) {
    EaseAlpha(1);
    if (var::image_index > 0) ChipPop(0.7, 10 + var::image_angle / 10 - var::y / 500, 0.01);
  }
  const ChipLook look = ChipFollowsThePages(f);
  if (look.title != nullptr && instance_exists(objGUIMouseClone).Truth() &&
      place_meeting(var::x, var::y, objGUIMouseClone).Truth()) {
    const Value title = Loc(look.title), hint = Loc(look.hint);
    with(objTazoTooltip, [&] {
      var::text0 = title;
      var::text1 = hint;
    });
  }
  const Value a = var::image_alpha, s = 1 - a;
  const Value px = var::x + var::xx - 360 * s, py = var::y + var::yy;
  const Value xs = var::image_xscale + s, ys = var::image_yscale + s;
  gpu_set_tex_filter(global::TextureFilter);
  if (var::sprite_index > 0) draw_sprite_ext(var::iconSpr, var::icoInd, px, py, xs, ys, var::image_angle, kWhite, a);
  draw_sprite_ext(kGlow, clamp(var::image_index, 0, 1), px, py, xs, ys, 0, kWhite, a / 6);
  // The stat's number in the chip's window: the mark alone says only low or
  // high, the number says how much.
  const Value number = ChipValueText(global::ActivePart[Value(var::partNum)], var::statType);
  DrawChipNumber(number, px, py, kValueAlong, 1, var::image_angle, a);
  gpu_set_tex_filter(false);
}
