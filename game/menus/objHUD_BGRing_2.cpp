// objHUD_BGRing_2: the shop page's ring of sprite pieces (MenuNum 1), turning
// against the dotted ring.
#include "game/menus/BackgroundRings.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objHUD_BGRing_2_Other_10) {
  event_inherited();
  var::depth = -1000;
}

KVL_EVENT(kvl_Object_objHUD_BGRing_2_Other_12) { RingPlacement(0.1); }

KVL_EVENT(kvl_Object_objHUD_BGRing_2_Other_13) {
  if (global::MenuNum != 1) return;
  var::image_angle -= 0.1 * StepFactor();
  DrawSpriteRing();
}
