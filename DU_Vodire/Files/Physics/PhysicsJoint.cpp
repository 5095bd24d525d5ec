// Joints and their table (see PhysicsJoint.h).
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"

namespace {

// Creates, reads, changes and removes Box2D joints for scripts, which know them by number. Each
// creator checks its arguments, wakes both bodies, fills a Box2D definition and hands it to Add,
// which makes the joint and files a record of its id, kind and spring values. The get and set
// functions cast the joint by the record's kind, so kind and Box2D class must agree. Removal takes
// the record and the joint together, gears before the joints they couple.
constexpr float kPiF = 3.1415927f;

// Holds the joints of all worlds. The records are held by pointer, so one found earlier keeps its
// address when the table grows, until its joint is removed.
std::unordered_map<int32_t, std::unique_ptr<PhysicsJoint>>& Table() {
  static std::unordered_map<int32_t, std::unique_ptr<PhysicsJoint>> table(512);
  return table;
}
// Shared by all worlds, so an id names at most one joint whichever world it is in.
int32_t g_NextJointId = 1;

// Box2D does not solve the joints of sleeping bodies, so a new joint or motor setting would show
// no effect until something else woke them.
void Wake(b2Body* a, b2Body* b) {
  a->SetAwake(true);
  b->SetAwake(true);
}

// Stops at the first value that is not finite; what is the script function's name passed on to the
// check.
bool AllFinite(std::initializer_list<float> values, const char* what) {
  for (float v : values)
    if (!physics_check::Finite(v, what)) return false;
  return true;
}

// What every creator checks before Box2D sees the definition.
bool Usable(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, const char* what) {
  // A missing world, object or body is refused without a script error, unlike the cases below.
  if (w == nullptr || a == nullptr || b == nullptr || a->body == nullptr || b->body == nullptr) return false;
  // Box2D does not allow a joint from a body to itself.
  if (a->body == b->body) {
    ZRError("%s: a joint needs the bodies of two different instances", what);
    return false;
  }
  // A joint lives in one world's lists, so both its bodies have to belong to that world.
  if (a->body->GetWorld() != w->world.get() || b->body->GetWorld() != w->world.get()) {
    ZRError("%s: both bodies must be in the current room's physics world", what);
    return false;
  }
  // Box2D cannot create joints while the world is locked, as it is during a step.
  return physics_check::Unlocked(w, what);
}

// Makes the Box2D joint and its record together and returns the new id. The frequency and damping
// ratio are only stored here; a creator that passes them must apply the spring afterwards.
int32_t Add(CPhysicsWorld* w, const b2JointDef& def, int32_t kind, float frequency = 0.0f, float dampingRatio = 0.0f) {
  auto record = std::make_unique<PhysicsJoint>();
  record->world = w;
  record->joint = w->world->CreateJoint(&def);
  record->id = g_NextJointId++;
  record->kind = kind;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  // Copied first, because the record is moved into the table on the next line.
  const int32_t id = record->id;
  Table()[id] = std::move(record);
  return id;
}

// A distance joint's spring from the frequency and damping ratio kept in its
// record: no frequency is a rigid rod of its length, as before Box2D 2.4.
void ApplyDistanceSpring(PhysicsJoint* j) {
  auto* d = static_cast<b2DistanceJoint*>(j->joint);
  if (j->frequency > 0.0f) {
    float stiffness = 0.0f, damping = 0.0f;
    // Turns frequency and ratio into Box2D's units using the bodies' masses. With an effective
    // mass of 1, 1 Hz and a ratio of 0.5, omega is 6.28, the stiffness 6.28 squared or about 39.5,
    // and the damping 2 * 0.5 * 6.28 = 6.28.
    b2LinearStiffness(stiffness, damping, j->frequency, j->dampingRatio, d->GetBodyA(), d->GetBodyB());
    d->SetStiffness(stiffness);
    d->SetDamping(damping);
    // The length limits are opened wide so that they do not stop the spring from stretching or
    // shrinking.
    d->SetMinLength(0.0f);
    d->SetMaxLength(FLT_MAX);
  } else {
    d->SetStiffness(0.0f);
    d->SetDamping(0.0f);
    d->SetMinLength(d->GetLength());
    d->SetMaxLength(d->GetLength());
  }
}

void ApplyWheelSpring(PhysicsJoint* j) {
  auto* wj = static_cast<b2WheelJoint*>(j->joint);
  float stiffness = 0.0f, damping = 0.0f;
  // With no frequency both values stay 0, and the wheel slides along its axis with no spring.
  if (j->frequency > 0.0f) b2LinearStiffness(stiffness, damping, j->frequency, j->dampingRatio, wj->GetBodyA(), wj->GetBodyB());
  wj->SetStiffness(stiffness);
  wj->SetDamping(damping);
}

void ApplyWeldSpring(PhysicsJoint* j) {
  auto* wj = static_cast<b2WeldJoint*>(j->joint);
  float stiffness = 0.0f, damping = 0.0f;
  // The angular form is used because a weld's spring gives way in rotation only. With no frequency
  // both values stay 0, which Box2D takes as a rigid weld.
  if (j->frequency > 0.0f) b2AngularStiffness(stiffness, damping, j->frequency, j->dampingRatio, wj->GetBodyA(), wj->GetBodyB());
  wj->SetStiffness(stiffness);
  wj->SetDamping(damping);
}

}  // namespace

PhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = Table().find(id);
  return it != Table().end() ? it->second.get() : nullptr;
}

// Walks the whole table, as records are keyed by id and not by joint. Null when the joint has no
// record.
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  for (auto& [id, record] : Table())
    if (record->joint == joint) return record.get();
  return nullptr;
}

int32_t PhysicsJoint_NextId() { return g_NextJointId; }

// Acts on revolute, prismatic and wheel joints; for the other kinds it does nothing and leaves the
// bodies asleep.
void PhysicsJoint_EnableMotor(PhysicsJoint* j, bool enable) {
  if (j == nullptr) return;
  b2Joint* joint = j->joint;
  switch (j->kind) {
    case kJointRevolute:
      Wake(joint->GetBodyA(), joint->GetBodyB());
      static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
      break;
    case kJointPrismatic:
      Wake(joint->GetBodyA(), joint->GetBodyB());
      static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
      break;
    case kJointWheel:
      Wake(joint->GetBodyA(), joint->GetBodyB());
      static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
      break;
    default:
      break;
  }
}

// Reads one property by number. A selector that does not fit the joint's kind gives 0, the same as
// a real value of 0, so callers cannot tell the two apart.
float PhysicsJoint_GetValue(PhysicsJoint* j, int32_t selector) {
  if (j == nullptr || j->world == nullptr) return 0.0f;
  b2Joint* joint = j->joint;
  const float scale = j->world->scale;
  // Box2D multiplies the last step's impulses by this inverse time step to report forces and
  // torques.
  const float invDt = static_cast<float>(j->world->updateSpeed);
  const int32_t k = j->kind;
  switch (selector) {
    // Anchors come from Box2D in metres; dividing by the scale gives room units, so 3 metres at a
    // scale of 0.1 read as 30.
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(invDt).x;
    case 5: return joint->GetReactionForce(invDt).y;
    case 6: return joint->GetReactionTorque(invDt);
    case 7:
      if (k == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (k == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      if (k == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
      return 0.0f;
    case 8:
      // This angle is in radians, while the limits under 19 and 20 are given in degrees.
      if (k == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (k == kJointWeld) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0.0f;
    case 9:
      if (k == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(invDt);
      if (k == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(invDt);
      return 0.0f;
    case 10:
      if (k == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (k == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (k == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / scale;
      if (k == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / scale;
      return 0.0f;
    case 12:
      if (k == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (k == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointLinearSpeed();
      return 0.0f;
    case 13: return k == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(invDt) : 0.0f;
    case 14: return k == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce() : 0.0f;
    case 15:
      // A rope is a Box2D distance joint as well but has its own kind, so it gives 0 here and its
      // length is read with 22.
      if (k == kJointDistance) return static_cast<b2DistanceJoint*>(joint)->GetLength() / scale;
      if (k == kJointPulley) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / scale;
      return 0.0f;
    case 16: return k == kJointPulley ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / scale : 0.0f;
    // Read from the record, because the Box2D joint knows only the stiffness and damping worked
    // out from these values.
    case 17: return k == kJointDistance || k == kJointWheel || k == kJointWeld ? j->dampingRatio : 0.0f;
    case 18: return k == kJointDistance || k == kJointWheel || k == kJointWeld ? j->frequency : 0.0f;
    // Box2D keeps the limits in radians: a limit of pi / 4 reads as 45.
    case 19: return k == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * 180.0f / kPiF : 0.0f;
    case 20: return k == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * 180.0f / kPiF : 0.0f;
    case 21: return k == kJointRevolute && static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return k == kJointRope ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / scale : 0.0f;
    case 23: return k == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0.0f;
    case 24: return k == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0.0f;
    default: return 0.0f;
  }
}

// Writes one property, using the numbers of PhysicsJoint_GetValue. Anchors, reactions and other
// measured values have no case here, so setting them is ignored without an error.
void PhysicsJoint_SetValue(PhysicsJoint* j, int32_t selector, float value) {
  if (j == nullptr || j->world == nullptr) return;
  if (!physics_check::Finite(value, "physics_joint_set_value")) return;
  b2Joint* joint = j->joint;
  const int32_t k = j->kind;
  switch (selector) {
    case 7:
      // Tested before Wake, so that a joint without a motor does not have its bodies woken for
      // nothing.
      if (k != kJointRevolute && k != kJointPrismatic && k != kJointWheel) return;
      Wake(joint->GetBodyA(), joint->GetBodyB());
      if (k == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
      if (k == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
      if (k == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
      return;
    case 10:
      if (k == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
      if (k == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
      return;
    case 14:
      if (k == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
      return;
    case 15:
      if (k != kJointDistance) return;
      static_cast<b2DistanceJoint*>(joint)->SetLength(value);
      ApplyDistanceSpring(j);
      return;
    case 17:
    case 18:
      // Stiffness and damping depend on the frequency, and damping on the ratio too, so after
      // either one changes the whole spring is worked out again from the record.
      if (k != kJointDistance && k != kJointWheel && k != kJointWeld) return;
      (selector == 17 ? j->dampingRatio : j->frequency) = value;
      if (k == kJointDistance) ApplyDistanceSpring(j);
      if (k == kJointWheel) ApplyWheelSpring(j);
      if (k == kJointWeld) ApplyWeldSpring(j);
      return;
    case 19:
    case 20: {
      if (k != kJointRevolute) return;
      auto* r = static_cast<b2RevoluteJoint*>(joint);
      // SetLimits takes both limits, so the one not being set is read back from the joint. The
      // value arrives in degrees: 90 becomes about 1.571 radians.
      const float lower = selector == 19 ? value * kPiF / 180.0f : r->GetLowerLimit();
      const float upper = selector == 20 ? value * kPiF / 180.0f : r->GetUpperLimit();
      // Box2D needs the lower limit not to exceed the upper one. As each call moves one limit,
      // going from 0..45 to 60..90 means setting the upper limit first; 60 as the lower limit
      // would be refused while the upper is still 45.
      if (lower > upper) {
        ZRError("physics_joint_set_value: the lower angle limit would be above the upper one");
        return;
      }
      r->SetLimits(lower, upper);
      return;
    }
    case 21:
      // Any value above 0.5 turns the limit on, so 1 enables it and 0 disables it.
      if (k == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (k == kJointRope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      return;
    case 23:
    case 24: {
      if (k != kJointFriction) return;
      // Box2D accepts no negative maximum here, and CreateFriction makes the same check.
      if (value < 0.0f) {
        ZRError("physics_joint_set_value: a friction joint's maximum force and torque cannot be negative");
        return;
      }
      auto* f = static_cast<b2FrictionJoint*>(joint);
      if (selector == 23) f->SetMaxTorque(value);
      else f->SetMaxForce(value);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------- creators

namespace physics_joints {

// Returns the new joint's id, or -1 when refused, as the other creators do.
int32_t CreateDistance(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                       bool collide) {
  const char* what = "physics_joint_distance_create";
  // Usable comes first because the lines after it use the world and both bodies without testing
  // them.
  if (!Usable(w, a, b, what) || !AllFinite({ax, ay, bx, by}, what)) return -1;
  Wake(a->body, b->body);
  b2DistanceJointDef def;
  // The anchors are world points in room units: 50 at a scale of 0.1 becomes 5 metres. Initialize
  // takes the distance between them as the joint's length.
  def.Initialize(a->body, b->body, b2Vec2(ax * w->scale, ay * w->scale), b2Vec2(bx * w->scale, by * w->scale));
  def.collideConnected = collide;
  // No spring is applied: Initialize sets the minimum and maximum length to the same value, which
  // already makes a rigid rod.
  return Add(w, def, kJointDistance);
}

// Builds a rope from a distance joint that has a maximum length but no spring, so the bodies may
// come closer and are held only when the rope is taut.
int32_t CreateRope(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                   float maxLength, bool collide) {
  const char* what = "physics_joint_rope_create";
  if (!Usable(w, a, b, what) || !AllFinite({ax, ay, bx, by, maxLength}, what)) return -1;
  Wake(a->body, b->body);
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // The anchors are set by hand because Initialize would take the length from their present
  // distance instead of from maxLength.
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * w->scale, ay * w->scale));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * w->scale, by * w->scale));
  def.maxLength = maxLength * w->scale;
  def.length = def.maxLength;
  // A minimum below the maximum is what keeps the joint from acting as a rigid rod.
  def.minLength = 0.0f;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Add(w, def, kJointRope);
}

int32_t CreateRevolute(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                       bool limit, float maxTorque, float speed, bool motor, bool collide) {
  const char* what = "physics_joint_revolute_create";
  if (!Usable(w, a, b, what) || !AllFinite({x, y, lower, upper, maxTorque, speed}, what)) return -1;
  // Checked even when limit is false, since the limits are stored anyway and selector 21 can
  // switch them on later.
  if (lower > upper) {
    ZRError("%s: the lower angle limit is above the upper one", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * w->scale, y * w->scale));
  // Limits come in degrees and Box2D wants radians: 180 becomes pi. The motor speed below is
  // passed on unchanged.
  def.lowerAngle = lower * kPiF / 180.0f;
  def.upperAngle = upper * kPiF / 180.0f;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Add(w, def, kJointRevolute);
}

int32_t CreatePrismatic(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                        float axisY, float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                        bool collide) {
  const char* what = "physics_joint_prismatic_create";
  if (!Usable(w, a, b, what) || !AllFinite({x, y, axisX, axisY, lower, upper, maxForce, speed}, what)) return -1;
  // An axis of no length gives no direction to slide along. Any other length will do, as Box2D
  // normalises it: (0, 5) acts like (0, 1).
  if (axisX == 0.0f && axisY == 0.0f) {
    ZRError("%s: the axis must not be (0, 0)", what);
    return -1;
  }
  if (lower > upper) {
    ZRError("%s: the lower translation limit is above the upper one", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2PrismaticJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * w->scale, y * w->scale), b2Vec2(axisX, axisY));
  // These limits are distances along the axis, so they are scaled to metres and not converted as
  // angles.
  def.lowerTranslation = lower * w->scale;
  def.upperTranslation = upper * w->scale;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Add(w, def, kJointPrismatic);
}

int32_t CreatePulley(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x, float g2y,
                     float l1x, float l1y, float l2x, float l2y, float ratio, bool collide) {
  const char* what = "physics_joint_pulley_create";
  if (!Usable(w, a, b, what) || !AllFinite({g1x, g1y, g2x, g2y, l1x, l1y, l2x, l2y, ratio}, what)) return -1;
  // Box2D divides by the ratio and refuses one that is not above its epsilon. The joint keeps
  // lengthA + ratio * lengthB constant, so with a ratio of 2, letting side B out by 1 takes 2 from
  // side A.
  if (!(ratio > b2_epsilon)) {
    ZRError("%s: the ratio must be above 0", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2PulleyJointDef def;
  // The ground anchors are world points, while the l1 and l2 points are local to their bodies and
  // go through GetWorldPoint, because Initialize expects world anchors.
  def.Initialize(a->body, b->body, b2Vec2(g1x * w->scale, g1y * w->scale), b2Vec2(g2x * w->scale, g2y * w->scale),
                 a->body->GetWorldPoint(b2Vec2(l1x, l1y)), b->body->GetWorldPoint(b2Vec2(l2x, l2y)), ratio);
  def.collideConnected = collide;
  return Add(w, def, kJointPulley);
}

int32_t CreateWheel(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                    bool motor, float maxTorque, float speed, float frequency, float dampingRatio, bool collide) {
  const char* what = "physics_joint_wheel_create";
  if (!Usable(w, a, b, what) || !AllFinite({x, y, axisX, axisY, maxTorque, speed, frequency, dampingRatio}, what))
    return -1;
  if (axisX == 0.0f && axisY == 0.0f) {
    ZRError("%s: the axis must not be (0, 0)", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * w->scale, y * w->scale), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  const int32_t id = Add(w, def, kJointWheel, frequency, dampingRatio);
  // The spring can be set only once the joint and its record exist, because ApplyWheelSpring reads
  // the one and changes the other. Find cannot fail here, as Add has just stored the record.
  ApplyWheelSpring(PhysicsJoint_Find(id));
  return id;
}

// Couples two existing joints. Both j1 and j2 must be non-null, as their kinds are read without a
// test.
int32_t CreateGear(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1, PhysicsJoint* j2,
                   float ratio) {
  const char* what = "physics_joint_gear_create";
  if (!Usable(w, a, b, what) || !AllFinite({ratio}, what)) return -1;
  const auto turns = [](const PhysicsJoint* j) { return j->kind == kJointRevolute || j->kind == kJointPrismatic; };
  // When neither joint fits, the call fails without a script error; when only one does, the next
  // check reports it.
  if (!turns(j1) && !turns(j2)) return -1;
  if (!turns(j1) || !turns(j2)) {
    ZRError("%s: both joints of a gear must be revolute or prismatic joints", what);
    return -1;
  }
  // Coupling a joint with itself is refused, as is one whose world differs from w.
  if (j1 == j2 || j1->world != w || j2->world != w) {
    ZRError("%s: a gear needs two different joints of the current room's world", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // The gear keeps these pointers for its whole life, which is why Remove takes a gear away before
  // either joint it couples.
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  return Add(w, def, kJointGear);
}

int32_t CreateWeld(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                   float frequency, float dampingRatio, bool collide) {
  const char* what = "physics_joint_weld_create";
  if (!Usable(w, a, b, what) || !AllFinite({x, y, referenceAngle, frequency, dampingRatio}, what)) return -1;
  Wake(a->body, b->body);
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * w->scale, y * w->scale));
  // Has to follow Initialize, which sets its own angle from the bodies' present rotations. The
  // sign is turned and degrees become radians, so 30 is stored as about -0.524, and selector 8
  // returns that stored value.
  def.referenceAngle = -referenceAngle * kPiF / 180.0f;
  def.collideConnected = collide;
  const int32_t id = Add(w, def, kJointWeld, frequency, dampingRatio);
  // Runs for a frequency of 0 too, where it sets a stiffness and damping of 0.
  ApplyWeldSpring(PhysicsJoint_Find(id));
  return id;
}

int32_t CreateFriction(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                       float maxTorque, bool collide) {
  const char* what = "physics_joint_friction_create";
  if (!Usable(w, a, b, what) || !AllFinite({x, y, maxForce, maxTorque}, what)) return -1;
  if (maxForce < 0.0f || maxTorque < 0.0f) {
    ZRError("%s: the maximum force and torque cannot be negative", what);
    return -1;
  }
  Wake(a->body, b->body);
  b2FrictionJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * w->scale, y * w->scale));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Add(w, def, kJointFriction);
}

// Removes a joint and its record. False, with nothing removed, when the id is unknown, the world
// is missing or locked, or the joint belongs to another world.
bool Remove(CPhysicsWorld* w, int32_t id) {
  auto it = Table().find(id);
  if (it == Table().end() || w == nullptr || w->world == nullptr) return false;
  if (!physics_check::Unlocked(w, "physics_joint_delete")) return false;
  // Copied out because erasing the record below frees it before the joint is destroyed.
  b2Joint* joint = it->second->joint;
  if (it->second->world != w) return false;  // a joint of another room's world stays with it
  // A gear holds the joints it couples: gears over this joint go first.
  if (it->second->kind == kJointRevolute || it->second->kind == kJointPrismatic) {
    // The ids are gathered first, since Remove erases from the table and must not do so while this
    // loop is walking it.
    std::vector<int32_t> gears;
    for (auto& [gid, rec] : Table()) {
      if (rec->kind != kJointGear || rec->world != w) continue;
      auto* g = static_cast<b2GearJoint*>(rec->joint);
      if (g->GetJoint1() == joint || g->GetJoint2() == joint) gears.push_back(gid);
    }
    // The recursion goes one level deep: a gear is neither revolute nor prismatic, so removing it
    // looks for no further gears.
    for (int32_t gid : gears) Remove(w, gid);
    it = Table().find(id);
  }
  Table().erase(it);
  w->world->DestroyJoint(joint);
  return true;
}

// Takes the list's head afresh each time round. Removing one joint may also destroy gears in the
// same list, so a saved next pointer could be left dangling. The world must not be locked, or the
// list would never empty.
void RemoveBodyJoints(CPhysicsWorld* w, b2Body* body) {
  for (;;) {
    b2JointEdge* edge = body->GetJointList();
    if (edge == nullptr) return;
    PhysicsJoint* rec = PhysicsJoint_FindByJoint(edge->joint);
    if (rec != nullptr && Remove(w, rec->id)) continue;
    // A joint without a record (none is made that way) goes by itself.
    w->world->DestroyJoint(edge->joint);
  }
}

// Empties the world's joint list from its head, for the same reason as RemoveBodyJoints and with
// the same need for an unlocked world. Records of joints in other worlds stay in the table.
void RemoveWorldJoints(CPhysicsWorld* w) {
  for (;;) {
    b2Joint* j = w->world->GetJointList();
    if (j == nullptr) return;
    PhysicsJoint* rec = PhysicsJoint_FindByJoint(j);
    if (rec != nullptr && Remove(w, rec->id)) continue;
    w->world->DestroyJoint(j);
  }
}

}  // namespace physics_joints
