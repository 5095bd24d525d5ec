/*
 * Checks how formatted console lines are routed to log files and to a listener, and how newlines
 * and long texts are treated. The consoles are globals steered by g_ConsoleSettings, so the
 * fixture saves those settings before a test and puts them back afterwards. Tests that listen
 * gather lines in g_heard, which they clear first because the listener just appends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "DU_Vodire/Files/Runner/Console.h"
#include "tests/common/test_files.h"

namespace {

using test_common::ReadFile;

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + name;
}

struct ConsoleTest : ::testing::Test {
  void SetUp() override { saved = g_ConsoleSettings; }
  void TearDown() override {
    g_ConsoleSettings = saved;
    Console_EnableVerbose(false);
  }
  ConsoleSettings saved;
};

std::string g_heard;
void Listen(const char* line) { g_heard += line; }

}  // namespace

TEST(ConsoleNewlines, CarriageReturnPairsBecomeOneLineFeed) {
  // Both orders of the pair collapse, but a lone carriage return stays as it is. Two pairs in a
  // row give two line feeds, so blank lines survive.
  struct Case { const char* in; const char* out; } cases[] = {
      {"a\r\nb", "a\nb"}, {"a\n\rb", "a\nb"}, {"a\nb", "a\nb"},
      {"a\rb", "a\rb"},   {"\r\n\r\n", "\n\n"}, {"", ""},
  };
  for (const auto& c : cases) {
    char out[64];
    Console_NormaliseNewlines(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << "input " << c.in;
  }
}

TEST_F(ConsoleTest, ReleaseLinesGoToOutputFileMainLinesToDebugOutputFile) {
  std::string out = TempPath("console_out.log"), dbg = TempPath("console_dbg.log");
  // The whole file content is compared below, so leftovers from an earlier run must go first.
  std::remove(out.c_str());
  std::remove(dbg.c_str());
  g_ConsoleSettings.output = true;
  g_ConsoleSettings.outputFile = out;
  g_ConsoleSettings.debugOutput = true;
  g_ConsoleSettings.debugOutputFile = dbg;
  g_ReleaseConsole->Output("release %d\n", 1);
  g_MainConsole->Output("main %s\n", "two");
  EXPECT_EQ(ReadFile(out), "release 1\n");
  EXPECT_EQ(ReadFile(dbg), "main two\n");
}

TEST_F(ConsoleTest, VerboseConsoleSilentUntilDebugOutput) {
  g_heard.clear();
  g_ConsoleSettings.logListener = Listen;
  g_VerboseConsole->Output("Create Window\n");
  EXPECT_EQ(g_heard, "");
  Console_EnableVerbose(true);
  g_VerboseConsole->Output("Create Window\n");
  EXPECT_EQ(g_heard, "Create Window\n");
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkippedAndLinesAreCut) {
  g_heard.clear();
  g_ConsoleSettings.logListener = Listen;
  g_ConsoleSettings.output = true;
  g_ConsoleSettings.outputFile = "/nonexistent-folder/x/y.log";
  std::string longText(5000, 'x');
  g_ReleaseConsole->Output("%s", longText.c_str());
  // The failed file does not keep the line from the listener, which gets 4095 of the 5000
  // characters.
  EXPECT_EQ(g_heard.size(), 4095u);
  g_MainConsole->Output(nullptr);
}

TEST(ErrStreamConsole, GrowsByNeededSizeAtOnce) {
  TErrStreamConsole c;
  EXPECT_EQ(c.Capacity(), 102400u);
  c.Output("%s", "abc");
  EXPECT_STREQ(c.Text(), "abc");
  c.Reset();
  std::string big(200000, 'z');
  c.Output("%s", big.c_str());
  // The buffer grows in one step to old capacity + 1024 + needed length, here 304424.
  EXPECT_EQ(c.Capacity(), 102400u + 1024u + 200000u);
  EXPECT_EQ(std::string(c.Text()), big);
}
