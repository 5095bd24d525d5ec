// Instance motion and the contact motion and geometry built-ins: friction and
// gravity, the motion phase, contact, outside, bounce, towards-point, snap,
// wrap and random moves, move_and_collide, distances and the point and
// rectangle tests.
#include <cmath>

#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "tests/DU_Vodire/Files/Object/collision_builtins_fixture.h"

using namespace collisiontest;
using test_common::Bool;

namespace {

class Motion : public GameWorld {};

TEST_F(Motion, FrictionStopsWithoutReversingAndGravityPullsDown) {
  Obj(0, "oBall");
  Room({Rec(0, 100001, 0, 0), Rec(0, 100002, 0, 0)});
  CInstance* a = I(100001);
  a->SetDirection(0);
  a->SetSpeed(3);
  a->m_friction = 0.5f;
  const float speeds[] = {2.5f, 2, 1.5f, 1, 0.5f, 0, 0, 0};
  for (float expected : speeds) {
    Motion_ApplyFrictionGravity(a);
    EXPECT_FLOAT_EQ(a->m_speed, expected);
  }
  CInstance* b = I(100002);
  b->m_gravity = 0.5f;
  for (int k = 1; k <= 3; ++k) {
    Motion_ApplyFrictionGravity(b);
    EXPECT_NEAR(b->m_vspeed, 0.5 * k, 1e-5);
    EXPECT_NEAR(b->m_hspeed, 0, 1e-5);
    EXPECT_NEAR(b->m_direction, 270, 1e-3);
  }
  // Gravity across: the vertical speed stays as it was, the speed still follows.
  b->SetHSpeed(0);
  b->SetVSpeed(0);
  b->m_gravityDirection = 0;
  Motion_ApplyFrictionGravity(b);
  EXPECT_FLOAT_EQ(b->m_hspeed, 0.5f);
  EXPECT_FLOAT_EQ(b->m_vspeed, 0.0f);
  EXPECT_FLOAT_EQ(b->m_speed, 0.5f);
}

TEST_F(Motion, TheMotionPhaseMovesEveryInstanceByItsVelocity) {
  Obj(0, "oRunner");
  Room({Rec(0, 100001, 10, 10)});
  I(100001)->SetHSpeed(2);
  I(100001)->SetVSpeed(-1);
  Frames(3);
  EXPECT_FLOAT_EQ(I(100001)->m_x, 16);
  EXPECT_FLOAT_EQ(I(100001)->m_y, 7);
  EXPECT_FLOAT_EQ(I(100001)->m_xprevious, 14);
}

// The phase moves an instance whose hspeed or vspeed is anything but a zero of
// either sign (a denormal, a NaN too), and pulls one whose gravity is (towards 0 degrees here).
TEST_F(Motion, TheMotionPhaseTellsEitherZeroFromEveryOtherValue) {
  const float nan = std::nanf("");
  struct Case {
    float hspeed, vspeed, gravity;
    float x, y;  // after one step from (0, 0); NaN for NaN
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0, 0},         {-0.0f, -0.0f, -0.0f, 0, 0},       {1e-45f, -0.0f, 0.0f, 1e-45f, 0},
      {-0.0f, -1e-45f, 0.0f, 0, -1e-45f}, {nan, 0.0f, 0.0f, nan, 0},       {0.0f, 0.0f, 1e-30f, 1e-30f, 0},
      {-2.5f, 0.0f, 0.0f, -2.5f, 0},
  };
  Obj(0, "oRunner");
  std::vector<zrpack::RoomInstanceDesc> records;
  for (size_t k = 0; k < std::size(cases); ++k) records.push_back(Rec(0, 100001 + static_cast<int32_t>(k), 0, 0));
  Room(records);
  for (size_t k = 0; k < std::size(cases); ++k) {
    CInstance* i = I(100001 + static_cast<int32_t>(k));
    i->m_hspeed = cases[k].hspeed;
    i->m_vspeed = cases[k].vspeed;
    i->m_gravity = cases[k].gravity;
    i->m_gravityDirection = 0.0f;
  }
  Frames(1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const CInstance* i = I(100001 + static_cast<int32_t>(k));
    const auto same = [](float got, float want) { return std::isnan(want) ? std::isnan(got) : got == want; };
    EXPECT_TRUE(same(i->m_x, cases[k].x)) << "case " << k << ": x " << i->m_x;
    EXPECT_TRUE(same(i->m_y, cases[k].y)) << "case " << k << ": y " << i->m_y;
  }
}

