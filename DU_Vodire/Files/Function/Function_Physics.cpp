// The physics built-ins (see Function_Physics.h): each reads its arguments,
// finds the room's world or the caller's body, and calls the physics subsystem.
#include "DU_Vodire/Files/Function/Function_Physics.h"

#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"

using corelib::SetReal;

namespace {

// Script calls enter through the F_ handlers, which share one pattern: a Need helper finds the
// world, body, fixture or joint, raises the error itself and returns null, and the handler then
// simply stops. Where a handler converts units, lengths are multiplied by the world's scale going
// in and divided by it coming out, and angles change between degrees and radians. Most work needs
// a world, so physics_world_create has to come first in a room without one. The table at the end
// feeds registration.
constexpr float kPiF = 3.1415927f;
// These texts are passed as %s arguments, never as the format itself, which lets a handler put its
// own tag in front of the same message.
constexpr char kNoWorld[] = "The current room does not have a physics world representation";
constexpr char kNoRoomForWorld[] = "No room is available to create a physics world for";
constexpr char kNoBody[] = "The instance does not have an associated physics representation";
constexpr char kNoFixture[] = "The physics fixture does not exist";
constexpr char kNoJoint[] = "A joint does not exist";
constexpr char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";

using Args = RValue*;

CPhysicsWorld* World() { return Physics_CurrentWorld(); }

// The room's world, or null after the plain no-world error.
CPhysicsWorld* NeedWorld() {
  CPhysicsWorld* w = World();
  if (w == nullptr) ZRError("%s", kNoWorld);
  return w;
}
// The same with a tag before the message ("physics_particle_create() The current ...").
CPhysicsWorld* NeedWorld(const char* tag) {
  CPhysicsWorld* w = World();
  if (w == nullptr) ZRError("%s %s", tag, kNoWorld);
  return w;
}
// The world built-ins tell a missing room from a missing world.
CPhysicsWorld* NeedRoomWorld() {
  if (World_CurrentRoom() == nullptr) {
    ZRError("%s", kNoRoomForWorld);
    return nullptr;
  }
  return NeedWorld();
}

// A caller that is no instance and an instance without physics both give null here, so both end in
// the same kNoBody error.
CPhysicsObject* BodyOf(CInstance* self) {
  CInstance* i = Instance_Of(self);
  return i != nullptr ? i->m_physics : nullptr;
}
// The caller's physics object (tested first), then the world.
CPhysicsObject* NeedBody(CInstance* self, CPhysicsWorld** world) {
  // Writes *world only after a body is found, so callers start w as null and use it only when the
  // returned pointer is not null. The early return also keeps a caller without a body in a room
  // without a world from raising two errors.
  CPhysicsObject* p = BodyOf(self);
  if (p == nullptr) {
    ZRError("%s", kNoBody);
    return nullptr;
  }
  *world = NeedWorld();
  return *world != nullptr ? p : nullptr;
}
// For calls that need no scale and so no world, such as torque and the reads and writes of a
// body's friction, density and restitution.
CPhysicsObject* NeedBodyOnly(CInstance* self) {
  CPhysicsObject* p = BodyOf(self);
  if (p == nullptr) ZRError("%s", kNoBody);
  return p;
}

// Fixture ids are read as plain integers and looked up on each call. A null return means the error
// is already raised, so callers must not raise another.
CPhysicsFixture* NeedFixture(Args a, int i) {
  CPhysicsFixture* f = PhysicsFixture_Find(ZRGetInt32(a, i));
  if (f == nullptr) ZRError("%s", kNoFixture);
  return f;
}

PhysicsJoint* NeedJoint(Args a, int i) {
  PhysicsJoint* j = PhysicsJoint_Find(ZRGetInt32(a, i));
  if (j == nullptr) ZRError("%s", kNoJoint);
  return j;
}

// Resolves the buffer reference to an index first and the index to a buffer second. A null return
// has already raised the error, and callers then write nothing.
IBuffer* NeedBuffer(Args a, int i) {
  const int32_t index = ZRGetRefIndex(a, i, REFTYPE_BUFFER, Buffer_SlotCount(), nullptr, false, false);
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) ZRError("Illegal Buffer Index");
  return b;
}

// The mask ForTarget tests to leave out instances that are going away or switched off, so that
// fixtures are not bound to them and overlaps are not tested against them.
constexpr uint32_t kUnbindable = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DEFERRED_DESTROY;

// The instances a target selects with the caller as self and other.
template <class F>
void ForTarget(int32_t target, CInstance* self, F&& f) {
  // The callback steers the loop: true goes on to the next instance, false stops. Binding and
  // fixture removal return true to reach every match, while the overlap test returns false at its
  // first hit.
  WithIterator it;
  it.Init(target, self, self, 0);
  // Next runs in the loop's increment, so the continue below still moves on. Moving it into the
  // body would make a skipped instance loop forever.
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
    CInstance* i = Instance_Of(o);
    if (i == nullptr || i->HasFlag(kUnbindable)) continue;
    if (!f(i)) return;
  }
}

// ---------------------------------------------------------------- world

void F_WorldCreate(RValue& r, CInstance*, CInstance*, int, Args a) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) {
    ZRError("%s", kNoRoomForWorld);
    return;
  }
  const float scale = ZRGetFloat(a, 0);
  // The clock's rate is cut to a whole number, so 59.94 becomes 59.
  const auto speed = static_cast<int32_t>(g_GameClock.GetFPS());
  // A second call keeps the existing world with all it holds and changes only scale and speed.
  // Lengths that were converted with the old scale are not converted again here.
  if (room->m_physics != nullptr) {
    room->m_physics->scale = scale;
    room->m_physics->updateSpeed = speed;
    return;
  }
  // The pointer and the flag are set together, so a world made by script leaves the room with both
  // in agreement.
  room->m_physics = new CPhysicsWorld(scale, speed);
  room->m_physicsWorld = true;
}

void F_WorldGravity(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedRoomWorld()) {
    const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
    // When the check fails the old gravity stays. The vector goes in unscaled, unlike positions
    // given to the force calls.
    if (physics_check::Finite(x, y, "physics_world_gravity")) w->SetGravity(x, y);
  }
}
void F_WorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedRoomWorld()) w->updateSpeed = ZRGetInt32(a, 0);
}
void F_WorldUpdateIterations(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedRoomWorld()) w->iterations = ZRGetInt32(a, 0);
}
void F_WorldDrawDebug(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld()) w->DrawDebug(ZRGetUint32(a, 0));
}
void F_PauseEnable(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    ZRError("physics_pause_enable() %s", kNoWorld);
    return;
  }
  // Stored as exactly 1 or 0, whatever value the script used for true.
  w->paused = ZRGetBool(a, 0) ? 1 : 0;
}

