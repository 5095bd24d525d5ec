// The contacts of one physics update: the listener pushes them while the world
// steps, the update pops them after the step and turns each into the two
// collision events of its instances. A fixture pair reported several times in
// one update keeps one entry whose manifolds merge (up to 8).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

constexpr int32_t kPhysicsMaxManifolds = 8;

struct CInstance;

// A manifold in world terms, metres.
struct PhysicsWorldManifold {
  float normalX, normalY;
  float point0X, point0Y;
  float point1X, point1Y;
};

// A manifold as the contact held it when reported, with the two bodies'
// transforms of that moment: its world form is computed from them (and the
// shapes' radii) only when a script reads it, which few collision events do.
struct PhysicsReportedManifold {
  b2Manifold manifold;
  b2Transform transformA, transformB;
};

// An entry: one pair of touching fixtures during one update. The first manifold
// lives in the entry and the rest (a pair reported by several simulation steps
// of one update) in a block of the stack's, so that a world of thousands of
// pairs keeps its stack in the nearer caches.
struct PhysicsContact {
  int32_t manifoldCount = 0;
  int32_t more = -1;              // the stack's block of manifolds 1 to 7, or -1
  b2Fixture* fixtureA = nullptr;  // null once the fixture is removed
  b2Fixture* fixtureB = nullptr;
  CInstance* instanceA = nullptr;  // the instances of the two bodies when pushed
  CInstance* instanceB = nullptr;
  PhysicsReportedManifold first;
};

// Manifolds 1 to 7 of an entry.
struct PhysicsMoreManifolds {
  PhysicsReportedManifold manifolds[kPhysicsMaxManifolds - 1];
};

struct PhysicsContactStack {
  PhysicsContact* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t pushed = 0;  // entries pushed in this update, popped ones included
  // The entry of each fixture pair pushed in this update: open addressing over
  // {entry index (-1 free), a tag of the pair's hash}, so that a push finds its
  // pair's entry without walking the stack or reading other pairs' entries.
  //
  // Most updates need no index at all: the world reports each contact it solves
  // once per solve, after it has updated the contact (PreSolve), and a contact is
  // updated again before it can be reported again (a later step of the update,
  // or an impact solved after the step's main solve). So pushes go straight onto
  // the stack until a contact is updated, begins or ends after the first push, or
  // a pair of a chain's second or later edge comes (one fixture pair, several
  // contacts); from then on, to the end of the update, every push goes through
  // the index, built at that moment from the entries so far. Emptied when the
  // stack is popped.
  struct PairSlot {
    int32_t entry;
    uint32_t tag;
  };
  PairSlot* pairIndex = nullptr;
  int32_t pairSlots = 0;  // a power of two, at least twice the capacity
  bool indexed = false;   // the index holds every pair of this update
  PhysicsMoreManifolds* more = nullptr;  // blocks used by this update's entries
  int32_t moreCount = 0, moreCapacity = 0;

  PhysicsContactStack();
  ~PhysicsContactStack();
  PhysicsContactStack(const PhysicsContactStack&) = delete;
  PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

  void Push(b2Contact* contact);
  // The world updated a contact (it began, ended or is about to be solved): a
  // pair already on the stack may be reported again from now on.
  void NoteContactUpdated() {
    if (!indexed && count > 0 && count == pushed) Index();
  }
  // The top entry (it stays readable until the next push), or null.
  PhysicsContact* Pop();
  // Forgets a fixture that is going away.
  void RemoveFixture(const b2Fixture* fixture);
  // Manifold m (0 to the entry's count - 1) of an entry, and its world form
  // (the entry's fixtures must be present).
  const PhysicsReportedManifold& Reported(const PhysicsContact& e, int32_t m) const {
    return m == 0 ? e.first : more[e.more].manifolds[m - 1];
  }
  const b2Manifold& Manifold(const PhysicsContact& e, int32_t m) const { return Reported(e, m).manifold; }
  PhysicsWorldManifold WorldManifold(const PhysicsContact& e, int32_t m) const;

 private:
  PairSlot* Slot(const b2Fixture* a, const b2Fixture* b, uint64_t hash);
  // Sizes the index for the capacity and, while indexed, refills it.
  void Reindex();
  // Starts indexing this update's pushes.
  void Index();
  void Append(b2Contact* contact, b2Fixture* fa, b2Fixture* fb);
};
