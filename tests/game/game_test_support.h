// The game's tests run a build of the program in a folder, its output (stdout
// and stderr) kept in run.log there and handed back with the exit code.
#pragma once

#include <sys/wait.h>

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

}  // namespace game_test