// ---------------------------------------------------------------- fixture definitions

void F_FixtureCreate(RValue& r, CInstance*, CInstance*, int, Args) { SetReal(r, PhysicsFixture_Create()->id); }
void F_FixtureDelete(RValue&, CInstance*, CInstance*, int, Args a) { PhysicsFixture_Delete(ZRGetInt32(a, 0)); }
// Works one way only: the built-in takes just the fixture and sets the flag, and no handler here
// clears it. A script that wants a non-kinematic fixture must leave this call out.
void F_FixtureSetKinematic(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->kinematic = 1;
}
void F_FixtureSetAwake(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->awake = ZRGetBool(a, 1) ? 1 : 0;
}
// Changes the fixture definition found by id. The similar physics_set_density works on a fixture
// already attached to the caller's body.
void F_FixtureSetDensity(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->def.density = ZRGetFloat(a, 1);
}
void F_FixtureSetRestitution(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->def.restitution = ZRGetFloat(a, 1);
}
void F_FixtureSetFriction(RValue&, CInstance*, CInstance*, int, Args a) {
  // Negative friction becomes 0, so -0.5 is stored as 0. The argument order matters for NaN:
  // std::max(0.0f, NaN) returns its first argument, so NaN becomes 0 too.
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->def.friction = std::max(0.0f, ZRGetFloat(a, 1));
}
void F_FixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, Args a) {
  // Keeps the low 16 bits and reads them as a signed number, since the Box2D filter stores a
  // 16-bit group. -1 becomes 65535 and then -1 again, while 40000 turns into -25536. In Box2D two
  // fixtures that share a positive group collide and two that share a negative one do not.
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->def.filter.groupIndex = static_cast<int16_t>(ZRGetInt32(a, 1) & 0xFFFF);
}
void F_FixtureSetSensor(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->def.isSensor = ZRGetBool(a, 1);
}
void F_FixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->linearDamping = ZRGetFloat(a, 1);
}
void F_FixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->angularDamping = ZRGetFloat(a, 1);
}
void F_FixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsFixture* f = NeedFixture(a, 0);
  if (f == nullptr) return;
  // The world is needed only for its scale: with a scale of 0.1 a radius of 32 is stored as 3.2. A
  // fixture shaped under one scale therefore keeps that size if the scale changes later.
  if (CPhysicsWorld* w = NeedWorld()) f->SetCircleShape(ZRGetFloat(a, 1) * w->scale);
}
void F_FixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsFixture* f = NeedFixture(a, 0);
  if (f == nullptr) return;
  if (CPhysicsWorld* w = NeedWorld()) f->SetBoxShape(ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2) * w->scale);
}
void F_FixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsFixture* f = NeedFixture(a, 0);
  if (f == nullptr) return;
  // The fixture is checked before the world here and in the circle and box handlers, so a bad id
  // is the error reported when both are missing.
  if (CPhysicsWorld* w = NeedWorld()) {
    const float s = w->scale;
    f->SetEdgeShape(ZRGetFloat(a, 1) * s, ZRGetFloat(a, 2) * s, ZRGetFloat(a, 3) * s, ZRGetFloat(a, 4) * s);
  }
}
// Takes no lengths, so no world is needed yet. The points follow through
// physics_fixture_add_point, which does need one for its scale.
void F_FixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->SetPolygonShape();
}
void F_FixtureSetChainShape(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsFixture* f = NeedFixture(a, 0)) f->SetChainShape(ZRGetBool(a, 1));
}
void F_FixtureAddPoint(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsFixture* f = NeedFixture(a, 0);
  if (f == nullptr) return;
  CPhysicsWorld* w = NeedWorld();
  if (w == nullptr) return;
  const float x = ZRGetFloat(a, 1) * w->scale, y = ZRGetFloat(a, 2) * w->scale;
  // Tests the scaled values, so a product that overflows to infinity is refused along with bad
  // script input.
  if (!physics_check::Finite(x, y, "physics_fixture_add_point")) return;
  // Taken before AddPoint is called, because a successful call can bring the count to 8 and the
  // test would then describe the wrong moment. Eight is also Box2D's default limit of polygon
  // vertices.
  const bool polygonFull = f->kind == PhysicsShapeKind::Polygon && f->points.size() >= 8;
  const bool chainOrPolygon = f->kind == PhysicsShapeKind::Polygon || f->kind == PhysicsShapeKind::Chain;
  // A refused point raises the error in two cases: the polygon already had 8 points, or the shape
  // is neither polygon nor chain. A refusal on a polygon with 3 points, on a chain, or on a
  // fixture with no shape yet stays silent.
  if (!f->AddPoint(x, y) && (polygonFull || !chainOrPolygon) && f->kind != PhysicsShapeKind::None)
    ZRError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Shared by both bind built-ins, which differ only in the offset. It calls World directly rather
// than NeedWorld so that the error can speak of binding.
void Bind(RValue& r, CInstance* self, Args a, float ox, float oy) {
  CPhysicsFixture* f = NeedFixture(a, 0);
  if (f == nullptr) return;
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    ZRError("%s", kNoBindWorld);
    return;
  }
  // One call can bind to several instances, but the result is what the last BindFixture returned:
  // with three matches, that of the third. It stays -1 when the target matches nothing.
  int32_t last = -1;
  ForTarget(ZRGetInt32(a, 1), self, [&](CInstance* i) {
    last = w->BindFixture(f, i, ox, oy, 0);
    return true;
  });
  SetReal(r, last);
}
void F_FixtureBind(RValue& r, CInstance* self, CInstance*, int, Args a) { Bind(r, self, a, 0.0f, 0.0f); }
// The offsets are handed over as read, without scaling, and they are read before Bind checks the
// fixture.
void F_FixtureBindExt(RValue& r, CInstance* self, CInstance*, int, Args a) {
  Bind(r, self, a, ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}

// ---------------------------------------------------------------- forces

void F_ApplyForce(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  // The first pair is a position and is scaled, the second pair is the force and is not. With a
  // scale of 0.1, position 200 becomes 20 while a force of 5 stays 5. The impulse and the two
  // local variants split their arguments the same way.
  if (CPhysicsObject* p = NeedBody(self, &w))
    p->ApplyForce(ZRGetFloat(a, 0) * w->scale, ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}
void F_ApplyImpulse(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  if (CPhysicsObject* p = NeedBody(self, &w))
    p->ApplyImpulse(ZRGetFloat(a, 0) * w->scale, ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}
void F_ApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  // Nothing is scaled here, but NeedBody still requires a world, whereas physics_apply_torque gets
  // by with a body alone.
  if (CPhysicsObject* p = NeedBody(self, &w)) p->ApplyAngularImpulse(ZRGetFloat(a, 0));
}
void F_ApplyLocalForce(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  if (CPhysicsObject* p = NeedBody(self, &w))
    p->ApplyLocalForce(ZRGetFloat(a, 0) * w->scale, ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}
void F_ApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  if (CPhysicsObject* p = NeedBody(self, &w))
    p->ApplyLocalImpulse(ZRGetFloat(a, 0) * w->scale, ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}
void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) p->ApplyTorque(ZRGetFloat(a, 0));
}
void F_MassProperties(RValue&, CInstance* self, CInstance*, int, Args a) {
  CPhysicsWorld* w = nullptr;
  // Only the middle pair, the centre offset, is a length and gets scaled; mass and inertia pass
  // through as given.
  if (CPhysicsObject* p = NeedBody(self, &w))
    p->SetMassData(ZRGetFloat(a, 0), ZRGetFloat(a, 1) * w->scale, ZRGetFloat(a, 2) * w->scale, ZRGetFloat(a, 3));
}
void F_DrawDebug(RValue&, CInstance* self, CInstance*, int, Args) {
  // The world is checked first and its absence is an error, but a caller without a body just draws
  // nothing. This differs from the force calls, where a missing body is reported.
  CPhysicsWorld* w = NeedWorld();
  if (w == nullptr) return;
  // The inverse scale takes body coordinates back to room units: a scale of 0.1 gives a factor of
  // 10.
  if (CPhysicsObject* p = BodyOf(self)) p->DrawDebug(1.0f / w->scale);
}

void F_TestOverlap(RValue& r, CInstance* self, CInstance*, int, Args a) {
  // Set first so that each early exit, as well as a loop without a hit, answers 0.
  SetReal(r, 0);
  CPhysicsWorld* w = nullptr;
  if (NeedBody(self, &w) == nullptr) return;
  const float x = ZRGetFloat(a, 0) * w->scale, y = ZRGetFloat(a, 1) * w->scale;
  // The script gives degrees and the test takes radians: 90 becomes about 1.5708.
  const float angle = ZRGetFloat(a, 2) * kPiF / 180.0f;
  int32_t target = ZRGetInt32(a, 3);
  // Cannot be null at this point, because NeedBody succeeds only when BodyOf got an instance from
  // the same self.
  CInstance* caller = Instance_Of(self);
  // Here -1 means the caller, so it is replaced by the caller's own id before the target is
  // resolved.
  if (target == -1) target = caller->m_id;
  // One overlap settles the answer, so the callback stops the loop after setting 1 and the
  // remaining instances are not tested.
  ForTarget(target, self, [&](CInstance* i) {
    if (!w->TestOverlap(caller, i, x, y, angle)) return true;
    SetReal(r, 1);
    return false;
  });
}

void F_RemoveFixture(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (World() == nullptr) {
    ZRError("%s", kNoBindWorld);
    return;
  }
  // Three outcomes are possible: -1 when no matched instance has a body, otherwise 1 or 0 from the
  // last instance that has one. If only the first of two matches carried the fixture, the result
  // is 0 even though it was removed.
  SetReal(r, -1);
  const int32_t id = ZRGetInt32(a, 1);
  ForTarget(ZRGetInt32(a, 0), self, [&](CInstance* i) {
    if (i->m_physics != nullptr) SetReal(r, i->m_physics->RemoveFixture(id) ? 1 : 0);
    return true;
  });
}

// Without a body the error is raised and r is left as it came in. The argument is the fixture's id
// on the caller's body, and the same holds for the density and restitution reads.
void F_GetFriction(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) SetReal(r, p->GetFriction(ZRGetInt32(a, 0)));
}
void F_GetDensity(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) SetReal(r, p->GetDensity(ZRGetInt32(a, 0)));
}
void F_GetRestitution(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) SetReal(r, p->GetRestitution(ZRGetInt32(a, 0)));
}
void F_SetFriction(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) {
    // Applies the same floor of 0 as physics_fixture_set_friction, so a bound fixture cannot be
    // given negative friction by this route either.
    p->SetFriction(ZRGetInt32(a, 0), std::max(0.0f, ZRGetFloat(a, 1)));
    SetReal(r, 0);
  }
}
void F_SetDensity(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) {
    // Passed on without a floor, unlike friction. The 0 that follows marks success, since a
    // missing body leaves r alone.
    p->SetDensity(ZRGetInt32(a, 0), ZRGetFloat(a, 1));
    SetReal(r, 0);
  }
}
void F_SetRestitution(RValue& r, CInstance* self, CInstance*, int, Args a) {
  if (CPhysicsObject* p = NeedBodyOnly(self)) {
    p->SetRestitution(ZRGetInt32(a, 0), ZRGetFloat(a, 1));
    SetReal(r, 0);
  }
}

