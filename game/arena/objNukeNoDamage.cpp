// The harmless blast a bomb shows when a top sets it off.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

// The blast is display and sound only: its events change no top, and it lasts until its animation
// ends.
KVL_EVENT(kvl_Object_objNukeNoDamage_Create_0) {
  var::image_xscale = 1.8;
  var::image_yscale = 1.8;
  var::image_speed = 1;
  var::image_index = 0;
  // A blast lower on the screen gets a smaller depth and draws in front.
  var::depth = -var::y;
  // Here the blast is a quarter larger: 2.25 / 1.8 = 1.25.
  if (global::ArenaGimmick == 2) {
    var::image_xscale = 2.25;
    var::image_yscale = 2.25;
  }
  PlaySfx(sndBombBlast, global::Volume_SFX, 1);
}

KVL_EVENT(kvl_Object_objNukeNoDamage_Other_7) { instance_destroy(); }

KVL_EVENT(kvl_Object_objNukeNoDamage_Draw_0) {
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
                  var::image_yscale * UprightFactor(), var::image_angle, kWhite, var::image_alpha);
}
