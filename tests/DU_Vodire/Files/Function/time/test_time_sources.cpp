// Time sources driven by an injected clock: frames and seconds, parents and
// pausing, repetitions, nearest expiry, call_later and the built-ins' errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "tests/common/test_values.h"

namespace {

// Drives the time-source tree without a real clock: Step passes a chosen number of microseconds to
// TimeSource_TickRoots and TimeSource_StepAll, and sources that expire call F_Record or
// F_DestroySelf. Both callbacks append to g_calls, which the tests read as the record of what
// fired. SetUp registers the callbacks and looks up their ids before it restarts the time sources,
// and tests pass those ids as numbers through Fn. g_calls grows until it is cleared, so some
// expected counts are totals over several runs.
std::vector<std::string> g_calls;
// Read by F_DestroySelf during the callback, so it must hold the id before the first Step.
int32_t g_selfDestroy = -1;

void F_Record(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetUndefined(&r);
  std::string s = "call";
  for (int i = 0; i < argc; ++i) s += " " + std::to_string(static_cast<int>(RValue_ToReal(&a[i])));
  g_calls.push_back(s);
}
void F_DestroySelf(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  g_calls.push_back("destroying");
  TimeSource_Destroy(g_selfDestroy);
}

class TimeSources : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Clear();
    Function_Add("record", F_Record, -1, false);
    Function_Add("destroy_self", F_DestroySelf, 0, false);
    Time_InitFunctions();
    Function_Find("record", &m_record);
    Function_Find("destroy_self", &m_destroySelf);
    g_calls.clear();
    // Shutdown comes first so that Init does not start on top of sources left by something run
    // earlier.
    TimeSource_Shutdown();
    TimeSource_Init();
  }
  void TearDown() override {
    // Sources go first, as they hold ids of the functions that Function_Clear removes.
    TimeSource_Shutdown();
    Function_Clear();
  }
  RValue Fn(int32_t id) {
    RValue v;
    RValue_FromReal(&v, id);
    return v;
  }
  // One pass of the main loop and one game step of `micros`.
  void Step(int64_t micros = 16667) {
    // The default of 16667 us is 1/60 s rounded up, so sixty steps add up to 1,000,020 us,
    // slightly over a second.
    TimeSource_TickRoots(micros);
    TimeSource_StepAll(micros);
  }
  // Returns the size of g_calls, not the number of calls made by these n steps; clear the list
  // first when only this run should count.
  int Steps(int n, int64_t micros = 16667) {
    for (int i = 0; i < n; ++i) Step(micros);
    return static_cast<int>(g_calls.size());
  }
  int32_t m_record = -1, m_destroySelf = -1;
};

TEST_F(TimeSources, FramePeriodsUnderTheGameSource) {
  RValue f = Fn(m_record);
  const int32_t every = TimeSource_Create(ts::kGameId, 1, ts::kFrames, &f, nullptr, -1, 1);
  const int32_t second = TimeSource_Create(ts::kGameId, 2.5, ts::kFrames, &f, nullptr, -1, 1);  // 2.5 -> 2
  EXPECT_EQ(TimeSource_GetPeriod(second), 2);
  EXPECT_EQ(Steps(3), 0);  // not started
  TimeSource_Start(every);
  EXPECT_EQ(Steps(4), 4);
  TimeSource_Start(second);
  g_calls.clear();
  EXPECT_EQ(Steps(4), 6);  // 4 of the first, 2 of the second
  // Pausing the game source pauses everything below it.
  TimeSource_Pause(ts::kGameId);
  EXPECT_EQ(TimeSource_GetState(every), ts::kPaused);
  g_calls.clear();
  EXPECT_EQ(Steps(5), 0);
  TimeSource_Resume(ts::kGameId);
  // Two steps after resuming give two calls of the one-frame source and one of the two-frame
  // source, whose last period ended exactly with the fourth step above.
  EXPECT_EQ(Steps(2), 3);
}

