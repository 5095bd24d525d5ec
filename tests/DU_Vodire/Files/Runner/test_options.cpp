// "/options.ini" with the small ini reader, and RunnerLoadGame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameDataLoad.h"
#include "DU_Vodire/Files/Runner/Options.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "tests/common/test_files.h"

namespace {

// Turns the null that GetValue gives for a missing key into a visible marker, so a key that is
// absent and a key with an empty value stay distinct in the comparisons.
std::string Value(const OptionsIni& ini, const char* section, const char* key) {
  const std::string* v = ini.GetValue(section, key);
  return v ? *v : "<absent>";
}

using test_common::WriteFile;

// The "FORM" tag and a zero length with no chunks behind it, 8 bytes in all. RunnerLoadGame
// accepts this, and the test below expects exactly that ImageSize.
std::vector<uint8_t> TinyGameFile() {
  std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  return b;
}

// The result of mkdir is ignored, so a folder left by an earlier run is used again with the files
// still in it. Each caller passes its own name to keep the tests apart. The path comes back
// without a trailing slash.
std::string TempFolder(const char* name) {
  std::string dir = std::string(::testing::TempDir()) + name;
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

}  // namespace

// Each row looks up one key in one text. Sections with the same name are not merged: the lookup
// stays in the first [A], so x gives 1 and y, which stands only in the second, is absent. An empty
// value before a line break drops the key, while the same "k=" at the end of the text gives an
// empty string.
TEST(OptionsIni, ReadingRules) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"[S]\n;comment\nkey=1\n", "S", "key", "1"},
      {"[A]\nx=1\n[A]\nx=2\ny=3\n", "A", "x", "1"},
      {"[A]\nx=1\n[A]\nx=2\ny=3\n", "A", "y", "<absent>"},
      {"[A]\nx=1\nx=2\n", "A", "x", "1"},
      {"[A]\nk = some value ; note\n", "A", "k", "some value"},
      {"[A]\nk=\"a # b ; c\" trailing\n", "A", "k", "a # b ; c"},
      {"[A]\nk='single'\n", "A", "k", "single"},
      {"[A]\nk=\nnext=2\n", "A", "k", "<absent>"},
      {"[A]\nk=\nnext=2\n", "A", "next", "2"},
      {"[A]\nk=", "A", "k", ""},
      {"top=1\n[A]\n", "A", "top", "<absent>"},
      {"\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
      {"[A]\nk=v\t \n", "A", "k", "v"},
      {"[A]\nKey=1\n", "A", "key", "<absent>"},  // case-sensitive
  };
  for (const Case& c : cases) {
    OptionsIni ini = OptionsIni::FromText(c.text);
    EXPECT_EQ(Value(ini, c.section, c.key), c.value) << c.text;
  }
  // Keys before the first section header belong nowhere, so a text without headers yields no
  // section at all, not one with an empty name.
  EXPECT_TRUE(OptionsIni::FromText("no sections at all\nk=1\n").Sections().empty());
}

TEST(OptionsIni, SectionsKeepFileOrder) {
  OptionsIni ini = OptionsIni::FromText("[b]\nx=1\n[a]\ny=2\n[c]\n");
  ASSERT_EQ(ini.Sections().size(), 3u);
  EXPECT_EQ(ini.Sections()[0].name, "b");
  EXPECT_EQ(ini.Sections()[1].name, "a");
  // A section without keys still gets its place in the list.
  EXPECT_EQ(ini.Sections()[2].name, "c");
}

TEST(Options, OrientationKeys) {
  RunnerOptions o;
  CommandLineSettings s;
  OptionsIni ini = OptionsIni::FromText(
      "[DEFAULT]\nOrientPortrait=2\nOrientLandscape=False\nOrientPortraitFlipped=True\nOrientLandscapeFlipped=0\n");
  Options_ReadIni(&ini, s, o);
  EXPECT_TRUE(o.orientPortrait);           // 2 counts as on
  EXPECT_FALSE(o.orientLandscape);         // "False" is off
  EXPECT_TRUE(o.orientPortraitFlipped);
  EXPECT_FALSE(o.orientLandscapeFlipped);
  // After the first read one of the omitted keys is on and the other off, so resetting missing
  // keys to either fixed value would fail here.
  OptionsIni partial = OptionsIni::FromText("[DEFAULT]\nOrientPortrait=0\n");
  Options_ReadIni(&partial, s, o);
  EXPECT_FALSE(o.orientPortrait);
  EXPECT_FALSE(o.orientLandscape);  // a missing key keeps the last value
  EXPECT_TRUE(o.orientPortraitFlipped);
}

