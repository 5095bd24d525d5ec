// objLogo_1: the still logo panel at half opacity in the normal blend mode; it
// leaves texture filtering off after drawing.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objLogo_1_Create_0) {
  event_inherited();
  var::xx = 0;
  var::yy = 0;
}

KVL_EVENT(kvl_Object_objLogo_1_Other_12) {
  var::paralaxDiv = 0.00001;
  var::depth = -8888;
  var::image_alpha = 0.5;
}

KVL_EVENT(kvl_Object_objLogo_1_Draw_64) {
  gpu_set_blendmode(0);
  event_inherited();
  gpu_set_blendmode(0);
  gpu_set_tex_filter(global::TextureFilter);
  gpu_set_tex_filter(0);
}
