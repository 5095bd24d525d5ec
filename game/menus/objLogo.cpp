// objLogo: a logo panel that stands still (a parallax a hundred-thousandth of
// the default) and is drawn twice over itself in blend mode 4; it shows with
// the element's fade, so while a hub page is open.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objLogo_Create_0) {
  event_inherited();
  var::xx = 0;
  var::yy = 0;
}

KVL_EVENT(kvl_Object_objLogo_Other_12) {
  var::paralaxDiv = 0.00001;
  var::depth = -8888;
  var::image_alpha = 1;
}

// The element's GUI draw runs twice: its easing and fade run twice a frame too.
KVL_EVENT(kvl_Object_objLogo_Draw_64) {
  gpu_set_blendmode(4);
  event_inherited();
  gpu_set_blendmode(0);
  gpu_set_blendmode(4);
  event_inherited();
  gpu_set_blendmode(0);
}
