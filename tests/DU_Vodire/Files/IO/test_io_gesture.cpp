// Gestures from synthetic touch sequences with an injected clock: taps and their
// counts, double taps, drags and flicks, touch tracks, pinches and rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/IO/IO_Gesture.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

// Drives the gesture recogniser through the game's touch input and checks which events it
// dispatches. Touch writes a contact record and reports it to the input state; Step rolls that
// into a frame, moves the injected clock on and runs Gesture_Update, whose dispatches land in
// g_events through Record. The tests read that list and often clear it between phases, so that a
// check covers just the latest steps. A contact stays as it is until the next Touch call, so
// holding a finger still takes nothing but steps.
struct Event {
  int32_t kind;
  std::vector<std::pair<std::string, double>> values;
  // A key the event did not carry reads as -999, which no expected value equals, so a missing
  // value fails an equality check instead of passing as 0.
  double Get(const char* key) const {
    for (const auto& [k, v] : values)
      if (k == key) return v;
    return -999;
  }
};
std::vector<Event> g_events;

// Installed as the dispatch callback. The values are copied out of the map during the call, so the
// tests don't depend on how long the map lives; an id with no map still records the kind.
void Record(int32_t kind, int32_t map, const std::vector<int32_t>&) {
  Event e{kind, {}};
  if (CDS_Map* m = DS_GetMap(map)) {
    for (const char* key : {"tapcount", "isflick", "touch", "touch1", "touch2", "relativescale", "absolutescale",
                            "relativeangle", "absoluteangle", "rawposX", "rawposY", "midpointX"}) {
      RValue k;
      RValue_FromReal(&k, 0);
      RValue_SetStringCopy(&k, key);
      if (DsMapPair* p = m->Find(&k)) e.values.emplace_back(key, p->value.val);
      RValue_Free(&k);
    }
  }
  g_events.push_back(e);
}

struct GestureTest : ::testing::Test {
  // Microseconds: Step adds ms * 1000, so a 16 ms step moves it from 10000000 to 10016000.
  int64_t now = 10000000;
  void SetUp() override {
    IO_ResetState();
    Window_ClearTouchPointers();
    IO_UpdateState();
    Gesture_Shutdown();
    g_GestureSettings = GestureSettings{};
    g_GestureInstances = GestureInstances{};
    g_GestureInstances.countObjectsWithGestureEvents = [] { return 1; };
    g_GestureInstances.dispatch = Record;
    Gesture_ResetEventCount();
    g_events.clear();
  }
  void TearDown() override {
    Gesture_Shutdown();
    g_GestureInstances = GestureInstances{};
    Gesture_ResetEventCount();
  }
  // A touch contact of device d (record d) down, moved or up.
  void Touch(int d, int x, int y, bool down) {
    TouchSlot& t = IO_TouchPointerTable[d];
    // The record is written before IO_OnTouchSlot reports it, so both agree. Device 3 down gets
    // the id 103; a lifted contact gets -1.
    t = down ? TouchSlot{kTouchStateDown, x, y, 0, 100 + d} : TouchSlot{0, x, y, 0, -1};
    IO_OnTouchSlot(d, x, y, down);
  }
  // One game step `ms` milliseconds after the last.
  void Step(int ms = 16) {
    // The last frame's edges go before the roll-over, and the gesture update comes last so that it
    // sees this step's contacts at this step's time.
    IO_ClearFrameEdges();
    IO_UpdateState();
    now += ms * 1000;
    Gesture_Update(now);
  }
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> k;
    for (const auto& e : g_events) k.push_back(e.kind);
    return k;
  }
};

}  // namespace

TEST_F(GestureTest, NoGestureEventsMeansNoTracksOrRecognisers) {
  g_GestureInstances.countObjectsWithGestureEvents = [] { return 0; };
  // SetUp reset the count for a counter that gave 1, so it is reset again for the one that gives
  // 0.
  Gesture_ResetEventCount();
  Touch(0, 10, 10, true);
  Step();
  Step();
  EXPECT_TRUE(Gesture_Tracks().empty());
  EXPECT_TRUE(Gesture_Active().empty());
}

