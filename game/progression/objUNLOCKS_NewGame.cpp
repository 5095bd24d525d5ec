// The start button of the modifier screen: the chosen switches are already in
// Unlock; it records the episode being played (the first highlighted card),
// the texts and icon of every modifier for the run's icons, counts the run,
// clears the per-run flags, saves and enters the game.
#include "game/progression/Modifiers.h"

KVL_EVENT(kvl_Object_objUNLOCKS_NewGame_Other_10) {
  var::text0 = string_upper(Call(kvl_Script_get_loc, Value("newGame")));
  var::text1 = Value("");
  var::check = 0;
  var::bRot = 0;
}

KVL_EVENT(kvl_Object_objUNLOCKS_NewGame_Other_11) {
  global::GameOver = 0;
  global::RunNumber += 1;
  global::CurrentEpisodeIndex = -1;
  const Value cards = instance_number(objMODIFIER_EpisodeParent);
  for (Value i = 0; i < cards; i += 1) {
    const Value card = instance_find(objMODIFIER_EpisodeParent, i);
    // A card that has not drawn yet has no set-up and so no choice.
    if (!variable_instance_exists(card, Value("highlight"))) continue;
    if (var::highlight.of(card)) {
      global::CurrentEpisodeIndex = array_get_index(global::Episodes, var::episode.of(card));
      break;
    }
  }
  with(objUNLOCK_BUTTONPARENT, [&] {
    Value info = MakeStruct();
    info.Set(var::name, var::text1);
    info.Set(var::description, var::text2);
    info.Set(var::icon, var::modifierIcon);
    global::ModifierData[Value(var::uNum)] = info;
  });
  if (global::RunNumber <= 1) global::Tutorial = 0;
  Call(kvl_Script_save_game);
  Call(kvl_Script_scrStartNewGame);
  room_goto(global::Tutorial == 0 ? rmIntroCutscene : rmMap);
  event_user(0);
}

KVL_EVENT(kvl_Object_objUNLOCKS_NewGame_Other_12) { var::paralaxDiv = 0.5; }

// Always fully shown on this screen, with a turning emblem while not hovered.
KVL_EVENT(kvl_Object_objUNLOCKS_NewGame_Other_13) {
  var::image_alpha = 1;
  var::bRot += 3;
  if (var::hover == 0) {
    gpu_set_tex_filter(false);
    draw_sprite_ext(sprButtonImg, 1, var::x - var::xx, var::y - var::yy, var::image_xscale, var::image_yscale,
                    var::bRot, progression::kWhite, var::image_alpha);
    gpu_set_tex_filter(global::TextureFilter);
  }
}
