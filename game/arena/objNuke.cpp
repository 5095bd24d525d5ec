// The nuke ability's blast: it knocks out exactly the top it was dropped on and
// plays its animation once.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

// Create only sizes and sounds the blast; the knockout waits for contact with the top stored in
// target, and the animation's end removes the instance.
KVL_EVENT(kvl_Object_objNuke_Create_0) {
  var::image_xscale = 3;
  var::image_yscale = 3;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  var::depth -= 1000;
  // A stomp sound already playing is left to run, so the two don't stack.
  if (!audio_is_playing(sndStomp).Truth()) PlaySfx(sndStomp, global::Volume_SFX, 1);
}

KVL_EVENT(kvl_Object_objNuke_Collision_11) {
  const Value top = OtherOf(other, self);
  // Until target is set, contact does nothing.
  if (!var::target.exists() || var::id.of(top) != Value(var::target)) return;
  var::spinSpeed.of(top) = 0;
  const Value steer = var::target.of(top);
  if (Alive(steer) && var::object_index.of(steer) == objAiPlayer) Call(kvl_Script_scrCompleteAchievement, "Nuke");
}

KVL_EVENT(kvl_Object_objNuke_Other_7) { instance_destroy(); }

KVL_EVENT(kvl_Object_objNuke_Draw_0) {
  draw_sprite_ext(var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
                  var::image_yscale * UprightFactor(), var::image_angle, kWhite, var::image_alpha);
}
