// Joints that scripts make between two bodies, kept in a global table under a
// script id (never reused in a run). Box2D 2.4 takes a spring's stiffness and
// damping where scripts give a frequency and a damping ratio: the record keeps
// the two as set and turns them into Box2D's terms for the bodies at hand. It
// has no rope joint either: a rope is a distance joint with no spring whose
// length may shrink to nothing and grow to the rope's length.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

struct CPhysicsWorld;
struct CPhysicsObject;

enum PhysicsJointKind : int32_t {
  kJointRevolute = 1,
  kJointPrismatic = 2,
  kJointDistance = 3,
  kJointPulley = 4,
  kJointGear = 6,
  kJointWheel = 7,
  kJointWeld = 8,
  kJointFriction = 9,
  kJointRope = 10,
};

struct PhysicsJoint {
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  float frequency = 0.0f;
  float dampingRatio = 0.0f;
};

PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
void PhysicsJoint_EnableMotor(PhysicsJoint* joint, bool enable);
float PhysicsJoint_GetValue(PhysicsJoint* joint, int32_t selector);
void PhysicsJoint_SetValue(PhysicsJoint* joint, int32_t selector, float value);
// The id the next joint gets (tests).
int32_t PhysicsJoint_NextId();

// The creators: each wakes both bodies and returns the new joint's id, or -1
// (after a script error) when Box2D would refuse the joint. Anchors and lengths
// are in room units.
namespace physics_joints {
int32_t CreateDistance(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                       bool collide);
int32_t CreateRope(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                   float maxLength, bool collide);
int32_t CreateRevolute(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                       bool limit, float maxTorque, float speed, bool motor, bool collide);
int32_t CreatePrismatic(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                        float axisY, float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                        bool collide);
int32_t CreatePulley(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x, float g2y,
                     float l1x, float l1y, float l2x, float l2y, float ratio, bool collide);
int32_t CreateWheel(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                    bool motor, float maxTorque, float speed, float frequency, float dampingRatio, bool collide);
int32_t CreateGear(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1, PhysicsJoint* j2,
                   float ratio);
int32_t CreateWeld(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                   float frequency, float dampingRatio, bool collide);
int32_t CreateFriction(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                       float maxTorque, bool collide);
// Removes the record and destroys its joint; false when no record has the id.
bool Remove(CPhysicsWorld* w, int32_t id);
// Every joint of a body (before the body goes) or of a world.
void RemoveBodyJoints(CPhysicsWorld* w, b2Body* body);
void RemoveWorldJoints(CPhysicsWorld* w);
}  // namespace physics_joints
