// objHUD_BladePreview: the player's top on the hub's HUD as a spinning stack of
// its three equipped parts, and the door to the customisation page (menu page
// 2): a click opens it (the stack grows and its parts move apart) and closes
// it. A new-part badge waits under it until the next click. The part flyers
// steer into its place.
#include "game/framework/PlayerPad.h"
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

constexpr int32_t kCaptionStrip = 251;
constexpr double kCaptionMargin = 8;
constexpr int32_t kBadge = 285;
constexpr double kPadB = 32770;
constexpr double kKeyEscape = 27;

double CameraSpin() {
  if (!instance_exists(objCamera_Map).Truth()) return 0;
  const Value speed = var::camRotSpeed.of(objCamera_Map);
  return speed.IsNumber() ? speed.Real() : 0;
}

// Whether the GUI cursor lies on the caption strip drawn under the top at
// (cx, cy + 70), `widthFactor` times its least width, tilted by `angle`: the
// caption names the button and takes its clicks too.
bool OnCaption(const Value& cx, const Value& cy, const Value& widthFactor, const Value& angle) {
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return false;
  const Value dx = var::x.of(target) - cx, dy = var::y.of(target) - (cy + 70);
  // Into the strip's own frame (turned back by its tilt; y grows downwards).
  const Value along = lengthdir_x(1, angle) * dx + lengthdir_y(1, angle) * dy;
  const Value across = -lengthdir_y(1, angle) * dx + lengthdir_x(1, angle) * dy;
  // With a margin for a hand that stops at the strip's edge.
  const Value halfW = sprite_get_width(kCaptionStrip) * 3.6 * widthFactor / 2 + kCaptionMargin;
  const Value halfH = sprite_get_height(kCaptionStrip) / 2 + kCaptionMargin;
  return abs(along) <= halfW && abs(across) <= halfH;
}

bool ConfirmReleased() {
  return mouse_check_button_released(1).Truth() || gamepad_button_check_released(PlayerPad(), 32769) == 1;
}

bool UsingController() {
  return instance_exists(objInputController).Truth() && var::usingController.of(objInputController).get().Truth();
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objHUD_BladePreview_Create_0) {
  event_inherited();
  var::moveScale = 1;
  var::bRot = 0;
}

KVL_EVENT(kvl_Object_objHUD_BladePreview_Other_10) {
  var::text0 = Value("");
  var::text1 = Value("");
  var::text2 = Value("");
  const bool open = global::MenuNum == kPageCustomise;
  var::check = open;
  var::label = UpperLoc(open ? "close" : "customize");
  var::labelLang = global::Language;
}

KVL_EVENT(kvl_Object_objHUD_BladePreview_Other_11) {
  event_inherited();
  ControllerCall(kvl_Script_objAchievementController_CheckBladeComposition);
  var::fillRad = 0;
  if (global::MenuNum == kPageCustomise) {
    global::MenuNum = kPageNone;
    var::check = false;
    PlaySfx(kSndPageClose, 100);
  } else if (global::MenuNum == kPageNone) {
    global::MenuNum = kPageCustomise;
    var::check = true;
    PlaySfx(kSndPageOpen, 100);
  }
  global::NewPart = 0;
  event_user(0);
}

KVL_EVENT(kvl_Object_objHUD_BladePreview_Other_12) { var::paralaxDiv = 0.75; }

KVL_EVENT(kvl_Object_objHUD_BladePreview_Other_13) {
  if (global::MenuNum == kPageNone || global::MenuNum == kPageCustomise)
    EaseAlpha(1);
  else
    EaseAlpha(0);
  if (UsingController() && global::MenuNum == kPageCustomise && gamepad_button_check_released(PlayerPad(), kPadB).Truth()) {
    global::MenuNum = kPageNone;
    var::check = false;
    event_user(0);
  }
  // Escape closes the open page as a click on the preview (its close button)
  // does: the click, the closing sound, the new-part badge cleared.
  if (global::MenuNum == kPageCustomise && keyboard_check_released(kKeyEscape).Truth()) event_user(1);
  // The caption follows a change of language.
  if (!(var::labelLang == global::Language)) event_user(0);
}

KVL_EVENT(kvl_Object_objHUD_BladePreview_Draw_64) {
  event_inherited();
  const Value cx = var::x - var::xx, cy = var::y - var::yy;
  // The caption's width is measured before the stack, in the font current
  // then; the strip and its text are drawn after the stack, whose parts (drawn
  // at 2.5 times and more) reach below the caption's place and would hide it.
  const Value label = var::label;
  const Value captionWidth = EmptyText(label) ? Value(0) : clamp(string_width(label), 230, 9999) / 230;
  // The caption under the top answers as the top does (the base's hover test
  // knows only the top's own mask), once the button is near full strength.
  if (!EmptyText(label) && var::image_alpha >= 0.9 && var::hover < 1 &&
      OnCaption(cx, cy, captionWidth, var::image_angle - 8)) {
    var::hover = 1;
    if (ConfirmReleased()) event_user(1);
  }
  const double spin = CameraSpin();
  var::bRot -= 1 + 32 * spin * spin;
  const bool open = global::MenuNum == kPageCustomise;
  const Value target = open ? Value(2160 - (1080 - var::y)) : Value(1);
  const Value angle = var::bRot, alpha = var::image_alpha, frame = var::image_index;
  static constexpr double kLift[3] = {0.09, 0.2, 0.31};
  Value moveScale = var::moveScale;
  // Thirty slices, i = 0, 0.1, ... 2.9: ten per part, the top slice of each white.
  for (int n = 0; n < 30; ++n) {
    const int p = n / 10;
    const double col = n % 10 == 9 ? kWhite : kSilver;
    moveScale += (target - moveScale) / 128;
    const Value s = clamp(moveScale, 2.5, 3);
    const Value part = global::ActivePart[p];
    if (!part.IsStruct()) continue;
    draw_sprite_ext(part[var::sprite], frame, cx - 0.08 * moveScale, cy - 1.2 * n - kLift[p] * moveScale, s, s, angle,
                    col, alpha);
  }
  var::moveScale = moveScale;
  if (!EmptyText(label)) {
    draw_sprite_ext(kCaptionStrip, var::image_index, cx, cy + 70, 3.6 * captionWidth, 1, var::image_angle - 8, kWhite,
                    0.8 * var::image_alpha);
    draw_set_valign(1);
    draw_set_halign(1);
    draw_set_font(global::fnt2);
    var::col = kInk;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, cy + 70 - var::fontYOff, label, 55, 9999, 0.85, 0.85,
         var::image_angle - 8, kInk, kInk, kInk, kInk, var::image_alpha);
  }
  var::col = kWhite;
  if (global::MenuNum == kPageNone && global::NewPart > 0) {
    gpu_set_tex_filter(global::TextureFilter);
    draw_sprite_ext(kBadge, 0, cx - 18, cy - 96, 1, 1, var::image_angle + 12, kWhite, 1);
    gpu_set_tex_filter(false);
  }
}
