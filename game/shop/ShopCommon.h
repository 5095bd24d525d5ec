// What the shop's and the customisation page's objects share: the pages, the
// colours, the slots and their tags, the localised texts, the sounds, the
// purchase and its hand-over to the text box, the chips and the preview.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::shop {

// Hub pages (MenuNum): none, the shop, the customisation page.
inline constexpr double kPageNone = 0, kPageShop = 1, kPageCustomise = 2;

inline constexpr double kInk = 3421740;  // red 44, green 54, blue 52
inline constexpr double kSilver = 12632256;
inline constexpr double kWhite = 16777215;

// Part tags: the three slots, the shop's own parts and the bad-part mark.
inline constexpr double kTagAttack = 3, kTagWeight = 4, kTagTip = 5, kTagShop = 7, kTagBad = 8;

// Sounds: the purchase, a part changed, the button click, the page closing and
// opening, the capsule.
inline constexpr double kSndBuy = 20, kSndPartChange = 21, kSndClick = 22, kSndPageClose = 23, kSndPageOpen = 45,
                        kSndCapsule = 29;

// The frame factor: delta_time / 1,000,000 x 60, 1 at sixty frames a second.
inline Value F() { return StepFactor(); }

// An effect sound at the effect volume, not looped, offset 0, listener 1.
inline void PlaySfx(double sound, int priority, const Value& pitch = Value(1.0)) {
  audio_play_sound(sound, priority, false, global::Volume_SFX, 0, pitch, 1);
}

inline Value Loc(const char* key) { return Call(kvl_Script_get_loc, key); }
inline Value UpperLoc(const char* key) { return string_upper(Loc(key)); }
// A weight in grams with the unit the player's language writes ("12g", "12г").
inline Value GramsText(const Value& grams) { return string(grams) + Loc("grams"); }
inline Value AsText(const Value& v) { return v.IsString() ? v : string(v); }
inline bool EmptyText(const Value& v) { return v.IsString() && string_length(v) == 0; }

// A quarter of the remaining way toward `target` a frame at sixty frames a
// second, and as many frames' worth in a longer frame (1 - (3/4)^f): the
// shop's buttons and panels fade in the same time at any frame rate, and a
// button takes clicks (from 0.9 of full strength) as soon at ten frames a
// second as at sixty. A frame within a millionth of a sixtieth counts as one.
inline void EaseAlpha(double target) {
  Value f = F();
  if (abs(f - 1) < 0.000001) {
    var::image_alpha += (target - var::image_alpha) / 4;
    return;
  }
  var::image_alpha += (target - var::image_alpha) * (1 - power(0.75, max(f, 0)));
}

// The fade of the shop's buttons and panels: in on `page`, out with no page,
// kept on any other.
inline void PageFade(double page, double shown = 1) {
  if (global::MenuNum == page) EaseAlpha(shown);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
}

// The slot's tag: 5 for the spin tip (0), 4 for the weight ring (1), 3 for the
// attack ring (2).
inline Value SlotTag(const Value& slot) {
  if (slot == 0) return 5;
  if (slot == 1) return 4;
  if (slot == 2) return 3;
  return 0;
}

// The localised display name of a part record (its bound method called).
inline Value PartName(const Value& part) { return string(CallMethod(part[var::displayName])); }

// The cursor object the panels follow: the GUI twin when one exists.
inline Value CursorObject() { return instance_exists(objGUIMouseClone).Truth() ? Value(objGUIMouseClone) : Value(objMouse); }

// The centre of view 0's camera in room coordinates.
inline void ViewCentre(Value& cx, Value& cy) {
  const Value camera = global::view_camera[0];
  cx = camera_get_view_x(camera) + camera_get_view_width(camera) / 2;
  cy = camera_get_view_y(camera) + camera_get_view_height(camera) / 2;
}

// The part's record in the table, found by its name; the offered record itself
// when the table holds no record of that name.
Value OwnedRecord(const Value& part);

