// What the hub's objects share: the frame factor, the effect sound call, the
// localised text helpers, the view conversions done in place (no ViewPoint
// struct per call: nodes convert their position every GUI frame) and the
// constants of the hub's colours and input codes.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::hub {

inline constexpr double kTextGrey = 4210752;       // 0x404040
inline constexpr double kWarningRed = 3296767;     // red 255, green 77, blue 50
inline constexpr double kBoxText = 3421740;        // red 44, green 54, blue 52
inline constexpr double kNewsOrange = 4443647;     // red 255, green 205, blue 67

// Gamepad 0's buttons on the hub.
inline constexpr double kPadA = 32769, kPadB = 32770, kPadLB = 32773, kPadRB = 32774, kPadLT = 32775,
                        kPadRT = 32776;

// The frame factor: delta_time / 1,000,000 x 60, 1 at sixty frames a second.
inline Value F() { return StepFactor(); }

// An effect sound: not looped, at the effect volume, offset 0, pitch 1, listener 1.
inline void PlaySfx(const Value& sound, int priority) {
  audio_play_sound(sound, priority, false, global::Volume_SFX, 0, 1, 1);
}

// The text of a localisation key, and the same in upper case.
inline Value L(const char* key) { return Call(kvl_Script_get_loc, key); }
inline Value U(const char* key) { return string_upper(L(key)); }

// A point's offset from the centre of the camera's view, turned by minus the
// view angle (x to the right, y to the bottom of the turned view).
inline void ToCameraSpace(const Value& px, const Value& py, const Value& camera, Value& qx, Value& qy) {
  Value w = camera_get_view_width(camera), h = camera_get_view_height(camera);
  Value dx = px - (camera_get_view_x(camera) + w / 2), dy = py - (camera_get_view_y(camera) + h / 2);
  Value a = -camera_get_view_angle(camera);
  Value c = dcos(a), s = dsin(a);
  qx = dx * c - dy * s;
  qy = dx * s + dy * c;
}

// The same point on the GUI layer: the camera-space offset rescaled from the
// view size to the GUI size, measured from the GUI's top-left corner.
inline void ToGuiSpace(const Value& qx, const Value& qy, const Value& camera, Value& gx, Value& gy) {
  Value w = camera_get_view_width(camera), h = camera_get_view_height(camera);
  gx = (qx + w * 0.5) * (display_get_gui_width() / w);
  gy = (qy + h * 0.5) * (display_get_gui_height() / h);
}

// The view's aspect factor k = (view height / view width) x 1.77 of view 0.
inline Value AspectFactor() {
  Value camera = global::view_camera[0];
  return camera_get_view_height(camera) / camera_get_view_width(camera) * 1.77;
}

// The instance has a variable cullTrigger0 and it equals 1.
inline bool CullFlagSet() {
  return var::cullTrigger0.exists() && var::cullTrigger0 == 1;
}

// Writes the offer's and the commit's arena parameters in their order.
inline void SetArena(double friction, double slope, double sizeDivisor, double boundaryDecel, double powerupTimer,
                     const Value& col, const Value& gimmick) {
  global::ArenaFriction = friction;
  global::ArenaSlope = slope;
  global::ArenaSize = camera_get_view_width(global::view_camera[0]) / sizeDivisor;
  global::ArenaBoundaryDecel = boundaryDecel;
  global::ArenaPowerupTimerMax = powerupTimer;
  global::ArenaCol = col;
  global::ArenaGimmick = gimmick;
}

// The battle commits' common steps 3 to 7: the opponent's stats on the node from
// the base stats, the level and the three parts' bonuses, then the globals.
void CommitOpponent(const Value& family, const Value& expGain);

}  // namespace kvl::hub

namespace kvl::hub {

// The opponent's figure and the bowl, set down at the node's place.
inline void CreateCompanions() {
  instance_create_layer(var::x, var::y, "Map_Nodes", objMAP_NPCParent);
  instance_create_layer(var::x, var::y, "Map_Nodes", objWok);
}

// The day's three offer values doubled by the double-bets modifier, then the skull.
inline void DoubleBets() {
  if (global::Unlock[11] == 1) {
    var::payout *= 2;
    var::penalty *= 2;
    var::expPayout *= 2;
  }
}

// The family of an ordinary battle: one of ten, each with the same chance.
inline Value OrdinaryFamily() { return choose(10, 68, 69, 74, 11, 75, 73, 78, 77, 76); }

// A battle whose loss the player's money cannot pay (the skull) says what the
// skull means on its third line: the loss ends the run.
inline void SkullLine() { var::text3 = var::skull == 1 ? L("lossEndsRun") : Value(""); }

// The level line, the title and the stake lines of the day and level counters.
inline void BattleTexts() {
  var::levelText = L("lv") + " " + string(var::level);
  var::text0 = U("node0Battle") + "!";
  var::text1 = Value("+") + string(var::expPayout) + " " + U("exp");
  var::text2 = L("bet") + ": $" + string(var::payout);
  SkullLine();
}

}  // namespace kvl::hub

namespace kvl::hub {

// The HUD panels' and pop-ups' placement: the parallax strength 0.25 and its
// first offsets taken at once (from the display's size), not eased.
inline void PanelPlacement() {
  var::paralaxDiv = 0.25;
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / 0.25);
  var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / 0.25);
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

// A panel's anchor: its place less the parallax offset, raised by the news bar.
inline void PanelAnchor(Value& ax, Value& ay) {
  ax = var::x - var::xx;
  ay = var::y - var::yy - global::NewsBarY;
}

// Left, middle-aligned text at full draw alpha in the given font.
inline void PanelText(const Value& font) {
  draw_set_valign(1);
  draw_set_halign(0);
  draw_set_alpha(1);
  draw_set_font(font);
}

inline void DrawPanelText(const Value& x, const Value& y, const Value& text, double xs, double ys,
                          const Value& colour, double alpha, double wrap = 400) {
  Call(kvl_Script_draw_text_ext_transformed_color_loc, x, y, text, 16, wrap, xs, ys, 0, colour, colour, colour, colour,
       alpha);
}

}  // namespace kvl::hub

namespace kvl::hub {

// A pop-up caption at the instance's GUI place less its parallax: two dark
// copies a pixel up-left and down-right at a sixth of the alpha, then white.
inline void DrawCaption(const Value& text, const Value& xs, const Value& ys, const Value& alpha) {
  const Value px = var::x - var::xx, py = var::y - var::yy;
  const Value shade = alpha / 6;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px - 1, py - 1, text, 16, 400, xs, ys, 0, kBoxText, kBoxText,
       kBoxText, kBoxText, shade);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px + 1, py + 1, text, 16, 400, xs, ys, 0, kBoxText, kBoxText,
       kBoxText, kBoxText, shade);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, px, py, text, 16, 400, xs, ys, 0, c_white, c_white, c_white,
       c_white, alpha);
}

// The pop-ups' timer: the freeze while young, the fade, the end.
inline void CaptionTimer() {
  const Value t = var::timer_destroy;
  if (t <= 49) global::Inactive = 6;
  if (t >= 57) var::alpha -= 0.33;
  if (t >= 60) instance_destroy();
}

inline void CaptionPlacement() {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  var::paralaxDiv = 0.25;
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / 0.25);
  var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / 0.25);
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

}  // namespace kvl::hub
