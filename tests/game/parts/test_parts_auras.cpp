// The aura kinds: one hit or one step of each kind on two tops in the arena, at
// frame-time factors 1 and 2, with the markers they leave; and auras whose top
// is gone.
#include <functional>
#include <limits>

#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

constexpr double kSpinLoss = 75, kSpinGain = 84, kWeightDown = 91, kWeightUp = 92, kAccelUp = 128;

class Auras : public PartsGame {
 protected:
  void Start(int factor) {
    HarnessOptions o;
    o.frameMultiple = factor;
    Boot(o);
    GoToArena();
    control_ = game_.Find("objFightControl");
    Set(control_, "matchTime", 15);
    Set(control_, "matchTimeMax", 45);
    const int blade = game_.Object("objBlade");
    owner_ = game_.Create(blade, 700, 1080, "Instances");
    opp_ = game_.Create(blade, 1300, 1080, "Instances");
    for (CInstance* t : {owner_, opp_}) {
      Set(t, "spinSpeed", 50);
      Set(t, "topSpin", 100);
      Set(t, "level", 15);
      Set(t, "accel", 1);
      Set(t, "weightGrams", 10);
      Set(t, "xspeed", 8);
      Set(t, "yspeed", -6);
      Set(t, "spinRate", 20);
      Set(t, "boost_speed", 0);
    }
    Set(owner_, "nearestOpp", GameHarness::Id(opp_));
    Set(opp_, "nearestOpp", GameHarness::Id(owner_));
  }

  // An aura on `target` with the given kinds, placed at (x, y).
  CInstance* Aura(CInstance* target, double onHit, double eachStep, double x = 100, double y = 100) {
    CInstance* a = game_.Create(game_.Object("objBladeAura"), x, y, "Instances");
    Set(a, "target", target != nullptr ? Value(GameHarness::Id(target)) : Value(kNoone));
    Set(a, "onHit", onHit);
    Set(a, "eachStep", eachStep);
    Set(a, "iFrames", 0);
    return a;
  }

  // The scripts as the aura's events run them: self the aura, other the top it
  // touched (or the aura itself for the step).
  void Hit(CInstance* aura, CInstance* touched) {
    RValue r;
    RValue_SetUndefined(&r);
    kvl_Script_AuraOnHit(aura, touched, r, 0, nullptr);
    RValue_Free(&r);
  }
  void EachStep(CInstance* aura) {
    RValue r;
    RValue_SetUndefined(&r);
    kvl_Script_AuraEachStep(aura, aura, r, 0, nullptr);
    RValue_Free(&r);
  }

  void Set(CInstance* i, const char* n, const Value& v) { game_.SetVar(i, n, v); }
  double Get(CInstance* i, const char* n) { return game_.VarReal(i, n); }
  int Markers() { return game_.Count("objStatChangeParticle"); }
  double MarkerSprite() { return Get(game_.Find("objStatChangeParticle"), "sprite_index"); }

  CInstance* control_ = nullptr;
  CInstance* owner_ = nullptr;
  CInstance* opp_ = nullptr;
};

TEST_F(Auras, HitKindsAtBothFrameFactors) {
  for (int f : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "factor " << f);
    struct Row {
      double kind;
      std::function<void(CInstance* aura)> check;
      double marker;  // 0: none
    } rows[] = {
        {0, [&](CInstance* a) { EXPECT_DOUBLE_EQ(Get(a, "iFrames"), 0); EXPECT_DOUBLE_EQ(Get(opp_, "spinSpeed"), 50); }, 0},
        {1, [&](CInstance*) { EXPECT_NEAR(Get(opp_, "spinSpeed"), 50 - 15.0 / 15 * f, 1e-9); }, kSpinLoss},
        {2, [&](CInstance*) { EXPECT_NEAR(Get(owner_, "accel"), 1 + 0.25 * f, 1e-9); }, kAccelUp},
        {3, [&](CInstance*) { EXPECT_NEAR(Get(owner_, "weightGrams"), 10 - 5.0 * f, 1e-9); }, kWeightDown},
        {4, [&](CInstance*) { EXPECT_NEAR(Get(owner_, "weightGrams"), 10 + 5.0 * f, 1e-9); }, kWeightUp},
        {5, [&](CInstance* a) { EXPECT_DOUBLE_EQ(Get(a, "target"), GameHarness::Id(opp_)); }, 0},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.kind);
      Start(f);
      CInstance* aura = Aura(owner_, row.kind, 0);
      Hit(aura, opp_);
      row.check(aura);
      if (row.kind != 0) { EXPECT_DOUBLE_EQ(Get(aura, "iFrames"), 10); }
      ASSERT_EQ(Markers(), row.marker != 0 ? 1 : 0);
      if (row.marker != 0) {
        EXPECT_DOUBLE_EQ(MarkerSprite(), row.marker);
        // 75 to 150 pixels above and within 64 beside its anchor.
        CInstance* m = game_.Find("objStatChangeParticle");
        CInstance* anchor = row.kind == 1 ? opp_ : owner_;
        EXPECT_LE(std::abs(Get(m, "x") - Get(anchor, "x")), 64);
        EXPECT_GE(Get(anchor, "y") - Get(m, "y"), 75);
        EXPECT_LE(Get(anchor, "y") - Get(m, "y"), 150);
      }
      EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    }
  }
}

