// A clipping thrown by a mowed grass stack: it curves away from the top,
// shrinks and goes. The room draws its sprite.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objGrassClipping_Create_0) {
  var::speed = random_range(10, 30);
  var::image_xscale = 8;
  var::image_yscale = 6;
  var::turn = 5;
  if (instance_exists(objBlade).Truth() && var::x >= var::x.of(objBlade)) var::turn = -5;
  var::image_angle = irandom(360);
}

KVL_EVENT(kvl_Object_objGrassClipping_Step_0) {
  const Value dt = Dt();
  Value xs = var::image_xscale;
  xs -= 0.2 * dt;
  var::image_xscale = xs;
  var::speed -= 0.05 * dt;
  if (xs <= 0) instance_destroy();
  var::image_yscale = xs;
  const Value turn = var::turn;
  var::image_angle += turn * 3 * dt;
  var::direction += turn * dt;
}
