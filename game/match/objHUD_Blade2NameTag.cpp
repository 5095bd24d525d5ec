// objHUD_Blade2NameTag: the opponent's name on a plate with a soft shadow: one
// of 26 localised names picked when the tag is placed, or "X" in the late
// finals. The preview card copies the same name.
#include "game/match/HudCommon.h"

namespace kvl::hud {

// Picks the name once. The tag calls it at its placement; the preview card calls
// it on the tag before copying, so the card never depends on which of the two
// is drawn first in a frame.
void ChooseOpponentName() {
  if (var::nameChosen.exists() && var::nameChosen == 1) return;
  var::nameText = choose(Loc("name0"), Loc("name1"), Loc("name2"), Loc("name3"), Loc("name4"), Loc("name5"),
                         Loc("name6"), Loc("name7"), Loc("name8"), Loc("name9"), Loc("name10"), Loc("name11"),
                         Loc("name12"), Loc("name13"), Loc("name14"), Loc("name15"), Loc("name16"), Loc("name17"),
                         Loc("name18"), Loc("name19"), Loc("name20"), Loc("name21"), Loc("name22"), Loc("name23"),
                         Loc("name24"), Loc("name25"));
  if (global::ActivityType == 2 && global::FinalsCount >= 2) var::nameText = Value("X");
  var::nameChosen = 1;
}

}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Blade2NameTag_Other_12) {
  if (global::ActivityType == 1) instance_destroy();
  SnapParallax(0.5, true);
  ChooseOpponentName();
}

KVL_EVENT(kvl_Object_objHUD_Blade2NameTag_Other_13) {
  const Value L = var::x - var::xx, U = var::y - var::yy - global::NewsBarY;
  gpu_set_fog(true, kInk, 0, 0);
  draw_sprite_ext(var::sprite_index, var::image_index, L - 5, U + 4, var::image_xscale, var::image_yscale,
                  var::image_angle, kWhite, 0.25);
  gpu_set_fog(false, kWhite, 0, 0);
  draw_sprite_ext(var::sprite_index, var::image_index, L, U, var::image_xscale, var::image_yscale, var::image_angle,
                  kWhite, 1);
  TextState(kMiddle, kCentre, global::fnt2);
  var::col = kInk;
  DrawText(L, U - 2, AsText(var::nameText), 38, 240, 0.8, 0.8, -6, var::col, 0.85);
  gpu_set_tex_filter(false);
}
