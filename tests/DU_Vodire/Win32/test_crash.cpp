// Crash reports: the report file (name, signal, address, script call stack),
// the handler in a forked child (death tests), the choice of folder and the
// run-time-check hook.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/CrashHandler.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "tests/common/test_files.h"

namespace {

// Checks crash reports written to a temporary folder that each fixture test makes and removes.
// Some tests call the report writer directly and read the file and the printed text; others let a
// forked child crash with the handlers installed, after which the parent checks the exit code and
// the file left behind. The handlers, the dump folder, the script call stack and the current
// interpreter context are process-wide, so the tests install and undo them in a fixed order.
std::string NewTempFolder() {
  char pattern[] = "/tmp/spd_crash_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "/tmp";
}

// Returns bare names, not paths, in whatever order the folder gives them, so callers must add the
// folder and cannot tell which report came first. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> DumpFiles(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The size test comes first because size() - 4 would wrap round for shorter names. It also
      // leaves out a file named just ".dmp".
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

using test_common::ReadFile;

// Only reports are deleted here, and rmdir works only on an empty folder. A test that makes
// another file or a subfolder must remove it itself.
void RemoveFolder(const std::string& folder) {
  for (const std::string& f : DumpFiles(folder)) unlink((folder + "/" + f).c_str());
  rmdir(folder.c_str());
}

// The name is 36 characters of UUID plus ".dmp", 40 in all, with lowercase hex digits only. The
// digit at index 14 is the UUID version, here 4, the random kind.
bool IsUuidName(const std::string& name) {
  if (name.size() != 40) return false;
  for (size_t i = 0; i < 36; ++i) {
    const char c = name[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return name[14] == '4' && name.substr(36) == ".dmp";
}

struct CrashTest : ::testing::Test {
  // Death tests fork without re-running the program ("fast" style), so that
  // the child writes into the folder this fixture made.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    folder = NewTempFolder();
  }
  void TearDown() override {
    // The handlers go first, so that none is left pointing at a folder that no longer exists. This
    // runs even when an ASSERT has ended the test early.
    Crash_Uninstall();
    RemoveFolder(folder);
  }
  std::string folder;
};

TEST_F(CrashTest, ReportFileNamesTheSignalTheAddressAndTheScriptStack) {
  ASSERT_TRUE(Crash_InstallWith(true, false, folder.c_str()));
  // Each frame is on the script stack for as long as its object lives. The report lists the
  // innermost first, and adds a line number only for the frame that was given one.
  ScopedStackTraceFrame outer("kvl_Script_outer");
  ScopedStackTraceFrame inner("kvl_Script_inner", 7);
  char path[4200] = {};
  testing::internal::CaptureStdout();
  // The writer is called as a plain function, with no signal raised, so the test goes on and can
  // compare the returned path with the file found.
  ASSERT_TRUE(CreateMiniDump(SIGSEGV, 1, reinterpret_cast<void*>(0x10), path, sizeof path));
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::vector<std::string> files = DumpFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(IsUuidName(files[0])) << files[0];
  EXPECT_EQ(std::string(path), folder + "/" + files[0]);
  const std::string report = ReadFile(path);
  EXPECT_NE(report.find("signal: 11 (SIGSEGV)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("address: 0x10\n"), std::string::npos) << report;
  EXPECT_NE(report.find("dump: small\n"), std::string::npos) << report;
  EXPECT_NE(report.find("script call stack:\nkvl_Script_inner (line 7)\nkvl_Script_outer\n"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("failing function"), std::string::npos) << "no interpreter run";
  // The code the interpreter runs is named as the failing function.
  VMContext run;
  run.name = "kvl_Script_interpreted";
  g_VMCurrentContext = &run;
  char second[4200] = {};
  ASSERT_TRUE(CreateMiniDump(SIGSEGV, 1, nullptr, second, sizeof second));
  // The context is a local of this test, so the global pointer must be cleared before it goes out
  // of scope.
  g_VMCurrentContext = nullptr;
  EXPECT_NE(ReadFile(second).find("failing function: kvl_Script_interpreted\n"), std::string::npos);
  // The capture ended before the second report, so this text belongs to the first one. It prints
  // the UUID without its ending, hence the first 36 characters.
  EXPECT_NE(printed.find("CreateMiniDump called...\nminidump - " + files[0].substr(0, 36) + "\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Minidump created.\nMinidump filepath is " + std::string(path) + ".\n"), std::string::npos)
      << printed;
}

TEST_F(CrashTest, EachReportGetsANewFileAndAFullDumpSaysSo) {
  // The folder is given with a slash at its end here, which must still lead to the same place. The
  // second flag asks for the full dump.
  ASSERT_TRUE(Crash_InstallWith(true, true, (folder + "/").c_str()));
  testing::internal::CaptureStdout();
  // A null buffer of size 0 means that the caller does not want the path back.
  ASSERT_TRUE(CreateMiniDump(SIGFPE, 0, nullptr, nullptr, 0));
  ASSERT_TRUE(CreateMiniDump(SIGFPE, 0, nullptr, nullptr, 0));
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> files = DumpFiles(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  EXPECT_NE(ReadFile(folder + "/" + files[0]).find("dump: full\n"), std::string::npos);
}

TEST_F(CrashTest, AFolderThatCannotBeWrittenIsReportedAndIgnored) {
  // A plain file used as a parent folder makes creation fail for any user, root included, which
  // removing write permission would not. Installing still succeeds; the failure shows up only when
  // a report is written.
  const std::string file = folder + "/plain";
  std::ofstream(file) << "x";
  ASSERT_TRUE(Crash_InstallWith(true, false, (file + "/sub").c_str()));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CreateMiniDump(SIGSEGV, 0, nullptr, nullptr, 0));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("CreateFile " + file + "/sub/"), std::string::npos) << printed;
  EXPECT_NE(printed.find("failed. Error: "), std::string::npos) << printed;
  // The fixture removes only reports, so this file would keep the folder from being deleted.
  unlink(file.c_str());
}

TEST_F(CrashTest, HandlersAreInstalledOnlyWhenCrashDumpsAreAskedFor) {
  CommandLineSettings settings;
  settings.crashHandling = false;
  EXPECT_FALSE(Crash_Install(settings, folder.c_str()));
  EXPECT_FALSE(Crash_Installed());
  settings.crashHandling = true;
  EXPECT_TRUE(Crash_Install(settings, folder.c_str()));
  EXPECT_TRUE(Crash_Installed());
  EXPECT_EQ(std::string(Crash_DumpFolder()), folder);
  // "-minidumpdir" wins over the save area; backslashes become slashes.
  settings.minidumpDir = folder + "\\dumps";
  // Installing again without uninstalling is allowed and replaces the folder. The save area given
  // here does not exist, so success also shows that it was not needed, and the stat below shows
  // that the chosen folder was created.
  EXPECT_TRUE(Crash_Install(settings, "/nonexistent/save"));
  EXPECT_EQ(std::string(Crash_DumpFolder()), folder + "/dumps");
  struct stat st = {};
  EXPECT_EQ(stat((folder + "/dumps").c_str(), &st), 0);
  rmdir((folder + "/dumps").c_str());
}

// The child raises the signal (or faults); the parent checks the exit code and the report.
void CrashChild(const std::string& folder, int signal) {
  // Runs in the forked child only, so neither the handlers nor the two frames below reach the
  // parent. A signal of 0 stands for a real invalid write; other values are raised.
  Crash_InstallWith(true, false, folder.c_str());
  static ScopedStackTraceFrame outer("kvl_Script_main");
  static ScopedStackTraceFrame inner("kvl_Object_obj_enemy_Step_0", 12);
  if (signal == 0) {
    // Read back through a volatile so the compiler does not reason about the address.
    volatile int* volatile p = reinterpret_cast<volatile int*>(0x10);
    *p = 1;
  } else {
    raise(signal);
  }
}

TEST_F(CrashTest, SignalsEndTheProcessWithAReport) {
  // The numbers in the texts are those Linux uses on common processors; SIGBUS, for one, has
  // another number on some other systems.
  const struct {
    int signal;
    const char* text;
  } cases[] = {
      {SIGBUS, "signal: 7 (SIGBUS)"},
      {SIGFPE, "signal: 8 (SIGFPE)"},
      {SIGILL, "signal: 4 (SIGILL)"},
      {SIGABRT, "signal: 6 (SIGABRT)"},
      {SIGSEGV, "signal: 11 (SIGSEGV)"},
  };
  for (const auto& c : cases) {
    // The child must leave by a normal exit with code 1; ending by the signal itself would not
    // match. The empty pattern accepts any error output.
    EXPECT_EXIT(CrashChild(folder, c.signal), ::testing::ExitedWithCode(1), "") << c.text;
    const std::vector<std::string> files = DumpFiles(folder);
    ASSERT_EQ(files.size(), 1u) << c.text;
    const std::string report = ReadFile(folder + "/" + files[0]);
    EXPECT_NE(report.find(c.text), std::string::npos) << report;
    EXPECT_NE(report.find("kvl_Object_obj_enemy_Step_0 (line 12)\nkvl_Script_main\n"), std::string::npos) << report;
    // Removed at once so that the next signal again finds exactly one file.
    unlink((folder + "/" + files[0]).c_str());
  }
}

#if !defined(SPD_SANITIZER)
// A real invalid write (the sanitizers take such faults themselves).
TEST_F(CrashTest, AFaultReportsItsAddress) {
  // Unlike a raised signal, a real fault carries the address that was touched, and the report must
  // show the same 0x10 the child wrote to.
  EXPECT_EXIT(CrashChild(folder, 0), ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> files = DumpFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  const std::string report = ReadFile(folder + "/" + files[0]);
  EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << report;
  EXPECT_NE(report.find("address: 0x10\n"), std::string::npos) << report;
}
#endif

TEST(CrashRunTimeCheck, PrintsAndExitsWithOne) {
  // This test does not use the fixture, so it has to choose the fork style itself.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        // Standard output goes to standard error so that the death test can read it.
        dup2(2, 1);
        Crash_RunTimeCheckFailed(3, "file.cpp", 42, "module");
      },
      ::testing::ExitedWithCode(1), "Error type 3 at file.cpp line 42 in module");
}

}  // namespace
