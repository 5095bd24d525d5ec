// objQBLogo: the opening logo of every start (rmSplash1). One of two emblem
// animations, chosen at random, fills the room's height; the sound starts at
// frame 12; the animation's end moves on to the credit logos. It reads no
// input: the opening cannot be skipped. Under the emblem stands the game's
// own title, in the band the emblem's picture leaves clear.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr double kLogoSound = 41;
constexpr int32_t kLogoA = 175;
constexpr int32_t kLogoB = 301;
}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objQBLogo_Create_0) {
  var::sprite_index = choose(kLogoA, kLogoB);
  var::image_yscale = global::room_height / sprite_get_height(var::sprite_index);
  var::image_xscale = var::image_yscale;
}

KVL_EVENT(kvl_Object_objQBLogo_Step_0) {
  if (var::image_index >= 12 && !audio_is_playing(kLogoSound))
    audio_play_sound(kLogoSound, 10, false, global::Volume_SFX);
}

KVL_EVENT(kvl_Object_objQBLogo_Other_7) { room_goto(rmSplash2); }

// The emblem, smoothed as the texture setting says (it is drawn at twice its
// size at 1080 lines), then the title in the clear band below it, fading in as
// the emblem draws itself in.
KVL_EVENT(kvl_Object_objQBLogo_Draw_0) {
  gpu_set_tex_filter(global::TextureFilter);
  draw_self();
  gpu_set_tex_filter(0);
  const Value shown = min(1, var::image_index / 8);
  draw_set_halign(kAlignCentre);
  draw_set_valign(kAlignMiddle);
  draw_set_font(global::fnt0);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x + 4, var::y + global::room_height * 0.36 + 6, "SPINDREL",
       64, 9999, 3, 3, 0, kBlack, kBlack, kBlack, kBlack, shown * 0.5);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y + global::room_height * 0.36, "SPINDREL", 64,
       9999, 3, 3, 0, kWhite, kWhite, kWhite, kWhite, shown);
}
