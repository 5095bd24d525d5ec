// The physics game run by a test copy of the program, as a real process on
// SDL's offscreen driver: its crates fall, stack on the ground and fall asleep,
// their collision events run, and a second run prints the same positions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/DU_Vodire/Files/Physics/game/physics_game.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The program's output ("" and a failure when it did not end with 0).
std::string RunProgram(const fs::path& folder, const std::string& game) {
  const fs::path log = folder / "run.log";
  const std::string cmd = "cd " + Quote(folder.string()) + " && timeout 60 " + Quote(SPD_PHYSICS_RUNNER_PATH) +
                          " -game " + Quote(game) + " > " + Quote(log.string()) + " 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ss.str();
  return ss.str();
}

std::vector<std::string> CrateLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("physics: ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(PhysicsGame, CratesFallStackAndSleepTheSameWayInEveryRun) {
  const fs::path folder = fs::temp_directory_path() / ("spd_physics_e2e_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string game = (folder / "physics.win").string();
  PhysicsGame_WriteGameData(game);
  const std::vector<std::string> first = CrateLines(RunProgram(folder, game));
  ASSERT_EQ(first.size(), static_cast<size_t>(kPhysicsGameCrates + 1));
  // The ground's top is at 210: crate k rests at 202 - 16k, asleep.
  const std::regex crate(R"(physics: crate (\d) at ([-\d.]+) ([-\d.]+) angle ([-\d.]+) asleep (\d))");
  for (int k = 0; k < kPhysicsGameCrates; ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first[static_cast<size_t>(k)], m, crate)) << first[static_cast<size_t>(k)];
    EXPECT_NEAR(std::stod(m[2]), 160, 2.0) << first[static_cast<size_t>(k)];
    EXPECT_NEAR(std::stod(m[3]), 202 - 16 * k, 1.0) << first[static_cast<size_t>(k)];
    EXPECT_EQ(m[5], "1") << first[static_cast<size_t>(k)];
  }
  EXPECT_EQ(first.back(), "physics: collision events seen yes");
  EXPECT_EQ(CrateLines(RunProgram(folder, game)), first);
  fs::remove_all(folder);
}

}  // namespace