TEST_F(Auras, AWeightBelowFiveIsNotLoweredButTheHitCounts) {
  Start(1);
  Set(owner_, "weightGrams", 4);
  CInstance* aura = Aura(owner_, 3, 0);
  Hit(aura, opp_);
  EXPECT_DOUBLE_EQ(Get(owner_, "weightGrams"), 4);
  EXPECT_DOUBLE_EQ(Get(aura, "iFrames"), 10);
  EXPECT_EQ(Markers(), 1);
}

TEST_F(Auras, StepKindsAtBothFrameFactors) {
  for (int f : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "factor " << f);
    struct Row {
      double kind;
      std::function<void()> check;
      double marker;
    } rows[] = {
        {2, [&] { EXPECT_DOUBLE_EQ(Get(owner_, "boost_speed"), 50); }, 0},
        {3,
         [&] {
           // Halved once a step, whatever the frame time.
           EXPECT_DOUBLE_EQ(Get(owner_, "spinRate"), 1);
           EXPECT_DOUBLE_EQ(Get(owner_, "xspeed"), 4);
           EXPECT_DOUBLE_EQ(Get(owner_, "yspeed"), -3);
         },
         0},
        {5, [&] { EXPECT_NEAR(Get(owner_, "spinSpeed"), 50 - 30.0 / 400 * f, 1e-9); }, kSpinLoss},
        {6, [&] { EXPECT_NEAR(Get(owner_, "spinSpeed"), 50 + 1.0 / 150 * f, 1e-9); }, kSpinGain},
        {8, [&] { EXPECT_NEAR(Get(owner_, "spinSpeed"), 50 - 0.0033 * f, 1e-9); }, kSpinLoss},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.kind);
      Start(f);
      CInstance* aura = Aura(owner_, 0, row.kind);
      EachStep(aura);
      row.check();
      ASSERT_EQ(Markers(), row.marker != 0 ? 1 : 0);
      if (row.marker != 0) { EXPECT_DOUBLE_EQ(MarkerSprite(), row.marker); }
      // The every-step markers: one at a time.
      EachStep(aura);
      EXPECT_EQ(Markers(), row.marker != 0 ? 1 : 0);
      EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    }
    // The ghost drains its top only while it lies on it.
    Start(f);
    CInstance* ghost = Aura(owner_, 5, 7, 100, 100);
    EachStep(ghost);
    EXPECT_DOUBLE_EQ(Get(owner_, "spinSpeed"), 50);
    EXPECT_EQ(Markers(), 0);
    Set(ghost, "x", Get(owner_, "x"));
    Set(ghost, "y", Get(owner_, "y"));
    EachStep(ghost);
    EXPECT_NEAR(Get(owner_, "spinSpeed"), 50 - 0.05 * f, 1e-9);
    EXPECT_EQ(Markers(), 1);
  }
}

TEST_F(Auras, SpinUpOppAuraCountsEveryAura) {
  Start(1);
  CInstance* aura = Aura(owner_, 0, 6);
  Aura(opp_, 0, 0);
  Aura(opp_, 1, 0);
  EachStep(aura);
  EXPECT_NEAR(Get(owner_, "spinSpeed"), 50 + 3.0 / 150, 1e-9);
}

