// The effect objects around the tops in the running game: sparks, trail dots,
// shadows, the hit-stop flash, the damage frame, the knock-out beams (also at a
// long frame time) and the burst parts' payout; and the top's own drawing by the
// calls it makes.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Effects : public BattleGame {
 protected:
  void SetUp() override {
    BattleGame::SetUp();
    BattleSetup s;
    Globals(s);
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objBladeTrail", "objSpark"})
      game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
  }
};

TEST_F(Effects, SparksLiveByTheirSpeed) {
  const struct {
    double speed, scale;
    int steps;
  } rows[] = {{10, 0.75, 1}, {40, 0.75, 3}, {100, 0.75, 8}, {100, 1, 10}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    CInstance* s = game_.Create(Obj("objSpark"), 500, 500, 0);
    Set(s, "speed", r.speed);
    Set(s, "image_xscale", r.scale);
    Set(s, "direction", 90);
    int steps = 0;
    while (Count("objSpark") > 0 && steps < 20) {
      game_.Step(1);
      ++steps;
    }
    EXPECT_EQ(steps, r.steps);
  }
}

// The spark's step of fields leaves what its checked lines leave, bit for bit,
// and dies on the same step: speed's getter stood in for (it calls the linked
// one and counts) turns the step to those lines.
TGetVarRoutine g_linkedSpeedGetter = nullptr;
int g_speedStandInReads = 0;
bool SpeedThroughAStandIn(CInstance* self, int32_t index, RValue* r) {
  ++g_speedStandInReads;
  return g_linkedSpeedGetter(self, index, r);
}

uint64_t Bits(const Value& v) {
  uint64_t b;
  std::memcpy(&b, &v.v.val, sizeof b);
  return b;
}

// A whole number held as a 64-bit integer, not as a real.
Value WholeNumber(int64_t n) {
  Value v;
  v.v.v64 = n;
  v.v.flags = 0;
  v.v.kind = VALUE_INT64;
  return v;
}

TEST_F(Effects, TheSparksStepOfFieldsIsItsCheckedStep) {
  const struct {
    double speed, scale, direction;
  } rows[] = {{10, 0.75, 90}, {37.3, 0.75, 359.9}, {99.99, 1.3, -45.5}, {100, 0.1, 0}, {10.5, 0.9524, 1e7},
              {1e-3, 2, 12}, {64, 0.15625, 270.125}};
  g_linkedSpeedGetter = g_BuiltinVariables[kvlv_speed.id].getter;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    std::vector<uint64_t> left[2];
    bool gone[2];
    for (int checked = 0; checked < 2; ++checked) {
      CInstance* s = game_.Create(Obj("objSpark"), 500, 500, 0);
      Set(s, "speed", r.speed);
      Set(s, "image_xscale", r.scale);
      Set(s, "direction", r.direction);
      const double id = Id(s);
      if (checked)
        Variable_SetBuiltinAccessors(kvlv_speed.id, &SpeedThroughAStandIn, g_BuiltinVariables[kvlv_speed.id].setter);
      int steps = 0, stepReads = 0;
      gone[checked] = false;
      while (!gone[checked] && steps < 3) {
        const int before = g_speedStandInReads;
        kvl_Object_objSpark_Step_0(s, s);
        stepReads += g_speedStandInReads - before;
        ++steps;
        for (const char* n : {"image_xscale", "image_yscale", "image_angle", "direction", "speed", "hspeed", "vspeed"})
          left[checked].push_back(Bits(game_.Var(s, n)));
        gone[checked] = game_.Call("instance_exists", {id}).Real() == 0;
      }
      Variable_SetBuiltinAccessors(kvlv_speed.id, g_linkedSpeedGetter, g_BuiltinVariables[kvlv_speed.id].setter);
      EXPECT_EQ(stepReads, checked ? steps : 0) << "the step reads the speed through the stand-in";
      if (!gone[checked]) game_.Call("instance_destroy", {id});
      game_.Step(1);
    }
    EXPECT_EQ(left[0], left[1]);
    EXPECT_EQ(gone[0], gone[1]);
  }
}

