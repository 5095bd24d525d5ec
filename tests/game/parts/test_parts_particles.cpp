// Ability particles: a burst's ring and launch speeds, and one particle's flight,
// climb and fade through whole frames.
#include <cmath>
#include <cstdint>
#include <limits>

#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

class Particles : public PartsGame {
 protected:
  void SetUp() override {
    PartsGame::SetUp();
    GoToArena();
    top_ = game_.Create(game_.Object("objBlade"), 960, 1080, "Instances");
  }
  double Get(CInstance* i, const char* n) { return game_.VarReal(i, n); }
  // Keeps the game's time multiplier where the test wants it for the next frame.
  void StepAt(double timeMulti, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      game_.SetGlobal("FrameTimeMulti", timeMulti);
      game_.Step(1);
    }
  }
  CInstance* top_ = nullptr;
};

TEST_F(Particles, ABurstIsARingLaunchedBySlot) {
  const int object = game_.Object("objAbilityPart1");
  for (int slot : {0, 1, 2}) {
    SCOPED_TRACE(slot);
    game_.Call("instance_destroy", {object});
    game_.Step(1);
    game_.Call("AbilityParticle", {93, slot}, top_);
    const double launch = 8 + 8 * (slot + 1);
    EXPECT_DOUBLE_EQ(Get(top_, "partSpd"), launch);
    const auto all = game_.All(object);
    ASSERT_EQ(all.size(), 16u);
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_DOUBLE_EQ(Get(all[i], "direction"), 22.5 * static_cast<double>(i));
      EXPECT_DOUBLE_EQ(Get(all[i], "speed"), launch);
      EXPECT_DOUBLE_EQ(Get(all[i], "partSpd"), launch);
      EXPECT_DOUBLE_EQ(Get(all[i], "sprite_index"), 93);
      EXPECT_DOUBLE_EQ(Get(all[i], "image_angle"), 0) << "the angle is taken before the direction is given";
      EXPECT_DOUBLE_EQ(Get(all[i], "timer_fade"), 30);
      EXPECT_DOUBLE_EQ(Get(all[i], "yOff"), 32);
    }
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Particles, OneParticleFliesClimbsAndFades) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  CInstance* p = game_.Find("objAbilityPart1", 4);  // launched at 90 degrees
  const double x0 = Get(p, "x"), y0 = Get(p, "y");
  StepAt(1);
  // Slowed before the move: 32 * 0.9 pixels along its new heading.
  EXPECT_NEAR(Get(p, "speed"), 28.8, 1e-5);  // motion values are single precision
  EXPECT_NEAR(Get(p, "direction"), 90 - 3.6, 1e-5);
  EXPECT_NEAR(std::hypot(Get(p, "x") - x0, Get(p, "y") - y0), 28.8, 1e-3);
  EXPECT_NEAR(Get(p, "image_angle"), -6, 1e-5);  // clamp(28.8 / 4, 1.5, 6)
  EXPECT_NEAR(Get(p, "yOff"), 32 + 3.6, 1e-9);   // the attack ring's climb
  EXPECT_LT(Get(p, "depth"), -4000);
  EXPECT_DOUBLE_EQ(Get(p, "image_alpha"), 1);
  int frames = 1;
  while (game_.Count("objAbilityPart1") > 0 && frames < 200) {
    StepAt(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 50, 1) << "30 frames of flight, 20 of fading";
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Particles, SlowMotionLengthensTheFlightButNotTheFade) {
  game_.Call("AbilityParticle", {93, 0}, top_);
  int frames = 0;
  while (game_.Count("objAbilityPart1") > 0 && frames < 300) {
    StepAt(0.2);
    ++frames;
  }
  // The controller raises a multiplier below 0.25 by 0.00175 a step before the
  // particles read it: 30 / 0.20175 steps of flight, then 20 of fading.
  EXPECT_NEAR(frames, 169, 2);
}

