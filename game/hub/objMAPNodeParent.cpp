// objMAPNodeParent: the base of every stop on the hub map. A node fades in and
// is in play only while it stands in the near half of the turned view and the
// game is not frozen; the cursor over it hovers it, a released button clicks it
// (user event 1, the child's action); it grows a disc and a ring on the ground,
// sends up particles and floats an information box in the GUI layer built from
// the texts its child fills in user event 0.
//
// The titles of the nodes in view all float at once, and where the turned,
// flattened ring brings nodes close they would lie over each other. A title
// gives way (fades out) to a title it would touch that ranks higher: the
// hovered node's whole box first, then the nodes nearer the viewer (lower on
// the screen), the title already shown keeping its place for a little. A node
// whose title has given way still shows its ring, and its title comes back
// when the cursor reaches it.
//
// A node without a title of its own is named all the same while its ring is
// lit, on a paper plate like the lines' where a title would stand, as a quiet
// caption that gives way and keeps clear as titles do: the finals before their
// day by the name their title will have (hovered too, over the countdown), the
// coins on the ground by their first line (hovered, the box's lines say it).
//
// The box keeps clear of the HUD: a node near the screen's side has its box
// slid inwards, off the turning arrows, and a node near the foot has it raised
// above the player's top and the news bar, so that no line of it is hidden.
//
// The box's fades and its unfolding take the same time at any frame rate (at
// sixty frames a second they are the shares of the way a frame they always
// were). The second line, a price or a stake, is red where the money cannot
// meet it: the skull's stake, and a price the child marks with shortOfMoney.
#include "game/framework/PlayerPad.h"
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {

constexpr double kInvisible = 1.0 / 255;

// The rank a shown title keeps over one that would replace it, in camera-space
// pixels of nearness: the titles do not swap back and forth as the view turns.
constexpr double kKeepRank = 40;
constexpr double kHoverRank = 1e6;
// Room between two titles, in GUI pixels.
constexpr double kTitleGap = 8;
// A title gives way this much sooner, in GUI pixels, so that it has faded
// before the other reaches it while the view's height or angle brings them together.
constexpr double kYieldAhead = 24;
// Below this a fading title no longer counts as seen.
constexpr double kTitleGone = 0.05;

// The box eases (fades in, unfolds, gives way) by a share of the gap each
// frame at sixty frames a second. At a lower frame rate a frame covers more of
// the way, so that the box takes the same time to read at any frame rate: the
// share of n frames in one, 1 - (1 - share)^f. At sixty frames a second it is
// the share itself, computed as it always was.
Value Eased(const Value& from, const Value& to, double divisor) {
  const Value f = F();
  if (f == 1) return from + (to - from) / divisor;
  return from + (to - from) * (1 - power(1 - 1 / divisor, max(f, 0)));
}
Value EasedLerp(const Value& from, const Value& to, double share) {
  const Value f = F();
  if (f == 1) return lerp(from, to, share);
  return lerp(from, to, 1 - power(1 - share, max(f, 0)));
}

// The width factor of the box under a line (the sprite's widths), unfolded: wider
// than its text by the base width of the boxes; the sub-header's is narrower.
// The font of the lines (fnt2) is set.
Value LineBoxWidth(const VarName& field, const Value& text) {
  const Value base = global::TextboxWidthBase;
  if (&field == &var::levelText) return (base + round(string_width(text) / 90)) / 1.8;
  return base + round(string_width(text) / 72);
}

// What names a node above its ring this frame: its title, else the name of the
// title to come (the finals before their day), else (not hovered) its first
// line as a quiet caption; empty for a node with none.
Value CaptionOf(const Value& node) {
  const Value text0 = var::text0.of(node);
  if (text0 != "") return text0;
  // The finals take no title before their day: their name is the title's to come.
  if (var::object_index.of(node) == objMAP_BattleFinalBoss && global::Time_Day < global::FinalsDay)
    return U("node0LeagueBattle1");
  if (var::hover.of(node) >= 1) return text0;
  return var::text1.of(node);
}

// Where this node's title (and, hovered, its whole box) lies on the GUI layer,
// kept in its fields for the other nodes to read; the title's line lies lower
// than its anchor in the title fonts (their line box reaches far above the
// capitals), so the box reaches further below the anchor than above.
void KeepTitleBox(const Value& gx, const Value& gy, const Value& alpha, bool hovered) {
  draw_set_font(global::fnt0);
  const Value text0 = var::text0;
  const Value lh0 = string_height_ext("M", -1, 1920) * alpha;
  const Value w0 = clamp(string_width(text0) / 64, global::TextboxWidthBase, 99);
  // A node without a title (the finals before their day) has only its icons
  // and, hovered, its lines; not hovered, its quiet caption.
  const bool titled = text0 != "", icons = var::timed == 1 || var::skull == 1;
  const Value quiet = titled ? Value("") : CaptionOf(var::id);
  Value half = titled ? max(string_width(text0) * alpha, w0 * sprite_get_width(sprHeaderBox) * alpha) / 2 + kTitleGap / 2
                      : Value(0);
  Value quietHalfHeight = 0;
  if (quiet != "") {
    draw_set_font(global::fnt2);
    const Value boxW = sprite_get_width(sprSubBox) * round(LineBoxWidth(var::text1, quiet)) * alpha;
    half = max(string_width(quiet) * alpha, boxW) / 2 + kTitleGap / 2;
    quietHalfHeight = max(string_height_ext("M", -1, 1920) * alpha, sprite_get_height(sprSubBox)) / 2;
  }
  // The clock and skull icons at the title's ends.
  if (icons)
    half = max(half, w0 * (sprite_get_width(sprHeaderBox) / 1.8) * alpha +
                         sprite_get_width(sprIconClock) * 0.65 * alpha / 2 + kTitleGap / 2);
  Value top = gy, bottom = gy;
  if (titled || icons) {
    top = gy - max(lh0 / 2, sprite_get_height(sprHeaderBox) / 2);
    bottom = gy + lh0 * 0.75;
  }
  if (quiet != "") {
    top = min(top, gy - quietHalfHeight);
    bottom = max(bottom, gy + quietHalfHeight);
  }
  if (hovered) {
    draw_set_font(global::fnt2);
    const Value lh2 = string_height_ext("M", -1, 1920);
    struct Line {
      const VarName* field;
      double dy, scale;
      Value tilt;
    };
    const Value rot1 = var::rot1, rot2 = var::rot2, angle = var::image_angle;
    const Line lines[] = {{&var::levelText, -70, 1.2, rot2},
                          {&var::text1, 60, 1, rot1},
                          {&var::text2, 120, 1, -rot2},
                          {&var::text3, 180, 1, -rot1},
                          {&var::text4, 0, 1.1, -1.25 * rot2}};
    const Value boxW = sprite_get_width(sprSubBox), boxH = sprite_get_height(sprSubBox);
    for (const Line& l : lines) {
      const Value text = l.field->get();
      if (text == "") continue;
      const Value w = string_width(text) * l.scale;
      // The box under the line, unfolded (drawn at a whole x scale).
      const Value bw = boxW * round(LineBoxWidth(*l.field, text));
      // The line and its box lean by the node's angle and the line's tilt:
      // their ends reach up and down by as much as the turn lifts them.
      const Value wide = max(w, bw);
      const Value c = abs(lengthdir_x(1, angle + l.tilt)), sn = abs(lengthdir_y(1, angle + l.tilt));
      const Value reach = max(lh2 * l.scale / 2, c * boxH / 2) + sn * wide / 2;
      half = max(half, c * wide / 2 + sn * boxH / 2 + kTitleGap / 2);
      top = min(top, gy + l.dy - reach);
      bottom = max(bottom, gy + l.dy + reach + lh2 / 4);
    }
  }
  var::titleLeft = gx - half;
  var::titleRight = gx + half;
  var::titleTop = top - kTitleGap / 2;
  var::titleBottom = bottom + kTitleGap / 2;
}

// Room kept between a box and the HUD's arrows, top and news bar, in GUI pixels.
constexpr double kHudGap = 12;
// The turning arrows at the screen's sides: 64 wide, centred 96 from the edges.
constexpr double kArrowReach = 96 + 32;
// The player's top on the HUD: its stack of parts reaches this far round its
// place, and its highest part this far above it.
constexpr double kTopHalfWidth = 130;
constexpr double kTopReachUp = 160;

// How far the box at its own place must move to keep clear of the HUD: the
// box (its fields as KeepTitleBox left them) inside the arrows, above the news
// bar and, where it stands over the player's top, above that.
void ClearOfTheHud(Value& dx, Value& dy) {
  const Value left = var::titleLeft, right = var::titleRight, bottom = var::titleBottom;
  const Value w = display_get_gui_width(), h = display_get_gui_height();
  const Value safeLeft = kArrowReach + kHudGap, safeRight = w - kArrowReach - kHudGap;
  dx = 0;
  dy = 0;
  if (right - left > safeRight - safeLeft)
    dx = (safeLeft + safeRight) / 2 - (left + right) / 2;
  else if (left < safeLeft)
    dx = safeLeft - left;
  else if (right > safeRight)
    dx = safeRight - right;
  Value floor = h - max(0, global::NewsBarY) - kHudGap;
  if (instance_exists(objHUD_BladePreview).Truth()) {
    const Value top = instance_find(objHUD_BladePreview, 0);
    if (var::image_alpha.of(top) > 0.5) {
      const Value cx = var::x.of(top) - var::xx.of(top), cy = var::y.of(top) - var::yy.of(top);
      if (left + dx < cx + kTopHalfWidth && right + dx > cx - kTopHalfWidth)
        floor = min(floor, cy - kTopReachUp - kHudGap);
    }
  }
  if (bottom > floor) dy = floor - bottom;
}

// Whether the title may show: no title shown the frame before that ranks
// higher touches it.
bool TitleHasRoom() {
  const Value me = var::id;
  const Value rank = var::titleRank;
  const Value left = var::titleLeft, top = var::titleTop, right = var::titleRight, bottom = var::titleBottom;
  const Value count = instance_number(objMAPNodeParent);
  for (Value i = 0; i < count; i += 1) {
    const Value n = instance_find(objMAPNodeParent, i);
    if (n == me || !var::titleShown.of(n).get().Truth()) continue;
    const Value other = var::titleRank.of(n);
    if (other < rank || (other == rank && n > me)) continue;
    if (var::titleLeft.of(n) < right + kYieldAhead && var::titleRight.of(n) > left - kYieldAhead &&
        var::titleTop.of(n) < bottom + kYieldAhead && var::titleBottom.of(n) > top - kYieldAhead)
      return false;
  }
  return true;
}

// Whether no other title it touches is still to be seen (one giving way fades
// for a few frames): a title appears only then, so two never show crossed.
bool TitleIsClear() {
  const Value me = var::id;
  const Value left = var::titleLeft, top = var::titleTop, right = var::titleRight, bottom = var::titleBottom;
  const Value count = instance_number(objMAPNodeParent);
  for (Value i = 0; i < count; i += 1) {
    const Value n = instance_find(objMAPNodeParent, i);
    if (n == me || CaptionOf(n) == "" || var::titleAlpha.of(n) * var::image_alpha.of(n) < kTitleGone) continue;
    if (var::titleLeft.of(n) < right && var::titleRight.of(n) > left && var::titleTop.of(n) < bottom &&
        var::titleBottom.of(n) > top)
      return false;
  }
  return true;
}

// One box below the title: its sprite widened with the cube of how far the disc
// has grown, and its text once the disc is nearly full.
void DrawLine(const Value& text, const Value& gx, const Value& gy, double dy, const Value& width, const Value& tilt,
              double k, const Value& xscale, const Value& yscale, const Value& colour, const Value& alpha,
              const Value& subHeadAlpha, const Value& frame, const Value& angle) {
  const Value d = var::desBoxMulti;
  draw_sprite_ext(sprSubBox, frame, gx, gy + dy, round(width * d * d * d), 1, angle + tilt, c_white, alpha * d / k);
  draw_set_font(global::fnt2);
  var::col = colour;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, gx, gy + dy, text, 55, 9999, xscale, yscale, angle + tilt,
       colour, colour, colour, colour, alpha * subHeadAlpha);
}

