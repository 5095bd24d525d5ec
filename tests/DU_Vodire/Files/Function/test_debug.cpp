// Debug messages on the output console, the debug overlay's switches, debug_event,
// collector settings and game speed.
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Win32/Clock.h"
#include "test_corelib_util.h"
#include "tests/common/recording_console.h"

using namespace corelibtest;

namespace {

// Drives the debug built-ins by name through g_DebugEntries and checks what they leave behind:
// console text, overlay flags, collector settings, game speed, logged messages and the structs
// that debug_event returns. Nearly all of that state is global. The fixture saves and restores the
// speed and two collector settings, while the tests put back the other globals they change.
// Messages shown by a script are captured on g_ReleaseConsole, and the instance and resource dumps
// on g_MainConsole, so a test must replace the right one before its call.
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
    // These are read before a test body runs, because the built-ins under test write the same
    // globals. The initialisers of the fields below are overwritten here.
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
  // Extra arguments fill the numbered places, and the whole number 1 prints without decimals,
  // unlike 2.5 above. The _ext form takes its values from an array, where {1}{0} picks them in
  // reverse and gives ba.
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
    // One call counts as one write whatever its length, which is how the splitting of a long
    // message shows.
    ++writes;
    va_list args;
    va_start(args, format);
    test_common::AppendFormatted(&text, format, args);
    va_end(args);
  }
};

TEST_F(Debug, LongMessagesGoOutInPieces) {
  CountingConsole out;
  // The global is swapped by hand and put back before the checks, so it does not outlive the local
  // console it points to.
  tagIConsole* saved = g_ReleaseConsole;
  g_ReleaseConsole = &out;
  // 2500 characters leave 2500 - 2 * 1023 = 454 for the third write, which also carries the new
  // line.
  const std::string text(2500, 'x');
  Call(Find("show_debug_message"), {S(text)});
  g_ReleaseConsole = saved;
  EXPECT_EQ(out.text, text + "\n");
  EXPECT_EQ(out.writes, 3);  // 1023 + 1023 + the rest with its new line
}

TEST_F(Debug, CollectorSettings) {
  // A negative time is stored as 0. The getter answers with an int64, so the test reads v64 and
  // not the real number.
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

// gc_get_stats reports the traversal time of the generation collected last, as
// that generation's record holds it.
TEST_F(Debug, CollectorStatsCarryTheTraversalTimeOfTheGenerationCollectedLast) {
  // A full collection makes sure some generation was collected last. Its number indexes
  // g_GCGenerations below, hence the fatal range checks before that.
  GC_CollectAll();
  const GCStats s = GC_GetStats();
  ASSERT_GE(s.lastCollected, 0);
  ASSERT_LT(s.lastCollected, 5);
  GCGeneration& generation = g_GCGenerations[s.lastCollected];
  const int64_t saved = generation.traversalMicros;
  // A planted value shows which record the built-in reads, as a real time could be 0 or match
  // another generation's. It is put back before the next fatal check can leave the test.
  generation.traversalMicros = 4321;
  Val stats = Call(Find("gc_get_stats"), {});
  generation.traversalMicros = saved;
  ASSERT_NE(stats.v.pObj, nullptr);
  const RValue* time = stats.v.pObj->FindMemberByName("traversal_time");
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->val, 4321);
}