TEST_F(Particles, AtThirtyFramesASecondTheTimesHalve) {
  HarnessOptions o;
  o.frameMultiple = 2;
  Boot(o);
  GoToArena();
  top_ = game_.Create(game_.Object("objBlade"), 960, 1080, "Instances");
  game_.Call("AbilityParticle", {93, 1}, top_);
  CInstance* p = game_.Find("objAbilityPart1");
  StepAt(1);
  EXPECT_NEAR(Get(p, "speed"), 24 * 0.9, 1e-5) << "the slowing is once a step";
  EXPECT_NEAR(Get(p, "yOff"), 32 + 3.2 * 2, 1e-9);
  EXPECT_NEAR(Get(p, "timer_fade"), 28, 1e-9);
  int frames = 1;
  while (game_.Count("objAbilityPart1") > 0 && frames < 200) {
    StepAt(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 25, 1);
}

// The step computes with plain numbers when what it reads first is held as
// such; with the flight time held as a whole number of another kind it takes
// the values' path. Both leave the same bits in every variable the step
// writes, and destroy the same particles, over a table of states.
TEST_F(Particles, TheStepOfPlainNumbersLeavesWhatTheStepOfValuesLeaves) {
  const double kInf = std::numeric_limits<double>::infinity(), kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int64_t fade;
    double multi, alpha, speed, direction, xscale, angle;
  } cases[] = {
      {30, 1, 1, 32, 90, 1, 0},          {30, 0, 1, 32, 90, 1, 0},          {1, 1, 0.5, 16, -45, 2.5, 720},
      {0, 1, 0.04, 8, 359.9, -1, -3},    {0, 0.2, 0.06, 0.1, 0, 0, 1e30},  {-5, 1, 1, -0.0, 1e9, 1e-30, -0.0},
      {int64_t{1} << 40, 1, 1, 1e30, 22.5, kInf, kNaN}, {7, kNaN, 1, kNaN, kNaN, kNaN, 5}, {7, kInf, -kInf, 24, 180, 1, 5},
      {3, 1, 1, -5, 10, 1, 0},
  };
  const char* kWritten[] = {"depth", "timer_fade", "image_alpha", "speed", "direction", "hspeed", "vspeed",
                            "image_angle", "image_xscale", "image_yscale", "x", "y"};
  game_.Call("AbilityParticle", {93, 2}, top_);
  game_.Call("AbilityParticle", {93, 2}, top_);
  const int object = game_.Object("objAbilityPart1");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << ", multiplier " << c.multi << ", alpha " << c.alpha
                                    << ", speed " << c.speed << ", direction " << c.direction);
    game_.SetGlobal("FrameTimeMulti", c.multi);
    const auto all = game_.All(object);
    ASSERT_GE(all.size(), 2u);
    CInstance* plain = all[0];
    CInstance* values = all[1];
    for (CInstance* p : {plain, values}) {
      game_.SetVar(p, "x", 700), game_.SetVar(p, "y", 1000);
      game_.SetVar(p, "image_alpha", c.alpha), game_.SetVar(p, "speed", c.speed);
      game_.SetVar(p, "direction", c.direction), game_.SetVar(p, "image_xscale", c.xscale);
      game_.SetVar(p, "image_angle", c.angle);
    }
    game_.SetVar(plain, "timer_fade", static_cast<double>(c.fade));
    game_.SetVar(values, "timer_fade", Whole(c.fade));
    const int plainId = GameHarness::Id(plain), valuesId = GameHarness::Id(values);
    kvl_Object_objAbilityPart1_Step_0(plain, plain);
    kvl_Object_objAbilityPart1_Step_0(values, values);
    ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    const bool plainLeft = game_.Call("instance_exists", {plainId}).Real() > 0.5;
    EXPECT_EQ(plainLeft, game_.Call("instance_exists", {valuesId}).Real() > 0.5);
    for (const char* name : kWritten) ExpectSameBits(plain, values, name);
    if (!plainLeft) {
      game_.SetGlobal("FrameTimeMulti", 1);
      game_.Step(1);  // the destroyed pair leaves; the next case takes two others
      if (game_.Count(object) < 2) {
        game_.Call("AbilityParticle", {93, 2}, top_);
      }
    }
  }
}

// The step reads and writes its built-ins as the record's fields only while
// every one of them is read and written as the link bound it: with a getter or
// a setter stood in for, the step takes the checked lines and calls it, and
// leaves what it leaves with the stock ones for the rest.
int g_standInReads = 0, g_standInWrites = 0;
bool StandInDirection(CInstance*, int32_t, RValue* r) {
  ++g_standInReads;
  r->val = 40, r->flags = 0, r->kind = VALUE_REAL;
  return true;
}
bool StandInYscale(CInstance*, int32_t, RValue*) {
  ++g_standInWrites;
  return true;
}

