// The save area and the file sandbox: name resolution as a table of (name, current
// directory, grants) -> resolved path or refusal, then the same rules on a real file
// system (links, directories, long names, atomic writes, deletion).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/Path.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/common/recording_console.h"

using files_test::ConsoleCapture;
using files_test::Exists;
using files_test::ReadFile;
using files_test::SandboxFixture;
using files_test::WriteFile;

// ---------------------------------------------------------------------------------
// Path arithmetic

TEST(SandboxPath, FullPathsAreLexical) {
  struct Case {
    const char* base;
    const char* name;
    const char* full;
  } cases[] = {
      {"/a/b", "c.txt", "/a/b/c.txt"},
      {"/a/b", "../c", "/a/c"},
      {"/a/b", "../../../../c", "/c"},
      {"/a/b", "./x/./y//z", "/a/b/x/y/z"},
      {"/a/b", "/abs/olute", "/abs/olute"},
      {"/a/b", "", "/a/b"},
      {"/a/b", "x/..", "/a/b"},
      {"/", "..", "/"},
      {"/a/b/", "c/", "/a/b/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Full(c.base, c.name), c.full) << c.base << " + " << c.name;
  EXPECT_EQ(Path_Normalise("..\\..\\x"), "../../x");
}

TEST(SandboxPath, InsideComparesWholeComponents) {
  EXPECT_TRUE(Path_IsInside("/x/Game", "/x/Game"));
  EXPECT_TRUE(Path_IsInside("/x/Game/a", "/x/Game/"));
  EXPECT_FALSE(Path_IsInside("/x/GameEvil", "/x/Game"));
  EXPECT_FALSE(Path_IsInside("/x/GameEvil/a", "/x/Game"));
  EXPECT_FALSE(Path_IsInside("/x", "/x/Game"));
  EXPECT_TRUE(Path_IsInside("/anything", "/"));
  EXPECT_FALSE(Path_IsInside("/x/Game", ""));
  EXPECT_EQ(Path_RestAfter("/x/Game/a/b", "/x/Game"), "a/b");
  EXPECT_EQ(Path_RestAfter("/etc/passwd", "/"), "etc/passwd");
  EXPECT_EQ(Path_RestAfter("/x/Game", "/x/Game/"), "");
}

// ---------------------------------------------------------------------------------
// Resolution tables (no file system: the areas need not exist)

namespace {

const char* kSave = "/home/u/.local/share/Game";
const char* kBundle = "/opt/game";

struct Grant {
  const char* path;
  bool directory;
};

struct ResolveCase {
  const char* name;
  const char* cwd;
  std::vector<Grant> grants;
  const char* expected;  // null: refused
};

class GrantLists {
 public:
  explicit GrantLists(const std::vector<Grant>& grants) {
    for (const Grant& g : grants) {
      LoadSave_AddPermittedPath(&m_read, g.path, g.directory);
      LoadSave_AddPermittedPath(&m_write, g.path, g.directory);
    }
  }
  ~GrantLists() {
    Free(m_read);
    Free(m_write);
  }
  PermittedPath* m_read = nullptr;
  PermittedPath* m_write = nullptr;

 private:
  static void Free(PermittedPath* p) {
    while (p != nullptr) {
      PermittedPath* n = p->next;
      MemoryManager::Free(p->path);
      delete p;
      p = n;
    }
  }
};

SandboxView View(const char* cwd, const GrantLists& g, bool sandboxOn = true) {
  SandboxView v;
  v.currentDir = cwd;
  v.saveDir = kSave;
  v.bundleDir = kBundle;
  v.workingDir = kBundle;
  v.sandboxOn = sandboxOn;
  v.readList = g.m_read;
  v.writeList = g.m_write;
  return v;
}

std::string S(const std::string& rest) { return std::string(kSave) + "/" + rest; }

}  // namespace

TEST(SandboxResolve, SaveTable) {
  const std::string longName(3000, 'a');
  const std::string longComponent = std::string(300, 'b') + ".txt";
  // Components of 100 bytes whose resolved path passes 2047 bytes.
  std::string nearLimit;
  while (nearLimit.size() + std::string(kSave).size() < 2100) nearLimit += std::string(99, 'c') + "/";
  nearLimit += "f";
  std::vector<ResolveCase> cases = {
      // Relative names land in the save area, wherever the program was started.
      {"scores.txt", kBundle, {}, nullptr},
      {"scores.txt", "/var/tmp", {}, nullptr},
      {"dir/sub/slot.sav", "/", {}, nullptr},
      // Climbing out of the save area is refused.
      {"../../etc/passwd", kBundle, {}, nullptr},
      {"..\\..\\x", kBundle, {}, nullptr},
      {"../../../../../../etc/passwd", "/var/tmp", {}, nullptr},
      // Absolute names outside every area are refused.
      {"/etc/passwd", kBundle, {}, nullptr},
      {"\\etc\\passwd", kBundle, {}, nullptr},
      // An absolute name inside the program's folder is moved into the save area.
      {"/opt/game/data/x.sav", kBundle, {}, nullptr},
      // Sibling folders that share a prefix are not inside.
      {"/home/u/.local/share/GameEvil/x", "/var/tmp", {}, nullptr},
      {"/home/u/.local/share/GameEvil/x", "/var/tmp", {{"/home/u/.local/share/Game", true}}, nullptr},
      // Grants: exactly the granted file, or below a granted folder; case matters.
      {"/tmp/chosen.txt", kBundle, {{"/tmp/chosen.txt", false}}, "/tmp/chosen.txt"},
      {"/tmp/Chosen.txt", kBundle, {{"/tmp/chosen.txt", false}}, nullptr},
      {"/tmp/chosen.txt.bak", kBundle, {{"/tmp/chosen.txt", false}}, nullptr},
      {"/media/usb/a/b.sav", kBundle, {{"/media/usb", true}}, "/media/usb/a/b.sav"},
      {"/media/usbx/a", kBundle, {{"/media/usb", true}}, nullptr},
      {"\\media\\usb\\c.sav", kBundle, {{"/media/usb/", true}}, "/media/usb/c.sav"},
      // Names over the length limits are refused, never cut.
      {longName.c_str(), kBundle, {}, nullptr},
      {longComponent.c_str(), kBundle, {}, nullptr},
      {nearLimit.c_str(), kBundle, {}, nullptr},
      {"", kBundle, {}, nullptr},
  };
  // Expected results of the cases that resolve into the save area.
  const std::string scores = S("scores.txt"), slot = S("dir/sub/slot.sav"), moved = S("data/x.sav");
  cases[0].expected = scores.c_str();
  cases[1].expected = scores.c_str();
  cases[2].expected = slot.c_str();
  cases[8].expected = moved.c_str();
  for (const ResolveCase& c : cases) {
    GrantLists g(c.grants);
    SandboxResult r = Sandbox_ResolveSave(View(c.cwd, g), c.name);
    std::string label = std::string("name '") + std::string(c.name).substr(0, 60) + "' cwd " + c.cwd;
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.refused) << label << " gave " << r.path;
      EXPECT_EQ(r.path, "") << label;
    } else {
      EXPECT_FALSE(r.refused) << label;
      EXPECT_EQ(r.path, c.expected) << label;
    }
  }
}

