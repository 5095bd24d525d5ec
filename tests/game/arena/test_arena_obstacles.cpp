// The obstacle base and the obstacles built on it: damage and shove by weight,
// obstacles giving way to each other, the break after the hit flash, bombs,
// fire, debris, poppers with their blockers and webs with their immunity.
#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

class Obstacles : public ArenaGame {
 protected:
  void SetUp() override {
    ArenaGame::SetUp();
    Clear();
    top_ = MakeTop(900, 1080, true);
    Pose(top_, 85, 10, 170, 10, 0);
  }
  CInstance* top_ = nullptr;
};

// The base's reaction to a top: no damage from a top of its own weight, one
// speed's worth per 100 g of difference, the flash either way, the shove and the
// turn; a heavier obstacle does not react; an unmovable one is hurt but stays.
TEST_F(Obstacles, DamageAndShoveByWeight) {
  const struct {
    const char* name;
    double topWeight, movable;
    double hp, flash, speed, angle, x;
  } rows[] = {
      {"equal weight", 85, 1, 99999, 3, 3, 12, 963},
      {"100 g heavier", 185, 1, 99989, 3, 3, 12, 963},
      {"lighter top", 50, 1, 99999, 0, 0, 10, 960},
      {"unmovable", 185, 0, 99989, 3, 0, 10, 960},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CInstance* b = Make("objArenaBollard", 960, 1080);
    Set(b, "movable", r.movable);
    Set(top_, "x", 900);
    Set(top_, "y", 1080);
    Pose(top_, r.topWeight, 10, 170, 10, 0);
    kvl_Object_objArenaObstacleParent_Collision_11(b, top_);
    EXPECT_DOUBLE_EQ(Get(b, "hp"), r.hp);
    EXPECT_DOUBLE_EQ(Get(b, "damageFrames"), r.flash);
    EXPECT_DOUBLE_EQ(Get(b, "speed"), r.speed);
    EXPECT_DOUBLE_EQ(Get(b, "image_angle"), r.angle);
    EXPECT_NEAR(Get(b, "x"), r.x, 1e-9);
    EXPECT_NEAR(Get(b, "direction"), 0, 1e-9);
    // A second contact during the flash shoves again but takes nothing off.
    kvl_Object_objArenaObstacleParent_Collision_11(b, top_);
    EXPECT_DOUBLE_EQ(Get(b, "hp"), r.hp);
    game_.Call("instance_destroy", {Id(b)});
  }
  // A fast top's speed lengthens the flash: 3 + round(3000 / 2000).
  CInstance* c = Make("objArenaCan", 960, 1080);
  Set(top_, "x", 900);
  Pose(top_, 85, 3000, 0, 10, 0);
  kvl_Object_objArenaObstacleParent_Collision_11(c, top_);
  EXPECT_DOUBLE_EQ(Get(c, "damageFrames"), 5);
}

// Two collidable obstacles of equal weight both give way; the heavier of an
// unequal pair and one that is not collidable do not react.
TEST_F(Obstacles, EqualWeightsBothGiveWay) {
  CInstance* a = Make("objArenaCan", 940, 1080);
  CInstance* b = Make("objArenaCan", 970, 1080);
  Set(a, "speed", 5);
  Set(b, "speed", 3);
  kvl_Object_objArenaObstacleParent_Collision_27(a, b);
  kvl_Object_objArenaObstacleParent_Collision_27(b, a);
  EXPECT_DOUBLE_EQ(Get(a, "speed"), 3);
  EXPECT_DOUBLE_EQ(Get(b, "speed"), 3);
  EXPECT_LT(Get(a, "x"), 940);
  EXPECT_GT(Get(b, "x"), 970);

  CInstance* heavy = Make("objArenaBollard", 1300, 1080);
  CInstance* light = Make("objArenaCan", 1320, 1080);
  Set(light, "speed", 4);
  kvl_Object_objArenaObstacleParent_Collision_27(heavy, light);
  EXPECT_DOUBLE_EQ(Get(heavy, "x"), 1300);
  EXPECT_DOUBLE_EQ(Get(heavy, "speed"), 0);
  Set(light, "collidable", 0);
  Set(heavy, "speed", 2);
  kvl_Object_objArenaObstacleParent_Collision_27(light, heavy);
  EXPECT_DOUBLE_EQ(Get(light, "x"), 1320);
}

