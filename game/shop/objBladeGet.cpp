// objBladeGet: the part flyer. Created at a point of the room with a part's
// sprite, it shows the part as a small stack on the GUI layer, sets off in a
// random direction, steers into the blade preview and removes itself there.
#include "game/hub/HubCommon.h"
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

// The flyer's destination: the blade preview's drawn place, or the GUI centre
// when there is no preview.
void Destination(Value& tx, Value& ty) {
  if (instance_exists(objHUD_BladePreview).Truth()) {
    tx = var::x.of(objHUD_BladePreview);
    ty = var::y.of(objHUD_BladePreview);
    return;
  }
  tx = display_get_gui_width() / 2;
  ty = display_get_gui_height() / 2;
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objBladeGet_Create_0) {
  // The room point on the GUI layer, through view 0's camera.
  const Value camera = global::view_camera[0];
  Value qx, qy, gx, gy;
  hub::ToCameraSpace(var::x, var::y, camera, qx, qy);
  hub::ToGuiSpace(qx, qy, camera, gx, gy);
  var::guiX = gx;
  var::guiY = gy;
  const Value dir = random(360);
  var::velX = lengthdir_x(18, dir);
  var::velY = lengthdir_y(18, dir);
  var::bRot = 0;
  var::timer_destroy = 0;
  var::depth = -9000;
}

KVL_EVENT(kvl_Object_objBladeGet_Step_0) {
  const Value f = F();
  Value tx, ty;
  Destination(tx, ty);
  // A spring toward the preview with drag: it swings out, then settles in.
  var::velX += (tx - var::guiX) * 0.012 * f;
  var::velY += (ty - var::guiY) * 0.012 * f;
  var::velX -= var::velX * 0.08 * f;
  var::velY -= var::velY * 0.08 * f;
  var::guiX += var::velX * f;
  var::guiY += var::velY * f;
  var::bRot -= 12 * f;
  var::timer_destroy += f;
  const Value dist = point_distance(var::guiX, var::guiY, tx, ty);
  if ((var::timer_destroy > 20 && dist < 24) || var::timer_destroy > 180) instance_destroy();
}

KVL_EVENT(kvl_Object_objBladeGet_Draw_0) {}

KVL_EVENT(kvl_Object_objBladeGet_Draw_64) {
  if (!(var::sprite_index >= 0)) return;
  gpu_set_tex_filter(false);
  DrawPartStack(var::sprite_index, var::guiX, var::guiY, 1.4, var::bRot, 1, 6);
  gpu_set_tex_filter(global::TextureFilter);
}