TEST_F(Particles, AGetterOrSetterStoodInForIsCalledByTheStep) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  const auto all = game_.All(game_.Object("objAbilityPart1"));
  ASSERT_GE(all.size(), 3u);
  game_.SetGlobal("FrameTimeMulti", 1);
  for (CInstance* p : all) game_.SetVar(p, "image_xscale", 2);
  const int directionId = kvlv_direction.id, yscaleId = kvlv_image_yscale.id;
  const TGetVarRoutine linkedGetter = g_BuiltinVariables[directionId].getter;
  const TSetVarRoutine linkedSetter = g_BuiltinVariables[yscaleId].setter;
  kvl_Object_objAbilityPart1_Step_0(all[0], all[0]);  // stock: the fields
  Variable_SetBuiltinAccessors(directionId, &StandInDirection, g_BuiltinVariables[directionId].setter);
  kvl_Object_objAbilityPart1_Step_0(all[1], all[1]);
  Variable_SetBuiltinAccessors(directionId, linkedGetter, g_BuiltinVariables[directionId].setter);
  Variable_SetBuiltinAccessors(yscaleId, g_BuiltinVariables[yscaleId].getter, &StandInYscale);
  kvl_Object_objAbilityPart1_Step_0(all[2], all[2]);
  Variable_SetBuiltinAccessors(yscaleId, g_BuiltinVariables[yscaleId].getter, linkedSetter);
  ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(g_standInReads, 1);
  EXPECT_EQ(g_standInWrites, 1);
  EXPECT_DOUBLE_EQ(Get(all[0], "image_yscale"), 2);
  EXPECT_DOUBLE_EQ(Get(all[1], "image_yscale"), 2);
  EXPECT_DOUBLE_EQ(Get(all[2], "image_yscale"), 1) << "the stand-in wrote nothing";
  EXPECT_NEAR(Get(all[0], "direction"), 22.5 * 0 - 3.6 + 360, 1e-4);
  EXPECT_NEAR(Get(all[1], "direction"), 40 - 3.6, 1e-4) << "the direction read by the stand-in";
  for (CInstance* p : {all[0], all[1], all[2]}) {
    EXPECT_NEAR(Get(p, "speed"), 32 * 0.9, 1e-5);
    EXPECT_NEAR(Get(p, "timer_fade"), 29, 1e-6);
  }
}

// The step reads the view's camera through the table's getter: stood in for,
// the stand-in is called once and the depth is the one of the camera it gives,
// the same as the stock getter's for the same camera.
int g_cameraReads = 0;
TGetVarRoutine g_linkedCamera = nullptr;
bool CountedCamera(CInstance* self, int32_t index, RValue* r) {
  ++g_cameraReads;
  return g_linkedCamera(self, index, r);
}

TEST_F(Particles, TheViewCameraIsReadThroughTheTablesGetter) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  const auto all = game_.All(game_.Object("objAbilityPart1"));
  ASSERT_GE(all.size(), 2u);
  for (CInstance* p : {all[0], all[1]}) game_.SetVar(p, "x", 640), game_.SetVar(p, "y", 900);
  const int id = kvlv_view_camera.id;
  g_linkedCamera = g_BuiltinVariables[id].getter;
  kvl_Object_objAbilityPart1_Step_0(all[0], all[0]);
  Variable_SetBuiltinAccessors(id, &CountedCamera, g_BuiltinVariables[id].setter);
  kvl_Object_objAbilityPart1_Step_0(all[1], all[1]);
  Variable_SetBuiltinAccessors(id, g_linkedCamera, g_BuiltinVariables[id].setter);
  ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(g_cameraReads, 1);
  EXPECT_EQ(Get(all[0], "depth"), Get(all[1], "depth"));
}

