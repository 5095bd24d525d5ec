// Texts the game joins from pieces of the localisation table, numbers and marks
// read as sentences in all twelve languages: the hub's node boxes (every kind of
// node, the finals' countdown and warning), the part names, the day label and the
// locked-at line. The table's wording is written for the code's joins, so a
// piece that loses its fit with the join shows up here, named by language.
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

constexpr const char* kLanguages[12] = {"English",  "French",   "Italian",  "German",
                                        "Spanish",  "LatAm",    "Russian",  "Japanese",
                                        "Chinese (Simplified)", "Chinese (Traditional)", "Korean", "Portuguese"};

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Letters of the scripts that put a space between a number and a word (Korean
// writes its counters after the number: "8강", "3일").
bool IsSpacedLetter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x400 && c <= 0x4FF);
}
bool IsCapital(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x400 && c <= 0x42F);
}
bool EndsSentence(char32_t c) { return c == '.' || c == '!' || c == '?' || c == 0xFF01 || c == 0x3002 || c == 0xFF1F; }

// What keeps a joined text from reading as a sentence, or "" when it reads.
std::string Fault(const std::string& utf8) {
  const std::u32string t = Decode(utf8);
  if (utf8.find("Text error") != std::string::npos) return "a missing text";
  if (t.empty()) return "";
  if (t.front() == ' ' || t.back() == ' ') return "a space at an end";
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == ' ' && t[i + 1] == ' ') return "two spaces in a row";
    if (IsDigit(t[i]) && IsSpacedLetter(t[i + 1])) return "a number glued to the word after it";
    if (IsSpacedLetter(t[i]) && IsDigit(t[i + 1])) return "a word glued to the number after it";
  }
  for (size_t i = 0; i < t.size(); ++i) {
    if (!IsDigit(t[i]) || (i > 0 && (IsDigit(t[i - 1]) || t[i - 1] == '.'))) continue;
    size_t end = i;
    while (end < t.size() && (IsDigit(t[end]) || t[end] == '.')) ++end;
    // A whole number is written without decimals ("60", not "60.00").
    const std::u32string number = t.substr(i, end - i);
    const size_t dot = number.find('.');
    if (dot != std::u32string::npos && number.back() == '0') return "a number with trailing zeros";
    // A number standing between two sentences belongs to neither.
    if (i >= 2 && t[i - 1] == ' ' && EndsSentence(t[i - 2])) return "a number after the end of a sentence";
    // A capitalised word after a number starts a new sentence ("4 Get ready");
    // a word in capitals is the number's unit ("+15 EXP").
    if (end + 2 < t.size() && t[end] == ' ' && IsCapital(t[end + 1]) && IsSpacedLetter(t[end + 2]) &&
        !IsCapital(t[end + 2]))
      return "a number before a new sentence";
  }
  return "";
}

TEST(JoinedTexts, TheSentenceCheckCatchesTheFaultsOfLooseJoins) {
  const std::pair<const char*, bool> cases[] = {
      {"The finals are coming! 4 Get ready for the tournament.", false},
      {"Use your top as a mower. 1 Every patch cut pays.", false},
      {"0EXP", false},
      {"Blaze  Attack Ring", false},
      {"EFFECTS VOLUME - 60.00%", false},
      {"Lv1", false},
      {" (anneau d'attaque) Rasoir", false},
      {"Days until the finals: 4 \xE2\x80\x93 get ready for the tournament.", true},
      {"Bet: $20", true},
      {"Lv 1 - 12", true},
      {"MUSIC VOLUME - 20%", true},
      {"\xE6\xB1\xBA\xE5\x8B\x9D\xE3\x81\xBE\xE3\x81\xA7\xE3\x81\x82\xE3\x81\xA8 4 \xE6\x97\xA5", true},
      {"Day 3", true},
  };
  for (const auto& [text, reads] : cases) EXPECT_EQ(Fault(text).empty(), reads) << text << ": " << Fault(text);
}

class JoinedTextsHub : public HubGame {
 protected:
  // The node of that kind in the hub, made when the day placed none.
  // Made in the morning unless it is the illegal battle, which only the night keeps.
  CInstance* Node(const char* object) {
    if (CInstance* n = Find(object)) return n;
    const Value period = game_.Global("Time_Period");
    game_.SetGlobal("Time_Period", std::string(object) == "objMAP_BattleIllegal" ? 2 : 0);
    game_.Call("instance_create_depth", {0, 0, 0, game_.Object(object)});
    game_.SetGlobal("Time_Period", period);
    return Find(object);
  }

  void Check(int language, const std::string& where, const std::string& text) {
    ++checked_;
    const std::string fault = Fault(text);
    EXPECT_EQ(fault, "") << kLanguages[language] << ", " << where << ": \"" << text << "\"";
  }

  void CheckNode(int language, const char* object, const std::string& state = "") {
    CInstance* node = Node(object);
    ASSERT_NE(node, nullptr) << object;
    UserEvent(node, 0);
    for (const char* field : {"levelText", "text0", "text1", "text2", "text3", "text4"})
      if (game_.Var(node, field).IsString()) Check(language, std::string(object) + state + "." + field, Text(node, field));
  }

  int checked_ = 0;
};

