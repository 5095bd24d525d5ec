// Physics: a room's two-dimensional rigid-body world. The room owns one
// CPhysicsWorld (a Box2D world plus our particle system); instances get bodies
// and fixtures in it (PhysicsObject.h) from fixture definitions
// (PhysicsFixture_Class.h), scripts tie bodies with joints (PhysicsJoint.h), and
// in such a room the world's update replaces ordinary motion and the collision
// pass. The update is the instances' (Motion_PhysicsUpdate, Motion.h): it
// advances paths, has the world step the simulation (Step), writes positions
// and angles back to the instances and turns the contacts the step left on the
// world's contact stack into collision events, after the step and never inside
// it.
//
// Units: room units times the world's scale are metres; scripts speak degrees,
// the simulation radians, and an instance's image_angle is the negated body angle.
//
// Debian's Box2D aborts the process on a failed internal check, so every call
// that could fail one is validated first (Physics_Validate.h) and a bad call is
// a script error instead.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/Physics/PhysicsContactStack.h"
#include "libs/particles/FluidParticles.h"

struct CInstance;
struct CRoom;
struct CPhysicsObject;
struct CPhysicsWorld;
class CPhysicsDebugRender;

// Collision filtering with 32 category bits: Box2D's own filter has 16. A
// fixture's category and mask bits live in its user data (category in the low
// word, mask in the high word); the group index stays in Box2D's filter.
namespace physics_filter {
inline uint64_t Pack(uint32_t category, uint32_t mask) { return (static_cast<uint64_t>(mask) << 32) | category; }
inline uint32_t Category(const b2Fixture* f) { return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer); }
inline uint32_t Mask(const b2Fixture* f) {
  return static_cast<uint32_t>(static_cast<uint64_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer) >> 32);
}
void Set(b2Fixture* fixture, uint32_t category, uint32_t mask);
}  // namespace physics_filter

class CRunnerContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsWorld* m_world;
};

struct PhysicsCategory {
  int32_t objectIndex = -1;  // -1: free
  uint32_t bits = 0;
  uint32_t mask = 0;
};

// The particle group being built by the begin / shape / end built-ins.
struct PhysicsPendingGroup {
  uint32_t flags = 0, groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  fluid::Colour colour;
  float strength = 1.0f;
  std::unique_ptr<b2Shape> shape;
  std::vector<b2Vec2> points;  // a polygon's points, up to 8
  bool polygon = false;
  intptr_t userData = 0;
};

struct CPhysicsWorld {
  CPhysicsWorld(float scale, int32_t updateSpeed);
  // The copy a live room takes of its template's world: settings and gravity only.
  explicit CPhysicsWorld(const CPhysicsWorld& other);
  ~CPhysicsWorld();
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void Init();
  void SetGravity(float x, float y);
  int32_t AssignCollisionCategory(int32_t objectIndex);
  // The simulation of an update at the game's speed: frees the bodies of
  // destroyed instances, enters the others in stepBodies, steps the world (and
  // its particles) and pushes the step's contacts. The caller (the update)
  // calls it only unpaused; a game speed of 0 or less steps nothing.
  void Step(int32_t gameSpeed);
  void DestroyBody(CPhysicsObject* physics);

  int32_t GetContactCount(const CInstance* instance) const;
  bool GetContactPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
  bool GetContactNormal(const CInstance* instance, int32_t n, float* x, float* y) const;
  void RemoveFixtureContacts(const b2Fixture* fixture) { contacts.RemoveFixture(fixture); }

  // The world's bodies and joints may change only between steps.
  bool Locked() const { return world->IsLocked(); }

  // Fixtures (PhysicsObject.cpp).
  int32_t BindFixture(struct CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, int32_t mode);
  bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);

  // Debug drawing (PhysicsDebugRender.cpp).
  void DrawDebug(uint32_t scriptFlags);

  // Particles (PhysicsParticles.cpp).
  void BeginParticleGroup(uint32_t typeFlags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                          float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
  void SetParticleGroupBox(float halfWidth, float halfHeight);
  void SetParticleGroupCircle(float radius);
  void SetParticleGroupPolygon();
  void AddParticleGroupPoint(float x, float y);
  int32_t EndParticleGroup();
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  void DeleteParticlesInCircle(float x, float y, float radius);
  bool DeleteParticlesInPolygon(const b2Vec2* points, int32_t count);
  void DeleteParticleGroup(int32_t group);
  void JoinParticleGroups(int32_t a, int32_t b);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetParticleCategoryFlags(int32_t category, uint32_t flags);
  fluid::ParticleGroup* Group(int32_t index) const;
  void SetParticleGroupFlags(int32_t group, uint32_t flags);
  void WriteParticleData(class IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image);
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xscale, float yscale,
                        float angle, int32_t colour, float alpha);

  PhysicsContactStack contacts;
  const PhysicsContact* currentContact = nullptr;
  // The bodies of the world's instances in the order they were made (the world
  // lists its bodies newest first), with what the update's walks need of each,
  // so that the walks read neither the body list nor the instances' physics
  // objects. A destroyed body leaves a hole (a null body), closed up at the next
  // update.
  struct InstanceBody {
    b2Body* body;
    CInstance* instance;
    float offsetX, offsetY;      // room units
    float previousX, previousY;  // metres: the body before the last step
  };
  std::vector<InstanceBody> instanceBodies;
  int32_t instanceBodyHoles = 0;
  // Enters a new body of an instance, and takes a body that goes out.
  void TrackBody(CPhysicsObject* physics, CInstance* instance);
  void UntrackBody(CPhysicsObject* physics);
  // The bodies of the update's instances, newest first as the walk before the
  // step found them (a step adds and removes none), for the walk after it.
  struct StepBody {
    b2Body* body;
    CInstance* instance;
    float offsetX, offsetY;
  };
  std::vector<StepBody> stepBodies;
  std::unique_ptr<b2World> world;
  PhysicsPendingGroup pendingGroup;
  std::vector<fluid::ParticleGroup*> particleGroups;
  std::unique_ptr<fluid::ParticleSystem> particles;
  std::unique_ptr<CPhysicsDebugRender> debugRender;
  std::unique_ptr<CRunnerContactListener> listener;
  CRunnerContactFilter filter;
  int32_t updateSpeed = 0;
  int32_t iterations = 10;
  float scale = 0.1f;
  uint8_t paused = 0;
  PhysicsCategory categories[32];
};

// The room's world when there is a current room with one.
CPhysicsWorld* Physics_CurrentWorld();

// Room and instance life (called by the rooms and instances subsystems).
// Makes the world of a live room from its settings (scale, gravity) with the
// game data's speed as update speed.
CPhysicsWorld* Physics_CreateRoomWorld(float scale, int32_t gravityX, int32_t gravityY);
void Physics_DestroyWorld(CPhysicsWorld* world, CRoom* owner);
// CInstance::CreatePhysicsFixture: the instance's body from its object's physics data.
void Physics_CreateInstanceFixture(CInstance* instance, CRoom* room);
// Destroys and frees the instance's physics object (its joints and body go).
void Physics_FreeInstanceObject(CInstance* instance);
// The pairs of objects with a collision handler between them (the larger
// index in the high word), which collision categories are assigned from; the
// object lists fill it as they are built (ObjectLists_CollisionPairs).
std::unordered_set<uint64_t>& Physics_CollisionPairs();

// The error raised in place of a failed check inside Box2D.
void Physics_InitErrorHandler();
void Physics_ErrorHandler(bool condition, const wchar_t* message);