// The step moves the particle to the view depth, then in front of it. Done on
// the record's fields or by the checked lines (the camera getter stood in for),
// it leaves the same depth and queues the same move in the draw order: also
// when the particle already stood at the depth in front (a particle that has
// stopped), where only the pair of writes, away and back, queues the move.
bool ForwardedCamera(CInstance* self, int32_t index, RValue* r) { return g_linkedCamera(self, index, r); }
bool IsQueued(CInstance* p) {
  for (int32_t k = 0; k < g_PendingLayerMoves.count; ++k)
    if (g_PendingLayerMoves.items[k] == p) return true;
  return false;
}

TEST_F(Particles, TheDepthWrittenOnTheFieldsQueuesTheMoveTheCheckedLinesQueue) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  const auto all = game_.All(game_.Object("objAbilityPart1"));
  ASSERT_GE(all.size(), 2u);
  CInstance* fields = all[0];
  CInstance* checked = all[1];
  for (CInstance* p : {fields, checked}) game_.SetVar(p, "x", 640), game_.SetVar(p, "y", 900), game_.SetVar(p, "speed", 0);
  game_.SetGlobal("FrameTimeMulti", 0);
  kvl_Object_objAbilityPart1_Step_0(fields, fields);
  const double inFront = Get(fields, "depth");
  const double view = inFront + 5000;
  const int id = kvlv_view_camera.id;
  g_linkedCamera = g_BuiltinVariables[id].getter;
  struct Case {
    const char* held;
    double depth;
    bool closed;  // the frame-pacing gate shut: only the move in front
    double after;
    bool queued;
  } cases[] = {
      {"in front of the view depth", inFront, false, inFront, true},
      {"at the view depth", view, false, inFront, true},
      {"elsewhere", 123, false, inFront, true},
      {"in front, the gate shut", inFront, true, inFront - 5000, true},
      {"too far for the move to show, the gate shut", 1e30, true, 1e30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    game_.SetGlobal("FrameProgress", c.closed ? 1000 : 0);
    for (CInstance* p : {fields, checked}) game_.SetVar(p, "depth", c.depth);
    PendingLayerMoves_Clear();
    kvl_Object_objAbilityPart1_Step_0(fields, fields);
    Variable_SetBuiltinAccessors(id, &ForwardedCamera, g_BuiltinVariables[id].setter);
    kvl_Object_objAbilityPart1_Step_0(checked, checked);
    Variable_SetBuiltinAccessors(id, g_linkedCamera, g_BuiltinVariables[id].setter);
    ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    ExpectSameBits(fields, checked, "depth");
    EXPECT_FLOAT_EQ(Get(fields, "depth"), c.after);
    EXPECT_EQ(IsQueued(checked), c.queued);
    EXPECT_EQ(IsQueued(fields), c.queued);
  }
  game_.SetGlobal("FrameProgress", 0);
}

// The draw climbs with plain numbers when the height and the launch speed are
// held as such; held as whole numbers of another kind they take the values'
// line. Both leave the same bits in the height.
TEST_F(Particles, TheClimbOfPlainNumbersLeavesWhatTheClimbOfValuesLeaves) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  const auto all = game_.All(game_.Object("objAbilityPart1"));
  ASSERT_GE(all.size(), 2u);
  CInstance* plain = all[0];
  CInstance* values = all[1];
  const struct {
    int64_t height, launch;
  } cases[] = {{32, 24}, {0, -7}, {-5, 0}, {int64_t{1} << 53, 1}, {1, int64_t{1} << 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << ", launch " << c.launch);
    game_.SetVar(plain, "yOff", static_cast<double>(c.height));
    game_.SetVar(plain, "partSpd", static_cast<double>(c.launch));
    game_.SetVar(values, "yOff", Whole(c.height));
    game_.SetVar(values, "partSpd", Whole(c.launch));
    kvl_Object_objAbilityPart1_Draw_0(plain, plain);
    kvl_Object_objAbilityPart1_Draw_0(values, values);
    ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    ExpectSameBits(plain, values, "yOff");
  }
}

// The draw reads its built-ins as the record's fields only while each is read
// as the link bound it: with a getter stood in for (one that gives what the
// stock one gives) it takes the values' lines. Both make the same calls with the
// same bits in every argument, from a height given as a plain number or as a
// whole number of another kind (which the climb leaves a plain number).
TGetVarRoutine g_linkedAlpha = nullptr;
bool ForwardedAlpha(CInstance* self, int32_t index, RValue* r) { return g_linkedAlpha(self, index, r); }

