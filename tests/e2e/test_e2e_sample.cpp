// End-to-end runs of the program on the sample game: started as a real process,
// headless and on SDL's offscreen video driver, with good and bad game data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Win32/WinMain_Families.h"
#include "tests/e2e/sample/sample_game.h"

namespace fs = std::filesystem;

namespace {

struct ProcessRun {
  // Stays -1 when the shell did not exit normally, so it cannot be mistaken for a result of the
  // program.
  int exitCode = -1;
  std::string output;
};

// Keeps spaces and other special characters from the shell. The text itself must not contain a
// single quote, which would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the program through the shell with the folder as working directory and waits for it. The
// child inherits this process's environment, so the SPD_SAMPLE_ variables have to be set before
// the call.
ProcessRun Start(const std::string& program, const std::vector<std::string>& args, const fs::path& folder) {
  const fs::path log = folder / "run.log";
  // timeout stops a program that hangs after 60 seconds and then returns a nonzero code, so a
  // stuck main loop fails the test instead of blocking the suite.
  std::string cmd = "cd " + Quote(folder.string()) + " && timeout 60 " + Quote(program);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // Both streams go into one file, which keeps their lines together for the order checks. Each
  // start in the same folder overwrites the log of the one before.
  cmd += " > " + Quote(log.string()) + " 2>&1";
  ProcessRun r;
  const int status = std::system(cmd.c_str());
  // The status from std::system is encoded, and WEXITSTATUS has a meaning just when WIFEXITED is
  // true.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  return r;
}

// The lines appear in this order (other lines may come between them).
::testing::AssertionResult InOrder(const std::string& output, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = output.find(line, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order) \"" << line << "\" in:\n" << output;
    // The search continues behind the match, so a line listed twice must occur twice. Matching is
    // by substring: "step 1" would also be found in "step 10".
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// Moves on by one character after each hit, so overlapping occurrences count too.
size_t Count(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// Gives each test an empty folder of its own and a path for the game file. The file is not written
// here, since some tests want it damaged or absent.
class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the test name separates
    // the tests within one process. In a parameterized test the name contains a slash, so this may
    // be a nested folder.
    folder_ = fs::temp_directory_path() /
              ("spd_e2e_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, so that old files cannot
    // influence the run.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    game_ = (folder_ / "game.win").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string game_;
};

TEST_F(SampleGame, HeadlessRunStartsTheFirstRoomAndShutsDownWithoutTheLoop) {
  Sample_WriteGameData(game_);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-headless", "-game", game_}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The markers follow the start-up from script loading to shutdown. The last one, 2 and global 1,
  // agrees with the two scripts and the one global script that the data file contains.
  EXPECT_TRUE(InOrder(r.output, {"Spindrel runner", "Script_Init called with Script_Main_number 0",
                                 "Variable_Global_Init()", "PrepareGame()", "Script_Prepare() ",
                                 "sample: global script ran", "Finished PrepareGame() ", "Run_Start",
                                 "About to startroom", "sample: oCounter create", "sample: rFirst creation code",
                                 "Entering main loop.", "Script_Free called with 2 and global 1"}));
  // No frame runs, and the game is shut down without its end events.
  EXPECT_EQ(Count(r.output, "sample: oCounter step"), 0u);
  // The game end event belongs to oFinisher, whose room is not reached without the loop.
  EXPECT_EQ(Count(r.output, "sample: game end event"), 0u);
}

TEST_F(SampleGame, WindowedRunStepsSwitchesRoomsRestartsAndEnds) {
  Sample_WriteGameData(game_);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The first pass runs up to "restarting", and the same room sequence then repeats up to
  // "ending". The game end event appears after both, so the list names it twice.
  EXPECT_TRUE(InOrder(r.output, {"sample: global script ran", "sample: oCounter create", "sample: rFirst creation code",
                                 "Entering main loop.", "sample: oCounter step 1", "sample: oCounter step 2",
                                 "sample: oFinisher create", "sample: restarting", "sample: game end event",
                                 "sample: oCounter create", "sample: rFirst creation code", "sample: oCounter step 1",
                                 "sample: oCounter step 2", "sample: oFinisher create", "sample: ending",
                                 "###game_end###0", "sample: game end event",
                                 "Unsetting previous scheduler resolution of 1"}));
  // The global script runs once per run, not again on the restart.
  EXPECT_EQ(Count(r.output, "sample: global script ran"), 1u);
  // oCounter leaves at step 2, and its count starts from 0 again after the restart, so 3 is not
  // reached in either pass.
  EXPECT_EQ(Count(r.output, "sample: oCounter step 3"), 0u);
}

// The rooms and objects come from the data file: three rooms in the header's
// order, every object a child of oBase whose Room Start event they inherit,
// and the persistent oMarker going along from room to room.
TEST_F(SampleGame, RoomsAndObjectsFromTheDataFileWithInheritanceAndAPersistentInstance) {
  Sample_WriteGameData(game_);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // On entering rMiddle and rSecond the room's own object reports before oMarker, which was
  // carried over. In rFirst oMarker is placed first and reports first.
  EXPECT_TRUE(InOrder(r.output, {"sample: oMarker create (persistent)", "sample: oCounter create",
                                 "sample: rFirst creation code", "sample: room start of oMarker in room 0",
                                 "sample: room start of oCounter in room 0", "sample: oCounter step 2",
                                 "sample: rMiddle creation code", "sample: room start of oHop in room 1",
                                 "sample: room start of oMarker in room 1",
                                 "sample: oHop sees 2 instances of oBase and goes on", "sample: oFinisher create",
                                 "sample: room start of oFinisher in room 2", "sample: room start of oMarker in room 2",
                                 "sample: restarting", "sample: oMarker create (persistent)", "sample: ending"}));
  // One persistent marker per game: made again only by the restart.
  EXPECT_EQ(Count(r.output, "sample: oMarker create (persistent)"), 2u);
  // Three rooms in each of two passes, before and after the restart, give six room starts.
  EXPECT_EQ(Count(r.output, "sample: room start of oMarker"), 6u);
}

TEST_F(SampleGame, ExitGameRunsAfterTheFirstEndsThenTheProgramEnds) {
  Sample_WriteGameData(game_);
  const std::string second = (folder_ / "second.win").string();
  // The second file is identical, so its run can be recognised just by the whole sequence
  // appearing once more, including a restart of its own.
  Sample_WriteGameData(second);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_, "-exit", second}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"sample: global script ran", "sample: ending", "###game_end###0",
                                 "Script_Free called with 2 and global 1", "sample: global script ran",
                                 "sample: oCounter create", "sample: oCounter step 2", "sample: restarting",
                                 "sample: ending", "###game_end###0", "sample: game end event",
                                 "Script_Free called with 2 and global 1"}));
  // The exit game is forgotten once used: the program ends after the second game.
  EXPECT_EQ(Count(r.output, "sample: global script ran"), 2u);
}

