// objMAPWallPARENT: flat upright scenery (fences, signs, graves, shop fronts)
// standing on the ground along its angle and redrawn each frame as a quad that
// turns and leans with the hub camera; shaded when it faces away from the
// time-of-day light. A wall whose room code sets cullTrigger0 to 1 is gone from
// the day before the finals on.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAPWallPARENT_Create_0) {
  if (!var::z.exists()) var::z = 0;
  var::shadowed = 1;
}

KVL_EVENT(kvl_Object_objMAPWallPARENT_Step_1) {
  const Value day = global::Time_Day, finalsDay = global::FinalsDay;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  if (CullFlagSet() && day >= finalsDay - 1) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAPWallPARENT_Draw_0) {
  const Value lightAngle = global::ShadowAngle, shadowAlpha = global::ShadowAlpha, shadowCol = global::ShadowCol1;
  const Value k = AspectFactor();
  const Value sprite = var::sprite_index, frame = var::image_index, z = var::z;
  const Value xs = var::image_xscale, ys = var::image_yscale, angle = var::image_angle, depth = var::depth;
  Call(kvl_Script_draw_wall, sprite, frame, z, xs, ys, angle, 0, 0, k, depth, c_white, var::image_alpha);
  if (var::shadowed == 1) {
    const Value diff = abs(angle_difference(angle - 90, lightAngle));
    var::diff = diff;
    const Value shade = Call(kvl_Script_round_to_increment, diff / 180 * shadowAlpha, shadowAlpha / 3);
    var::shdA = shade;
    if (shade > shadowAlpha / 3) {
      gpu_set_fog(true, shadowCol, 0, 0);
      Call(kvl_Script_draw_wall, sprite, frame, z, xs, ys, angle, 0, 0, k, depth, c_white, shade);
      gpu_set_fog(false, c_white, 0, 0);
    }
  }
}
