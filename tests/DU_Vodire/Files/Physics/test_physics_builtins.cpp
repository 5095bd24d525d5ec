// The physics built-ins: their registration order, fixture definitions and
// binding, bodies and forces, per-fixture material, ray casts and overlaps,
// joints of every kind with their value selectors, and a table of calls that
// Box2D would abort on, each of which is a script error here.
#include <cmath>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Physics/PhysicsDebugRender.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "tests/DU_Vodire/Files/Physics/physics_fixture.h"

using namespace physicstest;
using test_common::ErrorOf;

namespace {

// The position of a name is the function index it must get, and counts in the test below runs
// parallel to it, so a new name needs an entry at the same place in both.
constexpr const char* kOrder[] = {
    "physics_world_create", "physics_world_gravity", "physics_world_update_speed", "physics_world_update_iterations",
    "physics_world_draw_debug", "physics_pause_enable", "physics_fixture_create", "physics_fixture_set_kinematic",
    "physics_fixture_set_awake", "physics_fixture_set_density", "physics_fixture_set_restitution",
    "physics_fixture_set_friction", "physics_fixture_set_collision_group", "physics_fixture_set_sensor",
    "physics_fixture_set_linear_damping", "physics_fixture_set_angular_damping", "physics_fixture_set_circle_shape",
    "physics_fixture_set_box_shape", "physics_fixture_set_edge_shape", "physics_fixture_set_polygon_shape",
    "physics_fixture_set_chain_shape", "physics_fixture_add_point", "physics_fixture_bind", "physics_fixture_bind_ext",
    "physics_fixture_delete", "physics_apply_force", "physics_apply_impulse", "physics_apply_angular_impulse",
    "physics_apply_local_force", "physics_apply_local_impulse", "physics_apply_torque", "physics_mass_properties",
    "physics_draw_debug", "physics_test_overlap", "physics_remove_fixture", "physics_get_friction",
    "physics_get_density", "physics_get_restitution", "physics_set_friction", "physics_set_density",
    "physics_set_restitution", "physics_joint_distance_create", "physics_joint_rope_create",
    "physics_joint_revolute_create", "physics_joint_prismatic_create", "physics_joint_pulley_create",
    "physics_joint_wheel_create", "physics_joint_gear_create", "physics_joint_weld_create",
    "physics_joint_friction_create", "physics_joint_enable_motor", "physics_joint_get_value",
    "physics_joint_set_value", "physics_joint_delete", "physics_particle_create", "physics_particle_delete",
    "physics_particle_delete_region_circle", "physics_particle_delete_region_box", "physics_particle_delete_region_poly",
    "physics_particle_set_flags", "physics_particle_set_category_flags", "physics_particle_draw",
    "physics_particle_draw_ext", "physics_particle_count", "physics_particle_get_data",
    "physics_particle_get_data_particle", "physics_particle_group_begin", "physics_particle_group_circle",
    "physics_particle_group_box", "physics_particle_group_polygon", "physics_particle_group_add_point",
    "physics_particle_group_end", "physics_particle_group_join", "physics_particle_group_delete",
    "physics_particle_group_count", "physics_particle_group_get_data", "physics_particle_group_get_mass",
    "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y",
    "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y", "physics_particle_group_get_ang_vel",
    "physics_particle_group_get_x", "physics_particle_group_get_y", "physics_particle_group_get_angle",
    "physics_particle_set_group_flags", "physics_particle_get_group_flags", "physics_particle_get_max_count",
    "physics_particle_get_radius", "physics_particle_get_density", "physics_particle_get_damping",
    "physics_particle_get_gravity_scale", "physics_particle_set_max_count", "physics_particle_set_radius",
    "physics_particle_set_density", "physics_particle_set_damping", "physics_particle_set_gravity_scale",
    "physics_raycast"};

TEST(PhysicsFamily, EveryBuiltinRegisteredInItsOrderWithItsCount) {
  static_assert(sizeof kOrder / sizeof kOrder[0] == 99);
  // The table has to be empty first, because the indices are compared with positions that start at
  // 0.
  Function_Clear();
  Physics_RegisterFunctions();
  // The declared argument counts, in the order of kOrder. For example the seventh, 0, belongs to
  // physics_fixture_create, and the last, 5, to physics_raycast, which takes that as its minimum
  // and accepts a sixth argument.
  const int32_t counts[] = {1, 2, 1, 1, 1, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 5, 1, 2, 3, 2, 4, 1,
                            4, 4, 1, 4, 4, 1, 4, 0, 4, 2, 1, 1, 1, 2, 2, 2, 7, 8, 11, 13, 12, 12, 5, 8, 7,
                            2, 2, 3, 1, 8, 1, 3, 4, 1, 2, 2, 4, 9, 0, 2, 2, 12, 2, 3, 1, 3, 0, 2, 1, 1,
                            3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 5};
  for (int32_t k = 0; k < 99; ++k) {
    int32_t index = -1;
    // A missing name ends the test here, since the index that follows would still be -1.
    ASSERT_TRUE(Function_Find(kOrder[k], &index)) << kOrder[k];
    EXPECT_EQ(index, k) << kOrder[k];
    const char* name = nullptr;
    TBuiltinFunction fn = nullptr;
    int32_t argc = -1;
    Function_GetInfo(index, &name, &fn, &argc);
    EXPECT_EQ(argc, counts[k]) << kOrder[k];
  }
  Function_Clear();
  // Leaves the table filled for later tests, as PhysicsWorld::SetUp does not register a second
  // time.
  Physics_RegisterFunctions();
}

// A room with a world (scale 0.1, no gravity so that nothing moves unless told)
// and plain instances that take bodies from the fixture built-ins.
class Builtins : public PhysicsWorld {
 protected:
  void SetUp() override {
    PhysicsWorld::SetUp();
    CObject* a = Obj(0, "oThing");
    a->spriteIndex = kSprRect16;
    a->usesPhysics = true;  // no shape of its own: bodies come from the fixture built-ins
    On(a, kEventCollision, 0, "hit");
    Prepare();
    PhysicsRoom room;
    room.gravityY = 0;
    // Three instances 100 units apart on one row. At scale 0.1 their bodies, once something is
    // bound to them, sit at x = 10, 20 and 30 metres with y = 10.
    room.instances = {Rec(0, 100001, 100, 100), Rec(0, 100002, 200, 100), Rec(0, 100003, 300, 100)};
    SetPhysicsRooms({room});
    // The object and its event have to be ready and the room loaded before the game starts. After
    // this the instances exist but m_physics is still null until a test binds a fixture.
    StartGame();
  }
  // A fixture definition with a circle or box, density d.
  int32_t Circle(float r, float d) {
    // The definition belongs to no body yet. A density of 0 makes the body of a later bind static,
    // and a density above 0 makes it dynamic.
    const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_circle_shape", {N(f), N(r)});
    Call(nullptr, "physics_fixture_set_density", {N(f), N(d)});
    return f;
  }
  int32_t BoxDef(float hw, float hh, float d) {
    const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
    // The sizes are halves: BoxDef(10, 10, d) on the instance at x = 100 covers x from 90 to 110.
    Call(nullptr, "physics_fixture_set_box_shape", {N(f), N(hw), N(hh)});
    Call(nullptr, "physics_fixture_set_density", {N(f), N(d)});
    return f;
  }
  // The target is an instance id or -3 for all instances. The result is the id of the new fixture
  // within its body, counted from 0, and not the id of the definition.
  double Bind(int32_t f, int32_t target) { return CallNum(I(100001), "physics_fixture_bind", {N(f), N(target)}); }
  std::string Error(CInstance* self, const char* name, std::vector<RValue> args) {
    // Gives the text of the script error that the call raised, or an empty string when it raised
    // none. The arguments are moved into the call, so the lambda can run only once.
    return ErrorOf([&] { return Call(self, name, std::move(args)); });
  }
};

TEST_F(Builtins, FixtureIdsCountUpAndAreNeverReused) {
  const double a = CallNum(nullptr, "physics_fixture_create", {});
  Call(nullptr, "physics_fixture_delete", {N(a)});
  const double b = CallNum(nullptr, "physics_fixture_create", {});
  // The deleted id stays retired. Were it given out again, a script that kept the old id would
  // change an unrelated definition instead of getting the error checked next.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(Error(nullptr, "physics_fixture_set_density", {N(a), N(1)}), "The physics fixture does not exist");
}

TEST_F(Builtins, FixtureSettingsAndPolygonPoints) {
  const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_friction", {N(f), N(-1)});
  // A negative friction is raised to 0 and raises no error.
  EXPECT_EQ(PhysicsFixture_Find(f)->def.friction, 0.0f);
  Call(nullptr, "physics_fixture_set_collision_group", {N(f), N(0x12345)});
  // Box2D's group index has 16 bits, so only the low four hex digits of 0x12345 are left.
  EXPECT_EQ(PhysicsFixture_Find(f)->def.filter.groupIndex, 0x2345);
  // Points have no meaning until a polygon or chain shape is chosen, so the order of the calls
  // matters.
  EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(0), N(0)}),
            "physics_fixture_add_point called without shape having been set");
  Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
  // Eight points of an octagon go in, a ninth is refused.
  for (int k = 0; k < 8; ++k) {
    // The points lie 45 degrees apart: (10, 0), (7.07, 7.07), (0, 10) and so on. As y grows
    // downwards in a room, this order is clockwise on the screen, which is the turn the built-in
    // accepts.
    const double a = k * 3.14159265 / 4;
    EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(10 * std::cos(a)), N(10 * std::sin(a))}), "") << k;
  }
  EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(1), N(1)}),
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
  // Choosing the polygon again starts with no points; collinear points pass the convexity rule.
  Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
  EXPECT_TRUE(PhysicsFixture_Find(f)->points.empty());
  // The points (0, 0), (1, 1) and (2, 2) make a turn of exactly 0, which is not a wrong turn. Such
  // a polygon is refused later, at the bind, because it encloses no area.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(k), N(k)}), "");
  // Turning the wrong way is refused with the definition's id.
  Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
  Call(nullptr, "physics_fixture_add_point", {N(f), N(0), N(0)});
  // From (0, 0) to (0, 10) and on to (10, 0) the cross product of the two edges is 0 * -10 - 10 *
  // 10 = -100, while the octagon's edges give positive values. The third point is therefore the
  // one refused.
  Call(nullptr, "physics_fixture_add_point", {N(f), N(0), N(10)});
  EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(10), N(0)}),
            "ERROR: The polygon shape for fixture " + std::to_string(f) + " is concave or ordered anti-clockwise");
  // A chain takes any number of points.
  Call(nullptr, "physics_fixture_set_chain_shape", {N(f), N(0)});
  // The y values run 0, 1, 2, 0, 1, 2, so the line turns both ways. A polygon would refuse that,
  // which shows that the convexity rule is not applied to chains.
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Error(nullptr, "physics_fixture_add_point", {N(f), N(k), N(k % 3)}), "");
  EXPECT_EQ(PhysicsFixture_Find(f)->points.size(), 20u);
}

