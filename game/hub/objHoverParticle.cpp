// objHoverParticle: a small flake a hub node sends up. It rises with a speed
// that dies away, flips its width back and forth, shrinks once it has slowed
// down and removes itself; it is drawn as its object's settings say. It hangs
// where it is while a menu page is open over the hub.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHoverParticle_Create_0) {
  var::z = 0;
  var::zSpeed = random_range(1, 3);
  var::direction = irandom(360);
  var::maxSpn = random_range(0.075, 0.125);
  var::spn = var::maxSpn;
  var::xscale = 1;
  var::scale = 1;
  var::image_alpha = 1;
}

KVL_EVENT(kvl_Object_objHoverParticle_Step_0) {
  if (global::MenuNum > 0) {
    var::image_speed = 0;
    return;
  }
  var::image_speed = 1;
  const Value f = StepFactor();
  Value zSpeed = var::zSpeed;
  var::z += zSpeed * f;
  zSpeed = lerp(zSpeed, 0, 0.01 * f);
  var::zSpeed = zSpeed;
  Value xscale = var::xscale - Value(var::spn) * f;
  var::xscale = xscale;
  if (xscale <= -1) var::spn = -var::maxSpn;
  if (xscale >= 1) var::spn = var::maxSpn;
  Value scale = var::scale;
  if (zSpeed <= 1.5) scale -= 0.005 * f;
  var::scale = scale;
  var::image_xscale = xscale * scale;
  var::image_yscale = scale;
  if (scale <= 0) instance_destroy();
  var::direction += f;
}
