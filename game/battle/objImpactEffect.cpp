// An impact: its animation played once at a random angle.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objImpactEffect_Create_0) { var::image_angle = irandom(360); }

KVL_EVENT(kvl_Object_objImpactEffect_Other_7) { instance_destroy(); }

KVL_EVENT(kvl_Object_objImpactEffect_Draw_0) {
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale, var::image_yscale,
                  var::image_angle, c_white, var::image_alpha);
}
