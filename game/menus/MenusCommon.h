// What the menu objects share: the fades, the settings page's placement, the
// localised labels and the input codes the buttons answer to.
#pragma once

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "game/framework/PlayerPad.h"

namespace kvl::menus {

inline constexpr double kWhite = 16777215;
inline constexpr double kBlack = 0;
// Gamepad buttons of slot 0 and the keys the shortcuts read.
inline constexpr double kPadA = 32769;
inline constexpr double kPadB = 32770;
inline constexpr double kPadStart = 32778;
inline constexpr double kKeyEscape = 27;
inline constexpr double kMouseLeft = 1;
// Text alignment values of draw_set_halign / draw_set_valign.
inline constexpr double kAlignTop = 0;
inline constexpr double kAlignMiddle = 1;
inline constexpr double kAlignCentre = 1;

// cur += (target - cur) / divisor on two of the running instance's variables;
// when both hold plain numbers, the same operations on the numbers.
// Two own members that hold numbers are read and the first overwritten in its
// cell, found once: what the reads and the assignment of a number do to them.
inline void EaseVar(const VarName& cur, const VarName& target, double divisor) {
  CInstance* self = Self();
  if (RValue* c = detail::OwnNumberCell(self, *cur.symbol); c != nullptr && c->kind == VALUE_REAL) {
    if (const RValue* t = detail::OwnNumberCell(self, *target.symbol); t != nullptr && t->kind == VALUE_REAL) {
      *c = Value((Number(c->val) + (Number(t->val) - Number(c->val)) / divisor).d).v;
      return;
    }
  }
  double c, t;
  if (cur.ReadNumber(&c) && target.ReadNumber(&t)) {
    cur = Number(c) + (Number(t) - Number(c)) / divisor;
    return;
  }
  cur += (target - cur) / divisor;
}

// EaseVar toward a target variable known to read as the plain number `target`
// (one just written with it): the same steps without reading it back.
inline void EaseVarTo(const VarName& cur, double target, double divisor) {
  if (RValue* c = detail::OwnNumberCell(Self(), *cur.symbol); c != nullptr && c->kind == VALUE_REAL) {
    *c = Value((Number(c->val) + (Number(target) - Number(c->val)) / divisor).d).v;
    return;
  }
  double c;
  if (cur.ReadNumber(&c)) {
    cur = Number(c) + (Number(target) - Number(c)) / divisor;
    return;
  }
  cur += (Value(target) - cur) / divisor;
}

// A quarter of the remaining way toward target, once per GUI draw.
inline void EaseAlpha(double target) { var::image_alpha += (target - var::image_alpha) / 4; }

// The settings page's fade: shown on rmSettings, hidden elsewhere.
inline void SettingsFade() { EaseAlpha(global::room == rmSettings ? 1 : 0); }

// The settings page's placement: lower buttons drift more with the cursor.
inline void SettingsPlacement() { var::paralaxDiv = var::y / (global::room_height / 2); }

// The localised text of a key, and the same in capitals.
inline Value Loc(const char* key) { return Call(kvl_Script_get_loc, key); }
inline Value UpperLoc(const char* key) { return string_upper(Call(kvl_Script_get_loc, key)); }

// The player uses the gamepad (the input controller's flag; false while there
// is no input controller).
inline bool UsingController() {
  return instance_exists(objInputController) && bool(var::usingController.of(objInputController));
}

// string(v) without a new text for what already is one.
inline Value AsText(const Value& v) { return v.IsString() ? v : string(v); }

// Anything but the empty string (a slot holding a number counts as set).
inline bool NotEmptyText(const Value& v) { return !(v.IsString() && string_length(v) == 0); }

// The place of a target named by a whole object index (a panel's cursor
// object): whether the object has an instance, and the x and y of its first,
// what instance_exists and the two reads through the object give; the object's
// instances are walked once and the place read as the first's record fields.
// False when the target is held otherwise or the reads take the general path;
// *exists is then left as it was.
inline bool ObjectTargetPlace(const Value& target, bool* exists, double* x, double* y) {
  if (target.v.kind != VALUE_REAL) return false;
  const double d = target.v.val;
  if (!(d >= 0 && d < VARIABLE_SLOT_BASE) || d != static_cast<double>(static_cast<int32_t>(d))) return false;
  CInstance* first = nullptr;
  if (!detail::ObjectExistsAsLinked(static_cast<int32_t>(d), &first)) return false;
  if (first == nullptr) {
    *exists = false;
    return true;
  }
  if (!detail::OwnFieldRead(first, kvlv_x, x) || !detail::OwnFieldRead(first, kvlv_y, y)) return false;
  *exists = true;
  return true;
}

// The parallax goals toward a cursor at (tx, ty): its distance from the GUI
// centre over 24 / paralaxDiv, and over 48 / paralaxDiv vertically. A GUI size
// and a divisor that are plain numbers take the same operations on the numbers;
// the divisor, which nothing between its two reads writes, is read once then.
// True when both goals were written as plain numbers, *gx and *gy then the two
// (what xxTar and yyTar read as after).
inline bool ParallaxGoals(double tx, double ty, double* gx, double* gy) {
  double div;
  bool numbers = true, divRead = false;
  const Value w = display_get_gui_width();
  if (w.Kind() == VALUE_REAL && var::paralaxDiv.ReadNumber(&div)) {
    divRead = true;
    const Number goal = (Number(tx) - Number(w.v.val) / 2) / (24 / Number(div));
    var::xxTar = goal;
    *gx = goal.d;
  } else {
    var::xxTar = (Value(tx) - w / 2) / (24 / var::paralaxDiv);
    numbers = false;
  }
  const Value h = display_get_gui_height();
  if (h.Kind() == VALUE_REAL && (divRead || var::paralaxDiv.ReadNumber(&div))) {
    const Number goal = (Number(ty) - Number(h.v.val) / 2) / (48 / Number(div));
    var::yyTar = goal;
    *gy = goal.d;
  } else {
    var::yyTar = (Value(ty) - h / 2) / (48 / var::paralaxDiv);
    numbers = false;
  }
  return numbers;
}

// The cursor object the panels follow: the GUI twin when one exists.
inline Value CursorObject() { return instance_exists(objGUIMouseClone) ? Value(objGUIMouseClone) : Value(objMouse); }

// The confirm of a button: the left mouse button or face button 1 of pad 0 released.
inline bool ConfirmReleased() {
  return bool(mouse_check_button_released(kMouseLeft)) || gamepad_button_check_released(PlayerPad(), kPadA) == 1;
}

// Escape or the Start button of pad 0 released this step (the hub shortcuts).
inline bool EscapeOrStartReleased() {
  return bool(keyboard_check_released(kKeyEscape)) || bool(gamepad_button_check_released(PlayerPad(), kPadStart));
}

// Escape released this step: a page's close button acts on it as on its own
// click, once it is fully shown (the player's way back from a page).
inline bool EscapeClosesPage() { return var::image_alpha == 1 && bool(keyboard_check_released(kKeyEscape)); }

// The hub-page rule of the Open buttons: hidden while a hub page is open, shown
// in the main menu, on the hub and in the pause menu, unchanged elsewhere.
inline void HubPageFade() {
  if (global::MenuNum != 0) {
    EaseAlpha(0);
    return;
  }
  if (global::room == rmMainMenu || global::room == rmMap || global::room == rmPauseMenu) EaseAlpha(1);
}

// A sprite of the game's data by its name (the menus' icons and plates).
inline Value MenuSprite(const char* name) { return asset_get_index(name); }

// A button's icon at its drawn place, frame 0, with its alpha and angle, at
// `scale` times its own scale. The pixel-art icons are drawn unfiltered
// unless `keepFilter`.
inline void DrawButtonIcon(const Value& sprite, double scale, bool keepFilter) {
  if (!keepFilter) gpu_set_tex_filter(false);
  draw_sprite_ext(sprite, 0, var::x - var::xx, var::y - var::yy, var::image_xscale * scale, var::image_yscale * scale,
                  var::image_angle, kWhite, var::image_alpha);
  if (!keepFilter) gpu_set_tex_filter(global::TextureFilter);
}

// The caption of a button whose own texts show only while it is hovered (its
// sub-box): its name left of the ring, right-aligned, so a player reads what
// the button is before pointing at it. It gives way as the sub-box opens.
inline void DrawSideCaption(const char* key) {
  if (!(var::sideLang.exists() && var::sideLang == global::Language)) {
    var::sideText = Loc(key);
    var::sideLang = global::Language;
  }
  const Value a = var::image_alpha * clamp(1 - var::desBoxMulti, 0, 1);
  if (a < 0.05) return;
  const Value right = var::x - var::xx - (var::sprite_width / 2 + 34), cy = var::y - var::yy;
  draw_set_font(global::fnt0);
  draw_set_valign(kAlignMiddle);
  draw_set_halign(2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, right + 2, cy + 3, var::sideText, 40, 9999, 0.75, 0.75, 0,
       kBlack, kBlack, kBlack, kBlack, a / 2);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, right, cy, var::sideText, 40, 9999, 0.75, 0.75, 0, kWhite,
       kWhite, kWhite, kWhite, a);
  draw_set_halign(kAlignCentre);
}

