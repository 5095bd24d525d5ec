// The rank label: the meta level, just above the meta experience bar, and at
// the bar's right end how far the next level is (the bar alone gives no figure).
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

namespace kvl {
namespace {
// Simplified Chinese puts the number first.
constexpr int kSimplifiedChinese = 8;
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objHUD_MetaLevel_Other_12) {
  var::paralaxDiv = 0.000001;
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objHUD_MetaLevel_Other_13) {
  using progression::kWhite;
  draw_set_valign(1);
  draw_set_halign(0);
  draw_set_alpha(1);
  draw_set_font(global::fnt0);
  if (progression::CaptionStale(global::MetaLevel)) {
    const Value word = string_upper(Call(kvl_Script_get_loc, Value("rank")));
    var::txt = global::Language == kSimplifiedChinese ? string(global::MetaLevel) + word
                                                      : word + Value(": ") + string(global::MetaLevel);
  }
  // The bar's thickness lifts the label; without a bar in the room it stays.
  const Value girth = instance_exists(objHUD_MetaExp) ? Value(var::barGirth.of(objHUD_MetaExp)) : Value(0);
  // The line stands on a plate from the label to the bar's end: what moves
  // behind it (the main menu's poppers) passes under the plate, not the letters.
  {
    const Value left = var::x - var::xx - 20, cy = var::y - var::yy - girth;
    Value right = left + string_width(var::txt) + 40;
    if (instance_exists(objHUD_MetaExp)) {
      const Value bar = instance_find(objHUD_MetaExp, 0);
      right = max(right, var::x.of(bar) - var::xx.of(bar) + var::sprite_width.of(bar) + 20);
    }
    const Value plate = menus::MenuSprite("sprRankPlate");
    const Value plateH = sprite_get_height(plate);
    const Value height = max(string_height_ext(var::txt, 16, 400) + 16, plateH) / plateH;
    draw_sprite_ext(plate, 0, left + (right - left) / 2, cy, (right - left) / sprite_get_width(plate), height, 0,
                    kWhite, 0.92);
  }
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx, var::y - var::yy - girth, var::txt, 16, 400, 1, 1,
       0, kWhite, kWhite, kWhite, kWhite, 1);
  if (!instance_exists(objHUD_MetaExp)) return;
  // Experience counts up in fractions while the bar pays out: the figure is
  // what the bar holds in whole points, as the run's end wrote the gain.
  const Value reached = menus::RankFigure(global::MetaEXP);
  if (!var::countTxt.exists() || var::countOf != reached) {
    var::countOf = reached;
    var::countTxt = string(reached) + Value(" / ") + string(menus::kExpPerLevel);
  }
  const Value bar = instance_find(objHUD_MetaExp, 0);
  draw_set_halign(2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x.of(bar) - var::xx.of(bar) + var::sprite_width.of(bar),
       var::y - var::yy - girth, var::countTxt, 16, 400, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1);
  draw_set_halign(0);
}