TEST_F(Motion, VelocityBuiltins) {
  Obj(0, "oA");
  Room({Rec(0, 100001, 10, 10)});
  CInstance* a = I(100001);
  Call("motion_set", {Num(90), Num(4)}, a);
  EXPECT_NEAR(a->m_vspeed, -4, 1e-5);
  Call("motion_add", {Num(0), Num(3)}, a);
  EXPECT_NEAR(a->m_speed, 5, 1e-5);
  EXPECT_NEAR(a->m_hspeed, 3, 1e-5);
  // Towards its own position: both components 0 before the speed is applied.
  Call("move_towards_point", {Num(10), Num(10), Num(2)}, a);
  EXPECT_NEAR(a->m_speed, 2, 1e-5);
  Call("move_towards_point", {Num(10), Num(20), Num(3)}, a);
  EXPECT_NEAR(a->m_vspeed, 3, 1e-5);
  EXPECT_NEAR(a->m_direction, 270, 1e-3);
}

TEST_F(Motion, SnapWrapAndPlaceSnapped) {
  Obj(0, "oA");
  Room({Rec(0, 100001, 0, 0)}, 640, 480);
  CInstance* a = I(100001);
  struct Case {
    float x, y;
    const char* fn;
    std::vector<double> args;
    float ex, ey;
  };
  const Case cases[] = {
      {37, 45, "move_snap", {16, 0}, 32, 45},
      {40, 45, "move_snap", {16, 0}, 32, 45},  // 2.5 rounds to even
      {37, 45, "move_snap", {-1, 10}, 37, 40},
      {650, 10, "move_wrap", {1, 0, 0}, 10, 10},
      {-5, 10, "move_wrap", {1, 0, 0}, 635, 10},
      {-5, -5, "move_wrap", {0, 1, 0}, -5, 475},
      {-15, 10, "move_wrap", {1, 0, 10}, 645, 10},
  };
  for (const Case& c : cases) {
    a->SetPosition(c.x, c.y);
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    Call(c.fn, args, a);
    EXPECT_FLOAT_EQ(a->m_x, c.ex) << c.fn << " " << c.x;
    EXPECT_FLOAT_EQ(a->m_y, c.ey) << c.fn << " " << c.x;
  }
  a->SetPosition(32, 48);
  EXPECT_EQ(Number(Call("place_snapped", {Num(16), Num(16)}, a)), 1);
  a->SetPosition(32.01f, 48);
  EXPECT_EQ(Number(Call("place_snapped", {Num(16), Num(16)}, a)), 0);
  EXPECT_EQ(Number(Call("place_snapped", {Num(0), Num(0)}, a)), 1);
}

