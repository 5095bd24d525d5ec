// objSETTINGS_VOL_MusicUp: the music volume one step up; its label shows the value.
#include "game/menus/VolumeButtons.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicUp_Other_10) {
  var::check = 0;
  ApplyMusicGain();
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicUp_Other_11) {
  event_inherited();
  StepVolume(global::Volume_Music, 1);
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicUp_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicUp_Other_13) {
  SettingsFade();
  VolumeLabel("volMusic", global::Volume_Music);
  VolumeIcon(0);
}