TEST_F(SampleGame, DataWinBesideTheProgramIsTheGame) {
  const fs::path program = folder_ / "Spindrel";
  // Copied so that the program has a folder of its own in which data.win can be placed; the
  // runner's build folder stays untouched.
  fs::copy_file(SPD_SAMPLE_RUNNER_PATH, program);
  Sample_WriteGameData((folder_ / "data.win").string());
  const ProcessRun r = Start(program.string(), {"-headless"}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"sample: global script ran", "sample: oCounter create"}));
}

TEST_F(SampleGame, AtPathsAreUnpackedInTheProgramFolderOnly) {
  const fs::path programFolder = folder_ / "bin";
  // The working directory is kept apart from the program's folder, because the test has to show
  // which of the two is searched for names with an @ sign.
  const fs::path work = folder_ / "work";
  fs::create_directories(programFolder);
  fs::create_directories(work);
  fs::copy_file(SPD_SAMPLE_RUNNER_PATH, programFolder / "Spindrel");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the program starts.
  std::ofstream(programFolder / "assets@intro.txt") << "x";
  std::ofstream(work / "keep@me.txt") << "y";
  Sample_WriteGameData(game_);
  const ProcessRun r = Start((programFolder / "Spindrel").string(), {"-headless", "-game", game_}, work);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(programFolder / "assets" / "intro.txt"));
  EXPECT_TRUE(fs::exists(work / "keep@me.txt"));
  // The same kind of name in the working directory must not have been split into a folder.
  EXPECT_FALSE(fs::exists(work / "keep"));
}

// One way to spoil the start: a function that prepares the file and the message the program must
// then print.
struct BadStart {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Writes the game data into the path (or nothing).
  void (*make)(const std::string& path);
  // Searched as a part of the output, so the fixed portion of the message is enough.
  const char* expected;
};