// How far a button may lean away from the cursor, in GUI pixels: about a
// third of a ring's radius. The lean is the cursor's distance from the button
// times paralaxDiv / 24, which from across the window came to 60 to 150 pixels
// (more than a ring's radius): a hand sent to where the button was drawn
// arrived after it had swung back and the first click missed. The lean keeps
// its direction and grows as before near the button, easing off toward this.
inline constexpr double kMaxLean = 12;

// The lean toward which xxTar or yyTar eases for a cursor `distance` away from
// the button along one axis (cursor minus button). The hub's page buttons (the
// shop's, the customisation page's) keep the full lean their page is laid out
// for.
inline Value LeanFrom(const Value& distance) {
  const Value raw = distance / (24 / var::paralaxDiv);
  if (global::room == rmMap) return raw;
  return raw / (1 + abs(raw) / kMaxLean);
}

// The middle of a box `halfWidth` either side of `cx`, moved in just enough to
// keep the box inside the GUI's sides: a button near an edge opens its boxes
// toward the middle instead of past the edge.
inline Value KeepInsideSides(const Value& cx, const Value& halfWidth) {
  const Value margin = 24;
  const Value w = display_get_gui_width();
  if (halfWidth * 2 + margin * 2 >= w) return w / 2;
  return clamp(cx, halfWidth + margin, w - halfWidth - margin);
}

