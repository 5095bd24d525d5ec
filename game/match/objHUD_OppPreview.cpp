// objHUD_OppPreview: the card that introduces the opponent during the launch
// countdown: its name, its ability set and its weight class against the
// player's base weight. It drops in from above and flies off, fading, for the
// countdown's last quarter.
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// A caption box under the card: the box stretched to its line, opening and
// closing with the card's opacity, the line over it.
void CaptionBox(const Value& line, double offset, double scale) {
  const Value w = global::TextboxWidthBase + round(string_width(line) / 72);
  var::desBoxMulti = var::ialpha * 180 / (var::sprite_width / 2);
  const Value d = var::desBoxMulti;
  const Value bx = var::x - var::xx, by = var::y - var::yy + var::sprite_height / 2.5 + offset;
  draw_sprite_ext(sprSubBox, var::image_index, bx, by, round(w * d * d * d), 1, var::image_angle, kWhite, d / 1.2);
  TextState(kMiddle, kCentre, global::fnt2);
  var::col = kInk;
  DrawText(bx, by, AsText(line), 55, 9999, scale, var::ialpha * scale, var::image_angle, var::col, d / 1.2);
}

// The opponent's build as the card shows it: OppBuildType holds the key of the
// build's name, read in the language chosen now, so a language changed after
// the build was drawn still names it in the new one. A value that names no text
// of the table (the literal "X" of a build with no name) is shown as it is.
Value BuildName() {
  const Value build = global::OppBuildType;
  if (build.IsString() && variable_struct_exists(global::Localisation, string_trim(build)).Truth())
    return Call(kvl_Script_get_loc, build);
  return AsText(build);
}

}  // namespace
}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_OppPreview_Create_0) {
  if (global::ActivityType == 1) instance_destroy();
  if (global::Tutorial == 0) instance_destroy();
  if (global::ActivityType == 2) instance_destroy();
  event_inherited();
  // Just in front of the cursor object, so in front of the name tag's layer: the
  // tag is drawn first, and the card still asks it for its name (placement).
  if (instance_exists(objMouse).Truth()) var::depth = var::depth.of(instance_find(objMouse, 0)) - 1;
}

KVL_EVENT(kvl_Object_objHUD_OppPreview_Other_12) {
  SnapParallax(0.5, true);
  var::nameText = Value("");
  if (instance_exists(objHUD_Blade2NameTag).Truth()) {
    const Value tag = instance_find(objHUD_Blade2NameTag, 0);
    with(tag, [&] { ChooseOpponentName(); });
    var::nameText = var::nameText.of(tag);
  }
  var::ialpha = 1;
  var::startY = var::y;
  var::y = var::y - 128;
  var::image_angle = random_range(-3, 3);
  const Value own = global::STATBase_weightGrams, opp = global::Opp_weightGrams;
  const char* cls = opp <= own + 10 ? "light" : (opp >= own + 20 ? "heavy" : "average");
  var::text0 = Loc("weight") + " - " + Loc(cls);
  var::text1 = Loc("abilitySet") + " - " + BuildName();
  if (global::Unlock[17] >= 1) {
    var::text1 = var::text0;
    var::text0 = Value("");
  }
}

KVL_EVENT(kvl_Object_objHUD_OppPreview_Other_13) {
  // Before the controller has a countdown the card rests where it stands.
  const Value t = ControlVar(var::timer_startMatch), p = ControlVar(var::startMatchPauseTime);
  if (t.IsNumber() && p.IsNumber() && t <= p / 4) {
    var::y -= 32 * (global::delta_time / 1000000) * 60;
    var::ialpha -= 0.3;
  } else {
    var::y += (var::startY - var::y) / 4;
  }
  // Gone for the rest of the room once faded out: nothing left to draw.
  if (var::ialpha <= 0) return;
  const Value px = var::x - var::xx, py = var::y - var::yy - global::NewsBarY;
  gpu_set_fog(true, kInk, 0, 0);
  draw_sprite_ext(var::sprite_index, var::image_index, px - 5, py + 4, var::image_xscale, var::image_yscale,
                  var::image_angle, kInk, var::ialpha * 0.25);
  gpu_set_fog(false, kWhite, 0, 0);
  draw_sprite_ext(var::sprite_index, var::image_index, px, py, var::image_xscale, var::image_yscale, var::image_angle,
                  kWhite, var::ialpha);
  TextState(kMiddle, kCentre, global::fnt2);
  var::col = kInk;
  DrawText(px, py - 2, AsText(var::nameText), 38, 240, var::image_xscale * 0.8, var::image_yscale * 0.8,
           var::image_angle, var::col, var::ialpha * 0.85);
  gpu_set_tex_filter(false);
  if (var::text1 != Value("")) CaptionBox(var::text1, 0, 1);
  if (var::text0 != Value("")) CaptionBox(var::text0, 72, 1.25);
}