TEST_F(Debug, GameSpeedInFramesAndMicroseconds) {
  // Type 0 is frames per second and type 1 microseconds per frame. Each converts into the other by
  // dividing a million: 60 gives about 16666.67, and 20000 gives 50.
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


// The overlay's switches: each call, then the window flags, minimised flags, scale
// and alpha it leaves, and what is_debug_overlay_open answers.
TEST_F(Debug, OverlaySwitches) {
  // The overlay state is global, and the first step expects its defaults.
  g_DebugOverlay = DebugOverlayState();
  constexpr uint32_t kOn = kDebugOverlayVisible, kOverview = kDebugOverlayOverview, kLog = kDebugOverlayLog;
  // Steps build on one another: each row holds the whole state after its call, including what
  // earlier rows left. Moving a row changes what the later ones must expect. A null builtin only
  // checks the state as it stands.
  struct Step {
    const char* what;
    const char* builtin;
    std::vector<Val> args;
    uint32_t window, minimised;
    float scale, alpha;
    bool open;
  };
  std::vector<Step> steps;
  steps.push_back({"start", nullptr, {}, 0, 0, 1.0f, 0.8f, false});
  steps.push_back({"shown", "show_debug_overlay", {B(true)}, kOn | kOverview, kOn | kOverview, 1.0f, 0.8f, true});
  // Scale 10 is cut to 4 and alpha -1 raised to 0. Asking for windows that are not minimised
  // clears the overview's minimised bit but leaves the overlay's own.
  steps.push_back({"not minimised, scale and alpha clamped", "show_debug_overlay", {B(true), B(false), N(10), N(-1)},
                   kOn | kOverview, kOn, 4.0f, 0.0f, true});
  // Undefined keeps the scale at 4, but in the second place it acts like a left-out argument: the
  // overview is minimised again, as in the step that first showed it.
  steps.push_back({"undefined keeps them", "show_debug_overlay", {B(true), U(), U(), N(0.5)},
                   kOn | kOverview, kOn | kOverview, 4.0f, 0.5f, true});
  steps.push_back({"small scale", "show_debug_overlay", {B(true), B(true), N(0.1)}, kOn | kOverview,
                   kOn | kOverview, 0.5f, 0.5f, true});
  // Hiding clears only the visible bit, so the overview is still marked as open for the next time
  // the overlay shows.
  steps.push_back({"hidden, windows kept", "show_debug_overlay", {B(false)}, kOverview, kOn | kOverview, 0.5f, 0.5f,
                   false});
  // Turning the log on sets the visible bit as well, though the overlay was hidden. Turning it off
  // below clears both bits, and the overview bit survives either way.
  steps.push_back({"log shows the overlay", "show_debug_log", {B(true)}, kOn | kOverview | kLog, kOn | kOverview,
                   0.5f, 0.5f, true});
  steps.push_back({"log off hides it too", "show_debug_log", {B(false)}, kOverview, kOn | kOverview, 0.5f, 0.5f,
                   false});
  for (Step& s : steps) {
    if (s.builtin != nullptr) {
      // The arguments are moved out of the step, which is why the loop takes it by non-const
      // reference.
      const Val r = Call(Find(s.builtin), std::move(s.args));
      EXPECT_EQ(RValue_Kind(r.v), VALUE_UNDEFINED) << s.what;
    }
    EXPECT_EQ(g_DebugOverlay.windowFlags, s.window) << s.what;
    EXPECT_EQ(g_DebugOverlay.minimisedFlags, s.minimised) << s.what;
    EXPECT_FLOAT_EQ(g_DebugOverlay.scale, s.scale) << s.what;
    EXPECT_FLOAT_EQ(g_DebugOverlay.alpha, s.alpha) << s.what;
    const Val open = Call(Find("is_debug_overlay_open"), {});
    EXPECT_EQ(RValue_Kind(open.v), VALUE_BOOL) << s.what;
    EXPECT_EQ(open.v.val != 0, s.open) << s.what;
  }
  g_DebugOverlay = DebugOverlayState();
}

// The members of a struct as "name=value;" in order of name.
std::string Members(const Val& v) {
  std::vector<std::string> names;
  ZRObjectBase* o = v.v.pObj;
  // Only these four names are looked up, and those found are listed in this order without their
  // values. Another member of the struct would not show in the result.
  for (const char* name : {"totalUsed", "free", "peakUsage", "usedMem"})
    if (const RValue* m = o->FindMemberByName(name)) {
      EXPECT_EQ(RValue_Kind(*m), VALUE_INT64) << name;
      names.push_back(name);
    }
  std::string out;
  for (const std::string& n : names) out += n + ";";
  return out;
}

TEST_F(Debug, DebugEventCommands) {
  // The first table already switches tracing on, so both settings are saved before it runs.
  const bool savedTrace = g_VMTrace;
  const bool savedThreaded = GC_GetThreadedSweep();
  struct Case {
    const char* command;
    const char* members;  // of the struct it returns
  } cases[] = {
      {"GetUsedMem", "usedMem;"},
      {"VMTraceOn", ""},
      {"NoSuchCommand", ""},
      {"glDebug", ""},
  };
  for (const Case& c : cases) {
    const Val r = Call(Find("debug_event"), {S(c.command)});
    // Members reads the object pointer without checking it, so a result of another kind must stop
    // the test here. Even an unknown command returns a struct.
    ASSERT_EQ(RValue_Kind(r.v), VALUE_OBJECT) << c.command;
    EXPECT_EQ(Members(r), c.members) << c.command;
  }
  const Val used = Call(Find("debug_event"), {S("GetUsedMem")});
  EXPECT_GT(used.v.pObj->FindMemberByName("usedMem")->v64, 0);

  // The memory report: the totals the manager has (the peak at least), quiet or not.
  test_common::RecordingConsole out(&g_ReleaseConsole);
  const Val quiet = Call(Find("debug_event"), {S("DumpMe"), B(true)});  // six characters are enough
  EXPECT_NE(quiet.v.pObj->FindMemberByName("peakUsage"), nullptr);
  EXPECT_EQ(out.Text(), "");
  const Val loud = Call(Find("debug_event"), {S("DumpMemory")});
  EXPECT_NE(loud.v.pObj->FindMemberByName("peakUsage"), nullptr);
  EXPECT_NE(out.Text().find("Peak memory used = "), std::string::npos) << out.Text();

  // Switches, by their full names and their first characters.
  struct Switch {
    const char* command;
    bool trace, threaded;
  } switches[] = {
      {"VMTraceOn", true, false},       {"VMTraceOff", false, false},  {"MultithreadGCOn", false, true},
      {"MultithreadGCOffline", false, false},  // "MultithreadGCOf" is all that is compared
  };
  // Both switches are checked after each command, so a row also proves that its command left the
  // other switch alone. That needs a known start: threaded sweeping off here, and tracing set by
  // the first row.
  GC_SetThreadedSweep(false);
  for (const Switch& s : switches) {
    Call(Find("debug_event"), {S(s.command)});
    EXPECT_EQ(g_VMTrace, s.trace) << s.command;
    EXPECT_EQ(GC_GetThreadedSweep(), s.threaded) << s.command;
  }
  g_VMTrace = savedTrace;
  GC_SetThreadedSweep(savedThreaded);
}

// The console switch, the instance dump of the current room on the debug console,
// and the debugger's log left alone when the game data keeps its messages off.
TEST_F(Debug, DebugEventSwitchesDumpsAndTheDebuggerLog) {
  const bool savedCopy = g_ConsoleSettings.outputDebugString;
  Call(Find("debug_event"), {S("OutputDebugOn")});
  EXPECT_TRUE(g_ConsoleSettings.outputDebugString);
  Call(Find("debug_event"), {S("OutputDebugOff")});
  EXPECT_FALSE(g_ConsoleSettings.outputDebugString);
  g_ConsoleSettings.outputDebugString = savedCopy;

  CObject object;
  object.name = "obj_thing";
  // Two instances linked by hand stand in for a room's active list. Only the first gets an object,
  // so the dump names its type and reports the second as unknown.
  CInstance a(0, 0, 100001, 0, false), b(0, 0, 100002, 0, false);
  a.m_object = &object;
  a.m_roomNext = &b;
  CRoom room;
  room.m_active.m_first = &a;
  room.m_active.m_last = &b;
  room.m_active.m_count = 2;
  CRoom* savedRoom = g_RunRoom;
  g_RunRoom = &room;
  {
    test_common::RecordingConsole debug(&g_MainConsole);
    Call(Find("debug_event"), {S("DumpInstancesNow")});  // ten characters are compared
    EXPECT_EQ(debug.Text(), "Instance 0 of type obj_thing\nInstance 1 of unknown type \n");
  }
  g_RunRoom = savedRoom;
  // The links are undone while all the locals still exist. They are destroyed in reverse order,
  // the room first and then b before a, so the room ends with an empty list and a does not keep a
  // pointer to a destroyed b.
  room.m_active = RoomInstanceList{};
  a.m_object = nullptr;
  a.m_roomNext = nullptr;

  // The log is emptied first so that the count covers just the two calls below. The debug_event
  // call logs its own command text there, next to the message of show_debug_message.
  Debug_ClearMessages();
  Call(Find("debug_event"), {S("glDebug")});
  Call(Find("show_debug_message"), {S("hello")});
  ASSERT_EQ(Debug_MessageCount(), 2u);
  EXPECT_EQ(Debug_Messages()[0].text, "glDebug");
  EXPECT_EQ(Debug_Messages()[1].text, "hello");
  Debug_ClearMessages();
  // With the flag set, the same two calls add nothing, and the count stays at 0 after the clear.
  g_BuiltinGameInfo.headerFlags = 1;
  Call(Find("debug_event"), {S("glDebug")});
  Call(Find("show_debug_message"), {S("hello")});
  g_BuiltinGameInfo.headerFlags = 0;
  EXPECT_EQ(Debug_MessageCount(), 0u);
}

// Every table's members and console lines, from the data structures and the
// program's sources; printing off with a second argument of true.
TEST_F(Debug, ResourceCountsFillTheStructAndPrintEachTable) {
  const ResourceCountSources saved = g_ResourceCountSources;
  // Starting from empty sources makes each table without a function below report 0, whatever the
  // program had installed. The buffers source also fills in the highest index and the allocated
  // size, while surfaces and sprites give a count alone.
  g_ResourceCountSources = ResourceCountSources();
  g_ResourceCountSources.buffers = [](int32_t* maxIndex, int32_t* allocated) {
    *maxIndex = 6;
    *allocated = 32;
    return 3;
  };
  g_ResourceCountSources.surfaces = [] { return 2; };
  g_ResourceCountSources.sprites = [] { return 40; };
  // Destroying the first list leaves a gap, so the number of live lists and the highest index are
  // told apart. The other figures are taken from the table itself, since the test does not assume
  // it began empty.
  const int32_t a = DS_CreateList(), b = DS_CreateList();
  DS_DestroyList(a);
  const DsTableStats lists = DS_GetTableStats(DS_KIND_LIST);
  std::string text;
  {
    test_common::RecordingConsole debug(&g_MainConsole);
    const Val r = Call(Find("debug_event"), {S("ResourceCounts")});
    text = debug.Text();
    const auto member = [&](const char* name) {
      // A missing member is reported and answered with -99, a number no check here expects, so the
      // lookup does not read through a null pointer.
      const RValue* v = r.v.pObj->FindMemberByName(name);
      EXPECT_NE(v, nullptr) << name;
      EXPECT_TRUE(v == nullptr || RValue_Kind(*v) == VALUE_INT32) << name;
      return v != nullptr ? v->v32 : -99;
    };
    EXPECT_EQ(member("listCount"), lists.live);
    EXPECT_EQ(member("listMaxIndex"), b);
    EXPECT_EQ(member("listArrayAllocatedSize"), lists.count);
    EXPECT_EQ(member("bufferCount"), 3);
    EXPECT_EQ(member("bufferMaxIndex"), 6);
    EXPECT_EQ(member("bufferArrayAllocatedSize"), 32);
    EXPECT_EQ(member("mpGridCount"), 0);  // no source: an empty table
    EXPECT_EQ(member("mpGridMaxIndex"), -1);
    EXPECT_EQ(member("surfaceCount"), 2);
    EXPECT_EQ(member("spriteCount"), 40);
    EXPECT_EQ(member("timelineCount"), 0);
    EXPECT_EQ(r.v.pObj->FindMemberByName("instanceCount"), nullptr);  // no current room
  }
  const std::string buffers = "Buffers : 3 (Max Index 6 Allocated Size 32)\n";
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the heading. The searches below join neighbouring lines, which tests their order
  // too.
  EXPECT_EQ(text.rfind("Resource Counts\nDS Lists: ", 0), 0u) << text;
  EXPECT_NE(text.find(buffers + "Audio Emitters : 0 (Max Index -1 Allocated Size 0)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Particle Types : 0 (Max Index -1 Allocated Size 0)\nSurfaces: 2\nParticle Emitters: 0\n"
                      "Time Sources: 0\nSprites: 40\nPaths: 0\nFonts: 0\nRooms: 0\nTimelines: 0\n"),
            std::string::npos)
      << text;
  {
    test_common::RecordingConsole debug(&g_MainConsole);
    const Val quiet = Call(Find("debug_event"), {S("ResourceCounts"), B(true)});
    EXPECT_EQ(debug.Text(), "");
    EXPECT_NE(quiet.v.pObj->FindMemberByName("bufferCount"), nullptr);
  }
  DS_DestroyList(b);
  g_ResourceCountSources = saved;
}

TEST_F(Debug, BreakOnErrorSetsTheErrorDialogsBreakForGood) {
  // The flag is cleared by hand before and after, because the command only sets it and the fixture
  // does not restore it.
  g_ErrorBreakIntoDebugger = false;
  const Val r = Call(Find("debug_event"), {S("BreakOnError")});
  EXPECT_EQ(RValue_Kind(r.v), VALUE_OBJECT);
  EXPECT_TRUE(g_ErrorBreakIntoDebugger);
  Call(Find("debug_event"), {S("NoSuchCommand")});  // nothing clears it
  EXPECT_TRUE(g_ErrorBreakIntoDebugger);
  g_ErrorBreakIntoDebugger = false;
}

TEST_F(Debug, CrashNowFailsAsAFaultDoes) {
  // (A fault handler, the crash report's or a sanitizer's, may end the process itself.)
  EXPECT_DEATH(Call(Find("debug_event"), {S("CrashNow")}), "");
}

}  // namespace
