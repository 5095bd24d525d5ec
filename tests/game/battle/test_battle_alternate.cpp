// The tops no code makes: the two cursor-steered tops with brake and boost and
// the prototype pair. A test calls their events one at a time, with the cursor
// put where it wants it; the steerable tops are deactivated so that the frames a
// test runs for its mouse buttons leave them alone. Speeds are single precision.
#include <cmath>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Alternate : public BattleGame {
 protected:
  // The prototype tops read each other as live instances: they stay active (the
  // test runs no frame while it steps them).
  CInstance* Make(const char* object, double x, double y, bool deactivate = true) {
    CInstance* i = game_.Create(Obj(object), x, y, "Instances");
    if (deactivate) game_.Call("instance_deactivate_object", {Obj(object)});
    return i;
  }
  void Cursor(double x, double y) {
    CInstance* m = game_.Find("objMouse");
    Set(m, "x", x);
    Set(m, "y", y);
  }
  void Step1(CInstance* t) { kvl_Object_objBlade_1_Step_0(t, t); }
  void Step0(CInstance* t) { kvl_Object_objBlade0_Step_0(t, t); }
  int Trails() { return Count("objBladeTrail"); }
};

TEST_F(Alternate, TheSteerableTopChasesTheCursorAndKeepsItsLeastSpeed) {
  CInstance* t = Make("objBlade_1", 400, 1080);
  EXPECT_NEAR(Get(t, "direction"), 0, 1e-6);  // facing the room centre
  EXPECT_EQ(Get(t, "speed"), 0);
  EXPECT_NEAR(Get(t, "minTarDist"), 96.0 / 3, 1e-9);
  // In the dead zone: no acceleration, no trail, and the bounds lift it to 0.1.
  Cursor(410, 1080);
  Step1(t);
  EXPECT_NEAR(Get(t, "speed"), 0.1, 1e-6);
  EXPECT_EQ(Trails(), 0);
  // Far off: 0.25 on, 0.1 friction off, and a trail dot.
  Cursor(1400, 1080);
  Step1(t);
  EXPECT_NEAR(Get(t, "speed"), 0.25, 1e-6);
  EXPECT_EQ(Trails(), 1);
  // Over the limit the brake takes deccel + grip a step.
  Set(t, "speed", 70);
  Step1(t);
  EXPECT_NEAR(Get(t, "speed"), 70 - 5 - 0.1, 1e-5);
  // It turns towards the cursor by a quarter of the gap in its turn rate.
  Set(t, "direction", 0);
  Set(t, "turnSpeed", 0);
  Set(t, "speed", 1);
  Cursor(Get(t, "x"), 0);
  Step1(t);
  EXPECT_NEAR(Get(t, "turnSpeed"), 90.0 / 360 * 5 * 10 / 4, 1e-3);
}

TEST_F(Alternate, TheSteerableTopBrakesAndBoosts) {
  CInstance* t = Make("objBlade_1", 400, 1080);
  Cursor(1400, 600);
  game_.MouseButton(1, true);
  game_.Step(1);
  Cursor(1400, 600);
  Set(t, "speed", 10);
  Step1(t);
  EXPECT_NEAR(Get(t, "speed"), 10 - 0.5 - 0.1, 1e-6);
  EXPECT_EQ(Get(t, "breaking"), 1);
  game_.MouseButton(1, false);
  game_.MouseButton(2, true);
  game_.Step(1);
  Cursor(1400, 600);
  Set(t, "speed", 1);
  Step1(t);
  EXPECT_NEAR(Get(t, "speed"), 1 + 0.25 + 50 - 0.1, 1e-5);
  EXPECT_EQ(Get(t, "boost"), 50);
  EXPECT_NEAR(Get(t, "direction"), std::atan2(1080 - 600, 1000) * 180 / M_PI, 1e-3);
  // Held: no second boost; the cool-down waits for the release.
  Step1(t);
  EXPECT_EQ(Get(t, "boost"), 50);
  game_.MouseButton(2, false);
  game_.Step(1);
  Step1(t);
  EXPECT_EQ(Get(t, "boost"), 49);
}

TEST_F(Alternate, TheSteerableTopDrawsALeaningStackAndItsGuideLine) {
  CInstance* t = Make("objBlade_1", 1920, 1080);
  Cursor(1000, 1080);
  Step1(t);
  game_.RecordCalls({"draw_sprite_ext", "draw_line_width_color"});
  kvl_Object_objBlade_1_Draw_0(t, t);
  ASSERT_EQ(game_.Calls().size(), 6u);
  EXPECT_EQ(game_.Calls()[0].name, "draw_line_width_color");
  EXPECT_EQ(game_.Calls()[0].args[5].Real(), 12632256);
  for (int i = 0; i < 5; ++i) {
    const auto& c = game_.Calls()[1 + i];
    EXPECT_EQ(c.args[1].Real(), i);
    EXPECT_NEAR(c.args[2].Real(), 1920 - 0.8 * i, 1e-3);  // at the right edge: 0.8 a layer leftwards
    EXPECT_NEAR(c.args[3].Real(), 1080 - 8 * i, 1e-3);
  }
  EXPECT_EQ(Get(t, "depth"), -1080);
  // Faster than its limit: no guide line.
  Set(t, "speed", 30);
  game_.ClearCalls();
  kvl_Object_objBlade_1_Draw_0(t, t);
  EXPECT_EQ(game_.Calls().size(), 5u);
}

