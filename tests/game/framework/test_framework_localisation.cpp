// The localisation table, the language and its fonts and the localised text
// helpers, run in the real game through the harness: tables read by the game's
// own CSV loader from the save area, lookups, language switching over the
// game's language.csv, the fonts' offsets, the day label and the wrapping at
// zero-width spaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "game/framework/LocalisedText.h"
#include "game/link/Kvl.h"
#include "game/parts/Inventory.h"
#include "tests/game/harness/GameHarness.h"

namespace fs = std::filesystem;

namespace {

using game_test::GameHarness;
using game_test::Value;

const char* const kTitles[] = {"english", "french", "italian", "german", "spanish (Spain)", "spanish (LatAm)",
                               "russian", "japanese", "(Simplified) chinese", "(Traditional) Chinese", "Korean",
                               "Portuguese (Brazil)"};
constexpr int kLanguages = 12;

// The game with the globals the localisation reads set as the game's start sets
// them (and the music controller's settings, read at the first room start).
bool StartGame(GameHarness& game) {
  game_test::HarnessOptions o;
  o.beforeFirstRoom = [&game] {
    game.SetGlobal("DebugMode", 0);
    game.SetGlobal("Volume_Music", 0.5);
    game.SetGlobal("Volume_SFX", 0.5);
  };
  return game.Start(o);
}

// The four fonts (title, popup, label, label) of each language, by font index.
struct Family {
  int fonts[4];
};
constexpr Family kLatinKR{{11, 6, 15, 15}}, kLatinJP{{8, 3, 12, 12}}, kSimplified{{9, 4, 13, 13}},
    kTraditional{{10, 5, 14, 14}};
const Family kFamilyOf[kLanguages] = {kLatinKR, kLatinJP, kLatinJP, kLatinJP, kLatinJP,    kLatinJP,
                                      kLatinKR, kLatinJP, kSimplified, kTraditional, kLatinKR, kLatinJP};

const std::string kZwsp = "\xE2\x80\x8B";
const std::string kBom = "\xEF\xBB\xBF";

// The header row in the usual order.
std::string Header() {
  std::string h = "key";
  for (const char* t : kTitles) h += std::string(",") + t;
  return h + "\n";
}

// A row of `key` whose text in language n is prefix + n.
std::string Row(const std::string& key, const std::string& prefix) {
  std::string r = key;
  for (int n = 0; n < kLanguages; ++n) r += "," + prefix + std::to_string(n);
  return r + "\n";
}

class Localisation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartGame(game_)) << game_.Error(); }

  // Writes `text` as a file of the save area and reads it with load_csv.
  Value LoadCsv(const std::string& name, const std::string& text) {
    const fs::path folder = fs::path(game_.SaveDir()) / "Spindrel";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
    Value grid = game_.Call("load_csv", {name});
    EXPECT_GE(grid.Real(), 0) << name << " did not load";
    return grid;
  }

  // Builds the table from `text` and selects language `language`.
  void UseTable(const std::string& text, int language = 0) {
    Value grid = LoadCsv("table.csv", text);
    game_.Call("scrBuildLocalisation", {grid});
    game_.Call("SetLanguage", {language});
  }

  std::string Loc(const std::string& key) { return game_.Call("get_loc", {key}).Text(); }

  std::string Errors() const {
    std::string all;
    for (const std::string& e : game_.ScriptErrors()) all += e + "\n";
    return all;
  }

  GameHarness game_;
};

// --- the table -----------------------------------------------------------------------

// Each case: a table text, the language to select, and lookups with what they give.
struct TableCase {
  const char* what;
  std::string table;
  int language;
  std::vector<std::pair<std::string, std::string>> lookups;
};

