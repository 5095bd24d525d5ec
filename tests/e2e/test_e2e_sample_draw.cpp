// The sample game's room drawn by the runner and presented in its window, seen
// from the X server: the runner runs under Xvfb with its first room held on
// screen, and renderer_screenshot photographs the screen until it shows the
// room's background, the yellow box and the red circle of oCounter's Draw event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/sample/sample_game.h"

namespace fs = std::filesystem;

namespace {

// One shell word holding s as it is.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(SampleGameDraw, TheWindowShowsTheRoomsDrawOutput) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path runner = SPD_SAMPLE_RUNNER_PATH;
  const fs::path tool = runner.parent_path() / "renderer_screenshot";
  if (!fs::exists(tool)) GTEST_SKIP() << "renderer_screenshot is not built";
  const fs::path folder = fs::temp_directory_path() / ("spd_e2e_draw_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string game = (folder / "game.win").string();
  Sample_WriteGameData(game);
  // 0x402010 background, 0x00FFFF box (64 x 48), 0x3030FF circle (radius 40), as
  // the screen shows them (red, green, blue).
  const std::string inner = "SPD_SAMPLE_HOLD_STEPS=180 " + Quoted(runner.string()) + " -game " + Quoted(game) +
                            " > " + Quoted((folder / "run.log").string()) + " 2>&1 & " + Quoted(tool.string()) +
                            " --root " + Quoted((folder / "screen.png").string()) +
                            " 8000 --count 102040 30000 --count ffff00 3000 --count ff3030 4500; rc=$?; wait; exit $rc";
  // The display search starts at a number of this process's own: xvfb-run -a
  // started at the same moment by another test (they all start at 99) would
  // pick the same free number, and one of the two servers would not start.
  const std::string server = std::to_string(200 + ::getpid() % 600);
  const std::string command = "cd " + Quoted(folder.string()) + " && SDL_VIDEODRIVER=x11 xvfb-run -a -n " + server +
                              " -s '-screen 0 400x300x24' sh -c " + Quoted(inner) +
                              " > " + Quoted((folder / "shot.log").string()) + " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  if (status == 0) fs::remove_all(folder);
}

}  // namespace
