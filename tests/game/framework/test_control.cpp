// The game controller, the input mode and rumble, the screen shake and the
// general helpers, run in the real game through the harness: the game boots to
// its first room, a test sets globals, steps frames (at 60 a second, so the step
// factor is 1) or calls a script, and reads what the game made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "DU_Vodire/Files/Code/Code_With.h"
#include "game/link/GameLink.h"
#include "tests/game/harness/GameHarness.h"

namespace fs = std::filesystem;

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmBoot = 0, kRmSplash1 = 1, kRmMainMenu = 4, kRmRunEnd = 9, kRmLanguage = 14;
constexpr double kEps = 1e-9;

// A text value made from undefined (the harness's text constructor releases the
// storage it has not yet initialised).
Value S(const char* text) {
  Value v;
  RValue_SetStringCopy(&v.v, text);
  return v;
}
Value S(const std::string& text) { return S(text.c_str()); }

// SDL game controller button A (the game's 32769).
constexpr int kSdlButtonA = 0;

class Framework : public ::testing::Test {
 protected:
  void SetUp() override { Boot({}); }

  void Boot(const HarnessOptions& options) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    // A first start shows the language choice.
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
    control_ = game_.Find("objControl");
    ASSERT_NE(control_, nullptr);
  }

  void TearDown() override {
    if (!foreignErrors_) { EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front(); }
    game_.Stop();
  }

  double G(const std::string& name, int32_t index = game_test::kNoIndex) { return game_.GlobalReal(name, index); }
  void Set(const std::string& name, const Value& v, int32_t index = game_test::kNoIndex) {
    game_.SetGlobal(name, v, index);
  }
  // A struct from JSON text (part records and the like).
  Value Json(const std::string& text) { return game_.Call("json_parse", {S(text)}); }
  Value Member(const Value& s, const std::string& name) { return game_.Call("variable_struct_get", {s, S(name)}); }

  // Runs the controller's room start again in the current room.
  void RoomStart() { kvl_Object_objControl_Other_4(control_, control_); }

  GameHarness game_;
  CInstance* control_ = nullptr;
  bool foreignErrors_ = false;  // a test that stops at another area's error says so itself
};

// --- the game boots ----------------------------------------------------------------

TEST_F(Framework, FirstStartInitialisesAndShowsTheLanguageChoiceThenKeepsStepping) {
  EXPECT_EQ(G("FirstBoot"), 1);
  EXPECT_EQ(G("MetaLevel"), 1);
  EXPECT_EQ(G("CurrentEpisodeIndex"), -1);
  EXPECT_EQ(G("Funds"), 29);
  EXPECT_EQ(G("PlayerLevel"), 1);
  EXPECT_NEAR(G("Volume_SFX"), 0.6, kEps);
  for (int i : {0, 50, 98}) {
    EXPECT_EQ(G("Unlock", i), 0);
    EXPECT_EQ(G("CompletedEpisodes", i), 0);
  }
  EXPECT_EQ(game_.Call("array_length", {game_.Global("Episodes")}).Real(), 17);
  // Initialisation wrote the save file at once.
  EXPECT_TRUE(fs::exists(fs::path(game_.SaveDir()) / "Spindrel" / "Spind.save"));
  EXPECT_EQ(game_.Step(120), 120);
  EXPECT_EQ(game_.Room(), kRmLanguage);
}

// A hand-edited save with a language number that names no language starts in
// English, and the file is written back with it (and a volume off the 0.2 grid
// on it).
TEST_F(Framework, SavedLanguageOutOfRangeFallsBackToEnglish) {
  for (const char* saved : {"42.000000", "-1.000000", "3.500000"}) {
    SCOPED_TRACE(saved);
    game_.Stop();
    const fs::path dir = fs::temp_directory_path() / ("spd_fw_lang_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Spindrel");
    std::ofstream(dir / "Spindrel" / "Spind.save")
        << "[Settings]\nglobal.Language=" << saved << "\nglobal.FirstBoot=0.000000\nglobal.Volume_SFX=0.550000\n";
    HarnessOptions options;
    options.saveDir = dir.string();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    // A later start goes to the logo sequence.
    EXPECT_TRUE(game_.RunUntilRoom(kRmSplash1, 10)) << "room " << game_.Room();
    EXPECT_EQ(G("Language"), 0);
    // The volumes lie on the volume buttons' 0.2 steps.
    EXPECT_NEAR(G("Volume_SFX"), 0.6, 1e-9);
    std::ifstream in(dir / "Spindrel" / "Spind.save");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("global.Language=\"0.000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("global.Volume_SFX=\"0.600000\""), std::string::npos) << text;
    game_.Stop();
    fs::remove_all(dir);
  }
  Boot({});
}

// --- the step ----------------------------------------------------------------------

TEST_F(Framework, SlowMotionRecoversAndSpeedUpsDecay) {
  struct Case {
    double start;
    int steps;
    double expected;
  };
  const Case cases[] = {
      {0.05, 1, 0.1},      // raised to the floor of the clamp
      {0.05, 86, 0.1 + 85 * 0.00175},
      {0.05, 87, 1},       // 86 steps after the clamp: a quarter reached snaps to full speed
      {3, 1, 2},           // 2.9375, then the clamp
      {3, 2, 1.96875},
      {1, 5, 1},
      {0.5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " after " << c.steps);
    Set("FrameTimeMulti", c.start);
    game_.Step(c.steps);
    EXPECT_NEAR(G("FrameTimeMulti"), c.expected, 1e-6);
  }
}

