// One dot of a top's trail: a white ribbon segment to the nearest other dot,
// capped by a round dot, that thins away in 20 frames.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objBladeTrail_Create_0) {
  var::fade = 1;
  var::depth = 0;
  const Value link = Call(kvl_Script_instance_nth_nearest, var::x, var::y, objBladeTrail, 2);
  var::linkX = var::x.of(link);
  var::linkY = var::y.of(link);
}

KVL_EVENT(kvl_Object_objBladeTrail_Step_0) {
  // A fade held as a plain number with a plain step factor: the subtraction
  // made on the member in place, what its read, operation and write leave.
  RValue* fade = detail::OwnNumberCell(self, kvlv_fade);
  double f;
  if (fade != nullptr && fade->kind == VALUE_REAL && StepFactor(&f)) {
    fade->val -= (0.05 * Number(f)).d;
    if (Number(fade->val) <= 0) instance_destroy();
    return;
  }
  var::fade -= 0.05 * Dt();
  if (var::fade <= 0) instance_destroy();
}

namespace kvl::battle {
namespace {
constexpr const VarName* kPlace[2] = {&var::x, &var::y};

// An own member's cell when it holds a value of kind real, else null.
const RValue* RealMember(CInstance* self, const LinkSymbol& s) {
  const RValue* cell = detail::OwnNumberCell(self, s);
  return cell != nullptr && cell->kind == VALUE_REAL ? cell : nullptr;
}
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objBladeTrail_Draw_0) {
  // The place read as the record's fields and the fade and the link as the
  // plain numbers their members hold: what the reads below give, so the same
  // numbers reach the same draws. Anything held otherwise takes those reads.
  OwnRecord<2> record;
  const RValue* fadeCell = RealMember(self, kvlv_fade);
  const RValue* linkXCell = RealMember(self, kvlv_linkX);
  const RValue* linkYCell = RealMember(self, kvlv_linkY);
  if (fadeCell != nullptr && linkXCell != nullptr && linkYCell != nullptr && record.Bind(kPlace, 0)) {
    const Number x(record.Read(0)), y(record.Read(1)), fade(fadeCell->val);
    draw_line_width_color(x, y, Number(linkXCell->val), Number(linkYCell->val), fade * 32, c_white, c_white);
    draw_circle_color(x, y, fade * 16, c_white, c_white, false);
    return;
  }
  const Value x = var::x, y = var::y, fade = var::fade;
  draw_line_width_color(x, y, var::linkX, var::linkY, fade * 32, c_white, c_white);
  draw_circle_color(x, y, fade * 16, c_white, c_white, false);
}