// ---------------------------------------------------------------- joints

// The two instances' physics objects, with the creators' shared checks.
bool JointBodies(CInstance* self, CInstance* other, Args a, const char* noBody, CPhysicsObject** pa,
                 CPhysicsObject** pb, CPhysicsWorld** w) {
  // Checks run in a fixed order: first instance, second instance, both bodies, then the world. The
  // first failure raises its error and ends the call, so a script sees one message even when
  // several things are wrong.
  CInstance* i1 = Physics_FindInstance(ZRGetInt32(a, 0), self, other);
  if (i1 == nullptr) {
    ZRError("Unable to find instance: %d", ZRGetInt32(a, 0));
    return false;
  }
  CInstance* i2 = Physics_FindInstance(ZRGetInt32(a, 1), self, other);
  if (i2 == nullptr) {
    ZRError("Unable to find instance: %d", ZRGetInt32(a, 1));
    return false;
  }
  if (i1->m_physics == nullptr || i2->m_physics == nullptr) {
    ZRError("%s", noBody);
    return false;
  }
  *w = NeedWorld();
  *pa = i1->m_physics;
  *pb = i2->m_physics;
  // The body pointers are filled in even when the world is missing, so only the return value tells
  // the caller whether they may be used.
  return *w != nullptr;
}

// Has to be a macro because its return must leave the handler itself, with -1 as the result. It
// also declares pa, pb and w for the lines after it, so it cannot be wrapped in a block. The
// handler must name its parameters r, self, other and a.
#define JOINT_PRELUDE(message)                                        \
  SetReal(r, -1);                                                     \
  CPhysicsObject *pa = nullptr, *pb = nullptr;                        \
  CPhysicsWorld* w = nullptr;                                         \
  if (!JointBodies(self, other, a, message, &pa, &pb, &w)) return;

