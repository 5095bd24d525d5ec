// An instance's physics representation: one Box2D body in the room's world,
// the instance's origin relative to the body, the body's previous position and
// the per-object ids of the fixtures added to it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>

struct CInstance;
struct CPhysicsWorld;

struct PhysicsRayHit {
  bool hit = false;
  float normalX = 0, normalY = 0;
  float fraction = 0;
};

struct CPhysicsObject {
  b2Body* body = nullptr;
  CPhysicsWorld* world = nullptr;  // the world that holds the body
  float offsetX = 0, offsetY = 0;  // room units
  int32_t bodyIndex = -1;          // the body's entry in its world's instance bodies, or -1
  int32_t categorySlot = -1;
  int32_t nextFixtureId = 0;
  std::unordered_map<int32_t, b2Fixture*> fixtures;

  // Destroys the body's joints and the body in its world; the caller frees the
  // object.
  ~CPhysicsObject();

  int32_t AddFixture(b2Fixture* fixture);
  b2Fixture* FindFixture(int32_t id) const;
  bool HasFixture(const b2Fixture* fixture) const;

  // Where the body was before the world's last step, metres.
  b2Vec2 PreviousPosition() const;

  void SetPosition(float x, float y);
  void SetAngle(float degrees);
  void SetRotation(float degrees) { SetAngle(degrees); }
  void SetLinearVelocity(float x, float y);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  void ApplyLocalForce(float px, float py, float fx, float fy);
  void ApplyLocalImpulse(float px, float py, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  float GetDensity(int32_t id) const;
  float GetFriction(int32_t id) const;
  float GetRestitution(int32_t id) const;
  void SetDensity(int32_t id, float density);
  void SetFriction(int32_t id, float friction);
  void SetRestitution(int32_t id, float restitution);
  // False (after a script error) when the mass data cannot be taken.
  bool SetMassData(float mass, float cx, float cy, float inertia);
  bool RemoveFixture(int32_t id);
  PhysicsRayHit RayCast(float x1, float y1, float x2, float y2, float maxFraction, float scale) const;

  void DrawDebug(float inverseScale) const;
  void DrawShapes(float inverseScale) const;
  void DrawJoints(float inverseScale) const;
};

// -1 self, -2 other, 100000 and up an instance id, else the first instance of an object.
CInstance* Physics_FindInstance(int32_t id, CInstance* self, CInstance* other);