TEST_F(Builtins, BodyTypeFollowsDensityAndKinematicFlag) {
  const int32_t dynamicDef = Circle(8, 1);
  const int32_t staticDef = Circle(8, 0);
  const int32_t kinematicDef = Circle(8, 0);
  // The flag matters here because the density is 0: without it this definition would give a static
  // body like staticDef.
  Call(nullptr, "physics_fixture_set_kinematic", {N(kinematicDef)});
  EXPECT_EQ(Bind(dynamicDef, 100001), 0);
  EXPECT_EQ(Bind(staticDef, 100002), 0);
  EXPECT_EQ(Bind(kinematicDef, 100003), 0);
  EXPECT_EQ(I(100001)->m_physics->body->GetType(), b2_dynamicBody);
  EXPECT_EQ(I(100002)->m_physics->body->GetType(), b2_staticBody);
  EXPECT_EQ(I(100003)->m_physics->body->GetType(), b2_kinematicBody);
  // A second bind adds a fixture to the same body with the next id.
  EXPECT_EQ(Bind(dynamicDef, 100001), 1);
  // Both fixtures come from one definition, so binding does not use a definition up.
  EXPECT_EQ(I(100001)->m_physics->fixtures.size(), 2u);
}

TEST_F(Builtins, BindToAllReturnsTheLastId) {
  const int32_t f = Circle(8, 1);
  // Gives 100002 a fixture ahead of the others, so that the ids differ between the bodies when the
  // next call binds to all of them.
  Bind(f, 100002);
  EXPECT_EQ(Bind(f, -3), 0);  // 100001 and 100003 take id 0; 100002 takes 1, the last is 100003's
  EXPECT_EQ(I(100002)->m_physics->fixtures.size(), 2u);
  // The second fixture on 100002 went to its existing body, so there are three bodies for four
  // fixtures.
  EXPECT_EQ(W()->world->GetBodyCount(), 3);
}

