// objMENU_PrevPart: a left-pointing arrow of the cycling buttons' look whose
// click changes no part (the room's left arrows are objMENU_NextPart buttons,
// which step backwards there); it clicks and re-checks the composition.
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objMENU_PrevPart_Other_10) {
  var::text0 = Value("");
  var::text1 = Value("");
  var::text2 = Value("");
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_PrevPart_Other_12) { var::paralaxDiv = 0.15; }

KVL_EVENT(kvl_Object_objMENU_PrevPart_Other_11) {
  event_inherited();
  var::fillRad = 0;
  event_user(0);
  ControllerCall(kvl_Script_objAchievementController_CheckBladeComposition);
}

KVL_EVENT(kvl_Object_objMENU_PrevPart_Other_13) {
  if (global::MenuNum == kPageCustomise)
    EaseAlpha(1);
  else
    EaseAlpha(0);
  gpu_set_tex_filter(false);
  draw_sprite_ext(101, 0, var::x - var::xx - 1.2 * var::sprite_width, var::y - var::yy, -1, 1, 0, kWhite,
                  var::image_alpha);
  gpu_set_tex_filter(global::TextureFilter);
}