void F_JointDistance(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_joint_distance_create: An instance does not have an associated physics representation");
  // Arguments 0 and 1, the two instances, were used up by the prelude, so the joint's own values
  // start at 2. They go on unscaled together with the world.
  SetReal(r, physics_joints::CreateDistance(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                            ZRGetFloat(a, 5), ZRGetBool(a, 6)));
}
void F_JointRope(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_rope_distance_create: An instance does not have an associated physics representation");
  SetReal(r, physics_joints::CreateRope(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                        ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetBool(a, 7)));
}
void F_JointRevolute(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_joint_revolute_create: An instance does not have an associated physics representation");
  SetReal(r, physics_joints::CreateRevolute(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                            ZRGetFloat(a, 5), ZRGetBool(a, 6), ZRGetFloat(a, 7), ZRGetFloat(a, 8),
                                            ZRGetBool(a, 9), ZRGetBool(a, 10)));
}
void F_JointPrismatic(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_joint_prismatic_create: An instance does not have an associated physics representation");
  // Reads up to a[12], which is why the table registers this built-in with 13 arguments. Adding a
  // value here means raising that count too.
  SetReal(r, physics_joints::CreatePrismatic(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                             ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetFloat(a, 7), ZRGetBool(a, 8),
                                             ZRGetFloat(a, 9), ZRGetFloat(a, 10), ZRGetBool(a, 11), ZRGetBool(a, 12)));
}
void F_JointPulley(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_joint_pulley_create: An instance does not have an associated physics representation");
  SetReal(r, physics_joints::CreatePulley(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                          ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetFloat(a, 7), ZRGetFloat(a, 8),
                                          ZRGetFloat(a, 9), ZRGetFloat(a, 10), ZRGetBool(a, 11)));
}
void F_JointWheel(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  // Uses the plain no-body text, as weld and friction do, so the error does not name the built-in.
  JOINT_PRELUDE(kNoBody);
  SetReal(r, physics_joints::CreateWheel(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                         ZRGetFloat(a, 5), ZRGetBool(a, 6), ZRGetFloat(a, 7), ZRGetFloat(a, 8),
                                         ZRGetFloat(a, 9), ZRGetFloat(a, 10), ZRGetBool(a, 11)));
}
void F_JointGear(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE("physics_joint_gear_create: An instance does not have an associated physics representation");
  // A gear joins two existing joints, so both have to be created before this call. The second
  // lookup waits for the first to succeed, which keeps two bad ids to one error; the result then
  // stays -1.
  PhysicsJoint* j1 = NeedJoint(a, 2);
  if (j1 == nullptr) return;
  PhysicsJoint* j2 = NeedJoint(a, 3);
  if (j2 == nullptr) return;
  SetReal(r, physics_joints::CreateGear(w, pa, pb, j1, j2, ZRGetFloat(a, 4)));
}
void F_JointWeld(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE(kNoBody);
  SetReal(r, physics_joints::CreateWeld(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                        ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetBool(a, 7)));
}
void F_JointFriction(RValue& r, CInstance* self, CInstance* other, int, Args a) {
  JOINT_PRELUDE(kNoBody);
  SetReal(r, physics_joints::CreateFriction(w, pa, pb, ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                                            ZRGetFloat(a, 5), ZRGetBool(a, 6)));
}
#undef JOINT_PRELUDE

void F_JointEnableMotor(RValue&, CInstance*, CInstance*, int, Args a) {
  if (PhysicsJoint* j = NeedJoint(a, 0)) PhysicsJoint_EnableMotor(j, ZRGetBool(a, 1));
}
// r is written only when the joint exists. The second argument picks which value is read, and
// physics_joint_set_value takes a selector in the same place.
void F_JointGetValue(RValue& r, CInstance*, CInstance*, int, Args a) {
  if (PhysicsJoint* j = NeedJoint(a, 0)) SetReal(r, PhysicsJoint_GetValue(j, ZRGetInt32(a, 1)));
}
void F_JointSetValue(RValue&, CInstance*, CInstance*, int, Args a) {
  if (PhysicsJoint* j = NeedJoint(a, 0)) PhysicsJoint_SetValue(j, ZRGetInt32(a, 1), ZRGetFloat(a, 2));
}
// Goes by id without NeedJoint, so the no-joint error is not raised here and an unknown id is left
// to Remove.
void F_JointDelete(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld()) physics_joints::Remove(w, ZRGetInt32(a, 0));
}

// ---------------------------------------------------------------- particles