TEST_F(Builtins, BindExtTurnsTheOffsetByTheBodyAngle) {
  // The angle must be set before the bind, as the offset is turned at that moment and stored in
  // the fixture's shape.
  I(100001)->SetImageAngle(90);
  const int32_t f = Circle(4, 1);
  CallNum(I(100001), "physics_fixture_bind_ext", {N(f), N(100001), N(10), N(0)});
  const b2Body* b = I(100001)->m_physics->body;
  const auto* shape = static_cast<const b2CircleShape*>(b->GetFixtureList()->GetShape());
  EXPECT_NEAR(shape->m_p.x, 0.0f, 1e-5);
  // A turn of 90 degrees is anticlockwise on the screen, so an offset to the right ends up
  // pointing upwards, which is negative y. The scale of 0.1 then makes 10 units into 1 metre.
  EXPECT_NEAR(shape->m_p.y, -1.0f, 1e-5);  // (0, -10) room units
  EXPECT_NEAR(b->GetPosition().x, 10.0f, 1e-5);  // the body's origin is the instance's position
  // The definition itself is left as it was.
  EXPECT_EQ(static_cast<const b2CircleShape*>(PhysicsFixture_Find(f)->shape.get())->m_p.x, 0.0f);
}

TEST_F(Builtins, VelocityOnAStaticBodyMakesItKinematic) {
  Bind(Circle(8, 0), 100001);
  CPhysicsObject* p = I(100001)->m_physics;
  // A zero velocity asks for no motion, so it must not change the type.
  p->SetLinearVelocity(0, 0);
  EXPECT_EQ(p->body->GetType(), b2_staticBody);
  // Box2D ignores a velocity given to a static body, so the type has to change before the velocity
  // is stored. The next two checks cover both halves of that.
  p->SetLinearVelocity(1, 0);
  EXPECT_EQ(p->body->GetType(), b2_kinematicBody);
  EXPECT_FLOAT_EQ(p->body->GetLinearVelocity().x, 1);
}

