// objSETTINGS_VOL_MusicDown: the music volume one step down.
#include "game/menus/VolumeButtons.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicDown_Other_10) {
  ClearText(var::text0);
  // The caption above the pair is the up button's; this one says its step below.
  var::text2 = Value("- 20%");
  var::check = 0;
  ApplyMusicGain();
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicDown_Other_11) {
  event_inherited();
  StepVolume(global::Volume_Music, -1);
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicDown_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_VOL_MusicDown_Other_13) {
  SettingsFade();
  VolumeIcon(1);
}
