// What the run is made of: a row of the icons of the modifiers that are on and,
// for a run of an episode, a banner with the episode's title above them (the
// box removes itself at once when no episode is played; the icons stay).
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objEpisodeTextbox_Create_0) {
  using progression::kSwitches;
  var::xx = 0;
  var::yy = 0;
  var::xxTar = 0;
  var::yyTar = 0;
  var::paralaxDiv = 0.1;
  var::target = instance_exists(objGUIMouseClone) ? objGUIMouseClone : objMouse;
  int count = 0;
  for (int i = 0; i < kSwitches; ++i)
    if (global::Unlock[i] == 1) ++count;
  const Value xStart = var::x - (count - 1) * 80 / 2.0;
  const Value data = global::ModifierData;
  const int32_t known = data.Length();
  int k = 0;
  for (int i = 0; i < kSwitches; ++i) {
    if (global::Unlock[i] != 1) continue;
    const Value icon = instance_create_layer(xStart + k * 80, var::y + 30, var::layer, objUnlockIcon);
    // A switch left on from an older save without a start from the modifier
    // screen has no record: its place in the row stays empty.
    const Value info = i < known ? data[i] : Value();
    if (is_struct(info)) {
      var::name.of(icon) = info[var::name];
      var::description.of(icon) = info[var::description];
      var::sprite_index.of(icon) = info[var::icon];
    }
    ++k;
  }
  const Value index = global::CurrentEpisodeIndex;
  const Value episodes = global::Episodes;
  if (index == -1 || index < 0 || index >= array_length(episodes)) {
    instance_destroy();
    return;
  }
  var::textToRender = Call(kvl_Script_get_loc, episodes[index][var::name]);
}

KVL_EVENT(kvl_Object_objEpisodeTextbox_Draw_0) {}

KVL_EVENT(kvl_Object_objEpisodeTextbox_Draw_64) {
  using namespace progression;
  gpu_set_tex_filter(global::TextureFilter);
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - var::x) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - var::y) / (24 / var::paralaxDiv);
  }
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  const Value ax = var::x - var::xx, ay = var::y - var::yy - (64 + var::sprite_height / 2);
  const Value alpha = var::image_alpha;
  draw_sprite_ext(sprHeaderBox, var::image_index, ax, ay, 9 * alpha, 1, var::image_angle, kWhite, alpha);
  draw_set_valign(1);
  draw_set_halign(1);
  draw_set_font(global::fnt0);
  var::col = kWhite;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, ax, ay, var::textToRender, 55, 9999, alpha, alpha, 0, kWhite,
       kWhite, kWhite, kWhite, alpha);
  gpu_set_tex_filter(false);
}
