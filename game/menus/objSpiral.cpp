// objSpiral: a white band that grows out of a point faster and faster (the
// shop portrait emits one about every two thirds of a second) and goes once it
// is as wide as the room, drawn once more in that frame.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSpiral_Create_0) {
  var::rad = 1;
  var::col = kWhite;
}

KVL_EVENT(kvl_Object_objSpiral_Draw_0) {
  var::rad += (0.5 + var::rad / 10) * StepFactor();
  if (var::rad >= global::room_width) instance_destroy();
  Call(kvl_Script_draw_circle_width, var::x, var::y, var::rad, 8 * var::rad, 18, var::col);
}
