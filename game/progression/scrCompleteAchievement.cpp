// The one way any code completes an achievement: the first completion of a key
// since the program started is marked in its record and reported to the store;
// later ones do nothing. A key with no record stops the game: only a change of
// the table or of a caller makes one.
#include "game/link/Kvl.h"

// (key)
KVL_SCRIPT(kvl_Script_scrCompleteAchievement) {
  const Value& key = args[0];
  if (!instance_exists(objAchievementController)) return {};
  const Value records = var::achievements.of(objAchievementController);
  if (records.IsUndefined()) return {};
  const Value count = array_length(records);
  Value record;
  bool found = false;
  for (Value i = 0; i < count; i += 1) {
    record = records[i];
    if (record[var::steamApiKey] == key) {
      found = true;
      break;
    }
  }
  if (!found) {
    show_error(Value("Could not find matching achiemevent: ") + string(key), true);
    return {};
  }
  if (record[var::achieved]) return {};
  record.Set(var::achieved, true);
  steam_set_achievement(record[var::steamApiKey]);
  steam_update();
  if (global::DebugMode) show_debug_message(Value("!!! Achieved ") + string(key));
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrCompleteAchievement) {
  BindGlobalScript(kvlv_scrCompleteAchievement, kvl_Script_scrCompleteAchievement);
  return {};
}

