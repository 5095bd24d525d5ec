// objBladePrevBG: the customisation page's large, slowly turning backdrop in
// the picture of the equipped attack ring.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objBladePrevBG_Other_12) { SnapPlacement(-0.001); }

KVL_EVENT(kvl_Object_objBladePrevBG_Other_13) {
  if (global::MenuNum == kPageCustomise)
    EaseAlpha(0.35);
  else
    EaseAlpha(0);
  var::image_angle -= 1;
  const Value ring = global::ActivePart[2];
  if (ring.IsStruct()) var::sprite_index = ring[var::sprite];
}
