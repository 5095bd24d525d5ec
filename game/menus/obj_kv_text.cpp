// obj_kv_text: a plain text label a room can place, drawn in the room pass with
// its sprite (when it has one) under the text.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_obj_kv_text_Create_0) {
  var::text = Value("");
  var::font = 0;
  var::color = kWhite;
  var::halign = 0;
  var::valign = 0;
}

KVL_EVENT(kvl_Object_obj_kv_text_Draw_0) {
  draw_set_font(var::font);
  draw_set_colour(var::color);
  draw_set_halign(var::halign);
  draw_set_valign(var::valign);
  if (sprite_exists(var::sprite_index)) draw_self();
  draw_text(var::x, var::y, var::text);
}
