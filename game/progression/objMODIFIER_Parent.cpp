// The numbered modifier switch: numbers itself by its placement among the
// instances of its object (switch n is Unlock[n] and unlocks at meta level n)
// and toggles its entry on a click. Drawn as rings and discs only; it shows the
// episode highlight that the cards set during the same GUI pass.
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objMODIFIER_Parent_Step_1) { var::episodeHighlight = false; }

// Number, lock state and texts. Saves nothing: it only reads what is saved, and
// it runs for every switch as the screen opens.
KVL_EVENT(kvl_Object_objMODIFIER_Parent_Other_10) {
  const Value me = var::id;
  const Value own = var::object_index;
  const Value count = instance_number(own);
  Value n = 0;
  for (Value i = 0; i < count; i += 1) {
    if (instance_find(own, i) == me) {
      n = i + 1;
      break;
    }
  }
  // Past the switch arrays a switch has no entry to toggle.
  if (n > progression::kSwitches - 1) n = 0;
  var::uNum = n;
  var::episodeHighlight = false;
  // Drawn after the episode cards, which set its highlight in the same pass.
  var::depth = progression::kSwitchDepth;
  var::text0 = Value("Modifier ") + string(n);
  var::text1 = Value("");
  var::text2 = Call(kvl_Script_get_loc, Value("unlockAutobattle1"));
  var::check = global::Unlock[n];
  var::usable = clamp(global::MetaLevel + 1 - var::uNum, 0, 1);
  if (var::usable <= 0) {
    var::text0 = Value("Unlocked at level ") + string(var::uNum);
    var::text1 = Call(kvl_Script_get_loc, Value("lockedAt")) + Value(" ") + string(var::uNum);
    var::text2 = Value("");
  }
}

// A click: a usable switch flips (other values are left alone); saved once.
KVL_EVENT(kvl_Object_objMODIFIER_Parent_Other_11) {
  event_inherited();
  const Value n = var::uNum;
  if (var::usable >= 1) {
    const Value now = global::Unlock[n];
    if (now == 0)
      global::Unlock[n] = 1;
    else if (now == 1)
      global::Unlock[n] = 0;
  }
  Call(kvl_Script_save_game);
  event_user(0);
}

KVL_EVENT(kvl_Object_objMODIFIER_Parent_Other_12) { var::paralaxDiv = var::y / (global::room_height / 2); }

KVL_EVENT(kvl_Object_objMODIFIER_Parent_Other_13) { var::image_alpha = 1; }

KVL_EVENT(kvl_Object_objMODIFIER_Parent_Draw_64) {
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
  const bool lit = var::hover.get().Truth() || var::episodeHighlight.get().Truth();
  var::fillRad = lit ? lerp(var::fillRad, halfWidth, 0.33) : Value(0);
  var::circRad = lerp(var::circRad + 3, halfWidth, 0.2);
  const Value px = var::x - var::xx, py = var::y - var::yy;
  const Value alpha = var::image_alpha;
  if (alpha > 0.1) {
    if (!var::usable) draw_set_alpha(0.2);
    if (var::check) draw_circle(px - 1, py - 1, var::sprite_width / 2.8 * alpha, false);
    if (lit) draw_circle(px - 1, py - 1, var::fillRad * alpha, false);
    Call(kvl_Script_draw_circle_width, px, py, var::circRad, 8 * alpha, 32, kWhite);
    draw_set_alpha(1);
  }
  event_user(3);
  if (var::image_alpha >= 0.9) {
    var::hover = place_meeting(px, py, target).Truth() ? 1 : 0;
    if (var::hover >= 1 && ClickReleased()) event_user(1);
  }
  gpu_set_tex_filter(false);
}