TEST_F(Builtins, ForcesImpulsesAndMaterial) {
  Bind(Circle(8, 1), 100001);
  CInstance* self = I(100001);
  b2Body* b = self->m_physics->body;
  const float mass = b->GetMass();
  // The impulse acts at (100, 100), the centre of the body, so it adds speed but no spin. That
  // leaves the angular velocity at 0 for the angular impulse that follows.
  Call(self, "physics_apply_impulse", {N(100), N(100), N(2), N(0)});
  EXPECT_NEAR(b->GetLinearVelocity().x, 2 / mass, 1e-4);
  Call(self, "physics_apply_angular_impulse", {N(1)});
  EXPECT_NEAR(b->GetAngularVelocity(), 1 / b->GetInertia(), 1e-4);
  // Unlike an impulse, a force changes nothing until the world steps, so the update has to come
  // before the check. The room has no gravity, so a downward speed can only come from this force.
  Call(self, "physics_apply_force", {N(100), N(100), N(0), N(5)});
  Motion_PhysicsUpdate(W(), 60, false);
  EXPECT_GT(b->GetLinearVelocity().y, 0);
  EXPECT_EQ(CallNum(self, "physics_set_friction", {N(0), N(-1)}), 0);
  EXPECT_EQ(CallNum(self, "physics_get_friction", {N(0)}), 0);
  Call(self, "physics_set_restitution", {N(0), N(0.5)});
  EXPECT_FLOAT_EQ(CallNum(self, "physics_get_restitution", {N(0)}), 0.5);
  Call(self, "physics_set_density", {N(0), N(2)});
  // Box2D does not recompute a body's mass when a fixture's density changes, so the built-in has
  // to ask for it. Going from density 1 to 2 doubles the mass.
  EXPECT_NEAR(b->GetMass(), 2 * mass, 1e-4);
  EXPECT_EQ(CallNum(self, "physics_get_density", {N(7)}), 0);  // no such fixture id
  // The result says whether a fixture was removed: 1 the first time and 0 when the id is already
  // gone.
  EXPECT_EQ(CallNum(self, "physics_remove_fixture", {N(100001), N(0)}), 1);
  EXPECT_EQ(CallNum(self, "physics_remove_fixture", {N(100001), N(0)}), 0);
  // Nothing was bound to 100002, so it has no body. That is a script error, unlike the unknown
  // fixture id above, which just reads as 0.
  EXPECT_EQ(Error(I(100002), "physics_apply_force", {N(0), N(0), N(1), N(1)}),
            "The instance does not have an associated physics representation");
}

TEST_F(Builtins, RaycastNearestOrEveryHit) {
  const int32_t f = BoxDef(10, 10, 0);
  // The boxes cover x from 90 to 110, 190 to 210 and 290 to 310, and y from 90 to 110, in all
  // three cases.
  Bind(f, -3);
  const auto hits = [&](std::vector<RValue> args) {
    // The built-in returns an array of structs when it hits something. Any other kind of result
    // counts as no hit and leaves the list empty. The array is freed only after the numbers have
    // been copied out of its structs.
    RValue r = Call(I(100001), "physics_raycast", std::move(args));
    std::vector<std::pair<int, double>> out;
    if (RValue_Kind(r) == VALUE_ARRAY)
      for (int32_t k = 0; k < r.pRefArray->length; ++k) {
        ZRObjectBase* s = r.pRefArray->items[k].pObj;
        out.emplace_back(static_cast<int>(s->GetOrAddMemberByName("instance")->val),
                         s->GetOrAddMemberByName("hitpointX")->val);
      }
    RValue_Free(&r);
    return out;
  };
  // The ray runs along y = 100 from x = 0 to 400. Without the sixth argument only the closest hit
  // comes back, on the left side of the first box at x = 90.
  const auto nearest = hits({N(0), N(100), N(400), N(100), N(-3)});
  ASSERT_EQ(nearest.size(), 1u);
  EXPECT_EQ(nearest[0].first, 100001);
  EXPECT_NEAR(nearest[0].second, 90, 1e-3);
  // A true sixth argument asks for all hits. They come ordered from the start of the ray, so the
  // last is the left side of the third box.
  const auto all = hits({N(0), N(100), N(400), N(100), N(-3), N(1)});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].first, 100001);
  EXPECT_NEAR(all[2].second, 290, 1e-3);
  // Along y = 0 the ray passes above the boxes, which start at y = 90.
  EXPECT_TRUE(hits({N(0), N(0), N(400), N(0), N(-3)}).empty());
  EXPECT_EQ(Error(I(100001), "physics_raycast", {N(0), N(0), N(1), N(1)}),
            "physics_raycast() :: must have at least 5 parameters");
}

TEST_F(Builtins, OverlapTestPlacesTheCallersShape) {
  const int32_t f = BoxDef(10, 10, 0);
  Bind(f, -3);
  // The caller's box is tried at x = 190, where it covers 180 to 200 and meets the box of 100002,
  // which starts at 190. At x = 150 it covers 140 to 160 and fits in the gap between 110 and 190.
  // The body itself is not moved.
  EXPECT_EQ(CallNum(I(100001), "physics_test_overlap", {N(190), N(100), N(0), N(0)}), 1);
  EXPECT_EQ(CallNum(I(100001), "physics_test_overlap", {N(150), N(100), N(0), N(0)}), 0);
}