// A current directory of $HOME or "/" contains the save area: names already inside
// it stay as they are (no nesting, no lost letters), and everything else is confined.
TEST(SandboxResolve, CurrentDirectoryHomeOrRoot) {
  GrantLists none({});
  for (const char* cwd : {"/home/u", "/", "/home/u/.local/share", kSave}) {
    std::string label = std::string("cwd ") + cwd;
    EXPECT_EQ(Sandbox_ResolveSave(View(cwd, none), "slot.sav").path, S("slot.sav")) << label;
    EXPECT_EQ(Sandbox_ResolveSave(View(cwd, none), S("slot.sav").c_str()).path, S("slot.sav")) << label;
    EXPECT_EQ(Sandbox_ResolveSave(View(cwd, none), S("a/b.sav").c_str()).path, S("a/b.sav")) << label;
    EXPECT_EQ(Sandbox_ResolveSave(View(cwd, none), kSave).path, kSave) << label;
  }
  // Names inside the current directory are moved into the save area, whole.
  EXPECT_EQ(Sandbox_ResolveSave(View("/", none), "/etc/passwd").path, S("etc/passwd"));
  EXPECT_EQ(Sandbox_ResolveSave(View("/home/u", none), "/home/u/notes.txt").path, S("notes.txt"));
  // The working directory (the program's folder) wins over a current directory above it.
  EXPECT_EQ(Sandbox_ResolveSave(View("/", none), "/opt/game/x.ini").path, S("x.ini"));
  // Bundle reads from "/" or $HOME stay inside the bundle or the save area.
  EXPECT_EQ(Sandbox_ResolveBundle(View("/", none), "/etc/passwd").path, "/opt/game/etc/passwd");
  EXPECT_EQ(Sandbox_ResolveBundle(View("/", none), S("slot.sav").c_str()).path, S("slot.sav"));
  EXPECT_EQ(Sandbox_ResolveBundle(View("/home/u", none), S("slot.sav").c_str()).path, S("slot.sav"));
  EXPECT_EQ(Sandbox_ResolveBundle(View("/", none), "/opt/game/data.win").path, "/opt/game/data.win");
}