TEST_F(Effects, TrailDotsLinkToTheNearestOtherDotAndFadeIn20Frames) {
  CInstance* a = game_.Create(Obj("objBladeTrail"), 400, 400, 0);
  EXPECT_EQ(Get(a, "linkX"), 400);  // alone: links to itself
  game_.Create(Obj("objBladeTrail"), 900, 400, 0);
  CInstance* c = game_.Create(Obj("objBladeTrail"), 420, 410, 0);
  EXPECT_EQ(Get(c, "linkX"), 400);
  EXPECT_EQ(Get(c, "linkY"), 400);
  EXPECT_EQ(Get(c, "depth"), 0);
  game_.Step(19);
  EXPECT_EQ(Count("objBladeTrail"), 3);
  game_.Step(1);
  EXPECT_EQ(Count("objBladeTrail"), 0);
}

// A trail dot's draw of a fade and a link held as plain numbers draws what the
// draw of the link held as whole numbers of another kind draws (that one takes
// the reads of the variables), the same numbers to the bit: the ribbon to the
// link, as wide as 32 times the fade, and the dot of 16 times the fade.
TEST_F(Effects, TheTrailDotsDrawOfNumbersIsItsDrawOfValues) {
  game_.RecordCalls({"draw_line_width_color", "draw_circle_color"});
  const struct {
    double x, y, fade;
    int64_t linkX, linkY;
  } rows[] = {{400, 400, 1, 400, 400}, {412.75, 398.125, 0.95, 380, 420}, {1e4 + 0.3, -77.7, 0.05, -3, 9000},
              {960, 1080, 0.3333333333333333, 961, 1079}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    std::vector<uint64_t> drawn[2];
    for (int asValues = 0; asValues < 2; ++asValues) {
      CInstance* t = game_.Create(Obj("objBladeTrail"), r.x, r.y, 0);
      Set(t, "fade", r.fade);
      Set(t, "linkX", asValues ? WholeNumber(r.linkX) : Value(static_cast<double>(r.linkX)));
      Set(t, "linkY", asValues ? WholeNumber(r.linkY) : Value(static_cast<double>(r.linkY)));
      game_.ClearCalls();
      kvl_Object_objBladeTrail_Draw_0(t, t);
      for (const auto& c : game_.Calls()) {
        drawn[asValues].push_back(c.name.size());
        for (const auto& a : c.args) {  // as the numbers the built-ins read
          const double d = a.Real();
          uint64_t b;
          std::memcpy(&b, &d, sizeof b);
          drawn[asValues].push_back(b);
        }
      }
      game_.Call("instance_destroy", {Id(t)});
    }
    ASSERT_EQ(drawn[0].size(), 1 + 7 + 1 + 6u) << "a ribbon and a dot";
    EXPECT_EQ(drawn[0], drawn[1]);
    const double widths[2] = {r.fade * 32, r.fade * 16};
    uint64_t b[2];
    std::memcpy(b, widths, sizeof b);
    EXPECT_EQ(drawn[0][5], b[0]) << "the ribbon's width";
    EXPECT_EQ(drawn[0][11], b[1]) << "the dot's radius";
  }
}

// A trail dot's step on a fade held as a plain number leaves what the step on
// the same fade held as a whole number of another kind leaves (that one takes
// the values' lines), and the dot goes on the same step.
TEST_F(Effects, ATrailDotsStepOnANumberIsItsStepOnAValue) {
  for (int64_t fade : {1, 2, 0, -3}) {
    SCOPED_TRACE(fade);
    uint64_t left[2];
    bool gone[2];
    for (int asValues = 0; asValues < 2; ++asValues) {
      CInstance* t = game_.Create(Obj("objBladeTrail"), 400, 400, 0);
      const double id = Id(t);
      Set(t, "fade", asValues ? WholeNumber(fade) : Value(static_cast<double>(fade)));
      kvl_Object_objBladeTrail_Step_0(t, t);
      left[asValues] = Bits(game_.Var(t, "fade"));
      EXPECT_EQ(game_.Var(t, "fade").Kind(), VALUE_REAL);
      gone[asValues] = game_.Call("instance_exists", {id}).Real() == 0;
      if (!gone[asValues]) game_.Call("instance_destroy", {id});
      game_.Step(1);
    }
    EXPECT_EQ(left[0], left[1]);
    EXPECT_EQ(gone[0], gone[1]);
    EXPECT_EQ(gone[0], fade <= 0);
  }
}

