// The world's particles as scripts see them (group table, pending definition,
// data records in buffers, colours) and the phy_ variables of a body in room
// units.
#include <cmath>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "tests/DU_Vodire/Files/Physics/physics_fixture.h"

using namespace physicstest;
using test_common::ErrorOf;

namespace {

// Drives the particle functions and the phy_ variables of a running room, then checks the results
// against the world's own particle system and Box2D bodies. Both fixtures start a one-room game
// first, because the calls act on the current room's world. Its scale is 0.1, so 10 room units are
// 1 world unit, and most expected numbers follow from that. Particle groups are built in stages:
// Begin opens a pending definition, a shape call fills it, and End makes the group.
class Particles : public PhysicsWorld {
 protected:
  void SetUp() override {
    PhysicsWorld::SetUp();
    Obj(0, "oThing")->spriteIndex = kSprRect16;
    Prepare();
    PhysicsRoom room;
    room.instances = {Rec(0, 100001, 100, 100)};
    SetPhysicsRooms({room});
    StartGame();
  }
  void TearDown() override {
    // Stays -1 in tests that make no buffer. Freeing it here also covers a test that an ASSERT
    // ended early.
    if (m_buffer >= 0) Buffer_Free(m_buffer);
    PhysicsWorld::TearDown();
  }
  // Begins a group at (x, y) with colour and alpha, category c.
  void Begin(double x, double y, double colour = 0, double alpha = 1, double category = 0, double groupFlags = 0) {
    Call(nullptr, "physics_particle_group_begin",
         {N(0), N(groupFlags), N(x), N(y), N(0), N(0), N(0), N(0), N(colour), N(alpha), N(1), N(category)});
  }
  // Returns the new group's slot. The pending definition outlives the call, so a second End makes
  // another group from it.
  double End() { return CallNum(nullptr, "physics_particle_group_end", {}); }
  int32_t m_buffer = -1;
};

TEST_F(Particles, GroupTableReusesFreedSlots) {
  Begin(100, 100);
  Call(nullptr, "physics_particle_group_box", {N(10), N(10)});
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(End(), 1);  // the same definition and shape again
  const double count = CallNum(nullptr, "physics_particle_group_count", {N(0)});
  EXPECT_GT(count, 0);
  EXPECT_EQ(CallNum(nullptr, "physics_particle_group_count", {N(1)}), count);
  Call(nullptr, "physics_particle_group_delete", {N(0)});
  EXPECT_EQ(CallNum(nullptr, "physics_particle_group_count", {N(0)}), 0);  // a missing group reads 0
  // Slot 1 is still in use, and the freed slot 0 is taken before the table grows.
  EXPECT_EQ(End(), 0);
  // Moves the particles of group 1 into group 0. Both were made from the same definition, hence
  // exactly twice the count.
  Call(nullptr, "physics_particle_group_join", {N(0), N(1)});
  EXPECT_EQ(CallNum(nullptr, "physics_particle_group_count", {N(0)}), 2 * count);
  EXPECT_EQ(End(), 1);  // the joined-away slot is free again
  EXPECT_EQ(W()->particleGroups.size(), 3u);  // grown from 0 to 1, 3: (capacity + 1) * 3 / 2
}

TEST_F(Particles, PendingShapes) {
  Begin(0, 0);
  Call(nullptr, "physics_particle_group_box", {N(0), N(5)});
  // The cast is unchecked and relies on the box call being the latest shape call. The pointer
  // belongs to pendingGroup, so it is read only before the circle call replaces the shape. Vertex
  // 2 of a Box2D box is its (+x, +y) corner, which gives the half sizes directly.
  const auto* box = static_cast<const b2PolygonShape*>(W()->pendingGroup.shape.get());
  EXPECT_NEAR(box->m_vertices[2].x, 0.1f, 1e-6);  // a half width of 0 is 1 unit
  EXPECT_NEAR(box->m_vertices[2].y, 0.5f, 1e-6);
  Call(nullptr, "physics_particle_group_circle", {N(-20)});
  // The sign of the radius is dropped: 20 * 0.1 = 2.
  EXPECT_NEAR(W()->pendingGroup.shape->m_radius, 2.0f, 1e-6);
  Call(nullptr, "physics_particle_group_polygon", {N(0)});
  // Nine points 40 degrees apart, one more than the 8 vertices a Box2D polygon holds by default.
  // The ninth is dropped and the group can still be made.
  for (int k = 0; k < 9; ++k) {
    const double a = k * 3.14159265 / 4.5;
    Call(nullptr, "physics_particle_group_add_point", {N(30 * std::cos(a)), N(30 * std::sin(a))});
  }
  EXPECT_EQ(W()->pendingGroup.points.size(), 8u);
  EXPECT_GE(End(), 0);
}

TEST_F(Particles, DataRecordsInBuffers) {
  m_buffer = Buffer_Create(64, 1, 1);  // a growing buffer
  const double p = CallNum(nullptr, "physics_particle_create",
                           {N(0), N(30), N(40), N(5), N(0), N(1 | (2 << 8) | (3 << 16)), N(4.0 / 255), N(7)});
  EXPECT_EQ(p, 0);
  CallNum(nullptr, "physics_particle_create", {N(0), N(50), N(60), N(0), N(0), N(0), N(1), N(8)});
  IBuffer* b = Buffer_Get(m_buffer);
  // Starts at 4 rather than 0, to show that records are written from the current position and that
  // the position is put back there afterwards.
  b->Seek(0, 4);
  RValue buffer;
  buffer.kind = VALUE_REF;
  buffer.flags = 0;
  // A reference keeps its type in the high 32 bits and the index in the low 32. The unsigned cast
  // stops a sign from spreading into the type.
  buffer.v64 = (static_cast<int64_t>(REFTYPE_BUFFER) << 32) | static_cast<uint32_t>(m_buffer);
  // Mask 3 selects the flags (4 bytes) and the position (two floats), so each record takes 12
  // bytes.
  Call(nullptr, "physics_particle_get_data", {buffer, N(3)});
  EXPECT_EQ(b->m_Position, 4);  // where the writing began
  RValue v;
  RValue_SetUndefined(&v);
  b->Read(5, &v);
  EXPECT_EQ(RValue_ToReal(&v), 0);  // flags
  b->Read(8, &v);
  EXPECT_FLOAT_EQ(RValue_ToReal(&v), 30);
  b->Read(8, &v);
  EXPECT_FLOAT_EQ(RValue_ToReal(&v), 40);
  b->Read(5, &v);  // the second particle's record: 12 bytes after the first
  EXPECT_EQ(b->m_Position, 4 + 12 + 4);
  // The colour word: alpha in the top byte, then red, green, blue.
  b->Seek(0, 0);
  Call(nullptr, "physics_particle_get_data_particle", {N(0), buffer, N(8 | 16)});
  b->Read(5, &v);
  // 4 << 24 | 1 << 16 | 2 << 8 | 3 = 67174915. The colour passed at creation had red in its lowest
  // byte, so red and blue change places.
  EXPECT_EQ(RValue_ToReal(&v), 67174915);
  b->Read(6, &v);
  EXPECT_EQ(RValue_ToReal(&v), 7);
  // Out of range writes nothing.
  b->Seek(0, 0);
  // The two particles have indices 0 and 1, so 2 is the first index out of range.
  Call(nullptr, "physics_particle_get_data_particle", {N(2), buffer, N(1)});
  b->Read(5, &v);
  EXPECT_EQ(RValue_ToReal(&v), 67174915);  // what was there before
}

TEST_F(Particles, DeletionAndFlagsByCategory) {
  // Particles at x = 0, 10, 20 and 30 get categories 1, 2, 1, 2. Category 2 is therefore indices 1
  // and 3, and the circle of radius 5 reaches only the first particle.
  for (int k = 0; k < 4; ++k)
    Call(nullptr, "physics_particle_create", {N(0), N(10 * k), N(0), N(0), N(0), N(0), N(1), N(k % 2 + 1)});
  Call(nullptr, "physics_particle_set_category_flags", {N(2), N(4)});
  EXPECT_EQ(W()->particles->Flags()[1], 4u);
  EXPECT_EQ(W()->particles->Flags()[0], 0u);
  Call(nullptr, "physics_particle_delete_region_circle", {N(0), N(0), N(5)});
  EXPECT_EQ(CallNum(nullptr, "physics_particle_count", {}), 4);  // until the next step
  // Deleting only marks the particle; the world's step removes it and closes the gap. An index
  // taken before an update may name another particle after it.
  Motion_PhysicsUpdate(W(), 60, false);
  EXPECT_EQ(CallNum(nullptr, "physics_particle_count", {}), 3);
  EXPECT_EQ(W()->particles->UserData()[0], 2);  // the first one went, the rest moved down
}

TEST_F(Particles, SettingsConvertLengthsWithTheScale) {
  Call(nullptr, "physics_particle_set_radius", {N(5)});
  EXPECT_FLOAT_EQ(W()->particles->GetSettings().radius, 0.5f);
  EXPECT_FLOAT_EQ(CallNum(nullptr, "physics_particle_get_radius", {}), 5);
  EXPECT_EQ(ErrorOf([] { return Call(nullptr, "physics_particle_set_radius", {N(0)}); }),
            "physics_particle_set_radius: the value must be a finite number above 0");
  Call(nullptr, "physics_particle_set_max_count", {N(3)});
  // A count is not a length, so it passes through without the scale.
  EXPECT_EQ(CallNum(nullptr, "physics_particle_get_max_count", {}), 3);
}

TEST_F(Particles, NoWorldMessagesCarryTheirTags) {
  Room_GetLive(0)->m_physics->paused = 0;
  CPhysicsWorld* saved = Room_GetLive(0)->m_physics;
  Room_GetLive(0)->m_physics = nullptr;
  EXPECT_EQ(ErrorOf([] { return Call(nullptr, "physics_particle_count", {}); }),
            "physics_particle_count() The current room does not have a physics world representation");
  EXPECT_EQ(ErrorOf([] { return Call(nullptr, "physics_pause_enable", {N(1)}); }),
            "physics_pause_enable() The current room does not have a physics world representation");
  // The world must be back before TearDown. The checks above are EXPECTs, which carry on after a
  // failure, so this line is still reached.
  Room_GetLive(0)->m_physics = saved;
}

// ---------------------------------------------------------------- phy_ variables

class PhyVariables : public PhysicsWorld {
 protected:
  // The built-in variables must be installed before Get and Set look them up by name. oThing does
  // not use physics itself: 100001 gets its body from the fixture bound below, and 100002 stays
  // without one for the refusal checks.
  void SetUp() override {
    PhysicsWorld::SetUp();
    BuiltinVars_Install();
    Variable_InitBuiltins();
    CObject* o = Obj(0, "oThing");
    o->spriteIndex = kSprRect16;
    Prepare();
    PhysicsRoom room;
    room.gravityY = 0;
    room.instances = {Rec(0, 100001, 100, 100), Rec(0, 100002, 0, 0)};
    SetPhysicsRooms({room});
    StartGame();
    const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_circle_shape", {N(f), N(8)});
    Call(nullptr, "physics_fixture_set_density", {N(f), N(1)});
    Call(I(100001), "physics_fixture_bind", {N(f), N(100001)});
  }
  // Returns -99999 when the variable reads undefined, which keeps that case apart from a real 0.
  static double Get(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue r;
    RValue_SetUndefined(&r);
    Variable_GetBuiltin(self, Variable_BuiltinIndex(name), index, &r);
    const double d = RValue_Kind(r) == VALUE_UNDEFINED ? -99999.0 : r.val;
    RValue_Free(&r);
    return d;
  }
  // Calls the setter in the variable table directly, so the errors tested below come from the
  // setter itself.
  static void Set(CInstance* self, const char* name, double v) {
    RValue value = N(v);
    g_BuiltinVariables[Variable_BuiltinIndex(name)].setter(self, ARRAY_INDEX_NONE, &value);
  }
};

TEST_F(PhyVariables, RoomUnitsDegreesAndSteps) {
  CInstance* self = I(100001);
  b2Body* b = self->m_physics->body;
  b->SetTransform(b2Vec2(3, 4), 0);
  EXPECT_FLOAT_EQ(Get(self, "phy_position_x"), 30);
  b->SetLinearVelocity(b2Vec2(6, 0));
  EXPECT_NEAR(Get(self, "phy_linear_velocity_x"), 60, 1e-4);
  // Velocity is per second and speed per step: 6 / 0.1 = 60 units a second, over 60 steps is 1.
  EXPECT_NEAR(Get(self, "phy_speed_x"), 1, 1e-6);
  EXPECT_NEAR(Get(self, "phy_speed"), 1, 1e-6);
  Set(self, "phy_rotation", 90);
  EXPECT_NEAR(Get(self, "phy_rotation"), 90, 1e-4);
  Set(self, "phy_position_y", 250);
  EXPECT_FLOAT_EQ(b->GetPosition().y, 25);
  Set(self, "phy_speed_y", 2);  // 2 units a step at 60 steps a second
  // 2 units * 60 steps * 0.1 = 12 in world units a second.
  EXPECT_NEAR(b->GetLinearVelocity().y, 12, 1e-4);
  EXPECT_EQ(Get(self, "phy_dynamic"), 1);
  EXPECT_EQ(Get(self, "phy_kinematic"), 0);
  Set(self, "phy_fixed_rotation", 1);
  EXPECT_EQ(Get(self, "phy_fixed_rotation"), 1);
  // Flags are written as numbers: 0.6 counts as true and reads back as 1, not 0.6.
  Set(self, "phy_bullet", 0.6);
  EXPECT_EQ(Get(self, "phy_bullet"), 1);
  EXPECT_GT(Get(self, "phy_mass"), 0);
  // Outside a collision event there are no contact points.
  EXPECT_EQ(Get(self, "phy_collision_points"), 0);
  // An instance without a body reads undefined and refuses writes.
  EXPECT_EQ(Get(I(100002), "phy_position_x"), -99999.0);
  // ErrorOf takes a callable that returns a value, so the lambda ends with a dummy N(0).
  EXPECT_EQ(ErrorOf([&] {
              Set(I(100002), "phy_rotation", 1);
              return N(0);
            }),
            "Can not set the physics property for object \"oThing\", as physics have not been enabled for this object.");
  EXPECT_EQ(ErrorOf([&] {
              Set(self, "phy_position_x", NAN);
              return N(0);
            }),
            "Can not set a physics property of object \"oThing\" to a value that is not a finite number.");
}

}  // namespace