void F_ParticleCreate(RValue& r, CInstance*, CInstance*, int, Args a) {
  SetReal(r, -1);
  // The script's numbers are handed over unscaled, and the same goes for the circle and box
  // deletions below. Only the polygon deletion scales in its handler.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_create()"))
    SetReal(r, w->CreateParticle(ZRGetUint32(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                                 ZRGetFloat(a, 4), ZRGetInt32(a, 5), ZRGetFloat(a, 6), ZRGetInt32(a, 7)));
}
void F_ParticleDelete(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_delete()")) w->DeleteParticle(ZRGetInt32(a, 0));
}
void F_ParticleDeleteCircle(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_circle()"))
    w->DeleteParticlesInCircle(ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2));
}
void F_ParticleDeleteBox(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_box()"))
    w->DeleteParticlesInBox(ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3));
}
void F_ParticleDeletePoly(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_poly()");
  if (w == nullptr) return;
  CDS_List* list = g_DsLists.Get(ZRGetInt32(a, 0));
  if (list == nullptr) {
    ZRError("Data structure with index does not exist.");
    return;
  }
  std::vector<b2Vec2> points;
  // The list holds x and y in turn. Integer division drops an odd last entry, so 7 entries give 3
  // points.
  const int32_t pairs = list->Size() / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    // Pair k sits at entries 2k and 2k + 1, so the third point (k = 2) comes from entries 4 and 5.
    const float x = static_cast<float>(RValue_ToReal(list->GetValue(2 * k)));
    const float y = static_cast<float>(RValue_ToReal(list->GetValue(2 * k + 1)));
    // Scaled here because DeleteParticlesInPolygon is given finished b2Vec2 points instead of
    // script values.
    points.emplace_back(x * w->scale, y * w->scale);
  }
  // A list with fewer than two entries leads to a call with a count of 0, where data() may be null
  // and must not be read.
  w->DeleteParticlesInPolygon(points.data(), static_cast<int32_t>(points.size()));
}
void F_ParticleSetFlags(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld()) w->SetParticleFlags(ZRGetInt32(a, 0), ZRGetUint32(a, 1));
}
void F_ParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld()) w->SetParticleCategoryFlags(ZRGetInt32(a, 0), ZRGetUint32(a, 1));
}
void F_ParticleDraw(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particles_draw()");
  if (w == nullptr) return;
  const int32_t sprite = ZRGetInt32(a, 2);
  // A missing sprite draws nothing and raises no error, while a missing world does raise one.
  if (!Sprite_Exists(sprite)) return;
  w->DrawParticles(ZRGetUint32(a, 0), ZRGetInt32(a, 1), sprite, ZRGetInt32(a, 3));
}
void F_ParticleDrawExt(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particles_draw()");
  if (w == nullptr) return;
  const int32_t sprite = ZRGetInt32(a, 2);
  if (!Sprite_Exists(sprite)) return;
  // Only argument 6 is converted, from degrees to radians: 45 becomes about 0.7854. The others
  // keep the script's units.
  w->DrawParticlesExt(ZRGetUint32(a, 0), ZRGetInt32(a, 1), sprite, ZRGetInt32(a, 3), ZRGetFloat(a, 4),
                      ZRGetFloat(a, 5), ZRGetFloat(a, 6) * kPiF / 180.0f, ZRGetInt32(a, 7), ZRGetFloat(a, 8));
}
void F_ParticleCount(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  // Gives the number of particles that exist now; the limit is read by
  // physics_particle_get_max_count.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_count()")) SetReal(r, w->particles->Count());
}
void F_ParticleGetData(RValue& r, CInstance*, CInstance*, int, Args a) {
  SetReal(r, -1);
  CPhysicsWorld* w = NeedWorld("physics_particle_data()");
  if (w == nullptr) return;
  // The particle data goes into the buffer, and r stays -1 even after a successful write, so a
  // script cannot judge success by the result. The range is half-open: 0 to Count covers all
  // particles.
  if (IBuffer* b = NeedBuffer(a, 0)) w->WriteParticleData(b, ZRGetUint32(a, 1), 0, w->particles->Count());
}
void F_ParticleGetDataParticle(RValue& r, CInstance*, CInstance*, int, Args a) {
  SetReal(r, -1);
  CPhysicsWorld* w = NeedWorld("physics_particle_get_data_particle()");
  if (w == nullptr) return;
  const int32_t index = ZRGetInt32(a, 0);
  // Uses the same half-open range for a single particle: index 5 is written as 5 to 6.
  if (IBuffer* b = NeedBuffer(a, 1)) w->WriteParticleData(b, ZRGetUint32(a, 2), index, index + 1);
}
// A group is built over several calls, and the world holds its state between them: begin passes
// the settings, a shape call and perhaps points follow, and physics_particle_group_end returns the
// result.
void F_GroupBegin(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_begin()"))
    w->BeginParticleGroup(ZRGetUint32(a, 0), ZRGetUint32(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4),
                          ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetFloat(a, 7), ZRGetInt32(a, 8), ZRGetFloat(a, 9),
                          ZRGetFloat(a, 10), ZRGetInt32(a, 11));
}
void F_GroupCircle(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_circle()")) w->SetParticleGroupCircle(ZRGetFloat(a, 0));
}
void F_GroupBox(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_box()"))
    w->SetParticleGroupBox(ZRGetFloat(a, 0), ZRGetFloat(a, 1));
}
void F_GroupPolygon(RValue&, CInstance*, CInstance*, int, Args) {
  // Takes no size, because the outline arrives afterwards through
  // physics_particle_group_add_point.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_polygon()")) w->SetParticleGroupPolygon();
}
void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_add_point()"))
    w->AddParticleGroupPoint(ZRGetFloat(a, 0), ZRGetFloat(a, 1));
}
void F_GroupEnd(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  // The value from EndParticleGroup is the only result in the building sequence. If the world is
  // missing, -1 remains.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_end()")) SetReal(r, w->EndParticleGroup());
}
void F_GroupJoin(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_join()")) w->JoinParticleGroups(ZRGetInt32(a, 0), ZRGetInt32(a, 1));
}
void F_GroupDelete(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld("physics_particle_group_delete()")) w->DeleteParticleGroup(ZRGetInt32(a, 0));
}

// The group reads: -1, then the value when the group exists (0 for a missing one).
template <double (*Read)(CPhysicsWorld*, fluid::ParticleGroup*)>
void GroupRead(RValue& r, Args a, const char* tag) {
  SetReal(r, -1);
  // A null tag selects the plain error. After that, -1 can be told from a missing group, which
  // gives 0, but 0 can also be a true reading, such as a group at rest.
  CPhysicsWorld* w = tag != nullptr ? NeedWorld(tag) : NeedWorld();
  if (w == nullptr) return;
  fluid::ParticleGroup* g = w->Group(ZRGetInt32(a, 0));
  SetReal(r, g != nullptr ? Read(w, g) : 0.0);
}
// Some readers ignore the world, yet take it because the template parameter of GroupRead demands
// one signature.
double GCount(CPhysicsWorld*, fluid::ParticleGroup* g) { return g->count; }
double GMass(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupMass(g); }
double GInertia(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupInertia(g); }
// Divided by the scale to return to room units: a centre at 12 with a scale of 0.1 reads as 120.
// The velocity readers do the same.
double GCentreX(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupCentre(g).x / w->scale; }
double GCentreY(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupCentre(g).y / w->scale; }
double GVelX(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupLinearVelocity(g).x / w->scale; }
double GVelY(CPhysicsWorld* w, fluid::ParticleGroup* g) { return w->particles->GroupLinearVelocity(g).y / w->scale; }
double GAngVel(CPhysicsWorld* w, fluid::ParticleGroup* g) {
  // Turns radians into degrees, so about 1.5708 reads as 90.
  return w->particles->GroupAngularVelocity(g) * 180.0f / kPiF;
}
// Reads the origin of the group's transform, while GCentreX asks the particle system for the
// group's centre, so the two need not agree.
double GX(CPhysicsWorld* w, fluid::ParticleGroup* g) { return g->transform.p.x / w->scale; }
double GY(CPhysicsWorld* w, fluid::ParticleGroup* g) { return g->transform.p.y / w->scale; }
double GAngle(CPhysicsWorld*, fluid::ParticleGroup* g) { return g->transform.q.GetAngle() * 180.0f / kPiF; }
double GFlags(CPhysicsWorld*, fluid::ParticleGroup* g) { return g->groupFlags; }

