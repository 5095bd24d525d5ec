// objSETTINGS_DeleteSave: deletes the save file, puts the whole game state
// back to its first-start values (the language stays), writes a fresh save
// and returns to the main menu. One click, no confirmation; without a save
// file it only sounds.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objSETTINGS_DeleteSave_Other_10) {
  SetLabel(var::text0, "deleteSave", true);
  var::check = 0;
}

KVL_EVENT(kvl_Object_objSETTINGS_DeleteSave_Other_11) {
  event_inherited();
  if (file_exists("Spind.save")) {
    file_delete("Spind.save");
    // The language stays as it was: initialize builds the table in English
    // first, so the chosen language is put back before the save.
    const Value language = global::Language;
    Call(kvl_Script_initialize);
    if (global::Language != language) Call(kvl_Script_SetLanguage, language);
    Call(kvl_Script_save_game);
    room_goto(rmMainMenu);
  }
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_DeleteSave_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_DeleteSave_Other_13) {
  SettingsFade();
  SetLabel(var::text0, "deleteSave", true);
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconDeleteSave"), 1, false);
}
