// objHUD_Cutscene: the slide shows of the intro (three captions over the room)
// and of the ending (seven slides with full-screen pictures, flashes and the
// spinning figure). Each slide needs the input released once and then held for
// half a second; a bar under the prompt shows the hold, its full length outlined
// and the words above the prompt saying to hold (a click alone does nothing
// here, and the picture stands still until then); beside the bar the slide's
// number of all. After the last slide
// the freeze is held a little longer and then the cutscene ends: its Destroy
// moves on to the hub or to the ending. The game controller creates it.
#include "game/framework/PlayerPad.h"
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

constexpr int32_t kPromptPad = 151;
constexpr int32_t kPromptMouse = 152;
// The ending's pictures by slide.
constexpr int32_t kEndingImages[] = {162, 168, 37, 163, 164, 393, 392};
constexpr double kHoldToAdvance = 30;

bool AdvanceHeld() { return bool(mouse_check_button(kMouseLeft)) || bool(gamepad_button_check(PlayerPad(), kPadA)); }
bool AdvanceReleased() {
  return bool(mouse_check_button_released(kMouseLeft)) || bool(gamepad_button_check_released(PlayerPad(), kPadA));
}

// The caption slot of slide `used` (0 to 6); none past them.
Value Caption(int used) {
  switch (used) {
    case 0: return var::text0;
    case 1: return var::text1;
    case 2: return var::text2;
    case 3: return var::text3;
    case 4: return var::text4;
    case 5: return var::text5;
    default: return var::text6;
  }
}

void Advance() {
  var::useTimer = 0;
  var::used += 1;
  var::releasedClick = 0;
  var::tString = Value("");
  audio_play_sound(choose(48, 49, 50, 51, 52, 53), 10, false, global::Volume_SFX, 0, 1, 1);
  if (global::room != rmEndingCutscene) return;
  if (var::used < var::maxUses - 1) instance_create_depth(0, 0, -9999, objCutsceneFlash);
  if (var::used == 5) instance_create_depth(global::room_width / 2, global::room_height / 2, -9999, objMrXSpin);
}

void DrawPromptAndBar(const Value& w, const Value& h, const Value& prompt) {
  const Value px = w / 2 - var::xx, py = h - var::yHUDDist - var::yy;
  const Value alpha = var::alpha;
  draw_sprite_ext(prompt, var::image_index, px + 2, py + 4, 1, 1, 0, kBlack, alpha / 2);
  draw_sprite_ext(prompt, var::image_index, px, py, 1, 1, 0, kWhite, alpha);
  const Value held = var::useTimer;
  // The bar's full length (half a second held), so the first press shows what fills.
  draw_set_colour(kWhite);
  draw_set_alpha(alpha * 0.8);
  draw_rectangle(px - 47, py + 46, px - 45 + 3 * kHoldToAdvance + 2, py + 66, true);
  // "Hold to continue", pulsing gently on the real clock, above the prompt.
  const Value pulse = 0.8 + 0.2 * dsin(global::current_time / 2.5);
  const Value hold = Loc(UsingController() ? "tutHoldPad" : "tutHold");
  draw_set_font(global::fnt2);
  draw_set_valign(kAlignMiddle);
  draw_set_halign(kAlignCentre);
  gpu_set_tex_filter(global::TextureFilter);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px + 2, py - 70 + 3, hold, 40, 900, 0.9, 0.9, 0, kBlack, kBlack,
       kBlack, kBlack, alpha * pulse / 2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px, py - 70, hold, 40, 900, 0.9, 0.9, 0, kWhite, kWhite, kWhite,
       kWhite, alpha * pulse);
  // Which slide of how many, beside the bar: each hold shows one more, and a
  // player who keeps holding sees the count wait for the next press.
  draw_set_halign(0);
  const Value count = string(var::used + 1) + Value(" / ") + string(var::maxUses);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px + 70 + 2, py + 56 + 3, count, 40, 400, 0.9, 0.9, 0, kBlack,
       kBlack, kBlack, kBlack, alpha / 2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px + 70, py + 56, count, 40, 400, 0.9, 0.9, 0, kWhite, kWhite,
       kWhite, kWhite, alpha);
  draw_set_halign(kAlignCentre);
  gpu_set_tex_filter(0);
  draw_set_colour(kBlack);
  draw_set_alpha(0.5);
  if (held >= 1) draw_rectangle(px - 45 + 2, py + 48 + 4, px - 45 + 3 * held + 2, py + 64 + 4, false);
  draw_set_colour(kWhite);
  draw_set_alpha(1);
  if (held >= 1) draw_rectangle(px - 45, py + 48, px - 45 + 3 * held, py + 64, false);
}

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objHUD_Cutscene_Create_0) {
  event_inherited();
  var::maxUses = 7;
  var::releasedClick = 1;
  var::yHUDDist = 190;
  var::tWidth = 600;
  var::used = 0;
  var::useTimer = 0;
  var::tString = var::text0;
  var::textScale = 1;
  var::alpha = 1;
  var::timer_destroy = 0;
  var::imageToRender = kEndingImages[0];
  if (global::room == rmIntroCutscene) {
    var::text0 = Loc("cutscene0");
    var::text1 = Loc("cutscene1");
    var::text2 = Loc("cutscene2");
    var::maxUses = 3;
  }
  if (global::room == rmEndingCutscene) {
    var::text1 = Loc("cutscene5");
    var::text2 = Loc("cutscene6");
    var::text3 = Loc("cutscene7");
    var::text4 = Loc("cutscene8");
    var::text6 = Loc("cutscene9");
    var::maxUses = 7;
    var::yHUDDist = 96;
    var::tWidth = 700;
    instance_create_depth(0, 0, -9999, objCutsceneFlash);
    // With the screen shake switched off the shake ends itself on creation.
    const Value shake = instance_create_depth(var::x, var::y, 0, objShake_Rotate);
    if (instance_exists(shake)) var::shake.of(shake) = 2;
  }
}

