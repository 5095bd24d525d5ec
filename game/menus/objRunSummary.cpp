// objRunSummary: what the run that just ended came to, on the run's end and
// the ending: the day reached, the top's level, the parts held and the meta
// experience the restart will pay for it (the restart's own computation, as
// much of it as the bar on the main menu will count in). It
// reads the run and changes nothing; the restart below it resets the run.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr double kInk = 3421740;
constexpr double kGold = 3319039;  // 0x32A4FF: the headers' yellow
constexpr double kRowHeight = 58;
constexpr double kHalfWidth = 420;
}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objRunSummary_Other_12) {
  var::paralaxDiv = 0.25;
  var::xx = 0;
  var::yy = 0;
}

KVL_EVENT(kvl_Object_objRunSummary_Other_13) {
  EaseAlpha(1);
  if (!(var::labelLang.exists() && var::labelLang == global::Language)) {
    Value labels = MakeArray(4);
    labels.SetAt(0, Loc("sumDay"));
    labels.SetAt(1, Loc("sumLevel"));
    labels.SetAt(2, Loc("sumParts"));
    labels.SetAt(3, Loc("sumMeta"));
    var::text = labels;
    var::text1 = Loc("sumTitle");
    var::labelLang = global::Language;
  }
  const RunScore score = ScoreRun();
  const Value values[4] = {
      string(global::Time_Day),
      string(global::PlayerLevel),
      string(Call(kvl_Script_GetNumberOfUniqueItemsInInventory)),
      "+" + string(GainFigure(global::MetaEXP, CountedIn(global::MetaEXP, score.total))),
  };
  const Value cx = var::x + var::xx, top = var::y + var::yy;
  const Value a = var::image_alpha;
  const Value bottom = top + 70 + 4 * kRowHeight;
  draw_set_alpha(0.55 * a);
  draw_set_colour(kInk);
  draw_rectangle(cx - kHalfWidth, top - 10, cx + kHalfWidth, bottom, false);
  draw_set_alpha(a);
  draw_set_colour(kGold);
  draw_rectangle(cx - kHalfWidth, top - 10, cx + kHalfWidth, bottom, true);
  gpu_set_tex_filter(global::TextureFilter);
  draw_set_valign(kAlignTop);
  draw_set_halign(kAlignCentre);
  draw_set_font(global::fnt2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, top, var::text1, 40, 2 * kHalfWidth, 1, 1, 0, kGold, kGold,
       kGold, kGold, a);
  const Value labels = var::text;
  for (int n = 0; n < 4; ++n) {
    const Value ry = top + 70 + n * kRowHeight;
    draw_set_halign(0);
    Call(kvl_Script_draw_text_ext_transformed_color_loc, cx - kHalfWidth + 30, ry, labels[n], 40, 1.3 * kHalfWidth, 1,
         1, 0, kWhite, kWhite, kWhite, kWhite, a);
    draw_set_halign(2);
    Call(kvl_Script_draw_text_ext_transformed_color_loc, cx + kHalfWidth - 30, ry, values[n], 40, 400, 1, 1, 0, kWhite,
         kWhite, kWhite, kWhite, a);
  }
  gpu_set_tex_filter(0);
  draw_set_halign(kAlignCentre);
  draw_set_alpha(1);
}
