// objMouse: the game's one pointer. Its x, y in room coordinates is the point the
// player aims at, driven by the mouse or by the left stick of gamepad 0 as the
// input controller's usingController says. It decides no clicks; it only moves,
// slows down over usable hub nodes and menu buttons, and draws itself last in the
// GUI pass with the equipped top's picture trailing it in the menu rooms.
#include "game/framework/CameraSpace.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "game/framework/PlayerPad.h"

namespace kvl {

namespace {

// Left stick of gamepad 0.
constexpr double kAxisLeftH = 32785;
constexpr double kAxisLeftV = 32786;
// The no-cursor value of window_set_cursor.
constexpr double kCursorNone = -1;

// The rooms that keep the cursor's own sprite and draw the top beside it: every
// room but the start-up sequence and the arena.
bool IsMenuRoom(const Value& r) {
  // A room index that is a plain number takes the same comparisons on the number.
  if (r.Kind() == VALUE_REAL) {
    const Number n(r.v.val);
    return n == rmMap || n == rmRunEnd || n == rmMainMenu || n == rmEnding || n == rmSettings || n == rmPauseMenu ||
           n == rmModifiers || n == rmIntroCutscene || n == rmLanguage || n == rmEndingCutscene || n == rmCredits;
  }
  return r == rmMap || r == rmRunEnd || r == rmMainMenu || r == rmEnding || r == rmSettings ||
         r == rmPauseMenu || r == rmModifiers || r == rmIntroCutscene || r == rmLanguage ||
         r == rmEndingCutscene || r == rmCredits;
}

// True when the stick drives the cursor.
bool UsingController() { return bool(var::usingController.of(objInputController)); }

// The `active` of the instance of `parent` (or a child) under the cursor is 1.
bool ActiveUnderCursor(double parent) {
  Value found = instance_place(var::x, var::y, parent);
  return found.Kind() == VALUE_REF && var::active.of(found) == 1;
}

// Stick mode in the battle room: ease towards the point the raw stick aims at,
// the view's centre at rest and the middle of a view edge at full deflection.
void StickInArena(const Value& camera, const Value& w, const Value& h) {
  var::controller = Call(kvl_Script_camera_to_world_space, gamepad_axis_value(PlayerPad(), kAxisLeftH) * w / 2,
                         gamepad_axis_value(PlayerPad(), kAxisLeftV) * h / 2, camera);
  Value aim = var::controller;
  var::x += round((aim[var::x] - var::x) / 2.8);
  var::y += round((aim[var::y] - var::y) / 2.8);
}

// Stick mode elsewhere: a velocity in camera space with friction, slower over a
// usable node or button, kept inside the view box.
void StickElsewhere(const Value& camera, const Value& w, const Value& h) {
  Value a = gamepad_axis_value(PlayerPad(), kAxisLeftH), b = gamepad_axis_value(PlayerPad(), kAxisLeftV);
  // A square dead zone; an axis exactly at Deadzone still counts.
  if (abs(a) - global::Deadzone < -0.00001) a = 0;
  if (abs(b) - global::Deadzone < -0.00001) b = 0;
  var::accel = 6 * global::ControllerSpeed;
  var::xFric = 0.75;
  var::yFric = 0.75;
  var::yOffset = 1;
  if (global::room == rmMap) var::yOffset = camera_get_view_height(camera) / camera_get_view_width(camera) * 1.77;
  var::max_spd = 80;
  if (ActiveUnderCursor(objMAPNodeParent)) {
    var::max_spd = 12;
    var::yFric = 0.65;
  }
  if (ActiveUnderCursor(objMENUButtonParent)) var::max_spd = 12;
  var::hsp = clamp(var::hsp + a * var::accel, -var::max_spd, var::max_spd) * var::xFric;
  var::vsp = clamp(var::vsp + b * var::accel, -var::max_spd, var::max_spd) * var::yFric;
  var::cursor_x += var::hsp;
  var::cursor_y += var::vsp * var::yOffset;
  var::cursor_x = clamp(var::cursor_x, -w * 0.5, w * 0.5);
  var::cursor_y = clamp(var::cursor_y, -h * 0.5, h * 0.5);
  Value p = Call(kvl_Script_camera_to_world_space, var::cursor_x, var::cursor_y, camera);
  var::x = p[var::x];
  var::y = p[var::y];
}

}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objMouse_Create_0) {
  window_set_cursor(kCursorNone);
  var::z = 0;
  Value camera = global::view_camera[0];
  var::lx = camera_get_view_x(camera) + camera_get_view_width(camera) / 2;
  var::ly = camera_get_view_y(camera) + camera_get_view_height(camera) / 2;
  if (UsingController()) {
    var::x = global::room_width / 2;
    var::y = global::room_height / 2;
  }
  var::cursor_x = 0;
  var::cursor_y = 0;
  var::hsp = 0;
  var::vsp = 0;
}

KVL_EVENT(kvl_Object_objMouse_Step_0) {
  Value camera = global::view_camera[0];
  Value w = camera_get_view_width(camera), h = camera_get_view_height(camera);
  if (UsingController()) {
    if (global::room == rmArena)
      StickInArena(camera, w, h);
    else
      StickElsewhere(camera, w, h);
  } else {
    // The system cursor kept inside the window (or let go) before it is read.
    Call(kvl_Script_scrMouseLockRule);
    var::x = global::mouse_x;
    var::y = global::mouse_y;
  }
  // Each clamp of the two values read in its order, so that plain numbers are
  // clamped in line.
  {
    const Value x = var::x, width = global::room_width;
    var::x = clamp(x, 0, width);
    const Value y = var::y, height = global::room_height;
    var::y = clamp(y, 0, height);
  }
  var::depth = -9999;
  var::image_xscale = 1;
  var::image_yscale = var::image_xscale;
  if (instance_exists(objCamera_Map)) {
    Value spin = var::camRotSpeed.of(objCamera_Map);
    var::image_angle -= 2 + 32 * spin * spin;
  }
}

// Empty: the instance is never drawn in the room view.
KVL_EVENT(kvl_Object_objMouse_Draw_0) {}

// Draw GUI End: last in the GUI pass, so the cursor lies over everything.
KVL_EVENT(kvl_Object_objMouse_Draw_75) {
  gpu_set_tex_filter(global::TextureFilter);
  Value r = global::room;
  const bool menu = IsMenuRoom(r);
  if (!menu) var::sprite_index = sprCursorBattle;
  // A gamepad in the arena hides the cursor; this frame is its last.
  if (UsingController() && r == rmArena) var::visible = false;
  Value gx, gy;
  WorldToGuiSpace(var::x, var::y, global::view_camera[0], gx, gy);
  var::lx += (gx - var::lx) / 1.2;
  var::ly += (gy - var::ly) / 1.2;
  if (menu) {
    // Spin tip, weight ring, attack ring: the attack ring lies on top. A part
    // without a picture (-1: the stand-in parts of a game whose part table is
    // not built) is left out rather than stopping the game.
    for (int slot = 0; slot < 3; ++slot) {
      Value sprite = global::ActivePart[slot][var::sprite];
      if (sprite < 0) continue;
      draw_sprite_ext(sprite, var::image_index, var::lx + 46, var::ly + 46, 0.5, 0.5, var::image_angle, c_white,
                      var::image_alpha);
    }
  }
  draw_sprite_ext(var::sprite_index, var::image_index, gx, gy, 1, 1, 0, c_white, var::image_alpha);
  gpu_set_tex_filter(false);
}
