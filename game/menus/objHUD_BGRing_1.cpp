// objHUD_BGRing_1: the shop page's dotted ring (MenuNum 1), moving with the
// parallax and turning a tenth of a degree per sixtieth of a second.
#include "game/menus/BackgroundRings.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objHUD_BGRing_1_Other_10) {
  event_inherited();
  var::depth = -1000;
}

KVL_EVENT(kvl_Object_objHUD_BGRing_1_Other_12) { RingPlacement(1); }

KVL_EVENT(kvl_Object_objHUD_BGRing_1_Other_13) {
  if (global::MenuNum != 1) return;
  var::image_angle += 0.1 * StepFactor();
  Call(kvl_Script_draw_ring_advanced, var::x + var::xx, var::y + var::yy, 610, 8, 24, 1, 0, var::image_angle, 10, 0,
       true, kWhite);
}