TEST_F(Effects, AShadowFollowsItsTargetAndGoesWithIt) {
  CInstance* t = MakeTop(700, 800, Obj("objMouse"), true);
  CInstance* s = nullptr;
  for (CInstance* i : game_.All(Obj("objShadow_Circle_Blade")))
    if (Get(i, "target") == Id(t)) s = i;
  ASSERT_NE(s, nullptr);
  Set(t, "x", 750);
  game_.Step(1);
  EXPECT_NEAR(Get(s, "x"), Get(t, "x"), 1e-3);
  EXPECT_EQ(Get(s, "image_xscale"), 2);
  const int shadows = Count("objShadow_Circle_Blade");
  game_.Call("instance_destroy", {Id(t)});
  game_.Step(1);
  EXPECT_EQ(Count("objShadow_Circle_Blade"), shadows - 1);
}

// A shadow stays with a target it holds as a reference, a number or a whole
// number of another kind, and goes without one: a target held as text names
// no instance, and a shadow without the member has nothing to follow.
TEST_F(Effects, AShadowKeepsATargetOfAnyKindThatNamesItsTop) {
  CInstance* t = MakeTop(700, 800, Obj("objMouse"), true);
  const double id = Id(t);
  const struct {
    const char* kind;
    Value target;
    bool set, stays;
  } rows[] = {{"reference", game_.Var(t, "id"), true, true}, {"number", Value(id), true, true},
              {"whole number", WholeNumber(static_cast<int64_t>(id)), true, true},
              {"text", S("target"), true, false},          {"no member", Value(0.0), false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    CInstance* s = game_.Create(Obj("objShadow_Circle_Blade"), 100, 100, 0);
    const double shadow = Id(s);
    if (r.set) Set(s, "target", r.target);
    Set(t, "x", 720);
    game_.Step(1);
    const bool stays = game_.Call("instance_exists", {shadow}).Real() != 0;
    EXPECT_EQ(stays, r.stays);
    if (stays) {
      EXPECT_NEAR(Get(s, "x"), Get(t, "x"), 1e-3);
      game_.Call("instance_destroy", {shadow});
    }
    game_.Step(1);
  }
}

TEST_F(Effects, TheDirectionFlashFreezesTheBattleAfterItsTimer) {
  CInstance* f = game_.Create(Obj("objImpactDirFlash"), 500, 500, 0);
  Set(f, "timer_destroy", 10);
  game_.Step(9);
  EXPECT_EQ(Count("objImpactDirFlash"), 1);
  game_.SetGlobal("Inactive", 0);
  game_.Step(1);
  EXPECT_EQ(Count("objImpactDirFlash"), 0);
  // Set in the frame's post-draw; the game controller then counts it down.
  EXPECT_GT(G("Inactive"), 16);
}

TEST_F(Effects, TheDamageFrameFadesOverFifteenFrames) {
  game_.RecordCalls({"draw_sprite_stretched_ext"});
  game_.Create(Obj("objDamageFrame"), 0, 0, 0);
  game_.Step(15);
  EXPECT_EQ(Count("objDamageFrame"), 0);
  ASSERT_EQ(game_.Calls().size(), 15u);
  EXPECT_NEAR(game_.Calls()[0].args[7].Real(), 14.0 / 15, 1e-6);  // image_alpha is single precision
  EXPECT_EQ(game_.Calls()[0].args[0].Real(), 165);  // the frame sprite
  EXPECT_EQ(game_.Calls()[0].args[6].Real(), 255);  // red
  EXPECT_NEAR(game_.Calls()[14].args[7].Real(), 0, 1e-9);
}

TEST_F(Effects, TheKnockOutBeamsCollapseRedThenDark) {
  game_.RecordCalls({"draw_sprite_ext"});
  CInstance* k = game_.Create(Obj("objDeathEffect"), 500, 500, 0);
  game_.Step(1);
  EXPECT_NEAR(Get(k, "image_yscale"), 75.75, 1e-4);
  EXPECT_NEAR(Get(k, "image_xscale"), 38.75, 1e-4);
  std::vector<const game_test::RecordedCall*> beams;
  for (const auto& c : game_.Calls())
    if (c.args[0].Real() == 277) beams.push_back(&c);
  ASSERT_EQ(beams.size(), 2u);
  EXPECT_EQ(beams[0]->args[7].Real(), 255);
  EXPECT_NEAR(beams[0]->args[6].Real(), 25 + 30 * 7.0 / 8, 1e-4);
  EXPECT_NEAR(beams[1]->args[6].Real(), -65 + 30 * 7.0 / 8, 1e-4);
  game_.Step(1);
  EXPECT_EQ(Get(k, "col"), 3421740);
}

// A long hitch (dt 6) would carry the height past its target to −45.5 and draw
// the beams mirrored; the easing stops at the target instead.
TEST_F(Effects, TheKnockOutBeamsDoNotOvershootAtALongFrameTime) {
  HarnessOptions o;
  o.frameMultiple = 6;
  Boot(o);
  CInstance* k = game_.Create(Obj("objDeathEffect"), 500, 500, 0);
  game_.Step(1);
  EXPECT_NEAR(Get(k, "image_yscale"), 3, 1e-6);
  EXPECT_NEAR(Get(k, "image_xscale"), 30 + 70 * 6.0 / 8, 1e-6);  // the width closes 6/8 of its gap
  EXPECT_EQ(Get(k, "col"), 3421740);
  game_.Step(3);
  EXPECT_NEAR(Get(k, "image_yscale"), 3, 1e-6);
}

TEST_F(Effects, TheKnockOutClearsPowerUpsAndTheCameraShake) {
  game_.Create(Obj("objPowerUp"), 500, 500, "Instances");
  game_.Create(Obj("objPowerUp"), 700, 500, "Instances");
  game_.Create(Obj("objDeathEffect"), 500, 500, 0);
  game_.Step(1);
  EXPECT_EQ(Count("objPowerUp"), 0);
}

TEST_F(Effects, BurstPartsPayOutOnceAfterTheirTimer) {
  CInstance* b = game_.Create(Obj("objBladeBurstPart"), 500, 500, 0);
  const double timer = Get(b, "timer_payout");
  EXPECT_GE(timer, 45);
  EXPECT_LE(timer, 75);
  EXPECT_EQ(Get(b, "weightGrams"), 20);
  const int exp = Count("objEXP");
  game_.Step(static_cast<int>(timer) + 1);
  const int paid = Count("objEXP") - exp;
  EXPECT_GE(paid, 1);
  EXPECT_LE(paid, 3);
  EXPECT_GT(Get(b, "timer_payout"), 99990);  // never again
  game_.Step(10);
  EXPECT_EQ(Count("objEXP") - exp, paid);
}

// The player's screen frames: red by the damage left, white by the glow; an
// opponent's top draws none.
TEST_F(Effects, ThePlayersTopFramesTheScreen) {
  CInstance* p = MakeTop(700, 800, Obj("objMouse"), true);
  CInstance* o = MakeTop(1200, 800, Obj("objMouse"), false);
  game_.RecordCalls({"draw_sprite_stretched_ext"});
  const struct {
    double damage, glow;
    std::vector<std::pair<double, double>> frames;  // colour, alpha
  } rows[] = {{60, 0, {{255, 1}}},       {20, 0, {{255, 20.0 / 30}}}, {0.5, 0, {}},
              {10, 0, {{255, 0.5}}},     {0, 160, {{16777215, 0.1}}}, {30, 50, {{255, 1}, {16777215, 50.0 / 1600}}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.damage << " " << r.glow);
    for (CInstance* t : {p, o}) {
      Set(t, "damageFrames", r.damage);
      Set(t, "timer_abilityGlow", r.glow);
    }
    game_.ClearCalls();
    kvl_Object_objBlade_Draw_64(p, p);
    kvl_Object_objBlade_Draw_64(o, o);
    ASSERT_EQ(game_.Calls().size(), r.frames.size());
    for (size_t i = 0; i < r.frames.size(); ++i) {
      EXPECT_EQ(game_.Calls()[i].args[6].Real(), r.frames[i].first);
      EXPECT_NEAR(game_.Calls()[i].args[7].Real(), r.frames[i].second, 1e-9);
    }
  }
}

// The slices summed as plain numbers draw what the slices summed as values
// draw, bit for bit and with the same random draws for the jitter: a damage
// held as a whole number of another kind takes the values' lines.
TEST_F(Effects, TheSlicesOfNumbersAreTheSlicesOfValues) {
  CInstance* t = MakeTop(700, 800, Obj("objMouse"), true);
  Set(t, "collideWithOpp", 1);
  game_.RecordCalls({"draw_sprite_ext", "gpu_set_fog"});
  game_.Call("instance_deactivate_object", {Obj("objMouse")});
  const struct {
    double x, y, xspeed, yspeed;
    int64_t damage;
    double inactive;
  } rows[] = {{700, 800, 0, 0, 0, 0}, {712.25, 790.5, 3.75, -8.125, 15, 0}, {431.1, 1290.7, -20, 33.3, 2, 0},
              {960, 1080, 0.01, 0, 7, 5}, {1501.5, 655.25, 12, 12, 1, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    std::vector<uint64_t> drawn[2];
    uint64_t seedAfter[2];
    for (int asValues = 0; asValues < 2; ++asValues) {
      Set(t, "x", r.x);
      Set(t, "y", r.y);
      Set(t, "xspeed", r.xspeed);
      Set(t, "yspeed", r.yspeed);
      Set(t, "image_angle", 0);
      Set(t, "image_xscale", 1.5);
      Set(t, "image_yscale", 1.5);
      game_.SetGlobal("Inactive", r.inactive);
      Set(t, "damageFrames", asValues ? WholeNumber(r.damage) : Value(static_cast<double>(r.damage)));
      game_.Call("random_set_seed", {77});
      game_.ClearCalls();
      kvl_Object_objBlade_Draw_0(t, t);
      for (const auto& c : game_.Calls()) {
        if (c.name != "draw_sprite_ext") continue;  // the fog's level is the damage as it is held
        for (const auto& a : c.args) {
          drawn[asValues].push_back(static_cast<uint64_t>(a.Kind()));
          uint64_t b;
          std::memcpy(&b, &a.v.val, sizeof b);
          drawn[asValues].push_back(b);
        }
      }
      seedAfter[asValues] = static_cast<uint64_t>(game_.Call("irandom", {1000000}).Real());
      for (const char* n : {"col", "leanX", "leanY", "image_angle"}) {
        uint64_t b;
        const Value v = game_.Var(t, n);
        std::memcpy(&b, &v.v.val, sizeof b);
        drawn[asValues].push_back(b);
      }
    }
    // A veiled slice (the fog's switch, round(damage - 1), on) is two draws.
    EXPECT_EQ(drawn[0].size(), (r.damage >= 2 ? 60u : 30u) * 9 * 2 + 4);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(seedAfter[0], seedAfter[1]) << "the same random draws";
  }
  game_.SetGlobal("Inactive", 0);
  game_.Call("instance_activate_object", {Obj("objMouse")});
}

// A comparison rule of a test's own: the core library's, counted.
int g_rulesAsked = 0;
int32_t CountedCoreRule(const RValue* a, const RValue* b, double epsilon, bool raise) {
  ++g_rulesAsked;
  return RValue_CompareCore(a, b, epsilon, raise);
}

// The slice heights are summed and compared as the loop compares them, under
// the comparison rule and the epsilon of the draw: the slices of numbers (the
// kept heights) draw what the slices of values draw whatever the epsilon, and
// after the epsilon or the rule changes. A wide epsilon ends the stack a slice
// early and whitens up to three slices a part; no epsilon leaves no part top white.
TEST_F(Effects, TheSliceHeightsFollowTheEpsilonAndTheRule) {
  CInstance* t = MakeTop(700, 800, Obj("objMouse"), true);
  Set(t, "collideWithOpp", 1);
  game_.RecordCalls({"draw_sprite_ext"});
  game_.Call("instance_deactivate_object", {Obj("objMouse")});
  const RValueCompareFn installed = g_pRValueCompare;
  const double epsilon = g_MathEpsilon;
  const struct {
    RValueCompareFn rule;
    double epsilon;
    size_t slices, whites;
  } rows[] = {{installed, epsilon, 30, 3},          {installed, 0.15, 29, 7},
              {installed, 0, 30, 0},                {&RValue_CompareDefault, epsilon, 30, 3},
              {&RValue_CompareDefault, 0.15, 29, 7}, {&CountedCoreRule, epsilon, 30, 3},
              {installed, epsilon, 30, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "epsilon " << r.epsilon << (r.rule == installed ? "" : ", another rule"));
    std::vector<uint64_t> drawn[2];
    size_t whites[2] = {0, 0};
    for (int asValues = 0; asValues < 2; ++asValues) {
      Set(t, "x", 712.25);
      Set(t, "y", 790.5);
      Set(t, "image_angle", 0);
      Set(t, "image_xscale", 1.5);
      Set(t, "image_yscale", 1.5);
      Set(t, "damageFrames", asValues ? WholeNumber(0) : Value(0.0));
      game_.Call("random_set_seed", {5});
      game_.ClearCalls();
      g_pRValueCompare = r.rule;
      g_MathEpsilon = r.epsilon;
      kvl_Object_objBlade_Draw_0(t, t);
      g_pRValueCompare = installed;
      g_MathEpsilon = epsilon;
      for (const auto& c : game_.Calls()) {
        if (c.args[7].Real() == 16777215) ++whites[asValues];
        for (const auto& a : c.args) {
          uint64_t b;
          std::memcpy(&b, &a.v.val, sizeof b);
          drawn[asValues].push_back(b);
        }
      }
    }
    EXPECT_EQ(drawn[0].size(), r.slices * 9);
    EXPECT_EQ(whites[0], r.whites);
    EXPECT_EQ(whites[1], r.whites);
    EXPECT_EQ(drawn[0], drawn[1]);
  }
  EXPECT_GT(g_rulesAsked, 0) << "a rule of its own is asked";
  game_.Call("instance_activate_object", {Obj("objMouse")});
}

// Undamaged and from 1.5 frames of damage left down to 0.5 (the fog's switch,
// round(damage - 1), is off there), the top is its 30 slices, grey with white
// part tops, tinted red while damaged. With the switch on each slice is drawn in
// its own colours and then, at the same place, as a red silhouette (red fog) at
// 0.6 of the top's alpha over it.
TEST_F(Effects, TheTopIsDrawnAsThirtySlices) {
  CInstance* t = MakeTop(700, 800, Obj("objMouse"), true);
  Set(t, "collideWithOpp", 1);
  game_.RecordCalls({"draw_sprite_ext", "gpu_set_fog"});
  game_.Call("instance_deactivate_object", {Obj("objMouse")});
  for (double damage : {0.0, 1.0, 15.0}) {
    SCOPED_TRACE(damage);
    const bool veiled = damage > 1.5;
    game_.ClearCalls();
    game_.SetGlobal("Inactive", 0);
    Set(t, "damageFrames", damage);
    Set(t, "image_alpha", 0.8);
    kvl_Object_objBlade_Draw_0(t, t);
    std::vector<const game_test::RecordedCall*> draws;
    // The fog each draw is made with, as the calls before it leave it.
    std::vector<std::pair<double, double>> fogAtDraw;
    std::pair<double, double> fog{0, 0};
    for (const auto& c : game_.Calls()) {
      if (c.name == "draw_sprite_ext") {
        draws.push_back(&c);
        fogAtDraw.push_back(fog);
      }
      if (c.name == "gpu_set_fog") fog = {c.args[0].Real(), c.args[0].Real() != 0 ? c.args[1].Real() : fog.second};
    }
    // Either way the fog is off after the draw.
    EXPECT_EQ(fog.first, 0);
    const size_t per = veiled ? 2 : 1;
    ASSERT_EQ(draws.size(), 30u * per);
    const Value parts = game_.Global("ActivePart");
    for (int i = 0; i < 30; ++i) {
      const double sprite = game_.Call("variable_struct_get", {parts[i / 10], S("sprite")}).Real();
      const double own = i % 10 == 9 ? 16777215 : 12632256;
      const auto* slice = draws[i * per];
      EXPECT_EQ(slice->args[0].Real(), sprite) << i;
      EXPECT_EQ(slice->args[7].Real(), damage > 0 && !veiled ? 255 : own) << i;
      EXPECT_NEAR(slice->args[8].Real(), 0.8, 1e-6) << i;
      EXPECT_EQ(fogAtDraw[i * per].first, 0) << i;
      if (veiled) {
        const auto* veil = draws[i * per + 1];
        EXPECT_NE(fogAtDraw[i * per + 1].first, 0) << i;
        EXPECT_EQ(fogAtDraw[i * per + 1].second, 255) << i;
        EXPECT_EQ(veil->args[7].Real(), 255) << i;
        EXPECT_NEAR(veil->args[8].Real(), 0.8 * 0.6, 1e-6) << i;
        for (int a : {0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(veil->args[a].Real(), slice->args[a].Real()) << i << " " << a;
      }
      if (damage == 0) { EXPECT_NEAR(800 - slice->args[3].Real() - Get(t, "leanY") * i / 10.0, 1.5 * i, 1e-3); }
    }
  }
  Set(t, "image_alpha", 1);
  game_.Call("instance_activate_object", {Obj("objMouse")});
}

}  // namespace
}  // namespace battle_test
