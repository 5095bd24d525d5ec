// objMENUButtonParent: the parent of every clickable menu button. A round
// target in the GUI layer: a white ring that grows in after creation, a disc
// that grows under the cursor, an optional check dot, a header box above and
// two tilted sub-boxes that open while hovered. It acts on the release of the
// left mouse button or of face button 1 of pad 0 while the cursor (the GUI
// twin, moved by the mouse or the stick) touches its mask; children add their
// action in user event 1 and their visibility, icon and texts in user event 3.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

constexpr double kClickSound = 22;
constexpr double kSubTextColour = 3421740;  // red 44, green 54, blue 52

// One of the two sub-boxes: `dy` above (-60) or below (+60) the centre, tilted
// by `angle`.
void DrawSubBox(const Value& text, const Value& cx, const Value& cy, double dy, const Value& angle) {
  draw_set_font(global::fnt2);
  Value w = global::TextboxWidthBase + round(string_width(text) / 72);
  var::desBoxMulti = var::fillRad / (var::sprite_width / 2);
  Value multi = var::desBoxMulti;
  // Placed by its width when fully open, so it does not slide as it opens.
  const Value bx = KeepInsideSides(cx, round(w) * sprite_get_width(sprSubBox) / 2);
  draw_sprite_ext(sprSubBox, var::image_index, bx, cy + dy, round(w * multi * multi * multi), 1, angle, kWhite,
                  var::image_alpha * multi / 1.2);
  draw_set_valign(kAlignMiddle);
  draw_set_halign(kAlignCentre);
  draw_set_font(global::fnt2);
  var::col = kSubTextColour;
  Value col = var::col;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, bx, cy + dy - var::fontYOff, AsText(text), 55, 9999, 1,
       var::image_alpha, angle, col, col, col, col, var::image_alpha * var::subHeadAlpha);
}

// The cursor counts as resting after this many sixtieths of a second within
// a pixel of where it was: half a second, about the time a person takes to
// click once the hand has arrived. Counted in time, not in draws, so that it
// is half a second at ten frames a second too.
constexpr double kRestDraws = 30;

// The frame's length in sixtieths of a second; exactly 1 for a frame within a
// millionth of a sixtieth (the steps at sixty frames a second stay as they were).
Value Sixtieths() {
  const Value f = StepFactor();
  return abs(f - 1) < 0.000001 ? Value(1) : f;
}

// The lean's ease: a sixth of the gap a frame at sixty frames a second, and as
// many frames' worth in a longer frame (1 - (5/6)^f), so that a button swings
// back under an arriving hand in the same time at any frame rate.
Value LeanStep(const Value& gap) {
  const Value f = Sixtieths();
  if (f == 1) return gap / 6;
  return gap * (1 - power(5.0 / 6.0, max(f, 0)));
}

// Keeps aimX, aimY at the button's drawn centre (cx, cy) while the cursor
// object `target` rests; while it moves they keep where the button stood when
// it set off.
void AimPoint(const Value& target, const Value& cx, const Value& cy) {
  if (!instance_exists(target)) return;
  const Value tx = var::x.of(target), ty = var::y.of(target);
  if (!var::aimX.exists() || abs(tx - var::cursorLastX) > 1 || abs(ty - var::cursorLastY) > 1) {
    var::cursorStill = 0;
    var::cursorLastX = tx;
    var::cursorLastY = ty;
  } else {
    var::cursorStill += Sixtieths();
  }
  if (!var::aimX.exists() || var::cursorStill >= kRestDraws) {
    var::aimX = cx;
    var::aimY = cy;
  }
}

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMENUButtonParent_Create_0) {
  var::z = 0;
  var::xx = 0;
  var::yy = 0;
  // The offset's target until a cursor is there to give one.
  var::xxTar = 0;
  var::yyTar = 0;
  var::paralaxDiv = var::image_xscale;
  var::fontYOff = 0;
  var::fakeCreateEvent = 1;
  var::target = CursorObject();
  var::active = 0;
  var::fillRad = 0;
  var::circRad = 0;
  var::hover = 0;
  var::subHeadAlpha = 0;
  var::desBoxMulti = 0;
  var::image_alpha = 0;
  var::rot1 = random_range(-4, 4);
  var::rot2 = random_range(-4, 4);
  var::bRot = 0;
  var::text0 = Value("");
  var::text1 = var::text0;
  var::text2 = var::text0;
  // The check dot is off until a child says otherwise.
  var::check = 0;
  event_user(0);
}

