// Conversions of points between the room, a camera's view and the GUI layer,
// with the view's rotation. Camera space is the offset from the view's centre
// turned by minus the view angle; each conversion gives a new ViewPoint struct
// {x, y}. The cursor, its GUI twin, the hub camera and the reward flyers use them.
#include "game/framework/CameraSpace.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace kvl {

namespace {

// A ViewPoint: the struct every conversion returns, made anew on each call.
Value ViewPoint(const Value& px, const Value& py) {
  Value p = MakeStruct();
  p.Set(var::x, px);
  p.Set(var::y, py);
  return p;
}

// World to camera space without a struct: the GUI conversion needs the two
// numbers only, so it makes one ViewPoint instead of two.
void ToCamera(const Value& px, const Value& py, const Value& camera, Value& qx, Value& qy) {
  Value cx = camera_get_view_x(camera) + camera_get_view_width(camera) / 2;
  Value cy = camera_get_view_y(camera) + camera_get_view_height(camera) / 2;
  Value a = camera_get_view_angle(camera);
  Value dx = px - cx, dy = py - cy;
  Value c = dcos(-a), s = dsin(-a);
  qx = dx * c - dy * s;
  qy = dx * s + dy * c;
}

}  // namespace

void WorldToGuiSpace(const Value& px, const Value& py, const Value& camera, Value& gx, Value& gy) {
  Value qx, qy;
  ToCamera(px, py, camera, qx, qy);
  Value w = camera_get_view_width(camera), h = camera_get_view_height(camera);
  Value gw = display_get_gui_width(), gh = display_get_gui_height();
  gx = (qx + w * 0.5) * (gw / w);
  gy = (qy + h * 0.5) * (gh / h);
}

}  // namespace kvl

KVL_SCRIPT(kvl_Script_world_to_camera_space) {
  Value qx, qy;
  ToCamera(args[0], args[1], args[2], qx, qy);
  return ViewPoint(qx, qy);
}

KVL_SCRIPT(kvl_Script_camera_to_world_space) {
  const Value& camera = args[2];
  Value cx = camera_get_view_x(camera) + camera_get_view_width(camera) / 2;
  Value cy = camera_get_view_y(camera) + camera_get_view_height(camera) / 2;
  Value a = camera_get_view_angle(camera);
  Value c = dcos(a), s = dsin(a);
  Value rx = args[0] * c - args[1] * s;
  Value ry = args[0] * s + args[1] * c;
  return ViewPoint(cx + rx, cy + ry);
}

KVL_SCRIPT(kvl_Script_world_to_gui_space) {
  Value gx, gy;
  WorldToGuiSpace(args[0], args[1], args[2], gx, gy);
  return ViewPoint(gx, gy);
}

KVL_SCRIPT(kvl_GlobalScript_camera_functions) {
  BindGlobalScript(kvlv_world_to_camera_space, kvl_Script_world_to_camera_space);
  BindGlobalScript(kvlv_camera_to_world_space, kvl_Script_camera_to_world_space);
  BindGlobalScript(kvlv_world_to_gui_space, kvl_Script_world_to_gui_space);
  return {};
}
