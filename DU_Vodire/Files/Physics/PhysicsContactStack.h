// The contacts of one physics update: the listener pushes them while the world
// steps, the update pops them after the step and turns each into the two
// collision events of its instances. A fixture pair reported several times in
// one update keeps one entry whose manifolds merge (up to 8).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

constexpr int32_t kPhysicsMaxManifolds = 8;

// A manifold in world terms, metres.
struct PhysicsWorldManifold {
  float normalX, normalY;
  float point0X, point0Y;
  float point1X, point1Y;
};

struct PhysicsContact {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;  // null once the fixture is removed
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kPhysicsMaxManifolds];
  PhysicsWorldManifold worldManifolds[kPhysicsMaxManifolds];
};

struct PhysicsContactStack {
  PhysicsContact* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // The entry of each fixture pair pushed in this update: open addressing over
  // entry indices (-1 free), so that a push finds its pair's entry without
  // walking the stack. Emptied when the stack is popped empty.
  int32_t* pairIndex = nullptr;
  int32_t pairSlots = 0;  // a power of two, at least twice the capacity
  bool indexed = false;   // the index holds pairs of this update

  PhysicsContactStack();
  ~PhysicsContactStack();
  PhysicsContactStack(const PhysicsContactStack&) = delete;
  PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

  void Push(b2Contact* contact);
  // The top entry (it stays readable until the next push), or null.
  PhysicsContact* Pop();
  // Forgets a fixture that is going away.
  void RemoveFixture(const b2Fixture* fixture);

 private:
  int32_t* Slot(const b2Fixture* a, const b2Fixture* b);
  void Reindex();
};
