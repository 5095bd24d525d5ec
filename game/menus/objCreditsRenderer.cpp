// objCreditsRenderer: the scrolling credits of rmCredits. Two copies 1650
// pixels apart move up 60 pixels a second whatever the frame rate; the one that
// leaves the top jumps below the other, so the thirteen lines run without end.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

// The keys in drawing order with the gap after each (the keys are not in
// numeric order: 12 and 11 come between 7 and 8).
struct CreditLine {
  const char* key;
  double after;
};
constexpr CreditLine kLines[] = {
    {"cred0", 64},  {"cred1", 192}, {"cred2", 64}, {"cred3", 64},  {"cred4", 64},  {"cred5", 64},  {"cred6", 64},
    {"cred7", 64},  {"cred12", 64}, {"cred11", 192}, {"cred8", 64}, {"cred9", 256}, {"cred10", 64},
};

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objCreditsRenderer_Create_0) {
  var::yRep = 1650;
  if (instance_number(objCreditsRenderer) <= 1)
    instance_create_depth(var::x, var::y + var::yRep, var::depth, objCreditsRenderer);
}

KVL_EVENT(kvl_Object_objCreditsRenderer_Draw_64) {
  var::y -= 1 * (global::delta_time / 1000000) * 60;
  if (var::y <= -var::yRep) var::y = var::yRep;
  draw_set_valign(kAlignTop);
  draw_set_halign(kAlignCentre);
  draw_set_alpha(1);
  draw_set_font(global::fnt0);
  gpu_set_tex_filter(global::TextureFilter);
  const Value camera = global::view_camera[0];
  const Value cx = camera_get_view_x(camera) + camera_get_view_width(camera) / 2;
  // The lines' texts, made again only when the language changes.
  constexpr int kCount = sizeof kLines / sizeof kLines[0];
  if (!var::labelLang.exists() || var::labelLang != global::Language) {
    Value texts = MakeArray(kCount);
    for (int n = 0; n < kCount; ++n) texts.SetAt(n, Loc(kLines[n].key));
    var::text = texts;
    var::labelLang = global::Language;
  }
  const Value texts = var::text;
  Value at = var::y;
  for (int n = 0; n < kCount; ++n) {
    Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, at, texts[n], 64, 900, 1.5, 0.75, 0, kWhite, kWhite,
         kWhite, kWhite, 1);
    at += kLines[n].after;
  }
}