TEST_F(Particles, TheDrawOfTheRecordsFieldsDrawsWhatTheValuesLinesDraw) {
  game_.Call("AbilityParticle", {93, 2}, top_);
  const auto all = game_.All(game_.Object("objAbilityPart1"));
  ASSERT_GE(all.size(), 1u);
  CInstance* p = all[0];
  game_.SetVar(p, "x", 640.25), game_.SetVar(p, "y", 901.5), game_.SetVar(p, "image_angle", -37.3);
  game_.SetVar(p, "image_xscale", 1.7), game_.SetVar(p, "image_yscale", -0.3), game_.SetVar(p, "image_alpha", 0.61);
  const int id = kvlv_image_alpha.id;
  g_linkedAlpha = g_BuiltinVariables[id].getter;
  const Value heights[] = {Value(32.75), Whole(40), Value(-1e9)};
  game_.RecordCalls({"gpu_set_fog", "draw_sprite_ext"});
  for (const Value& height : heights) {
    SCOPED_TRACE(height.Describe());
    std::vector<game_test::RecordedCall> made[2];
    for (int standIn = 0; standIn < 2; ++standIn) {
      game_.SetVar(p, "yOff", height);  // the climb raises it each draw
      if (standIn == 1) Variable_SetBuiltinAccessors(id, &ForwardedAlpha, g_BuiltinVariables[id].setter);
      game_.ClearCalls();
      kvl_Object_objAbilityPart1_Draw_0(p, p);
      Variable_SetBuiltinAccessors(id, g_linkedAlpha, g_BuiltinVariables[id].setter);
      made[standIn] = game_.Calls();
    }
    ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    ASSERT_EQ(made[0].size(), 4u);
    ASSERT_EQ(made[1].size(), made[0].size());
    for (size_t k = 0; k < made[0].size(); ++k) {
      EXPECT_EQ(made[0][k].name, made[1][k].name) << k;
      ASSERT_EQ(made[0][k].args.size(), made[1][k].args.size()) << k;
      for (size_t a = 0; a < made[0][k].args.size(); ++a)
        EXPECT_TRUE(Same(made[0][k].args[a], made[1][k].args[a]))
            << made[0][k].name << " argument " << a << ": " << made[0][k].args[a].Describe() << " against "
            << made[1][k].args[a].Describe();
    }
  }
}

// The draw: the shadow under fog at the ground, the icon without fog above it.
TEST_F(Particles, DrawsItsShadowUnderFogAndItsIconAbove) {
  // The top's own slices set fog too: not drawn before the launch, which the
  // match controller's countdown holds back.
  game_.SetVar(top_, "launched", 0);
  game_.SetVar(game_.Find("objFightControl"), "timer_startMatch", 100);
  game_.RecordCalls({"gpu_set_fog", "draw_sprite_ext"});
  game_.Call("AbilityParticle", {93, 2}, top_);
  game_.ClearCalls();
  StepAt(1);
  std::vector<game_test::RecordedCall> calls;
  for (const auto& c : game_.Calls())
    if (c.name == "gpu_set_fog" || (c.name == "draw_sprite_ext" && (c.args[0].Real() == 2 || c.args[0].Real() == 93)))
      calls.push_back(c);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "gpu_set_fog");
  EXPECT_DOUBLE_EQ(calls[0].args[0].Real(), 1);
  EXPECT_DOUBLE_EQ(calls[0].args[1].Real(), 3421740);
  EXPECT_DOUBLE_EQ(calls[1].args[0].Real(), 2);  // the shadow
  EXPECT_NEAR(calls[1].args[8].Real(), 1.0 / 7, 1e-9);
  EXPECT_DOUBLE_EQ(calls[2].args[0].Real(), 0);
  EXPECT_DOUBLE_EQ(calls[3].args[0].Real(), 93);  // the icon, raised by yOff
  EXPECT_NEAR(calls[1].args[3].Real() - calls[3].args[3].Real(), 32 + 3.6, 1e-3);
  EXPECT_NEAR(calls[3].args[8].Real(), 1 / 1.35, 1e-9);
}

}  // namespace
}  // namespace parts_test