// Spent hit points end an obstacle at the first step its flash is over: the
// third step after a contact that started a flash of 3.
TEST_F(Obstacles, BreaksOnceTheFlashIsOver) {
  CInstance* b = Make("objArenaBollard", 300, 300);
  Set(b, "hp", 0);
  Set(b, "damageFrames", 3);
  game_.Step(2);
  EXPECT_EQ(Count("objArenaBollard"), 1);
  game_.Step(1);
  EXPECT_EQ(Count("objArenaBollard"), 0);
}

// A bomb costs every top on it 10 spin in the step they touch it, shows a blast,
// and explodes at the next step: a 12-step freeze unless one runs already.
TEST_F(Obstacles, BombBlastAndPause) {
  for (double freeze : {0.0, 5.0}) {
    SCOPED_TRACE(freeze);
    CInstance* bomb = Make("objArenaBomb", 600, 600);
    CInstance* other = MakeTop(1500, 1500, false);
    Pose(other, 50, 3, 80);
    Pose(top_, 85, 10, 170);
    kvl_Object_objArenaBomb_Collision_11(bomb, top_);
    kvl_Object_objArenaBomb_Collision_11(bomb, other);
    EXPECT_DOUBLE_EQ(Get(top_, "spinSpeed"), 160);
    EXPECT_DOUBLE_EQ(Get(other, "spinSpeed"), 70);
    EXPECT_EQ(Count("objNukeNoDamage"), 2);
    EXPECT_DOUBLE_EQ(Get(bomb, "hp"), 0);
    EXPECT_DOUBLE_EQ(Get(bomb, "damageFrames"), 0) << "no flash";
    EXPECT_DOUBLE_EQ(Get(bomb, "x"), 600) << "not moved";
    game_.SetGlobal("Inactive", freeze);
    game_.SetGlobal("FrameTimeMulti", 0);  // the tops stand still
    game_.Step(1);
    EXPECT_EQ(Count("objArenaBomb"), 0);
    EXPECT_EQ(Count("objShake_Rotate"), 1);
    if (freeze == 0)
      EXPECT_NEAR(G("Inactive"), 12, 1.0001);
    else
      EXPECT_LE(G("Inactive"), 5);
    game_.Call("instance_destroy", {Obj("objNukeNoDamage")});
    game_.Call("instance_destroy", {Id(other)});
    game_.Call("instance_destroy", {Obj("objShake_Rotate")});
    game_.Step(1);
    game_.SetGlobal("Inactive", 0);
  }
  // Spawned within 64 pixels of a top it jumps 128 pixels along each axis.
  CInstance* near = Make("objArenaBomb", 930, 1080);
  EXPECT_DOUBLE_EQ(std::fabs(Get(near, "x") - 930), 128);
  EXPECT_DOUBLE_EQ(std::fabs(Get(near, "y") - 1080), 128);
}