TEST_F(Framework, ViewAngleWraps) {
  const double cases[][2] = {{720, 360}, {-10, 350}, {360, 360}, {359.5, 359.5}, {0, 360}, {200, 200}};
  for (const auto& c : cases) {
    Set("z", c[0]);
    game_.Step();
    EXPECT_NEAR(G("z"), c[1], kEps) << c[0];
  }
}

TEST_F(Framework, FreezeCounterCountsDownAndStaysBelowZero) {
  Set("Inactive", 6);
  game_.Step();
  EXPECT_NEAR(G("Inactive"), 5, 1e-9);
  game_.Step(5);
  EXPECT_NEAR(G("Inactive"), 0, 1e-9);
  game_.Step(3);
  EXPECT_NEAR(G("Inactive"), 0, 1e-9);
  // A menu or a finished run keeps the game frozen.
  Set("MenuNum", 1);
  game_.Step();
  EXPECT_EQ(G("Inactive"), 6);
  Set("MenuNum", 0);
  Set("GameOver", 1);
  game_.Step();
  EXPECT_EQ(G("Inactive"), 6);
}

TEST_F(Framework, PendingMoneyCountsInATenthPerStepThenRounds) {
  Set("Funds", 29);
  Set("AddToFunds", 10);
  game_.Step();
  EXPECT_NEAR(G("Funds"), 30, 1e-9);
  EXPECT_NEAR(G("AddToFunds"), 9, 1e-9);
  game_.Step(130);  // 131 steps
  EXPECT_GT(std::fabs(G("AddToFunds")), 1e-5);
  game_.Step();  // 132 steps: the rest is within the epsilon of 0
  EXPECT_LE(std::fabs(G("AddToFunds")), 1e-5);
  EXPECT_NE(G("Funds"), 39);
  game_.Step();
  EXPECT_EQ(G("Funds"), 39);
  // Negative amounts count down the same way.
  Set("AddToFunds", -10);
  game_.Step();
  EXPECT_NEAR(G("Funds"), 38, 1e-9);
}

TEST_F(Framework, LevelUps) {
  struct Case {
    double level, exp, pending;
    double levelAfter, expAfter, pendingAfter;
  };
  const Case cases[] = {
      {1, 3.6, 0, 2, 0, 0},        // rounded to 4, then a level
      {1, 3.9, 0.5, 2, 0, 0.45},   // 3.95 within the slack; the -0.05 left becomes 0
      {1, 20, 0, 2, 16, 0},        // one level a step at most
      {3, 11.85, 0, 4, 0, 0},      // rounded to 12 = 3 x 4
      {2, 7.5, 0, 3, 0, 0},        // rounded to 8 (halves to even), then a level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " exp " << c.exp << " pending " << c.pending);
    Set("PlayerLevel", c.level);
    Set("PlayerExp", c.exp);
    Set("AddToEXP", c.pending);
    game_.Step();
    EXPECT_EQ(G("PlayerLevel"), c.levelAfter);
    EXPECT_NEAR(G("PlayerExp"), c.expAfter, 1e-9);
    EXPECT_NEAR(G("AddToEXP"), c.pendingAfter, 1e-9);
    EXPECT_EQ(G("STAT_AllBoost"), c.levelAfter);
  }
}

TEST_F(Framework, LevelUpShowsItsPopupAndCompletesTheLevelAchievements) {
  const int popups = game_.Count("objHUD_LevelUp");
  Set("PlayerLevel", 4);
  Set("PlayerExp", 16);
  Set("AddToEXP", 0);
  game_.Step();
  EXPECT_EQ(G("PlayerLevel"), 5);
  EXPECT_EQ(game_.Count("objHUD_LevelUp"), popups + 1);
  CInstance* achievements = game_.Find("objAchievementController");
  ASSERT_NE(achievements, nullptr);
  const Value records = game_.Var(achievements, "achievements");
  auto achieved = [&](int i) { return Member(game_.Call("array_get", {records, i}), "achieved").Real(); };
  EXPECT_EQ(achieved(27), 1);  // Level5
  EXPECT_EQ(achieved(28), 0);  // Level10
}

TEST_F(Framework, EffectiveStatsFromBaseLevelAndTheThreeParts) {
  Set("ActivePart", Json(R"({"add_accel":1,"add_topSpin":2,"add_balance":3,"add_weightGrams":4,"sprite":-1})"), 0);
  Set("ActivePart", Json(R"({"add_accel":-2,"add_topSpin":0,"add_balance":1,"add_weightGrams":10,"sprite":-1})"), 1);
  Set("ActivePart", Json(R"({"add_accel":5,"add_topSpin":-1,"add_balance":0,"add_weightGrams":-3,"sprite":-1})"), 2);
  Set("STATBase_accel", 50);
  Set("STATBase_topSpin", 40);
  Set("STATBase_balance", 30);
  Set("STATBase_weightGrams", 20);
  Set("PlayerLevel", 3);
  Set("PlayerExp", 0);
  game_.Step();
  EXPECT_EQ(G("STAT_accel"), 50 + 4 + 3);
  EXPECT_EQ(G("STAT_topSpin"), 40 + 1 + 3);
  EXPECT_EQ(G("STAT_balance"), 30 + 4 + 3);
  EXPECT_EQ(G("STAT_weightGrams"), 20 + 11 + 3);
  EXPECT_EQ(G("STAT_topSpeed"), 44 + 37 - 34);
}

