// game_change: the launch parameters become an argument vector (no shell sees
// them), the new instance runs in the current directory followed by the given
// working directory, and the old one ends with code 0.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/GameChange.h"
#include "DU_Vodire/Win32/Window.h"
#include "FilesTestSupport.h"

using namespace files_test;

namespace {

class GameChange : public SandboxFixture {};

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (Exists(path)) return true;
    usleep(2000);
  }
  return false;
}

TEST_F(GameChange, ParametersSplitLikeACommandLine) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a   b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"C:\\path\\to", {"C:\\path\\to"}},
      {"; rm -rf / $(x) `y` | z", {";", "rm", "-rf", "/", "$(x)", "`y`", "|", "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(GameChange_SplitParameters(c.text), c.args) << c.text;
}

TEST_F(GameChange, ChildGetsTheArgumentVectorAndTheFolder) {
  pid_t child = 0;
  ASSERT_TRUE(GameChange_Start("/usr/bin/touch", "\"a b\" c;rm $(x) 'q'", save.c_str(), &child));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char* name : {"a b", "c;rm", "$(x)", "'q'"}) EXPECT_TRUE(Exists(save + "/" + name)) << name;
  EXPECT_FALSE(GameChange_Start("/nonexistent/program", "", save.c_str(), &child));
}

TEST_F(GameChange, HandsOverAndEndsWithCodeZero) {
  mkdir((save + "/other").c_str(), 0755);
  const pid_t runner = fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    if (chdir(save.c_str()) != 0) _exit(3);
    Game_Change("/usr/bin/touch", "started-here", "/other");
    _exit(2);  // not reached when the hand-over worked
  }
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(WaitForFile(save + "/other/started-here"));
}

TEST_F(GameChange, FailedStartLeavesTheGameRunning) {
  ConsoleCapture console;
  Game_Change("/nonexistent/program", "", "");
  EXPECT_TRUE(console.Contains("CreateProcess() failed with error code: 0x"));
  EXPECT_TRUE(console.Contains("Setting workingdir to "));
}

// The new instance makes its window from the shared block: before it is started
// the block takes the window as it is now (moved and resized since start-up).
TEST_F(GameChange, TheSharedBlockTakesTheWindowAsItIsNow) {
  SharedRunnerBlock_ResetToDefaults();
  wnd::Driver& w = wnd::Set(wnd::MakeNullDriver());
  wnd::WindowDesc desc;
  ASSERT_NE(w.CreateWindow(desc, nullptr), 0u);
  w.SetWindowRect({130, 75, 130 + 400, 75 + 300});
  g_DisplayState.savedWindowedWidth = 800;
  g_DisplayState.savedWindowedHeight = 600;
  ConsoleCapture console;
  Game_Change("/nonexistent/program", "", "");
  const SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  EXPECT_EQ(b.clientWidth, 400);
  EXPECT_EQ(b.clientHeight, 300);
  EXPECT_EQ(b.windowX, 130);
  EXPECT_EQ(b.windowY, 75);
  EXPECT_EQ(b.outerWidth, w.GetWindowRect().Width());
  EXPECT_EQ(b.outerHeight, w.GetWindowRect().Height());
  EXPECT_EQ(b.savedWindowedWidth, 800);
  EXPECT_EQ(b.savedWindowedHeight, 600);
  uint32_t placementLength = 0;
  std::memcpy(&placementLength, b.savedPlacement, sizeof placementLength);
  EXPECT_EQ(placementLength, 44u);
  w.DestroyWindow();
  g_DisplayState = GR_DisplayState{};
  SharedRunnerBlock_ResetToDefaults();
}

}  // namespace
