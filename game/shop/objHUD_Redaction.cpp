// objHUD_Redaction: a redaction bar over a portrait. It has no fade of its own
// while the no-descriptions modifier is on: the portrait under it hands it its
// opacity every step. With the modifier off it stays hidden.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objHUD_Redaction_Other_12) { SnapPlacement(0.5); }

KVL_EVENT(kvl_Object_objHUD_Redaction_Other_13) {
  if (!(global::Unlock[30] == 1)) EaseAlpha(0);
}

KVL_EVENT(kvl_Object_objHUD_Redaction_Draw_0) {}