TEST_F(Auras, PowerUpKinds) {
  Start(1);
  const int powerUp = game_.Object("objPowerUp");
  game_.Create(powerUp, 400, 400, "Instances");
  game_.Create(powerUp, 410, 400, "Instances");
  CInstance* far = game_.Create(powerUp, 1500, 300, "Instances");
  (void)far;
  // Away from every power-up neither kind acts.
  CInstance* anti = Aura(opp_, 0, 4, 900, 1800);
  CInstance* refill = Aura(opp_, 0, 9, 900, 1800);
  Set(owner_, "spinSpeed", 10);
  EachStep(anti);
  EachStep(refill);
  EXPECT_EQ(game_.Count("objPowerUp"), 3);
  EXPECT_DOUBLE_EQ(Get(owner_, "spinSpeed"), 10);
  // On two power-ups: the refill gives the aura's owner its full spin once and ends.
  Set(refill, "x", 400);
  Set(refill, "y", 400);
  EachStep(refill);
  EXPECT_DOUBLE_EQ(Get(owner_, "spinSpeed"), 100);
  EXPECT_EQ(game_.Count("objBladeAura"), 1);
  EXPECT_EQ(game_.Count("objPowerUp"), 3);
  // The anti-power aura on one of them takes every power-up away.
  Set(anti, "x", 400);
  Set(anti, "y", 400);
  EachStep(anti);
  EXPECT_EQ(game_.Count("objPowerUp"), 0);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Auras, AurasWhoseTopIsGoneDoNothing) {
  Start(1);
  for (double kind : {1, 2, 3, 4}) {
    CInstance* aura = Aura(nullptr, kind, 0);
    Hit(aura, opp_);
    EXPECT_DOUBLE_EQ(Get(opp_, "spinSpeed"), 50);
  }
  for (double kind : {2, 3, 5, 6, 7, 8, 9}) {
    CInstance* aura = Aura(nullptr, 0, kind);
    EachStep(aura);
  }
  // A target whose own opponent is gone: the refill has no one to fill.
  Set(opp_, "nearestOpp", kNoone);
  game_.Create(game_.Object("objPowerUp"), 300, 300, "Instances");
  CInstance* refill = Aura(opp_, 0, 9, 300, 300);
  EachStep(refill);
  // The ghost still changes hands: it reads no top.
  CInstance* ghost = Aura(nullptr, 5, 0);
  Hit(ghost, opp_);
  EXPECT_DOUBLE_EQ(Get(ghost, "target"), GameHarness::Id(opp_));
  EXPECT_DOUBLE_EQ(Get(owner_, "spinSpeed"), 50);
  EXPECT_EQ(Markers(), 0);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// The aura object through whole frames: it hits a top it lies on every 10 steps
// after its first 6, never its own, and runs out after its life in game time.
TEST_F(Auras, TheAuraObjectHitsOnCooldownAndRunsOut) {
  Start(1);
  game_.SetGlobal("Inactive", 0);
  Set(opp_, "x", 700);  // both tops in one place
  // The tops run their own steps: held in place (no speed, steering at their own
  // place, a flat floor) they only lose their slow spin decay between hits.
  game_.SetGlobal("ArenaSlope", 0);
  for (CInstance* t : {owner_, opp_}) {
    Set(t, "xspeed", 0);
    Set(t, "yspeed", 0);
    Set(t, "target", GameHarness::Id(t));
  }
  CInstance* aura = game_.Create(game_.Object("objBladeAura"), 700, 1080, "Instances");
  Set(aura, "target", GameHarness::Id(owner_));
  Set(aura, "onHit", 1);
  Set(aura, "timer_destroy", 0.5);
  int hits = 0;
  double last = 50;
  for (int frame = 0; frame < 29; ++frame) {
    game_.SetGlobal("FrameTimeMulti", 1);
    game_.Step(1);
    const double spin = Get(opp_, "spinSpeed");
    if (spin < last - 0.01) ++hits;  // a hit, not the top's own decay of 0.001 a step
    last = spin;
  }
  EXPECT_NEAR(Get(owner_, "spinSpeed"), 50, 0.05) << "an aura never hits its own top";
  EXPECT_EQ(hits, 3) << "the first after 6 steps, then one every 10";
  for (int frame = 0; frame < 3; ++frame) {
    game_.SetGlobal("FrameTimeMulti", 1);
    game_.Step(1);
  }
  EXPECT_EQ(game_.Count("objBladeAura"), 0);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// An aura runs out at the start of its step and then takes that step's effect:
// a kind whose marker rises from the aura itself leaves none then (the aura is
// gone), one whose marker rises from its top still leaves it, and the frame
// runs on without a script error.
TEST_F(Auras, AnAuraThatRunsOutTakesItsLastStep) {
  Start(1);
  game_.SetGlobal("Inactive", 0);
  const struct {
    double kind;
    double drain;  // the change of the top's spin in that step
    int markers;
  } rows[] = {{8, -0.0033, 0}, {5, -30.0 / 400, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    game_.Call("instance_destroy", {game_.Object("objStatChangeParticle")});
    game_.Call("instance_destroy", {game_.Object("objBladeAura")});
    game_.Step(1);
    CInstance* aura = Aura(opp_, 0, row.kind);
    Set(aura, "timer_destroy", 0.001);
    const double before = Get(opp_, "spinSpeed");
    game_.SetGlobal("FrameTimeMulti", 1);
    kvl_Object_objBladeAura_Step_0(aura, aura);
    EXPECT_NEAR(Get(opp_, "spinSpeed") - before, row.drain, 1e-12);
    EXPECT_EQ(Markers(), row.markers);
    game_.Step(1);
    EXPECT_EQ(game_.Count("objBladeAura"), 0);
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// The step turns, fades and eases its image with plain numbers when what those
// lines read is held as such; with the turn held as a whole number of another
// kind it takes the values' lines. Both leave the same bits in the image over
// a table of states, at both frame-time factors.
TEST_F(Auras, TheEaseOfPlainNumbersLeavesWhatTheEaseOfValuesLeaves) {
  const double kInf = std::numeric_limits<double>::infinity(), kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int64_t rotStep;
    double tarAlpha, xscale, yscale, angle, alpha, imageXscale, imageYscale;
  } cases[] = {
      {4, 1, 1, 1, 0, 0, 0, 0},           {4, 1, 1.5, 0.75, 359, 0.3, 1, 1},  {-3, 0, 2, 2, 1e30, 1, -1, 3},
      {0, 0.5, -0.0, 1e-30, -0.0, 0.5, 2, 2}, {int64_t{1} << 40, kNaN, kInf, -kInf, 45, 1, 0.5, 0.25},
      {7, 2, 1, 1, kNaN, kInf, kNaN, 1},
  };
  const char* kImage[] = {"image_angle", "image_alpha", "image_xscale", "image_yscale"};
  for (int factor : {1, 2}) {
    Start(factor);
    game_.SetGlobal("Inactive", 1);  // the rest of the step held back: the image lines alone
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", turn " << c.rotStep << ", alpha " << c.alpha);
      CInstance* plain = Aura(opp_, 0, 0);
      CInstance* values = Aura(opp_, 0, 0);
      for (CInstance* a : {plain, values}) {
        Set(a, "tarAlpha", c.tarAlpha), Set(a, "xscale", c.xscale), Set(a, "yscale", c.yscale);
        Set(a, "image_angle", c.angle), Set(a, "image_alpha", c.alpha);
        Set(a, "image_xscale", c.imageXscale), Set(a, "image_yscale", c.imageYscale);
      }
      Set(plain, "rotStep", static_cast<double>(c.rotStep));
      Set(values, "rotStep", Whole(c.rotStep));
      kvl_Object_objBladeAura_Step_0(plain, plain);
      kvl_Object_objBladeAura_Step_0(values, values);
      ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
      for (const char* name : kImage) ExpectSameBits(plain, values, name);
    }
  }
}

// The step counts the life and the hit cooldown down and takes the nuke flag
// with plain numbers when they are held as such; held as whole numbers of
// another kind they take the values' lines. Both leave the same bits and end
// the same auras, over a table of states.
TEST_F(Auras, TheCountDownOfPlainNumbersLeavesWhatTheCountDownOfValuesLeaves) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int64_t life, iFrames, nuke;
    double multi;
  } cases[] = {
      {3, 6, 0, 1}, {3, 0, 1, 0}, {1, -2, 1, 60}, {0, 10, 2, 1}, {5, 6, 0, kNaN}, {int64_t{1} << 40, 3, 1, -1},
  };
  const char* kCounted[] = {"timer_destroy", "iFrames"};
  for (int factor : {1, 2}) {
    Start(factor);
    game_.SetGlobal("Inactive", 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", life " << c.life << ", multiplier " << c.multi);
      game_.SetGlobal("FrameTimeMulti", c.multi);
      CInstance* plain = Aura(opp_, 0, 0);
      CInstance* values = Aura(opp_, 0, 0);
      Set(plain, "timer_destroy", static_cast<double>(c.life));
      Set(plain, "iFrames", static_cast<double>(c.iFrames));
      Set(plain, "nuke", static_cast<double>(c.nuke));
      Set(values, "timer_destroy", Whole(c.life));
      Set(values, "iFrames", Whole(c.iFrames));
      Set(values, "nuke", Whole(c.nuke));
      const int plainId = GameHarness::Id(plain), valuesId = GameHarness::Id(values);
      kvl_Object_objBladeAura_Step_0(plain, plain);
      kvl_Object_objBladeAura_Step_0(values, values);
      ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
      const bool plainLeft = game_.Call("instance_exists", {plainId}).Real() > 0.5;
      EXPECT_EQ(plainLeft, game_.Call("instance_exists", {valuesId}).Real() > 0.5);
      for (const char* name : kCounted) ExpectSameBits(plain, values, name);
      // The flag is cleared when it is 1, else kept as it is held.
      EXPECT_EQ(Get(plain, "nuke"), c.nuke == 1 ? 0 : c.nuke);
      EXPECT_EQ(Get(values, "nuke"), c.nuke == 1 ? 0 : c.nuke);
    }
  }
}