TEST(SandboxResolve, BundleTable) {
  std::vector<ResolveCase> cases = {
      {"data.txt", kBundle, {}, "/opt/game/data.txt"},
      {"data.txt", "/var/tmp", {}, "/opt/game/data.txt"},
      {"sub\\data.txt", "/var/tmp", {}, "/opt/game/sub/data.txt"},
      {"/opt/game/a.png", "/var/tmp", {}, "/opt/game/a.png"},
      // Started from a folder inside the program's folder: a relative name is
      // still the program's file; an absolute one stays where it points.
      {"data.txt", "/opt/game/sub", {}, "/opt/game/data.txt"},
      {"sub/data.txt", "/opt/game/sub", {}, "/opt/game/sub/data.txt"},
      {"/opt/game/sub/a.png", "/opt/game/sub", {}, "/opt/game/sub/a.png"},
      {"../../etc/passwd", "/opt/game/sub", {}, nullptr},
      {"/etc/passwd", kBundle, {}, nullptr},
      {"../../etc/passwd", kBundle, {}, nullptr},
      {"..\\..\\etc\\passwd", kBundle, {}, nullptr},
      {"/opt/gameEvil/x", kBundle, {}, nullptr},
      {"/tmp/open.txt", kBundle, {{"/tmp/open.txt", false}}, "/tmp/open.txt"},
      {"/tmp/OPEN.txt", kBundle, {{"/tmp/open.txt", false}}, nullptr},
      {"/home/u/.local/share/Game/x", kBundle, {}, "/home/u/.local/share/Game/x"},
      {"", kBundle, {}, nullptr},
  };
  for (const ResolveCase& c : cases) {
    GrantLists g(c.grants);
    SandboxResult r = Sandbox_ResolveBundle(View(c.cwd, g), c.name);
    std::string label = std::string("name '") + c.name + "' cwd " + c.cwd;
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.refused) << label << " gave " << r.path;
    } else {
      EXPECT_EQ(r.path, c.expected) << label;
    }
  }
}

TEST(SandboxResolve, SandboxSwitchedOff) {
  GrantLists none({});
  EXPECT_EQ(Sandbox_ResolveSave(View(kBundle, none, false), "/etc/hosts").path, "/etc/hosts");
  EXPECT_EQ(Sandbox_ResolveSave(View(kBundle, none, false), "rel.txt").path, S("rel.txt"));
  EXPECT_EQ(Sandbox_ResolveBundle(View(kBundle, none, false), "/etc/hosts").path, "/etc/hosts");
  EXPECT_EQ(Sandbox_ResolveBundle(View("/var/tmp", none, false), "x.txt").path, "/opt/game/x.txt");
  // Still no name over the length limit.
  EXPECT_TRUE(Sandbox_ResolveSave(View(kBundle, none, false), std::string(3000, 'z').c_str()).refused);
}

TEST(SandboxResolve, LiveWallpaperKeepsTheSandboxOn) {
  LoadSave_SetSandbox(true, true);
  EXPECT_TRUE(LoadSave_SandboxEnabled());
  LoadSave_SetSandbox(true, false);
  EXPECT_FALSE(LoadSave_SandboxEnabled());
  LoadSave_SetSandbox(false, false);
  EXPECT_TRUE(LoadSave_SandboxEnabled());
}

