// A part's name in the player's language: its name text and its slot's suffix
// text, joined in the order and with the spacing the language uses.
#include "game/link/Kvl.h"
#include "game/parts/PartsCommon.h"

KVL_SCRIPT(kvl_Script_scrGetPartLoc) {
  const Value name = parts::GetLoc(args[0]);
  const Value suffix = parts::GetLoc(args[1]);
  const Value language = global::Language;
  if (language == 0) return name + " " + suffix;  // English
  // Traditional and Simplified Chinese, German: one word.
  if (language == 9 || language == 8 || language == 3) return name + suffix;
  if (language == 4) {  // Spanish (Spain): two spin tips read as name and kind
    if (args[0] == "partT5" || args[0] == "partT10") return name + " " + string_lower(suffix);
    return suffix + " " + name;
  }
  return suffix + " " + name;
}

KVL_SCRIPT(kvl_GlobalScript_scrGetPartLoc) {
  BindGlobalScript(kvlv_scrGetPartLoc, kvl_Script_scrGetPartLoc);
  return {};
}
