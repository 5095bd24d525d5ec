// What the battle HUD's panels, pop-ups and flyers share: their colours, the
// frame factor and a bounded easing step, the reads of the match controller
// that hold while it is missing or not yet set up, the localised texts, the
// parallax snap of a panel's placement and the life cycle of the pop-ups.
#pragma once

#include <memory>

#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Platform/Instance.h"
#include "game/framework/LocalisedText.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "game/menus/MenusCommon.h"

namespace kvl::hud {

inline constexpr double kInk = 3421740;      // 0x34362C: text, shadows, veils, silhouettes
inline constexpr double kAlarm = 3296767;    // 0x324DFF: red-orange of losses and empty money
inline constexpr double kWhite = 16777215;   // 0xFFFFFF
inline constexpr double kMagenta = 16711935; // 0xFF00FF: the experience panel's shadow copy
inline constexpr double kAmber = 4435711;    // 0x43AEFF: the money panel's shadow copy
inline constexpr double kLoss = 8421631;     // 0x8080FF: a loss's money line, light red on its dark plate

// Text alignments of draw_set_halign / draw_set_valign.
inline constexpr double kLeft = 0, kCentre = 1, kTop = 0, kMiddle = 1, kBottom = 2;
// Mouse button 1 and the A button of gamepad slot 0.
inline constexpr double kMouseLeft = 1, kPadA = 32769;

// The frame factor: the last frame's length in steps of a 60-per-second clock.
inline Value F() { return StepFactor(); }

// One easing step scaled by the frame factor, `cur` moving 1/divisor of its gap
// per sixtieth of a second. The share taken in one frame never exceeds the whole
// gap, so a long frame (a hitch) lands on the target instead of overshooting it
// or, past twice the divisor, swinging ever wider.
inline Value EaseScaled(const Value& cur, const Value& target, double divisor, const Value& f) {
  Value share = f / divisor;
  if (share > 1) share = 1;
  return cur + (target - cur) * share;
}

// The first match controller, or noone while the room has none.
inline Value Control() {
  if (!instance_exists(objFightControl).Truth()) return Value(noone);
  return instance_find(objFightControl, 0);
}

// The instance that a block over `target` runs as once: `target` an instance id
// (a number or reference from the first instance id) of an instance that is
// active and not marked destroyed, the block's one pass. Null in every other
// case, where the block itself decides.
inline CInstance* ActiveInstanceOf(const Value& target) {
  const uint32_t kind = RValue_Kind(target.v);
  if (kind != VALUE_REAL && kind != VALUE_REF) return nullptr;
  if (RValue_AsInt32(target.get()) < INSTANCE_FIRST_ID) return nullptr;
  CInstance* instance = detail::WriteInstanceOf(target.v);
  return With_IsActive(instance) ? instance : nullptr;
}

// The member holding a number of that instance: what the block's test for the
// variable finds and its read copies out. Null when there is none.
inline const RValue* ActiveNumberMember(const Value& target, const LinkSymbol& s) {
  CInstance* instance = ActiveInstanceOf(target);
  return instance != nullptr ? detail::OwnNumberCell(instance, s) : nullptr;
}

// A member of that instance holding an array (a plain member, no accessor):
// the block's test finds it, and its read is the variable layer's read of the
// instance's member, made here without the block. False, nothing read, in any
// other case.
inline bool ReadActiveArrayMember(const Value& target, const LinkSymbol& s, Value* out) {
  if (s.id < VARIABLE_SLOT_BASE) return false;
  CInstance* instance = ActiveInstanceOf(target);
  if (instance == nullptr) return false;
  const RValue* cell = reinterpret_cast<ZRObjectBase*>(instance)->FindMemberInMap(s.id);
  if (cell == nullptr || ObjectProperty_Is(cell) || RValue_Kind(*cell) != VALUE_ARRAY) return false;
  *out = detail::ReadOwn(instance, s, VARIABLE_NO_INDEX);
  return true;
}

// A variable of the match controller; undefined while there is no controller or
// it has not set the variable yet (it sets its variables up in its Create).
template <class Name>
Value ControlVar(const Name& name) {
  Value out;
  const Value c = Control();
  // An instance that has such a member exists (it is active and not marked
  // destroyed), so the member is read before the test of the controller.
  if (const RValue* cell = ActiveNumberMember(c, *name.symbol)) return Value(*cell);
  if (ReadActiveArrayMember(c, *name.symbol, std::addressof(out))) return out;
  if (!Exists(c)) return out;
  with(c, [&] {
    if (name.exists()) out = name.get();
  });
  return out;
}

// A variable of an instance that may be gone or may lack it: undefined then.
template <class Name>
Value VarOf(const Value& inst, const Name& name) {
  Value out;
  if (ReadActiveArrayMember(inst, *name.symbol, std::addressof(out))) return out;
  if (!Exists(inst)) return out;
  with(inst, [&] {
    if (name.exists()) out = name.get();
  });
  return out;
}

// Entry i of the controller's list of opponent tops: 0 for an empty entry or
// one past the list's end; undefined while the controller has no list.
inline Value CompEntry(int i) {
  const Value comp = ControlVar(var::comp);
  if (!comp.IsArray()) return Value();
  if (i >= array_length(comp).Int()) return Value(0);
  return comp[i];
}

// A number read that may be undefined, as a number (`fallback` when it is none).
inline Value NumberOr(const Value& v, double fallback) { return v.IsNumber() ? v : Value(fallback); }

// The localised text of a key, and the same in capitals.
inline Value Loc(const char* key) { return Call(kvl_Script_get_loc, key); }
inline Value UpperLoc(const char* key) { return string_upper(Loc(key)); }

// string(v), kept as it is when it already is a text.
inline Value AsText(const Value& v) { return v.IsString() ? v : string(v); }

// Text through the game's font-offset drawing, one colour in all four corners.
inline void DrawText(const Value& x, const Value& y, const Value& text, double sep, double width, const Value& xs,
                     const Value& ys, const Value& angle, const Value& colour, const Value& alpha) {
  DrawTextExtTransformedColourLoc(x, y, text, Value(sep), Value(width), xs, ys, angle, colour, colour, colour, colour,
                                  alpha);
}

// The large captions' font (game over, win, lose, level up, time, the counted
// rewards): each popup font has a caption twin made `size` times as large that
// holds those captions' characters. A caption is drawn in it at 1/`size` of the
// popup font's scale, the same size on screen, and keeps its corners' shape
// where the popup font, drawn up to twenty times its size, notches and blurs
// them. A font without a twin (none of the popup fonts) is its own caption font.
struct CaptionFont {
  Value font;
  double size = 1;  // the caption font against the popup font
};
inline CaptionFont CaptionFontOf(const Value& popup) {
  static constexpr struct {
    int32_t popup, caption;
  } kTwins[] = {{fnt_Popup_JP, fnt_Caption_JP},
                {fnt_Popup_SC, fnt_Caption_SC},
                {fnt_Popup_TC, fnt_Caption_TC},
                {fnt_Popup, fnt_Caption}};
  if (popup.IsNumber())
    for (const auto& t : kTwins)
      if (popup.Real() == t.popup) return {Value(t.caption), 4};
  return {popup, 1};
}
// The caption font of the language's popup font `fnt1`.
inline CaptionFont LanguageCaptionFont() { return CaptionFontOf(global::fnt1); }

// A caption in its caption font, its line separation, wrap width and scales
// given as for the popup font.
inline void DrawCaption(const CaptionFont& c, const Value& x, const Value& y, const Value& text, double sep,
                        double width, const Value& xs, const Value& ys, const Value& angle, const Value& colour,
                        const Value& alpha) {
  DrawText(x, y, text, sep * c.size, width * c.size, xs / c.size, ys / c.size, angle, colour, alpha);
}

// A ring of copies of a text in `ring`, `radius` GUI pixels out in eight
// directions, drawn under the text itself: an outline that keeps a text whose
// colour the HUD fixes readable over whatever lies behind it. A turned text
// gets its ring turned with it.
inline void DrawTextRing(const Value& x, const Value& y, const Value& text, double sep, double width, const Value& xs,
                         const Value& ys, const Value& colour, const Value& alpha, const Value& radius,
                         const Value& angle = Value(0)) {
  static constexpr double kDirs[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& d : kDirs)
    DrawText(x + d[0] * radius, y + d[1] * radius, text, sep, width, xs, ys, angle, colour, alpha);
}

inline void TextState(double valign, double halign, const Value& font) {
  draw_set_valign(valign);
  draw_set_halign(halign);
  draw_set_font(font);
}

// A panel's placement: the parallax strength and the offset snapped to its goal,
// the cursor measured against the display's size (`display`) or the GUI's.
inline void SnapParallax(double div, bool display) {
  var::paralaxDiv = div;
  const Value target = var::target;
  if (!Exists(target)) {
    var::xx = var::xxTar;
    var::yy = var::yyTar;
    return;
  }
  const Value w = display ? display_get_width() : display_get_gui_width();
  const Value h = display ? display_get_height() : display_get_gui_height();
  var::xxTar = (var::x.of(target) - w / 2) / (24 / var::paralaxDiv);
  var::yyTar = (var::y.of(target) - h / 2) / (48 / var::paralaxDiv);
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

// The pop-ups' placement (win, lose, level-up, tutorial hint).
inline void PopupPlacement() {
  var::textScale = 1;
  var::timer_destroy = 0;
  var::alpha = 1;
  SnapParallax(0.25, false);
}

// The pop-ups' life cycle on their age: the freeze while young, the fade per
// frame from 57, the end at 60 (the frame's drawing still follows).
inline void PopupAge(bool freeze) {
  const Value t = var::timer_destroy;
  if (freeze && t <= 49) global::Inactive = 6;
  if (t >= 57) var::alpha -= 0.33;
  if (t >= 60) instance_destroy();
}

// A win, lose or level-up pop-up is on screen.
inline bool ResultPopupShown() {
  return instance_exists(objHUD_Win).Truth() || instance_exists(objHUD_Lose).Truth();
}

// The flyers' shared steps (coin, experience, part): the scale easing, the life.
inline void FlyerScale() {
  var::image_xscale += (var::tarScale - var::image_xscale) / 8;
  var::image_yscale = var::image_xscale;
}
inline void FlyerLife() {
  var::timer_destroy += global::delta_time * 60 / 1000000;
  if (var::timer_destroy >= 100) instance_destroy();
}
inline void FlyerHoldLastFrame() {
  var::image_index = var::image_number - 1;
  var::image_speed = 0;
}

// The coin and experience flyers' Create, Step and Draw GUI.
void MoneyFlyerCreate(double minSpeed, double maxSpeed);
void MoneyFlyerStep();
void MoneyFlyerDrawGui();

// The ability panels' placement and drawing (side +1 the player's, -1 the opponent's).
void AbilityPanelGuiPass();
void AbilityPanelPlacement(double maxTimer);
void AbilityPanelDraw(double side);

// The spin bars: the Create rule of the opponents' bars, the placement, the drawing.
void SpinBarKeepOrGo(int compIndex);
void SpinBarPlacement();
void SpinBarDraw(int compIndex, double girth, double textYScale);

// The reward panels' Create and drawing (experience: true; money: false).
void RewardPanelCreate(bool experience);
void RewardPanelDraw(bool experience);

// The opponent's name, chosen once (the name tag's placement, or the preview card
// when it copies the name before the tag has drawn).
void ChooseOpponentName();

}  // namespace kvl::hud