TEST(SandboxResolve, PermissionTests) {
  PermittedPath* list = nullptr;
  const char* copy = LoadSave_AddPermittedPath(&list, "C:\\Games\\..\\x\\file.txt", false);
  EXPECT_STREQ(copy, "C:/Games/../x/file.txt");  // relative forms are kept as given (normalised)
  LoadSave_AddPermittedPath(&list, "/data/dir/", true);
  LoadSave_AddPermittedPath(&list, "/data/one.txt", false);
  EXPECT_TRUE(LoadSave_IsPermittedPath(list, "/data/one.txt"));
  EXPECT_FALSE(LoadSave_IsPermittedPath(list, "/data/one.txtx"));
  EXPECT_TRUE(LoadSave_IsPermittedPath(list, "/data/dir/a/b"));
  EXPECT_TRUE(LoadSave_IsPermittedPath(list, "/data/dir"));
  EXPECT_FALSE(LoadSave_IsPermittedPath(list, "/data/dirt"));
  EXPECT_FALSE(LoadSave_IsUnderPermittedDirectory(list, "/data/one.txt"));
  EXPECT_TRUE(LoadSave_IsUnderPermittedDirectory(list, "/data/dir/x"));
  EXPECT_TRUE(LoadSave_IsPermittedPath(list, "/data/dir/../one.txt"));
  while (list != nullptr) {
    PermittedPath* n = list->next;
    MemoryManager::Free(list->path);
    delete list;
    list = n;
  }
}

// ---------------------------------------------------------------------------------
// On a real file system

class Sandbox : public SandboxFixture {};

TEST_F(Sandbox, SaveAreaFromTheGameName) {
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string keepXdg = oldXdg ? oldXdg : "";
  // Each save area made is told on the verbose console; no area, no line.
  test_common::RecordingConsole verbose(&g_VerboseConsole);
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  LoadSave_SetGameName("Spinner");
  EXPECT_EQ(LoadSave_GetSaveDirectory(), root + "/xdg/Spinner/");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (root + "/home").c_str(), 1);
  LoadSave_SetGameName("Spinner");
  EXPECT_EQ(LoadSave_GetSaveDirectory(), root + "/home/.local/share/Spinner/");
  LoadSave_SetGameName("../Evil");
  EXPECT_EQ(LoadSave_GetSaveDirectory(), "");
  EXPECT_FALSE(LoadSave_WriteSaveFile("x.txt", "x", 1));
  LoadSave_SetGameName("");
  EXPECT_EQ(LoadSave_GetSaveDirectory(), "");
  EXPECT_EQ(verbose.Text(), "SavePrePend = " + root + "/xdg/Spinner/\n" + "SavePrePend = " + root +
                                "/home/.local/share/Spinner/\n");
  setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
}

