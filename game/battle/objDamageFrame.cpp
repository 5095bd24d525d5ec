// A red screen frame that fades out over 15 frames of real time.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objDamageFrame_Create_0) { var::fade = 15; }

KVL_EVENT(kvl_Object_objDamageFrame_Draw_64) {
  var::fade -= Dt();
  var::image_alpha = var::fade / 15;
  if (var::fade <= 0) instance_destroy();
  draw_sprite_stretched_ext(sprScreenFrame, 0, 0, 0, 1920, 1080, c_red, var::image_alpha);
}
