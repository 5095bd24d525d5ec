// One icon of an ability burst: it flies out, slows, curves and turns, climbs
// above its shadow, and fades out once its flight time is over. It reads nothing
// of the battle, so it goes on while the battle is frozen.
#include <cstring>

#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "game/link/Kvl.h"

#include "game/framework/ViewDepth.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {
constexpr double kFlightTime = 30;      // sixtieths of a second of game time
constexpr double kStartHeight = 32;     // pixels above the ground position
constexpr double kDepthInFront = 5000;  // drawn in front of what stands at its place
constexpr int32_t kShadowFog = 3421740; // dark grey the shadow is drawn in
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objAbilityPart1_Create_0) {
  var::speed = 0;
  var::image_alpha = 1;
  var::image_angle = Value(var::direction);
  var::timer_fade = kFlightTime;
  var::yOff = kStartHeight;
  var::partSpd = 32;
}

namespace kvl {
namespace {

// The step after the depth from the step factor on, with the locals as Values.
void StepAsValues() {
  const Value dt60 = StepFactor();
  const Value fade = var::timer_fade - dt60 * global::FrameTimeMulti;
  var::timer_fade = fade;
  Value alpha = var::image_alpha;
  if (fade <= 0) {
    alpha -= 0.05 * dt60;
    var::image_alpha = alpha;
  }
  Value speed = var::speed;
  speed -= speed / 10;  // once a step, whatever the frame time
  if (speed <= 0) speed = 0;
  var::image_yscale = Value(var::image_xscale);
  if (alpha <= 0) instance_destroy();
  var::image_angle -= clamp(speed / 4, 1.5, 6) * dt60;
  // The speed written with the direction (nothing between reads either): the
  // motion components are computed once.
  SetSpeedAndDirection(speed, var::direction - 3.6);
}


// The step with each variable's read and write making its own checks: what is
// read before the first write here are plain numbers in the common case, and
// the same lines then compute with them as such.
void StepWithChecks(const Value& camera) {
  SetDepthRelativeToView(camera);
  double depth;
  if (var::depth.ReadNumber(&depth))
    var::depth = Number(depth) - kDepthInFront;
  else
    var::depth -= kDepthInFront;
  double f, multi, fadeBefore, alphaBefore, speedBefore, xscale;
  if (!StepFactor(&f) || !global::FrameTimeMulti.ReadNumber(&multi) || !var::timer_fade.ReadNumber(&fadeBefore) ||
      !var::image_alpha.ReadNumber(&alphaBefore) || !var::speed.ReadNumber(&speedBefore) ||
      !var::image_xscale.ReadNumber(&xscale)) {
    StepAsValues();
    return;
  }
  const Number dt60(f);
  const Number fade = Number(fadeBefore) - dt60 * Number(multi);
  var::timer_fade = fade;
  Number alpha(alphaBefore);
  if (fade <= 0) {
    alpha = alpha - 0.05 * dt60;
    var::image_alpha = alpha;
  }
  Number speed(speedBefore);
  speed = speed - speed / 10;
  if (speed <= 0) speed = Number(0);
  var::image_yscale = Number(xscale);
  if (alpha <= 0) instance_destroy();
  const Number turn = clamp(speed / 4, 1.5, 6) * dt60;
  double angle, direction;
  if (var::image_angle.ReadNumber(&angle))
    var::image_angle = Number(angle) - turn;
  else
    var::image_angle -= turn;
  if (var::direction.ReadNumber(&direction))
    SetSpeedAndDirection(speed, Number(direction) - 3.6);
  else
    SetSpeedAndDirection(Value(speed), var::direction - 3.6);
}

// The built-ins the step reads and writes, as its record's fields.
enum Field : size_t { kX, kY, kDepth, kAlpha, kSpeed, kXscale, kYscale, kAngle, kDirection, kFields };
constexpr const VarName* kFieldNames[kFields] = {&var::x,           &var::y,           &var::depth,
                                                 &var::image_alpha, &var::speed,       &var::image_xscale,
                                                 &var::image_yscale, &var::image_angle, &var::direction};
constexpr uint32_t kWrittenFields = 1u << kDepth | 1u << kAlpha | 1u << kYscale | 1u << kAngle;

// The view depth written when the gate is open, then the depth moved in front,
// through the bound depth setter, which stores the number as its field does and
// queues the instance's move in the draw order once if the depth changed. So the
// first write leaves nothing the second does not, unless the second gives back
// the depth held before the step: only then is it made, to queue the move the
// two writes queue. When the second gives back the very bits held (a particle
// at rest, every step), the pair leaves the depth as it was and the move
// queued: the stock setter queues it without the two writes.
void WriteDepthInFront(const OwnRecord<kFields>& record, bool open, double viewDepth) {
  const float held = static_cast<float>(record.Read(kDepth));
  if (!open) {
    record.Write(kDepth, (Number(held) - kDepthInFront).d);
    return;
  }
  const float placed = static_cast<float>(viewDepth);
  const double inFront = (Number(placed) - kDepthInFront).d;
  const float after = static_cast<float>(inFront);
  if (after == held && placed != held) {
    if (std::memcmp(&after, &held, sizeof after) == 0 && Variable_QueueDepthMove(record.Writer(kDepth), record.self()))
      return;
    record.Write(kDepth, viewDepth);
  }
  record.Write(kDepth, inFront);
}

}  // namespace
}  // namespace kvl