TEST_F(Sandbox, WriteReadDeleteRoundTrip) {
  EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/slot.sav", "hello", 5));
  EXPECT_EQ(ReadFile(save + "/deep/er/slot.sav"), "hello");
  EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/slot.sav"));
  uint32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile("deep\\er\\slot.sav", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(data[5], 0);
  MemoryManager::Free(data);
  EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/slot.sav"));
  EXPECT_FALSE(LoadSave_SaveFileExists("deep/er/slot.sav"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/slot.sav"));
}

TEST_F(Sandbox, ZeroLengthFileReadsAsOneZeroByte) {
  WriteFile(save + "/empty.txt", "");
  uint32_t size = 7;
  uint8_t* data = LoadSave_ReadSaveFile("empty.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data[0], 0);
  MemoryManager::Free(data);
}

TEST_F(Sandbox, RefusalIsReportedOnTheConsole) {
  ConsoleCapture console;
  EXPECT_FALSE(LoadSave_WriteSaveFile("/etc/spindrel-test", "x", 1));
  EXPECT_TRUE(console.Contains("Error! not allowing file operation with filename '/etc/spindrel-test'.\n"))
      << console.All();
  char out[kLoadSavePathSize];
  EXPECT_FALSE(LoadSave_GetSaveFileName(out, sizeof out, "../../../../../../../../etc/x"));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(LoadSave_GetBundleFileName(out, sizeof out, "/etc/passwd"));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(LoadSave_FileExists("/etc/passwd"));
  EXPECT_EQ(LoadSave_ReadBundleFile("/etc/passwd", nullptr), nullptr);
}

// Every operation that resolves into the save area reports a refused name, the
// existence test and the read included; a refusal in the bundle area is silent.
TEST_F(Sandbox, EverySaveAreaOperationReportsARefusal) {
  const std::string line = "Error! not allowing file operation with filename '/etc/spindrel-test'.\n";
  struct Case {
    const char* what;
    bool (*run)();
  } cases[] = {
      {"exists", [] { return LoadSave_SaveFileExists("/etc/spindrel-test"); }},
      {"read", [] { return LoadSave_ReadSaveFile("/etc/spindrel-test", nullptr) != nullptr; }},
      {"delete", [] { return LoadSave_DeleteSaveFile("/etc/spindrel-test"); }},
      {"write", [] { return LoadSave_WriteSaveFile("/etc/spindrel-test", "x", 1); }},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    EXPECT_FALSE(c.run()) << c.what;
    EXPECT_EQ(console.All(), line) << c.what;
  }
  ConsoleCapture console;
  EXPECT_FALSE(LoadSave_FileExists("/etc/spindrel-test"));
  EXPECT_EQ(LoadSave_ReadBundleFile("/etc/spindrel-test", nullptr), nullptr);
  EXPECT_EQ(console.All(), "");
  // Without a save area (no game name yet) the existence test and the read have
  // nowhere to look: they say nothing.
  LoadSave_SetSaveDirectory("");
  EXPECT_FALSE(LoadSave_SaveFileExists("options.ini"));
  EXPECT_EQ(LoadSave_ReadSaveFile("options.ini", nullptr), nullptr);
  EXPECT_EQ(console.All(), "");
}

// A name inside the save area that was also granted for writing is used as it is,
// and the console says where the save went.
TEST_F(Sandbox, AGrantedNameInsideTheSaveAreaIsReportedAsRedirected) {
  const std::string slot = save + "/slots/one.sav";
  LoadSave_AddPermittedPath(&g_WritePermittedPaths, (save + "/slots").c_str(), true);
  {
    ConsoleCapture console;
    EXPECT_TRUE(LoadSave_WriteSaveFile(slot.c_str(), "x", 1));
    EXPECT_EQ(console.All(), "Warning! Save location - redirected to: '" + slot + "'\n");
  }
  // Not granted: the same kind of name says nothing.
  ConsoleCapture console;
  EXPECT_TRUE(LoadSave_WriteSaveFile((save + "/other.sav").c_str(), "x", 1));
  EXPECT_EQ(console.All(), "");
}

TEST_F(Sandbox, LinksThatLeadOutOfTheSaveAreaAreRefused) {
  std::string outside = root + "/outside";
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "/target.txt", "precious");
  ASSERT_EQ(symlink(outside.c_str(), (save + "/evil").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/target.txt").c_str(), (save + "/link.txt").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/new.txt").c_str(), (save + "/dangling").c_str()), 0);
  EXPECT_FALSE(LoadSave_WriteSaveFile("evil/x.txt", "bad", 3));
  EXPECT_FALSE(Exists(outside + "/x.txt"));
  EXPECT_FALSE(LoadSave_WriteSaveFile("link.txt", "bad", 3));
  EXPECT_EQ(ReadFile(outside + "/target.txt"), "precious");
  EXPECT_FALSE(LoadSave_WriteSaveFile("dangling", "bad", 3));
  EXPECT_FALSE(Exists(outside + "/new.txt"));
  EXPECT_EQ(LoadSave_ReadSaveFile("link.txt", nullptr), nullptr);
  EXPECT_FALSE(LoadSave_SaveFileExists("evil/target.txt"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("evil/target.txt"));
  EXPECT_TRUE(Exists(outside + "/target.txt"));
  // A link that stays inside the save area is fine.
  mkdir((save + "/real").c_str(), 0755);
  ASSERT_EQ(symlink((save + "/real").c_str(), (save + "/alias").c_str()), 0);
  EXPECT_TRUE(LoadSave_WriteSaveFile("alias/ok.txt", "ok", 2));
  EXPECT_EQ(ReadFile(save + "/real/ok.txt"), "ok");
  // The bundle area is held to the same rule.
  ASSERT_EQ(symlink(outside.c_str(), (bundle + "/leak").c_str()), 0);
  EXPECT_FALSE(LoadSave_FileExists("leak/target.txt"));
}

TEST_F(Sandbox, DirectoriesAreNeverFiles) {
  mkdir((save + "/dir").c_str(), 0755);
  mkdir((bundle + "/bdir").c_str(), 0755);
  EXPECT_FALSE(LoadSave_SaveFileExists("dir"));
  EXPECT_FALSE(LoadSave_FileExists("bdir"));
  EXPECT_EQ(LoadSave_ReadSaveFile("dir", nullptr), nullptr);
  EXPECT_EQ(LoadSave_ReadBundleFile("bdir", nullptr), nullptr);
  EXPECT_FALSE(LoadSave_WriteSaveFile("dir", "x", 1));
  EXPECT_TRUE(Path_IsDirectory((save + "/dir").c_str()));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("dir"));
  EXPECT_TRUE(Path_IsDirectory((save + "/dir").c_str()));
  EXPECT_FALSE(LoadSave_PathExists(save.c_str()));
}

// A pipe named like a save file is no file, and looking at it never waits for a
// writer (the test would hang).
TEST_F(Sandbox, PipesAreNeverFilesAndNeverWaitedFor) {
  ASSERT_EQ(mkfifo((save + "/pipe").c_str(), 0600), 0);
  EXPECT_FALSE(LoadSave_SaveFileExists("pipe"));
  EXPECT_FALSE(LoadSave_PathExists((save + "/pipe").c_str()));
  EXPECT_EQ(LoadSave_ReadSaveFile("pipe", nullptr), nullptr);
  EXPECT_EQ(LoadSave_ReadWholeFile((save + "/pipe").c_str(), nullptr), nullptr);
}

TEST_F(Sandbox, RelativeNamesAndTheCurrentDirectory) {
  WriteFile(bundle + "/shipped.txt", "from bundle");
  for (const std::string& cwd : {bundle, root, std::string("/")}) {
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(LoadSave_SavePath("scores.txt"), save + "/scores.txt") << cwd;
    EXPECT_TRUE(LoadSave_WriteSaveFile((save + "/abs.txt").c_str(), "a", 1)) << cwd;
    EXPECT_TRUE(Exists(save + "/abs.txt"));
  }
  ASSERT_EQ(chdir(bundle.c_str()), 0);
  EXPECT_TRUE(LoadSave_FileExists("shipped.txt"));
  ASSERT_EQ(chdir(root.c_str()), 0);
  // From elsewhere, a relative name still reads from the bundle area.
  EXPECT_EQ(LoadSave_BundlePath("shipped.txt"), bundle + "/shipped.txt");
  EXPECT_TRUE(LoadSave_FileExists("shipped.txt"));
  // An absolute name inside the program's folder is written into the save area.
  ASSERT_EQ(chdir(bundle.c_str()), 0);
  EXPECT_TRUE(LoadSave_WriteSaveFile((bundle + "/moved.txt").c_str(), "m", 1));
  EXPECT_TRUE(Exists(save + "/moved.txt"));
  EXPECT_FALSE(Exists(bundle + "/moved.txt"));
}

TEST_F(Sandbox, GrantedFilesAreUsedAsTheyAre) {
  std::string elsewhere = root + "/chosen";
  mkdir(elsewhere.c_str(), 0755);
  ASSERT_EQ(chdir(bundle.c_str()), 0);  // the chosen folder is outside every area
  EXPECT_FALSE(LoadSave_WriteSaveFile((elsewhere + "/f.txt").c_str(), "no", 2));
  LoadSave_AddPermittedPath(&g_WritePermittedPaths, (elsewhere + "/f.txt").c_str(), false);
  EXPECT_TRUE(LoadSave_WriteSaveFile((elsewhere + "/f.txt").c_str(), "yes", 3));
  EXPECT_EQ(ReadFile(elsewhere + "/f.txt"), "yes");
  EXPECT_FALSE(LoadSave_WriteSaveFile((elsewhere + "/g.txt").c_str(), "no", 2));
  LoadSave_AddPermittedPath(&g_ReadPermittedPaths, (elsewhere + "/f.txt").c_str(), false);
  EXPECT_TRUE(LoadSave_FileExists((elsewhere + "/f.txt").c_str()));
}

// A write that fails leaves the old file whole and no temporary file behind. The
// failure is made real with a file-size limit in a child process.
TEST_F(Sandbox, FailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(LoadSave_WriteSaveFile("game.sav", "good save", 9));
  std::string big(1 << 20, 'x');
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = LoadSave_WriteSaveFile("game.sav", big.data(), static_cast<int32_t>(big.size()));
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as a success";
  EXPECT_EQ(ReadFile(save + "/game.sav"), "good save");
  // Nothing else is left in the folder.
  std::vector<std::string> names;
  if (DIR* d = opendir(save.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  EXPECT_EQ(names, std::vector<std::string>{"game.sav"});
  // A successful write replaces the file whole.
  EXPECT_TRUE(LoadSave_WriteSaveFile("game.sav", "better", 6));
  EXPECT_EQ(ReadFile(save + "/game.sav"), "better");
}

TEST_F(Sandbox, WriteIntoAReadOnlyFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  mkdir((save + "/ro").c_str(), 0755);
  WriteFile(save + "/ro/f.txt", "old");
  chmod((save + "/ro").c_str(), 0555);
  EXPECT_FALSE(LoadSave_WriteSaveFile("ro/f.txt", "new", 3));
  chmod((save + "/ro").c_str(), 0755);
  EXPECT_EQ(ReadFile(save + "/ro/f.txt"), "old");
}

TEST_F(Sandbox, DestroyNeverLeavesTheSaveArea) {
  std::string outside = root + "/outside";
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "/keep.txt", "keep");
  WriteFile(save + "/top.txt", "top");
  mkdir((save + "/sub").c_str(), 0755);
  mkdir((save + "/sub/inner").c_str(), 0755);
  WriteFile(save + "/sub/inner/a.txt", "a");
  ASSERT_EQ(symlink(outside.c_str(), (save + "/sub/out").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (save + "/outlink").c_str()), 0);
  for (const std::string& cwd : {bundle, std::string("/"), root}) {
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("/"),
                                    save, save + "/", std::string("../.."), std::string("outlink"),
                                    std::string("\\"), std::string("./."), outside, root}) {
      EXPECT_FALSE(Directory_DestroyInSaveArea(name.c_str())) << "'" << name << "' from " << cwd;
      EXPECT_TRUE(Exists(save + "/top.txt")) << "'" << name << "' from " << cwd;
      EXPECT_TRUE(Exists(outside + "/keep.txt")) << "'" << name << "' from " << cwd;
      EXPECT_TRUE(Exists(bundle)) << "'" << name << "' from " << cwd;
    }
  }
  // A folder inside the save area goes with its contents; links inside are removed,
  // never followed.
  EXPECT_TRUE(Directory_DestroyInSaveArea("sub"));
  EXPECT_FALSE(Exists(save + "/sub"));
  EXPECT_TRUE(Exists(outside + "/keep.txt"));
  EXPECT_TRUE(Exists(save + "/top.txt"));
  // Switching the sandbox off does not open deletion outside the save area.
  LoadSave_SetSandbox(true, false);
  EXPECT_FALSE(Directory_DestroyInSaveArea(outside.c_str()));
  EXPECT_FALSE(Directory_DestroyInSaveArea("/"));
  EXPECT_TRUE(Exists(outside + "/keep.txt"));
}

TEST_F(Sandbox, CreateDirectoriesInTheSaveArea) {
  EXPECT_TRUE(Directory_CreateInSaveArea("a/b/c"));
  EXPECT_TRUE(Path_IsDirectory((save + "/a/b/c").c_str()));
  EXPECT_TRUE(Directory_CreateInSaveArea("a/b/c"));
  EXPECT_FALSE(Directory_CreateInSaveArea("/etc/should-not-exist"));
  EXPECT_TRUE(File_CreateDirectoriesForPath((save + "/x/y/file.txt").c_str()));
  EXPECT_TRUE(Path_IsDirectory((save + "/x/y").c_str()));
  EXPECT_TRUE(File_CreateDirectoriesForPath("nofolder.txt"));
}

TEST_F(Sandbox, AsyncBundleRead) {
  WriteFile(bundle + "/async.bin", "abc");
  JobManager* jobs = JobManager::Start(4);
  struct Result {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string data;
  } result;
  ASSERT_TRUE(LoadSave_ReadBundleFileAsync(
      "async.bin",
      [](uint8_t* data, uint32_t size, void* user) {
        Result* r = static_cast<Result*>(user);
        std::lock_guard<std::mutex> lock(r->m);
        r->data.assign(reinterpret_cast<char*>(data), size);
        MemoryManager::Free(data);
        r->done = true;
        r->cv.notify_one();
      },
      &result));
  {
    std::unique_lock<std::mutex> lock(result.m);
    result.cv.wait_for(lock, std::chrono::seconds(20), [&] { return result.done; });
  }
  EXPECT_EQ(result.data, "abc");
  EXPECT_FALSE(LoadSave_ReadBundleFileAsync(nullptr, nullptr, nullptr));
  (void)jobs;
  JobManager::Stop();
}
