// objMAP_Meditation: the shrine, open in the morning once a day, doubles the
// experience gathered towards the next level for 2 + level. A visit shows its
// result for three seconds on a dark plate below the HUD's top: the experience
// it gave and the money it cost (the flyers and the HUD's counts follow, the
// flyers passing under the shrine's box and plate).
#include "game/hub/HubCommon.h"
#include "game/link/GameLink.h"

using namespace kvl::hub;

namespace {

// The plate's life in sixtieths of a second, and the last part of it it fades in.
constexpr double kResultLife = 180, kResultFade = 20;

}  // namespace

KVL_EVENT(kvl_Object_objMAP_Meditation_Create_0) {
  event_inherited();
  if (global::Time_Total_Period == 1) instance_destroy();
  if (global::Time_Period > 0) instance_destroy();
  var::used = 0;
  if (global::ShrineUsed) var::used = 1;
}

KVL_EVENT(kvl_Object_objMAP_Meditation_Other_10) {
  var::timed = 0;
  var::cost = 2 + global::PlayerLevel;
  var::gain = clamp(global::PlayerExp, 1, 99999);
  if (global::ShrineUsed) var::used = 1;
  var::text0 = U("node0ExpUp");
  var::shortOfMoney = 0;
  if (var::used != 0) {
    var::text1 = L("closed");
    var::text2 = "";
  } else {
    var::text1 = L("node1ExpUp");
    var::text2 = Value("$") + string(var::cost) + " " + L("node2ExpUp");
    var::shortOfMoney = global::Funds < var::cost ? 1 : 0;
  }
}

KVL_EVENT(kvl_Object_objMAP_Meditation_Other_11) {
  event_inherited();
  if (var::used != 0) return;
  const Value cost = var::cost, gain = var::gain;
  if (global::Funds >= cost) {
    // Added to what is still being counted: money or experience on its way is not lost.
    global::AddToFunds += -cost;
    global::AddToEXP += gain;
    var::used = 1;
    var::fillRad = 0;
    const Value flyers = floor(gain);
    for (Value i = 0; i < flyers; i += 1) instance_create_layer(var::x, var::y, "HUD", objEXP);
    if (global::PlayerExp + gain >= global::PlayerLevel * 4 - 0.1) Call(kvl_Script_scrCompleteAchievement, "Shrine");
    PlaySfx(sndShrine, 1);
    global::ShrineUsed = true;
    var::resultTimer = kResultLife;
    // The experience as the counter will show it: the gain is the experience
    // the counter holds, which may still be easing in just under a whole
    // number (3.9999 shows as 4, and so does the gain).
    var::resultGain = round(gain);
    var::resultCost = cost;
  }
  event_user(0);
}

// The shrine's box and its result plate are drawn at the end of the GUI pass,
// over the experience flyers it sends up: they rise through its caption and
// the plate, which stay readable while they pass underneath.
KVL_EVENT(kvl_Object_objMAP_Meditation_Draw_64) {}

KVL_EVENT(kvl_Object_objMAP_Meditation_Draw_75) {
  // The money may change during the visit (coins picked up, counts coming in).
  var::shortOfMoney = var::used == 0 && global::Funds < var::cost ? 1 : 0;
  kvl_Object_objMAPNodeParent_Draw_64(self, other);
  if (!var::resultTimer.exists() || var::resultTimer <= 0) return;
  var::resultTimer -= 60 * global::delta_time / 1000000;
  // A page open over the hub covers the map's pop-ups; the plate waits under it.
  if (global::MenuNum != 0) return;
  const Value alpha = clamp(Value(var::resultTimer) / kResultFade, 0, 1);
  const Value line1 = L("medResult");
  const Value line2 = "+" + string(round(Value(var::resultGain))) + " " + U("exp") + "    -$" +
                      string(round(Value(var::resultCost)));
  draw_set_font(global::fnt0);
  const Value half = max(string_width(line1), string_width(line2)) * 0.8 / 2 + 40;
  const Value cx = display_get_gui_width() / 2, top = display_get_gui_height() * 0.2;
  draw_set_colour(0);
  draw_set_alpha(0.7 * alpha);
  draw_rectangle(cx - half, top, cx + half, top + 150, false);
  draw_set_alpha(1);
  draw_set_halign(1);
  draw_set_valign(0);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, top + 12, line1, 56, 9999, 0.8, 0.8, 0, c_white, c_white,
       c_white, c_white, alpha);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, top + 80, line2, 56, 9999, 0.8, 0.8, 0, c_white, c_white,
       c_white, c_white, alpha);
}
