// objHUD_Lv: the player's level.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_Lv_Other_12) { PanelPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Lv_Other_13) {
  Value ax, ay;
  PanelAnchor(ax, ay);
  // Sets the font, alignment and alpha first, because DrawPanelText passes no font or alignment of
  // its own.
  PanelText(global::fnt0);
  DrawPanelText(ax, ay, U("level") + ": " + string(global::PlayerLevel), 1, 1, c_white, 1);
}
