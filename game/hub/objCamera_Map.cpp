// objCamera_Map: the hub's camera. View 0 follows its instance; each live step
// it glides towards a point that keeps object 165 (the square's middle) in
// view, turns the view about its centre (cursor at the screen's edges, or the
// pad's shoulders and triggers), and sizes the view's height, which the
// pseudo-3D drawing turns into a steeper or flatter look. It stands still while
// a menu page is open.
#include "game/framework/PlayerPad.h"
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objCamera_Map_Create_0) {
  var::depth = -9999;
  // The object the room's data places just before the node base: the middle of
  // the square, so the view stands still while the walker crosses it.
  var::followObject = objMAPNodeParent - 1;
  var::xTar = global::room_width / 2;
  var::yTar = global::room_height / 2;
  global::z = round(global::z);
  var::spdLerp = 1;
  var::spdDiv = 1;
  var::camRotSpeedMax = global::CamRotSpeed;
  var::camRotSpeedClamp = 0;
  var::decelRate = 12;
  var::camRotSpeed = 0;
  var::rotClockW = 0;
  var::rotAClockW = 0;
  var::cameraTarWidth = 1920;
  var::cameraTarHeight = round(var::cameraTarWidth * 1.4);
  var::cameraMinHeight = round(var::cameraTarHeight / 1.5);
  var::cameraMaxHeight = round(var::cameraTarHeight * 1.5);
  var::camWidth = var::cameraTarWidth;
  var::camHeight = var::cameraTarHeight;
  var::camHeightOffset = 0;
  var::camYOff = 0;
  var::camXOff = 0;
  camera_set_view_size(global::view_camera[0], var::cameraTarWidth, var::cameraTarHeight);
}

KVL_EVENT(kvl_Object_objCamera_Map_Step_0) {
  // Below 50 frames a second the camera runs slower instead of taking larger steps.
  const Value f = clamp(StepFactor(), 0.0006, 1.2);
  if (global::MenuNum > 0) {
    var::camRotSpeed = 0;
    return;
  }
  const Value camera = global::view_camera[0];
  const Value follow = var::followObject;
  // The hub always holds the walker, the controller, the cursor and the input
  // controller; a room set up without one (a test's, a developer's) keeps the
  // camera where it is instead of stopping the game.
  if (!instance_exists(follow).Truth()) return;
  const Value fx = var::x.of(follow), fy = var::y.of(follow);
  const Value W = camera_get_view_width(camera), H = camera_get_view_height(camera);
  Value xTar = var::xTar, yTar = var::yTar, spdLerp = var::spdLerp;
  const Value camXOff = var::camXOff, camYOff = var::camYOff;

  // Re-centring, held while the right button or the pad's second face button is down.
  if (!(mouse_check_button(2).Truth() || gamepad_button_check(PlayerPad(), kPadB) == 1)) {
    xTar += (fx + 2 * camXOff * var::image_xscale.of(follow) - xTar) / 32 * f;
    yTar += (fy - camYOff - yTar) / 32 * f;
    spdLerp += (1 - spdLerp) / 4 * f;
  }

  // Look-ahead along the followed instance's heading while it moves by itself.
  const bool control = instance_exists(objControl).Truth();
  var::tx = control ? Value(var::x.of(objControl)) : Value(var::x);
  var::ty = control ? Value(var::y.of(objControl)) : Value(var::y);
  const Value lead = clamp(point_distance(var::x, var::y, var::tx, var::ty) / 2, 0, 128);
  if (var::speed.of(follow) > f) {
    const Value dir = var::direction.of(follow);
    xTar += (fx + lengthdir_x(lead, dir) - xTar) / 16 * f;
    yTar += (fy + lengthdir_y(lead, dir) - camYOff / 4 - yTar) / 16 * f;
    spdLerp += clamp((10 - spdLerp) / 32, 0, 0.01);
  }

  // Glide.
  const Value spdDiv = 64 / spdLerp;
  var::spdDiv = spdDiv;
  var::xTar = xTar;
  var::yTar = yTar;
  var::spdLerp = spdLerp;
  var::x += (xTar - var::x) / spdDiv * f;
  var::y += (yTar - var::y) / spdDiv * f;

  const bool pad =
      instance_exists(objInputController).Truth() && bool(var::usingController.of(objInputController));
  const bool mouse = instance_exists(objMouse).Truth();
  const Value maxSpeed = var::camRotSpeedMax;
  Value speed = var::camRotSpeed;
  Value rotClockW, rotAClockW;
  // Without a cursor the view's centre stands in for it: no turn.
  Value px = 0, py = 0;
  if (!pad) {
    if (mouse) ToCameraSpace(var::x.of(objMouse), var::y.of(objMouse), camera, px, py);
    // The right zone of the lower band begins further out (the HUD's corner).
    const Value rightEdge = py < H / 5 ? W / 3.2 : W / 2.1;
    rotAClockW = px < -W / 3.2 ? 1 : 0;
    rotClockW = px > rightEdge ? 1 : 0;
    if (rotAClockW == 1 || rotClockW == 1) {
      var::camRotSpeedClamp = clamp(-px / (W / 2) * maxSpeed, -maxSpeed, maxSpeed);
      speed += (Value(var::camRotSpeedClamp) - speed) / 24 * f;
    } else {
      speed += (0 - speed) / var::decelRate * f;
    }
  } else {
    rotClockW = clamp(gamepad_button_check(PlayerPad(), kPadLB) + gamepad_button_value(PlayerPad(), kPadLT), -1, 1);
    rotAClockW = clamp(-gamepad_button_check(PlayerPad(), kPadRB) - gamepad_button_value(PlayerPad(), kPadRT), -1, 1);
    if (rotAClockW <= -0.1 || rotClockW >= 0.1) {
      var::camRotSpeedClamp = clamp((rotAClockW + rotClockW) * maxSpeed, -maxSpeed, maxSpeed);
      speed += (Value(var::camRotSpeedClamp) - speed) / 24 * f;
    } else {
      speed += (0 - speed) / var::decelRate * f;
    }
  }
  var::rotClockW = rotClockW;
  var::rotAClockW = rotAClockW;

  // The view's height: the cursor's height on the screen with the mouse, fixed with a pad.
  Value camHeight = var::camHeight;
  const Value minH = var::cameraMinHeight, maxH = var::cameraMaxHeight;
  if (!pad) {
    const Value rate = clamp(speed * speed * 4, 0.15, 999);
    camHeight += ((Value(var::cameraTarHeight) - camHeight) / 12 + py / 16 + 32) / 6 * rate * f;
    camHeight = clamp(camHeight, minH, maxH);
  } else {
    camHeight = minH + (maxH - minH) / 1.25;
  }
  var::camHeight = camHeight;

  // Stop, turn, settle on a whole degree.
  if (rotClockW == 0 && rotAClockW == 0 && speed > -0.04 && speed < 0.04) speed = 0;
  var::camRotSpeed = speed;
  global::z += speed * f;
  if (speed == 0) global::z = lerp(global::z, round(global::z), 0.1);
  camera_set_view_angle(camera, global::z);
  camera_set_view_size(camera, var::camWidth, camHeight + var::camHeightOffset);
}
