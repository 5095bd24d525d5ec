// objBladePrevInfo: the information card of one equipped part (partNum): its
// name, its picture and ability description, refreshed every frame; with the
// no-descriptions modifier a block covers the description.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {
constexpr int32_t kCard = 247;
// The name keeps this far from either end of its plate (the plate's rounded
// ends and a margin).
constexpr double kNameMargin = 36;
}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objBladePrevInfo_Other_10) {
  const Value part = global::ActivePart[Value(var::partNum)];
  if (part.IsStruct()) {
    Call(kvl_Script_scrPartStrings, part);
    var::text0 = CallMethod(part[var::displayName]);
    var::text1 = AsText(var::abilityDesc);
    var::text2 = AsText(var::tagsString);
  }
  var::check = false;
}

KVL_EVENT(kvl_Object_objBladePrevInfo_Other_12) { SnapPlacement(0.0005, 24); }

KVL_EVENT(kvl_Object_objBladePrevInfo_Other_13) {
  event_user(0);
  if (global::MenuNum == kPageCustomise)
    EaseAlpha(1);
  else
    EaseAlpha(0);
  const Value a = var::image_alpha;
  const Value px = var::x + var::xx, py = var::y + var::yy;
  draw_sprite_ext(kCard, 0, px - 12, py + 153, var::image_xscale * 1.6, var::image_yscale * 3.5, var::image_angle,
                  kWhite, a);
  // The part itself in the middle of the card's left part, left of the bar
  // and its description, sliding in with the name.
  const Value part = global::ActivePart[Value(var::partNum)];
  if (part.IsStruct() && a > 0.01)
    DrawPartStack(part[var::sprite], px - 180 - 360 * (1 - a), py + 150, 1.7 * a, var::image_angle, a, 6);
  draw_set_alpha(0.87 * a);
  draw_rectangle_color(px - 72 + 70 * (1 - a), py + 63, px - 68 + 70 * (1 - a), py + 243, kInk, kInk, kInk, kInk, false);
  draw_set_alpha(a);
  // Name.
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_font(global::fnt0);
  var::col = kWhite;
  const Value name = AsText(var::text0);
  const Value reference = string_width("WWWWWWWWWWWWWWW");
  var::squashOffX = reference > 0 ? clamp(string_width(name) / reference, 1, 2) : Value(1);
  // A long name (the longest Russian and German ones) is squeezed further to
  // stay on its plate, whose width is the room's.
  const Value fit = sprite_get_width(var::sprite_index) * abs(var::image_xscale) - 2 * kNameMargin;
  if (fit > 0 && string_width(name) / var::squashOffX > fit) var::squashOffX = string_width(name) / fit;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px - 360 * (1 - a), py, name, 55, 9999, a / var::squashOffX, 1,
       0, kWhite, kWhite, kWhite, kWhite, a);
  // Description.
  draw_set_valign(0);
  draw_set_halign(0);
  draw_set_font(global::fnt2);
  var::col = kInk;
  const Value desc = AsText(var::text1);
  const Value refHeight =
      string_height_ext("WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW", 44, 390);
  var::squashOffY = refHeight > 0 ? clamp(string_height_ext(desc, 44, 390) / refHeight, 1, 2) : Value(1);
  var::squashOffX = clamp(string_width_ext(desc, 44, 390) / 390, 1, 2);
  // Set 11 lower than its first line's place of 45 under the name: the name's
  // letters hang to 50 below its middle, and the card's edge lies between.
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px + 48 * (1 - a) - 120 + 70, py + 56, desc, 44, 390,
       0.8 / var::squashOffX, 0.8 / var::squashOffY, 0, kInk, kInk, kInk, kInk, 0.87 * a);
  if (global::Unlock[30] == 1) {
    draw_set_alpha(3 * a);
    draw_rectangle_color(px - 60 + 70 * (1 - a), py + 53, px + 270 + 70 * (1 - a), py + 253, kInk, kInk, kInk, kInk,
                         false);
    draw_set_alpha(a);
  }
}
