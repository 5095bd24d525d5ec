// Physics objects: bodies of instances, binding fixture definitions to them,
// forces, material, mass, ray casts and overlap tests (see PhysicsObject.h).
#include "DU_Vodire/Files/Physics/PhysicsObject.h"

#include <cfloat>
#include <cmath>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {
// Both precisions are in use: binding converts an instance's angle in double and narrows it once,
// while the setters work in float throughout.
constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.1415927f;
}  // namespace

// Joints go first, because Box2D frees a body's joints along with the body and the joint records
// still point at them. The test against the world's own pointer skips a body whose Box2D world has
// been replaced or is gone.
CPhysicsObject::~CPhysicsObject() {
  if (body != nullptr && world != nullptr && world->world != nullptr && body->GetWorld() == world->world.get()) {
    if (physics_check::Unlocked(world, "physics")) {
      physics_joints::RemoveBodyJoints(world, body);
      world->DestroyBody(this);
    }
  }
  // A body left in its world (it was locked) is no longer this instance's.
  if (bodyIndex >= 0) world->UntrackBody(this);
  fixtures.clear();
}

// A tracked body answers from the world's table of earlier positions. One not tracked answers with
// where it is now, and with no body the result is the origin. All are in Box2D units.
b2Vec2 CPhysicsObject::PreviousPosition() const {
  if (bodyIndex < 0) return body != nullptr ? body->GetPosition() : b2Vec2(0, 0);
  const CPhysicsWorld::InstanceBody& e = world->instanceBodies[static_cast<size_t>(bodyIndex)];
  return b2Vec2(e.previousX, e.previousY);
}

// An id is used up even when the fixture is null or sits on another body. Such an id is simply not
// in the map, so FindFixture gives null for it, the getters give 0 and the setters do nothing.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  const int32_t id = nextFixtureId++;
  if (fixture != nullptr && fixture->GetBody() == body) fixtures[id] = fixture;
  return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
  auto it = fixtures.find(id);
  return it != fixtures.end() ? it->second : nullptr;
}

// The argument is only compared, never dereferenced, so a pointer to a fixture already destroyed
// may be passed. Null gives false.
bool CPhysicsObject::HasFixture(const b2Fixture* fixture) const {
  if (body == nullptr) return false;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
    if (f == fixture) return true;
  return false;
}

// Takes Box2D units, not room units, and keeps the angle. SetTransform may not run while the world
// is stepping, hence the lock test, and it does not wake a sleeping body, hence the call after it.
void CPhysicsObject::SetPosition(float x, float y) {
  if (body == nullptr || !physics_check::Finite(x, y, "physics position")) return;
  if (!physics_check::Unlocked(world, "physics position")) return;
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  body->SetAwake(true);
}

// Turns degrees into radians without changing the sign: 90 becomes about 1.5708. BindFixture
// negates the instance's angle, so a caller holding such an angle must negate it first.
void CPhysicsObject::SetAngle(float degrees) {
  if (body == nullptr || !physics_check::Finite(degrees, "physics rotation")) return;
  if (!physics_check::Unlocked(world, "physics rotation")) return;
  body->SetTransform(body->GetPosition(), degrees * kPiF / 180.0f);
  body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y) {
  if (body == nullptr || !physics_check::Finite(x, y, "physics velocity")) return;
  const bool moving = x != 0.0f || y != 0.0f;
  // Box2D ignores a velocity on a static body, so a non-zero one first makes the body kinematic. A
  // zero velocity leaves it static. The lock matters only here, as a type change is barred during
  // a step while a plain velocity change is not.
  if (moving && body->GetType() == b2_staticBody) {
    if (!physics_check::Unlocked(world, "physics velocity")) return;
    body->SetType(b2_kinematicBody);
  }
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(x, y));
  body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (body == nullptr || !physics_check::Finite(degreesPerSecond, "physics angular velocity")) return;
  // Unlike the linear case, a static body is not made kinematic here, so its spin request has no
  // effect.
  if (body->GetType() != b2_staticBody) body->SetAngularVelocity(degreesPerSecond * kPiF / 180.0f);
  body->SetAwake(true);
}

