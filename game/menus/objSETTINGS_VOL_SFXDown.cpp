// objSETTINGS_VOL_SFXDown: the sound-effect volume one step down (its own click still at the old volume).
#include "game/menus/VolumeButtons.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXDown_Other_10) {
  var::check = 0;
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXDown_Other_11) {
  event_inherited();
  StepVolume(global::Volume_SFX, -1);
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXDown_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXDown_Other_13) {
  SettingsFade();
  ClearText(var::text0);
  // The caption above the pair is the up button's; this one says its step below.
  var::text2 = Value("- 20%");
  VolumeIcon(1);
}
