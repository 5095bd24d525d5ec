// objMENU_QuitGame: saves and ends the program, at once: one activation, no
// confirmation.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr int32_t kQuitIcon = 295;
}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMENU_QuitGame_Other_10) {
  ClearText(var::text0);
  var::text2 = Loc("quitGame");
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_QuitGame_Other_11) {
  event_inherited();
  // Saving comes before the request to end the program.
  Call(kvl_Script_save_game);
  game_end();
}

KVL_EVENT(kvl_Object_objMENU_QuitGame_Other_12) { var::paralaxDiv = 0.75; }

KVL_EVENT(kvl_Object_objMENU_QuitGame_Other_13) {
  // Below alpha 0.9 the parent takes no click, so a faded-out button cannot quit the game.
  EaseAlpha(global::room == rmSettings || global::room == rmMainMenu || global::room == rmPauseMenu ? 1 : 0);
  if (var::hover == 0) {
    // Filtering is off for the icon only; the setting returns because the parent still has its
    // text boxes to draw.
    gpu_set_tex_filter(false);
    draw_sprite(kQuitIcon, 0, var::x - var::xx, var::y - var::yy);
    gpu_set_tex_filter(global::TextureFilter);
  }
  DrawSideCaption("quitGame");
}