// Empties a text slot (only when it holds something, so that a frame that
// keeps it empty makes no new text).
template <class Slot>
void ClearText(const Slot& slot) {
  if (NotEmptyText(slot)) slot = Value("");
}

// Sets a text slot to the localised text of `key` (in capitals when `upper`)
// once per language: the label follows a change of language at its next draw,
// and the frames between make no new text. The language the slot was made in
// is kept beside it (labelLang, one label per button).
template <class Slot>
void SetLabel(const Slot& slot, const char* key, bool upper) {
  if (var::labelLang.exists() && var::labelLang == global::Language && NotEmptyText(slot)) return;
  slot = upper ? UpperLoc(key) : Loc(key);
  var::labelLang = global::Language;
}

// The flip of an on/off setting: 0 becomes 1 and 1 becomes 0, compared with
// the maths epsilon in that order; any other value stays.
inline void FlipSetting(const GlobalName& setting) {
  if (setting == 0)
    setting = 1;
  else if (setting == 1)
    setting = 0;
}

// A settings toggle's user events 1 (after the parent's click), 2 and 3.
inline void ToggleActivate(const GlobalName& setting) {
  event_inherited();
  FlipSetting(setting);
  event_user(0);
}
inline void ToggleUpdate(const char* key, const GlobalName& setting) {
  SettingsFade();
  SetLabel(var::text0, key, true);
  var::check = setting;
}

// Saves the game and changes the room (the navigation buttons' action).
inline void SaveAndGo(int32_t room) {
  Call(kvl_Script_save_game);
  room_goto(room);
}

// The meta experience of one level (the bar raises the level at every 100).
inline constexpr double kExpPerLevel = 100;

// The meta experience a level holds as the rank line writes it: whole points,
// never the level's full 100 before the bar has raised the level (the count
// stops within half a point of its goal).
inline Value RankFigure(const Value& exp) { return round(min(exp, kExpPerLevel - 1)); }

// What a run adds in the rank line's own figures: from the figure shown before
// the count to the one shown after it, with 100 for every level gained, so that
// the two screens never disagree by a rounding ("+9.7" here, "45" there).
inline Value GainFigure(const Value& start, const Value& counted) {
  const Value end = start + counted;
  const Value levels = max(0, floor(end / kExpPerLevel));
  return RankFigure(end - levels * kExpPerLevel) + levels * kExpPerLevel - RankFigure(start);
}

// The meta experience a finished run earns, with its terms: the restart pays
// it (MetaEXPAdd) and the run summary shows it beforehand, read from the same
// run state before the restart's resets clear it.
struct RunScore {
  Value partsNumber, playerLevel, timeTaken, total;
};
RunScore ScoreRun();

// What the meta experience bar will count in of `add` from `start`: the bar
// stops within half a point of its goal and keeps what it reached, so a run's
// figure shown beforehand is this, not `add` itself (a run worth 67.6 counts in
// 67.1: shown as "+68" it would disagree with the bar's 67 afterwards).
Value CountedIn(const Value& start, const Value& add);

}  // namespace kvl::menus
