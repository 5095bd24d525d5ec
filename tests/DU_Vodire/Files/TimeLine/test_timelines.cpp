// Time lines: moments at speeds below and above 1, backwards, looping, a moment
// that moves the position, deletion keeping indices, a method as a moment, and
// the TMLN reader.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/TimeLine/TimeLine_Data.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

std::vector<std::string> g_methodCalls;
void F_Method(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  g_methodCalls.push_back(self != nullptr ? "method on instance" : "method");
}

class TimeLines : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    TimeLine_Init();
    g_methodCalls.clear();
  }
  void TearDown() override {
    TimeLine_FreeAll();
    World::TearDown();
  }
  // A room with one instance of object 0; its create event starts time line 0.
  CInstance* Run(float speed, float position, bool loop) {
    CObject* o = Obj(0, "t");
    const int32_t start = Code([=](CInstance* self, CInstance*) {
      InstancePathState* s = self->PathState(true);
      s->timelineIndex = 0;
      s->timelineSpeed = speed;
      s->timelinePosition = position;
      self->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
      self->SetFlag(INSTANCE_FLAG_TIMELINE_LOOP, loop);
    });
    On(o, kEventCreate, 0, start);
    Prepare();
    SetRooms({{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
    StartGame();
    return World_CurrentRoom()->m_active.m_first;
  }
  // Time line 0 with moments tracing "t:<time>".
  CTimeLine* Line(std::initializer_list<int32_t> times) {
    const int32_t i = TimeLine_Add();
    for (int32_t t : times) TimeLine_Get(i)->AddCode(t, Trace(std::to_string(t)));
    return TimeLine_Get(i);
  }
  // The trace of each of n steps.
  std::vector<std::string> Steps(int n) {
    std::vector<std::string> out;
    for (int s = 0; s < n; ++s) {
      worldtest::g_Trace.clear();
      Frames(1);
      std::string step;
      for (const std::string& t : worldtest::g_Trace) step += (step.empty() ? "" : ",") + t.substr(2);
      out.push_back(step);
    }
    return out;
  }
};

TEST_F(TimeLines, SpeedOneRunsEachMomentInItsStep) {
  Line({0, 5, 10});
  Run(1, 0, false);
  const auto s = Steps(12);
  EXPECT_EQ(s[0], "0");
  EXPECT_EQ(s[5], "5");
  EXPECT_EQ(s[10], "10");
  EXPECT_EQ(s[11], "");
}

// The phase runs only when a time line was running as the step began: one
// started by a Begin Step event while none ran waits for the next step, and
// one started there while another ran takes its moments at once.
TEST_F(TimeLines, ATimeLineStartedInBeginStepRunsWhenOneRanAtTheStepsStart) {
  Line({0, 1});
  CObject* o = Obj(0, "t");
  On(o, kEventStep, 1, Code([](CInstance* self, CInstance*) {
       if (self->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING)) return;
       InstancePathState* s = self->PathState(true);
       s->timelineIndex = 0;
       self->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
     }));
  Prepare();
  SetRooms({{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  EXPECT_EQ(Steps(3), std::vector<std::string>({"", "0", "1"}));
  // A second instance starting while the first one runs: its moment 0 at once.
  Instance_Create(0, 0, 0, 0);
  EXPECT_EQ(Steps(1), std::vector<std::string>({"0"}));
}

// While a moment runs the current event reads the time-line type, the moment's
// time as its number and the time line as its object.
TEST_F(TimeLines, AMomentReadsItsTimeAsTheEventNumber) {
  TimeLine_Add();  // time line 0 stays empty: the one run is 1
  const int32_t line = TimeLine_Add();
  std::vector<std::string> seen;
  const auto note = Code([&seen](CInstance*, CInstance*) {
    seen.push_back(std::to_string(g_BuiltinEventState.type) + " " + std::to_string(g_BuiltinEventState.number) + " " +
                   std::to_string(g_BuiltinEventState.object));
  });
  TimeLine_Get(line)->AddCode(3, note);
  TimeLine_Get(line)->AddCode(7, note);
  CObject* o = Obj(0, "t");
  On(o, kEventCreate, 0, Code([line](CInstance* self, CInstance*) {
       self->PathState(true)->timelineIndex = line;
       self->PathState(true)->timelineSpeed = 4;
       self->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
     }));
  Prepare();
  SetRooms({{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  Steps(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"100000 3 1", "100000 7 1"}));
}

TEST_F(TimeLines, FractionalAndNegativeSpeeds) {
  Line({1, 2, 3});
  Run(2.5f, 0, false);
  EXPECT_EQ(Steps(2), std::vector<std::string>({"1,2", "3"}));
}

TEST_F(TimeLines, BackwardsRunsInDecreasingOrder) {
  Line({0, 5, 10});
  Run(-3, 10, false);
  EXPECT_EQ(Steps(4), std::vector<std::string>({"10", "5", "", "0"}));
}

TEST_F(TimeLines, SlowSpeedAndLooping) {
  Line({0, 1});
  CInstance* i = Run(0.5f, 0, true);
  // 0 at once, 1 at position 1 (third step), then 1.5 > 1 loops to 0.
  EXPECT_EQ(Steps(5), std::vector<std::string>({"0", "", "1", "0", ""}));
  EXPECT_FLOAT_EQ(i->m_pathState->timelinePosition, 1.0f);
}

TEST_F(TimeLines, MomentThatMovesThePositionKeepsIt) {
  CTimeLine* t = Line({0, 8});
  t->AddCode(2, Code([](CInstance* self, CInstance*) { self->PathState(true)->timelinePosition = 7; }));
  CInstance* i = Run(1, 0, false);
  EXPECT_EQ(Steps(3), std::vector<std::string>({"0", "", ""}));
  EXPECT_FLOAT_EQ(i->m_pathState->timelinePosition, 7);  // no step added after the moment moved it
  EXPECT_EQ(Steps(2), std::vector<std::string>({"", "8"}));
}

TEST_F(TimeLines, DeletingKeepsTheOtherIndices) {
  Line({0});
  const int32_t second = TimeLine_Add();
  TimeLine_Get(second)->AddCode(0, Trace("second"));
  EXPECT_TRUE(TimeLine_Delete(0));
  EXPECT_FALSE(TimeLine_Exists(0));
  EXPECT_EQ(TimeLine_GetCount(), 2);
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
  // An instance running the deleted time line runs nothing (and nothing else).
  Run(1, 0, false);
  EXPECT_EQ(Steps(2), std::vector<std::string>({"", ""}));
}

TEST_F(TimeLines, DeletedWhileRunningStopsQuietly) {
  CTimeLine* t = Line({0, 1, 2});
  t->AddCode(1, Code([](CInstance*, CInstance*) { TimeLine_Delete(0); }));
  TimeLine_Add();
  TimeLine_Get(1)->AddCode(1, Trace("other"));
  Run(3, 0, false);  // 0, then 1 deletes the line: 2 never runs, the other line never does
  EXPECT_EQ(Steps(2), std::vector<std::string>({"0", ""}));
}

TEST_F(TimeLines, MethodMomentRunsThatMethod) {
  Line({});
  CScriptRef* fn = Method_New(F_Method, nullptr, nullptr);
  RValue v;
  RValue_FromObject(&v, fn);
  TimeLine_Get(0)->AddScript(0, v);
  TimeLine_Get(0)->AddCode(1, Trace("code"));
  TimeLine_Get(0)->AddScript(1, v);  // replaces the code moment at 1
  EXPECT_EQ(TimeLine_Get(0)->Count(), 2);
  Run(1, 0, false);
  try {
    Steps(2);
  } catch (const test_common::ScriptError& e) {
    ADD_FAILURE() << e.message;
  }
  EXPECT_EQ(g_methodCalls, std::vector<std::string>({"method on instance", "method on instance"}));
  EXPECT_TRUE(worldtest::g_Trace.empty());
}

TEST(TimeLineData, ReaderRoundTripAndBadRecords) {
  std::vector<TimeLineDesc> descs(2);
  descs[0].name = "tl";
  descs[0].moments = {{0, 3}, {7, 4}};
  descs[1].name.reset();
  GameDataWriter w;
  AddTimeLines(w, descs);
  GameData data;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  std::vector<TimeLineRecord> records;
  std::string error;
  ASSERT_TRUE(TimeLineData_ReadChunk(*data.KeptChunk(GameData_Tag("TMLN")), &records, &error)) << error;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].name, "tl");
  ASSERT_EQ(records[0].moments.size(), 2u);
  EXPECT_EQ(records[0].moments[1].time, 7);
  EXPECT_EQ(records[0].moments[1].codeIndex, 4);
  EXPECT_FALSE(records[1].present);

  GameDataWriter bad;
  ChunkBuffer& c = bad.AddChunk(Tag("TMLN"));
  c.U32(1);
  c.U32(0x7FFFFF00u);
  GameData b;
  b.SetImage(bad.Build());
  ASSERT_TRUE(b.PrePass() && b.LoadGameData());
  EXPECT_FALSE(TimeLineData_ReadChunk(*b.KeptChunk(GameData_Tag("TMLN")), &records, &error));
  EXPECT_EQ(error.rfind("Error on load", 0), 0u);
}

}  // namespace