TEST_F(TimeSources, RepetitionsStopAndStartAgain) {
  RValue f = Fn(m_record);
  const int32_t id = TimeSource_Create(ts::kGlobalId, 1, ts::kFrames, &f, nullptr, 3, 1);
  TimeSource_Start(id);
  EXPECT_EQ(Steps(10), 3);
  EXPECT_EQ(TimeSource_GetState(id), ts::kStopped);
  EXPECT_EQ(TimeSource_GetRepsRemaining(id), 0);
  EXPECT_EQ(TimeSource_GetRepsCompleted(id), 3);
  TimeSource_Start(id);
  // The total goes from 3 to 6: starting a stopped source gives it its three repetitions again.
  EXPECT_EQ(Steps(10), 6);
}

TEST_F(TimeSources, SecondsWithArgumentsAndNearestExpiry) {
  RValue f = Fn(m_record);
  // After-expiry: one second of 1/60 s steps fires in step 60.
  const int32_t after = TimeSource_Create(ts::kGlobalId, 1, ts::kSeconds, &f, nullptr, 1, ts::kAfter);
  TimeSource_Start(after);
  // 59 steps make 983,353 us, short of the 1,000,000 asked for; the sixtieth reaches 1,000,020.
  EXPECT_EQ(Steps(59, 16667), 0);
  EXPECT_EQ(Steps(1, 16667), 1);
  // Nearest: 0.1 s with 1/60 s steps; after 5 steps 16,665 us remain, less than
  // half a step further than the sixth tick would be... fires in the sixth step.
  g_calls.clear();
  const int32_t nearest = TimeSource_Create(ts::kGlobalId, 0.1, ts::kSeconds, &f, nullptr, -1, ts::kNearest);
  TimeSource_Start(nearest);
  int firstAt = 0;
  for (int s = 1; s <= 12 && firstAt == 0; ++s) {
    Step(16667);
    if (!g_calls.empty()) firstAt = s;
  }
  // Six steps make 100,002 us against a period of 100,000. The 2 us over shorten the next period,
  // which is where the 0.000002 below comes from.
  EXPECT_EQ(firstAt, 6);
  // Time remaining counts from the exact expiry (the early call carries a balance).
  EXPECT_NEAR(TimeSource_GetTimeRemaining(nearest), 0.1 - 0.000002, 1e-5);
}

TEST_F(TimeSources, ParentsAndDestroying) {
  RValue f = Fn(m_record);
  const int32_t parent = TimeSource_Create(ts::kGameId, 1, ts::kFrames, &f, nullptr, -1, 1);
  const int32_t child = TimeSource_Create(parent, 1, ts::kFrames, &f, nullptr, -1, 1);
  EXPECT_EQ(TimeSource_GetParent(child), parent);
  std::vector<int32_t> kids;
  ASSERT_TRUE(TimeSource_GetChildren(parent, &kids));
  EXPECT_EQ(kids, std::vector<int32_t>({child}));
  // Starting the parent starts its subtree.
  TimeSource_Start(parent);
  EXPECT_EQ(TimeSource_GetState(child), ts::kActive);
  EXPECT_EQ(Steps(1), 2);
  TimeSource_Destroy(parent);  // refused: it has a child
  EXPECT_TRUE(TimeSource_Exists(parent));
  TimeSource_DestroyTree(parent);
  EXPECT_FALSE(TimeSource_Exists(parent));
  EXPECT_FALSE(TimeSource_Exists(child));
  // Destroying the game source's tree keeps the game source.
  TimeSource_Create(ts::kGameId, 1, ts::kFrames, &f, nullptr, -1, 1);
  TimeSource_DestroyTree(ts::kGameId);
  EXPECT_TRUE(TimeSource_Exists(ts::kGameId));
  EXPECT_TRUE(TimeSource_Root(ts::kGameId)->m_children.empty());
  EXPECT_EQ(TimeSource_GetState(ts::kGlobalId), -1);
}