TEST_F(Builtins, JointIdsAndRevoluteValues) {
  Bind(Circle(8, 1), -3);
  const double first = CallNum(nullptr, "physics_joint_revolute_create",
                               {N(100001), N(100002), N(150), N(100), N(-45), N(30), N(1), N(5), N(1), N(0), N(0)});
  ASSERT_GE(first, 1);
  PhysicsJoint* j = PhysicsJoint_Find(static_cast<int32_t>(first));
  ASSERT_NE(j, nullptr);
  // The limits are read in degrees as they were given, while selector 8 gives the angle in
  // radians, so the units depend on the selector.
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 19), -45, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 20), 30, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 8), 0, 1e-6);  // radians
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 0), 150, 1e-3);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 1);
  // Numbers are turned into a flag by the script rule that only values above 0.5 are true, so
  // exactly 0.5 switches it off and 0.51 switches it on.
  PhysicsJoint_SetValue(j, 21, 0.5f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 0);
  PhysicsJoint_SetValue(j, 21, 0.51f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 1);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 25), 0);  // outside the selectors
  // A selector that does not fit the kind of joint reads as 0 and raises no error.
  EXPECT_EQ(PhysicsJoint_GetValue(j, 15), 0);  // not a distance joint
  Call(nullptr, "physics_joint_delete", {N(first)});
  const double second =
      CallNum(nullptr, "physics_joint_distance_create", {N(100001), N(100002), N(100), N(100), N(200), N(100), N(0)});
  // Joint ids, like those of fixture definitions, are not used again after a delete, so the old id
  // below gives an error and does not reach the new joint.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(Error(nullptr, "physics_joint_get_value", {N(first), N(0)}), "A joint does not exist");
}

TEST_F(Builtins, DistanceLengthAndSpringKeptAsSet) {
  Bind(Circle(8, 1), -3);
  const double id =
      CallNum(nullptr, "physics_joint_distance_create", {N(100001), N(100002), N(100), N(100), N(200), N(100), N(0)});
  PhysicsJoint* j = PhysicsJoint_Find(static_cast<int32_t>(id));
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 100, 1e-3);  // room units
  PhysicsJoint_SetValue(j, 15, 100);                     // metres: a longer rod
  // Reading converts to room units but writing does not: 100 metres divided by the scale of 0.1
  // reads back as 1000. A script that writes back the value it has just read would change the
  // length.
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 1000, 1e-2);
  // Selector 18 is the spring's frequency and 17 its damping ratio. Box2D's joint holds a
  // stiffness and a damping computed from them, so the two numbers have to be kept next to the
  // joint to read back exactly.
  PhysicsJoint_SetValue(j, 18, 4.0f);
  PhysicsJoint_SetValue(j, 17, 0.7f);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 18), 4.0f);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 17), 0.7f);
  // Shows that the frequency reached the Box2D joint and was not merely stored.
  EXPECT_GT(static_cast<b2DistanceJoint*>(j->joint)->GetStiffness(), 0.0f);
  const double wheel = CallNum(nullptr, "physics_joint_wheel_create",
                               {N(100002), N(100003), N(250), N(100), N(0), N(1), N(0), N(0), N(0), N(3), N(0.5), N(0)});
  PhysicsJoint* w = PhysicsJoint_Find(static_cast<int32_t>(wheel));
  // A wheel joint takes its frequency and damping ratio when it is created, here 3 and 0.5, and
  // has to give them back through the same two selectors.
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(w, 18), 3.0f);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(w, 17), 0.5f);
}

TEST_F(Builtins, RopeHoldsWithinItsLengthButLetsGo) {
  // Density 0 makes the anchor static, so only the other body moves when gravity is turned on.
  const int32_t anchor = Circle(4, 0);
  Bind(anchor, 100001);
  Bind(Circle(4, 1), 100002);  // 100 units to the right
  // The bodies start 100 units apart and the rope is 150 long, so it is slack at first and does
  // not pull yet.
  const double id = CallNum(nullptr, "physics_joint_rope_create",
                            {N(100001), N(100002), N(100), N(100), N(200), N(100), N(150), N(0)});
  ASSERT_GE(id, 1);
  PhysicsJoint* j = PhysicsJoint_Find(static_cast<int32_t>(id));
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 22), 150, 1e-3);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 15), 0);  // a rope is not a distance joint to scripts
  W()->SetGravity(0, 10);
  // 240 steps at 60 a second are 4 seconds, enough for the body to fall and pull the rope tight.
  for (int k = 0; k < 240; ++k) Motion_PhysicsUpdate(W(), 60, false);
  const b2Vec2 d = I(100002)->m_physics->body->GetPosition() - I(100001)->m_physics->body->GetPosition();
  // The positions are in metres, so 150 units are 15. The margin of 0.1 allows for the small
  // stretch that Box2D's solver leaves.
  EXPECT_NEAR(d.Length(), 15.0f, 0.1f);  // fell until the rope went taut at 150 units
  // Slack: pushed towards the anchor, the rope lets the body come closer.
  I(100002)->m_physics->SetPosition(11.0f, 10.0f);
  // With gravity off and the speed set to 0 below, only the rope itself could still move the body.
  // A rigid rod would push it back out towards 15 metres, but a rope must leave it 1 metre from
  // the anchor.
  W()->SetGravity(0, 0);
  I(100002)->m_physics->body->SetLinearVelocity(b2Vec2(0, 0));
  Motion_PhysicsUpdate(W(), 60, false);
  EXPECT_NEAR((I(100002)->m_physics->body->GetPosition() - I(100001)->m_physics->body->GetPosition()).Length(), 1.0f,
              0.05f);
}

