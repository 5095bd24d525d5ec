// objMAP_Tree: one of four trees; with the photosynthesis modifier it grows
// with every period of the run.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Tree_Create_0) {
  var::z = 0;
  var::sprite_index = choose(sprTree0, sprTree1, sprTree2, sprTree3);
  if (global::Unlock[27] == 1) {
    var::image_yscale += global::Time_Total_Period / 7;
    var::image_xscale += global::Time_Total_Period / 18;
  }
}

KVL_EVENT(kvl_Object_objMAP_Tree_Step_1) {
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
}

KVL_EVENT(kvl_Object_objMAP_Tree_Draw_0) {
  Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
       var::image_yscale, c_white, var::image_alpha);
}
