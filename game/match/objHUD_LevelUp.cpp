// objHUD_LevelUp: the level-up word over a faint veil for one second, with the
// level-up sound and three stat icons flying up the screen. It waits while a
// win or lose pop-up, or an earlier level-up pop-up, is shown.
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// A level-up pop-up made before this one is still there: two levels gained in
// quick succession (a large reward counted in, two levels bought) show their
// words one after the other instead of two words over each other.
bool EarlierLevelUpShown() {
  const Value me = var::id;
  bool earlier = false;
  with(objHUD_LevelUp, [&] {
    if (var::id < me) earlier = true;
  });
  return earlier;
}

}  // namespace
}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_LevelUp_Create_0) {
  event_inherited();
  audio_play_sound(sndLevelUp, 10, false, global::Volume_SFX * 1.3, 0, 1, 1);
  const struct {
    double x;
    int32_t icon;
  } icons[] = {{560, sprStatBalance}, {960, sprStatSpin}, {1360, sprStatAccel}};
  for (const auto& i : icons) {
    const Value p = instance_create_layer(i.x, 940, "HUD", objStatParticle);
    var::statImg.of(p) = i.icon;
  }
}

KVL_EVENT(kvl_Object_objHUD_LevelUp_Other_12) {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  SnapParallax(0.25, false);
}

KVL_EVENT(kvl_Object_objHUD_LevelUp_Other_13) {
  const Value steps = global::delta_time / 1000000 * 60;
  // Waiting for an earlier level-up pop-up, the word neither ages nor grows:
  // it starts its second when its turn comes.
  const bool queued = EarlierLevelUpShown();
  const bool blocked = queued || ResultPopupShown();
  if (!blocked) var::timer_destroy += steps;
  // The lawn-mowing visit is never frozen by this pop-up.
  PopupAge(global::ActivityType != 1);
  var::text0 = UpperLoc("levelUp") + "!";
  if (!queued) var::textScale += 0.01 * steps;
  if (blocked) return;
  draw_set_valign(kMiddle);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  // The language's font, in its caption form (drawn at its own scale).
  const CaptionFont caption = LanguageCaptionFont();
  draw_set_font(caption.font);
  gpu_set_tex_filter(global::TextureFilter);
  draw_set_alpha(0.2);
  draw_rectangle_color(0, 0, display_get_gui_width(), display_get_gui_height(), kInk, kInk, kInk, kInk, false);
  draw_set_alpha(1);
  // A word longer than the reference one is narrowed to its width, as the win
  // and lose words are: a long one ran into the opponent's ability panel.
  const Value r = clamp(string_width(var::text0) / string_width("LEVEL UP!"), 1, 9999);
  const Value step = round(var::textScale);
  DrawCaption(caption, var::x - var::xx, var::y - var::yy, AsText(var::text0), 64, 400, 4.5 * step / r,
              2.2 * step / r, 13.5 * round(var::textScale - 1), kWhite, var::alpha);
  gpu_set_tex_filter(0);
}