TEST_F(Builtins, EveryJointKindIsCreatedAndGoesWithItsBody) {
  Bind(Circle(8, 1), -3);
  // The revolute and the prismatic joint are made before the array because the gear needs their
  // ids. Both of them hold 100002, while the four joints made inside the array connect 100001 and
  // 100003.
  const double rev = CallNum(nullptr, "physics_joint_revolute_create",
                             {N(100001), N(100002), N(150), N(100), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
  const double pri = CallNum(nullptr, "physics_joint_prismatic_create", {N(100002), N(100003), N(250), N(100), N(1),
                                                                          N(0), N(-10), N(10), N(1), N(5), N(1), N(1),
                                                                          N(0)});
  const double ids[] = {
      rev,
      pri,
      CallNum(nullptr, "physics_joint_pulley_create", {N(100001), N(100003), N(100), N(0), N(300), N(0), N(0), N(0),
                                                       N(0), N(0), N(1), N(0)}),
      CallNum(nullptr, "physics_joint_gear_create", {N(100001), N(100003), N(rev), N(pri), N(1)}),
      CallNum(nullptr, "physics_joint_weld_create", {N(100001), N(100003), N(200), N(100), N(0), N(0), N(0), N(0)}),
      CallNum(nullptr, "physics_joint_friction_create", {N(100001), N(100003), N(200), N(100), N(1), N(1), N(0)}),
  };
  const int32_t kinds[] = {kJointRevolute, kJointPrismatic, kJointPulley, kJointGear, kJointWeld, kJointFriction};
  // The order of kinds must follow that of ids, as the two are compared by position.
  for (int k = 0; k < 6; ++k) {
    ASSERT_GE(ids[k], 1) << k;
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(ids[k]))->kind, kinds[k]);
  }
  PhysicsJoint_SetValue(PhysicsJoint_Find(static_cast<int32_t>(pri)), 14, 7);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(PhysicsJoint_Find(static_cast<int32_t>(pri)), 14), 7);
  // Steps the world with all six joints in place, so that Box2D has solved them together before
  // any is taken away.
  for (int k = 0; k < 10; ++k) Motion_PhysicsUpdate(W(), 60, false);
  // Destroying the middle instance takes every joint that held its body, and
  // the gear that coupled the revolute joint.
  Instance_Destroy(I(100002), true);
  // The checks come after a whole frame, when the game has dealt with the destroyed instance.
  Frames(1);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(rev)), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(pri)), nullptr);
  // The gear holds neither end on 100002, but it refers to the revolute and prismatic joints.
  // Box2D would be left with pointers to freed joints if it outlived them, so it has to go as
  // well.
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(ids[3])), nullptr);
  EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(ids[4])), nullptr);
  // The pulley, weld and friction joints are left, since none of them touches 100002.
  EXPECT_EQ(W()->world->GetJointCount(), 3);
}