TEST_F(JoinedTextsHub, EveryJoinedTextReadsAsASentenceInEveryLanguage) {
  Visit v;
  // The night (the illegal battle's period), a lawn grown for three days, and a
  // day whose random numbers keep the monk and a coin on the floor.
  v.period = 2;
  v.before = [](GameHarness& g) {
    g.SetGlobal("LawnCounter", 3);
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 0, i);
    g.SetGlobal("MonkUsed", Value::Bool(false));
    g.SetGlobal("Passive_PowerUpTimeDown", 0);
    g.SetGlobal("PauseMenuOpenedThisTimePeriod", 0);
  };
  Enter(v);
  const char* nodes[] = {"objMAP_BattleDayCounter", "objMAP_BattleLevelCounter", "objMAP_BattleCriminal",
                         "objMAP_BattleIllegal",    "objMAP_BuyLevel",           "objMAP_Lawnmowing",
                         "objMAP_Meditation",       "objMAP_Gacha",              "objMAP_Monk",
                         "objMAP_FloorFunds",       "objMAP_Shop"};
  std::vector<std::string> parts;
  for (int n = 1; n <= 25; ++n) parts.push_back("partA" + std::to_string(n));
  for (int n = 1; n <= 24; ++n) parts.push_back("partW" + std::to_string(n));
  for (int n = 1; n <= 20; ++n) parts.push_back("partT" + std::to_string(n));
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    for (const char* node : nodes) CheckNode(language, node);
    // The finals: counting down (one and three days), then open with the
    // season's end one and two days away.
    game_.SetGlobal("FinalsCount", 0);
    game_.SetGlobal("Time_Day", 3);
    for (double left : {1.0, 3.0}) {
      game_.SetGlobal("FinalsDay", 3 + left);
      CheckNode(language, "objMAP_BattleFinalBoss", " (" + std::to_string(static_cast<int>(left)) + " days to go)");
    }
    game_.SetGlobal("FinalsDay", 3);
    for (double left : {1.0, 2.0}) {
      game_.SetGlobal("EndGameDay", 3 + left);
      CheckNode(language, "objMAP_BattleFinalBoss", " (open)");
    }
    for (const std::string& part : parts) {
      const char* suffix = part[4] == 'A' ? "pASuffix" : part[4] == 'W' ? "pWSuffix" : "pTSuffix";
      Check(language, part + " name", game_.Call("scrGetPartLoc", {Value(part), Value(suffix)}).Text());
    }
    for (double day : {3.0, 12.0}) {
      game_.SetGlobal("Time_Day", day);
      Check(language, "day label", game_.Call("scrGetDayNumberLoc").Text());
    }
    // The locked unlock buttons and modifiers: the text, a space and the level.
    Check(language, "locked at", Loc("lockedAt") + " " + "12");
  }
  EXPECT_GT(checked_, 12 * 100);
}

// The clock's line ("Day 3, Midday") is drawn at three quarters of the main
// font's size on one line (broken at a line separation of 16 its halves would
// lie over each other). In every language, for every period and for a
// two-digit day, it ends on the light plate under the clock, inside the window.
TEST_F(JoinedTextsHub, TheClockLineStaysOneLineOnItsPlateInEveryLanguage) {
  Enter({});
  game_.Step(2);
  CInstance* clock = Find("objHUD_Time");
  ASSERT_NE(clock, nullptr);
  double plateRight = 0;
  for (const char* plate : {"objHUD_Plate", "objHUD_PlateClock"})
    for (CInstance* p : game_.All(game_.Object(plate)))
      if (std::fabs(Var(p, "x") - Var(clock, "x")) < 400) {
        const double w = game_.Call("sprite_get_width", {game_.Var(p, "sprite_index")}).Real() * Var(p, "image_xscale");
        plateRight = std::max(plateRight, Var(p, "x") + w / 2);
      }
  ASSERT_GT(plateRight, 0) << "no plate under the clock";
  EXPECT_LE(plateRight, 1920);
  const char* periods[] = {"morning", "midday", "nightime"};
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    game_.Call("draw_set_font", {game_.Global("fnt0")});
    for (double day : {3.0, 12.0})
      for (const char* period : periods) {
        game_.SetGlobal("Time_Day", day);
        const std::string line = game_.Call("scrGetDayNumberLoc").Text() + ", " + Loc(period);
        const double w = game_.Call("string_width", {Value(line)}).Real();
        EXPECT_LE(Var(clock, "x") + 80 + 0.75 * w, plateRight) << kLanguages[language] << ": \"" << line
                                                                 << "\" runs off its plate";
      }
  }
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// The opponent of an ordinary battle is named at random from the table's names;
// "X" is the mysterious opponent of the late finals (the news and the ending
// speak of him), so no ordinary opponent may carry his name in any language.
TEST_F(HubGame, NoOrdinaryOpponentIsNamedAfterTheFinalsMysteryOpponent) {
  Boot();
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    for (int i = 0; i < 26; ++i) {
      const std::string key = "name" + std::to_string(i);
      const std::string name = Loc(key.c_str());
      ASSERT_NE(name, "") << key;
      ASSERT_NE(name, key) << key << " has no text";
      // X as a word of its own: "X", "Mr. X", "X-Man".
      bool x = false;
      for (size_t p = name.find('X'); p != std::string::npos; p = name.find('X', p + 1)) {
        const bool wordStart = p == 0 || !std::isalpha(static_cast<unsigned char>(name[p - 1]));
        const bool wordEnd = p + 1 == name.size() || !std::isalpha(static_cast<unsigned char>(name[p + 1]));
        if (wordStart && wordEnd) x = true;
      }
      EXPECT_FALSE(x) << "language " << language << ", " << key << ": \"" << name << "\"";
    }
  }
}

}  // namespace
}  // namespace hub_test