// Point and force are both in world coordinates. A force only adds to the body's total for the
// coming step, so no lock test is needed; an impulse, by contrast, changes the velocity at once.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!physics_check::Finite(px, py, "physics_apply_force") || !physics_check::Finite(fx, fy, "physics_apply_force"))
    return;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!physics_check::Finite(px, py, "physics_apply_impulse") || !physics_check::Finite(ix, iy, "physics_apply_impulse"))
    return;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  // The point is rotated and moved, but the force is only rotated. For a body at (10, 0) turned by
  // 90 degrees, the local point (1, 0) becomes (10, 1) and the force (5, 0) becomes (0, 5).
  // ApplyForce then checks that the results are finite.
  ApplyForce(body->GetWorldPoint(b2Vec2(px, py)).x, body->GetWorldPoint(b2Vec2(px, py)).y,
             body->GetWorldVector(b2Vec2(fx, fy)).x, body->GetWorldVector(b2Vec2(fx, fy)).y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  const b2Vec2 p = body->GetWorldPoint(b2Vec2(px, py));
  const b2Vec2 v = body->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(p.x, p.y, v.x, v.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body == nullptr || body->GetType() != b2_dynamicBody || !physics_check::Finite(torque, "physics_apply_torque"))
    return;
  body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body == nullptr || body->GetType() != b2_dynamicBody ||
      !physics_check::Finite(impulse, "physics_apply_angular_impulse"))
    return;
  body->ApplyAngularImpulse(impulse, true);
}

float CPhysicsObject::GetDensity(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  return f != nullptr ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFriction(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  return f != nullptr ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetRestitution(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t id, float density) {
  b2Fixture* f = FindFixture(id);
  if (f == nullptr) return;
  if (!std::isfinite(density) || density < 0.0f) {
    ZRError("physics_set_density: the density must be a finite number of 0 or more");
    return;
  }
  if (!physics_check::Unlocked(world, "physics_set_density")) return;
  f->SetDensity(density);
  // Box2D does not recompute the mass when a fixture's density changes. This call does so from all
  // the fixtures, and thereby also replaces whatever SetMassData had set.
  body->ResetMassData();
}
void CPhysicsObject::SetFriction(int32_t id, float friction) {
  // Box2D mixes friction into a contact when the contact is made, so pairs already touching keep
  // their old value. The mass does not depend on it, so nothing is reset.
  if (b2Fixture* f = FindFixture(id)) f->SetFriction(friction);
}
void CPhysicsObject::SetRestitution(int32_t id, float restitution) {
  if (b2Fixture* f = FindFixture(id)) f->SetRestitution(restitution);
}

bool CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
  if (body == nullptr || !physics_check::MassData(mass, cx, cy, inertia)) return false;
  if (!physics_check::Unlocked(world, "physics_mass_properties")) return false;
  b2MassData m;
  m.mass = mass;
  m.center.Set(cx, cy);
  // Box2D takes the inertia about the body's origin, not its centre of mass, so it must exceed
  // mass times the squared distance of the centre. With mass 2 and centre (3, 0), that means more
  // than 18.
  m.I = inertia;
  body->SetMassData(&m);
  return true;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  b2Fixture* f = FindFixture(id);
  if (f == nullptr || body == nullptr) return false;
  if (!physics_check::Unlocked(world, "physics_remove_fixture")) return false;
  // The world's contact records must let go of the fixture before it is freed, and the id leaves
  // the map afterwards so it cannot lead to freed memory. The body stays even when its last
  // fixture goes; the next bind may then change its type.
  world->RemoveFixtureContacts(f);
  body->DestroyFixture(f);
  fixtures.erase(id);
  return true;
}

PhysicsRayHit CPhysicsObject::RayCast(float x1, float y1, float x2, float y2, float maxFraction, float scale) const {
  PhysicsRayHit hit;
  if (body == nullptr) return hit;
  b2RayCastInput in;
  in.p1.Set(x1 * scale, y1 * scale);
  in.p2.Set(x2 * scale, y2 * scale);
  in.maxFraction = maxFraction;
  // Tested after scaling, so a coordinate that overflows in the multiplication is caught too. The
  // result is then a plain miss.
  if (!std::isfinite(in.p1.x) || !std::isfinite(in.p1.y) || !std::isfinite(in.p2.x) || !std::isfinite(in.p2.y) ||
      !std::isfinite(maxFraction))
    return hit;
  double best = DBL_MAX;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const int32_t children = f->GetShape()->GetChildCount();
    // A chain shape has one child per edge, so each child is cast against and the smallest
    // fraction wins. The fraction is a share of the way from the first point to the second, so it
    // needs no scaling back: a surface at x 25 on a ray from 0 to 100 gives 0.25.
    for (int32_t c = 0; c < children; ++c) {
      b2RayCastOutput out;
      if (!f->GetShape()->RayCast(&out, in, body->GetTransform(), c)) continue;
      if (out.fraction < best) {
        best = out.fraction;
        hit.hit = true;
        hit.normalX = out.normal.x;
        hit.normalY = out.normal.y;
        hit.fraction = out.fraction;
      }
    }
  }
  return hit;
}

