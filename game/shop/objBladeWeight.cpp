// objBladeWeight: the customisation page's weight panel: the top's total weight
// in grams and its class, light (the parts add at most 10 grams), heavy (at
// least 20) or average.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

// The panel's left edge: 360 pixels further left at zero opacity.
Value PanelX() { return var::x + var::xx - (1 - var::image_alpha) * 360; }

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objBladeWeight_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objBladeWeight_Draw_64) {
  FirstFrame();
  FollowCursor(1);
  draw_sprite_ext(var::sprite_index, var::image_index, PanelX(), var::y + var::yy, var::image_xscale * 1.25,
                  var::image_yscale, var::image_angle, kWhite, var::image_alpha);
  event_user(3);
}

KVL_EVENT(kvl_Object_objBladeWeight_Other_13) {
  const Value base = global::STATBase_weightGrams;
  Value w = base;
  for (int p = 0; p < 3; ++p) {
    const Value part = global::ActivePart[p];
    if (part.IsStruct()) w += part[var::add_weightGrams];
  }
  // The texts are made again only when the grams or the language change.
  if (!(var::weightShown.exists() && var::weightShown == w && var::labelLang == global::Language)) {
    const char* key = "average";
    if (w <= base + 10) key = "light";
    if (w >= base + 20) key = "heavy";
    var::text1 = Loc(key);
    var::text0 = GramsText(w) + " - " + AsText(var::text1);
    var::caption = Loc("weight");
    var::weightShown = w;
    var::labelLang = global::Language;
  }
  if (global::MenuNum == kPageCustomise) EaseAlpha(0.87);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_font(global::fnt2);
  var::col = kInk;
  const Value px = PanelX(), a = var::image_alpha * 1.2;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px, var::y + var::yy - 22, var::caption, 44, 390, 0.65, 0.65,
       var::image_angle, kInk, kInk, kInk, kInk, a);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px, var::y + var::yy + 10, var::text0, 44, 390, 0.9, 0.9,
       var::image_angle, kInk, kInk, kInk, kInk, a);
}
