// objBladePrevBox: the customisation page's faint frame.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objBladePrevBox_Other_12) { SnapPlacement(-0.0001); }

KVL_EVENT(kvl_Object_objBladePrevBox_Other_13) {
  if (global::MenuNum == kPageCustomise)
    EaseAlpha(0.3);
  else
    EaseAlpha(0);
}