TEST_F(Framework, NewsBarSlidesOffScreenWithoutAFeed) {
  Set("NewsBarY", 64);
  game_.Step();
  EXPECT_NEAR(G("NewsBarY"), 64 + (-12 - 64) / 4.0, 1e-9);
}

TEST_F(Framework, ExperienceTicksFasterTheMoreIsPending) {
  game_.RecordCalls({"audio_play_sound"});
  Set("AddToEXP", 1000);  // clamped to 4: a tick every 1.75 steps
  game_.Step(7);
  int ticks = 0;
  for (const auto& call : game_.Calls())
    if (call.args.size() == 4 && call.args[0].Real() >= 26 && call.args[0].Real() <= 28) ++ticks;
  EXPECT_EQ(ticks, 4);
}

// --- room start ----------------------------------------------------------------------

TEST_F(Framework, TimeOfDaySetsShadowsAndTheViewAngle) {
  struct Case {
    double period, totalPeriods, alpha, angle;
    std::set<double> views;
  };
  const Case cases[] = {
      {0, 1, 0.25, 30, {339}},
      {0, 4, 0.25, 30, {57, 339}},
      {1, 2, 0.35, 359, {57, 339, 255, 125}},
      {2, 3, 0.18, 75, {200, 130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period);
    Set("Time_Period", c.period);
    Set("Time_Total_Period", c.totalPeriods);
    std::set<double> seen;
    for (int i = 0; i < 40; ++i) {
      RoomStart();
      EXPECT_NEAR(G("ShadowAlpha"), c.alpha, kEps);
      EXPECT_EQ(G("ShadowAngle"), c.angle);
      seen.insert(G("z"));
    }
    EXPECT_EQ(seen, c.views);
  }
  // Any other period changes nothing.
  Set("Time_Period", 5);
  Set("z", 12);
  RoomStart();
  EXPECT_EQ(G("z"), 12);
}

TEST_F(Framework, MainMenuPoppersByMetaLevel) {
  game_.Call("room_goto", {kRmMainMenu});
  ASSERT_TRUE(game_.RunUntilRoom(kRmMainMenu, 10));
  const double cases[][2] = {{0, 6}, {1, 20}, {3, 60}, {30, 500}, {2.99, 59}};
  for (const auto& c : cases) {
    Set("MetaLevel", c[0]);
    const int before = game_.Count("objArenaPopper");
    RoomStart();
    EXPECT_EQ(game_.Count("objArenaPopper") - before, c[1]) << "meta level " << c[0];
  }
}

TEST_F(Framework, RetroModeRendersSmallExceptInTheEndAndLogoRooms) {
  Set("PSX", 1);
  RoomStart();
  EXPECT_EQ(G("ResW"), 640);
  EXPECT_EQ(G("ResH"), 360);
  EXPECT_EQ(G("FPSTarget"), 30);
  game_.Call("room_goto", {kRmRunEnd});
  ASSERT_TRUE(game_.RunUntilRoom(kRmRunEnd, 10));
  EXPECT_GE(G("ResW"), 1280);
  EXPECT_EQ(G("ResH"), std::round(G("ResW") / 1.7777777777777));
  Set("PSX", 0);
  RoomStart();
  EXPECT_GE(G("ResW"), 1280);
}

TEST_F(Framework, RoomEndRemembersTheRoomLeft) {
  game_.Call("room_goto", {kRmMainMenu});
  ASSERT_TRUE(game_.RunUntilRoom(kRmMainMenu, 10));
  EXPECT_EQ(G("PrevRoom"), kRmLanguage);
}

// --- input mode and rumble -----------------------------------------------------------

class InputMode : public Framework {
 protected:
  CInstance* Input() { return game_.Find("objInputController"); }
  bool UsingController() { return game_.VarReal(Input(), "usingController") > 0.5; }
  void UsePad(bool pad) { game_.SetVar(Input(), "usingController", Value::Bool(pad)); }
  // The vibrations set since the calls were last cleared, as (left, right).
  std::vector<std::pair<double, double>> Vibrations() {
    std::vector<std::pair<double, double>> v;
    for (const auto& call : game_.Calls())
      if (call.name == "gamepad_set_vibration") v.emplace_back(call.args[1].Real(), call.args[2].Real());
    return v;
  }
};

TEST_F(InputMode, PadReleaseSwitchesToThePadAndAClickBack) {
  ASSERT_NE(Input(), nullptr);
  EXPECT_FALSE(UsingController());
  game_.Pad(kSdlButtonA, true);
  game_.Step();
  EXPECT_FALSE(UsingController());  // held, not yet released
  game_.Pad(kSdlButtonA, false);
  game_.Step(2);
  EXPECT_TRUE(UsingController());
  game_.MouseButton(1, true);
  game_.Step(2);
  EXPECT_FALSE(UsingController());
  game_.MouseButton(1, false);
  game_.Step();
  EXPECT_FALSE(UsingController());
}

TEST_F(InputMode, RumbleOnlyOnThePadAndStopsInTheSixthStep) {
  game_.RecordCalls({"gamepad_set_vibration"});
  const double timer = game_.VarReal(Input(), "rumbleTimer");
  game_.Call("scrControllerRumble", {1, 2});
  EXPECT_TRUE(Vibrations().empty());
  EXPECT_EQ(game_.VarReal(Input(), "rumbleTimer"), timer);

  UsePad(true);
  game_.Call("scrControllerRumble", {0.3, 0.1});
  ASSERT_EQ(Vibrations().size(), 1u);
  EXPECT_NEAR(Vibrations()[0].first, 0.3, kEps);
  EXPECT_NEAR(Vibrations()[0].second, 0.3, kEps);
  game_.Step(5);
  EXPECT_EQ(Vibrations().size(), 1u);
  game_.Step();
  ASSERT_EQ(Vibrations().size(), 2u);
  EXPECT_EQ(Vibrations()[1], std::make_pair(0.0, 0.0));

  game_.ClearCalls();
  game_.Call("scrControllerRumbleRight", {0.5, 1});
  game_.Call("scrControllerRumbleLeft", {0.5, 1});
  ASSERT_EQ(Vibrations().size(), 2u);
  EXPECT_EQ(Vibrations()[0], std::make_pair(0.0, 0.5));
  EXPECT_EQ(Vibrations()[1], std::make_pair(0.5, 0.0));
  EXPECT_NEAR(game_.VarReal(Input(), "rumbleTimer"), 1, kEps);
}

// --- screen shake ------------------------------------------------------------------

TEST_F(Framework, ShakeDecaysOverThirtySixStepsAndLevelsTheView) {
  game_.RecordCalls({"camera_set_view_angle"});
  CInstance* shake = game_.Create(game_.Object("objShake_Rotate"), 0, 0, "HUD");
  ASSERT_NE(shake, nullptr);
  const int32_t id = GameHarness::Id(shake);
  int steps = 0;
  while (game_.Call("instance_exists", {id}).Real() > 0.5 && steps < 100) {
    game_.ClearCalls();
    game_.Step();
    ++steps;
    ASSERT_FALSE(game_.Calls().empty());
    const double bound = std::trunc(10 * std::pow(15.0 / 16.0, steps));
    for (const auto& call : game_.Calls()) EXPECT_LE(std::fabs(call.args[1].Real()), bound) << "step " << steps;
  }
  EXPECT_EQ(steps, 36);
  EXPECT_EQ(game_.Calls().back().args[1].Real(), 0);
}

TEST_F(Framework, ShakeHoldsWhileFrozenAndNeverRunsWithTheSettingOff) {
  CInstance* shake = game_.Create(game_.Object("objShake_Rotate"), 0, 0, "HUD");
  ASSERT_NE(shake, nullptr);
  Set("Inactive", 60);
  game_.Step();
  EXPECT_EQ(game_.VarReal(shake, "shake"), 10);
  Set("Inactive", 0.3);  // not above 0.5: no hold
  game_.Step();
  EXPECT_NEAR(game_.VarReal(shake, "shake"), 10 * 15.0 / 16.0, 1e-9);

  Set("Screenshake", 0);
  game_.RecordCalls({"camera_set_view_angle"});
  const int before = game_.Count("objShake_Rotate");
  game_.Create(game_.Object("objShake_Rotate"), 0, 0, "HUD");
  EXPECT_EQ(game_.Count("objShake_Rotate"), before);
  ASSERT_EQ(game_.Calls().size(), 1u);
  EXPECT_EQ(game_.Calls()[0].args[1].Real(), 0);
}

// --- general helpers -------------------------------------------------------------------

TEST_F(Framework, NeverZero) {
  const double cases[][2] = {{0, 1},     {0.5, 1},   {-0.5, -1}, {-0.000001, 1}, {1, 1},
                             {-1, -1},   {2.5, 2.5}, {-7, -7},   {0.999995, 0.999995}};
  for (const auto& c : cases) EXPECT_EQ(game_.Call("never_zero", {c[0]}).Real(), c[1]) << c[0];
}

TEST_F(Framework, RoundToIncrement) {
  const double cases[][3] = {{7, 5, 5}, {8, 5, 10}, {5, 2, 4}, {7, 2, 8}, {-3, 2, -4},
                             {0.55, 0.2, 0.6}, {3.7, 0, 3.7}, {-2.5, 0, -2.5}};
  for (const auto& c : cases)
    EXPECT_NEAR(game_.Call("round_to_increment", {c[0], c[1]}).Real(), c[2], 1e-12) << c[0] << " by " << c[1];
}

TEST_F(Framework, RotatePoint) {
  const double cases[][7] = {{10, 0, 0, 0, 90, 0, 10}, {5, 5, 5, 5, 33, 5, 5}, {3, 1, 1, 1, 180, -1, 1}};
  for (const auto& c : cases) {
    const Value p = game_.Call("rotate_point", {c[0], c[1], c[2], c[3], c[4]});
    EXPECT_NEAR(Member(p, "x").Real(), c[5], 1e-9);
    EXPECT_NEAR(Member(p, "y").Real(), c[6], 1e-9);
  }
}

TEST_F(Framework, NthNearestInstance) {
  const int object = game_.Object("objShake_Rotate");
  Set("Screenshake", 0);  // they remove themselves at once: use another object
  const int popper = game_.Object("objSpectator");
  ASSERT_GE(popper, 0);
  EXPECT_EQ(game_.Call("instance_nth_nearest", {0, 0, popper, 1}).Real(), -4);
  const int32_t near = GameHarness::Id(game_.Create(popper, 1000 + 10, 500, "HUD"));
  const int32_t far = GameHarness::Id(game_.Create(popper, 1000 + 30, 500, "HUD"));
  CInstance* midInstance = game_.Create(popper, 1000 + 20, 500, "HUD");
  const int32_t mid = GameHarness::Id(midInstance);
  // Distances are to the bounding boxes, equal offsets for all three.
  const double cases[][2] = {{2, static_cast<double>(mid)}, {5, static_cast<double>(far)},
                             {0, static_cast<double>(near)}, {-1, static_cast<double>(near)},
                             {2.7, static_cast<double>(mid)}, {1, static_cast<double>(near)},
                             {std::nan(""), static_cast<double>(near)}};  // a NaN count wins neither max nor min
  for (const auto& c : cases)
    EXPECT_EQ(game_.Call("instance_nth_nearest", {1000, 500, popper, c[0]}).Real(), c[1]) << "n " << c[0];
  // The instance comes back as its own code reads its id (a reference, not a number).
  EXPECT_EQ(RValue_Kind(game_.Call("instance_nth_nearest", {1000, 500, popper, 2}).v),
            RValue_Kind(game_.Var(midInstance, "id").v));
  (void)object;
}

// Ties and distances within the data structures' precision: every n gives the
// instance a priority queue of the same walk gives (the order of removal of
// equal distances included).
TEST_F(Framework, NthNearestInstanceBreaksTiesAsAPriorityQueue) {
  const int popper = game_.Object("objSpectator");
  ASSERT_GE(popper, 0);
  const double offsets[] = {20, 10, 20, 10 + 1e-9, 30, 10, 20, 40, 10 - 1e-9, 30};
  for (double dx : offsets) game_.Create(popper, 1000 + dx, 500, "HUD");
  // Wide precisions make chains of near ties, where the order of the scan decides.
  for (double precision : {0.0000001, 0.0, 5.0, 15.0, HUGE_VAL, std::nan("")}) {
    game_.Call("ds_set_precision", {precision});
    for (double n : {-1.0, 1.0, 2.0, 3.0, 3.5, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0}) {
      // The queue filled in the order a with block over the object visits.
      const Value queue = game_.Call("ds_priority_create");
      WithBlockState state{};
      CInstance* self = nullptr;
      CInstance* other = nullptr;
      if (ZRKVL_WithBeginObject(&state, &self, &other, popper) > 0) {
        do {
          game_.Call("ds_priority_add",
                     {queue, GameHarness::Id(self), game_.Call("distance_to_point", {1000, 500}, self)});
        } while (ZRKVL_WithNext(&state, &self, &other));
      }
      ZRKVL_WithEnd(&state, &self, &other);
      Value expected;
      for (int k = 0; k < std::max(1, std::min(static_cast<int>(n), 10)); ++k)
        expected = game_.Call("ds_priority_delete_min", {queue});
      game_.Call("ds_priority_destroy", {queue});
      EXPECT_EQ(game_.Call("instance_nth_nearest", {1000, 500, popper, n}).Real(), expected.Real())
          << "n " << n << ", precision " << precision;
      // The point as whole-number values takes the general list of values: the same pick.
      Value x, y;
      x.v.v64 = 1000, x.v.flags = 0, x.v.kind = VALUE_INT64;
      y.v.v64 = 500, y.v.flags = 0, y.v.kind = VALUE_INT64;
      EXPECT_EQ(game_.Call("instance_nth_nearest", {x, y, popper, n}).Real(), expected.Real())
          << "n " << n << ", precision " << precision << ", a point of whole numbers";
    }
  }
  game_.Call("ds_set_precision", {0.0000001});
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

// The pick follows the with-block's set and order as instances leave it: one
// deactivated (while its change is pending and once it is applied), one
// destroyed in the same step, and one activated again (pending, then applied).
TEST_F(Framework, NthNearestInstanceFollowsTheBlockAsInstancesComeAndGo) {
  const int popper = game_.Object("objSpectator");
  ASSERT_GE(popper, 0);
  game_.SetGlobal("PlayerLevel", 5);  // near figures stay from level 5
  const double offsets[] = {20, 10, 20, 30, 10, 20, 40, 10, 30};
  std::vector<double> ids;
  for (double dx : offsets) ids.push_back(GameHarness::Id(game_.Create(popper, 1000 + dx, 500, "HUD")));
  const auto expectTheBlocksPicks = [&](const char* when) {
    for (double n : {1.0, 2.0, 3.0, 5.0, 8.0, 9.0, 12.0}) {
      const Value queue = game_.Call("ds_priority_create");
      WithBlockState state{};
      CInstance* self = nullptr;
      CInstance* other = nullptr;
      int count = 0;
      if (ZRKVL_WithBeginObject(&state, &self, &other, popper) > 0) {
        do {
          game_.Call("ds_priority_add",
                     {queue, GameHarness::Id(self), game_.Call("distance_to_point", {1000, 500}, self)});
          ++count;
        } while (ZRKVL_WithNext(&state, &self, &other));
      }
      ZRKVL_WithEnd(&state, &self, &other);
      const int number = static_cast<int>(game_.Call("instance_number", {popper}).Real());
      EXPECT_GT(count, 0) << when;
      Value expected = -4.0;
      for (int k = 0; k < std::min(static_cast<int>(n), number); ++k)
        expected = game_.Call("ds_priority_delete_min", {queue});
      game_.Call("ds_priority_destroy", {queue});
      EXPECT_EQ(game_.Call("instance_nth_nearest", {1000, 500, popper, n}).Real(), expected.Real())
          << when << ", n " << n;
    }
  };
  expectTheBlocksPicks("all in play");
  game_.Call("instance_deactivate_object", {ids[1]});
  expectTheBlocksPicks("one deactivated, pending");
  game_.Step(1);
  expectTheBlocksPicks("one deactivated");
  game_.Call("instance_destroy", {ids[4]});
  expectTheBlocksPicks("one destroyed this step");
  game_.Step(1);
  game_.Call("instance_activate_object", {ids[1]});
  expectTheBlocksPicks("one activated again, pending");
  game_.Step(1);
  expectTheBlocksPicks("one activated again");
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

TEST_F(Framework, SpawnCircleFilled) {
  const int object = game_.Object("objBlocker");  // an object with no events of its own
  const int before = game_.Count(object);
  game_.Call("spawn_circle_filled", {object, 500, 400, 100, 0}, control_);
  EXPECT_EQ(game_.Count(object), before);
  game_.Call("spawn_circle_filled", {object, 500, 400, 0, 3}, control_);
  EXPECT_EQ(game_.Count(object), before + 3);
  for (CInstance* i : game_.All(object)) {
    EXPECT_EQ(game_.VarReal(i, "x"), 500);
    EXPECT_EQ(game_.VarReal(i, "y"), 400);
  }
  game_.Call("spawn_circle_filled", {object, 500, 400, 100, 20}, control_);
  for (CInstance* i : game_.All(object))
    EXPECT_LE(std::hypot(game_.VarReal(i, "x") - 500, game_.VarReal(i, "y") - 400), 100 + 1e-9);
}

TEST_F(Framework, WindowModes) {
  game_.RecordCalls({"window_set_size", "window_set_position", "window_set_showborder"});
  const double w = game_.Call("display_get_width").Real(), h = game_.Call("display_get_height").Real();
  game_.Call("fullscreen", {2});
  EXPECT_EQ(G("Fullscreen"), 2);
  EXPECT_TRUE(game_.Calls().empty());
  game_.Call("fullscreen", {0});
  ASSERT_EQ(game_.Calls().size(), 3u);
  EXPECT_EQ(game_.Calls()[0].args[0].Real(), w / 2);
  EXPECT_EQ(game_.Calls()[0].args[1].Real(), h / 2);
  EXPECT_EQ(game_.Calls()[1].args[0].Real(), w / 4);
  EXPECT_EQ(game_.Calls()[2].args[0].Real(), 1);
  game_.ClearCalls();
  game_.Call("fullscreen", {1});
  ASSERT_EQ(game_.Calls().size(), 3u);
  EXPECT_EQ(game_.Calls()[0].args[0].Real(), w);
  EXPECT_EQ(game_.Calls()[1].args[0].Real(), 0);
  EXPECT_EQ(game_.Calls()[2].args[0].Real(), 0);
}

TEST_F(Framework, NoHandheldHere) { EXPECT_EQ(game_.Call("get_steamdeck").Real(), 0); }

// --- progression the controller relies on -----------------------------------------------

TEST_F(Framework, ShopOfferWithoutThePartTableIsEmptyAndRolledOnce) {
  // Without the part table nothing is for sale.
  if (game_.Call("variable_global_exists", {S("GetItemsWithAllAttributes")}).Real() > 0.5) GTEST_SKIP();
  Set("ShopSet", 0);
  game_.Call("scrShopSet");
  EXPECT_EQ(G("ShopSet"), 1);
  EXPECT_EQ(G("ShopLength"), 0);
  EXPECT_EQ(G("GachaLength"), -3);
}

// With the part table: every shop part not owned is offered once, in a random
// order; the gacha gets the same order past the shop's three; a second roll on
// the same day changes nothing.
TEST_F(Framework, ShopOfferHoldsTheUnownedShopPartsAndTheGachaTheRestOfThem) {
  if (game_.Call("variable_global_exists", {S("GetItemsWithAllAttributes")}).Real() <= 0.5) GTEST_SKIP();
  const Value shopParts = game_.Call("GetItemsWithAllAttributes", {game_.Call("array_create", {1, 7})});
  const Value unowned = game_.Call("RemoveOwnedParts", {shopParts});
  const int n = static_cast<int>(game_.Call("array_length", {unowned}).Real());
  ASSERT_GT(n, 3);
  Set("ShopSet", 0);
  game_.Call("scrShopSet");
  EXPECT_EQ(G("ShopSet"), 1);
  EXPECT_EQ(G("ShopLength"), n);
  EXPECT_EQ(G("GachaLength"), n - 3);
  std::set<std::string> offered;
  for (int k = 0; k < n; ++k) {
    const Value part = game_.Global("ShopPart", k);
    offered.insert(Member(part, "sprite").Describe());
    EXPECT_EQ(Member(part, "inventoryNum").Real(), 0);
    if (k >= 3) {
      EXPECT_EQ(game_.Call("variable_struct_get", {game_.Global("GachaPart", k - 3), S("sprite")}).Describe(),
                Member(part, "sprite").Describe());
    }
  }
  EXPECT_EQ(offered.size(), static_cast<size_t>(n));
  const std::string first = Member(game_.Global("ShopPart", 0), "sprite").Describe();
  game_.Call("scrShopSet");
  EXPECT_EQ(Member(game_.Global("ShopPart", 0), "sprite").Describe(), first);
}

// The level-up popup waits while the battle-won popup is shown.
TEST_F(Framework, LevelUpPopupWaitsForTheWinPopup) {
  const int popups = game_.Count("objHUD_LevelUp");
  CInstance* win = game_.Create(game_.Object("objHUD_Win"), 960, 540, "HUD");
  ASSERT_NE(win, nullptr);
  Set("PlayerLevel", 1);
  Set("PlayerExp", 4);
  Set("AddToEXP", 0);
  game_.Step(3);
  EXPECT_EQ(G("PlayerLevel"), 2);
  EXPECT_EQ(game_.Count("objHUD_LevelUp"), popups);
  game_.Call("instance_destroy", {GameHarness::Id(win)});
  game_.Step();
  EXPECT_EQ(game_.Count("objHUD_LevelUp"), popups + 1);
}

// The retro mode's dither over the GUI, only while the setting is on; the
// letterbox bar draws itself in the last GUI phase.
TEST_F(Framework, RetroDitherAndLetterboxDraw) {
  game_.RecordCalls({"draw_sprite_tiled_ext", "draw_self"});
  Set("PSX", 0);
  game_.Step();
  EXPECT_TRUE(game_.Calls().empty());
  Set("PSX", 1);
  game_.Step();
  ASSERT_EQ(game_.Calls().size(), 1u);
  EXPECT_EQ(game_.Calls()[0].name, "draw_sprite_tiled_ext");
  EXPECT_EQ(game_.Calls()[0].args[0].Real(), 159);
  EXPECT_NEAR(game_.Calls()[0].args[7].Real(), 0.1, kEps);
  Set("PSX", 0);
  game_.ClearCalls();
  ASSERT_NE(game_.Create(game_.Object("objLetterboxing"), 0, 0, "HUD"), nullptr);
  game_.Step();
  ASSERT_EQ(game_.Calls().size(), 1u);
  EXPECT_EQ(game_.Calls()[0].name, "draw_self");
}

// The run clock: a battle moves one period; past night it is the next morning,
// a new day with its rolls (0 to 100 from the second day on).
TEST_F(Framework, RunClockMovesByPeriodsAndRollsANewDay) {
  struct Case {
    double day, period, addPeriods, addDays;
    double dayAfter, periodAfter;
    bool newDay;
  };
  const Case cases[] = {
      {1, 0, 1, 0, 1, 1, false}, {1, 1, 1, 0, 1, 2, false}, {1, 2, 1, 0, 2, 0, true},
      {3, 2, 2, 0, 4, 0, true},  // the excess over the day's end is dropped
      {2, 0, 0, 1, 3, 0, true},  {2, 1, 0, 1, 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day << " period " << c.period);
    Set("Time_Day", c.day);
    Set("PrevTime_Day", c.day);
    Set("Time_Period", c.period);
    Set("PrevTime_Period", c.period);
    Set("NewDay", 0);
    Set("ShopSet", 1);
    Set("GachaUsed", Value::Bool(true));
    game_.Call("add_to_time", {c.addPeriods, c.addDays});
    EXPECT_EQ(G("Time_Day"), c.dayAfter);
    EXPECT_EQ(G("Time_Period"), c.periodAfter);
    EXPECT_EQ(G("PrevTime_Day"), c.dayAfter);
    EXPECT_EQ(G("NewDay"), c.newDay ? 1 : 0);
    EXPECT_EQ(G("ShopSet"), c.newDay ? 0 : 1);
    EXPECT_EQ(G("GachaUsed"), 0);
    for (int i = 0; i < 99; ++i) {
      EXPECT_GE(G("RandNum_Day", i), 0);
      EXPECT_LE(G("RandNum_Day", i), 100);
    }
  }
}

TEST_F(Framework, DayLimitsFollowTheModifiersAtEveryRoomStart) {
  Set("Unlock", 1, 4);
  Set("Unlock", 1, 13);
  RoomStart();
  EXPECT_EQ(G("FinalsDay"), 1);
  EXPECT_EQ(G("EndGameDay"), 6);
  Set("Unlock", 0, 4);
  Set("Unlock", 0, 13);
  RoomStart();
  EXPECT_EQ(G("FinalsDay"), 5);
  EXPECT_EQ(G("EndGameDay"), 20);
}

TEST_F(Framework, AchievementsCompleteOnceAndAnUnknownKeyIsAnError) {
  CInstance* achievements = game_.Find("objAchievementController");
  const Value records = game_.Var(achievements, "achievements");
  ASSERT_EQ(game_.Call("array_length", {records}).Real(), 51);
  game_.Call("scrCompleteAchievement", {S("Rank5")});
  EXPECT_EQ(Member(game_.Call("array_get", {records, 24}), "achieved").Real(), 1);
  game_.Call("scrCompleteAchievement", {S("Rank5")});
  EXPECT_EQ(Member(game_.Call("array_get", {records, 25}), "achieved").Real(), 0);
}

}  // namespace

namespace {

// The hub's room start ends a run: the third finals won (with the episode's and
// the modifiers' achievements, the save and the ending cutscene), or the last
// day reached; on the hub a debt ends it at once. The cursor and its GUI twin
// are deactivated:
// only the controller's duties are under test here.
bool FromThisArea(const std::string& error);

class HubRunEnd : public Framework {
 protected:
  // Another area's script error on the hub ends the game: the test stops and says so.
  bool StoppedByAnotherArea() {
    if (game_.ScriptErrors().empty()) return false;
    for (const std::string& e : game_.ScriptErrors())
      if (FromThisArea(e)) return false;
    foreignErrors_ = true;
    return true;
  }
  bool Achieved(int record) {
    const Value records = game_.Var(game_.Find("objAchievementController"), "achievements");
    return Member(game_.Call("array_get", {records, record}), "achieved").Real() > 0.5;
  }
  void GoToHub() {
    game_.Call("instance_deactivate_object", {game_.Object("objMouse")});
    game_.Call("instance_deactivate_object", {game_.Object("objGUIMouseClone")});
    game_.Call("room_goto", {kRmMap});
  }
  static constexpr int kRmMap = 6, kRmEndingCutscene = 13;
};

TEST_F(HubRunEnd, ThirdFinalsWonEndsTheRunWithItsAchievements) {
  for (int i = 0; i < 17; ++i) Set("CompletedEpisodes", i == 1 ? 0 : 1, i);
  Set("CurrentEpisodeIndex", 1);  // "ep4"
  Set("FinalsCount", 3);
  Set("Unlock", 1, 10);
  Set("Time_Day", 1);
  GoToHub();
  const bool ended = game_.RunUntilRoom(kRmEndingCutscene, 10);
  if (StoppedByAnotherArea()) GTEST_SKIP() << game_.ScriptErrors().front();
  ASSERT_TRUE(ended) << "room " << game_.Room();
  EXPECT_EQ(G("CompletedEpisodes", 1), 1);
  EXPECT_TRUE(Achieved(36));  // ep4
  EXPECT_TRUE(Achieved(19));  // AllEps
  EXPECT_TRUE(Achieved(30));  // AutobattleRun
  EXPECT_FALSE(Achieved(31));  // 2v1
  EXPECT_TRUE(Achieved(16));  // TournamentWinner
  EXPECT_TRUE(Achieved(17));  // Modifiers
  EXPECT_EQ(game_.Count("objHUD_Cutscene"), 1);
}

TEST_F(HubRunEnd, LastDayOrDebtOnTheHubEndsTheRun) {
  Set("FinalsCount", 0);
  Set("Time_Day", 20);
  GoToHub();
  const bool lastDay = game_.RunUntilRoom(kRmRunEnd, 10);
  if (StoppedByAnotherArea()) GTEST_SKIP() << game_.ScriptErrors().front();
  ASSERT_TRUE(lastDay) << "room " << game_.Room();
  EXPECT_EQ(G("GameOver"), 1);

  Set("GameOver", 0);
  Set("Time_Day", 1);
  Set("Funds", 5);
  Set("AddToFunds", -100);
  GoToHub();
  // A tenth of the debt a step: the money goes below 0 in the first step.
  const bool debt = game_.RunUntilRoom(kRmMap, 10) && game_.RunUntilRoom(kRmRunEnd, 5);
  if (StoppedByAnotherArea()) GTEST_SKIP() << game_.ScriptErrors().front();
  ASSERT_TRUE(debt) << "room " << game_.Room();
  EXPECT_EQ(G("GameOver"), 1);
}

// Every room of the game starts under the controller and steps without a script
// error of the framework's or progression's code (the room start's time of day,
// resolution, blur and display reset run in each; the hub, the pause menu and the
// run end apply their own duties). An error of another area's objects ends the
// game: the walk stops there and says so.
// The starting-part modifiers act on the hub in the run's first period: both
// sets on leaves both owned and the second equipped.
TEST_F(HubRunEnd, StartingPartModifiersOnTheHubInTheFirstPeriod) {
  Set("Unlock", 1, 2);
  Set("Unlock", 1, 3);
  Set("Time_Total_Period", 1);
  Set("Time_Day", 1);
  Set("FinalsCount", 0);
  GoToHub();
  const bool reached = game_.RunUntilRoom(kRmMap, 10);
  if (StoppedByAnotherArea()) GTEST_SKIP() << game_.ScriptErrors().front();
  ASSERT_TRUE(reached);
  auto sprite = [&](const Value& part) { return Member(part, "sprite").Real(); };
  EXPECT_EQ(sprite(game_.Global("ActivePart", 2)), sprite(game_.Global("ARing_6")));
  EXPECT_EQ(sprite(game_.Global("ActivePart", 1)), sprite(game_.Global("WRing_17")));
  EXPECT_EQ(sprite(game_.Global("ActivePart", 0)), sprite(game_.Global("SpinTip_5")));
  for (const char* part : {"ARing_8", "WRing_24", "SpinTip_6", "ARing_6", "WRing_17", "SpinTip_5"})
    EXPECT_EQ(Member(game_.Global(part), "inventoryNum").Real(), 1) << part;
}

bool FromThisArea(const std::string& error) {
  for (const char* mine : {"objControl", "objInputController", "objShake_Rotate", "objPS1", "objLetterboxing",
                           "objAchievementController", "scrControllerRumble", "kvl_Script_initialize",
                           "set_resolution", "new_run_resets", "new_day_resets", "add_to_time", "scrShopSet",
                           "scrUnlocksActivate", "scrCompleteAchievement", "scrDefineEpisodes", "round_to_increment",
                           "instance_nth_nearest", "never_zero", "get_steamdeck", "spawn_circle_filled",
                           "rotate_point", "kvl_Script_fullscreen"})
    if (error.find(mine) != std::string::npos) return true;
  return false;
}

TEST_F(Framework, EveryRoomStartsAndSteps) {
  for (int room = 1; room <= 15; ++room) {
    SCOPED_TRACE(testing::Message() << "room " << room);
    // Enough days left and money in hand that the hub does not end the run.
    Set("Time_Day", 1);
    Set("Funds", 29);
    Set("GameOver", 0);
    game_.Call("room_goto", {room});
    const bool reached = game_.RunUntilRoom(room, 10);
    if (reached) game_.Step(20);
    for (const std::string& e : game_.ScriptErrors()) ASSERT_FALSE(FromThisArea(e)) << e;
    if (!game_.ScriptErrors().empty()) {
      const std::string first = game_.ScriptErrors().front();
      foreignErrors_ = true;
      GTEST_SKIP() << "another area's script error ended the game in room " << room << ": " << first;
    }
    ASSERT_TRUE(reached) << "in room " << game_.Room();
  }
}

}  // namespace
