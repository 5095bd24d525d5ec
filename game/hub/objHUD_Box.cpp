// objHUD_Box: the backing picture of the hub's HUD.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_Box_Other_12) { PanelPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Box_Other_13) {
  Value ax, ay;
  PanelAnchor(ax, ay);
  draw_sprite_ext(var::sprite_index, var::image_index, ax, ay, var::image_xscale, var::image_yscale, 0, c_white, 1);
}