TEST_F(Alternate, TheMirrorTopChasesTheMirroredCursorAndBrakesBackwards) {
  CInstance* t = Make("objBlade0", 960, 1080);
  Set(t, "player", 0);
  Cursor(1200, 1300);
  Step0(t);
  EXPECT_EQ(Get(t, "tx"), 960 - 240);
  EXPECT_EQ(Get(t, "ty"), 1080 - 220);
  Set(t, "player", 1);
  game_.MouseButton(1, true);
  game_.Step(1);
  Set(t, "speed", 0.2);
  for (int i = 0; i < 3; ++i) Step0(t);
  EXPECT_NEAR(Get(t, "speed"), 0.2 - 3 * 0.5, 1e-6);  // no floor: it runs backwards
  game_.MouseButton(1, false);
  game_.Step(1);
  // Trail dots only above a third of its limit.
  Cursor(Get(t, "x") + 2, Get(t, "y"));
  const int before = Trails();
  Set(t, "speed", 6);
  Step0(t);
  EXPECT_EQ(Trails(), before);
  Set(t, "speed", 8);
  Step0(t);
  EXPECT_EQ(Trails(), before + 1);
  Set(t, "direction", 725);
  Step0(t);
  EXPECT_NEAR(Get(t, "direction"), 5, 1e-6);
}

TEST_F(Alternate, ThePrototypeTopsSpinDownPullAndRebound) {
  CInstance* s = Make("objSpindrel", 600, 1080, false);
  CInstance* o = Make("object01", 600, 1060, false);
  // object01: 20 pixels above its target it is pulled in by 0.05, and its spin
  // loses 0.0025 above 10, then 0.025.
  kvl_Object_object01_Step_0(o, o);
  EXPECT_NEAR(Get(o, "spinSpeed"), 50 - 0.0025, 1e-12);
  EXPECT_NEAR(Get(o, "vspeed"), (0.0499975 - 0.00499975 * 20) * -1, 1e-6);
  Set(o, "spinSpeed", 10);
  kvl_Object_object01_Step_0(o, o);
  EXPECT_NEAR(Get(o, "spinSpeed"), 10 - 0.025, 1e-12);
  // objSpindrel: 0.0075 of spin a step; without a target it keeps its point.
  kvl_Object_objSpindrel_Step_0(s, s);
  EXPECT_NEAR(Get(s, "spinSpeed"), 50 - 0.0075, 1e-12);
  EXPECT_EQ(Get(s, "hspeedTar"), 0);
  // A second prototype top right ahead: the next step rebounds.
  CInstance* s2 = Make("objSpindrel", 640, 1080, false);
  Set(s, "hspeed", 10);
  kvl_Object_objSpindrel_Step_1(s, s);
  EXPECT_EQ(Get(s, "colSpeed"), 10);
  kvl_Object_objSpindrel_Step_0(s, s);
  EXPECT_NEAR(Get(s, "hspeed"), -Get(s, "speed"), 1e-3);
  EXPECT_EQ(game_.Var(s, "colSpeed").Text(), "nul");
  (void)s2;
  // The drawings: five slices each, the prototype's shadow first.
  game_.RecordCalls({"draw_sprite_ext"});
  kvl_Object_objSpindrel_Draw_0(s, s);
  EXPECT_EQ(game_.Calls().size(), 6u);
  game_.ClearCalls();
  kvl_Object_object01_Draw_0(o, o);
  ASSERT_EQ(game_.Calls().size(), 9u);
  EXPECT_EQ(game_.Calls()[8].args[1].Real(), 4);
  EXPECT_EQ(game_.Calls()[8].args[2].Real(), game_.Calls()[7].args[2].Real());  // frame 4 on frame 3's offset
}

TEST_F(Alternate, TheFacingAurasOverlayPointsAtItsTop) {
  CInstance* top = MakeTop(500, 1080, Obj("objMouse"), true);
  CInstance* a = game_.Create(Obj("objBladeAura"), 700, 1080, "Instances");
  Set(a, "target", Id(top));
  Set(a, "sprite_index", 142);
  game_.RecordCalls({"draw_sprite_ext", "draw_self"});
  kvl_Object_objBladeAura_Draw_0(a, a);
  ASSERT_EQ(game_.Calls().size(), 2u);
  EXPECT_EQ(Get(a, "xFacing"), -1);
  EXPECT_EQ(game_.Calls()[1].args[0].Real(), 143);
  EXPECT_NEAR(game_.Calls()[1].args[8].Real(), 0.92, 1e-6);
  Set(a, "sprite_index", 147);
  game_.ClearCalls();
  kvl_Object_objBladeAura_Draw_0(a, a);
  ASSERT_EQ(game_.Calls().size(), 1u);
  EXPECT_EQ(game_.Calls()[0].name, "draw_self");
}

}  // namespace
}  // namespace battle_test