TEST(Options, WindowsSectionAndCommandLineOverrides) {
  OptionsIni ini = OptionsIni::FromText("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-5\n");
  {
    // Options_ReadIni writes into the settings it is given, so each block starts from new ones; a
    // value left by one block would hide what the next one reads.
    CommandLineSettings s;
    RunnerOptions o;
    Options_ReadIni(&ini, s, o);
    EXPECT_EQ(s.vertexBufferMethod, VertexBufferMethod::None);
    EXPECT_TRUE(s.alternateSync);
    EXPECT_EQ(s.sleepMargin, 0);  // negative becomes 0
  }
  {
    CommandLineSettings s;
    CommandLineTokens t;
    // The command line is parsed before the ini is read, and what it sets must survive that read:
    // Multiple beats the file's 2, and 7 beats its -5. Alternate sync is not given here, so the
    // file still decides it.
    CommandLine_ParseInto("S -multivb -sleepmargin 7", s, t);
    RunnerOptions o;
    Options_ReadIni(&ini, s, o);
    EXPECT_EQ(s.vertexBufferMethod, VertexBufferMethod::Multiple);
    EXPECT_EQ(s.sleepMargin, 7);
    EXPECT_TRUE(s.alternateSync);
  }
  {
    CommandLineSettings s;
    RunnerOptions o;
    // An unknown method number leaves the default in place but does not stop the reading:
    // SleepMargin in the same section is still taken.
    OptionsIni other = OptionsIni::FromText("[Windows]\nVertexBufferMethod=5\nSleepMargin=3\n");
    Options_ReadIni(&other, s, o);
    EXPECT_EQ(s.vertexBufferMethod, VertexBufferMethod::Single);  // other values change nothing
    EXPECT_EQ(s.sleepMargin, 3);
  }
}

TEST(Options, DebugAndTraceAndPreGraphicsInit) {
  CommandLineSettings s;
  s.gameFile = "/x/data.win";  // "Debug" applies whatever game file is known
  RunnerOptions o;
  OptionsIni ini = OptionsIni::FromText(
      "[DEFAULT]\nDebug=1\nTrace=1\n[libA]\nPreGraphicsInitFile=a.so\nPreGraphicsInitArg=hello\n"
      "[libB]\nPreGraphicsInitFile=b.so\n");
  Options_ReadIni(&ini, s, o);
  EXPECT_EQ(s.debugOverlayMask, kDebugOverlayMaskDebug);
  EXPECT_TRUE(s.physicsAssertions);
  EXPECT_TRUE(s.trace);
  // Any section with a PreGraphicsInitFile adds one pair, in file order. [DEFAULT] has none and
  // adds nothing; libB has no argument key, so its second half is empty.
  ASSERT_EQ(o.preGraphicsInit.size(), 2u);
  EXPECT_EQ(o.preGraphicsInit[0], (std::pair<std::string, std::string>{"a.so", "hello"}));
  EXPECT_EQ(o.preGraphicsInit[1], (std::pair<std::string, std::string>{"b.so", ""}));
  OptionsIni off = OptionsIni::FromText("[DEFAULT]\nTrace=0\n");
  Options_ReadIni(&off, s, o);
  EXPECT_FALSE(s.trace);
  Options_ReadIni(nullptr, s, o);  // no ini: nothing changes
  EXPECT_FALSE(s.trace);
}

