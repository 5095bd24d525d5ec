// The modifier toggle: the base of the thirty modifier definitions. Locked
// until the meta level reaches the modifier's level; a click switches its
// entry of Unlock (and marks it tried in UnlockSelected) and saves. Drawn as a
// ring with the modifier's icon, its name and description opening on hover.
#include "game/framework/PlayerPad.h"
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

namespace kvl {
namespace progression {

void DefineModifier(int uNum, int unlockLevel, int icon, const char* nameKey) {
  var::unlockLevel = unlockLevel;
  var::uNum = uNum;
  var::modifierIcon = icon;
  event_inherited();
  if (var::usable) {
    var::text1 = string_upper(Call(kvl_Script_get_loc, Value(nameKey)));
    var::text2 = Call(kvl_Script_get_loc, Value(nameKey) + Value("1"));
  } else {
    // A locked switch says what it is under the rank that unlocks it: its
    // name, and below it in the same box what it does.
    var::text2 = string_upper(Call(kvl_Script_get_loc, Value(nameKey)));
    var::description = Call(kvl_Script_get_loc, Value(nameKey) + Value("1"));
  }
}

bool ClickReleased() {
  return mouse_check_button_released(1).Truth() || gamepad_button_check_released(PlayerPad(), 32769).Truth();
}

void ClearSwitches() {
  for (int i = 0; i < kSwitches; ++i) global::Unlock[i] = 0;
}

bool CaptionStale(const Value& key) {
  if (var::txtLanguage.exists() && var::txtLanguage == global::Language && var::txtKey == key) return false;
  var::txtLanguage = global::Language;
  var::txtKey = key;
  return true;
}

}  // namespace progression

namespace {

using namespace progression;

constexpr double kLockedShown = 0.45;
// Where the lower box opens, below the switch's centre: clear of the small top
// the cursor carries below and to the right of its point, so that the top does
// not lie over the box's text while the cursor rests on the switch.
constexpr double kBelow = 120;

// The upper box's middle, above the switch's centre.
constexpr double kAbove = -60;
// Between the upper box and a lower one moved above it.
constexpr double kStackGap = 4;
// How far the rank's plate reaches above the rank line's point: half the
// plate's height (36), the bar's thickest lift of the line (16) and a margin.
constexpr double kRankPlateReach = 56;
// Between the boxes and the episode cards' left edge.
constexpr double kCardsMargin = 16;

// The band the switches' boxes keep to, found once per switch: left of the
// episode cards and above the rank's plate (a box there covered the cards'
// names or the rank line while the cursor rested on its switch).
struct Band {
  Value right, foot;
};
Band BoxBand() {
  if (!var::bandRight.exists()) {
    Value r = display_get_gui_width(), f = display_get_gui_height();
    const Value cards = instance_number(objMODIFIER_EpisodeParent);
    for (Value i = 0; i < cards; i += 1) r = min(r, var::x.of(instance_find(objMODIFIER_EpisodeParent, i)) - kCardsMargin);
    if (instance_exists(objHUD_MetaLevel)) f = var::y.of(instance_find(objHUD_MetaLevel, 0)) - kRankPlateReach;
    var::bandRight = r;
    var::bandFoot = f;
  }
  return {var::bandRight, var::bandFoot};
}

// The middle of a box halfWidth either side of px, inside the window's sides
// and left of the band's right edge.
Value BoxMiddle(const Value& px, const Value& halfWidth) {
  const Value bx = menus::KeepInsideSides(px, halfWidth);
  return max(min(bx, BoxBand().right - halfWidth), halfWidth + 24);
}

// The middle of a lower box `height` tall whose top would be at `top`: there,
// or, when it would reach past the band's foot, stacked above the upper box.
Value LowerBoxMiddle(const Value& py, const Value& top, const Value& height) {
  if (top + height <= BoxBand().foot) return top + height / 2;
  const Value upperTop = py + kAbove - sprite_get_height(sprSubBox) / 2;
  return upperTop - kStackGap - height / 2;
}

// The name or description box above (dy kAbove) or below (dy kBelow) the switch.
void DrawTextBox(const Value& text, const Value& px, const Value& py, double dy, const Value& angle,
                 const Value& alpha) {
  const Value width = global::TextboxWidthBase + round(string_width(text) / 72);
  var::desBoxMulti = var::fillRad / (var::sprite_width / 2);
  const Value open = var::desBoxMulti;
  // Placed by its width when fully open, so it does not slide as it opens.
  const Value bx = BoxMiddle(px, round(width) * sprite_get_width(sprSubBox) / 2);
  const Value boxH = sprite_get_height(sprSubBox);
  const Value by = dy < 0 ? py + dy : LowerBoxMiddle(py, py + dy - boxH / 2, boxH);
  draw_sprite_ext(sprSubBox, var::image_index, bx, by, round(width * open * open * open), 1, angle, kWhite,
                  alpha * open / 1.2);
  draw_set_halign(1);
  draw_set_valign(1);
  draw_set_font(global::fnt2);
  var::col = kInk;
  const Value col = var::col;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, bx, by - var::fontYOff, text, 55, 9999, 1, alpha, angle,
       col, col, col, col, alpha * var::subHeadAlpha);
}

// The widest line a locked switch's box wraps its description to.
constexpr double kDetailWrap = 520;

// A locked switch's lower box: its name on the first line and, below it, what
// it does, wrapped to kDetailWrap; the box hangs from the line it opens at, as
// tall as its lines, and as wide as the longest. Without a name (a usable
// switch's description too long for one line) the description alone.
void DrawDetailBox(const Value& name, const Value& detail, const Value& px, const Value& py, double dy,
                   const Value& angle, const Value& alpha) {
  draw_set_font(global::fnt2);
  const bool named = name != Value("");
  const Value text = named ? name + Value("\n") + detail : detail;
  const Value sep = 40;
  // The widest line as laid out (a line without spaces cannot wrap).
  const Value textWidth = max(named ? string_width(name) : Value(0), string_width_ext(detail, sep, kDetailWrap));
  const Value textHeight = string_height_ext(text, sep, kDetailWrap);
  const Value boxW = sprite_get_width(sprSubBox), boxH = sprite_get_height(sprSubBox);
  const Value width = global::TextboxWidthBase / 2 + textWidth / boxW;
  const Value height = max(1, (textHeight + 20) / boxH);
  var::desBoxMulti = var::fillRad / (var::sprite_width / 2);
  const Value open = var::desBoxMulti;
  const Value bx = BoxMiddle(px, width * boxW / 2);
  // The single-line box's top edge stays where it was; the box grows down
  // (or up from above the upper box, where it would reach the rank).
  const Value by = LowerBoxMiddle(py, py + dy - boxH / 2, height * boxH);
  // Opaque: a box this tall lies over the switches beside and under it, whose
  // rings would show through.
  draw_sprite_ext(sprSubBox, var::image_index, bx, by, width * open * open * open, height, angle, kWhite,
                  alpha * open);
  draw_set_halign(1);
  draw_set_valign(1);
  var::col = kInk;
  const Value col = var::col;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, bx, by - var::fontYOff, text, sep, kDetailWrap, 1, alpha, angle,
       col, col, col, col, alpha * var::subHeadAlpha);
}

}  // namespace

}  // namespace kvl

KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Create_0) {
  var::episodeHighlight = false;
  event_inherited();
  event_user(0);
}

KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Step_1) {
  var::episodeHighlight = false;
  var::check = global::Unlock[Value(var::uNum)];
}

// Lock state and the locked texts. It keeps text1 and text2 (the definition's
// name and description) and saves nothing: it only reads what is saved, and it
// runs for every switch as the screen opens.
KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Other_10) {
  var::depth = progression::kSwitchDepth;
  var::check = global::Unlock[Value(var::uNum)];
  var::usable = clamp(global::MetaLevel + 1 - var::unlockLevel, 0, 1);
  if (var::usable <= 0) {
    var::text1 = Call(kvl_Script_get_loc, Value("lockedAt")) + Value(" ") + string(var::unlockLevel);
    var::text2 = Value("");
  }
}

// A click: the switch flips when usable (a value other than 0 or 1 is left
// alone); the file is written once.
KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Other_11) {
  event_inherited();
  const Value n = var::uNum;
  if (var::usable == 1) {
    const Value now = global::Unlock[n];
    if (now == 0) {
      global::Unlock[n] = 1;
      global::UnlockSelected[n] = 1;
    } else if (now == 1) {
      global::Unlock[n] = 0;
    }
  }
  Call(kvl_Script_save_game);
  event_user(0);
}

KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Other_13) {
  var::paralaxDiv = 0.1 + var::check / 2 + (var::y / (global::room_height / 2)) / 4;
  const double to = var::usable >= 1 ? 1 : 0;
  var::image_alpha += (to - var::image_alpha) / 4;
  // Always after the episode cards; the hovered switch over the others.
  var::depth = var::hover == 1 ? progression::kSwitchDepthHovered : progression::kSwitchDepth;
}