// The post of the node's sign stands in its ring (placed by the room's data,
// drawn at no size until its node shows it) and reaches up to the title, so
// that the title reads as the board of the ring's own sign: it shows as much
// as the title does, and not at all for a node without a title. A post whose
// node is not on the map this visit is never shown. Under a menu page the post
// keeps as it stands, as the rings do: the hub beneath the page stands still.
// The node looks for its post once, on the first frame that shows it, and
// keeps it (or that it has none) in signPost: the posts never move.
constexpr double kOwnSpot = 4;
constexpr double kPostUnsought = -1;
void ShowPost(const Value& x, const Value& y, const Value& shown) {
  if (global::MenuNum != 0) return;
  if (var::signPost == kPostUnsought) {
    var::signPost = noone;
    const Value post = asset_get_index("objMAP_NodePost");
    if (post >= 0 && instance_exists(post).Truth()) {
      const Value p = instance_nearest(x, y, post);
      if (point_distance(x, y, var::x.of(p), var::y.of(p)) <= kOwnSpot) var::signPost = p;
    }
  }
  const Value p = var::signPost;
  if (p == noone || !instance_exists(p).Truth()) return;
  var::image_xscale.of(p) = 1;
  var::image_yscale.of(p) = 1;
  var::image_alpha.of(p) = shown;
}

}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objMAPNodeParent_Create_0) {
  var::text0 = "";
  var::levelText = "";
  var::text1 = "";
  var::text2 = "";
  var::text3 = "";
  var::text4 = "";
  var::timed = 1;
  var::skull = 0;
  var::used = 0;
  var::active = 0;
  var::hover = 0;
  var::fillRad = 0;
  var::circRad = 0;
  var::desBoxMulti = 0;
  var::subHeadAlpha = 0;
  var::rot1 = random_range(-4, 4);
  var::rot2 = random_range(-4, 4);
  var::fakeCreateEvent = 1;
  var::image_alpha = 0;
  var::titleAlpha = 0;
  var::titleShown = 0;
  var::titleRank = 0;
  var::boxShiftX = 0;
  var::boxShiftY = 0;
  var::titleLeft = 0;
  var::titleTop = 0;
  var::titleRight = 0;
  var::titleBottom = 0;
  var::signPost = kPostUnsought;
  var::shortOfMoney = 0;
  event_user(0);
}