TEST(RunnerLoadGame, ReadsGameOptionsAndDebugSymbols) {
  const std::string dir = TempFolder("rlg_ok");
  const std::string game = dir + "/game.win";
  std::vector<uint8_t> bytes = TinyGameFile();
  // Built from the byte range because the content holds zero bytes; going through a C string would
  // cut the file after "FORM".
  WriteFile(game, std::string(bytes.begin(), bytes.end()));
  WriteFile(dir + "/options.ini", "[Windows]\nSleepMargin=4\n");
  // Tags are followed by little-endian lengths. FORM holds 12 bytes: the INST tag (4), its length
  // (4) and one 4-byte number, the 9 expected as instCount.
  const uint8_t dbg[] = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'I', 'N', 'S', 'T', 4, 0, 0, 0, 9, 0, 0, 0};
  WriteFile(dir + "/game.zrdebug", std::string(reinterpret_cast<const char*>(dbg), sizeof dbg));

  GameData d;
  CommandLineSettings s;
  s.gameFile = game;
  RunnerOptions o;
  RunnerGameFiles files;
  RunnerLoadResult r = RunnerLoadGame(d, s, o, files);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(d.HasImage());
  EXPECT_EQ(d.ImageSize(), 8u);
  EXPECT_EQ(files.gamePath, game);
  EXPECT_EQ(files.gameFolder, dir + "/");
  // The folder already ends in a slash and "/options.ini" brings its own, hence two. POSIX paths
  // treat repeated slashes as one, so the file still opens.
  EXPECT_EQ(files.optionsPath, dir + "//options.ini");
  EXPECT_TRUE(files.hasOptions);
  EXPECT_EQ(s.sleepMargin, 4);
  // The symbol file is looked for beside the game file, under the same base name with the
  // extension replaced.
  EXPECT_EQ(files.debugPath, dir + "/game.zrdebug");
  EXPECT_TRUE(d.DebugSymbols().loaded);
  EXPECT_EQ(d.DebugSymbols().instCount, 9u);
  EXPECT_TRUE(d.PrePass());
}

TEST(RunnerLoadGame, MissingGameFile) {
  ConsoleSettings saved = g_ConsoleSettings;
  // Static, so the listener can reach it without a capture. It keeps its text when the test is
  // repeated in one process, so it is cleared first.
  static std::string heard;
  heard.clear();
  g_ConsoleSettings.logListener = [](const char* line) { heard += line; };
  const std::string dir = TempFolder("rlg_missing");
  GameData d;
  CommandLineSettings s;
  s.gameFile = dir + "/absent.win";
  RunnerOptions o;
  RunnerGameFiles files;
  std::string shown;
  RunnerLoadServices services;
  services.showMessage = [&](const std::string& text) { shown = text; };
  RunnerLoadResult r = RunnerLoadGame(d, s, o, files, services);
  // Restored before the checks. No ASSERT may stand between the saving and this line, since it
  // would return early and leave the listener installed for later tests.
  g_ConsoleSettings = saved;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(shown, "Unable to find game!!: " + dir + "/absent.win");
  // Searched for rather than compared whole, as the log may hold other lines too.
  EXPECT_NE(heard.find("FAILED to load File " + dir + "/absent.win\n"), std::string::npos);
}

// The three blocks share the game data, so the last one also shows that a load can succeed after
// two that stopped without a file.
TEST(RunnerLoadGame, NoGameFileHeadlessOrDialog) {
  GameData d;
  RunnerOptions o;
  RunnerGameFiles files;
  {
    CommandLineSettings s;
    s.headless = true;
    int asked = 0;
    RunnerLoadServices services;
    services.openGameFileDialog = [&]() -> std::optional<std::string> {
      ++asked;
      return std::nullopt;
    };
    RunnerLoadResult r = RunnerLoadGame(d, s, o, files, services);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(asked, 0);  // headless never asks
  }
  {
    CommandLineSettings s;
    RunnerLoadServices services;
    services.openGameFileDialog = [] { return std::optional<std::string>(); };  // cancelled
    EXPECT_EQ(RunnerLoadGame(d, s, o, files, services).exitCode, 1);
  }
  {
    const std::string dir = TempFolder("rlg_dialog");
    std::vector<uint8_t> bytes = TinyGameFile();
    WriteFile(dir + "/chosen.win", std::string(bytes.begin(), bytes.end()));
    CommandLineSettings s;
    RunnerLoadServices services;
    services.openGameFileDialog = [&] { return std::optional<std::string>(dir + "/chosen.win"); };
    RunnerLoadResult r = RunnerLoadGame(d, s, o, files, services);
    EXPECT_TRUE(r.ok);
    // The chosen path is written back into the settings, so later readers of gameFile see it as if
    // it had been given at the start.
    EXPECT_EQ(s.gameFile, dir + "/chosen.win");
  }
}
