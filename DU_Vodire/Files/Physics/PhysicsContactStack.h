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

// An entry: one pair of touching fixtures during one update. The first manifold's
// transforms live in the entry and the rest (a pair reported by several
// simulation steps of one update) in a block of the stack's, so that a world of
// thousands of pairs keeps its stack in the nearer caches.
//
// The first manifold itself is copied only where the world could change it
// before the update's collision events have read it. Box2D updates the contact
// of two dynamic bodies, neither of them a bullet, only at the start of a step
// (the impacts solved after a step's main solve update only contacts with a
// static, kinematic or bullet body): for such a contact the entry keeps the
// contact, whose manifold stays the one reported until the next step or until
// the contact is destroyed, and the stack copies it before either (Settle).
// The bodies' transforms are copied at once: the impacts move dynamic bodies.
struct PhysicsContact {
  int32_t manifoldCount = 0;
  int32_t more = -1;              // the stack's block of manifolds 1 to 7, or -1
  b2Fixture* fixtureA = nullptr;  // null once the fixture is removed
  b2Fixture* fixtureB = nullptr;
  CInstance* instanceA = nullptr;  // the instances of the two bodies when pushed
  CInstance* instanceB = nullptr;
  const b2Contact* contact = nullptr;  // holds the first manifold; null once copied (the stack's firsts)
  b2Transform transformA, transformB;  // the first manifold's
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
  // the index, built at that moment from the entries so far (those that may be
  // reported again, see Index). Emptied when the stack is popped.
  struct PairSlot {
    int32_t entry;
    uint32_t tag;
  };
  PairSlot* pairIndex = nullptr;
  int32_t pairSlots = 0;  // a power of two, at least twice the capacity
  bool indexed = false;   // the index holds every pair of this update that may be reported again
  // The slots filled since the index was last emptied (at most one an entry:
  // half the slots), so that emptying it clears those alone.
  int32_t* filledAt = nullptr;
  int32_t filledCount = 0;
  PhysicsMoreManifolds* more = nullptr;  // blocks used by this update's entries
  int32_t moreCount = 0, moreCapacity = 0;
  // The first manifolds copied, by entry (one for each entry of the capacity;
  // only those of entries without a contact are written).
  b2Manifold* firsts = nullptr;
  // Entries of this update that still read their first manifold from the world's contact.
  int32_t unsettled = 0;

  PhysicsContactStack();
  ~PhysicsContactStack();
  PhysicsContactStack(const PhysicsContactStack&) = delete;
  PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

  // The listener's pushes: a contact the step's solve reported (its manifold may
  // stay in the contact), and one reported by touching a sensor (copied).
  void Push(b2Contact* contact) { Push(contact, true); }
  void PushCopied(b2Contact* contact) { Push(contact, false); }
  // Copies every first manifold still held by a contact: before the world
  // steps again or destroys a contact.
  void Settle() {
    if (unsettled > 0) SettleAll();
  }
  // The world updated a contact (it began, ended or is about to be solved): a
  // pair already on the stack may be reported again from now on.
  void NoteContactUpdated() {
    if (!indexed && count > 0 && count == pushed) Index(false);
  }
  // The top entry (it stays readable until the next push), or null: an empty
  // stack ends the update's entries (a fixture removed or a contact destroyed
  // from then on no longer concerns them).
  PhysicsContact* Pop() {
    if (count <= 0) {
      unsettled = 0;  // the update's events are over: no entry is read again
      return nullptr;
    }
    // Popping starts the collision events: the update's pushes are over, and
    // the next update's pairs are new ones.
    if (indexed) Unindex();
    return &entries[--count];
  }
  // Forgets a fixture that is going away.
  void RemoveFixture(const b2Fixture* fixture);
  // Manifold m (0 to the entry's count - 1) of an entry, and its world form
  // (the entry's fixtures must be present).
  const b2Manifold& Manifold(const PhysicsContact& e, int32_t m) const {
    if (m > 0) return more[e.more].manifolds[m - 1].manifold;
    return e.contact != nullptr ? *const_cast<b2Contact*>(e.contact)->GetManifold() : firsts[&e - entries];
  }
  PhysicsWorldManifold WorldManifold(const PhysicsContact& e, int32_t m) const;

 private:
  PairSlot* Slot(const b2Fixture* a, const b2Fixture* b, uint64_t hash);
  void Fill(PairSlot* slot, PairSlot value) {
    if (slot->entry < 0) filledAt[filledCount++] = static_cast<int32_t>(slot - pairIndex);
    *slot = value;
  }
  // Sizes the index for the capacity and, while indexed, refills it.
  void Reindex();
  // Starts indexing this update's pushes. All but the entries still reading a
  // contact of two dynamic bodies, when the world updated a contact: such a
  // pair is reported once a step, and the stack settles its entries before the
  // next; all when a chain's later edge comes, and when the index grows.
  void Index(bool all);
  void Push(b2Contact* contact, bool mayKeep);
  void PushIndexed(b2Contact* contact, bool mayKeep);
  void Append(b2Contact* contact, b2Fixture* fa, b2Fixture* fb, bool mayKeep);
  void SettleAll();
  void Unindex();
  void Grow();
};
