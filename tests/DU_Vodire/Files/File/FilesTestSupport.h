// Shared helpers of the files tests: a private folder per test with a save area and
// a bundle area inside it, console capture, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/common/test_files.h"

namespace files_test {

// Lines written to the runner console while a ConsoleCapture lives.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    s_lines = &m_lines;
    m_old = g_ConsoleSettings.logListener;
    g_ConsoleSettings.logListener = [](const char* line) { s_lines->push_back(line); };
  }
  ~ConsoleCapture() {
    g_ConsoleSettings.logListener = m_old;
    s_lines = nullptr;
  }
  const std::vector<std::string>& Lines() const { return m_lines; }
  std::string All() const {
    std::string s;
    for (const auto& l : m_lines) s += l;
    return s;
  }
  bool Contains(const std::string& text) const { return All().find(text) != std::string::npos; }

 private:
  static inline std::vector<std::string>* s_lines = nullptr;
  std::vector<std::string> m_lines;
  void (*m_old)(const char*) = nullptr;
};

// The text of a memory-manager block, which is freed ("<null>" for null).
inline std::string Take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  MemoryManager::Free(text);
  return s;
}

inline std::string MakeTempDir() {
  const char* base = std::getenv("SPD_BINARY_DIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/files-test-XXXXXX";
  if (base) mkdir(base, 0755);
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) {
    tmpl = "/tmp/files-test-XXXXXX";
    made = mkdtemp(tmpl.data());
  }
  char real[4096];
  return realpath(made, real) ? std::string(real) : std::string(made);
}

using test_common::ReadFile;
using test_common::WriteFile;

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A private root with "save/" (the save area) and "bundle/" (the bundle area, also
// the working directory), configured into the sandbox for the test's lifetime.
class SandboxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir();
    save = root + "/save";
    bundle = root + "/bundle";
    mkdir(save.c_str(), 0755);
    mkdir(bundle.c_str(), 0755);
    LoadSave_Reset();
    Directory_ResetForTests();
    LoadSave_SetSaveDirectory((save + "/").c_str());
    LoadSave_SetBundleDirectory((bundle + "/").c_str());
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  void TearDown() override {
    if (chdir(oldCwd.c_str()) != 0) {
    }
    LoadSave_Reset();
    Directory_ResetForTests();
    File_DeleteTree(root.c_str());
  }
  std::string root, save, bundle, oldCwd;
};

}  // namespace files_test