TEST_F(Localisation, TheTableReadsWhatTheGamesLoaderGivesIt) {
  const std::string header = Header();
  const TableCase cases[] = {
      {"byte-order mark and zero-width characters around keys, in the table and in the call",
       kBom + header + kZwsp + "day" + kZwsp + " ,D0,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11\n" + Row("\tnight ", "N"),
       3,
       {{"day", "D3"}, {" day" + kZwsp, "D3"}, {"night", "N3"}, {"\xEF\xBB\xBFnight", "N3"}}},
      {"keys are case-sensitive; texts keep their own spaces", header + "day, Day ,x,x,x,x,x,x,x,x,x,x,x\n", 0,
       {{"day", " Day "}, {"Day", "Text error"}}},
      {"titles match whatever their case and spacing, in any order, unknown columns left out",
       "notes above the header,are,never,texts,,,,,,,,,,\n"
       "KEY , Portuguese (BRAZIL),comment,  English ,french,italian,german,spanish (spain),spanish (latam),russian,"
       "japanese,(simplified) chinese,(traditional) chinese,korean\n"
       "day,pt,c,en,fr,it,de,es,la,ru,ja,sc,tc,ko\n",
       11,
       {{"day", "pt"}, {"notes above the header", "Text error"}}},
      {"a repeated key: the lower row wins for every language",
       header + Row("day", "first") + "day,second,,x,x,x,x,x,x,x,x,x,x\n", 0, {{"day", "second"}}},
      {"a repeated key whose lower row is empty in the language: the text is missing",
       header + Row("day", "first") + "day,second,,x,x,x,x,x,x,x,x,x,x\n", 1, {{"day", "Text error"}}},
      {"a row shorter than the header: its missing texts are missing, not the number 0",
       header + "day,D0,D1\n", 5, {{"day", "Text error"}}},
      {"a short row in a language it has", header + "day,D0,D1\n", 1, {{"day", "D1"}}},
      {"empty and blank keys add nothing", header + Row("", "E") + Row("  ", "B") + Row("day", "D"), 2,
       {{"", "Text error"}, {"  ", "Text error"}, {"day", "D2"}}},
      {"an empty text in the chosen language while others have one", header + "day,D0,,D2,x,x,x,x,x,x,x,x,x\n", 1,
       {{"day", "Text error"}, {"missing", "Text error"}}},
  };
  for (const TableCase& c : cases) {
    UseTable(c.table, c.language);
    for (const auto& [key, expected] : c.lookups) EXPECT_EQ(Loc(key), expected) << c.what << ": key \"" << key << "\"";
  }
  EXPECT_EQ(Errors(), "");
}

// A table with an empty key column never stores a member under "" (the struct
// holds only the real keys).
TEST_F(Localisation, BlankKeysMakeNoMembers) {
  UseTable(Header() + Row("", "E") + Row(" \t", "B") + Row("a", "A") + Row("b", "B") + Row("a", "C"));
  Value table = game_.Global("Localisation");
  EXPECT_EQ(game_.Call("variable_struct_names_count", {table}).Real(), 2);
}

// While debugging, a missing text shows its key exactly as the code passed it.
TEST_F(Localisation, DebugModeShowsTheKeyOfAMissingText) {
  UseTable(Header() + "day,,x,x,x,x,x,x,x,x,x,x,x\n");
  game_.SetGlobal("DebugMode", Value::Bool(true));
  EXPECT_EQ(Loc("  missing "), "  missing ");
  EXPECT_EQ(Loc("day"), "day");
  game_.SetGlobal("DebugMode", 0);
  EXPECT_EQ(Loc("  missing "), "Text error");
}