void Truncated(const std::string& path) {
  Sample_WriteGameData(path);
  // Half of a valid file still has its beginning, so it is recognised as game data and fails on
  // the size instead.
  fs::resize_file(path, fs::file_size(path) / 2);
}
// Leaves the folder without a game file, while the command line still names one.
void Missing(const std::string&) {}
// The file is otherwise complete; the single name without a built-in behind it must stop the
// start.
void UnknownFunction(const std::string& path) { Sample_WriteGameData(path, "no_such_function"); }
// Five bytes of text with no game data structure at all.
void NotAGameFile(const std::string& path) { std::ofstream(path) << "hello"; }

class SampleGameBadStart : public SampleGame, public ::testing::WithParamInterface<BadStart> {};

TEST_P(SampleGameBadStart, ExitsNonZeroWithTheRunnersError) {
  GetParam().make(game_);
  // The failure has to look the same with and without a window. The file is made once and used by
  // both runs, which therefore must not repair or remove it.
  for (const char* mode : {"-headless", "-inawindow"}) {
    const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {mode, "-game", game_}, folder_);
    EXPECT_NE(r.exitCode, 0) << mode << "\n" << r.output;
    EXPECT_NE(r.output.find(GetParam().expected), std::string::npos) << mode << "\n" << r.output;
    // The program has to give up before any game code runs, not merely end with an error later.
    EXPECT_EQ(r.output.find("sample: global script ran"), std::string::npos) << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleGameBadStart,
    ::testing::Values(BadStart{"Truncated", Truncated, "Error attempting to load wad file with unexpected size"},
                      BadStart{"Missing", Missing, "Unable to find game!!"},
                      BadStart{"NotAGameFile", NotAGameFile, "Failed to load the game"},
                      BadStart{"UnknownFunction", UnknownFunction, "Unable to find function no_such_function"}),
    [](const ::testing::TestParamInfo<BadStart>& info) { return std::string(info.param.name); });

TEST_F(SampleGame, GraphicsThatCannotStartEndTheProgramBeforeTheGameLoads) {
  Sample_WriteGameData(game_);
  ::setenv("SPD_SAMPLE_NO_GRAPHICS", "1", 1);
  // The variable is set just around this call. Removing it directly afterwards keeps it from
  // reaching programs started by later tests in the same process.
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_}, folder_);
  ::unsetenv("SPD_SAMPLE_NO_GRAPHICS");
  // Checked as nonzero and not as a particular code, because the message below identifies the
  // failure.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("Unable to start graphics: no device for this test"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("sample: global script ran"), std::string::npos) << r.output;
}

TEST_F(SampleGame, ScriptErrorInAnEventEndsTheProgramWithTheReport) {
  Sample_WriteGameData(game_);
  ::setenv("SPD_SAMPLE_SCRIPT_ERROR", "1", 1);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_}, folder_);
  ::unsetenv("SPD_SAMPLE_SCRIPT_ERROR");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"sample: oFinisher create", "sample: the finisher broke"}));
  // The restart belongs to oFinisher's Step event, so its absence shows that the game stopped at
  // the Create event.
  EXPECT_EQ(r.output.find("sample: restarting"), std::string::npos) << r.output;
}

TEST_F(SampleGame, EventsUseBuiltinVariablesAndBuiltinsOfTheFamilies) {
  Sample_WriteGameData(game_);
  // Headless is enough, since oCounter's Create event runs before the main loop would begin.
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-headless", "-game", game_}, folder_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Traced from the event: position 16 and 32 in room 0, five letters in "hello", three array
  // elements, the 7 stored under "k", the 64 bytes requested and a file that does not exist.
  EXPECT_TRUE(InOrder(r.output, {"sample: oCounter create", "sample: x 16 y 32 room 0",
                                 "sample: string_length 5 array_length 3 ds_map_find_value 7 buffer_get_size 64 "
                                 "file_exists 0"}));
}

// --- the built-in table after start-up ----------------------------------------------------

// The lines "sample: family <family> <name> <id>" of a run that reports them.
struct FamilyIds {
  // Kept in full so that each failing check can print the run it is based on.
  std::string output;
  std::vector<int> ids;  // by position in kWinMainFamilies
};

