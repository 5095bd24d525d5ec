// objSETTINGS_ChangeLanguage: steps the language through all twelve columns of
// the localisation table and saves at once (on creation too: entering the
// settings or the first-start language page writes the save file). It serves
// on the settings page and on the first-start language page.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {

constexpr int kLanguages = 12;

// The language's own name: literals where the name is the same in every
// language, else the localised name in capitals.
Value LanguageLabel(int language) {
  switch (language) {
    case 0: return Value("ENGLISH");
    case 1: return UpperLoc("French");
    case 2: return UpperLoc("Italian");
    case 3: return UpperLoc("German");
    case 4: return UpperLoc("SpanishSpain");
    case 5: return Value("ESPAÑOL (LATAM)");
    case 6: return UpperLoc("Russian");
    case 7: return Value("日本語");
    case 8: return Value("中文（简体）");
    case 9: return Value("中文（繁體）");
    case 10: return UpperLoc("Korean");
    default: return UpperLoc("PortugueseBraz");
  }
}

// The language number as a whole number 0-11, or -1 for a value that is none.
int LanguageNumber() {
  const Value language = global::Language;
  for (int n = 0; n < kLanguages; ++n)
    if (language == n) return n;
  return -1;
}

}  // namespace
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objSETTINGS_ChangeLanguage_Other_10) { Call(kvl_Script_save_game); }

KVL_EVENT(kvl_Object_objSETTINGS_ChangeLanguage_Other_11) {
  event_inherited();
  const int language = LanguageNumber();
  if (language >= 0) {
    const int next = (language + 1) % kLanguages;
    // The fonts and the text column switch at once.
    Call(kvl_Script_SetLanguage, next);
    var::text0 = next == 0 ? UpperLoc("English") : LanguageLabel(next);
    // The next draw puts the language's own label in its place.
    var::labelShown = 0;
  }
  event_user(0);
}

KVL_EVENT(kvl_Object_objSETTINGS_ChangeLanguage_Other_12) { SettingsPlacement(); }

KVL_EVENT(kvl_Object_objSETTINGS_ChangeLanguage_Other_13) {
  EaseAlpha(global::room == rmSettings || global::room == rmLanguage ? 1 : 0);
  const int language = LanguageNumber();
  if (language >= 0 && !(var::labelLang.exists() && var::labelLang == language && var::labelShown == 1)) {
    var::text0 = LanguageLabel(language);
    var::labelLang = language;
    var::labelShown = 1;
  }
  var::check = 0;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconLanguage"), 1, false);
}
