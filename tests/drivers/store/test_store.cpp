// The store library: every call is recorded, one line each, and answered as by a
// store that is not there; the exports loaded with dlopen as the runner loads them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "drivers/store/store.h"
#include "tests/common/test_files.h"
#include "tests/common/work_folder.h"

namespace {

TEST(StoreLine, NamesTheCallAndKeepsItOnOneLine) {
  struct Case {
    const char* function;
    const char* argument;
    const char* line;
  } cases[] = {
      {"steam_update", nullptr, "store: steam_update (no store platform)"},
      {"steam_set_achievement", "WinBattle", "store: steam_set_achievement \"WinBattle\" (no store platform)"},
      {"steam_set_achievement", "", "store: steam_set_achievement \"\" (no store platform)"},
      {"steam_set_achievement", "a\nb\"c\\d\te", "store: steam_set_achievement \"a?b?c?d?e\" (no store platform)"},
      {"steam_set_achievement", "Ünïcode", "store: steam_set_achievement \"Ünïcode\" (no store platform)"},
  };
  for (const Case& c : cases) EXPECT_EQ(store::CallLine(c.function, c.argument), c.line);

  const std::string longKey(300, 'k');
  EXPECT_EQ(store::CallLine("steam_set_achievement", longKey.c_str()),
            "store: steam_set_achievement \"" + std::string(200, 'k') + "...\" (no store platform)");
}

class StoreLibrary : public test_common::WorkFolderTest {
 protected:
  void SetUp() override {
    WorkFolderTest::SetUp();
    log_ = (work_ / "store.log").string();
    setenv("SPD_STORE_LOG", log_.c_str(), 1);
    module_ = dlopen(SPD_STORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void TearDown() override {
    unsetenv("SPD_STORE_LOG");
    if (module_ != nullptr) dlclose(module_);
    WorkFolderTest::TearDown();
  }
  template <typename F>
  F Export(const char* name) {
    return reinterpret_cast<F>(dlsym(module_, name));
  }

  std::string log_;
  void* module_ = nullptr;
};

TEST_F(StoreLibrary, AnswersEveryCallAsAnAbsentStoreAndAppendsItToTheLog) {
  auto set = Export<double (*)(const char*)>("steam_set_achievement");
  auto update = Export<double (*)()>("steam_update");
  auto shutdown = Export<double (*)()>("steam_shutdown");
  ASSERT_TRUE(set && update && shutdown);

  testing::internal::CaptureStdout();
  EXPECT_EQ(set("WinBattle"), 0.0);
  EXPECT_EQ(update(), 0.0);
  EXPECT_EQ(set(nullptr), 0.0);  // a text argument the runner could not pass
  EXPECT_EQ(shutdown(), 0.0);
  // The log file holds the calls; the player's console none of them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(test_common::ReadFile(log_),
            "store: steam_set_achievement \"WinBattle\" (no store platform)\n"
            "store: steam_update (no store platform)\n"
            "store: steam_set_achievement \"\" (no store platform)\n"
            "store: steam_shutdown (no store platform)\n");
  // The recorder inside the library is not visible to the process.
  EXPECT_EQ(dlsym(module_, "_ZN5store6RecordEPKcS1_"), nullptr);
}

TEST_F(StoreLibrary, AnUnwritableLogLeavesTheCallsAnsweredAndNothingWritten) {
  setenv("SPD_STORE_LOG", (work_ / "missing" / "store.log").c_str(), 1);
  EXPECT_EQ(Export<double (*)()>("steam_update")(), 0.0);
  EXPECT_FALSE(std::filesystem::exists(work_ / "missing"));
}

}  // namespace
