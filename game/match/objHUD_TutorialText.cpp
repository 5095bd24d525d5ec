// objHUD_TutorialText: one hint of the battle tutorial, its text set by the
// creator, with the input prompt below it. Holding the left mouse button or the
// pad's A button for half a second dismisses it (a bar grows while held); the
// game stays frozen until a little after, then the tutorial moves on by one.
// While it waits the picture under it is veiled and the prompt says to hold,
// with the bar's full length outlined and the words pulsing in real time: a
// frozen battle (a hit flash held on screen) must not read as a hung game, and
// a plain click, which does nothing here, must show what is wanted.
#include "game/framework/CjkBreaks.h"
#include "game/framework/PlayerPad.h"
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// The hold line under the prompt: its line separation, wrap width and scale.
constexpr double kHoldSep = 40, kHoldWidth = 520, kHoldScale = 0.9;

// The hint's lines: the runner breaks its wrap width only at spaces, which a
// Japanese or Chinese hint has none of, so such a text gets its break marks and
// goes through the game's mark wrapper first (the same width, in the hint's
// font); every other text is left to the runner.
Value HintLines(const Value& text, double width) {
  const std::string marked = kvl::cjk::MarkBreaks(text.Text());
  if (marked.find("\xE2\x80\x8B") == std::string::npos) return text;
  return Call(kvl_Script_wrap_by_zwsp, Value(marked), width, global::fnt1);
}

// Whether this hint lays the veil and the prompt's plate: the first hint still
// waiting does. Hits made while a hint waits make copies of it (each contact
// makes one, and two tops in one step make two), all drawn at the same place;
// each copy's own veil would darken the battle again, so the battle is dimmed
// once however many wait.
bool LaysTheVeil() {
  const int32_t n = instance_number(objHUD_TutorialText).Int();
  for (int32_t i = 0; i < n; ++i) {
    const Value h = instance_find(objHUD_TutorialText, i);
    // A copy made this step has not been placed yet: it waits too.
    if (NumberOr(VarOf(h, var::used), 0) <= 0) return h == Value(var::id);
  }
  return true;
}

}  // namespace
}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_TutorialText_Other_12) {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  var::useTimer = 0;
  var::used = 0;
  SnapParallax(0.25, false);
}

