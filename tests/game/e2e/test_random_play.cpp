// Long runs of random input through every room the game has: at a fixed frame
// time, a seeded random player presses anything (RandomPlayer.h) while a tour
// brings the game into each room the way the game itself goes there, lap after
// lap. No script error may happen, the game must keep running, and memory must
// stop growing once the first lap has warmed the caches up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/GC.h"
#include "tests/game/e2e/E2eFixture.h"
#include "tests/game/e2e/RandomPlayer.h"

namespace e2e_test {
namespace {

int g_quitPresses = 0;
// The quit buttons are pressed by chance too; the run counts the press and goes
// on (quitting itself is walked in the full-path tests).
void NoQuit(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ++g_quitPresses;
  RValue_SetUndefined(&result);
}

struct Stop {
  const char* name;
  int room;
  std::function<void(GameHarness&)> enter;
};

void Goto(GameHarness& h, int room) {
  if (h.Room() != room) h.Call("room_goto", {room});
}

// A run begun as the main menu's New Game begins one, then the room.
void NewRun(GameHarness& h, int room) {
  h.SetGlobal("MetaLevel", 1);
  h.Call("scrStartNewGame");
  h.Call("room_goto", {room});
}

// The rooms in the order of the tour, each entered by the game's own way there.
std::vector<Stop> Tour() {
  return {
      {"language page", rmLanguage, [](GameHarness& h) { Goto(h, rmLanguage); }},
      {"splash logos", rmSplash1, [](GameHarness& h) { Goto(h, rmSplash1); }},
      {"main menu", rmMainMenu, [](GameHarness& h) { Goto(h, rmMainMenu); }},
      {"settings", rmSettings, [](GameHarness& h) { Goto(h, rmSettings); }},
      {"credits", rmCredits, [](GameHarness& h) { Goto(h, rmCredits); }},
      {"modifier screen", rmModifiers,
       [](GameHarness& h) {
         h.SetGlobal("MetaLevel", 3);
         Goto(h, rmModifiers);
       }},
      {"intro cutscene", rmIntroCutscene, [](GameHarness& h) { NewRun(h, rmIntroCutscene); }},
      {"hub", rmMap, [](GameHarness& h) { NewRun(h, rmMap); }},
      {"pause menu", rmPauseMenu, [](GameHarness& h) { Goto(h, rmPauseMenu); }},
      {"hub again", rmMap, [](GameHarness& h) { Goto(h, rmMap); }},
      {"arena from a battle node", rmArena,
       [](GameHarness& h) {
         if (h.Room() != rmMap) {
           NewRun(h, rmMap);
           h.Step(3);
         }
         h.SetGlobal("Funds", 500);
         for (const char* node : {"objMAP_BattleDayCounter", "objMAP_BattleLevelCounter", "objMAP_BattleCriminal"})
           if (CInstance* n = h.Find(node)) {
             h.Call("event_user", {1}, n);
             break;
           }
       }},
      {"run end", rmRunEnd, [](GameHarness& h) { Goto(h, rmRunEnd); }},
      {"ending", rmEnding, [](GameHarness& h) { Goto(h, rmEnding); }},
      {"ending cutscene", rmEndingCutscene, [](GameHarness& h) { Goto(h, rmEndingCutscene); }},
  };
}

struct Sample {
  int64_t heap, resident;
  double instances;
  // Objects the collector holds at the quiet place as its automatic step left
  // them, and after a full collection; its count of objects freed since the
  // start before and after that collection.
  int32_t autoLive, fullLive;
  int64_t freedBefore, freedAfter;
};

// Frames a stop is played for; SPD_E2E_STOP_FRAMES changes it for a longer soak.
int StopFrames() {
  const char* v = std::getenv("SPD_E2E_STOP_FRAMES");
  return v != nullptr ? std::max(10, std::atoi(v)) : 420;
}

class RandomPlay : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomPlay, EveryRoomTakesAnyInputWithoutAnErrorAndMemoryLevelsOff) {
  // SPD_E2E_SEED_OFFSET moves both seeds, for a soak with other input.
  const char* offset = std::getenv("SPD_E2E_SEED_OFFSET");
  const uint32_t seed = GetParam() + (offset != nullptr ? static_cast<uint32_t>(std::atoi(offset)) : 0u);
  GameHarness h;
  HarnessOptions o;
  o.seed = seed;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  ASSERT_GE(Function_Replace("game_end", NoQuit), 0);
  g_quitPresses = 0;
  RandomPlayer player(h, seed);
  const std::vector<Stop> tour = Tour();
  const char* lapsEnv = std::getenv("SPD_E2E_LAPS");
  const int laps = lapsEnv != nullptr ? std::max(3, std::atoi(lapsEnv)) : 4, perStop = StopFrames();
  std::set<int> reached;
  std::vector<Sample> samples;
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // Warm-up: every room seen in every language, so that the fonts' pages and
  // the text caches of all twelve are made before memory is measured.
  for (int language = 0; language < 12; ++language) {
    h.Call("SetLanguage", {language});
    for (const Stop& s : tour) {
      s.enter(h);
      h.Step(15);
      frames += 15;
    }
  }
  ASSERT_TRUE(h.ScriptErrors().empty()) << "warm-up:\n" << h.ScriptErrors().front();
  auto sample = [&] {
    // The same quiet place each time: the main menu in English in a window of
    // one size (the surfaces follow the window), after two seconds of no input.
    player.LetGoOfAll();
    h.Call("SetLanguage", {0});
    Goto(h, rmMainMenu);
    h.Call("window_set_size", {1024, 737});
    // The cursor on the showcase top's own place, off every button: the top comes
    // to rest under it and no hover or spark is under way when the count is taken.
    h.MouseMove(693, 328);
    h.Step(120);
    frames += 120;
    // A bubble the top popped on its way there throws sparks that live a
    // moment longer: the count waits for them to go.
    const int spark = h.Object("objSpark");
    for (int i = 0; i < 240 && spark >= 0 && h.Call("instance_number", {spark}).Real() > 0; ++i, ++frames) h.Step(1);
    const GCStats before = GC_GetStats();
    // A full collection of every generation, now (gc_collect would only make the
    // next frame's step run to its end, over the generations it was going to
    // collect).
    GC_CollectAll();
    const GCStats after = GC_GetStats();
    // The runner tells the C heap to keep up to 64 MiB of freed memory for
    // reuse; it is handed back first, so that resident memory counts what is held.
    malloc_trim(0);
    samples.push_back({HeapInUse(), ResidentBytes(), h.Call("instance_number", {-3}).Real(), before.liveObjects,
                       after.liveObjects, before.totalObjectsFreed, after.totalObjectsFreed});
  };
  for (int lap = 0; lap < laps; ++lap) {
    sample();
    for (const Stop& s : tour) {
      s.enter(h);
      for (int i = 0; i < 4 && h.Room() != s.room; ++i) h.Step(1);
      EXPECT_EQ(h.Room(), s.room) << "lap " << lap << ": the tour did not reach the " << s.name;
      for (int i = 0; i < perStop && !h.GameEnded(); ++i) {
        player.Frame();
        h.Step(1);
        reached.insert(h.Room());
      }
      frames += perStop;
      if (std::getenv("SPD_E2E_MEMORY") != nullptr)
        std::printf("lap %d after %s (now %s): heap %.1f MB, window %gx%g, language %g\n", lap, s.name,
                    RoomName(h.Room()), HeapInUse() / 1048576.0, h.Call("window_get_width").Real(),
                    h.Call("window_get_height").Real(), h.GlobalReal("Language"));
      ASSERT_FALSE(h.GameEnded()) << "lap " << lap << ", " << s.name << ": the game ended in "
                                  << RoomName(h.Room()) << "\n"
                                  << (h.ScriptErrors().empty() ? std::string("(no script error)")
                                                               : h.ScriptErrors().front());
      ASSERT_TRUE(h.ScriptErrors().empty()) << "lap " << lap << ", " << s.name << ":\n" << h.ScriptErrors().front();
    }
  }
  sample();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("seed %u: %lld frames in %.1f s, %d resizes, %d focus changes, %d quit presses, rooms:", seed,
              static_cast<long long>(frames), seconds, player.resizes, player.focusChanges, g_quitPresses);
  for (int r : reached) std::printf(" %s", RoomName(r));
  std::printf("\n");
  for (size_t i = 0; i < samples.size(); ++i)
    std::printf("  sample %zu: heap %.1f MB, resident %.1f MB, %g instances, %d objects held (%d after a full collection)\n",
                i, samples[i].heap / 1048576.0, samples[i].resident / 1048576.0, samples[i].instances,
                samples[i].autoLive, samples[i].fullLive);
  EXPECT_GE(frames, 20000);
  for (int room = 0; room < kRoomCount; ++room)
    if (room != rmBoot) {
      EXPECT_TRUE(reached.count(room)) << RoomName(room) << " never reached";
    }
  // The automatic step keeps up: over a lap it frees most of what the lap left
  // behind (about three thousand objects, with a third as many at most left to
  // the full collection at its end). A step that had stopped freeing after its
  // first collection left nearly all of it to these full collections, which hid
  // it from the memory figures below.
  for (size_t i = 1; i < samples.size(); ++i) {
    const int64_t byStep = samples[i].freedBefore - samples[i - 1].freedAfter;
    const int64_t byFull = samples[i].freedAfter - samples[i].freedBefore;
    EXPECT_GT(byStep, byFull) << "lap " << i - 1;
  }
  // After the warm-up and the first lap (caches, fonts, textures and pools
  // made), the laps cost nothing more: the same instances, and heap and resident
  // memory within a small allowance for the C heap's own fragmentation.
  for (size_t i = 2; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].instances, samples[1].instances) << "sample " << i;
    EXPECT_LT(samples[i].heap - samples[1].heap, 4 << 20) << "sample " << i;
    EXPECT_LT(samples[i].resident - samples[1].resident, 8 << 20) << "sample " << i;
  }
  h.Stop();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPlay, ::testing::Values(11u, 29u));

