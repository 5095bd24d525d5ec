// The four volume buttons' shared steps: the volumes move between 0 and 1 in
// steps of 0.2, found by the maths epsilon and set to the exact constants; a
// value off the steps (one edited into the save file) stays.
#pragma once

#include "game/menus/MenusCommon.h"

namespace kvl::menus {

inline constexpr double kVolumeSteps[] = {0, 0.2, 0.4, 0.6, 0.8, 1};
inline constexpr int32_t kVolumeIcon = 153;
inline constexpr double kMusicGroup = 1;

inline void StepVolume(const GlobalName& volume, int direction) {
  for (int i = 0; i < 6; ++i) {
    const int to = i + direction;
    if (to < 0 || to > 5) continue;
    if (volume == kVolumeSteps[i]) {
      volume = kVolumeSteps[to];
      return;
    }
  }
}

// The music follows its volume over half a second.
inline void ApplyMusicGain() { audio_group_set_gain(kMusicGroup, global::Volume_Music, 500); }

// The up button's label: the name in capitals, " - ", the percentage and "%".
// Made again only when the language or the volume changed (labelLang and
// labelVolume keep what it was made from).
inline void VolumeLabel(const char* key, const GlobalName& volume) {
  if (var::labelLang.exists() && var::labelLang == global::Language && var::labelVolume.exists() &&
      var::labelVolume.get().Real() == volume.get().Real() && NotEmptyText(var::text0))
    return;
  // Rounded: a volume stepped by 0.2 from 0.6 is a hair off a whole percent, which
  // string would write with two decimals ("60.00%").
  var::text0 = UpperLoc(key) + Value(" - ") + string(round(volume * 100)) + Value("%");
  var::labelLang = global::Language;
  var::labelVolume = volume;
}

// The step icon (frame 0 up, 1 down), hidden while the cursor is over the button.
inline void VolumeIcon(int frame) {
  if (var::hover != 0) return;
  gpu_set_tex_filter(0);
  draw_sprite_ext(kVolumeIcon, frame, var::x - var::xx, var::y - var::yy, var::image_xscale, var::image_yscale,
                  var::image_angle, kWhite, var::image_alpha);
  gpu_set_tex_filter(global::TextureFilter);
}

}  // namespace kvl::menus
