// The day label of the hub's day and time displays, in the word order of the
// current language.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

KVL_SCRIPT(kvl_Script_scrGetDayNumberLoc) {
  Value day = string(global::Time_Day);
  Value word = Call(kvl_Script_get_loc, "day");
  // Chinese counts days with the ordinal prefix; Japanese puts the number first.
  if (global::Language == 8 || global::Language == 9) return Value("第") + day + word;
  if (global::Language == 7) return day + word;
  return word + " " + day;
}

KVL_SCRIPT(kvl_GlobalScript_scrGetDayNumberLoc) {
  BindGlobalScript(kvlv_scrGetDayNumberLoc, kvl_Script_scrGetDayNumberLoc);
  return Value();
}
