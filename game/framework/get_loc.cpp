// Looking a text up in the localisation table: get_loc gives the key's text in
// the chosen language, HandleLanguageError what is shown when there is none.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

// The text of a key in the current language. The table's keys are trimmed, so a
// key found as it is passed needs no trimming; only a miss is tried again
// trimmed (most calls then make no new string).
KVL_SCRIPT(kvl_Script_get_loc) {
  Value table = global::Localisation;
  Value entry = variable_struct_get(table, args[0]);
  if (entry.IsUndefined()) entry = variable_struct_get(table, string_trim(args[0]));
  if (entry.IsUndefined()) return Call(kvl_Script_HandleLanguageError, args[0]);
  // The column position as a number (a name in brackets would read a member).
  Value text = entry[Value(global::LanguageIndexToUse)];
  // The table stores every cell that holds no text as the empty string.
  if (string_length(text) == 0) return Call(kvl_Script_HandleLanguageError, args[0]);
  return text;
}

// The key itself while debugging, so that the missing text can be found.
KVL_SCRIPT(kvl_Script_HandleLanguageError) {
  if (global::DebugMode) return args[0];
  return "Text error";
}

KVL_SCRIPT(kvl_GlobalScript_get_loc) {
  BindGlobalScript(kvlv_get_loc, kvl_Script_get_loc);
  BindGlobalScript(kvlv_HandleLanguageError, kvl_Script_HandleLanguageError);
  return Value();
}