// Each variable is read once and written once, in the order of the lines of
// StepWithChecks. The view's camera is read as its getter reads it (while the
// table holds the getter the link found). When the built-ins it touches are the record's fields (checked
// once) and the view depth's inputs and what the rest reads first are plain
// numbers, the step computes with plain numbers and reads and writes the
// fields directly (the flight time's member cell once); else it takes the
// checked lines.
KVL_EVENT(kvl_Object_objAbilityPart1_Step_0) {
  double cameraNumber;
  if (!ViewCameraNumber(0, &cameraNumber)) {
    StepWithChecks(global::view_camera[0]);
    return;
  }
  OwnRecord<kFields> record;
  bool open;
  double viewDepth;
  if (!record.Bind(kFieldNames, kWrittenFields) ||
      !ViewDepthOfNumbers(cameraNumber, record.Read(kX), record.Read(kY), &open, &viewDepth)) {
    StepWithChecks(Value(cameraNumber));
    return;
  }
  WriteDepthInFront(record, open, viewDepth);
  double f, multi;
  RValue* fadeCell = record.RealCell(kvlv_timer_fade);
  if (!StepFactor(&f) || !global::FrameTimeMulti.ReadNumber(&multi) || fadeCell == nullptr) {
    StepAsValues();
    return;
  }
  const Number dt60(f);
  const Number fade = Number(fadeCell->val) - dt60 * Number(multi);
  // A number over a number, as the write: the cell's three words as a number's.
  fadeCell->val = fade.d;
  fadeCell->flags = 0;
  fadeCell->kind = VALUE_REAL;
  Number alpha(record.Read(kAlpha));
  if (fade <= 0) {
    alpha = alpha - 0.05 * dt60;
    record.Write(kAlpha, alpha.d);
  }
  Number speed(record.Read(kSpeed));
  speed = speed - speed / 10;
  if (speed <= 0) speed = Number(0);
  record.Write(kYscale, record.Read(kXscale));
  if (alpha <= 0) instance_destroy();
  const Number turn = clamp(speed / 4, 1.5, 6) * dt60;
  record.Write(kAngle, (Number(record.Read(kAngle)) - turn).d);
  record.SetSpeedAndDirection(speed, Number(record.Read(kDirection)) - 3.6);
}

namespace kvl {
namespace {

// The climb of the draw's first line: with the height, the launch speed and the
// step factor plain numbers, the line's operations on them (the height written
// in its cell, a number over a number, as the assignment writes it).
void Climb() {
  RValue* height = detail::OwnNumberCell(Self(), kvlv_yOff);
  const RValue* launch = detail::OwnNumberCell(Self(), kvlv_partSpd);
  double f;
  if (height != nullptr && height->kind == VALUE_REAL && launch != nullptr && launch->kind == VALUE_REAL &&
      StepFactor(&f)) {
    *height = Value(Number(height->val) + (2 + Number(launch->val) / 20) * Number(f)).v;
    return;
  }
  var::yOff += (2 + var::partSpd / 20) * StepFactor();
}

}  // namespace
}  // namespace kvl

namespace kvl {
namespace {

// The built-ins the draw reads, as its record's fields.
enum DrawField : size_t { kDrawX, kDrawY, kDrawXscale, kDrawYscale, kDrawAngle, kDrawAlpha, kDrawFields };
constexpr const VarName* kDrawNames[kDrawFields] = {&var::x,           &var::y,           &var::image_xscale,
                                                    &var::image_yscale, &var::image_angle, &var::image_alpha};

// The two sprites drawn when the built-ins they take are the record's fields:
// each read where its draw reads it, as the number the variable's read gives,
// and the lines' operations on them (the icon's lift by a height that is a
// plain number, else by the values' line). The frame is read once for both:
// nothing between the two draws writes the instance, so a second read gives
// what the first did.
void DrawAsFields(const OwnRecord<kDrawFields>& record) {
  const auto field = [&](DrawField i) { return Number(record.Read(i)); };
  const Value frame = var::image_index;
  draw_sprite_ext(sprShadowRound, frame, field(kDrawX), field(kDrawY), field(kDrawXscale), field(kDrawYscale),
                  field(kDrawAngle), c_white, field(kDrawAlpha) / 7);
  gpu_set_fog(0, c_white, 0, 0);
  if (const RValue* height = record.RealCell(kvlv_yOff)) {
    draw_sprite_ext(var::sprite_index, frame, field(kDrawX), field(kDrawY) - Number(height->val), field(kDrawXscale),
                    field(kDrawYscale), field(kDrawAngle), c_white, field(kDrawAlpha) / 1.35);
    return;
  }
  draw_sprite_ext(var::sprite_index, frame, field(kDrawX), var::y - var::yOff, field(kDrawXscale),
                  field(kDrawYscale), field(kDrawAngle), c_white, field(kDrawAlpha) / 1.35);
}

}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objAbilityPart1_Draw_0) {
  Climb();
  gpu_set_fog(1, kShadowFog, 0, 0);
  OwnRecord<kDrawFields> record;
  if (record.Bind(kDrawNames, 0)) {
    DrawAsFields(record);
    return;
  }
  draw_sprite_ext(sprShadowRound, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale,
                  var::image_angle, c_white, var::image_alpha / 7);
  gpu_set_fog(0, c_white, 0, 0);
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y - var::yOff, var::image_xscale,
                  var::image_yscale, var::image_angle, c_white, var::image_alpha / 1.35);
}
