// What the game's tests share: a fresh work folder for each test, and a build
// of the program run in it with its output (stdout and stderr) kept in run.log
// there and handed back with the exit code.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_files.h"

namespace game_test {

struct ProcessRun {
  int exitCode = -1;
  std::string output;
};

// Runs `program` with `args` in `folder`, with the assignments of `env` (may be
// empty) in its environment; stopped after 120 seconds.
inline ProcessRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder, const std::string& env = "") {
  auto quote = [](const std::string& s) { return "'" + s + "'"; };
  const std::filesystem::path log = folder / "run.log";
  std::string cmd = "cd " + quote(folder.string()) + " && " + env + " timeout 120 " + quote(program);
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " > " + quote(log.string()) + " 2>&1";
  ProcessRun r;
  const int status = std::system(cmd.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = test_common::ReadFile(log.string());
  return r;
}

// work_: a folder of its own for each test under the temporary directory, made
// empty before the test and removed after it.
class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = std::filesystem::temp_directory_path() /
            ("spd_game_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
  }
  void TearDown() override { std::filesystem::remove_all(work_); }

  std::filesystem::path work_;
};

}  // namespace game_test
