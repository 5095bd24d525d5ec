// objHUD_BGRing: the part-preview page's ring of sprite pieces (MenuNum 2),
// turning a tenth of a degree per sixtieth of a second while shown.
#include "game/menus/BackgroundRings.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objHUD_BGRing_Other_10) { event_inherited(); }

KVL_EVENT(kvl_Object_objHUD_BGRing_Other_12) { RingPlacement(0.1); }

KVL_EVENT(kvl_Object_objHUD_BGRing_Other_13) {
  if (global::MenuNum != 2) return;
  var::image_angle += 0.1 * StepFactor();
  DrawSpriteRing();
}