TEST_F(Motion, ContactAndOutsideMoves) {
  Shaped(0, "oMover", kSprRect16);
  Shaped(1, "oWall", kSprRect16, true);
  Shaped(2, "oGhost", kSprRect16);
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 100, 50), Rec(2, 100003, 50, 150)}, 4000, 400);
  CInstance* me = I(100001);
  struct Case {
    const char* name;
    float x, y;
    const char* fn;
    double dir, dist;
    float ex, ey;
  };
  const Case cases[] = {
      {"contact up to the wall", 50, 50, "move_contact_solid", 0, 100, 84, 50},
      {"contact limited", 50, 50, "move_contact_solid", 0, 10, 60, 50},
      {"contact of -1 goes up to 1000", 50, 60 + 100, "move_contact_solid", 0, -1, 1050, 160},
      {"contact starting inside does not move", 95, 50, "move_contact_solid", 0, 100, 95, 50},
      {"contact all stops at the ghost", 50, 100, "move_contact_all", 270, 100, 50, 134},
      {"contact solid ignores the ghost", 50, 100, "move_contact_solid", 270, 30, 50, 130},
      {"outside from a free place does not move", 50, 50, "move_outside_solid", 180, 100, 50, 50},
      {"outside of the wall", 95, 50, "move_outside_solid", 180, 100, 84, 50},
      {"outside all of the ghost", 50, 145, "move_outside_all", 90, 100, 50, 134},
  };
  for (const Case& c : cases) {
    me->SetPosition(c.x, c.y);
    Call(c.fn, {Num(c.dir), Num(c.dist)}, me);
    EXPECT_NEAR(me->m_x, c.ex, 1e-3) << c.name;
    EXPECT_NEAR(me->m_y, c.ey, 1e-3) << c.name;
  }
}

TEST_F(Motion, Bounces) {
  Shaped(0, "oBall", kSprRect16);
  Shaped(1, "oFloor", kSprRect32, true);
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 40, 60), Rec(1, 100003, 300, 300)});
  CInstance* ball = I(100001);
  // Box [42, 58) above the floor's [60, 92): moving right and down 4 meets it.
  ball->SetPosition(50, 50);
  ball->SetHSpeed(3);
  ball->SetVSpeed(4);
  Call("move_bounce_solid", {Bool(false)}, ball);
  EXPECT_FLOAT_EQ(ball->m_hspeed, 3);  // only vspeed turns on a floor
  EXPECT_FLOAT_EQ(ball->m_vspeed, -4);
  // Advanced bounce in a free place whose first probes are free changes nothing.
  ball->SetPosition(200, 200);
  ball->SetDirection(30);
  ball->SetSpeed(2);
  Call("move_bounce_solid", {Bool(true)}, ball);
  EXPECT_NEAR(ball->m_direction, 30, 1e-4);
  // Straight down onto the floor: the probes free up at 210 and 330, so it leaves at 90.
  ball->SetPosition(50, 50);
  ball->SetDirection(270);
  ball->SetSpeed(4);
  Call("move_bounce_solid", {Bool(true)}, ball);
  EXPECT_NEAR(ball->m_direction, 90, 1e-3);
}

TEST_F(Motion, MoveRandomFindsFreeSnappedPlaces) {
  Shaped(0, "oA", kSprRect16);
  Room({Rec(0, 100001, 50, 50)}, 640, 480);
  Random_SetSeed(7);
  for (int k = 0; k < 20; ++k) {
    Call("move_random", {Num(32), Num(32)}, I(100001));
    EXPECT_EQ(std::fmod(I(100001)->m_x, 32.0f), 0) << I(100001)->m_x;
    EXPECT_EQ(std::fmod(I(100001)->m_y, 32.0f), 0) << I(100001)->m_y;
    // The range keeps the box inside; the snap floors within it.
    EXPECT_GE(I(100001)->m_x, 0);
    EXPECT_LE(I(100001)->m_x + 8, 640);
  }
}