// Placed without a glide: the offset starts where the cursor puts it.
KVL_EVENT(kvl_Object_objHUD_Cutscene_Other_12) {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  var::useTimer = 0;
  var::used = 0;
  var::paralaxDiv = 0.5;
  const Value target = var::target;
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objHUD_Cutscene_Other_13) {
  const Value w = display_get_gui_width(), h = display_get_gui_height();
  if (AdvanceHeld()) {
    if (var::releasedClick == 1) var::useTimer += StepFactor();
  } else {
    var::useTimer = 0;
  }
  if (var::useTimer >= kHoldToAdvance && var::used < var::maxUses) Advance();
  if (AdvanceReleased()) var::releasedClick = 1;
  if (var::used == var::maxUses) var::timer_destroy += StepFactor();
  if (var::timer_destroy <= 49) global::Inactive = 6;
  if (var::timer_destroy >= 57) var::alpha -= 0.01;
  if (var::timer_destroy >= 60) {
    instance_destroy();
    return;
  }
  var::textScale = 0.35;
  const Value used = var::used;
  if (used >= 0 && used <= 6 && frac(used) == 0) var::tString = Caption(used.Int());
  if (global::room == rmEndingCutscene) {
    if (used >= 0 && used <= 6) var::imageToRender = kEndingImages[used.Int()];
    gpu_set_tex_filter(global::TextureFilter);
    draw_sprite_pos(var::imageToRender, 0, 0, 0, w, 0, w, h, 0, h, 1);
    gpu_set_tex_filter(0);
  }
  const Value prompt = UsingController() ? Value(kPromptPad) : Value(kPromptMouse);
  draw_set_valign(kAlignMiddle);
  draw_set_halign(kAlignCentre);
  draw_set_alpha(1);
  draw_set_font(global::fnt0);
  gpu_set_tex_filter(global::TextureFilter);
  const Value caption = AsText(var::tString);
  const Value sx = 4.5 * var::textScale, sy = 3.2 * var::textScale, alpha = var::alpha;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx + 2, var::y - var::yy + 4, caption, 96,
       var::tWidth, sx, sy, 0, kBlack, kBlack, kBlack, kBlack, alpha / 2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x - var::xx, var::y - var::yy, caption, 96, var::tWidth, sx,
       sy, 0, kWhite, kWhite, kWhite, kWhite, alpha);
  gpu_set_tex_filter(0);
  if (var::used < var::maxUses) DrawPromptAndBar(w, h, prompt);
}

KVL_EVENT(kvl_Object_objHUD_Cutscene_Destroy_0) {
  if (global::room == rmIntroCutscene) room_goto(rmMap);
  if (global::room == rmEndingCutscene) room_goto(rmEnding);
}