// Calls that would fail one of Box2D's checks (and so abort the process) are
// script errors; the world stays usable after each.
TEST_F(Builtins, CallsBox2DWouldAbortOnAreScriptErrors) {
  // Only 100001 and 100002 get bodies. 100003 stays without one, so that the end of the test can
  // tell whether a refused bind made anything.
  Bind(Circle(8, 1), 100001);
  Bind(Circle(8, 1), 100002);
  const double distance =
      CallNum(nullptr, "physics_joint_distance_create", {N(100001), N(100002), N(100), N(100), N(200), N(100), N(0)});
  // The limits are 0 and 10 degrees, which is what makes the later attempt to set the lower one to
  // 45 fail.
  const double revolute = CallNum(nullptr, "physics_joint_revolute_create",
                                  {N(100001), N(100002), N(150), N(100), N(0), N(10), N(1), N(0), N(0), N(0), N(0)});
  struct Case {
    const char* what;
    // The calls are stored and run one after another by the loop below, so a failure can be
    // reported with the name of its case.
    std::function<std::string()> call;
    std::string expected;  // the start of the message
  };
  const auto fixture = [&](std::function<void(int32_t)> shape) {
    // A new definition for each use keeps the shape and points of one case out of the next.
    const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
    shape(f);
    return f;
  };
  // The instance is both self and target, and the definition has already been filled in when the
  // bind is tried.
  const auto bindError = [&](int32_t f) { return Error(I(100003), "physics_fixture_bind", {N(f), N(100003)}); };
  const auto points = [&](int32_t f, std::vector<std::pair<double, double>> ps) {
    // The lists hold only points that pass the checks of physics_fixture_add_point, so that the
    // bind is the call that fails.
    for (auto [x, y] : ps) Call(nullptr, "physics_fixture_add_point", {N(f), N(x), N(y)});
  };
  const Case cases[] = {
      {"polygon of collinear points",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
           // These lie on one line, so the test of the turn lets them through and the area has to
           // be checked at the bind.
           points(f, {{0, 0}, {5, 5}, {10, 10}});
         }));
       },
       "physics_fixture_bind: the polygon's points do not enclose an area"},
      {"polygon of two points",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
           // Two points are caught by their number, before any question of area, so the message
           // differs and names the object.
           points(f, {{0, 0}, {5, 5}});
         }));
       },
       "Too few vertices in polygon shape fixture for oThing"},
      {"polygon of one repeated point",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_polygon_shape", {N(f)});
           points(f, {{3, 3}, {3, 3}, {3, 3}});
         }));
       },
       "physics_fixture_bind: the polygon's points do not enclose an area"},
      {"open chain of one point",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_chain_shape", {N(f), N(0)});
           // A chain is made of lines between neighbours, so an open one needs two points. A
           // closed one also joins the last point to the first and needs three.
           points(f, {{0, 0}});
         }));
       },
       "physics_fixture_bind: a open chain needs at least 2 points, not 1"},
      {"closed chain of two points",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_chain_shape", {N(f), N(1)});
           points(f, {{0, 0}, {10, 0}});
         }));
       },
       "physics_fixture_bind: a closed chain needs at least 3 points, not 2"},
      {"chain with a repeated point",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_chain_shape", {N(f), N(0)});
           // Box2D refuses a chain with a segment of no length. The second and third points are
           // equal, so the segment between them has none.
           points(f, {{0, 0}, {10, 0}, {10, 0}, {20, 5}});
         }));
       },
       "physics_fixture_bind: two neighbouring points of the chain are at the same place"},
      {"box without area",
       [&] {
         return bindError(fixture([&](int32_t f) { Call(nullptr, "physics_fixture_set_box_shape", {N(f), N(0), N(5)}); }));
       },
       "physics_fixture_set_box_shape: the polygon's points do not enclose an area"},
      {"circle of negative radius",
       [&] {
         return bindError(
             fixture([&](int32_t f) { Call(nullptr, "physics_fixture_set_circle_shape", {N(f), N(-3)}); }));
       },
       "physics_fixture_bind: the circle's radius must be a finite number of 0 or more"},
      {"negative density",
       [&] {
         return bindError(fixture([&](int32_t f) {
           Call(nullptr, "physics_fixture_set_circle_shape", {N(f), N(3)});
           // A negative density is not raised to 0 the way a negative friction is. It stays in the
           // definition until the bind refuses it.
           Call(nullptr, "physics_fixture_set_density", {N(f), N(-1)});
         }));
       },
       "physics_fixture_bind: the density must be a finite number of 0 or more"},
      {"no shape",
       [&] { return bindError(fixture([](int32_t) {})); },
       "No fixture shape data present for oThing"},
      {"joint of a body with itself",
       [&] {
         // Box2D requires two different bodies, and here both ids lead to the same one.
         return Error(nullptr, "physics_joint_weld_create",
                      {N(100001), N(100001), N(0), N(0), N(0), N(0), N(0), N(0)});
       },
       "physics_joint_weld_create: a joint needs the bodies of two different instances"},
      {"gear of a revolute and a distance joint",
       [&] {
         // The first joint is of an allowed kind and the second is not, so both have to be looked
         // at.
         return Error(nullptr, "physics_joint_gear_create", {N(100001), N(100002), N(revolute), N(distance), N(1)});
       },
       "physics_joint_gear_create: both joints of a gear must be revolute or prismatic joints"},
      {"revolute limits the wrong way round",
       [&] {
         return Error(nullptr, "physics_joint_revolute_create",
                      {N(100001), N(100002), N(0), N(0), N(10), N(-10), N(1), N(0), N(0), N(0), N(0)});
       },
       "physics_joint_revolute_create: the lower angle limit is above the upper one"},
      {"revolute lower limit set above the upper",
       [&] { return Error(nullptr, "physics_joint_set_value", {N(revolute), N(19), N(45)}); },
       "physics_joint_set_value: the lower angle limit would be above the upper one"},
      {"pulley of ratio 0",
       [&] {
         // The ratio is the argument before the last. The lengths on the two sides are tied
         // together through it, so Box2D demands a value above 0.
         return Error(nullptr, "physics_joint_pulley_create", {N(100001), N(100002), N(0), N(0), N(10), N(0), N(0),
                                                               N(0), N(0), N(0), N(0), N(0)});
       },
       "physics_joint_pulley_create: the ratio must be above 0"},
      {"prismatic joint without an axis",
       [&] {
         // The fifth and sixth arguments are the axis. A vector of length 0 has no direction and
         // cannot be scaled to length 1.
         return Error(nullptr, "physics_joint_prismatic_create", {N(100001), N(100002), N(0), N(0), N(0), N(0), N(0),
                                                                  N(0), N(0), N(0), N(0), N(0), N(0)});
       },
       "physics_joint_prismatic_create: the axis must not be (0, 0)"},
      {"inertia below the centre's share",
       [&] { return Error(I(100001), "physics_mass_properties", {N(1), N(100), N(0), N(1)}); },
       "physics_mass_properties: the inertia must be larger"},
      {"a position that is not a number",
       [&] { return Error(I(100001), "physics_apply_impulse", {N(NAN), N(0), N(1), N(1)}); },
       "physics_apply_impulse: a physics value must be a finite number"},
      {"particle region polygon of two points",
       [&] {
         const double list = 0;  // ds_list 0 does not exist
         return Error(nullptr, "physics_particle_delete_region_poly", {N(list)});
       },
       "Data structure with index does not exist."},
      {"particle group polygon of two points",
       [&] {
         // Adding points is accepted one at a time, and their number is checked only when the
         // group ends.
         Call(nullptr, "physics_particle_group_polygon", {N(0)});
         Call(nullptr, "physics_particle_group_add_point", {N(0), N(0)});
         Call(nullptr, "physics_particle_group_add_point", {N(10), N(0)});
         return Error(nullptr, "physics_particle_group_end", {});
       },
       "physics_particle_group_end: a polygon needs 3 to 8 points, not 2"},
  };
  for (const Case& c : cases) {
    const std::string got = c.call();
    // Only the start of the message is compared, so expected may leave out details that follow.
    // The whole text is printed when the comparison fails.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what << ": " << got;
  }
  // Nothing was made by the refused calls, and the world still steps.
  EXPECT_EQ(I(100003)->m_physics, nullptr);
  // A refused call that left half-made data in the world could make this step abort, so reaching
  // the end of the test is the check.
  Motion_PhysicsUpdate(W(), 60, false);
}

