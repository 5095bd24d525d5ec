// The pseudo-3D scene of the hub and parts of the arena: view 0 turns about its
// centre, instances stand upright towards the viewer and are drawn in the order
// of how far down the turned screen they stand. The ordering scripts set the
// calling instance's depth; the drawing scripts lift sprites by their height
// (k = (h0 / w0) x 1.77 turns a height into a lift on the screen, 0.995625 on a
// 16:9 view) and draw billboards, stacks of sub-images, walls and platforms.
#include <cstring>

#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

#include "game/framework/ViewDepth.h"

namespace kvl {

namespace {

// Arrow keys.
constexpr double kLeft = 37, kUp = 38, kRight = 39, kDown = 40;


}  // namespace
}  // namespace kvl

// --- View and depth -----------------------------------------------------------------

namespace kvl {
namespace {

// The sine and cosine of the view's turn: the turn is the same for every
// instance ordered in a step, so the two are found once for each turn (the
// functions are pure: a result kept is the result found again). Main thread
// only, as all compiled game code.
struct TurnSines {
  uint64_t bits = 0;
  bool found = false;
  Number sine{0}, cosine{0};
};
TurnSines g_TurnSines;

void SinCos(Number t, Number* s, Number* c) {
  uint64_t bits;
  std::memcpy(&bits, &t.d, sizeof bits);
  if (!g_TurnSines.found || g_TurnSines.bits != bits) {
    g_TurnSines.sine = sin(t);
    g_TurnSines.cosine = cos(t);
    g_TurnSines.bits = bits;
    g_TurnSines.found = true;
  }
  *s = g_TurnSines.sine;
  *c = g_TurnSines.cosine;
}

// The frame-pacing gate for a frame rate: irandom_range(fps, fps) gives the one
// whole number of its range whatever the two values drawn, so the rounded gate
// depends on the rate alone (and on the comparison rules RoundToIncrement tests
// its increment by). It is found once for each rate and rules; the draws are
// still taken for every instance, as the built-in takes them.
struct PacingGate {
  uint64_t rate = 0, epsilon = 0;
  RValueCompareFn compare = nullptr;
  bool found = false;
  Number gate{0};
};
PacingGate g_PacingGate;

uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

Number PacingGateOf(double target) {
  PacingGate& g = g_PacingGate;
  const uint64_t rate = BitsOf(target), epsilon = BitsOf(g_MathEpsilon);
  if (g.found && g.rate == rate && g.epsilon == epsilon && g.compare == g_pRValueCompare) {
    Random_Next63();  // the draws irandom_range takes
    return g.gate;
  }
  const Number fps = Number(target) / 1;
  g.gate = RoundToIncrement(irandom_range(fps, fps), Number(0.2));
  g.rate = rate;
  g.epsilon = epsilon;
  g.compare = g_pRValueCompare;
  g.found = true;
  return g.gate;
}

// How far down the turned view a point stands: lower is drawn later.
template <class T>
auto ViewDepth(const T& x, const T& y, const T& cx, const T& cy, const T& w, const T& h, const T& a) {
  const auto rx = x - (cx + w * 0.5), ry = y - (cy + h * 0.5);
  const auto t = -degtorad(a);
  const auto sy = rx * sin(t) + ry * cos(t) + h * 0.5;
  return -sy;
}
// The same of plain numbers, in two halves: what it takes of the view (the
// same for every point), then the depth of a point in it.
struct TurnedView {
  Number centreX{0}, centreY{0}, halfHeight{0}, sine{0}, cosine{0};
};
TurnedView TurnedViewOf(Number cx, Number cy, Number w, Number h, Number a) {
  TurnedView v;
  v.centreX = cx + w * 0.5;
  v.centreY = cy + h * 0.5;
  v.halfHeight = h * 0.5;
  SinCos(-degtorad(a), &v.sine, &v.cosine);
  return v;
}
Number ViewDepth(const TurnedView& v, Number x, Number y) {
  const Number rx = x - v.centreX, ry = y - v.centreY;
  const Number sy = rx * v.sine + ry * v.cosine + v.halfHeight;
  return -sy;
}
Number ViewDepth(Number x, Number y, Number cx, Number cy, Number w, Number h, Number a) {
  return ViewDepth(TurnedViewOf(cx, cy, w, h, a), x, y);
}

// What the depth of a point takes of the state of the step: the frame-pacing
// gate's verdict (from the frame rate, the frame's progress and the comparison
// rules) and the turned view (from the camera's five numbers). Every instance
// ordered in a step finds the same, so it is kept with the bits of what it was
// found from and found again as soon as any of them differs. Main thread only.
struct ViewKeep {
  // The frame rate, the progress, the maths epsilon and the comparison routine,
  // then the view's x, y, width, height and angle.
  // Until found, the routine's word names no routine, so the keep holds for no
  // inputs.
  static constexpr size_t kInputs = 4, kViewInputs = 5;
  static constexpr uint64_t kNoRoutine = ~uint64_t{0};
  uint64_t inputs[kInputs] = {0, 0, 0, kNoRoutine};
  uint32_t viewBits[kViewInputs] = {};
  bool open = false;
  TurnedView view;
};
ViewKeep g_ViewKeep;

void DepthRelativeToView(const Value& camera) {
  // The frame-pacing gate: always open while the controller keeps FrameProgress
  // below a whole FPSTarget; the random draw happens either way. Two globals
  // that are plain numbers are computed as such (no error can arise there).
  double target, progress;
  if (global::FPSTarget.ReadNumber(&target) && global::FrameProgress.ReadNumber(&progress)) {
    const Number fps = Number(target) / 1;
    if (!(Number(progress) <= RoundToIncrement(irandom_range(fps, fps), Number(0.2)))) return;
  } else {
    const Value fps = global::FPSTarget / 1;
    const Value gate = [&] {
      const Value drawn = irandom_range(fps, fps);
      ScopedStackTraceFrame rounding("kvl_Script_round_to_increment");
      return RoundToIncrement(drawn, 0.2);
    }();
    if (!(global::FrameProgress <= gate)) return;
  }
  // A camera and a position that are plain numbers are computed as such.
  double view[5], x, y;
  if (CameraViewNumbers(camera, view) && var::x.ReadField(&x) && var::y.ReadField(&y)) {
    var::depth = ViewDepth(Number(x), Number(y), Number(view[0]), Number(view[1]), Number(view[2]), Number(view[3]),
                           Number(view[4]));
    return;
  }
  Value cx, cy, w, h, a;
  CameraView(camera, cx, cy, w, h, a);
  var::depth = ViewDepth(Value(var::x), Value(var::y), cx, cy, w, h, a);
}

}  // namespace

namespace {

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

const CCamera* CameraOf(const Value& camera) {
  double id;
  return detail::directs::Real(camera, &id) ? CameraNumbered(id) : nullptr;
}
const CCamera* CameraOf(double camera) { return CameraNumbered(camera); }

// The inputs the keep is found from, as its words.
void ViewKeepInputs(double target, double progress, const CCamera& c, ViewKeep& keep) {
  keep.inputs[0] = BitsOf(target);
  keep.inputs[1] = BitsOf(progress);
  keep.inputs[2] = BitsOf(g_MathEpsilon);
  keep.inputs[3] = reinterpret_cast<uintptr_t>(g_pRValueCompare);
  keep.viewBits[0] = FloatBits(c.GetViewX());
  keep.viewBits[1] = FloatBits(c.GetViewY());
  keep.viewBits[2] = FloatBits(c.GetViewWidth());
  keep.viewBits[3] = FloatBits(c.GetViewHeight());
  keep.viewBits[4] = FloatBits(c.GetViewAngle());
}

// Whether the keep was found from these inputs: each word compared where it is
// read, none of them stored.
[[gnu::always_inline]] inline bool ViewKeepHolds(const ViewKeep& keep, double target, double progress,
                                                 const CCamera& c) {
  const uint64_t differs = (BitsOf(target) ^ keep.inputs[0]) |
                           (BitsOf(progress) ^ keep.inputs[1]) | (BitsOf(g_MathEpsilon) ^ keep.inputs[2]) |
                           (reinterpret_cast<uintptr_t>(g_pRValueCompare) ^ keep.inputs[3]);
  const uint32_t viewDiffers = (FloatBits(c.GetViewX()) ^ keep.viewBits[0]) | (FloatBits(c.GetViewY()) ^ keep.viewBits[1]) |
                               (FloatBits(c.GetViewWidth()) ^ keep.viewBits[2]) |
                               (FloatBits(c.GetViewHeight()) ^ keep.viewBits[3]) |
                               (FloatBits(c.GetViewAngle()) ^ keep.viewBits[4]);
  return (differs | viewDiffers) == 0;
}

// The gate and the turned view found again (the draws irandom_range takes among
// them), for the inputs given.
[[gnu::noinline]] void FindViewKeep(double target, double progress, const CCamera& c) {
  ViewKeep& keep = g_ViewKeep;
  keep.inputs[3] = ViewKeep::kNoRoutine;  // holds for nothing until found
  keep.open = Number(progress) <= PacingGateOf(target);
  keep.view = TurnedViewOf(Number(static_cast<double>(c.GetViewX())), Number(static_cast<double>(c.GetViewY())),
                           Number(static_cast<double>(c.GetViewWidth())),
                           Number(static_cast<double>(c.GetViewHeight())),
                           Number(static_cast<double>(c.GetViewAngle())));
  ViewKeepInputs(target, progress, c, keep);
}

template <class Camera>
bool ViewDepthOfNumbersAt(const Camera& camera, double x, double y, bool* open, double* depth) {
  // Those reads change nothing, so they may come before the draw.
  double target, progress;
  const CCamera* c;
  if (!global::FPSTarget.ReadNumber(&target) || !global::FrameProgress.ReadNumber(&progress) ||
      (c = CameraOf(camera)) == nullptr)
    return false;
  ViewKeep& keep = g_ViewKeep;
  const bool held = ViewKeepHolds(keep, target, progress, *c);
  if (__builtin_expect(!held, 0)) FindViewKeep(target, progress, *c);
  *open = keep.open;
  if (keep.open) *depth = ViewDepth(keep.view, Number(x), Number(y)).d;
  // The draws irandom_range takes (found again, the keep took them); the depth
  // draws on nothing, so it may come first.
  if (held) Random_Next63();
  return true;
}

}  // namespace

bool ViewDepthOfNumbers(const Value& camera, double x, double y, bool* open, double* depth) {
  return ViewDepthOfNumbersAt(camera, x, y, open, depth);
}
bool ViewDepthOfNumbers(double camera, double x, double y, bool* open, double* depth) {
  return ViewDepthOfNumbersAt(camera, x, y, open, depth);
}

void SetDepthRelativeToView(const Value& camera) {
  // With the two globals, the camera and the position plain numbers, nothing on
  // the way can raise an error, so the script's name need not stand on the call
  // stack.
  double x, y, depth;
  bool open;
  if (var::x.ReadField(&x) && var::y.ReadField(&y) && ViewDepthOfNumbers(camera, x, y, &open, &depth)) {
    if (open) var::depth = Number(depth);
    return;
  }
  ScopedStackTraceFrame trace("kvl_Script_set_depth_relative_to_view");
  DepthRelativeToView(camera);
}

}  // namespace kvl

