// objMENUElementParent: the parent of the GUI panels. Each panel drifts with the
// cursor by parallax, places itself once at its first GUI draw (user event 2,
// when the GUI size is known), fades by the open hub page and slides in from the
// left as it fades in. User events: 0 texts, 1 activation, 2 placement, 3 the
// per-frame visibility rule and the child's own drawing.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

// The parallax offset the panel eases toward: the cursor's distance from the GUI
// centre, half as strong vertically. Kept as it was while the cursor object has
// no instance (it may have gone with its room). True when both goals were
// written as the plain numbers *gx and *gy.
bool ElementParallaxTarget(double* gx, double* gy) {
  Value target = var::target;
  bool exists;
  double tx, ty;
  if (ObjectTargetPlace(target, &exists, &tx, &ty)) return exists && ParallaxGoals(tx, ty, gx, gy);
  if (!instance_exists(target)) return false;
  var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / var::paralaxDiv);
  var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / var::paralaxDiv);
  return false;
}

// The offset eased a sixteenth of the way to the goals, toward the numbers just
// written when there are such.
void EaseToGoals(bool written, double gx, double gy) {
  if (written) {
    EaseVarTo(var::xx, gx, 16);
    EaseVarTo(var::yy, gy, 16);
    return;
  }
  EaseVar(var::xx, var::xxTar, 16);
  EaseVar(var::yy, var::yyTar, 16);
}

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMENUElementParent_Create_0) {
  var::z = 0;
  var::active = 0;
  var::hover = 0;
  var::target = var::id;
  var::paralaxDiv = 1;
  var::xx = var::x;
  var::yy = var::y;
  double gx, gy;
  ElementParallaxTarget(&gx, &gy);
  var::target = CursorObject();
  var::fakeCreateEvent = 1;
  var::image_alpha = 0;
  var::partNum = 0;
  event_user(0);
}

KVL_EVENT(kvl_Object_objMENUElementParent_Other_10) {
  var::text0 = Value("");
  var::text1 = var::text0;
  var::text2 = var::text0;
  var::text3 = var::text0;
  var::text4 = var::text0;
  var::text5 = var::text0;
  var::text6 = var::text0;
  var::text7 = var::text0;
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENUElementParent_Other_11) { event_user(0); }

// The default fade: shown while a hub page is open, hidden while none is.
KVL_EVENT(kvl_Object_objMENUElementParent_Other_13) {
  if (global::MenuNum > 0) EaseAlpha(1);
  if (global::MenuNum == 0) EaseAlpha(0);
}

KVL_EVENT(kvl_Object_objMENUElementParent_Draw_0) {}

KVL_EVENT(kvl_Object_objMENUElementParent_Draw_64) {
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  double gx = 0, gy = 0;
  const bool written = ElementParallaxTarget(&gx, &gy);
  EaseToGoals(written, gx, gy);
  gpu_set_tex_filter(global::TextureFilter);
  // A panel without a sprite of its own (a text-only HUD panel) draws none.
  // Nothing between the test and the draw writes the sprite: it is read once.
  const Value sprite = var::sprite_index;
  if (sprite.Kind() == VALUE_REAL ? Number(sprite.v.val) >= 0 : sprite >= 0)
    draw_sprite_ext(sprite, var::image_index, var::x + var::xx - (1 - var::image_alpha) * 360, var::y + var::yy,
                    var::image_xscale, var::image_yscale, var::image_angle, kWhite, var::image_alpha);
  gpu_set_tex_filter(0);
  event_user(3);
}