void F_GroupCount(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GCount>(r, a, "physics_particle_group_count()"); }
void F_GroupGetData(RValue& r, CInstance*, CInstance*, int, Args a) {
  SetReal(r, -1);
  CPhysicsWorld* w = NeedWorld("physics_particle_group_get_data()");
  if (w == nullptr) return;
  // Both lookups run before either is judged. A missing group ends quietly with -1, while a
  // missing buffer has already raised its error.
  fluid::ParticleGroup* g = w->Group(ZRGetInt32(a, 0));
  IBuffer* b = NeedBuffer(a, 1);
  if (g == nullptr || b == nullptr) return;
  // A group's particles are treated as one contiguous run: a first index of 10 and a count of 4
  // cover 10 to 13, as the end index 14 is excluded.
  w->WriteParticleData(b, ZRGetUint32(a, 2), g->firstIndex, g->firstIndex + g->count);
}
void F_GroupMass(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GMass>(r, a, "physics_particle_group_get_mass()"); }
void F_GroupInertia(RValue& r, CInstance*, CInstance*, int, Args a) {
  GroupRead<GInertia>(r, a, "physics_particle_group_get_inertia()");
}
void F_GroupCentreX(RValue& r, CInstance*, CInstance*, int, Args a) {
  GroupRead<GCentreX>(r, a, "physics_particle_group_get_centre_x()");
}
void F_GroupCentreY(RValue& r, CInstance*, CInstance*, int, Args a) {
  GroupRead<GCentreY>(r, a, "physics_particle_group_get_centre_y()");
}
void F_GroupVelX(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GVelX>(r, a, "physics_particle_group_get_vel_x()"); }
void F_GroupVelY(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GVelY>(r, a, "physics_particle_group_get_vel_y()"); }
// Passes no tag, so a missing world gives the plain message here and for the group flags.
void F_GroupAngVel(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GAngVel>(r, a, nullptr); }
void F_GroupX(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GX>(r, a, "physics_particle_group_get_x()"); }
void F_GroupY(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GY>(r, a, "physics_particle_group_get_y()"); }
void F_GroupAngle(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GAngle>(r, a, "physics_particle_group_get_angle()"); }
void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int, Args a) {
  if (CPhysicsWorld* w = NeedWorld()) w->SetParticleGroupFlags(ZRGetInt32(a, 0), ZRGetUint32(a, 1));
}
void F_GetGroupFlags(RValue& r, CInstance*, CInstance*, int, Args a) { GroupRead<GFlags>(r, a, nullptr); }

// The particle system's settings.
void F_GetMaxCount(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  if (CPhysicsWorld* w = NeedWorld("physics_particle_max_count()")) SetReal(r, w->particles->GetSettings().maxCount);
}
void F_GetRadius(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  // Read inside the tagged world check; the radius is kept in world units and converted back for
  // the script.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_radius()"))
    SetReal(r, w->particles->GetSettings().radius / w->scale);
}
void F_GetPDensity(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  if (CPhysicsWorld* w = NeedWorld("physics_particle_density()")) SetReal(r, w->particles->GetSettings().density);
}
void F_GetDamping(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  if (CPhysicsWorld* w = NeedWorld("physics_particle_damping()")) SetReal(r, w->particles->GetSettings().damping);
}
void F_GetGravityScale(RValue& r, CInstance*, CInstance*, int, Args) {
  SetReal(r, -1);
  if (CPhysicsWorld* w = NeedWorld("physics_particle_gravity_scale()"))
    SetReal(r, w->particles->GetSettings().gravityScale);
}
void F_SetMaxCount(RValue&, CInstance*, CInstance*, int, Args a) {
  // A negative limit is stored as 0. The write goes through the settings GetSettings hands out, so
  // it changes the particle system itself.
  if (CPhysicsWorld* w = NeedWorld("physics_particle_set_max_count()"))
    w->particles->GetSettings().maxCount = std::max(0, ZRGetInt32(a, 0));
}
// Settings Box2D-style solvers divide by must stay positive and finite.
bool PositiveSetting(float v, const char* name) {
  // The finite test stops NaN and infinity, the comparison stops 0 and below. On failure the error
  // is raised and the caller keeps the old setting.
  if (std::isfinite(v) && v > 0.0f) return true;
  ZRError("%s: the value must be a finite number above 0", name);
  return false;
}
void F_SetRadius(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particle_set_radius()");
  if (w == nullptr) return;
  // The product is tested rather than the script's number, so a radius that becomes 0 or infinite
  // only through the scale is refused as well. With a scale of 0.1 a radius of 5 is stored as 0.5,
  // and the getter returns 5 again.
  const float v = ZRGetFloat(a, 0) * w->scale;
  if (PositiveSetting(v, "physics_particle_set_radius")) w->particles->GetSettings().radius = v;
}
void F_SetPDensity(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld();
  if (w == nullptr) return;
  const float v = ZRGetFloat(a, 0);
  if (PositiveSetting(v, "physics_particle_set_density")) w->particles->GetSettings().density = v;
}
void F_SetDamping(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particle_set_damping()");
  if (w == nullptr) return;
  const float v = ZRGetFloat(a, 0);
  // Needs only a finite value, so 0 and negative damping are let through here, unlike radius and
  // density. The gravity scale follows the same rule, which allows a negative factor to reverse
  // gravity's pull on particles.
  if (physics_check::Finite(v, "physics_particle_set_damping")) w->particles->GetSettings().damping = v;
}
void F_SetGravityScale(RValue&, CInstance*, CInstance*, int, Args a) {
  CPhysicsWorld* w = NeedWorld("physics_particle_set_gravity_scale()");
  if (w == nullptr) return;
  const float v = ZRGetFloat(a, 0);
  if (physics_check::Finite(v, "physics_particle_set_gravity_scale")) w->particles->GetSettings().gravityScale = v;
}

// ---------------------------------------------------------------- ray casts

