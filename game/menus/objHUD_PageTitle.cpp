// objHUD_PageTitle: the large heading of a page that has no other (the pause
// menu, the first-start language page, the ending), in the chosen language, with a line
// under it where the page needs saying how it works. The room it stands in
// gives the words.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr int kLanguageCount = 12;
constexpr double kTitleScale = 1.6;
}  // namespace
}  // namespace kvl::menus

// Placed where the room puts it, without a glide in from the corner.
KVL_EVENT(kvl_Object_objHUD_PageTitle_Other_12) {
  var::paralaxDiv = 0.25;
  var::xx = 0;
  var::yy = 0;
}

KVL_EVENT(kvl_Object_objHUD_PageTitle_Other_13) {
  EaseAlpha(1);
  if (!(var::labelLang.exists() && var::labelLang == global::Language)) {
    var::labelLang = global::Language;
    if (global::room == rmLanguage) {
      var::text0 = UpperLoc("languageTitle");
      // Which of the twelve is shown, so the button reads as a choice to step through.
      Value n = 1;
      for (int i = 0; i < kLanguageCount; ++i)
        if (global::Language == i) n = i + 1;
      var::text1 = Loc("languageHint") + Value(" (") + string(n) + Value(" / ") + string(kLanguageCount) + Value(")");
    } else if (global::room == rmEnding) {
      // The tournament won: the run's summary below says what it came to.
      var::text0 = UpperLoc("endingTitle");
      var::text1 = Value("");
    } else {
      var::text0 = UpperLoc("pauseTitle");
      var::text1 = Value("");
    }
  }
  const Value cx = var::x - var::xx, cy = var::y - var::yy, a = var::image_alpha;
  gpu_set_tex_filter(global::TextureFilter);
  draw_set_valign(kAlignMiddle);
  draw_set_halign(kAlignCentre);
  draw_set_font(global::fnt0);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, cx + 3, cy + 5, var::text0, 60, 1700 / kTitleScale,
       kTitleScale, kTitleScale, 0, kBlack, kBlack, kBlack, kBlack, a / 2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, cy, var::text0, 60, 1700 / kTitleScale, kTitleScale,
       kTitleScale, 0, kWhite, kWhite, kWhite, kWhite, a);
  if (NotEmptyText(var::text1)) {
    draw_set_font(global::fnt2);
    Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, cy + 90, var::text1, 40, 1500, 1, 1, 0, kWhite, kWhite,
         kWhite, kWhite, a);
  }
  gpu_set_tex_filter(0);
}