// A table without one of the titles stops with a message that names it, not
// with an array error at column -1; no table at all says so too.
TEST(LocalisationTable, AMissingTitleStopsWithAMessageNamingIt) {
  struct Case {
    const char* what;
    std::string header;  // empty: no file at all
    const char* named;
  } cases[] = {
      {"no table", "", "could not be read"},
      {"no Korean column", "key,english,french,italian,german,spanish (Spain),spanish (LatAm),russian,japanese,"
                           "(Simplified) chinese,(Traditional) Chinese,Portuguese (Brazil)\n",
       "\"Korean\""},
      {"no key column", "english,french,italian,german,spanish (Spain),spanish (LatAm),russian,japanese,"
                        "(Simplified) chinese,(Traditional) Chinese,Korean,Portuguese (Brazil)\n",
       "\"key\""},
  };
  for (const Case& c : cases) {
    GameHarness game;
    ASSERT_TRUE(StartGame(game)) << game.Error();
    const fs::path folder = fs::path(game.SaveDir()) / "Spindrel";
    fs::create_directories(folder);
    if (!c.header.empty())
      std::ofstream(folder / "broken.csv", std::ios::binary) << c.header << "day,a,b,c,d,e,f,g,h,i,j,k\n";
    Value grid = game.Call("load_csv", {"broken.csv"});
    game.Call("scrBuildLocalisation", {grid});
    std::string all;
    for (const std::string& e : game.ScriptErrors()) all += e + "\n";
    for (const std::string& l : game.Console()) all += l + "\n";
    EXPECT_NE(all.find("language.csv"), std::string::npos) << c.what << "\n" << all;
    EXPECT_NE(all.find(c.named), std::string::npos) << c.what << "\n" << all;
    EXPECT_EQ(all.find("out of range"), std::string::npos) << c.what << "\n" << all;
    EXPECT_EQ(all.find("invalid reference"), std::string::npos) << c.what << "\n" << all;
  }
}

// --- languages and fonts --------------------------------------------------------------------

// The game's own language.csv: every language number selects its column, its
// four fonts and makes the title font current; the font offsets stay the same
// sixteen whatever the language (the twelve fonts of the four families and the
// four large-caption fonts).
TEST_F(Localisation, EveryLanguageSelectsItsColumnAndFonts) {
  Value grid = game_.Call("load_csv", {"language.csv"});
  ASSERT_GE(grid.Real(), 0) << "the game's language.csv does not load";
  // Where each title and the "day" row stand in the game's own table.
  auto cell = [&](int c, int r) { return game_.Call("ds_grid_get", {grid, c, r}).Text(); };
  const int width = static_cast<int>(game_.Call("ds_grid_width", {grid}).Real());
  const int height = static_cast<int>(game_.Call("ds_grid_height", {grid}).Real());
  int dayRow = -1;
  for (int r = 1; r < height && dayRow < 0; ++r)
    if (cell(0, r) == "day") dayRow = r;
  ASSERT_GT(dayRow, 0);
  game_.Call("scrBuildLocalisation", {grid});
  for (int n = 0; n < kLanguages; ++n) {
    // 7.000001 is 7 to the runtime's comparison.
    game_.Call("SetLanguage", {n == 7 ? 7.000001 : n});
    int column = -1;
    for (int c = 0; c < width; ++c)
      if (cell(c, 0) == kTitles[n]) column = c;
    ASSERT_GE(column, 0) << kTitles[n];
    EXPECT_EQ(game_.GlobalReal("LanguageIndexToUse"), column) << kTitles[n];
    EXPECT_EQ(Loc("day"), cell(column, dayRow)) << kTitles[n];
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(game_.GlobalReal("fnt" + std::to_string(f)), kFamilyOf[n].fonts[f]) << kTitles[n] << " fnt" << f;
    EXPECT_EQ(game_.Call("draw_get_font").Real(), kFamilyOf[n].fonts[0]) << kTitles[n];
    EXPECT_EQ(game_.Call("variable_struct_names_count", {game_.Global("FontDict")}).Real(), 16) << kTitles[n];
  }
  EXPECT_EQ(Errors(), "");
}