// The same tour with the collector held to small slices of work, so that each
// collection spreads its marking, sweep, set shift and compaction over many
// frames while the game stores into its instances. A store the collector does
// not record lets it free an object an instance still holds: the game then
// reads another object's memory, and the next collection that marks the
// instance follows a dangling pointer. The collector's records are checked
// after every frame, so that a lost store shows where it happens.
TEST(RandomPlayInSlices, EveryRoomTakesAnyInputWhileEachCollectionRunsOverManyFrames) {
  struct Slices {
    Slices() { GC_SetSliceLimitForTests(100); }
    ~Slices() { GC_SetSliceLimitForTests(0); }
  } slices;
  constexpr uint32_t kSeed = 29;
  GameHarness h;
  HarnessOptions o;
  o.seed = kSeed;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  ASSERT_GE(Function_Replace("game_end", NoQuit), 0);
  RandomPlayer player(h, kSeed);
  const int32_t collectionsBefore = GC_GetStats().collectionCounter;
  // The warm-up's walk through every room in every language, then laps of input.
  for (int language = 0; language < 12; ++language) {
    h.Call("SetLanguage", {language});
    for (const Stop& s : Tour()) {
      s.enter(h);
      for (int i = 0; i < 15; ++i) {
        h.Step(1);
        const std::string fault = GC_CheckHeapForTests();
        ASSERT_EQ(fault, "") << "language " << language << ", " << s.name << ", frame " << i;
      }
    }
  }
  ASSERT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  for (int lap = 0; lap < 3; ++lap) {
    for (const Stop& s : Tour()) {
      s.enter(h);
      for (int i = 0; i < 200 && !h.GameEnded(); ++i) {
        player.Frame();
        h.Step(1);
        const std::string fault = GC_CheckHeapForTests();
        ASSERT_EQ(fault, "") << "lap " << lap << ", " << s.name << ", frame " << i;
      }
      ASSERT_FALSE(h.GameEnded()) << "lap " << lap << ", " << s.name;
      ASSERT_TRUE(h.ScriptErrors().empty()) << "lap " << lap << ", " << s.name << ":\n" << h.ScriptErrors().front();
    }
  }
  // Collections of every kind ran, and ran in slices.
  EXPECT_GT(GC_GetStats().collectionCounter - collectionsBefore, 20);
  h.Stop();
}

}  // namespace
}  // namespace e2e_test