TEST_F(GestureTest, AQuickTouchIsOneTapInTheReleaseStep) {
  Touch(0, 100, 100, true);
  Step();
  Step();
  EXPECT_TRUE(g_events.empty());
  Touch(0, 100, 100, false);
  Step();
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_TAP}));
  EXPECT_EQ(g_events[0].Get("tapcount"), 1);
  EXPECT_EQ(g_events[0].Get("rawposX"), 100);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_TRUE(Gesture_Active().empty());
}

TEST_F(GestureTest, TapCountingCountsThreeTapsAndOneDoubleTap) {
  for (int tap = 0; tap < 3; ++tap) {
    Touch(0, 50, 50, true);
    Step();
    Touch(0, 50, 50, false);
    Step();
  }
  for (int i = 0; i < 10; ++i) Step();
  std::vector<double> counts;
  for (const auto& e : g_events)
    if (e.kind == GESTURE_TAP) counts.push_back(e.Get("tapcount"));
  EXPECT_EQ(counts, (std::vector<double>{1, 2, 3}));
  int doubles = 0;
  for (const auto& e : g_events) doubles += e.kind == GESTURE_DOUBLE_TAP;
  EXPECT_EQ(doubles, 1);
}

TEST_F(GestureTest, WithoutTapCountingATapWaitsForTheDoubleTapTime) {
  g_GestureSettings.tapCount = false;
  Touch(0, 50, 50, true);
  Step();
  Touch(0, 50, 50, false);
  Step();
  // The tap is still held back 50 ms after the release step and is out at 110 ms (50 + 60), so the
  // wait ends between the two.
  Step(50);
  EXPECT_TRUE(g_events.empty()) << "within the double-tap time";
  Step(60);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_TAP}));
}

TEST_F(GestureTest, AHeldTouchBecomesADragAndAFastReleaseAFlick) {
  Touch(0, 10, 10, true);
  Step();
  Step(200);  // held longer than the drag time without moving
  Step();
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events[0].kind, GESTURE_DRAG_START);
  g_events.clear();
  Touch(0, 30, 10, true);
  Step();
  // 170 pixels in one 16 ms step make the finger fast just before it lifts at the same spot, so
  // the release counts as a flick.
  Touch(0, 200, 10, true);
  Step();
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DRAGGING, GESTURE_DRAGGING}));
  g_events.clear();
  Touch(0, 200, 10, false);
  Step();
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DRAG_END, GESTURE_FLICK}));
  EXPECT_EQ(g_events[0].Get("isflick"), 1);
}

TEST_F(GestureTest, TracksLiveWhileTheContactIsDownAndOneStepMore) {
  Touch(3, 5, 5, true);
  Step();
  ASSERT_EQ(Gesture_Tracks().size(), 1u);
  EXPECT_EQ(Gesture_Tracks()[0]->device, 3);
  Touch(3, 5 + 96, 5, true);  // one inch to the right in a tenth of a second
  Step(100);
  const TouchSample* s = Gesture_Tracks()[0]->Latest();
  EXPECT_NEAR(s->speedX, 10.0f, 1e-3);
  Touch(3, 5, 5, false);
  Step();
  ASSERT_EQ(Gesture_Tracks().size(), 1u);
  EXPECT_TRUE(Gesture_Tracks()[0]->ended);
  Step();
  EXPECT_TRUE(Gesture_Tracks().empty());
  // The ring keeps the newest 64 samples.
  TouchTrack t;
  for (int i = 0; i < 100; ++i) t.AddSample(i * 1000, i, 0);
  EXPECT_EQ(t.Count(), 63);
  EXPECT_EQ(t.Latest()->rawX, 99);
}

