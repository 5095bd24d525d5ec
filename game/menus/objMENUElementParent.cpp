// objMENUElementParent: the base of every menu element and HUD panel. It draws
// the element's sprite in the GUI pass with a slight parallax against the
// cursor, fading in while a menu page is open; a child places itself in user
// event 2 (run once, on its first GUI frame) and draws in user event 3 (every
// GUI frame). Nothing is drawn in the room's own draw pass.
#include "game/link/Kvl.h"

namespace kvl {
namespace {

constexpr double kWhite = 16777215;

// The parallax target of the element: the cursor's offset from the screen's
// centre, divided down by the element's parallax strength.
void ParallaxTargets(const Value& tx, const Value& ty, const Value& w, const Value& h) {
  const Value div = var::paralaxDiv;
  var::xxTar = (tx - w / 2) / (24 / div);
  var::yyTar = (ty - h / 2) / (48 / div);
}

}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objMENUElementParent_Create_0) {
  var::z = 0;
  var::active = 0;
  var::hover = 0;
  var::target = Value(var::id);
  var::paralaxDiv = 1;
  var::xx = var::x;
  var::yy = var::y;
  // The instance itself is the target while it is being created.
  ParallaxTargets(var::x, var::y, display_get_gui_width(), display_get_gui_height());
  var::target = instance_exists(objGUIMouseClone).Truth() ? Value(objGUIMouseClone) : Value(objMouse);
  var::fakeCreateEvent = 1;
  var::image_alpha = 0;
  var::partNum = 0;
  event_user(0);
}

KVL_EVENT(kvl_Object_objMENUElementParent_Other_10) {
  var::text0 = "";
  var::text1 = "";
  var::text2 = "";
  var::text3 = "";
  var::text4 = "";
  var::text5 = "";
  var::text6 = "";
  var::text7 = "";
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENUElementParent_Other_11) { event_user(0); }

KVL_EVENT(kvl_Object_objMENUElementParent_Draw_0) {}

KVL_EVENT(kvl_Object_objMENUElementParent_Draw_64) {
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  // A cursor object deactivated by its room leaves the targets as they were.
  const Value target = var::target;
  if (instance_exists(target).Truth())
    ParallaxTargets(var::x.of(target), var::y.of(target), display_get_gui_width(), display_get_gui_height());
  var::xx += (Value(var::xxTar) - var::xx) / 16;
  var::yy += (Value(var::yyTar) - var::yy) / 16;
  gpu_set_tex_filter(global::TextureFilter);
  const Value alpha = var::image_alpha;
  // An element without a sprite of its own only draws in its user event 3.
  if (var::sprite_index >= 0)
    draw_sprite_ext(var::sprite_index, var::image_index, var::x + var::xx - 360 * (1 - alpha), var::y + var::yy,
                    var::image_xscale, var::image_yscale, var::image_angle, kWhite, alpha);
  gpu_set_tex_filter(false);
  event_user(3);
}

KVL_EVENT(kvl_Object_objMENUElementParent_Other_13) {
  const Value target = global::MenuNum > 0 ? 1 : 0;
  var::image_alpha += (target - var::image_alpha) / 4;
}