// Every character of a language's texts, and its capital, has a glyph in each of
// its fonts (the break marks excepted: they are never drawn).
TEST_F(Localisation, EachLanguagesFontsHoldEveryCharacterOfItsTexts) {
  Value grid = game_.Call("load_csv", {"language.csv"});
  ASSERT_GE(grid.Real(), 0);
  const int width = static_cast<int>(game_.Call("ds_grid_width", {grid}).Real());
  const int height = static_cast<int>(game_.Call("ds_grid_height", {grid}).Real());
  for (int n = 0; n < kLanguages; ++n) {
    int column = -1;
    for (int c = 0; c < width; ++c)
      if (game_.Call("ds_grid_get", {grid, c, 0}).Text() == kTitles[n]) column = c;
    ASSERT_GE(column, 0) << kTitles[n];
    std::set<std::string> chars;
    for (int r = 1; r < height; ++r) {
      // Captions are drawn in capitals: those of the text need glyphs too.
      const Value cell = game_.Call("ds_grid_get", {grid, column, r});
      for (const std::string& text : {cell.Text(), game_.Call("string_upper", {cell}).Text()}) {
        for (size_t i = 0; i < text.size();) {
          const unsigned char b = static_cast<unsigned char>(text[i]);
          const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
          chars.insert(text.substr(i, len));
          i += len;
        }
      }
    }
    chars.erase(kZwsp);
    chars.erase("\n");
    for (int f = 0; f < 3; ++f) {
      const int font = kFamilyOf[n].fonts[f];
      const Value glyphs = game_.Call("variable_struct_get", {game_.Call("font_get_info", {font}), "glyphs"});
      std::string missing;
      for (const std::string& ch : chars)
        if (game_.Call("variable_struct_exists", {glyphs, ch}).Real() < 0.5) missing += ch + " ";
      EXPECT_EQ(missing, "") << kTitles[n] << ": font " << font;
    }
  }
  EXPECT_EQ(Errors(), "");
}

// A language number no language has (a hand-edited save) reads as English, with
// the English fonts, instead of leaving the lookups on column -1.
TEST_F(Localisation, ALanguageNumberOutsideTheTwelveFallsBackToEnglish) {
  UseTable(Header() + Row("day", "D"), 9);
  for (const Value& bad : {Value(12), Value(-1), Value(3.5), Value(11.5), Value()}) {
    game_.Call("SetLanguage", {9});
    game_.Call("SetLanguage", {bad});
    EXPECT_EQ(game_.GlobalReal("Language"), 0) << bad.Describe();
    EXPECT_EQ(Loc("day"), "D0") << bad.Describe();
    EXPECT_EQ(game_.GlobalReal("fnt0"), 11) << bad.Describe();
    EXPECT_EQ(game_.GlobalReal("fnt1"), 6) << bad.Describe();
  }
  EXPECT_EQ(Errors(), "");
}

// The arguments the drawing built-in is handed by the localised text drawer's
// in-line form for game code (drawn first) and by the script, each as text ("" unless
// exactly one call was made). `args` are the drawer's arguments but the text.
std::pair<std::string, std::string> DrawnBothWays(GameHarness& game, const std::vector<double>& args,
                                                  const char* text) {
  auto drawn = [&game] {
    std::string out;
    if (game.Calls().size() != 1) return out;
    for (const Value& a : game.Calls()[0].args) out += a.Describe() + " ";
    return out;
  };
  game.ClearCalls();
  const auto V = [&args](int i) { return kvl::Value(args[i]); };
  kvl::DrawTextExtTransformedColourLoc(V(0), V(1), kvl::Value(text), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9),
                                       V(10), V(11));
  const std::string inLine = drawn();
  std::vector<Value> scriptArgs(args.begin(), args.end());
  scriptArgs.insert(scriptArgs.begin() + 2, Value(text));
  game.ClearCalls();
  game.Call("draw_text_ext_transformed_color_loc", scriptArgs);
  return {inLine, drawn()};
}