// The click: the disc collapses and the click sounds.
KVL_EVENT(kvl_Object_objMAPNodeParent_Other_11) {
  var::fillRad = 0;
  PlaySfx(sndClick, 10);
}

KVL_EVENT(kvl_Object_objMAPNodeParent_Draw_0) {
  // The rings keep their size while a menu page is open over the hub.
  if (global::MenuNum == 0) {
    const Value half = var::sprite_width / 2;
    var::fillRad = EasedLerp(var::fillRad, half * var::hover, 0.33);
    var::circRad = lerp(var::circRad + 3, half * var::active, 0.2);
  }
  const Value fillRad = var::fillRad, circRad = var::circRad;
  if (var::hover) draw_circle(var::x - 1, var::y - 1, fillRad, false);
  Call(kvl_Script_draw_circle_width, var::x, var::y, circRad, 16, 32, c_white);
}

KVL_EVENT(kvl_Object_objMAPNodeParent_Draw_64) {
  gpu_set_tex_filter(global::TextureFilter);
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  const Value camera = global::view_camera[0];
  const Value x = var::x, y = var::y;
  Value cx, cy, gx, gy;
  ToCameraSpace(x, y, camera, cx, cy);
  ToGuiSpace(cx, cy, camera, gx, gy);

  Value alpha = var::image_alpha;
  Value active = 0;
  if (global::Inactive) {
    alpha = Eased(alpha, 0, 6);
  } else if (cy >= 0) {
    alpha = Eased(alpha, 1, 6);
    active = 1;
  } else {
    alpha = Eased(alpha, 0, 6);
  }
  var::image_alpha = alpha;
  var::active = active;

  // About one frame in 50 at any ordinary frame time.
  const Value sw = var::sprite_width;
  const Value s = irandom(49) / (global::delta_time / 1000000) * 60;
  if (s == 0 && global::MenuNum == 0) {
    const Value r = sw / 6;
    instance_create_depth(x + irandom_range(-r, r), y + irandom_range(-r, r), var::depth, objHoverParticle);
  }

  Value hover = var::hover;
  if (active == 1) {
    if (place_meeting(x, y, objMouse)) {
      if (hover == 0) PlaySfx(sndNodeHover, 1);
      hover = 1;
    } else {
      hover = 0;
    }
  } else {
    hover = 0;
  }
  var::hover = hover;

  if (hover >= 1) {
    if (s <= 6) {
      const Value r = sw / 2.6;
      instance_create_depth(x + irandom_range(-r, r), y + irandom_range(-r, r), var::depth, objHoverParticle);
    }
    if (mouse_check_button_released(1).Truth() || gamepad_button_check_released(PlayerPad(), kPadA) == 1) {
      event_user(1);
      // The click may have destroyed the node or changed what it shows.
      alpha = var::image_alpha;
    }
  }

  gy = gy - 96 - clamp(alpha * 40 * var::image_xscale, 0, 224);
  Value subHeadAlpha = var::subHeadAlpha;
  const Value prevMulti = var::desBoxMulti;
  if (prevMulti >= 0.99)
    subHeadAlpha = Eased(subHeadAlpha, prevMulti, 8);
  else
    subHeadAlpha = Eased(subHeadAlpha, 0, 2);
  var::subHeadAlpha = subHeadAlpha;

  // A node faded out (the far half, a freeze) shows nothing: below one step of
  // an 8-bit alpha its box, texts and icons are not drawn at all.
  if (alpha < kInvisible) {
    var::titleShown = 0;
    var::titleAlpha = 0;
    ShowPost(x, y, 0);
    event_user(3);
    gpu_set_tex_filter(false);
    return;
  }

  // The box slides clear of the HUD, easing there so that it does not jump
  // when the lines below the title unfold.
  const bool hovered = hover >= 1;
  const Value caption = CaptionOf(var::id);
  {
    KeepTitleBox(gx, gy, alpha, hovered);
    Value dx, dy;
    ClearOfTheHud(dx, dy);
    Value shiftX = var::boxShiftX, shiftY = var::boxShiftY;
    shiftX += (dx - shiftX) / 4;
    shiftY += (dy - shiftY) / 4;
    var::boxShiftX = shiftX;
    var::boxShiftY = shiftY;
    gx = gx + shiftX;
    gy = gy + shiftY;
  }

  // Room for the title among the others'.
  var::titleRank = hovered ? Value(kHoverRank) : cy + (var::titleShown.get().Truth() ? kKeepRank : 0);
  // A hovered box counts as shown with or without a title: the titles near it
  // give way to its lines too.
  bool shows = true;
  const bool hasBox = caption != "" || hovered;
  if (hasBox) {
    KeepTitleBox(gx, gy, alpha, hovered);
    shows = hovered || TitleHasRoom();
  }
  var::titleShown = shows && hasBox;
  Value titleAlpha = var::titleAlpha;
  // It fades in at a third of the way a frame, once the title it replaces has
  // gone, and gives way faster, at half.
  if (!shows)
    titleAlpha = Eased(titleAlpha, 0, 2);
  else if (titleAlpha >= 1 - kTitleGone || TitleIsClear())
    titleAlpha = Eased(titleAlpha, 1, 3);
  var::titleAlpha = titleAlpha;
  const Value shownAlpha = alpha * titleAlpha;
  ShowPost(x, y, caption != "" ? shownAlpha : Value(0));

  const Value frame = var::image_index, angle = var::image_angle;
  const Value base = global::TextboxWidthBase;
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_font(global::fnt0);
  const Value text0 = var::text0;
  const Value w0 = clamp(string_width(text0) / 64, base, 99);
  if (text0 != "") {
    draw_sprite_ext(sprHeaderBox, frame, gx, gy, w0 * alpha, 1, angle, c_white, shownAlpha);
    draw_set_font(global::fnt0);
    var::col = c_white;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, gx, gy, text0, 55, 9999, alpha, alpha, 0, c_white, c_white,
         c_white, c_white, shownAlpha);
  } else if (caption != "") {
    // The quiet caption: the first line on its own plate, upright.
    draw_set_font(global::fnt2);
    draw_sprite_ext(sprSubBox, frame, gx, gy, round(LineBoxWidth(var::text1, caption)) * alpha, 1, 0, c_white,
                    shownAlpha);
    var::col = kBoxText;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, gx, gy, caption, 55, 9999, alpha, alpha, 0, kBoxText,
         kBoxText, kBoxText, kBoxText, shownAlpha);
  }

  const Value rot1 = var::rot1, rot2 = var::rot2;
  const Value levelText = var::levelText;
  draw_set_font(global::fnt2);
  if (levelText != "") {
    var::desBoxMulti = var::fillRad / (sw / 2);
    DrawLine(levelText, gx, gy, -70, LineBoxWidth(var::levelText, levelText), rot2, 1.2, Value(1.2), 1.2 * alpha,
             kBoxText, alpha, subHeadAlpha, frame, angle);
  }

  const Value h = w0 * (sprite_get_width(sprHeaderBox) / 1.8) * alpha;
  if (var::timed == 1)
    draw_sprite_ext(sprIconClock, frame, gx + h, gy, 0.65 * alpha, 0.65 * alpha, angle, c_white, shownAlpha);
  const bool skull = var::skull == 1;
  if (skull)
    draw_sprite_ext(sprIconSkull, frame, gx - h + 6, gy, 0.65 * alpha, 0.65 * alpha, angle, c_white, shownAlpha);

  struct LineSpec {
    const VarName* field;
    double dy;
    Value tilt;
    double k;
    double xs;
    double ys;
  };
  const LineSpec lines[] = {
      {&var::text1, 60, rot1, 1.2, 1, 1},
      {&var::text2, 120, -rot2, 1.2, 1, 1},
      {&var::text3, 180, -rot1, 1.2, 1, 1},
      {&var::text4, 0, -1.25 * rot2, 1.05, 1.1, 1.1},
  };
  for (const LineSpec& line : lines) {
    const Value text = line.field->get();
    if (text == "") continue;
    draw_set_font(global::fnt2);
    var::desBoxMulti = var::fillRad / (sw / 2);
    const Value w = LineBoxWidth(*line.field, text);
    // The stake the money cannot cover, and a price the player cannot pay, in red.
    const Value colour = (line.field == &var::text2 && (skull || var::shortOfMoney == 1)) ? kWarningRed : kBoxText;
    DrawLine(text, gx, gy, line.dy, w, line.tilt, line.k, Value(line.xs), line.ys * alpha, colour, alpha,
             subHeadAlpha, frame, angle);
  }

  event_user(3);
  gpu_set_tex_filter(false);
}