void F_Raycast(RValue& r, CInstance* self, CInstance*, int argc, Args a) {
  // Five arguments are required, the sixth and seventh are optional, so the handler counts them
  // itself and must not read a[5] or a[6] before checking argc.
  if (argc < 5) {
    ZRError("physics_raycast() :: must have at least 5 parameters");
    return;
  }
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    ZRError("physics_raycast() %s", kNoWorld);
    return;
  }
  const double x1 = ZRGetReal(a, 0), y1 = ZRGetReal(a, 1), x2 = ZRGetReal(a, 2), y2 = ZRGetReal(a, 3);
  // An undefined argument counts as left out, so a script can skip one and still give the next:
  // passing undefined and then 0.5 keeps the nearest-hit mode and limits the ray to half its
  // length.
  const bool all = argc >= 6 && RValue_Kind(a[5]) != VALUE_UNDEFINED ? ZRGetBool(a, 5) : false;
  const float maxFraction = argc >= 7 && RValue_Kind(a[6]) != VALUE_UNDEFINED ? ZRGetFloat(a, 6) : 1.0f;
  std::vector<int32_t> ids;
  // Targets may be a single id or an array of ids. The array's items are read with the same reader
  // as arguments, with k as the index, and an array without storage counts as empty and finds
  // nothing.
  if (RValue_Kind(a[4]) == VALUE_ARRAY) {
    RValue* arr = &a[4];
    const int32_t n = arr->pRefArray != nullptr ? arr->pRefArray->length : 0;
    for (int32_t k = 0; k < n; ++k) ids.push_back(ZRGetInt32(arr->pRefArray->items, k));
  } else {
    ids.push_back(ZRGetInt32(a, 4));
  }
  // Builds one hit as a struct and appends it to r, which is captured by reference. Both modes use
  // it, so a script gets an array of structs either way.
  const auto addHit = [&](CInstance* inst, const PhysicsRayHit& hit) {
    RValue s;
    RValue_SetUndefined(&s);
    Struct_New(&s);
    ZRObjectBase* o = s.pObj;
    const auto put = [o](const char* name, double v) {
      // The slot may already hold a value if the member existed, so it is freed before the number
      // is written.
      RValue* slot = o->GetOrAddMemberByName(name);
      RValue_Free(slot);
      RValue_FromReal(slot, v);
    };
    put("normalX", hit.normalX);
    put("normalY", hit.normalY);
    // The hit point is interpolated along the script's own line in room units: from 100 to 300
    // with a fraction of 0.25 it is 150. No scaling back is needed this way.
    put("hitpointX", x1 + (x2 - x1) * hit.fraction);
    put("hitpointY", y1 + (y2 - y1) * hit.fraction);
    put("fraction", hit.fraction);
    put("instance", inst->m_id);
    // The current length is the next free index. Before the first hit r is no array, so the index
    // is 0.
    const int32_t at = RValue_Kind(r) == VALUE_ARRAY && r.pRefArray != nullptr ? r.pRefArray->length : 0;
    // On the first hit whatever r held is dropped, so that the array starts from undefined; later
    // hits skip this and keep the earlier ones.
    if (RValue_Kind(r) != VALUE_ARRAY) {
      RValue_Free(&r);
      RValue_SetUndefined(&r);
    }
    RValue* slot = Array_GetWritableElement(&r, at);
    // With a slot the struct passes to the array and s must not be freed here. Only when no slot
    // is available is it freed, or it would leak.
    if (slot != nullptr) {
      RValue_Free(slot);
      *slot = s;
    } else {
      RValue_Free(&s);
    }
  };
  CInstance* best = nullptr;
  PhysicsRayHit bestHit;
  for (int32_t id : ids) {
    // Has its own loop instead of ForTarget because the filter differs: an instance needs a body
    // to count, and the flag test below is another one.
    WithIterator it;
    it.Init(id, self, self, 0);
    for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
      CInstance* i = Instance_Of(o);
      if (i == nullptr || i->m_physics == nullptr) continue;
      if (i->HasFlag(INSTANCE_FLAG_DESTROYED) && i->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY)) continue;
      // The coordinates go in as floats in room units together with the scale, so the conversion
      // is left to RayCast.
      const PhysicsRayHit hit = i->m_physics->RayCast(static_cast<float>(x1), static_cast<float>(y1),
                                                      static_cast<float>(x2), static_cast<float>(y2), maxFraction,
                                                      w->scale);
      if (!hit.hit) continue;
      // In this mode hits are listed in the order they are visited, not by distance, and an
      // instance matched by two ids appears twice.
      if (all) {
        addHit(i, hit);
      } else if (best == nullptr || hit.fraction < bestHit.fraction) {
        // The comparison is strict, so of two hits at fraction 0.4 the first one visited is kept.
        // Testing best for null first keeps the blank bestHit from being compared.
        best = i;
        bestHit = hit;
      }
    }
  }
  // The nearest hit can be reported only now, once all ids have been visited. With no hit in
  // either mode r is never touched, so the script does not get an empty array.
  if (!all && best != nullptr) addHit(best, bestHit);
}