// Localised text is raised by its font's offset times the vertical scale; every
// other argument reaches the drawing built-in unchanged, whether the script or
// its in-line form draws it.
TEST_F(Localisation, LocalisedTextIsRaisedByItsFontsOffset) {
  UseTable(Header() + Row("day", "D"));
  struct Case {
    int language;
    const char* font;  // the global holding the font
    double yscale;
    double y;  // the y the text is drawn at, for a given y of 100
  } cases[] = {
      {9, "fnt1", 2, 68},   {9, "fnt0", 2, 100},  {9, "fnt2", 2, 98},  {9, "fnt1", -1, 116}, {9, "fnt1", 0, 100},
      {8, "fnt1", 1, 84},   {8, "fnt3", 1, 99},   {7, "fnt1", 1, 84},  {1, "fnt2", 3, 97},   {0, "fnt1", 2, 100},
      {0, "fnt2", 2, 100},  {6, "fnt0", 1, 100},  {10, "fnt1", 1, 100},
  };
  game_.RecordCalls({"draw_text_ext_transformed_color"});
  for (const Case& c : cases) {
    game_.Call("SetLanguage", {c.language});
    game_.Call("draw_set_font", {game_.Global(c.font)});
    const auto [inLine, byScript] =
        DrawnBothWays(game_, {10, 100, -1, 300, 1.5, c.yscale, 45, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0.5}, "text");
    EXPECT_EQ(inLine, byScript) << c.language << " " << c.font;
    ASSERT_EQ(game_.Calls().size(), 1u) << c.language << " " << c.font;
    const std::vector<Value>& a = game_.Calls()[0].args;
    ASSERT_EQ(a.size(), 13u);
    EXPECT_DOUBLE_EQ(a[1].Real(), c.y) << "language " << c.language << " " << c.font << " yscale " << c.yscale;
    EXPECT_EQ(a[0].Real(), 10);
    EXPECT_EQ(a[2].Text(), "text");
    EXPECT_EQ(a[6].Real(), c.yscale);
    EXPECT_EQ(a[12].Real(), 0.5);
  }
  EXPECT_EQ(Errors(), "");
}

// The offset of the font drawn last is used again while FontDict is the same
// dictionary: a dictionary put in its place (here one made by hand, raising the
// popup font by 5) is read at the next text, and so is the one the next
// SetLanguage makes.
TEST_F(Localisation, AFontsOffsetIsReadFromTheCurrentFontDictionary) {
  UseTable(Header() + Row("day", "D"));
  game_.RecordCalls({"draw_text_ext_transformed_color"});
  // Drawn by the in-line form first, then by the script: both read the same offset.
  auto drawnAt = [&] {
    const auto [inLine, byScript] = DrawnBothWays(game_, {10, 100, -1, 300, 1, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}, "text");
    EXPECT_EQ(inLine, byScript);
    return game_.Calls().size() == 1 ? game_.Calls()[0].args[1].Real() : -1.0;
  };
  game_.Call("SetLanguage", {9});
  game_.Call("draw_set_font", {game_.Global("fnt1")});
  EXPECT_DOUBLE_EQ(drawnAt(), 68);
  EXPECT_DOUBLE_EQ(drawnAt(), 68);
  const Value name = game_.Call("font_get_name", {game_.Global("fnt1")});
  const Value entry = game_.Call("json_parse", {"{\"yFactor\": 5}"});
  const Value dict = game_.Call("json_parse", {"{}"});
  game_.Call("variable_struct_set", {dict, name, entry});
  game_.SetGlobal("FontDict", dict);
  EXPECT_DOUBLE_EQ(drawnAt(), 90);
  EXPECT_DOUBLE_EQ(drawnAt(), 90);
  game_.Call("SetLanguage", {9});  // which makes the title font current
  game_.Call("draw_set_font", {game_.Global("fnt1")});
  EXPECT_DOUBLE_EQ(drawnAt(), 68);
  // Another font of the same dictionary has its own offset.
  game_.Call("draw_set_font", {game_.Global("fnt2")});
  EXPECT_DOUBLE_EQ(drawnAt(), 98);
  game_.Call("draw_set_font", {game_.Global("fnt1")});
  EXPECT_DOUBLE_EQ(drawnAt(), 68);
  EXPECT_EQ(Errors(), "");
}

// --- text helpers -----------------------------------------------------------------------------