KVL_EVENT(kvl_Object_objUNLOCK_BUTTONPARENT_Draw_64) {
  using namespace progression;
  gpu_set_tex_filter(global::TextureFilter);
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = menus::LeanFrom(var::x.of(target) - var::x);
    var::yyTar = menus::LeanFrom(var::y.of(target) - var::y);
  }
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  const Value halfWidth = var::sprite_width / 2;
  var::fillRad = lerp(var::fillRad, halfWidth * var::hover, 0.33);
  var::circRad = lerp(var::circRad + 3, halfWidth, 0.2);
  var::image_alpha = var::usable == 0 ? 0.1 : 1;

  const Value px = var::x - var::xx, py = var::y - var::yy;
  // A locked switch keeps its alpha of 0.1 (it takes no click) but is drawn
  // dimmed rather than all but invisible, and still opens its boxes on hover:
  // they say at which level it unlocks and what it is.
  const bool locked = var::usable == 0;
  const Value alpha = locked ? Value(kLockedShown) : Value(var::image_alpha);
  if (alpha > 0.1) {
    if (var::check) draw_circle(px - 1, py - 1, var::sprite_width / 1.4 * alpha, false);
    if (var::hover) draw_circle(px - 1, py - 1, var::sprite_width / 1.65 * alpha, false);
    Call(kvl_Script_draw_circle_width, px, py, var::circRad, 8 * alpha, 32, kWhite);
  }
  if (var::episodeHighlight) draw_circle(px - 1, py - 1, 32 * alpha, false);

  int iconColour = kWhite;
  if (var::hover || var::episodeHighlight) iconColour = kRed;
  if (var::check) iconColour = kInk;
  if (var::hover && var::check) iconColour = kRed;
  draw_sprite_ext(var::modifierIcon, 0, px, py, 0.3333, 0.3333, 0, iconColour, alpha);

  event_user(3);
  if (var::image_alpha >= 0.9 || locked) {
    var::hover = place_meeting(px, py, target).Truth() ? 1 : 0;
    if (var::image_alpha >= 0.9 && var::hover >= 1 && ClickReleased()) event_user(1);
  }

  if (var::desBoxMulti >= 0.99)
    var::subHeadAlpha += (var::desBoxMulti - var::subHeadAlpha) / 8;
  else
    var::subHeadAlpha += (0 - var::subHeadAlpha) / 2;

  const Value label = var::text0;
  if (label != Value("")) {
    const Value w0 = clamp(string_width(label) / 64, global::TextboxWidthBase, 99);
    const Value ly = py - (64 + var::sprite_height / 2);
    draw_sprite_ext(sprHeaderBox, var::image_index, px, ly, w0 * alpha, 1, var::image_angle, kWhite, alpha);
    draw_set_valign(1);
    draw_set_halign(1);
    draw_set_font(global::fnt0);
    var::col = kWhite;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, px, ly, label, 55, 9999, alpha, alpha, 0, kWhite, kWhite,
         kWhite, kWhite, alpha);
  }
  if (var::usable && global::UnlockSelected[Value(var::uNum)] == 0)
    draw_sprite_ext(sprBadgeNew, 0, px - 16, py - 30, 1, 1, 22, kWhite, 1);
  const Value upper = var::text1, lower = var::text2;
  // The boxes of a locked switch are what tells a player what it is and when
  // it comes: drawn whole, not dimmed (nor squashed) with the switch.
  const Value boxAlpha = locked ? Value(1) : alpha;
  if (upper != Value("")) DrawTextBox(upper, px, py, kAbove, var::image_angle + var::rot1, boxAlpha);
  if (locked && var::description.exists() && var::description != Value("")) {
    DrawDetailBox(lower, var::description, px, py, kBelow, var::image_angle - var::rot2, boxAlpha);
  } else if (lower != Value("")) {
    // A description longer than a box's line wraps as a locked switch's does:
    // on one line it ran over the episode cards beside the grid.
    draw_set_font(global::fnt2);
    if (string_width(lower) > kDetailWrap)
      DrawDetailBox(Value(""), lower, px, py, kBelow, var::image_angle - var::rot2, boxAlpha);
    else
      DrawTextBox(lower, px, py, kBelow, var::image_angle - var::rot2, boxAlpha);
  }
  gpu_set_tex_filter(false);
}
