// The program itself as ./run.sh starts it (a process of its own on SDL's
// offscreen driver, a fresh save area): it reaches its main loop, the first
// start writes the save file, and a termination request (what closing the
// window or the session's end sends) ends it cleanly with exit code 0 and the
// save file whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "tests/game/e2e/E2eFixture.h"

namespace e2e_test {
namespace {

TEST(Program, StartsSavesAndClosesCleanlyOnATerminationRequest) {
  const std::string area = Scratch("program");
  const std::string log = area + "/console.txt";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::FILE* out = std::freopen(log.c_str(), "w", stdout);
    (void)out;
    ::dup2(::fileno(stdout), 2);
    ::setenv("XDG_DATA_HOME", area.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::execl(SPD_PROGRAM_PATH, "Spindrel", "-game", SPD_GAME_DIR "/data.win", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Running: the main loop entered and the first start's save written.
  const auto t0 = std::chrono::steady_clock::now();
  bool running = false;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60)) {
    if (ReadText(log).find("Entering main loop.") != std::string::npos && !SavePath(area).empty()) {
      running = true;
      break;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended early:\n" << ReadText(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!running) ::kill(pid, SIGKILL);
  ASSERT_TRUE(running) << ReadText(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames of the language page
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not close within 10 s of the request:\n" << ReadText(log);
  }
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(log);
  const std::string text = ReadText(SavePath(area));
  EXPECT_EQ(Saved(text, "global.FirstBoot"), 1);
  EXPECT_EQ(Saved(text, "global.Language"), 0);
  EXPECT_FALSE(std::isnan(Saved(text, "wonBattles"))) << "the save file is not whole:\n" << text;
  fs::remove_all(area);
}

}  // namespace
}  // namespace e2e_test
