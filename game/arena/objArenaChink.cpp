// A crack decal on the bowl: it runs across the line to the bowl's bottom and
// fades towards it.
#include <bit>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaChink_Create_0) {
  var::image_xscale = random_range(0.5, 1);
  var::image_yscale = var::image_xscale * random_range(0.75, 1);
  var::image_index = irandom(var::image_number - 1);
  var::image_speed = 0;
}

namespace kvl {
namespace {

// The crack turned across the line to the bowl's bottom and faded towards it.
void FaceTheBowl() {
  const Value cx = var::x.of(objArena_Bowl);
  const Value cy = var::y.of(objArena_Bowl) + global::ArenaSlope;
  var::image_angle = point_direction(var::x, var::y, cx, cy) + 90;
  var::image_alpha = clamp(var::alpa * 0.0025 * distance_to_point(cx, cy), 0.15, 1);
}

void DrawWithChecks() {
  var::depth = 0;
  // Without a bowl (its room ending) the crack keeps its last look.
  if (instance_exists(objArena_Bowl).Truth()) FaceTheBowl();
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale,
                  var::image_angle, var::col, var::image_alpha);
}

// The direction from a crack to the bowl's bottom, kept by the crack's id with
// the four numbers it came from, the table's point_direction and the link it
// was found under: cracks and the bowl stay put, so each frame asks the same
// of a pure built-in. Any other number, function or link works it out again.
struct FacingKept {
  int32_t id = -1;
  TBuiltinFunction function = nullptr;
  uint64_t link = 0;
  uint64_t bits[4] = {};
  double direction = 0;
};
constexpr uint32_t kFacingSlots = 256;
FacingKept g_facingKept[kFacingSlots];

// The crack's angle, the direction turned by 90 as the value's sum and its
// read as a number give it (the kept direction is a plain number).
double AngleOf(CInstance* self, const Number& x, const Number& y, const Number& cx, const Number& cy) {
  const int32_t id = self->m_id;  // the draw's self is an instance
  const int32_t f = kvlf_point_direction.id;
  const TBuiltinFunction function = f >= 0 && f < g_BuiltinCount ? g_BuiltinFunctions[f].function : nullptr;
  const uint64_t bits[4] = {std::bit_cast<uint64_t>(x.d), std::bit_cast<uint64_t>(y.d), std::bit_cast<uint64_t>(cx.d),
                            std::bit_cast<uint64_t>(cy.d)};
  FacingKept& k = g_facingKept[static_cast<uint32_t>(id) % kFacingSlots];
  if (k.id == id && function != nullptr && k.function == function && k.link == detail::g_LinkGeneration &&
      k.bits[0] == bits[0] && k.bits[1] == bits[1] && k.bits[2] == bits[2] && k.bits[3] == bits[3])
    return (Number(k.direction) + 90).d;
  const Value direction = point_direction(x, y, cx, cy);
  if (detail::IsReal(direction.v) && function != nullptr) {
    k.id = id;
    k.function = function;
    k.link = detail::g_LinkGeneration;
    for (int i = 0; i < 4; ++i) k.bits[i] = bits[i];
    k.direction = direction.v.val;
  }
  return (direction + 90).Real();
}

// instance_exists(objArena_Bowl) and the bowl's first instance, as
// detail::ObjectExistsAsLinked finds them: false, nothing found, when the
// built-in is not the linked one. That look-up walks the bowl's family list
// and stops at the first live instance, so while the list's head is live the
// head is its answer. Whether the built-in is still the linked one is kept
// from the last full look-up as the link's own test of a kept entry keeps it:
// the binding and the function the table's entry held then. Every crack asks
// each frame and the bowl may go during the draw pass: the head is looked at
// each time, and anything else looks up in full.
struct BowlLookup {
  uint64_t link = 0;
  int32_t id = -1;
  TBuiltinFunction function = nullptr;
};
BowlLookup g_bowlLookup;

bool BowlAsLinked(CInstance** first) {
  const BowlLookup& k = g_bowlLookup;
  if (k.function != nullptr && k.link == detail::g_LinkGeneration && k.id >= 0 && k.id < g_BuiltinCount &&
      g_BuiltinFunctions[k.id].function == k.function) {
    const CObject* o = ObjectTable_Find(objArena_Bowl);
    const ObjectInstanceNode* head = o != nullptr ? o->familyInstances.head : nullptr;
    if (head != nullptr && head->instance != nullptr && Instance_IsLive(head->instance)) {
      *first = head->instance;
      return true;
    }
  }
  if (!detail::ObjectExistsAsLinked(objArena_Bowl, first)) return false;
  const int32_t id = kvlf_instance_exists.id;
  g_bowlLookup = {detail::g_LinkGeneration, id, g_BuiltinFunctions[id].function};
  return true;
}

// The built-ins the draw reads and writes, as its record's fields.
enum Field : size_t { kX, kY, kDepth, kXscale, kYscale, kAngle, kAlpha, kFields };
constexpr const VarName* kFieldNames[kFields] = {&var::x,           &var::y,           &var::depth,
                                                 &var::image_xscale, &var::image_yscale, &var::image_angle,
                                                 &var::image_alpha};
constexpr uint32_t kWrittenFields = 1u << kDepth | 1u << kAngle | 1u << kAlpha;

}  // namespace
}  // namespace kvl

// The lines of DrawWithChecks with the crack's built-ins as its record's fields
// (checked once), the bowl's place as the same fields of its record, and the
// slope and the crack's alpa read as plain numbers, each read once: what each
// read gives, so the same numbers reach the same calls. Anything held otherwise
// takes the checked lines.
KVL_EVENT(kvl_Object_objArenaChink_Draw_0) {
  OwnRecord<kFields> record;
  if (!record.Bind(kFieldNames, kWrittenFields)) {
    DrawWithChecks();
    return;
  }
  record.Write(kDepth, 0);
  // Nothing the draw writes moves the crack: its place is read once.
  const Number x(record.Read(kX)), y(record.Read(kY));
  CInstance* bowl = nullptr;
  bool bowlExists;
  if (BowlAsLinked(&bowl)) {
    bowlExists = bowl != nullptr;
  } else {
    bowlExists = instance_exists(objArena_Bowl).Truth();
    if (bowlExists) bowl = detail::FirstOfObject(objArena_Bowl);
  }
  if (bowlExists) {
    double bx, by, slope;
    const RValue* alpa = detail::OwnNumberCell(self, kvlv_alpa);
    if (!record.ReadOf(bowl, kX, &bx) || !record.ReadOf(bowl, kY, &by) ||
        !global::ArenaSlope.ReadNumber(&slope) || alpa == nullptr || alpa->kind != VALUE_REAL) {
      FaceTheBowl();
    } else {
      const Number cx(bx), cy = Number(by) + slope;
      record.Write(kAngle, AngleOf(self, x, y, cx, cy));
      const Number fade = Number(alpa->val) * 0.0025 * Number(Motion_DistanceToPoint(self, cx.d, cy.d));
      record.Write(kAlpha, clamp(fade, 0.15, 1).d);
    }
  }
  // The colour as its read gives it: a number member's value as it is held.
  const RValue* col = detail::OwnNumberCell(self, kvlv_col);
  const Value colour = col != nullptr ? Value(*col) : Value(var::col);
  draw_sprite_ext(var::sprite_index, var::image_index, x, y, Number(record.Read(kXscale)),
                  Number(record.Read(kYscale)), Number(record.Read(kAngle)), colour, Number(record.Read(kAlpha)));
}