KVL_SCRIPT(kvl_Script_set_depth_relative_to_view) {
  DepthRelativeToView(args[0]);
  return {};
}

KVL_SCRIPT(kvl_Script_scr_camera_rotate_free) {
  if (var::camRotSpeed > 0) var::camRotSpeed += (0 - var::camRotSpeed) / 10;
  if (var::camRotSpeed < 0) var::camRotSpeed += (0 - var::camRotSpeed) / 10;
  // The limits are tested before the acceleration is added.
  if (keyboard_check(kLeft) && var::camRotSpeed > -1) var::camRotSpeed -= var::camRotAccel;
  if (keyboard_check(kRight) && var::camRotSpeed < 1) var::camRotSpeed += var::camRotAccel;
  if (keyboard_check(kUp)) var::camHeightOffset -= 2;
  if (keyboard_check(kDown)) var::camHeightOffset += 2;
  if (var::camRotSpeed >= -0.005 && var::camRotSpeed <= 0.005) var::camRotSpeed = 0;
  global::z += var::camRotSpeed;
  Value camera = global::view_camera[0];
  camera_set_view_angle(camera, global::z);
  camera_set_view_size(camera, global::CamWidth, global::CamHeight + var::camHeightOffset);
  return {};
}

KVL_SCRIPT(kvl_Script_scr_depth_3d_z) {
  Value v = global::z;
  // Near the four axis directions one coordinate counts, in between both.
  if (v >= 359 && v <= 360) var::z_axis = -var::y;
  else if (v >= 0 && v < 1) var::z_axis = -var::y;
  else if (v >= 1 && v < 89) var::z_axis = var::x - var::y;
  else if (v >= 89 && v < 91) var::z_axis = var::x;
  else if (v >= 91 && v < 179) var::z_axis = var::x + var::y;
  else if (v >= 179 && v < 181) var::z_axis = var::y;
  else if (v >= 181 && v < 269) var::z_axis = var::y - var::x;
  else if (v >= 269 && v < 271) var::z_axis = -var::x;
  else if (v >= 271 && v < 359) var::z_axis = -var::x - var::y;
  // An angle outside every band keeps the last key; on an instance's first call
  // there is none, and the plain top-down key stands in.
  else if (!var::z_axis.exists()) var::z_axis = -var::y;
  var::depth = var::z_axis - var::z / 2;
  // The angle is replaced, not reduced by 360.
  if (global::z < 0) global::z = 360;
  if (global::z > 360) global::z = 0;
  return {};
}