// An aura whose top is an instance id held as a plain number reads and writes
// the top's variables held as plain numbers in place; with the id held as a
// whole number of another kind, or a variable held so, it takes the reads and
// writes through the target. Both leave the same bits in the top's variables
// (every kind that acts on the top, at both frame-time factors) and in the
// aura's place as it follows its top.
TEST_F(Auras, AKindOnATopHeldAsAPlainNumberLeavesWhatItLeavesThroughTheTarget) {
  const char* kTops[] = {"spinSpeed", "spinRate", "xspeed", "yspeed", "boost_speed"};
  for (int factor : {1, 2}) {
    Start(factor);
    CInstance* plainTop = owner_;
    CInstance* otherTop = opp_;
    for (double kind : {2, 3, 5, 6, 8}) {
      for (bool wholeMembers : {false, true}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor << ", kind " << kind << ", members held whole "
                                        << wholeMembers);
        for (CInstance* t : {plainTop, otherTop}) {
          Set(t, "spinSpeed", 50.25);
          Set(t, "xspeed", wholeMembers ? Whole(7) : Value(7.5));
          Set(t, "yspeed", -6.125);
          Set(t, "spinRate", wholeMembers ? Whole(20) : Value(20));
        }
        CInstance* plain = Aura(plainTop, 0, kind);
        CInstance* other = Aura(otherTop, 0, kind);
        Set(other, "target", Whole(GameHarness::Id(otherTop)));
        EachStep(plain);
        EachStep(other);
        ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
        for (const char* name : kTops) ExpectSameBits(plainTop, otherTop, name);
      }
    }
    for (double moveLerp : {1.0, 2.0, 3.0, 0.5, -1.0}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", follows by 1 / " << moveLerp);
      game_.SetVar(plainTop, "x", 1000.5), game_.SetVar(plainTop, "y", 900.25);
      game_.SetVar(otherTop, "x", 1000.5), game_.SetVar(otherTop, "y", 900.25);
      CInstance* plain = Aura(plainTop, 0, 0, 333, 777);
      CInstance* other = Aura(otherTop, 0, 0, 333, 777);
      Set(other, "target", Whole(GameHarness::Id(otherTop)));
      for (CInstance* a : {plain, other}) Set(a, "moveLerp", moveLerp);
      kvl_Object_objBladeAura_Step_2(plain, plain);
      kvl_Object_objBladeAura_Step_2(other, other);
      ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
      EXPECT_NE(Get(plain, "x"), 333) << "the aura moved";
      for (const char* name : {"x", "y"}) ExpectSameBits(plain, other, name);
    }
  }
}

}  // namespace
}  // namespace parts_test