// The order matters: it is the order of registration and also the index that Physics_FunctionName
// uses, so inserting an entry shifts the ones after it. The handler reads its arguments by
// position, so a count has to cover the highest index it reads.
const CoreLibEntry kPhysicsFunctions[] = {
    CORELIB_ENTRY("physics_world_create", F_WorldCreate, 1, 1),
    CORELIB_ENTRY("physics_world_gravity", F_WorldGravity, 2, 2),
    CORELIB_ENTRY("physics_world_update_speed", F_WorldUpdateSpeed, 1, 1),
    CORELIB_ENTRY("physics_world_update_iterations", F_WorldUpdateIterations, 1, 1),
    CORELIB_ENTRY("physics_world_draw_debug", F_WorldDrawDebug, 1, 1),
    CORELIB_ENTRY("physics_pause_enable", F_PauseEnable, 1, 1),
    CORELIB_ENTRY("physics_fixture_create", F_FixtureCreate, 0, 0),
    CORELIB_ENTRY("physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, 1),
    CORELIB_ENTRY("physics_fixture_set_awake", F_FixtureSetAwake, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_density", F_FixtureSetDensity, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_restitution", F_FixtureSetRestitution, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_friction", F_FixtureSetFriction, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_sensor", F_FixtureSetSensor, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2, 2),
    CORELIB_ENTRY("physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3, 3),
    CORELIB_ENTRY("physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5, 5),
    CORELIB_ENTRY("physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1, 1),
    CORELIB_ENTRY("physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2, 2),
    CORELIB_ENTRY("physics_fixture_add_point", F_FixtureAddPoint, 3, 3),
    CORELIB_ENTRY("physics_fixture_bind", F_FixtureBind, 2, 2),
    CORELIB_ENTRY("physics_fixture_bind_ext", F_FixtureBindExt, 4, 4),
    CORELIB_ENTRY("physics_fixture_delete", F_FixtureDelete, 1, 1),
    CORELIB_ENTRY("physics_apply_force", F_ApplyForce, 4, 4),
    CORELIB_ENTRY("physics_apply_impulse", F_ApplyImpulse, 4, 4),
    CORELIB_ENTRY("physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, 1),
    CORELIB_ENTRY("physics_apply_local_force", F_ApplyLocalForce, 4, 4),
    CORELIB_ENTRY("physics_apply_local_impulse", F_ApplyLocalImpulse, 4, 4),
    CORELIB_ENTRY("physics_apply_torque", F_ApplyTorque, 1, 1),
    CORELIB_ENTRY("physics_mass_properties", F_MassProperties, 4, 4),
    CORELIB_ENTRY("physics_draw_debug", F_DrawDebug, 0, 0),
    CORELIB_ENTRY("physics_test_overlap", F_TestOverlap, 4, 4),
    CORELIB_ENTRY("physics_remove_fixture", F_RemoveFixture, 2, 2),
    CORELIB_ENTRY("physics_get_friction", F_GetFriction, 1, 1),
    CORELIB_ENTRY("physics_get_density", F_GetDensity, 1, 1),
    CORELIB_ENTRY("physics_get_restitution", F_GetRestitution, 1, 1),
    CORELIB_ENTRY("physics_set_friction", F_SetFriction, 2, 2),
    CORELIB_ENTRY("physics_set_density", F_SetDensity, 2, 2),
    CORELIB_ENTRY("physics_set_restitution", F_SetRestitution, 2, 2),
    CORELIB_ENTRY("physics_joint_distance_create", F_JointDistance, 7, 7),
    CORELIB_ENTRY("physics_joint_rope_create", F_JointRope, 8, 8),
    CORELIB_ENTRY("physics_joint_revolute_create", F_JointRevolute, 11, 11),
    CORELIB_ENTRY("physics_joint_prismatic_create", F_JointPrismatic, 13, 13),
    CORELIB_ENTRY("physics_joint_pulley_create", F_JointPulley, 12, 12),
    CORELIB_ENTRY("physics_joint_wheel_create", F_JointWheel, 12, 12),
    CORELIB_ENTRY("physics_joint_gear_create", F_JointGear, 5, 5),
    CORELIB_ENTRY("physics_joint_weld_create", F_JointWeld, 8, 8),
    CORELIB_ENTRY("physics_joint_friction_create", F_JointFriction, 7, 7),
    CORELIB_ENTRY("physics_joint_enable_motor", F_JointEnableMotor, 2, 2),
    CORELIB_ENTRY("physics_joint_get_value", F_JointGetValue, 2, 2),
    CORELIB_ENTRY("physics_joint_set_value", F_JointSetValue, 3, 3),
    CORELIB_ENTRY("physics_joint_delete", F_JointDelete, 1, 1),
    CORELIB_ENTRY("physics_particle_create", F_ParticleCreate, 8, 8),
    CORELIB_ENTRY("physics_particle_delete", F_ParticleDelete, 1, 1),
    CORELIB_ENTRY("physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3, 3),
    CORELIB_ENTRY("physics_particle_delete_region_box", F_ParticleDeleteBox, 4, 4),
    CORELIB_ENTRY("physics_particle_delete_region_poly", F_ParticleDeletePoly, 1, 1),
    CORELIB_ENTRY("physics_particle_set_flags", F_ParticleSetFlags, 2, 2),
    CORELIB_ENTRY("physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, 2),
    CORELIB_ENTRY("physics_particle_draw", F_ParticleDraw, 4, 4),
    CORELIB_ENTRY("physics_particle_draw_ext", F_ParticleDrawExt, 9, 9),
    CORELIB_ENTRY("physics_particle_count", F_ParticleCount, 0, 0),
    CORELIB_ENTRY("physics_particle_get_data", F_ParticleGetData, 2, 2),
    CORELIB_ENTRY("physics_particle_get_data_particle", F_ParticleGetDataParticle, 2, 3),
    CORELIB_ENTRY("physics_particle_group_begin", F_GroupBegin, 12, 12),
    CORELIB_ENTRY("physics_particle_group_circle", F_GroupCircle, 2, 1),
    CORELIB_ENTRY("physics_particle_group_box", F_GroupBox, 3, 2),
    CORELIB_ENTRY("physics_particle_group_polygon", F_GroupPolygon, 1, 0),
    CORELIB_ENTRY("physics_particle_group_add_point", F_GroupAddPoint, 3, 2),
    CORELIB_ENTRY("physics_particle_group_end", F_GroupEnd, 0, 0),
    CORELIB_ENTRY("physics_particle_group_join", F_GroupJoin, 2, 2),
    CORELIB_ENTRY("physics_particle_group_delete", F_GroupDelete, 1, 1),
    CORELIB_ENTRY("physics_particle_group_count", F_GroupCount, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_data", F_GroupGetData, 3, 3),
    CORELIB_ENTRY("physics_particle_group_get_mass", F_GroupMass, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_inertia", F_GroupInertia, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_centre_x", F_GroupCentreX, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_centre_y", F_GroupCentreY, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_vel_x", F_GroupVelX, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_vel_y", F_GroupVelY, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_ang_vel", F_GroupAngVel, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_x", F_GroupX, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_y", F_GroupY, 1, 1),
    CORELIB_ENTRY("physics_particle_group_get_angle", F_GroupAngle, 1, 1),
    CORELIB_ENTRY("physics_particle_set_group_flags", F_SetGroupFlags, 2, 2),
    CORELIB_ENTRY("physics_particle_get_group_flags", F_GetGroupFlags, 1, 1),
    CORELIB_ENTRY("physics_particle_get_max_count", F_GetMaxCount, 0, 0),
    CORELIB_ENTRY("physics_particle_get_radius", F_GetRadius, 0, 0),
    CORELIB_ENTRY("physics_particle_get_density", F_GetPDensity, 0, 0),
    CORELIB_ENTRY("physics_particle_get_damping", F_GetDamping, 0, 0),
    CORELIB_ENTRY("physics_particle_get_gravity_scale", F_GetGravityScale, 0, 0),
    CORELIB_ENTRY("physics_particle_set_max_count", F_SetMaxCount, 1, 1),
    CORELIB_ENTRY("physics_particle_set_radius", F_SetRadius, 1, 1),
    CORELIB_ENTRY("physics_particle_set_density", F_SetPDensity, 1, 1),
    CORELIB_ENTRY("physics_particle_set_damping", F_SetDamping, 1, 1),
    CORELIB_ENTRY("physics_particle_set_gravity_scale", F_SetGravityScale, 1, 1),
    {"physics_raycast", F_Raycast, 5},
};

}  // namespace

void Physics_RegisterFunctions() {
  // Handlers become callable from scripts only through this loop, so a new built-in needs a table
  // entry and no other change here.
  for (const CoreLibEntry& e : kPhysicsFunctions) Function_Add(e.name, e.function, e.argumentCount, false);
}

// The names in their order (tests).
int32_t Physics_FunctionCount() { return static_cast<int32_t>(sizeof kPhysicsFunctions / sizeof kPhysicsFunctions[0]); }
// Valid for i from 0 up to Physics_FunctionCount() - 1; the caller has to keep within that range.
const char* Physics_FunctionName(int32_t i) { return kPhysicsFunctions[i].name; }