const FamilyIds& RunReportingFamilies() {
  // A static local runs the program once per test process, and the tests below share that result.
  // Starting it for each family would repeat an identical run.
  static const FamilyIds result = [] {
    FamilyIds f;
    const fs::path folder = fs::temp_directory_path() / ("spd_e2e_families_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string game = (folder / "game.win").string();
    Sample_WriteGameData(game);
    ::setenv("SPD_SAMPLE_REPORT_FAMILIES", "1", 1);
    const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-headless", "-game", game}, folder);
    ::unsetenv("SPD_SAMPLE_REPORT_FAMILIES");
    // Can be removed at once, because Start has already read the log into memory.
    fs::remove_all(folder);
    f.output = r.output;
    for (int32_t i = 0; i < kWinMainFamilyCount; ++i) {
      // The closing space belongs to the prefix: it stops a name from matching a longer one that
      // begins the same way.
      const std::string prefix = std::string("sample: family ") + kWinMainFamilies[i].family + " " +
                                 kWinMainFamilies[i].sampleName + " ";
      const size_t at = r.output.find(prefix);
      // -2 marks a family whose line is missing, while -1 comes from the program when the lookup
      // gave no id. Both fail the check for 0 or more. atoi stops at the end of the line.
      f.ids.push_back(at == std::string::npos ? -2 : std::atoi(r.output.c_str() + at + prefix.size()));
    }
    return f;
  }();
  return result;
}

class StartupFamilies : public ::testing::TestWithParam<int32_t> {};

// Each family is compared with its direct neighbour; when every instance passes, the whole list is
// in rising order.
TEST_P(StartupFamilies, EachFamilyIsRegisteredAfterTheOnesBeforeIt) {
  const int32_t i = GetParam();
  const FamilyIds& f = RunReportingFamilies();
  // Stops here on a wrong length, because the indexing below relies on one id per family.
  ASSERT_EQ(f.ids.size(), static_cast<size_t>(kWinMainFamilyCount)) << f.output;
  const WinMainFamily& family = kWinMainFamilies[i];
  EXPECT_GE(f.ids[static_cast<size_t>(i)], 0) << family.family << " " << family.sampleName << "\n" << f.output;
  // Built-ins only: no script or extension shadows the name.
  EXPECT_LT(f.ids[static_cast<size_t>(i)], 100000) << family.sampleName;
  // The first family has nothing before it to compare with.
  if (i > 0) {
    EXPECT_GT(f.ids[static_cast<size_t>(i)], f.ids[static_cast<size_t>(i - 1)])
        << family.sampleName << " after " << kWinMainFamilies[i - 1].sampleName;
  }
}

TEST(StartupRegistry, EveryBuiltinNameIsRegisteredOnce) {
  const FamilyIds& f = RunReportingFamilies();
  // The program does the counting and prints the total. A run that broke off before its report
  // lacks this line and fails as well.
  EXPECT_NE(f.output.find("sample: built-ins registered twice: 0"), std::string::npos) << f.output;
}

TEST(StartupRegistry, TheSpecialsComeFirst) {
  const FamilyIds& f = RunReportingFamilies();
  ASSERT_FALSE(f.ids.empty());
  // "@@NewKVLObject@@" is index 0; the run-control family follows the specials.
  EXPECT_STREQ(kWinMainFamilies[0].sampleName, "@@NewKVLObject@@");
  // Compared exactly and not just as the lowest id, since an entry slipped in front would shift
  // every index after it.
  EXPECT_EQ(f.ids[0], 0) << f.output;
}

// Compiled game code and saved data name built-ins by index, and the indices are
// the order of registration: the whole function and variable tables of a started
// program, entry by entry, stay those of tests/e2e/builtin_tables.txt (a new
// built-in goes after the last of its table, and the list gains its line).
TEST(StartupRegistry, EveryBuiltinKeepsItsIndex) {
  // This test has no fixture, so it makes and removes its own folder.
  const fs::path folder = fs::temp_directory_path() / ("spd_e2e_tables_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string game = (folder / "game.win").string();
  const std::string tables = (folder / "tables.txt").string();
  Sample_WriteGameData(game);
  ::setenv("SPD_SAMPLE_REPORT_TABLES", tables.c_str(), 1);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-headless", "-game", game}, folder);
  ::unsetenv("SPD_SAMPLE_REPORT_TABLES");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Reads a file into lines. A file that cannot be opened gives an empty list instead of an error.
  auto lines = [](const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> got = lines(tables);
  const std::vector<std::string> want = lines(SPD_BUILTIN_TABLES_PATH);
  // Without this check a wrong path to the expected tables could meet an empty result and pass.
  ASSERT_FALSE(want.empty());
  // Ends at the first difference or at the end of the shorter list. It equals both sizes just when
  // the lists agree completely, so an extra line at the end is noticed too.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  EXPECT_TRUE(i == got.size() && i == want.size())
      << "first difference at line " << i + 1 << ": got \"" << (i < got.size() ? got[i] : "(end)") << "\", want \""
      << (i < want.size() ? want[i] : "(end)") << "\" (the run's tables: " << tables << ")";
  // On a mismatch the folder stays, because the failure message points to the table file in it.
  if (i == got.size() && i == want.size()) fs::remove_all(folder);
}

// Range leaves out its upper bound, so the parameters are exactly the positions 0 to the family
// count minus 1.
INSTANTIATE_TEST_SUITE_P(Families, StartupFamilies, ::testing::Range(0, static_cast<int>(kWinMainFamilyCount)),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           std::string name = std::string(kWinMainFamilies[info.param].family) + "_" +
                                              kWinMainFamilies[info.param].sampleName;
                           // Test names may hold letters, digits and underscores, so
                           // "@@NewKVLObject@@" becomes "__NewKVLObject__". The cast is needed
                           // because isalnum is undefined for negative character values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- script errors raised in events ---------------------------------------------------------

struct ScriptErrorCase {
  const char* name;
  // Selects the place in the sample that raises the error; the value must be one that ErrorCase's
  // callers compare with.
  const char* error;  // SPD_SAMPLE_SCRIPT_ERROR
  std::vector<std::string> lines;  // in this order in the output
  // Shows that the game really stopped where the error was raised and did not carry on after the
  // report.
  const char* absent;              // a line the run never reaches
};

class SampleGameScriptError : public SampleGame, public ::testing::WithParamInterface<ScriptErrorCase> {};

TEST_P(SampleGameScriptError, EndsWithTheExceptionReportAndExitCodeOne) {
  const ScriptErrorCase& c = GetParam();
  Sample_WriteGameData(game_);
  ::setenv("SPD_SAMPLE_SCRIPT_ERROR", c.error, 1);
  const ProcessRun r = Start(SPD_SAMPLE_RUNNER_PATH, {"-game", game_}, folder_);
  ::unsetenv("SPD_SAMPLE_SCRIPT_ERROR");
  // In the GameHandler case this 1 is the number the sample's handler returns; in the others it
  // comes with the error report.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(InOrder(r.output, c.lines));
  EXPECT_EQ(r.output.find(c.absent), std::string::npos) << r.output;
}

// The row of signs that frames an error report. It is listed before and after the message, and
// InOrder then demands two separate rows.
const std::string kRow(92, '#');

// The first three cases raise the error in an object's creation, in a step and in room creation
// code, and each report must name that place. In the fourth the game's own handler takes over, so
// its line is expected and the error text itself must not appear.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleGameScriptError,
    ::testing::Values(
        ScriptErrorCase{"CreateEvent", "create",
                        {"sample: oFinisher create", kRow, "ERROR in action number 1\nof Create Event for object oFinisher:",
                         "sample: the finisher broke", kRow},
                        "sample: restarting"},
        ScriptErrorCase{"StepEvent", "step",
                        {"sample: oCounter step 1", kRow, "Step Event0 for object oCounter:",
                         "sample: the counter broke", kRow},
                        "sample: oCounter step 2"},
        ScriptErrorCase{"RoomCreationCode", "room",
                        {"sample: rFirst creation code", kRow, "FATAL ERROR in Room Creation Code for room rFirst",
                         "sample: the first room broke", kRow},
                        "Entering main loop."},
        ScriptErrorCase{"GameHandler", "handler",
                        {"sample: oFinisher create", "sample: the handler caught a ", "ZRKVLException"},
                        "sample: the finisher broke"}),
    [](const ::testing::TestParamInfo<ScriptErrorCase>& info) { return std::string(info.param.name); });

TEST(Program, WithoutDataWinStopsWithAClearMessage) {
  const fs::path folder = fs::temp_directory_path() / ("spd_e2e_nogame_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Starts the program itself and not the sample runner, from an empty folder and without -game,
  // so there is no game it could load.
  const ProcessRun r = Start(SPD_PROGRAM_PATH, {"-headless"}, folder);
  // The output has already been read into r, so the checks below do not need the folder.
  fs::remove_all(folder);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(InOrder(r.output, {"Spindrel runner", "No game to run: there is no data.win beside the program"}))
      << r.output;
}

}  // namespace
