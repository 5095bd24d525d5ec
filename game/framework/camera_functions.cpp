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

// WorldToGuiSpace of a point and a camera that are plain numbers (the camera a
// whole one naming a camera): the view's five numbers read once, as the
// getters read them, and the same operations on the numbers, the turn's cosine
// and sine and the GUI size still asked of their built-ins in their order.
// False, nothing asked, for anything else; a cosine, sine or GUI size that is
// no plain number takes the values' lines from there.
bool WorldToGuiOnNumbers(const Value& px, const Value& py, const Value& camera, Value& gx, Value& gy) {
  if (px.Kind() != VALUE_REAL || py.Kind() != VALUE_REAL || camera.Kind() != VALUE_REAL) return false;
  const double id = camera.v.val;
  double view[5];
  if (!(id >= 0 && id < 2147483648.0) || id != static_cast<double>(static_cast<int32_t>(id)) ||
      !CameraViewNumbers(id, view))
    return false;
  const Number w(view[2]), h(view[3]), a(view[4]);
  const Number cx = Number(view[0]) + w / 2, cy = Number(view[1]) + h / 2;
  const Number dx = Number(px.v.val) - cx, dy = Number(py.v.val) - cy;
  const Value c = dcos(-a), s = dsin(-a);
  Value qx, qy;
  if (c.Kind() == VALUE_REAL && s.Kind() == VALUE_REAL) {
    const Number nc(c.v.val), ns(s.v.val);
    qx = dx * nc - dy * ns;
    qy = dx * ns + dy * nc;
  } else {
    qx = Value(dx.d) * c - Value(dy.d) * s;
    qy = Value(dx.d) * s + Value(dy.d) * c;
  }
  const Value gw = display_get_gui_width(), gh = display_get_gui_height();
  if (qx.Kind() == VALUE_REAL && qy.Kind() == VALUE_REAL && gw.Kind() == VALUE_REAL && gh.Kind() == VALUE_REAL) {
    gx = (Number(qx.v.val) + w * 0.5) * (Number(gw.v.val) / w);
    gy = (Number(qy.v.val) + h * 0.5) * (Number(gh.v.val) / h);
    return true;
  }
  gx = (qx + Value(w.d) * 0.5) * (gw / Value(w.d));
  gy = (qy + Value(h.d) * 0.5) * (gh / Value(h.d));
  return true;
}

}  // namespace

void WorldToGuiSpace(const Value& px, const Value& py, const Value& camera, Value& gx, Value& gy) {
  if (WorldToGuiOnNumbers(px, py, camera, gx, gy)) return;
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
