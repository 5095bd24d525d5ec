// objSETTINGS_TutorialReset: sets the tutorial back to its start (the intro
// and the battle hints come again); the dot shows while it is still to come.
// Nothing is saved here: the page's close buttons save.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_TutorialReset_Other_11) {
  event_inherited();
  global::Tutorial = 0;
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_TutorialReset_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_TutorialReset_Other_13) {
  SettingsFade();
  SetLabel(var::text0, "tutorialReset", true);
  var::check = clamp(1 - global::Tutorial, 0, 1);
}
