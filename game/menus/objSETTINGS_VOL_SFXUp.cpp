// objSETTINGS_VOL_SFXUp: the sound-effect volume one step up; its label shows the value.
#include "game/menus/VolumeButtons.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXUp_Other_10) {
  var::check = 0;
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXUp_Other_11) {
  event_inherited();
  StepVolume(global::Volume_SFX, 1);
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXUp_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_VOL_SFXUp_Other_13) {
  SettingsFade();
  VolumeLabel("volSFX", global::Volume_SFX);
  VolumeIcon(0);
}
