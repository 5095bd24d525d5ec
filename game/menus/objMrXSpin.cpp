// objMrXSpin: the ending's figure that flies off spinning and shrinking, with
// its own camera shake and sound, and an impact burst when it has gone.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr double kSpinSound = 43;
}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMrXSpin_Create_0) {
  var::depth = -9999;
  var::direction = 30;
  var::speed = 5;
  var::image_xscale = 0.75;
  var::image_yscale = 0.75;
  if (!audio_is_playing(kSpinSound)) audio_play_sound(kSpinSound, 1, false, global::Volume_SFX, 0, 1, 1);
  // With the screen shake switched off the shake ends itself on creation.
  const Value shake = instance_create_depth(var::x, var::y, 0, objShake_Rotate);
  if (instance_exists(shake)) var::shake.of(shake) = 8;
}

KVL_EVENT(kvl_Object_objMrXSpin_Step_0) {
  const Value f = StepFactor();
  var::image_angle += 6 * f;
  var::image_xscale -= 0.0085 * f;
  var::image_yscale = var::image_xscale;
  if (var::image_xscale <= 0) {
    instance_create_depth(var::x, var::y, var::depth, objImpactEffect);
    instance_destroy();
  }
}

// Its room position is its GUI position.
KVL_EVENT(kvl_Object_objMrXSpin_Draw_64) { draw_self(); }