TEST_F(Motion, MoveAndCollideSlidesAndReportsWhatItMet) {
  Shaped(0, "oMover", kSprRect16);
  Shaped(1, "oWall", kSprRect32);
  // The wall's box [113, 145) x [0, 400 tall stack]; the mover's [42, 58) at x 50.
  std::vector<zrpack::RoomInstanceDesc> records{Rec(0, 100001, 100, 100)};
  for (int32_t k = 0; k < 12; ++k) records.push_back(Rec(1, 100002 + k, 113, k * 32));
  Room(records);
  CInstance* me = I(100001);  // box [92, 108): the wall is 5 units away
  RValue r = Call("move_and_collide", {Num(10), Num(0), Num(1), Num(4), Num(0)}, me);
  ASSERT_EQ(RValue_Kind(r), VALUE_ARRAY);
  // 2.5 a step while free: 102.5, then 105 (touching); then the straight step
  // and every turned probe meet the wall, and it stops.
  EXPECT_GE(me->m_x, 105.0f - 1e-3f);
  EXPECT_LE(me->m_x, 105.0f + 1e-3f);
  ASSERT_GE(r.pRefArray->length, 1);
  EXPECT_GE(static_cast<int32_t>(r.pRefArray->items[0].v64 & 0xFFFFFFFF), 100002);
  RValue_Free(&r);
  // Limited to 3 units along x it never leaves the band.
  me->SetPosition(100, 100);
  r = Call("move_and_collide",
           {Num(-20), Num(0), Num(1), Num(4), test_common::Undefined(), test_common::Undefined(), Num(3), Num(-1)}, me);
  EXPECT_FLOAT_EQ(me->m_x, 97);
  EXPECT_EQ(r.pRefArray->length, 0);
  RValue_Free(&r);
  // Starting inside what it collides with: nothing moves.
  me->SetPosition(120, 100);
  r = Call("move_and_collide", {Num(-10), Num(0), Num(1)}, me);
  EXPECT_FLOAT_EQ(me->m_x, 120);
  RValue_Free(&r);
  try {
    Call("move_and_collide", {Num(1), Num(0), Num(1)}, nullptr);
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_EQ(e.message, "Error:: move_and_collide::current self is not an instance");
  }
}

TEST_F(Motion, GeometryBuiltins) {
  struct Case {
    const char* fn;
    std::vector<double> args;
    double expected;
  };
  const Case cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},  // corners are not reordered
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {2, 2, 0, 0, 5, 5, 10, 10}, 0},  // degenerate
      {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 4, 4}, 2},
      {"rectangle_in_rectangle", {0, 4, 10, 6, 4, 0, 6, 10}, 2},  // a plus sign
      {"rectangle_in_rectangle", {0, 0, 1, 1, 5, 5, 6, 6}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
      {"rectangle_in_triangle", {0, 0, 10, 10, 2, 2, 8, 2, 5, 8}, 2},  // the triangle inside the rectangle
      {"rectangle_in_triangle", {0, 0, 10, 10, 20, 0, 10, 5, 20, 10}, 0},  // touching at one point
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    EXPECT_EQ(Number(Call(c.fn, args)), c.expected) << c.fn << " " << c.args[0] << "," << c.args[1];
  }
}

TEST_F(Motion, DistancesAndNearestInstances) {
  Shaped(0, "oA", kSprRect16);
  Shaped(1, "oB", kSprRect16);
  Obj(2, "oNone");
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 100, 50), Rec(1, 100003, 200, 50)});
  CInstance* a = I(100001);  // box [42, 58)
  EXPECT_EQ(Number(Call("distance_to_point", {Num(50), Num(50)}, a)), 0);
  EXPECT_NEAR(Number(Call("distance_to_point", {Num(61), Num(62)}, a)), 5, 1e-6);
  EXPECT_NEAR(Number(Call("distance_to_object", {Num(1)}, a)), 34, 1e-6);  // 92 - 58
  EXPECT_EQ(Number(Call("distance_to_object", {Num(2)}, a)), 1000000);
  EXPECT_EQ(Number(Call("distance_to_object", {Num(0)}, a)), 1000000);  // only itself
  EXPECT_EQ(Id(Call("instance_nearest", {Num(180), Num(50), Num(1)})), 100003);
  EXPECT_EQ(Id(Call("instance_furthest", {Num(180), Num(50), Num(-3)})), 100001);
  EXPECT_EQ(Id(Call("instance_nearest", {Num(180), Num(50), Num(100002)})), -4);
}

}  // namespace
