// obj_kv_textbox: a box whose text wraps inside a 10-pixel margin.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_obj_kv_textbox_Draw_0) {
  draw_set_valign(kAlignTop);
  draw_set_halign(0);
  draw_set_font(var::font);
  draw_set_colour(var::color);
  draw_self();
  draw_text_ext(var::bbox_left + 10, var::bbox_top + 10, var::text, font_get_size(var::font), var::sprite_width - 20);
}
