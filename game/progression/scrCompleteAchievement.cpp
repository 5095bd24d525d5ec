// The one way any code completes an achievement: the first completion of a key
// since the program started is marked in its record and reported to the store;
// later ones do nothing. A key with no record is reported on the console and
// otherwise ignored: only a change of the table or of a caller makes one, and
// an achievement is never worth ending the player's game for.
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
    show_debug_message(Value("No achievement has the key ") + string(key));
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