// Fire drains 0.2 spin a step in battle time and burns 0.5 on top of the
// contact damage; frozen, it does nothing; burnt out, it freezes the battle.
TEST_F(Obstacles, FireDrain) {
  const struct {
    double ftm, inactive, spinLoss, hpLoss;
  } rows[] = {{1, 0, 0.2, 1.5}, {0, 0, 0, 1}, {0.5, 0, 0.1, 1.25}, {1, 3, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ftm << " " << r.inactive);
    CInstance* f = Make("objArenaFire", 500, 500);
    const double hp = Get(f, "hp");
    EXPECT_DOUBLE_EQ(Get(f, "hpMax"), hp);
    EXPECT_GE(hp, 240);
    EXPECT_LE(hp, 960);
    Pose(top_, 51, 2, 100);
    game_.SetGlobal("FrameTimeMulti", r.ftm);
    game_.SetGlobal("Inactive", r.inactive);
    kvl_Object_objArenaFire_Collision_11(f, top_);
    EXPECT_NEAR(Get(top_, "spinSpeed"), 100 - r.spinLoss, 1e-9);
    EXPECT_NEAR(Get(f, "hp"), hp - r.hpLoss, 1e-9);
    game_.Call("instance_destroy", {Id(f)});
    game_.Step(1);
  }
  CInstance* f = Make("objArenaFire", 500, 500);
  Set(f, "hp", 0);
  game_.SetGlobal("Inactive", 0);
  game_.SetGlobal("FrameTimeMulti", 0);
  game_.Step(1);
  EXPECT_EQ(Count("objArenaFire"), 0);
  EXPECT_NEAR(G("Inactive"), 6, 1.0001);
}

// Debris takes 25 times the top's speed over 20, the top's heading and a turn
// of its spin; it never breaks.
TEST_F(Obstacles, DebrisPush) {
  const struct {
    double speed, spin, vx, vy, chip, turn, heading;
  } rows[] = {{4, 50.4, 3, 0, 5, 50, 0}, {0.01, 0, 0, 3, 0, 0, 270}, {8, -20, -2, -2, 10, -20, 135}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    CInstance* d = Make("objDebris", 930, 1080);
    EXPECT_DOUBLE_EQ(Get(d, "weightGrams"), 1);
    EXPECT_DOUBLE_EQ(Get(d, "hp"), 999999);
    const double angle = Get(d, "image_angle");
    Pose(top_, 50, r.speed, r.spin, r.vx, r.vy);
    kvl_Object_objDebris_Collision_11(d, top_);
    EXPECT_DOUBLE_EQ(Get(d, "speed"), r.chip);
    EXPECT_NEAR(Get(d, "direction"), r.heading, 1e-4);
    EXPECT_DOUBLE_EQ(Get(d, "image_angle"), angle + r.turn);
    EXPECT_NEAR(Get(d, "x"), 930 + r.chip, 1e-9) << "pushed away from the top's centre";
    game_.Call("instance_destroy", {Id(d)});
  }
}

// A popper on a blocker never shows; a burst popper leaves a popped one that
// grows back, with its look, after its timer has run in drawn frames.
TEST_F(Obstacles, PopperCycleWithBlockers) {
  Make("objBlocker", 400, 400);
  Make("objArenaPopper", 400, 400, "Poppers");
  game_.Step(1);
  EXPECT_EQ(Count("objArenaPopper"), 0);

  CInstance* p = Make("objArenaPopper", 960, 1080, "Poppers");
  Set(p, "image_index", 2);
  Set(p, "image_xscale", 3);
  Set(p, "image_yscale", 3);
  // Frozen: the touch does nothing.
  game_.SetGlobal("Inactive", 3);
  Pose(top_, 50, 10, 100);
  kvl_Object_objArenaPopper_Collision_11(p, top_);
  EXPECT_DOUBLE_EQ(Get(p, "hp"), 1);
  game_.SetGlobal("Inactive", 0);
  kvl_Object_objArenaPopper_Collision_11(p, top_);
  EXPECT_LT(Get(p, "hp"), 0);
  EXPECT_DOUBLE_EQ(Get(p, "damageFrames"), 2);
  game_.Call("instance_destroy", {Id(top_)});
  game_.Call("instance_destroy", {Obj("objAiPlayer")});
  game_.Step(1);
  EXPECT_EQ(Count("objArenaPopper"), 1) << "still flashing";
  game_.Step(1);
  ASSERT_EQ(Count("objArenaPopperPopped"), 1);
  EXPECT_EQ(Count("objArenaPopper"), 0);
  CInstance* popped = game_.Find("objArenaPopperPopped");
  EXPECT_GE(Get(popped, "timer_respawn"), 189);
  EXPECT_LE(Get(popped, "timer_respawn"), 211);
  EXPECT_DOUBLE_EQ(Get(popped, "image_index"), 2);

  // The timer counts in the Draw event: two draws without a step bring it back.
  Set(popped, "timer_respawn", 2);
  kvl_Object_objArenaPopperPopped_Draw_0(popped, popped);
  EXPECT_EQ(Count("objArenaPopper"), 0);
  kvl_Object_objArenaPopperPopped_Draw_0(popped, popped);
  ASSERT_EQ(Count("objArenaPopper"), 1);
  CInstance* back = game_.Find("objArenaPopper");
  EXPECT_DOUBLE_EQ(Get(back, "image_index"), 2);
  EXPECT_DOUBLE_EQ(Get(back, "image_xscale"), 3);
  EXPECT_DOUBLE_EQ(Get(back, "hp"), 1);
  game_.Step(1);
  EXPECT_EQ(Count("objArenaPopperPopped"), 0);

  // Whole frames: the harness draws every frame, so a popped popper with 3
  // frames left is a popper again after three frames; over a blocker it is gone.
  CInstance* q = Make("objArenaPopperPopped", 400, 400, "Poppers");
  Set(q, "timer_respawn", 3);
  game_.Step(2);
  EXPECT_EQ(Count("objArenaPopperPopped"), 1);
  game_.Step(2);
  EXPECT_EQ(Count("objArenaPopperPopped"), 0);
  EXPECT_EQ(Count("objArenaPopper"), 1) << "only the one away from the blocker";
}

