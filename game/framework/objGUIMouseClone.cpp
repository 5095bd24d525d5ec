// objGUIMouseClone: the cursor repeated in GUI coordinates, so that elements
// drawn in the GUI pass can test overlap with it. It reads objMouse's x, y as
// they stand when its own step runs.
#include "game/framework/CameraSpace.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

KVL_EVENT(kvl_Object_objGUIMouseClone_Step_0) {
  Value gx, gy;
  WorldToGuiSpace(var::x.of(objMouse), var::y.of(objMouse), global::view_camera[0], gx, gy);
  var::x = gx;
  var::y = gy;
  var::depth = -9999;
  var::image_xscale = 1;
  var::image_yscale = var::image_xscale;
}

// Empty: the twin is never drawn.
KVL_EVENT(kvl_Object_objGUIMouseClone_Draw_0) {}
