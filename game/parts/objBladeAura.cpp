// The aura object: it follows its top, turns, fades in, eases to its size and
// counts its life down in game time; its kinds act through AuraEachStep and
// AuraOnHit. Its creator sets what makes one aura differ from another right
// after the Create event.
#include "game/link/Kvl.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {
constexpr double kEase = 8;  // share of the gap closed each step: one eighth

// The image built-ins the step turns, fades and eases, as its record's fields.
enum ImageField : size_t { kAngle, kAlpha, kXscale, kYscale, kImageFields };
constexpr const VarName* kImageNames[kImageFields] = {&var::image_angle, &var::image_alpha, &var::image_xscale,
                                                      &var::image_yscale};
constexpr uint32_t kImageWritten = (1u << kImageFields) - 1;

// The turn, the fade and the two eases of the step's first lines, when the
// record binds and the step factor and the own variables they read are plain
// numbers: each line's operations on those numbers, written through the
// record, in the lines' order. False, nothing read or written, otherwise.
bool TurnAndEaseAsNumbers(const Value& f) {
  OwnRecord<kImageFields> record;
  double rotStep, tarAlpha, xscale, yscale;
  if (!detail::IsReal(f.v) || !record.Bind(kImageNames, kImageWritten) || !var::rotStep.ReadNumber(&rotStep) ||
      !var::tarAlpha.ReadNumber(&tarAlpha) || !var::xscale.ReadNumber(&xscale) || !var::yscale.ReadNumber(&yscale))
    return false;
  const Number angle(record.Read(kAngle));
  record.Write(kAngle, (angle + Number(rotStep) * Number(f.v.val)).d);
  const Number alpha(record.Read(kAlpha));
  record.Write(kAlpha, (alpha + (Number(tarAlpha) - alpha) / kEase).d);
  const Number imageXscale(record.Read(kXscale));
  record.Write(kXscale, (imageXscale + (Number(xscale) - imageXscale) / kEase).d);
  const Number imageYscale(record.Read(kYscale));
  record.Write(kYscale, (imageYscale + (Number(yscale) - imageYscale) / kEase).d);
  return true;
}

// The step's ease towards the top it follows when the top is an instance, the
// two positions are the records' fields and the share is a plain number: the
// lines' operations on those numbers (the write of x changes none of what the
// second line reads). False, nothing read or written, otherwise.
bool FollowAsNumbers(const Value& target) {
  CInstance* const top = parts::TargetInstance(target);
  double topX, topY, x, y, moveLerp;
  if (top == nullptr || !detail::OwnFieldRead(top, kvlv_x, &topX) || !detail::OwnFieldRead(top, kvlv_y, &topY) ||
      !var::x.ReadField(&x) || !var::y.ReadField(&y) || !var::moveLerp.ReadNumber(&moveLerp))
    return false;
  var::x = Number(x) + (Number(topX) - Number(x)) / Number(moveLerp);
  var::y = Number(y) + (Number(topY) - Number(y)) / Number(moveLerp);
  return true;
}

// The own member that holds a plain number, in its cell (read and written in
// place, a number over a number, as the assignment writes it); else null.
RValue* OwnRealCell(const LinkSymbol& s) {
  RValue* cell = detail::OwnNumberCell(Self(), s);
  return cell != nullptr && cell->kind == VALUE_REAL ? cell : nullptr;
}

// timer_destroy -= delta_time / 1000000 * global.FrameTimeMulti (the frame
// time read once, given), then whether the life ran out: with the frame time,
// the multiplier and the life plain numbers, the lines' operations on them.
bool CountDown(const Value& frameTime) {
  double multi;
  if (RValue* life = OwnRealCell(kvlv_timer_destroy);
      life != nullptr && detail::IsReal(frameTime.v) && global::FrameTimeMulti.ReadNumber(&multi)) {
    const Number left = Number(life->val) - Number(frameTime.v.val) / 1000000 * Number(multi);
    *life = Value(left).v;
    return left <= 0;
  }
  var::timer_destroy -= frameTime / 1000000 * global::FrameTimeMulti;
  return var::timer_destroy <= 0;
}

// global.Inactive <= 0, with a plain number compared as one.
bool Active() {
  double inactive;
  if (global::Inactive.ReadNumber(&inactive)) return Number(inactive) <= 0;
  return global::Inactive <= 0;
}
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objBladeAura_Create_0) {
  var::timer_perSec = 1;
  var::iFrames = 6;
  var::image_speed = 1;
  var::target = objBlade;
  var::xscale = 1;
  var::yscale = 1;
  var::moveLerp = 1;
  var::sprite_index = sprAura_Plain;
  var::tarAlpha = 1;
  var::rotStep = 4;
  var::timer_destroy = 3;
  var::onHit = 0;
  var::eachStep = 0;
  var::z = 0;
  var::nuke = 0;
}

KVL_EVENT(kvl_Object_objBladeAura_Step_0) {
  const Value f = StepFactor();
  if (!TurnAndEaseAsNumbers(f)) {
    var::image_angle += var::rotStep * f;
    var::image_alpha += (var::tarAlpha - var::image_alpha) / kEase;
    var::image_xscale += (var::xscale - var::image_xscale) / kEase;
    var::image_yscale += (var::yscale - var::image_yscale) / kEase;
  }
  // Read again after anything that runs other code (the aura's destruction,
  // the kind's step); the count-down runs none.
  bool active = Active();
  if (active && CountDown(global::delta_time)) {
    instance_destroy();
    active = Active();
  }
  if (active) Call(kvl_Script_AuraEachStep);
  if (Active()) {
    RValue* iFrames = OwnRealCell(kvlv_iFrames);
    if (iFrames != nullptr && detail::IsReal(f.v))
      *iFrames = Value(Number(iFrames->val) - Number(f.v.val)).v;
    else
      var::iFrames -= f;
  }
  const RValue* nuke = OwnRealCell(kvlv_nuke);
  if (nuke != nullptr ? Number(nuke->val) == 1 : var::nuke == 1) {
    var::nuke = 0;
    if (var::sprite_index == sprAura_Target) {
      const Value nuke = instance_create_depth(var::x, var::y, var::depth - 999, objNuke);
      var::target.of(nuke) = Value(var::target);
    }
  }
}

KVL_EVENT(kvl_Object_objBladeAura_Step_2) {
  const Value target = var::target;
  if (!instance_exists(target).Truth() || FollowAsNumbers(target)) return;
  var::x += (var::x.of(target) - var::x) / var::moveLerp;
  var::y += (var::y.of(target) - var::y) / var::moveLerp;
}

KVL_EVENT(kvl_Object_objBladeAura_Collision_11) {
  if (global::Inactive <= 0 && var::id.of(InstanceId(other)) != Value(var::target) && var::iFrames <= 0)
    Call(kvl_Script_AuraOnHit);
}
