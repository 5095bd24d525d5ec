// obj_kv_button: a push button that only shows its states (frame 0 normal and
// on the step of a press, 1 hovered, 2 locked); what a click does is left to
// the code that tests it. It reads the mouse in room coordinates.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_obj_kv_button_Create_0) {
  event_inherited();
  var::font = 1;
  var::locked = false;
  var::clicked = false;
  var::halign = 1;
  var::valign = 1;
}

KVL_EVENT(kvl_Object_obj_kv_button_Step_0) {
  if (var::locked) {
    var::image_index = 2;
    return;
  }
  if (point_in_rectangle(global::mouse_x, global::mouse_y, var::bbox_left, var::bbox_top, var::bbox_right,
                         var::bbox_bottom)) {
    var::image_index = 1;
    if (mouse_check_button_pressed(kMouseLeft)) var::image_index = 0;
  } else {
    var::image_index = 0;
  }
}