TEST_F(Localisation, TheDayLabelFollowsTheLanguagesWordOrder) {
  UseTable(Header() + Row("day", "W"));
  struct Case {
    int language;
    double day;
    const char* label;
  } cases[] = {
      {0, 3, "W0 3"},        {1, 3, "W1 3"},        {6, 12, "W6 12"},      {10, 3, "W10 3"},
      {11, 3, "W11 3"},      {7, 3, "3W7"},         {8, 3, "\xE7\xAC\xAC" "3W8"}, {9, 3, "\xE7\xAC\xAC" "3W9"},
      {0, 2.5, "W0 2.50"},
  };
  for (const Case& c : cases) {
    game_.Call("SetLanguage", {c.language});
    game_.SetGlobal("Time_Day", c.day);
    EXPECT_EQ(game_.Call("scrGetDayNumberLoc").Text(), c.label) << "language " << c.language;
  }
  EXPECT_EQ(Errors(), "");
}

// Widths are multiples of one glyph's: "a" repeated measures its count times
// the width of one "a" in the label font.
TEST_F(Localisation, ZeroWidthSpacesAreTheOnlyLineBreaks) {
  UseTable(Header() + Row("day", "D"), 7);
  const Value font = game_.Global("fnt2");
  game_.Call("draw_set_font", {font});
  const double four = game_.Call("string_width", {"aaaa"}).Real();
  ASSERT_GT(four, 0);
  const std::string z = kZwsp;
  struct Case {
    std::string text;
    const char* wrapped;
  } cases[] = {
      {"aaaaaaaaaaaa", "aaaaaaaaaaaa"},
      {"", ""},
      {"aa" + z + "aa" + z + "aa", "aaaa\naa"},
      {"aa" + z + "aaaaaa" + z + "aa", "aa\naaaaaa\naa"},
      {"aaaaaa" + z + "a", "aaaaaa\na"},
      {"a" + z + "a" + z + "a" + z + "a", "aaaa"},
      {"aa" + z + z + "aa", "aaaa"},
      {"aaaaaa" + z + z + "aa", "aaaaaa\naa"},
      {"aaaaaa" + z, "aaaaaa\n"},
      {"aa\naa" + z + "a", "aa\naaa"},
  };
  // Measured in another font than the current one, which the call leaves as it was.
  game_.Call("draw_set_font", {game_.Global("fnt0")});
  for (const Case& c : cases) {
    const std::string got = game_.Call("wrap_by_zwsp", {c.text, four, font}).Text();
    EXPECT_EQ(got, c.wrapped) << "\"" << c.text << "\"";
    EXPECT_EQ(got.find(kZwsp), std::string::npos);
  }
  EXPECT_EQ(game_.Call("draw_get_font").Real(), game_.GlobalReal("fnt0"));
  // Without the font argument the current font measures.
  game_.Call("draw_set_font", {font});
  EXPECT_EQ(game_.Call("wrap_by_zwsp", {"aa" + z + "aa" + z + "aa", four}).Text(), "aaaa\naa");
  EXPECT_EQ(Errors(), "");
}

// The game's own ability texts in the languages that are wrapped: a part's
// heading and every ability text in a row, wrapped at 480 pixels in the label
// font as the part texts are, break into lines no wider than that (the texts
// carry their break marks where a line may end).
TEST_F(Localisation, TheGamesAbilityTextsWrapWithinTheirWidth) {
  Value grid = game_.Call("load_csv", {"language.csv"});
  game_.Call("scrBuildLocalisation", {grid});
  std::vector<std::string> abilities;
  const int height = static_cast<int>(game_.Call("ds_grid_height", {grid}).Real());
  for (int r = 1; r < height; ++r) {
    const std::string key = game_.Call("ds_grid_get", {grid, 0, r}).Text();
    if (key.rfind("ab1", 0) == 0) abilities.push_back(key);
  }
  ASSERT_GT(abilities.size(), 40u);
  for (int language : {7, 8, 9}) {
    game_.Call("SetLanguage", {language});
    std::string text = game_.Call("get_loc", {"pCube"}).Text() + ":\n";
    for (const std::string& key : abilities) text += game_.Call("get_loc", {key}).Text();
    const Value font = game_.Global("fnt2");
    const std::string wrapped = game_.Call("wrap_by_zwsp", {text, 480, font}).Text();
    EXPECT_EQ(wrapped.find(kZwsp), std::string::npos);
    game_.Call("draw_set_font", {font});
    size_t lines = 0;
    for (size_t start = 0; start <= wrapped.size(); ++lines) {
      size_t end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      const std::string line = wrapped.substr(start, end - start);
      EXPECT_LE(game_.Call("string_width", {line}).Real(), 480) << language << ": " << line;
      start = end + 1;
    }
    EXPECT_GE(lines, abilities.size() / 2) << language << ":\n" << wrapped;
  }
  EXPECT_EQ(Errors(), "");
}

