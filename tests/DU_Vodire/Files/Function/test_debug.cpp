// Debug messages on the output console, collector settings and game speed.
#include <string>

#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Win32/Clock.h"
#include "test_corelib_util.h"
#include "tests/common/recording_console.h"

using namespace corelibtest;

namespace {

TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_DebugEntryCount; ++i)
    if (std::string(g_DebugEntries[i].name) == name) return g_DebugEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

class Debug : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    savedRate = g_GameClock.GetFixedRate();
    savedTarget = GC_GetTargetFrameTime();
    savedEnabled = GC_IsEnabled();
  }
  void TearDown() override {
    g_GameClock.SetFPS(savedRate);
    GC_SetTargetFrameTime(savedTarget);
    GC_Enable(savedEnabled);
    CoreLibTest::TearDown();
  }
  double savedRate = 60;
  int64_t savedTarget = 100;
  bool savedEnabled = true;
};

TEST_F(Debug, MessagesGoToTheOutputConsole) {
  test_common::RecordingConsole out(&g_ReleaseConsole);
  Call(Find("show_debug_message"), {S("plain")});
  Call(Find("show_debug_message"), {N(2.5)});
  Call(Find("show_debug_message"), {S("{0} and {1}"), N(1), S("two")});
  Call(Find("show_debug_message_ext"), {S("[{1}{0}]"), A({S("a"), S("b")})});
  EXPECT_EQ(out.Text(), "plain\n2.50\n1 and two\n[ba]\n");  // numbers print with two decimals
  EXPECT_EQ(Err([] { Call(Find("show_debug_message_ext"), {N(1), A({})}); }),
            "show_debug_message_ext :: argument 0 is not a string");
  EXPECT_EQ(Err([] { Call(Find("show_debug_message_ext"), {S("x"), N(1)}); }),
            "show_debug_message_ext :: argument 1 is not an array");
}

// Counts the writes as well as keeping the text.
struct CountingConsole : test_common::TextConsole {
  int writes = 0;
  void Output(const char* format, ...) override {
    ++writes;
    va_list args;
    va_start(args, format);
    test_common::AppendFormatted(&text, format, args);
    va_end(args);
  }
};

TEST_F(Debug, LongMessagesGoOutInPieces) {
  CountingConsole out;
  tagIConsole* saved = g_ReleaseConsole;
  g_ReleaseConsole = &out;
  const std::string text(2500, 'x');
  Call(Find("show_debug_message"), {S(text)});
  g_ReleaseConsole = saved;
  EXPECT_EQ(out.text, text + "\n");
  EXPECT_EQ(out.writes, 3);  // 1023 + 1023 + the rest with its new line
}

TEST_F(Debug, CollectorSettings) {
  Call(Find("gc_target_frame_time"), {N(-5)});
  Val t = Call(Find("gc_get_target_frame_time"), {});
  EXPECT_EQ(t.Kind(), VALUE_INT64);
  EXPECT_EQ(t.v.v64, 0);
  Call(Find("gc_target_frame_time"), {N(250)});
  EXPECT_EQ(Call(Find("gc_get_target_frame_time"), {}).v.v64, 250);
  Call(Find("gc_enable"), {B(false)});
  EXPECT_EQ(Call(Find("gc_is_enabled"), {}).Real(), 0);
  Call(Find("gc_enable"), {B(true)});
  EXPECT_EQ(Call(Find("gc_is_enabled"), {}).Real(), 1);
}

TEST_F(Debug, GameSpeedInFramesAndMicroseconds) {
  Call(Find("game_set_speed"), {N(60), N(0)});
  EXPECT_DOUBLE_EQ(Call(Find("game_get_speed"), {N(1)}).Real(), 1000000.0 / 60);
  EXPECT_EQ(Call(Find("game_get_speed"), {N(0)}).Real(), 60);
  Call(Find("game_set_speed"), {N(20000), N(1)});
  EXPECT_EQ(Call(Find("game_get_speed"), {N(0)}).Real(), 50);
  Call(Find("game_set_speed"), {N(30), N(7)});  // other types change nothing
  EXPECT_EQ(Call(Find("game_get_speed"), {N(0)}).Real(), 50);
  EXPECT_EQ(Err([] { Call(Find("game_set_speed"), {N(-1), N(0)}); }), "game_set_speed() - game time can't run backwards");
  Call(Find("game_set_speed"), {N(0), N(0)});
  EXPECT_EQ(Call(Find("game_get_speed"), {N(0)}).Real(), 0);
}

}  // namespace