KVL_SCRIPT(kvl_Script_set_lightLev) {
  var::lightLev = angle_difference(0, var::image_angle) / 720;
  return {};
}

// --- Drawing ------------------------------------------------------------------------

KVL_SCRIPT(kvl_Script_draw_billboard) {
  Value camera = global::view_camera[0];
  Value h0 = camera_get_view_height(camera), w0 = camera_get_view_width(camera);
  Value lift = (var::z * (h0 / w0)) * 1.77;
  Value dir = -global::z - 270;
  draw_sprite_ext(args[0], args[1], args[2] + lengthdir_x(lift, dir), args[3] + lengthdir_y(lift, dir), args[4],
                  (args[5] * (h0 / w0)) * 1.77, -global::z, args[6], args[7]);
  return {};
}

KVL_SCRIPT(kvl_Script_draw_stack) {
  const Value &sprite = args[0], &height = args[3], &density = args[4];
  // A negative density only counts down and a boundless one never counts on:
  // both draw nothing. 0 draws sub-image 0 once (1 / 0 ends the count).
  Value advance = 1 / density;
  if (!(advance > 0)) return {};
  // The view does not change while the stack draws: read it once.
  Value camera = global::view_camera[0];
  Value h0 = camera_get_view_height(camera), w0 = camera_get_view_width(camera);
  Value a1 = camera_get_view_angle(camera) % 360 - 90;
  Value a2 = camera_get_view_angle(global::view_camera[global::view_current]) - 90;
  Value layerLift = (1 * (h0 / w0)) * 1.77;
  Value sx = lengthdir_x(layerLift, a2) * density, sy = lengthdir_y(layerLift, a2) * density;
  for (Value i = 0.0; i < var::image_number; i += advance) {
    Value lift = ((i + height) * (h0 / w0)) * 1.77;
    Value ldx = lengthdir_x(lift, a1), ldy = lengthdir_y(lift, a1);
    draw_sprite_ext(sprite, i, (args[1] + ldx) + i * sx, (args[2] - ldy) - i * sy, args[5], args[6], args[7], args[8],
                    args[9]);
  }
  return {};
}