// ---------------------------------------------------------------- binding

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* d, CInstance* inst, float ox, float oy, int32_t mode) {
  // This and the following refusals come before a category is assigned or a body made, so a -1
  // from them leaves the world's bodies as they were.
  if (d->kind == PhysicsShapeKind::None || d->shape == nullptr) {
    ZRError("No fixture shape data present for %s\n", inst->ObjectName());
    return -1;
  }
  if (!d->FinishShape(inst)) return -1;
  // Written as a negated comparison so that NaN fails it as well as a negative radius; the finite
  // test catches infinity.
  if (d->shape->GetType() == b2Shape::e_circle && !(d->shape->m_radius >= 0.0f && std::isfinite(d->shape->m_radius))) {
    ZRError("physics_fixture_bind: the circle's radius must be a finite number of 0 or more");
    return -1;
  }
  if (!std::isfinite(d->def.density) || d->def.density < 0.0f) {
    ZRError("physics_fixture_bind: the density must be a finite number of 0 or more");
    return -1;
  }
  if (!physics_check::Finite(inst->m_x, inst->m_y, "physics_fixture_bind") ||
      !physics_check::Finite(ox, oy, "physics_fixture_bind"))
    return -1;
  if (!physics_check::Unlocked(this, "physics_fixture_bind")) return -1;
  const int32_t slot = AssignCollisionCategory(inst->m_objectIndex);
  d->categoryBits = slot >= 0 ? categories[slot].bits : 0;
  d->maskBits = slot >= 0 ? categories[slot].mask : 0;
  // Density decides first: 0.5 gives a dynamic body even if the kinematic flag is set. At density
  // 0 the flag chooses between kinematic and static.
  const b2BodyType type = d->def.density > 0.0f ? b2_dynamicBody : (d->kinematic != 0 ? b2_kinematicBody : b2_staticBody);
  d->def.shape = d->shape.get();
  d->def.userData.pointer = static_cast<uintptr_t>(physics_filter::Pack(d->categoryBits, d->maskBits));
  const bool offset = ox != 0.0f || oy != 0.0f;
  if (inst->m_physics == nullptr) {
    const float a = static_cast<float>(-static_cast<double>(inst->m_angle) * kPi / 180.0);
    b2BodyDef bd;
    bd.type = type;
    bd.angle = a;
    bd.linearDamping = d->linearDamping;
    bd.angularDamping = d->angularDamping;
    bd.allowSleep = true;
    bd.awake = d->awake != 0;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    bd.gravityScale = 1.0f;
    float rx = 0.0f, ry = 0.0f;
    if (offset) {
      // The offset is turned with the body. At an instance angle of 90, a is about -1.5708 and the
      // offset (10, 0) becomes (0, -10).
      rx = ox * std::cos(a) - oy * std::sin(a);
      ry = ox * std::sin(a) + oy * std::cos(a);
    }
    // Mode 1 moves the body and leaves the shape at the body's origin: an instance at (100, 50)
    // with the turned offset (0, -10) and scale 0.1 puts the body at (10, 6). The unturned offset
    // is stored further down. Mode 0 keeps the body on the instance and shifts the shape instead.
    if (mode == 1)
      bd.position.Set((inst->m_x - rx) * scale, (inst->m_y - ry) * scale);
    else
      bd.position.Set(inst->m_x * scale, inst->m_y * scale);
    b2Body* body = world->CreateBody(&bd);
    b2Fixture* fixture;
    if (mode == 0 && offset) {
      d->Translate(rx * scale, ry * scale);
      fixture = body->CreateFixture(&d->def);
      // CreateFixture copies the shape, so shifting back leaves the new fixture alone and restores
      // the definition for another bind.
      d->Translate(-rx * scale, -ry * scale);
    } else {
      fixture = body->CreateFixture(&d->def);
    }
    auto* p = new CPhysicsObject();
    p->body = body;
    p->world = this;
    if (mode == 1) {
      p->offsetX = ox;
      p->offsetY = oy;
    }
    p->categorySlot = slot;
    inst->m_physics = p;
    TrackBody(p, inst);
    const int32_t id = p->AddFixture(fixture);
    // Masks widened by this category reach the bodies bound before.
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
      auto* other = reinterpret_cast<CInstance*>(b->GetUserData().pointer);
      if (other == nullptr || other->m_physics == nullptr || other->m_physics->categorySlot < 0) continue;
      const PhysicsCategory& c = categories[other->m_physics->categorySlot];
      for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        // Fixtures that already carry the right bits are skipped. The new body is in this walk
        // too, since its instance was linked above.
        if (physics_filter::Category(f) != c.bits || physics_filter::Mask(f) != c.mask) physics_filter::Set(f, c.bits, c.mask);
      }
    }
    return id;
  }
  CPhysicsObject* p = inst->m_physics;
  if (p->body == nullptr) return -1;
  // Later binds ignore the mode and the definition's damping and awake settings, which apply only
  // when the body is made. The type is chosen again only for a body that has lost all its
  // fixtures.
  if (p->body->GetFixtureList() == nullptr) p->body->SetType(type);
  b2Fixture* fixture;
  if (offset) {
    const float a = static_cast<float>(-static_cast<double>(inst->m_angle) * kPi / 180.0);
    const float rx = ox * std::cos(a) - oy * std::sin(a);
    const float ry = ox * std::sin(a) + oy * std::cos(a);
    d->Translate(rx * scale, ry * scale);
    fixture = p->body->CreateFixture(&d->def);
    d->Translate(-rx * scale, -ry * scale);
  } else {
    fixture = p->body->CreateFixture(&d->def);
  }
  return p->AddFixture(fixture);
}

bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) {
  if (a == nullptr || b == nullptr || a->m_physics == nullptr || b->m_physics == nullptr) return false;
  const b2Body* ba = a->m_physics->body;
  const b2Body* bb = b->m_physics->body;
  if (ba == nullptr || bb == nullptr || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
  // The first instance's shapes are tested as if its body stood at x, y with this angle, in Box2D
  // units and radians; the body itself does not move. The second is tested where it is.
  const b2Transform xf(b2Vec2(x, y), b2Rot(angle));
  for (const b2Fixture* fa = ba->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
    for (const b2Fixture* fb = bb->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xf, bb->GetTransform())) return true;
  return false;
}

CInstance* Physics_FindInstance(int32_t id, CInstance* self, CInstance* other) {
  // An id of 100000 or more names one instance; other ids, apart from -1 and -2, are object
  // indexes and give the first live entry in that object's list.
  if (id == -1) return self;
  if (id == -2) return other;
  if (id >= 100000) return Instance_Find(id);
  const CObject* o = ObjectTable_Find(id);
  if (o == nullptr) return nullptr;
  for (const auto* node = o->instances.head; node != nullptr; node = node->next)
    if (node->instance != nullptr) return node->instance;
  return nullptr;
}

// ---------------------------------------------------------------- objects' own physics

namespace {

// The fixture of a physics object's instance, from the object's shape. Apart
// from the hook, whose every instance of a room without physics leaves at the
// first test and should not pay for this frame.
__attribute__((noinline)) void CreateObjectFixture(CInstance* inst, CPhysicsWorld* w) {
  const CObject* o = inst->m_object;
  if (o == nullptr || !o->usesPhysics || !Sprite_Exists(inst->m_spriteIndex)) return;
  const float s = w->scale;
  const std::vector<float>& v = o->physicsVertices;
  // The list holds x, y pairs, so 6 floats make 3 points and an odd last value is dropped.
  const size_t count = v.size() / 2;
  if (count == 0) {
    g_MainConsole->Output("Physics data with no vertices found, ignoring\n");
    return;
  }
  CPhysicsFixture f;
  f.id = 0;
  float ox = 0.0f, oy = 0.0f;
  if (o->collisionShape == 0) {
    if (count < 2) {
      ZRError("Corrupt shape data for %s\n", o->name.c_str());
      return;
    }
    if (std::fabs(inst->m_xscale - inst->m_yscale) >= 0.0001f) {
      ZRError("Image scale for physics object using circle collision should not vary across axes: %s\n",
              o->name.c_str());
      return;
    }
    // The radius sits in the second pair, which is why two are required. It is scaled here, while
    // the offset stays in room units because BindFixture scales it. With scale 0.1, image scale 2
    // and values 16, 16, 8, 0, the radius is 1.6 and the offset (-32, -32), which mode 1
    // subtracts, putting the body 32 further along both axes at angle 0.
    f.SetCircleShape(s * v[2] * inst->m_xscale);
    ox = -v[0] * inst->m_xscale;
    oy = -v[1] * inst->m_xscale;
  } else {
    f.SetPolygonShape();
    // Mirroring on one axis flips the winding, so the points are then read backwards: three points
    // go 2, 1, 0. Mirroring on both axes is a half turn and keeps the order.
    const bool reverse = inst->m_xscale * inst->m_yscale < 0.0f;
    std::vector<b2Vec2> pts;
    for (size_t k = 0; k < count; ++k) {
      const size_t i = reverse ? count - 1 - k : k;
      pts.emplace_back(s * v[2 * i] * inst->m_xscale, s * v[2 * i + 1] * inst->m_yscale);
    }
    // Objects' shapes come from the data file: more than 8 points cannot be a
    // Box2D polygon, and is refused with the polygon rule's message at bind.
    f.points = pts;
  }
  f.linearDamping = o->linearDamping;
  f.angularDamping = o->angularDamping;
  f.def.isSensor = o->isSensor;
  // Keeps the low 16 bits, so a group of -1 stays -1 through the mask and the cast.
  f.def.filter.groupIndex = static_cast<int16_t>(o->physicsGroup & 0xFFFF);
  f.def.density = o->density;
  f.def.restitution = o->restitution;
  f.def.friction = o->friction;
  f.awake = o->awake ? 1 : 0;
  if (o->kinematic) f.kinematic = 1;
  // The definition is a local and dies on return, which is fine because the bound fixture holds
  // its own copy of the shape. The returned id is not needed.
  w->BindFixture(&f, inst, ox, oy, 1);
}

}  // namespace

void Physics_CreateInstanceFixture(CInstance* inst, CRoom* room) {
  if (inst == nullptr || room == nullptr || room->m_physics == nullptr) return;
  CreateObjectFixture(inst, room->m_physics);
}
