// objTazoTooltip: the floating explanation of the customisation page. It trails
// the cursor; a hovered stat chip writes its title and hint into it every
// frame, and it draws them in two tilted boxes and empties them again.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objTazoTooltip_Other_10) {
  var::text0 = Value("");
  var::text1 = Value("");
}

KVL_EVENT(kvl_Object_objTazoTooltip_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objTazoTooltip_Draw_64) {
  FirstFrame();
  // Without the cursor's GUI twin the tooltip stays where it is.
  if (instance_exists(objGUIMouseClone).Truth()) {
    var::x += (var::x.of(objGUIMouseClone) - var::x) / 4;
    var::y += (var::y.of(objGUIMouseClone) - 64 - var::y) / 4;
  }
  var::image_angle = 4;
  if (!EmptyText(var::text0)) {
    const Value spr = var::sprite_index, frame = var::image_index, angle = var::image_angle;
    const Value xs = var::image_xscale, ys = var::image_yscale, a = var::image_alpha;
    draw_sprite_ext(spr, frame, var::x + 7, var::y + 7 - 16, xs, ys, angle, kInk, a / 3);
    draw_sprite_ext(spr, frame, var::x, var::y - 16, xs, ys, angle, kWhite, a * 2);
    draw_sprite_ext(spr, frame, var::x + 6, var::y + 6 + 166, xs * 2, ys, angle, kInk, a / 3);
    draw_sprite_ext(spr, frame, var::x, var::y + 166, xs * 2, ys, angle, kWhite, a * 2);
  }
  event_user(3);
}

KVL_EVENT(kvl_Object_objTazoTooltip_Other_13) {
  if (global::MenuNum == kPageCustomise) EaseAlpha(0.87);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_font(global::fnt2);
  var::col = kInk;
  const Value a = var::image_alpha * 1.2;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y - 16, AsText(var::text0), 44, 390, 0.8, 0.8,
       var::image_angle, kInk, kInk, kInk, kInk, a);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y + 160, AsText(var::text1), 36, 640, 0.8, 0.8,
       var::image_angle, kInk, kInk, kInk, kInk, a);
  if (!EmptyText(var::text0)) var::text0 = Value("");
  if (!EmptyText(var::text1)) var::text1 = Value("");
}
