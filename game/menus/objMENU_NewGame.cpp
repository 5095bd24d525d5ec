// objMENU_NewGame: starts a run from the main menu (or from the ending). It
// waits while the meta-experience display is still counting the last run in;
// then it counts the run, saves, and goes to the modifier screen from meta
// level 2 on, else sets the run up and plays the intro (tutorial not begun) or
// goes straight to the hub. It has no click sound of its own.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

// The meta-experience display is still counting up (it is made by progression;
// while it has not set its counter it counts nothing).
bool MetaExperienceCounting() {
  if (!instance_exists(objHUD_MetaExp)) return false;
  Value display = instance_find(objHUD_MetaExp, 0);
  if (!variable_instance_exists(display, "numberGoUp")) return false;
  return var::numberGoUp.of(display) != 0;
}

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMENU_NewGame_Other_10) {
  var::text0 = UpperLoc("newGame");
  ClearText(var::text1);
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_NewGame_Other_11) {
  if (MetaExperienceCounting()) return;
  global::GameOver = 0;
  global::RunNumber += 1;
  if (global::RunNumber <= 1) global::Tutorial = 0;
  Call(kvl_Script_save_game);
  if (global::MetaLevel > 1) {
    room_goto(rmModifiers);
  } else {
    // The run's set-up (the per-run flags) belongs to progression.
    Call(kvl_Script_scrStartNewGame);
    room_goto(global::Tutorial == 0 ? rmIntroCutscene : rmMap);
  }
  event_user(0);
}

KVL_EVENT(kvl_Object_objMENU_NewGame_Other_12) { var::paralaxDiv = 2; }

KVL_EVENT(kvl_Object_objMENU_NewGame_Other_13) {
  var::image_alpha = 1;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconPlay"), 1, false);
}
