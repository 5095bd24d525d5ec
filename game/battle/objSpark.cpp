// A spark: flies at a random speed, curls and shrinks away. A slow one turns
// sharply and dies at once, a fast one flies straight for up to ten steps.
#include "DU_Vodire/Files/Code/Code_World.h"
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {

// The built-ins the step reads and writes, as its record's fields.
enum SparkField : size_t { kSpeed, kXscale, kYscale, kAngle, kDirection, kSparkFields };
constexpr const VarName* kSparkNames[kSparkFields] = {&var::speed, &var::image_xscale, &var::image_yscale,
                                                      &var::image_angle, &var::direction};
constexpr uint32_t kSparkWritten = 1u << kXscale | 1u << kYscale | 1u << kAngle | 1u << kDirection;

// A spark its step has just destroyed is gone for good: nothing holds its id,
// and no event, draw, collision or walk reaches it again, so the turn the step
// would write after that changes only a record nobody reads and is left out.
// (A destroy put off for later leaves the spark live: its step goes on.)
bool Gone(CInstance* self) {
  return self != nullptr && reinterpret_cast<const ZRObjectBase*>(self)->m_objectKind == OBJECT_KIND_INSTANCE &&
         self->HasFlag(INSTANCE_FLAG_DESTROYED);
}

}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objSpark_Create_0) {
  var::speed = random_range(10, 100);
  var::image_angle = Value(var::direction);
}

KVL_EVENT(kvl_Object_objSpark_Step_0) {
  // Many sparks live at once: with its built-ins bound as its record's fields,
  // the step's lines are the same operations on the numbers those reads give,
  // written in the same order. Nothing here changes the speed; the scale is
  // read back as it was stored.
  OwnRecord<kSparkFields> record;
  if (record.Bind(kSparkNames, kSparkWritten)) {
    const Number speed(record.Read(kSpeed));
    record.Write(kXscale, (Number(record.Read(kXscale)) - 10 / speed).d);
    const Number scale(record.Read(kXscale));
    record.Write(kYscale, scale.d);
    if (scale <= 0) {
      instance_destroy();
      if (Gone(self)) return;
    }
    const Number direction(record.Read(kDirection));
    record.Write(kAngle, direction.d);
    record.Write(kDirection, (direction + (100 - speed) / 2).d);
    return;
  }
  const Value speed = var::speed;
  var::image_xscale -= 10 / speed;
  const Value scale = var::image_xscale;
  var::image_yscale = scale;
  if (scale <= 0) {
    instance_destroy();
    if (Gone(self)) return;
  }
  const Value direction = var::direction;
  var::image_angle = direction;
  var::direction = direction + (100 - speed) / 2;
}
