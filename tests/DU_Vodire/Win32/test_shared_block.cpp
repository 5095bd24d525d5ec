// The shared runner block: made in shared memory at start-up, named in the
// environment around starting another runner, and taken over by that runner.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

constexpr const char* kVariable = "KORVATH_RUNNER_BLOCK_HANDLE";

class SharedBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(kVariable);
    SharedRunnerBlock_Release();
    g_WindowStartup.firstStart = true;
  }
  void TearDown() override {
    unsetenv(kVariable);
    SharedRunnerBlock_Release();
    g_WindowStartup.firstStart = true;
  }
};

TEST_F(SharedBlock, ANewBlockStartsFromTheDefaultsAndIsNamedOnlyWhilePublished) {
  SharedRunnerBlock_Init();
  ASSERT_TRUE(SharedRunnerBlock_IsShared());
  EXPECT_EQ(std::memcmp(g_pSharedRunnerBlock, &kSharedRunnerBlockDefaults, sizeof(SharedRunnerBlock)), 0);
  EXPECT_EQ(std::getenv(kVariable), nullptr);
  SharedRunnerBlock_Publish();
  const char* name = std::getenv(kVariable);
  ASSERT_NE(name, nullptr);
  // The name is the descriptor in hexadecimal; a mapping of it sees the same bytes.
  const int fd = static_cast<int>(std::strtol(name, nullptr, 16));
  void* other = mmap(nullptr, sizeof(SharedRunnerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(other, MAP_FAILED);
  g_pSharedRunnerBlock->clientWidth = 1234;
  EXPECT_EQ(static_cast<SharedRunnerBlock*>(other)->clientWidth, 1234);
  munmap(other, sizeof(SharedRunnerBlock));
  SharedRunnerBlock_Unpublish();
  EXPECT_EQ(std::getenv(kVariable), nullptr);
  // The descriptor stays open across exec, so the started runner can inherit it.
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(SharedBlock, AStartedRunnerTakesOverTheBlockAndClearsTheVariable) {
  SharedRunnerBlock_Init();
  g_pSharedRunnerBlock->clientWidth = 800;
  g_pSharedRunnerBlock->fullscreenWanted = 1;
  SharedRunnerBlock_Publish();
  const std::string name = std::getenv(kVariable);
  const int fd = static_cast<int>(std::strtol(name.c_str(), nullptr, 16));
  // The parent's view goes; the descriptor stands for the one the child inherits.
  const int inherited = dup(fd);
  SharedRunnerBlock_Release();
  char text[16];
  std::snprintf(text, sizeof text, "%X", inherited);
  setenv(kVariable, text, 1);
  SharedRunnerBlock_Init();
  ASSERT_TRUE(SharedRunnerBlock_IsShared());
  EXPECT_EQ(g_pSharedRunnerBlock->clientWidth, 800);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  EXPECT_FALSE(g_WindowStartup.firstStart);
  EXPECT_EQ(std::getenv(kVariable), nullptr);  // its own children get their block by publishing
}

TEST_F(SharedBlock, ABlockThatCannotBeMappedEndsTheProgram) {
  for (const char* bad : {"zz", "7FFFFFF0", "-1"}) {
    setenv(kVariable, bad, 1);
    EXPECT_EXIT(SharedRunnerBlock_Init(), ::testing::ExitedWithCode(1), "") << bad;
  }
}

}  // namespace