// A web brakes and pulls a top, except one whose attack ring carries the web
// ability; frozen, nothing happens; torn, it freezes the battle.
TEST_F(Obstacles, WebImmunity) {
  auto ring = [&](double tag) {
    kvl::Value parts = kvl::MakeArray(3);
    for (int i = 0; i < 3; ++i) {
      kvl::Value part = kvl::MakeStruct();
      part.Set(kvl::var::itemAttributes, i == 2 && tag != 0 ? kvl::Array({3, tag}) : kvl::Array({4}));
      part.Set(kvl::var::sprite, kvl::sprPart_ARing_1);  // the top draws its slices with it
      parts.SetAt(i, part);
    }
    Set(top_, "bladePart", Of(parts));
  };
  const struct {
    const char* name;
    double tag, inactive;
    bool held;
  } rows[] = {{"plain ring", 0, 0, true}, {"web ring", 65, 0, false}, {"frozen", 0, 3, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CInstance* w = Make("objArenaWeb", 1028, 1080);
    const double hp = Get(w, "hp");
    EXPECT_GE(hp, 65);
    EXPECT_LE(hp, 75);
    ring(r.tag);
    Set(top_, "x", 900);
    Set(top_, "y", 1080);
    Pose(top_, 51, 2, 100, 8, -4);
    game_.SetGlobal("Inactive", r.inactive);
    kvl_Object_objArenaWeb_Collision_11(w, top_);
    EXPECT_DOUBLE_EQ(Get(top_, "xspeed"), r.held ? 4 : 8);
    EXPECT_DOUBLE_EQ(Get(top_, "yspeed"), r.held ? -2 : -4);
    EXPECT_DOUBLE_EQ(Get(top_, "x"), r.held ? 902 : 900);
    EXPECT_DOUBLE_EQ(Get(w, "hp"), r.held ? hp - 1 : hp);
    game_.Call("instance_destroy", {Id(w)});
    game_.Step(1);
  }
  game_.SetGlobal("Inactive", 0);
  CInstance* w = Make("objArenaWeb", 300, 300);
  Set(w, "hp", 0);
  game_.SetGlobal("FrameTimeMulti", 0);
  game_.Step(1);
  EXPECT_EQ(Count("objArenaWeb"), 0);
  EXPECT_NEAR(G("Inactive"), 6, 1.0001);
}

}  // namespace
}  // namespace arena_test