KVL_EVENT(kvl_Object_objHUD_TutorialText_Other_13) {
  // A battle decided before the hint was read (a top knocked out in the step a
  // cube brought the hint): the result is shown, not the hint over it, and the
  // tutorial stays where it was, so the hint comes again in the next battle.
  const Value winner = ControlVar(var::winner);
  if (var::used == 0 && ControlVar(var::matchOver) == 1 && (winner == 1 || winner == 2)) {
    instance_destroy();
    return;
  }
  const Value steps = 60 * (global::delta_time / 1000000);
  if (mouse_check_button(kMouseLeft).Truth() || gamepad_button_check(PlayerPad(), kPadA).Truth())
    var::useTimer += steps;
  else
    var::useTimer = 0;
  if (var::useTimer >= 30) var::used = 1;
  if (var::used == 1) var::timer_destroy += steps;
  // The freeze outlasts the next step whatever a frame lasts: the controller
  // takes a frame's steps off it, and a frame of 6 steps or more (10 frames a
  // second) would let the battle and its clock run on under the hint.
  //
  // The launch waits for the hint: the countdown counts real time, so a hint
  // read for longer than the countdown would let the top go the moment the
  // freeze ends, towards wherever the pointer was left while the button was
  // held, with no countdown or arm seen. While the hint holds the freeze, the
  // countdown is kept at its full length; it runs once the battle moves again.
  if (var::timer_destroy <= 49) {
    global::Inactive = max(6, steps + 1);
    const Value c = Control();
    if (Exists(c) && ControlVar(var::timer_startMatch) > 0)
      var::timer_startMatch.of(c) = ControlVar(var::startMatchPauseTime);
  }
  if (var::timer_destroy >= 57) var::alpha -= 0.33;
  if (var::timer_destroy >= 60) {
    global::Tutorial += 1;
    instance_destroy();
  }
  var::textScale = 0.25;
  const bool pad = instance_exists(objInputController).Truth() &&
                   Value(var::usingController.of(instance_find(objInputController, 0))).Truth();
  const int32_t icon = pad ? sprPrompt_Gamepad : sprPrompt_Mouse;
  if (var::used > 0) return;
  const Value px = var::x - var::xx, py = var::y - var::yy;
  const bool veil = LaysTheVeil();
  if (veil) {
    draw_set_colour(0);
    draw_set_alpha(0.45 * var::alpha);
    draw_rectangle(0, 0, display_get_gui_width(), display_get_gui_height(), false);
  }
  draw_set_valign(kTop);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  draw_set_font(global::fnt1);
  gpu_set_tex_filter(global::TextureFilter);
  const Value text = HintLines(AsText(var::text0), 600);
  const Value xs = 4.5 * var::textScale, ys = 2.2 * var::textScale;
  DrawText(px + 2, py + 4, text, 96, 600, xs, ys, 0, 0, var::alpha / 2);
  DrawText(px, py, text, 96, 600, xs, ys, 0, kWhite, var::alpha);
  gpu_set_tex_filter(0);
  // A dark plate under the prompt, the bar and the hold line: they lie over the
  // bowl, where the veiled floor alone leaves the line too faint to read.
  // The line wraps at a width that keeps it, and the plate, clear of the
  // opponent's card on the right during a launch countdown; the plate takes the
  // wrapped lines' width and height.
  const Value hold = Loc(pad ? "tutHoldPad" : "tutHold");
  draw_set_font(global::fnt2);
  const Value plate = max(string_width_ext(hold, kHoldSep, kHoldWidth) * kHoldScale, 200) / 2 + 32;
  const Value plateFoot = py + 390 + string_height_ext(hold, kHoldSep, kHoldWidth) * kHoldScale + 18;
  if (veil) {
    draw_set_colour(0);
    draw_set_alpha(0.6 * var::alpha);
    draw_rectangle(px - plate, py + 252, px + plate, max(py + 446, plateFoot), false);
  }
  draw_set_alpha(1);
  draw_set_font(global::fnt1);
  draw_sprite_ext(icon, var::image_index, px + 2, py + 304, 1, 1, 0, 0, var::alpha / 2);
  draw_sprite_ext(icon, var::image_index, px, py + 300, 1, 1, 0, kWhite, var::alpha);
  draw_set_colour(0);
  draw_set_alpha(0.5);
  if (var::useTimer >= 1) draw_rectangle(px - 43, py + 352, px - 43 + 3 * var::useTimer, py + 368, false);
  draw_set_colour(kWhite);
  draw_set_alpha(1);
  if (var::useTimer >= 1) draw_rectangle(px - 45, py + 348, px - 45 + 3 * var::useTimer, py + 364, false);
  // The bar's full length (30 sixtieths held), so the first press shows what fills.
  draw_rectangle(px - 47, py + 346, px + 47, py + 366, true);
  // "Hold to continue", pulsing gently on the real clock: it moves while the battle stands.
  const Value pulse = 0.85 + 0.15 * dsin(global::current_time / 2.5);
  draw_set_font(global::fnt2);
  gpu_set_tex_filter(global::TextureFilter);
  DrawText(px + 2, py + 392, hold, kHoldSep, kHoldWidth, kHoldScale, kHoldScale, 0, 0, var::alpha * pulse / 2);
  DrawText(px, py + 390, hold, kHoldSep, kHoldWidth, kHoldScale, kHoldScale, 0, kWhite, var::alpha * pulse);
  gpu_set_tex_filter(0);
  draw_set_alpha(1);
}
