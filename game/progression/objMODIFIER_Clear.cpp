// The clear button of the modifier screen: every modifier off when the screen
// opens (each visit starts with nothing chosen) and again on each click.
#include "game/progression/Modifiers.h"

// Runs from the button's Create: the screen's one save as it opens.
KVL_EVENT(kvl_Object_objMODIFIER_Clear_Other_10) {
  // Named above the button as its neighbours are, not only once it is pointed at.
  var::text0 = string_upper(Call(kvl_Script_get_loc, Value("clear")));
  var::text2 = Call(kvl_Script_get_loc, Value("clear"));
  var::check = 0;
  progression::ClearSwitches();
  Call(kvl_Script_save_game);
}

KVL_EVENT(kvl_Object_objMODIFIER_Clear_Other_11) {
  event_inherited();
  progression::ClearSwitches();
  Call(kvl_Script_save_game);
}

KVL_EVENT(kvl_Object_objMODIFIER_Clear_Other_12) { var::paralaxDiv = 0.5; }

// Drawn over the other elements while hovered; the plus icon turned into a cross.
KVL_EVENT(kvl_Object_objMODIFIER_Clear_Other_13) {
  var::image_alpha = 1;
  if (var::hover == 0) var::depth = 0;
  if (var::hover == 1) var::depth = -9999;
  if (var::hover == 0) gpu_set_tex_filter(false);
  draw_sprite_ext(sprIconRefreshPlus, 1, var::x - var::xx, var::y - var::yy, var::image_xscale * 0.5,
                  var::image_yscale * 0.5, 45, progression::kWhite, var::image_alpha);
  gpu_set_tex_filter(global::TextureFilter);
}
