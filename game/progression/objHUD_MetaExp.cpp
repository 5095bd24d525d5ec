// The meta experience bar: counts the last run's meta experience into MetaEXP,
// a level for every 100, with a flash and a sound at each level-up, and writes
// the save file once when the count is done. The new-game button waits for it
// (numberGoUp 0); the rank label sits on its thickness (barGirth).
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

namespace kvl::progression {
namespace {
// The most the bar thickens by above and below while it counts.
constexpr double kMaxGirth = 16;
// The next-unlock word's letters (its rim is ink).
constexpr double kPaper = 14478578;  // red 242, green 236, blue 220
}  // namespace
}  // namespace kvl::progression

// The meta values are not read back from the file here: every change of them
// is saved at once, so the game already holds what the file holds, and a read
// would undo a setting changed but not yet saved.
KVL_EVENT(kvl_Object_objHUD_MetaExp_Other_10) {
  event_inherited();
  var::expTar = global::MetaEXP + global::MetaEXPAdd;
  // With nothing to count the file already holds what the bar shows.
  var::expAdded = global::MetaEXPAdd != 0;
  global::MetaEXPAdd = 0;
  var::numberGoUp = 1;
  var::barGirth = 0;
  var::depth = -8888;
}

// Placement: a parallax so small that the bar stays put.
KVL_EVENT(kvl_Object_objHUD_MetaExp_Other_12) {
  var::paralaxDiv = 0.00001;
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objHUD_MetaExp_Other_13) {
  using namespace progression;
  if (var::numberGoUp == 1) {
    global::MetaEXP += clamp((var::expTar - global::MetaEXP) / 8, -1.5, 1.5);
    var::barGirth += (kMaxGirth - var::barGirth) / 4;
    if (global::MetaEXP >= 100) {
      var::expTar -= 100;
      global::MetaEXP -= 100;
      global::MetaLevel += 1;
      const Value camera = global::view_camera[0];
      const Value flash = instance_create_depth(
          camera_get_view_x(camera) + camera_get_view_width(camera) / 2,
          camera_get_view_y(camera) + camera_get_view_height(camera) / 2, var::depth - 1, objMetaLevelFlash);
      var::image_angle.of(flash) = -30;
      var::timer_destroy.of(flash) = 1;
      var::image_xscale.of(flash) = 5;
      var::image_yscale.of(flash) = 800;
      var::image_alpha.of(flash) = 1;
      audio_play_sound(sndLevelUp, 10, false, global::Volume_SFX * 1.3, 0, 1, 1);
    }
  } else {
    var::barGirth += (0 - var::barGirth) / 4;
  }
  // The count ends once; the file is written then (when anything was counted),
  // not on every later frame.
  if (var::numberGoUp == 1 && round(var::expTar - global::MetaEXP) <= 0) {
    if (var::expAdded) Call(kvl_Script_save_game);
    var::numberGoUp = 0;
  }

  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_alpha(1);
  if (CaptionStale())
    var::txt = global::room == rmModifiers ? Value("") : string_upper(Call(kvl_Script_get_loc, Value("nextUnlock")));
  draw_set_font(global::fnt0);
  const Value left = var::x - var::xx, top = var::y - var::yy;
  const Value w = global::MetaEXP / 100 * 64 * var::image_xscale;
  draw_set_alpha(0.35);
  draw_rectangle_color(left, top, left + var::sprite_width, top + var::sprite_height, kWhite, kWhite, kWhite, kWhite,
                       false);
  draw_set_alpha(1);
  draw_rectangle_color(left, top - var::barGirth, left + w, top + var::sprite_height + var::barGirth, kWhite, kWhite,
                       kWhite, kWhite, false);
  // The large word stands under the bar, clear of its fill and of the rank
  // line above it (across the bar it hid the fill and read as a dark smear):
  // light letters on a dark rim of their own (the word drawn a few pixels aside
  // all round), so it reads on the menu's ground and over what rolls behind.
  // Its line box begins half a line (16, scaled three times) above its middle;
  // the gap below the bar is the most the counting thickens the bar by.
  const Value tx = left + var::sprite_width / 2, ty = top + var::sprite_height + kMaxGirth + 16 * 3 / 2;
  if (const Value word = var::txt; word.IsString() && string_length(word) > 0) {
    // The eight ways round, 5 pixels out (4 on the diagonals).
    constexpr int kRim[8][2] = {{5, 0}, {4, 4}, {0, 5}, {-4, 4}, {-5, 0}, {-4, -4}, {0, -5}, {4, -4}};
    for (const auto& d : kRim)
      Call(kvl_Script_draw_text_ext_transformed_color_loc, tx + d[0], ty + d[1], var::txt, 16, 800, 3, 3, 0, kInk,
           kInk, kInk, kInk, 1);
  }
  Call(kvl_Script_draw_text_ext_transformed_color_loc, tx, ty, var::txt, 16, 800, 3, 3, 0, kPaper, kPaper, kPaper,
       kPaper, 0.75);
}

// Left before the count is done (another page opened from the main menu): the
// rest is counted in at once and saved, as the bar would have ended it, so the
// run's points reach the rank whatever page the player goes to.
KVL_EVENT(kvl_Object_objHUD_MetaExp_Other_5) {
  if (var::numberGoUp != 1) return;
  const Value total = global::MetaEXP + menus::CountedIn(global::MetaEXP, var::expTar - global::MetaEXP);
  const Value levels = max(0, floor(total / menus::kExpPerLevel));
  global::MetaLevel += levels;
  global::MetaEXP = total - levels * menus::kExpPerLevel;
  var::expTar -= levels * menus::kExpPerLevel;
  var::numberGoUp = 0;
  if (var::expAdded) Call(kvl_Script_save_game);
}