// Puts the part into each slot whose tag it carries (attack ring, weight ring,
// spin tip, in that order); a part without a slot tag goes nowhere.
void EquipBySlotTag(const Value& part);

// A part flyer from the centre of the view into the blade preview, carrying the
// part's sprite.
void LaunchFlyer(const Value& part);

// Runs one of the achievement controller's methods on the controller, when it
// exists (a room without it checks nothing).
void ControllerCall(ScriptFn script);

// The offer's entry at `index`, or undefined when the index is at or past the
// offer's length (or the offer was never rolled): such a button has nothing to
// sell.
Value OfferEntry(const Value& index);

// A slot-type button's caption: its price as a tag ("$29"), under the buy
// row's captions. It stands over the ring, where the small top that trails
// the pointer never lies (it trails below and right of the pointer), and is
// as narrow in every language; the line above the ring's middle holds the
// part's name.
Value PriceCaption(const Value& cost);
// A sold button's lines: no caption, the sold line (the text of `key` in
// capitals and "!") in the line above the ring's middle, which the pointer's
// top does not cover while the pointer is on the button.
void SoldLines(const char* key);

// The shop's buy and discount buttons (user events 2, 1 and 3). `discount`
// selects the discount button's price, texts and missing achievement steps.
void BuyButtonSetUp(bool discount);
// A button that cannot be bought from for lack of money says no without a
// word: it shakes side to side for kRefuseFrames frames, dying away, as its
// draw step runs ShakeWhileRefused. Money, texts and ownership stay as they are.
constexpr double kRefuseFrames = 18;
void RefuseShake();
void ShakeWhileRefused();
// A buy button's purchase of its part `part` at `cost`: true when it was paid for
// now; a part already owned turns the button sold without taking money.
bool PayForThePart();
void BuyButtonBuy(bool discount);
void BuyButtonDraw(bool discount);
// The hovered part's hand-over, every frame while it is pointed at: its name
// and ability to the shopkeeper's box, its indicators and itself to every shop
// chip (which write its numbers).
void DescribeInTheBox(const Value& part);

// The pop of a chip's marked frame: the step (gap / divisor) clamped to
// [low, 1] times f, the width then capped at `full`. A divisor at or below 0
// (a chip placed very low) takes the largest step instead of dividing by it.
void ChipPop(double full, const Value& divisor, double low);

// The three sprites a chip shows for its stat: the chip frame, the icon frame
// and the icon sprite, and the tooltip's keys (null when it writes none).
struct ChipLook {
  Value frame, iconFrame;
  int32_t icon;
  const char* title;
  const char* hint;
};
ChipLook ChipLookOf(const Value& statType);
// Every chip's frame whatever its page: it fades out while the pages are closed,
// reads its equipped part's strings on the customisation page and takes its
// stat's look (returned). `f` is the frame factor.
ChipLook ChipFollowsThePages(const Value& f);

// The number a chip writes for its stat of `part`: the grams it adds for the
// weight ("4g"), the signed bonus for balance, acceleration and spin ("+3",
// "-2", "0"); empty for the bad-part mark or without a part.
Value ChipValueText(const Value& part, const Value& statType);

// Writes a chip's number in ink in its window: `along` pixels from the chip's
// origin (px, py) along its tilt `angle` and 14 above that line (the main
// font's line box carries more room above its digits than below), at half
// size times `xscale` across; nothing while the chip is all but faded or the
// number is empty.
void DrawChipNumber(const Value& number, const Value& px, const Value& py, double along, const Value& xscale,
                    const Value& angle, const Value& alpha);

// Draws the stack of a part: `layers` silver slices under a white top, 1.2
// pixels apart.
void DrawPartStack(const Value& sprite, const Value& x, const Value& y, const Value& scale, const Value& angle,
                   const Value& alpha, int layers);

}  // namespace kvl::shop