void Lowered(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_SetStringCopy(&result, "lowered");
}

// Puts `fn` in the built-in table for `name`; gives the function it replaced.
TBuiltinFunction StandIn(const char* name, TBuiltinFunction fn) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id));
  const char* n;
  TBuiltinFunction was = nullptr;
  int32_t argc;
  Function_GetInfo(id, &n, &was, &argc);
  Function_Replace(name, fn);
  return was;
}

// The HUD's part names are kept while the localisation state holds: each change
// of what a name is read from (the language, a new table, the debug switch over
// a missing text, another table put in the global, a stand-in for a built-in the
// name calls) shows at once, and the kept text is always what the part's own
// method gives.
TEST_F(Localisation, AKeptPartNameFollowsTheTableTheLanguageAndTheDebugSwitch) {
  TBuiltinFunction lower = nullptr;
  const std::string partRows = Row("partT5", "tip") + Row("pTSuffix", "KIND");
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;  // SpinTip_5's name after the change
  } steps[] = {
      {"a table of the part's texts", [&] { UseTable(Header() + partRows, 0); }, "tip0 KIND0"},
      {"German: one word", [&] { game_.Call("SetLanguage", {3}); }, "tip3KIND3"},
      {"Spanish: this tip keeps its name first, the suffix in lower case",
       [&] { game_.Call("SetLanguage", {4}); }, "tip4 kind4"},
      {"a stand-in for string_lower", [&] { lower = StandIn("string_lower", Lowered); }, "tip4 lowered"},
      {"string_lower itself again", [&] { StandIn("string_lower", lower); }, "tip4 kind4"},
      {"French: the suffix first", [&] { game_.Call("SetLanguage", {1}); }, "KIND1 tip1"},
      {"a new table with other texts", [&] { UseTable(Header() + Row("partT5", "pointe") + Row("pTSuffix", "sorte"), 1); },
       "sorte1 pointe1"},
      {"a table without the suffix", [&] { UseTable(Header() + Row("partT5", "tip"), 0); }, "tip0 Text error"},
      {"debugging shows the missing key", [&] { game_.SetGlobal("DebugMode", 1); }, "tip0 pTSuffix"},
      {"and stops showing it", [&] { game_.SetGlobal("DebugMode", 0); }, "tip0 Text error"},
      {"another table put in the global",
       [&] {
         kvl::Value table = kvl::MakeStruct();
         for (const char* key : {"partT5", "pTSuffix"}) {
           kvl::Value texts = kvl::MakeArray(0);
           for (int n = 0; n < kLanguages; ++n) texts.SetAt(n, kvl::Value(std::string(key) + "!"));
           kvl::variable_struct_set(table, kvl::Value(key), texts);
         }
         game_.SetGlobal("Localisation", Value::Of(table.v));
       },
       "partT5! pTSuffix!"},
  };
  const Value method = game_.Global("SpinTip_5").Member("displayName");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const std::string called = game_.Call("method_call", {method, game_.Call("array_create", {0})}).Text();
    EXPECT_EQ(called, step.name);
    for (int again = 0; again < 2; ++again)  // the first keeps the text, the second is given it
      EXPECT_EQ(kvl::parts::PartDisplayName(kvl::Value(method.v)).Text(), called);
  }
  EXPECT_EQ(Errors(), "");
}

}  // namespace