TEST_F(GestureTest, FingersMovingApartPinchOutAndLiftingEndsIt) {
  Touch(1, 300, 200, true);
  Touch(2, 340, 200, true);
  Step();
  // The gap starts at 40 pixels and grows by 20 a step: 60, 80, 100, 120. It never shrinks, so no
  // pinch in may appear.
  for (int i = 1; i <= 4; ++i) {
    Touch(1, 300 - 10 * i, 200, true);
    Touch(2, 340 + 10 * i, 200, true);
    Step();
  }
  bool started = false, out = false;
  for (const auto& e : g_events) {
    started = started || e.kind == GESTURE_PINCH_START;
    if (e.kind == GESTURE_PINCH_OUT) {
      out = true;
      EXPECT_GT(e.Get("relativescale"), 1.0);
      EXPECT_GT(e.Get("absolutescale"), 1.0);
    }
    EXPECT_NE(e.kind, GESTURE_PINCH_IN);
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(out);
  g_events.clear();
  Touch(2, 400, 200, false);
  Step();
  bool ended = false;
  for (const auto& e : g_events)
    if (e.kind == GESTURE_PINCH_END) {
      ended = true;
      EXPECT_EQ(e.Get("relativescale"), 1);
      EXPECT_EQ(e.Get("absolutescale"), 1);
    }
  EXPECT_TRUE(ended);
}

TEST_F(GestureTest, StillFingersOrFingersMovingTogetherStartNothing) {
  Touch(1, 100, 100, true);
  Touch(2, 200, 100, true);
  for (int i = 0; i < 20; ++i) Step();
  for (int i = 1; i <= 5; ++i) {
    Touch(1, 100, 100 + 10 * i, true);
    Touch(2, 200, 100 + 10 * i, true);
    Step();
  }
  // Relies on the order of the kind numbers: the check rules out GESTURE_PINCH_START and
  // everything numbered after it, and lets lower kinds through.
  for (const auto& e : g_events) EXPECT_LT(e.kind, GESTURE_PINCH_START) << e.kind;
}

TEST_F(GestureTest, TurningFingersRotateAcrossTheZeroDirection) {
  // Two fingers around (400, 400), turned a little each step through 0 degrees.
  auto place = [&](double degrees) {
    const double r = 100, a = degrees * 3.14159265358979 / 180.0;
    // Sine drives x and cosine y, so at 0 degrees finger 2 is straight below finger 1: (400, 500)
    // and (400, 300). The casts drop fractions, which makes the turn per step a little uneven.
    Touch(1, static_cast<int>(400 - r * std::sin(a)), static_cast<int>(400 - r * std::cos(a)), true);
    Touch(2, static_cast<int>(400 + r * std::sin(a)), static_cast<int>(400 + r * std::cos(a)), true);
  };
  place(-20);
  Step();
  // From -20 to +20 degrees, 2 degrees and 20 ms a step; the zero direction is reached at i = 10.
  for (int i = 1; i <= 20; ++i) {
    place(-20 + 2 * i);
    Step(20);
  }
  bool started = false;
  double last = 0;
  for (const auto& e : g_events) {
    started = started || e.kind == GESTURE_ROTATE_START;
    if (e.kind == GESTURE_ROTATING) {
      EXPECT_LT(std::fabs(e.Get("relativeangle")), 10.0) << "a small step, never a full turn";
      last = e.Get("absoluteangle");
    }
  }
  EXPECT_TRUE(started);
  // Only the size is checked, not the sign; with no rotating event last stays 0 and this fails
  // too.
  EXPECT_GT(std::fabs(last), 1.0);
}

TEST_F(GestureTest, RotationNeedsTheFingersDownForTheRotateTime) {
  auto place = [&](double degrees) {
    const double r = 100, a = degrees * 3.14159265358979 / 180.0;
    Touch(1, static_cast<int>(400 - r * std::cos(a)), static_cast<int>(400 - r * std::sin(a)), true);
    Touch(2, static_cast<int>(400 + r * std::cos(a)), static_cast<int>(400 + r * std::sin(a)), true);
  };
  place(0);
  Step();
  place(30);
  Step(50);  // a big turn, but the fingers have been down only 50 ms
  for (const auto& e : g_events) EXPECT_NE(e.kind, GESTURE_ROTATE_START);
}