// No texts of its own: a child that does not set them keeps those of Create
// (the element parent's clearing of every slot does not reach the buttons).
KVL_EVENT(kvl_Object_objMENUButtonParent_Other_10) {}

// The click: the disc collapses and the click sound plays at the effects volume.
KVL_EVENT(kvl_Object_objMENUButtonParent_Other_11) {
  var::fillRad = 0;
  audio_play_sound(kClickSound, 10, false, global::Volume_SFX, 0, 1, 1);
}

// The default fade by the open hub page (children replace it).
KVL_EVENT(kvl_Object_objMENUButtonParent_Other_13) {
  if (global::MenuNum > 0) EaseAlpha(1);
  if (global::MenuNum == 0) EaseAlpha(0);
}

KVL_EVENT(kvl_Object_objMENUButtonParent_Draw_0) {}

KVL_EVENT(kvl_Object_objMENUButtonParent_Draw_64) {
  gpu_set_tex_filter(global::TextureFilter);
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  // The offset leans the button away from the cursor (it is drawn at x - xx).
  Value target = var::target;
  if (instance_exists(target)) {
    var::xxTar = LeanFrom(var::x.of(target) - var::x);
    var::yyTar = LeanFrom(var::y.of(target) - var::y);
  }
  var::xx += LeanStep(var::xxTar - var::xx);
  var::yy += LeanStep(var::yyTar - var::yy);
  const Value half = var::sprite_width / 2;
  var::fillRad = lerp(var::fillRad, half * var::hover, 0.33);
  var::circRad = lerp(var::circRad + 3, half, 0.2);
  const Value cx = var::x - var::xx, cy = var::y - var::yy;
  const Value alpha = var::image_alpha;
  if (alpha > 0.1) {
    if (var::check) draw_circle(cx - 1, cy - 1, var::sprite_width / 2.8 * alpha, false);
    if (var::hover) draw_circle(cx - 1, cy - 1, var::fillRad * alpha, false);
    Call(kvl_Script_draw_circle_width, cx, cy, var::circRad, 8 * alpha, 32, kWhite);
  }
  event_user(3);
  // Where the player last saw the button stand: its drawn centre while the
  // cursor rests. The button leans away from a far cursor and swings back as
  // the cursor comes, so a hand sent to where the button was drawn arrives
  // where it no longer is; it answers there too until the cursor rests again.
  AimPoint(target, cx, cy);
  if (var::image_alpha >= 0.9) {
    const Value hx = var::x - var::xx, hy = var::y - var::yy;
    // (No aim point yet while the room has no cursor.)
    const bool aimed = var::aimX.exists() && place_meeting(var::aimX, var::aimY, var::target);
    var::hover = place_meeting(hx, hy, var::target) || aimed ? 1 : 0;
    if (var::hover >= 1 && ConfirmReleased()) event_user(1);
  }
  if (var::desBoxMulti >= 0.99)
    var::subHeadAlpha += (var::desBoxMulti - var::subHeadAlpha) / 8;
  else
    var::subHeadAlpha += (0 - var::subHeadAlpha) / 2;
  // The texts as user event 3 (or the activation) left them this frame.
  const Value ncx = var::x - var::xx, ncy = var::y - var::yy;
  Value text = var::text0;
  if (NotEmptyText(text)) {
    // Measured in the font it is drawn in (the font left set by whatever drew
    // last may be another language's or a smaller one).
    draw_set_font(global::fnt0);
    Value w = clamp(string_width(text) / 64, global::TextboxWidthBase, 99);
    // A long label over a button near a side stands in from it, box and text.
    const Value hx = KeepInsideSides(ncx, w * sprite_get_width(sprHeaderBox) / 2);
    draw_sprite_ext(sprHeaderBox, var::image_index, hx, ncy - (64 + var::sprite_height / 2), w * var::image_alpha, 1,
                    var::image_angle, kWhite, var::image_alpha);
    draw_set_valign(kAlignMiddle);
    draw_set_halign(kAlignCentre);
    draw_set_font(global::fnt0);
    var::col = kWhite;
    Value col = var::col;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, hx, ncy - (64 + var::sprite_height / 2), AsText(text), 55,
         9999, var::image_alpha, var::image_alpha, 0, col, col, col, col, var::image_alpha);
  }
  text = var::text1;
  if (NotEmptyText(text)) DrawSubBox(text, ncx, ncy, -60, var::image_angle + var::rot1);
  text = var::text2;
  if (NotEmptyText(text)) DrawSubBox(text, ncx, ncy, 60, var::image_angle - var::rot2);
  gpu_set_tex_filter(0);
}