KVL_SCRIPT(kvl_Script_draw_platform) {
  Value camera = global::view_camera[0];
  Value h0 = camera_get_view_height(camera), w0 = camera_get_view_width(camera);
  Value up = camera_get_view_angle(global::view_camera[global::view_current]) - 90;
  Value lx = lengthdir_x(args[3], up), ly = lengthdir_y(args[3], up);
  var::camYSquash = 1;
  for (Value i = 0.0; i < var::image_number; i += 1) {
    Value k = (h0 / w0) * 1.77;
    draw_sprite_ext(args[0], i, args[1] + ((i * k) * lx) * var::camYSquash, args[2] - ((i * k) * ly) * var::camYSquash,
                    args[4], args[5], args[6], args[7], args[8]);
  }
  return {};
}

KVL_SCRIPT(kvl_Script_draw_wall) {
  const Value &sprite = args[0], &subimage = args[1], &wallAngle = args[5];
  Value sw = sprite_get_width(sprite), sh = sprite_get_height(sprite);
  var::largestMeasurment = sw >= sh ? sw : sh;
  Value camera = global::view_camera[0], current = global::view_camera[global::view_current];
  Value w0 = camera_get_view_width(camera), h0 = camera_get_view_height(camera);
  Value cx = camera_get_view_x(camera) + w0 / 2, cy = camera_get_view_y(camera) + h0 / 2;
  // Walls far from the view's centre are not drawn.
  if (!(distance_to_point(cx, cy) <
        ((camera_get_view_width(current) * (h0 / w0)) * 1.77 + var::largestMeasurment) + subimage * args[7]))
    return {};
  Value thetaC = camera_get_view_angle(current);
  var::d = wallAngle - (thetaC + 90);
  var::ytilt = args[8];
  var::z = args[2];
  var::xscale = args[3];
  var::yscale = args[4];
  var::iw = sw * var::xscale;
  var::ih = sh * var::yscale;
  // The base, centred on the instance along the wall angle.
  var::x4 = var::x - lengthdir_x(var::iw / 2, wallAngle);
  var::y4 = var::y - lengthdir_y(var::iw / 2, wallAngle);
  var::x3 = var::x + lengthdir_x(var::iw / 2, wallAngle);
  var::y3 = var::y + lengthdir_y(var::iw / 2, wallAngle);
  // The top: each base corner lifted by ih x tilt (e is straight up the turned screen).
  Value e = var::d - wallAngle;
  Value topX = lengthdir_x(var::ih, e) * var::ytilt, topY = lengthdir_y(var::ih, e) * var::ytilt;
  var::x2 = var::x3 - topX;
  var::y2 = var::y3 - topY;
  var::x1 = var::x4 - topX;
  var::y1 = var::y4 - topY;
  // The whole wall raised by its height.
  Value zx = lengthdir_x(var::z, e) * var::ytilt, zy = lengthdir_y(var::z, e) * var::ytilt;
  var::x1 -= zx;
  var::y1 -= zy;
  var::x2 -= zx;
  var::y2 -= zy;
  var::x3 -= zx;
  var::y3 -= zy;
  var::x4 -= zx;
  var::y4 -= zy;
  draw_set_colour(args[10]);
  draw_sprite_pos(sprite, subimage, var::x1, var::y1, var::x2, var::y2, var::x3, var::y3, var::x4, var::y4, args[11]);
  if (global::debug_mode == 1) {
    draw_point_colour(var::x, var::y, c_red);
    draw_point_colour(var::x - lengthdir_x(var::ih, e), var::y - lengthdir_y(var::ih, e), c_red);
    draw_line_colour(var::x3, var::y3, var::x4, var::y4, c_black, c_black);
    draw_line_colour(var::x4, var::y4, var::x1, var::y1, c_black, c_red);
    draw_line_colour(var::x3, var::y3, var::x2, var::y2, c_black, c_red);
    draw_line_colour(var::x1, var::y1, var::x2, var::y2, c_red, c_red);
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_functions_3D) {
  BindGlobalScript(kvlv_set_depth_relative_to_view, kvl_Script_set_depth_relative_to_view);
  BindGlobalScript(kvlv_scr_camera_rotate_free, kvl_Script_scr_camera_rotate_free);
  BindGlobalScript(kvlv_scr_depth_3d_z, kvl_Script_scr_depth_3d_z);
  BindGlobalScript(kvlv_set_lightLev, kvl_Script_set_lightLev);
  BindGlobalScript(kvlv_draw_billboard, kvl_Script_draw_billboard);
  BindGlobalScript(kvlv_draw_stack, kvl_Script_draw_stack);
  BindGlobalScript(kvlv_draw_wall, kvl_Script_draw_wall);
  BindGlobalScript(kvlv_draw_platform, kvl_Script_draw_platform);
  // The free camera's base view size: no other script sets it, and nothing turns
  // the view this way but a developer; the rooms' view size serves.
  global::CamWidth = 1920;
  global::CamHeight = 1080;
  return {};
}
