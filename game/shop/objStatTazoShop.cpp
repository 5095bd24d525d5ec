// objStatTazoShop: the shop's stat chip. The hovered buy button copies its
// part's indicators into every shop chip; the chips drop into view while the
// shopkeeper's text box shows a part and fade away when it shows none.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

constexpr int32_t kGlow = 201;
// The middle of the chip's number window from its origin along its tilt.
constexpr double kValueAlong = 60;

// The text box's field, or `fallback` when there is no text box (or the field
// has no value yet).
Value BoxField(const VarName& name, const Value& fallback) {
  if (!instance_exists(objTextBox).Truth()) return fallback;
  Value out = fallback;
  bool first = true;
  with(objTextBox, [&] {
    if (first && name.exists()) out = name;
    first = false;
  });
  return out;
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objStatTazoShop_Create_0) {
  event_inherited();
  var::tarAlph = 0;
  var::shownPart = Value();
}

KVL_EVENT(kvl_Object_objStatTazoShop_Other_12) { var::paralaxDiv = 1; }

KVL_EVENT(kvl_Object_objStatTazoShop_Draw_64) {
  FirstFrame();
  FollowCursor(F());
  const Value a = var::image_alpha, s = 1 - a;
  const Value px = var::x + var::xx, py = var::y + var::yy;
  gpu_set_tex_filter(global::TextureFilter);
  draw_sprite_ext(var::sprite_index, 0, px, py, 1, 1, var::image_angle, kWhite, a);
  if (var::image_index > 0) {
    gpu_set_fog(true, kInk, 0, 0);
    for (int k = 3; k >= 1; --k)
      draw_sprite_ext(var::sprite_index, var::image_index, px - 2 * k * s, py - 32 * s, a, var::image_xscale,
                      var::image_yscale * var::image_angle, kWhite, a);
    gpu_set_fog(false, kInk, 0, 0);
    draw_sprite_ext(var::sprite_index, var::image_index, px, py - 32 * s, a, var::image_yscale * var::image_yscale,
                    var::image_angle, kWhite, a);
  }
  gpu_set_tex_filter(false);
  event_user(3);
}

KVL_EVENT(kvl_Object_objStatTazoShop_Other_13) {
  const Value f = F();
  // Before the text box has shown anything its idle flag has no value: the
  // chips count it as not idle.
  const Value idle = BoxField(var::idleTextYeah, Value(0));
  if (global::MenuNum == kPageShop && idle == 0) {
    var::image_alpha += (var::tarAlph - var::image_alpha) / 3;
    if (var::image_index > 0) ChipPop(1, 14 + var::image_angle / 2 - var::y / 120, 0.05);
  }
  ChipFollowsThePages(f);
  const Value tags = BoxField(var::textTags, Value("")), ability = BoxField(var::textAbility, Value(""));
  if (EmptyText(tags) && EmptyText(ability)) {
    var::tarAlph = 0;
    return;
  }
  var::tarAlph = 1;
  const Value a = var::image_alpha, s = 1 - a;
  const Value px = var::x + var::xx, py = var::y + var::yy - 32 * s;
  gpu_set_tex_filter(global::TextureFilter);
  if (var::sprite_index > 0)
    draw_sprite_ext(var::iconSpr, var::icoInd, px, py, var::image_xscale * a, var::image_yscale, var::image_angle,
                    kWhite, a);
  draw_sprite_ext(kGlow, clamp(var::image_index, 0, 1), px, py, var::image_xscale * a, var::image_yscale, 0, kWhite,
                  a / 6);
  // The offered part's number in the chip's window: the mark says only low or
  // high, the number says how much.
  const Value number = ChipValueText(var::shownPart, var::statType);
  DrawChipNumber(number, px, py, kValueAlong, a, var::image_angle, a);
  gpu_set_tex_filter(false);
}