TEST_F(TimeSources, CallbackDestroyingItsOwnSourceIsDeletedAfterTheCall) {
  RValue f = Fn(m_destroySelf);
  g_selfDestroy = TimeSource_Create(ts::kGameId, 1, ts::kFrames, &f, nullptr, -1, 1);
  TimeSource_Start(g_selfDestroy);
  Step();
  EXPECT_EQ(g_calls, std::vector<std::string>({"destroying"}));
  // The source is already gone from its parent's list when Step returns, and the second Step shows
  // that no further call comes.
  EXPECT_TRUE(TimeSource_Root(ts::kGameId)->m_children.empty());
  Step();
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(TimeSources, CallLaterRunsOnceOrRepeatsUntilCancelled) {
  RValue f = Fn(m_record);
  const int32_t once = TimeSource_CallLater(1, ts::kSeconds, &f, false);
  EXPECT_FALSE(TimeSource_Exists(once));  // not in the id table
  // The sixtieth step fires it; the sixty-first shows that it does not repeat.
  EXPECT_EQ(Steps(61, 16667), 1);
  EXPECT_TRUE(TimeSource_Root(ts::kCallLaterId)->m_children.empty());
  g_calls.clear();
  const int32_t every = TimeSource_CallLater(10, ts::kFrames, &f, true);
  // Calls come at frames 10, 20 and 30; the last five frames are not enough for a fourth.
  EXPECT_EQ(Steps(35), 3);
  EXPECT_EQ(TimeSource_Count(), 1);
  TimeSource_Cancel(every);
  EXPECT_EQ(Steps(30), 3);
  EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSources, ArgumentsReachTheCallback) {
  RValue f = Fn(m_record);
  RValue args;
  RValue_SetUndefined(&args);
  RefCountedArray* arr = Array_NewWithLength(2);
  RValue_FromReal(&arr->items[0], 4);
  RValue_FromReal(&arr->items[1], 5);
  RValue_SetArray(&args, arr);
  const int32_t id = TimeSource_Create(ts::kGlobalId, 1, ts::kFrames, &f, &args, 1, 1);
  // The test drops its own hold on the array before the source has run, so the source has to keep
  // the arguments itself until the callback.
  RValue_Free(&args);
  TimeSource_Start(id);
  Step();
  EXPECT_EQ(g_calls, std::vector<std::string>({"call 4 5"}));
}

TEST_F(TimeSources, BadConfigurationsAreScriptErrors) {
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  // Script errors become C++ exceptions for this test. The handler is a global pointer, so it is
  // put back at the end; only EXPECT checks stand in between, and those do not leave the function
  // early.
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  RValue f = Fn(m_record);
  struct Case {
    int32_t units;
    int64_t reps;
    int32_t expiry;
    const char* message;
  };
  // Each row has one bad field and accepted values in the other two, so the message can be tied to
  // that field.
  const Case cases[] = {{7, 1, 1, "Illegal time source unit type: 7"},
                        {0, 0, 1, "Illegal time source repetition value: 0"},
                        {0, 1, 4, "Illegal time source expiry type: 4"}};
  for (const Case& c : cases) {
    std::string message;
    try {
      TimeSource_Create(ts::kGameId, 1, c.units, &f, nullptr, c.reps, c.expiry);
    } catch (const test_common::ScriptError& e) {
      message = e.message;
    }
    // Looks for the text anywhere in the message, while the second loop compares whole messages.
    // If nothing is thrown, message stays empty and either check fails.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // The callback must name a method or a function; the arguments must be an array.
  RValue text, unknown, number;
  RValue_FromStaticString(&text, "record");
  RValue_FromReal(&unknown, 99999);  // no built-in and no script has it
  RValue_FromReal(&number, 3);
  const struct {
    const RValue* callback;
    const RValue* arguments;
    const char* message;
  } values[] = {{&text, nullptr, "Time source callback must be a method or function"},
                {&unknown, nullptr, "Time source callback must be a method or function"},
                {&f, &number, "Time source callback arguments must be an array"}};
  for (const auto& c : values) {
    std::string message;
    try {
      TimeSource_Create(ts::kGameId, 1, 0, c.callback, c.arguments, 1, 1);
    } catch (const test_common::ScriptError& e) {
      message = e.message;
    }
    EXPECT_EQ(message, c.message);
  }
  RValue_Free(&text);
  g_pErrorShowOrThrow = saved;
  // None of the refused calls may leave a half-made source under the game source.
  EXPECT_TRUE(TimeSource_Root(ts::kGameId)->m_children.empty());
  EXPECT_EQ(TimeSource_Create(99, 1, 0, &f, nullptr, 1, 1), -1);
  // 60 / 120 = 0.5; a period of zero seconds gives infinity.
  EXPECT_DOUBLE_EQ(Time_BpmToSeconds(120), 0.5);
  EXPECT_TRUE(std::isinf(Time_SecondsToBpm(0)));
}

}  // namespace