TEST_F(Builtins, NothingChangesWhileTheWorldSteps) {
  // A listener that tries to bind a fixture from inside Box2D's step.
  struct Meddler : b2ContactListener {
    CPhysicsWorld* world;
    CPhysicsFixture* def;
    CInstance* target;
    bool tried = false;
    void BeginContact(b2Contact*) override {
      // Records that the callback ran. Without a contact the bind would never be tried, and the
      // check that nothing was made would pass for the wrong reason.
      tried = true;
      // Box2D locks its world during a step and aborts when a body or fixture is created then, so
      // BindFixture has to notice the lock first and raise a script error.
      world->BindFixture(def, target, 0, 0, 0);
    }
  };
  const int32_t f = Circle(8, 1);
  Bind(f, 100001);
  Bind(f, 100002);
  // The position is in metres. The centres are now 0.5 apart, so the first step begins a contact
  // and calls the listener.
  I(100002)->m_physics->SetPosition(10.5f, 10.0f);  // overlapping 100001
  Meddler m;
  m.world = W();
  m.def = PhysicsFixture_Find(f);
  m.target = I(100003);
  W()->world->SetContactListener(&m);
  {
    ScopedErrorSuppression quiet;
    // The Box2D world is stepped directly for 1/60 second with 8 velocity and 3 position
    // iterations, while the listener set above is in place.
    W()->world->Step(1.0f / 60, 8, 3);
    EXPECT_TRUE(m.tried);
    // Must be asked before the scope ends, as the object that holds the answer goes away with it.
    EXPECT_TRUE(quiet.ErrorSeen());
  }
  // The listener is a local variable, and Box2D keeps only a pointer to it. The world's own
  // listener has to be put back before the test returns, or clearing the world away could call an
  // object that no longer exists.
  W()->world->SetContactListener(W()->listener.get());
  EXPECT_EQ(I(100003)->m_physics, nullptr);
}

TEST(PhysicsValidate, PolygonRuleMatchesBox2D) {
  struct Case {
    std::vector<b2Vec2> points;
    bool ok;
  };
  // The cases go through the steps of Box2D's hull building: the number of points, the joining of
  // points that nearly coincide, and what is left of the hull. The nine points are refused for
  // their number alone, since the limit is 8 before any are dropped. A NaN has to be refused
  // explicitly, because comparisons with it are false.
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0, 1}}, true},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {{{0, 0}, {1, 0}}, false},
      {{{0, 0}, {1, 1}, {2, 2}}, false},                      // a line
      {{{0, 0}, {0.001f, 0}, {0, 0.001f}}, false},            // welded into one point
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}, true},  // an inner point drops out of the hull
      {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 1}, {1, 3}, {2, 0}, {0, 2}}, false},  // nine
      {{{0, 0}, {NAN, 0}, {0, 1}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(physics_check::PolygonPointsValid(c.points.data(), static_cast<int32_t>(c.points.size())), c.ok)
        << c.points.size();
    // Only the accepted lists are handed to Box2D, since a refused one could end the whole test
    // program.
    if (c.ok) {
      b2PolygonShape s;
      s.Set(c.points.data(), static_cast<int32_t>(c.points.size()));  // would abort if the rule were wrong
      // Fewer corners than points is allowed. The square with a point in its middle goes in as
      // five and comes out as four.
      EXPECT_GE(s.m_count, 3);
    }
  }
}

TEST(PhysicsDebugColours, ComponentsBecomeBytesModulo256) {
  // A component is multiplied by 256 and only its low byte is kept: 0.5 becomes 128, or 0x80,
  // while 1.0 becomes 256 and wraps to 0. Red is the lowest byte and green the next, so the result
  // is 0x8000.
  EXPECT_EQ(CPhysicsDebugRender::EngineColour(b2Color(1.0f, 0.5f, 0.0f)), 0x8000u);  // red 0, green 128, blue 0
  // 0.25 becomes 64, or 0x40, in the red byte, and the full blue wraps to 0 as the full red did
  // above.
  EXPECT_EQ(CPhysicsDebugRender::EngineColour(b2Color(0.25f, 0.0f, 1.0f)), 0x40u);
}

}  // namespace
