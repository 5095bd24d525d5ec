// objHUD_NewsFeed: the news ticker along the bottom of the hub's screen: four
// headlines of one of six groups, chosen once a visit, scrolling left at 135
// pixels a second by the game clock; the bar rises and drops with NewsBarY.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

namespace kvl::hub {
namespace {
constexpr const char* kNewsKeys[24] = {"news0",  "news1",  "news2",  "news3",  "news4",  "news5",
                                       "news6",  "news7",  "news8",  "news9",  "news10", "news11",
                                       "news12", "news13", "news14", "news15", "news16", "news17",
                                       "news18", "news19", "news20", "news21", "news22", "news23"};
}  // namespace
}  // namespace kvl::hub

KVL_EVENT(kvl_Object_objHUD_NewsFeed_Create_0) {
  Value groups[6];
  for (int g = 0; g < 6; ++g)
    groups[g] = Array({L(kNewsKeys[g * 4]), L(kNewsKeys[g * 4 + 1]), L(kNewsKeys[g * 4 + 2]), L(kNewsKeys[g * 4 + 3])});
  var::text0 = choose(groups[0], groups[1], groups[2], groups[3], groups[4], groups[5]);
}

KVL_EVENT(kvl_Object_objHUD_NewsFeed_Draw_64) {
  gpu_set_texfilter(true);
  draw_set_halign(0);
  draw_set_valign(1);
  draw_set_alpha(1);
  var::col = kNewsOrange;
  var::col2 = c_white;
  const Value bar = global::NewsBarY;
  draw_sprite_stretched(var::sprite_index, var::image_index, 0, display_get_gui_height() - bar, display_get_gui_width(),
                        var::sprite_height);
  draw_set_font(global::fnt0);
  var::xPos = 1920;
  var::yPos = 1080;
  gpu_set_blendmode(0);
  const Value c = kNewsOrange, c2 = c_white;
  // A middle-aligned line drawn with a separation of 16 starts 8 above its y,
  // and our fonts' lines are taller than the bar: a line 12 below the bar's top
  // would reach past the screen's foot and cut its letters' feet. It is raised
  // by what it would pass the foot with the bar up, and moves with the bar.
  const Value lift = max(0, string_height_ext("M", -1, 1920) - 16 / 2.0 - (64 - 12));
  Call(kvl_Script_draw_text_scroll, var::x, 1080 + 12 - bar - lift, 1920, 64, var::text0, 16, 1920, 1, 1, 0, c, c, c,
       c, c2, c2, c2, c2, 1, 135, 64);
  gpu_set_blendmode(0);
  gpu_set_tex_filter(false);
}
