// The room's physics world: contacts, the 32-bit contact filter, collision
// categories, the simulation step of the update that replaces motion, and the
// world's life with its room (see PhysicsWorld_Class.h).
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsDebugRender.h"
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

constexpr int32_t kContactGrowth = 10;

CInstance* InstanceOf(const b2Body* body) {
  return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
CInstance* InstanceOf(const b2Fixture* fixture) { return fixture != nullptr ? InstanceOf(fixture->GetBody()) : nullptr; }

}  // namespace

// ---------------------------------------------------------------- filter

void physics_filter::Set(b2Fixture* fixture, uint32_t category, uint32_t mask) {
  fixture->GetUserData().pointer = static_cast<uintptr_t>(Pack(category, mask));
  fixture->Refilter();
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const b2Filter& fa = a->GetFilterData();
  const b2Filter& fb = b->GetFilterData();
  if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
  return (physics_filter::Category(a) & physics_filter::Mask(b)) != 0 &&
         (physics_filter::Category(b) & physics_filter::Mask(a)) != 0;
}

// ---------------------------------------------------------------- contact stack

PhysicsContactStack::PhysicsContactStack() {
  entries = new PhysicsContact[kContactGrowth];
  firsts = new b2Manifold[kContactGrowth];
  capacity = kContactGrowth;
  Reindex();
}

PhysicsContactStack::~PhysicsContactStack() {
  delete[] entries;
  delete[] firsts;
  delete[] pairIndex;
  delete[] filledAt;
  delete[] more;
}

namespace {

uint64_t PairHash(const b2Fixture* a, const b2Fixture* b) {
  const auto x = reinterpret_cast<uintptr_t>(a < b ? a : b);
  const auto y = reinterpret_cast<uintptr_t>(a < b ? b : a);
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0x632BE59BD9B4E019ull;
  return h ^ (h >> 29);
}

}  // namespace

// The slot of a fixture pair in either order (its hash given): its entry's, or a
// free slot.
PhysicsContactStack::PairSlot* PhysicsContactStack::Slot(const b2Fixture* a, const b2Fixture* b, uint64_t h) {
  const auto tag = static_cast<uint32_t>(h >> 32);
  const auto mask = static_cast<uint64_t>(pairSlots - 1);
  for (uint64_t i = h & mask;; i = (i + 1) & mask) {
    PairSlot& slot = pairIndex[i];
    if (slot.entry < 0) return &slot;
    if (slot.tag != tag) continue;
    const PhysicsContact& e = entries[slot.entry];
    if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) return &slot;
  }
}

void PhysicsContactStack::Reindex() {
  int32_t slots = 16;
  while (slots < capacity * 2) slots *= 2;
  if (slots != pairSlots) {
    delete[] pairIndex;
    delete[] filledAt;
    pairIndex = new PairSlot[static_cast<size_t>(slots)];
    filledAt = new int32_t[static_cast<size_t>(slots / 2)];
    pairSlots = slots;
    std::fill(pairIndex, pairIndex + pairSlots, PairSlot{-1, 0});
  } else if (indexed) {
    std::fill(pairIndex, pairIndex + pairSlots, PairSlot{-1, 0});
  }
  filledCount = 0;
  // Not indexed, the index is empty.
  if (indexed) Index(true);
}

void PhysicsContactStack::Index(bool all) {
  indexed = true;
  for (int32_t i = 0; i < count; ++i) {
    if (!all && entries[i].contact != nullptr) continue;
    const uint64_t h = PairHash(entries[i].fixtureA, entries[i].fixtureB);
    Fill(Slot(entries[i].fixtureA, entries[i].fixtureB, h), PairSlot{i, static_cast<uint32_t>(h >> 32)});
  }
}

// Grown by half again (not by a fixed step), so that a world of thousands of
// touching pairs reaches its size in a few copies.
[[gnu::noinline, gnu::cold]] void PhysicsContactStack::Grow() {
  const int32_t grown = capacity + std::max(kContactGrowth, capacity / 2);
  auto* block = new PhysicsContact[static_cast<size_t>(grown)];
  std::memcpy(static_cast<void*>(block), entries, sizeof(PhysicsContact) * static_cast<size_t>(count));
  delete[] entries;
  entries = block;
  auto* copied = new b2Manifold[static_cast<size_t>(grown)];
  std::memcpy(static_cast<void*>(copied), firsts, sizeof(b2Manifold) * static_cast<size_t>(count));
  delete[] firsts;
  firsts = copied;
  capacity = grown;
  Reindex();
}

// A new entry on top of the stack (in line in the pushes: it is the whole of most).
[[gnu::always_inline]] inline void PhysicsContactStack::Append(b2Contact* contact, b2Fixture* fa, b2Fixture* fb,
                                                               bool mayKeep) {
  if (count == capacity) Grow();
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  // The lines of the entry a few pushes on, fetched for writing.
  constexpr int32_t kAhead = 4;
  if (count + kAhead < capacity) {
    const char* ahead = reinterpret_cast<const char*>(&entries[count + kAhead]);
    for (size_t at = 0; at < sizeof(PhysicsContact); at += 64) __builtin_prefetch(ahead + at, 1);
    __builtin_prefetch(ahead + sizeof(PhysicsContact) - 1, 1);
  }
  PhysicsContact& e = entries[count];
  e.manifoldCount = 1;
  e.more = -1;
  e.fixtureA = fa;
  e.fixtureB = fb;
  e.instanceA = reinterpret_cast<CInstance*>(ba->GetUserData().pointer);
  e.instanceB = reinterpret_cast<CInstance*>(bb->GetUserData().pointer);
  e.transformA = ba->GetTransform();
  e.transformB = bb->GetTransform();
  if (mayKeep && ba->GetType() == b2_dynamicBody && bb->GetType() == b2_dynamicBody && !ba->IsBullet() &&
      !bb->IsBullet()) {
    e.contact = contact;
    ++unsettled;
  } else {
    e.contact = nullptr;
    firsts[count] = *contact->GetManifold();
  }
  pushed = ++count;
}

void PhysicsContactStack::SettleAll() {
  for (int32_t i = 0; i < pushed; ++i) {
    PhysicsContact& e = entries[i];
    if (e.contact == nullptr) continue;
    firsts[i] = *const_cast<b2Contact*>(e.contact)->GetManifold();
    e.contact = nullptr;
  }
  unsettled = 0;
}

void PhysicsContactStack::Push(b2Contact* contact, bool mayKeep) {
  // The first push of an update: the last update's entries are done.
  if (count == 0) moreCount = pushed = unsettled = 0;
  // Straight onto the stack, unless the pair's entry may be on it already (a
  // chain's second or later edge, or an indexed update).
  if (!indexed && contact->GetChildIndexA() == 0 && contact->GetChildIndexB() == 0) [[likely]] {
    Append(contact, contact->GetFixtureA(), contact->GetFixtureB(), mayKeep);
    return;
  }
  PushIndexed(contact, mayKeep);
}

void PhysicsContactStack::PushIndexed(b2Contact* contact, bool mayKeep) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  if (!indexed) Index(true);
  const uint64_t h = PairHash(fa, fb);
  PairSlot* slot = Slot(fa, fb, h);
  if (slot->entry >= 0) {
    PhysicsContact& e = entries[slot->entry];
    if (e.manifoldCount >= kPhysicsMaxManifolds) {
      g_MainConsole->Output("WARNING: Too many manifolds in collision\n");
      return;
    }
    if (e.more < 0) {
      if (moreCount == moreCapacity) {
        const int32_t grown = moreCapacity + std::max(kContactGrowth, moreCapacity / 2);
        auto* block = new PhysicsMoreManifolds[static_cast<size_t>(grown)];
        if (moreCount > 0)
          std::memcpy(static_cast<void*>(block), more, sizeof(PhysicsMoreManifolds) * static_cast<size_t>(moreCount));
        delete[] more;
        more = block;
        moreCapacity = grown;
      }
      e.more = moreCount++;
    }
    PhysicsReportedManifold& r = more[e.more].manifolds[e.manifoldCount - 1];
    r.manifold = *contact->GetManifold();
    r.transformA = fa->GetBody()->GetTransform();
    r.transformB = fb->GetBody()->GetTransform();
    ++e.manifoldCount;
    return;
  }
  const bool grows = count == capacity;
  Append(contact, fa, fb, mayKeep);
  if (grows) slot = Slot(fa, fb, h);  // the index was rebuilt larger
  Fill(slot, PairSlot{count - 1, static_cast<uint32_t>(h >> 32)});
}

PhysicsWorldManifold PhysicsContactStack::WorldManifold(const PhysicsContact& e, int32_t m) const {
  const b2Transform& ta = m == 0 ? e.transformA : more[e.more].manifolds[m - 1].transformA;
  const b2Transform& tb = m == 0 ? e.transformB : more[e.more].manifolds[m - 1].transformB;
  b2WorldManifold wm;
  wm.Initialize(&Manifold(e, m), ta, e.fixtureA->GetShape()->m_radius, tb, e.fixtureB->GetShape()->m_radius);
  return PhysicsWorldManifold{wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};
}

void PhysicsContactStack::Unindex() {
  for (int32_t k = 0; k < filledCount; ++k) pairIndex[filledAt[k]] = PairSlot{-1, 0};
  filledCount = 0;
  indexed = false;
}

void PhysicsContactStack::RemoveFixture(const b2Fixture* fixture) {
  // Popped entries too: the entry whose events are running is one of them, and
  // its second event must not run with a fixture the first one removed.
  for (int32_t i = 0; i < pushed; ++i) {
    if (entries[i].fixtureA == fixture) entries[i].fixtureA = nullptr;
    if (entries[i].fixtureB == fixture) entries[i].fixtureB = nullptr;
  }
}

// ---------------------------------------------------------------- listener

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  m_world->contacts.NoteContactUpdated();
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->contacts.PushCopied(contact);
}

// Between steps a touching contact ends only as it is destroyed (a body or
// fixture destroyed, a body disabled or given another type), and every contact
// that still holds an entry's manifold touches: the manifolds are copied while
// the contact is still there.
void CRunnerContactListener::EndContact(b2Contact*) {
  m_world->contacts.NoteContactUpdated();
  if (!m_world->world->IsLocked()) m_world->contacts.Settle();
}

void CRunnerContactListener::PreSolve(b2Contact*, const b2Manifold*) { m_world->contacts.NoteContactUpdated(); }

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->contacts.Push(contact); }

// ---------------------------------------------------------------- the world

CPhysicsWorld::CPhysicsWorld(float scale_, int32_t updateSpeed_) : updateSpeed(updateSpeed_), scale(scale_) {
  world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
  Init();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : updateSpeed(other.updateSpeed), iterations(other.iterations), scale(other.scale) {
  world = std::make_unique<b2World>(other.world->GetGravity());
  Init();
}

void CPhysicsWorld::Init() {
  paused = 0;
  currentContact = nullptr;
  particleGroups.clear();
  listener = std::make_unique<CRunnerContactListener>(this);
  world->SetContactListener(listener.get());
  world->SetContactFilter(&filter);
  for (PhysicsCategory& c : categories) c = PhysicsCategory{};
  debugRender = std::make_unique<CPhysicsDebugRender>(this);
  world->SetDebugDraw(debugRender.get());
  particles = std::make_unique<fluid::ParticleSystem>(world.get());
}

CPhysicsWorld::~CPhysicsWorld() {
  // Rooms destroy their world through Physics_DestroyWorld, which lets go of
  // the instances' bodies first; what remains here is the world's own state.
  for (fluid::ParticleGroup*& g : particleGroups) g = nullptr;
  particles.reset();
  if (world != nullptr) {
    world->SetContactListener(nullptr);
    world->SetDebugDraw(nullptr);
    physics_joints::RemoveWorldJoints(this);
    world.reset();
  }
}

void CPhysicsWorld::SetGravity(float x, float y) {
  world->SetGravity(b2Vec2(x, y));
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

std::unordered_set<uint64_t>& Physics_CollisionPairs() {
  static std::unordered_set<uint64_t> pairs;
  return pairs;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t k) {
  const auto& pairs = Physics_CollisionPairs();
  std::vector<int32_t> partners;
  partners.reserve(pairs.size());
  for (uint64_t key : pairs) {
    const auto hi = static_cast<int32_t>(key >> 32);
    const auto lo = static_cast<int32_t>(key & 0xFFFFFFFFu);
    int32_t partner = -2;
    if (lo == k) partner = hi;  // both sides K: the second
    else if (hi == k) partner = lo;
    if (partner == -2 || partner == -1) continue;
    partners.push_back(partner);
  }
  if (partners.empty()) return -1;
  // The owner: climb while the parent takes part in as many pairs.
  int32_t owner = k;
  for (;;) {
    const CObject* o = ObjectTable_Find(owner);
    if (o == nullptr || o->parentIndex < 0 || ObjectTable_Find(o->parentIndex) == nullptr) break;
    const int32_t parent = o->parentIndex;
    size_t n = 0;
    for (uint64_t key : pairs) {
      const auto hi = static_cast<int32_t>(key >> 32);
      const auto lo = static_cast<int32_t>(key & 0xFFFFFFFFu);
      if ((hi == parent && lo != -1) || (lo == parent && hi != -1)) ++n;
    }
    if (n != partners.size()) break;
    owner = parent;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < 32 && slot < 0; ++i)
    if (categories[i].objectIndex == owner) slot = i;
  if (slot < 0) {
    for (int32_t i = 0; i < 32 && slot < 0; ++i) {
      if (categories[i].objectIndex != -1) continue;
      slot = i;
      categories[i] = PhysicsCategory{owner, 1u << i, 0};
    }
  }
  if (slot < 0) {
    ZRError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_GetName(owner));
    return -1;
  }
  for (int32_t p : partners) {
    for (PhysicsCategory& s : categories) {
      if (s.objectIndex != p) continue;
      categories[slot].mask |= s.bits;
      s.mask |= categories[slot].bits;
    }
  }
  return slot;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* physics) {
  if (physics == nullptr || physics->body == nullptr) return;
  if (!physics_check::Unlocked(this, "DestroyBody")) return;
  for (b2Fixture* f = physics->body->GetFixtureList(); f != nullptr; f = f->GetNext()) RemoveFixtureContacts(f);
  UntrackBody(physics);
  world->DestroyBody(physics->body);
  physics->body = nullptr;
}

void CPhysicsWorld::TrackBody(CPhysicsObject* physics, CInstance* instance) {
  const b2Vec2 at = physics->body->GetPosition();
  physics->bodyIndex = static_cast<int32_t>(instanceBodies.size());
  instanceBodies.push_back(InstanceBody{physics->body, instance, physics->offsetX, physics->offsetY, at.x, at.y});
}

void CPhysicsWorld::UntrackBody(CPhysicsObject* physics) {
  if (physics->bodyIndex < 0) return;
  InstanceBody& e = instanceBodies[static_cast<size_t>(physics->bodyIndex)];
  e.body = nullptr;
  e.instance = nullptr;
  ++instanceBodyHoles;
  physics->bodyIndex = -1;
}

void CPhysicsWorld::Step(int32_t gameSpeed) {
  stepBodies.clear();
  if (gameSpeed <= 0) return;
  // The walk before the step reads the world's own array of its instances'
  // bodies, each body's position and each instance's flags (never the body
  // list or the physics objects); it fetches what it reads a few bodies ahead
  // of the one it is at.
  constexpr size_t kAhead = 8;
  if (instanceBodyHoles > 0) {
    size_t kept = 0;
    for (const InstanceBody& e : instanceBodies) {
      if (e.body == nullptr) continue;
      e.instance->m_physics->bodyIndex = static_cast<int32_t>(kept);
      instanceBodies[kept++] = e;
    }
    instanceBodies.resize(kept);
    instanceBodyHoles = 0;
  }
  // Newest first, as the world lists its bodies.
  for (size_t k = instanceBodies.size(); k-- > 0;) {
    if (k >= kAhead) {
      const InstanceBody& ahead = instanceBodies[k - kAhead];
      if (ahead.body != nullptr) {
        __builtin_prefetch(ahead.body);
        __builtin_prefetch(&ahead.instance->m_instanceFlags);
      }
    }
    InstanceBody& e = instanceBodies[k];
    if (e.body == nullptr) continue;
    if (e.instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
      // Its own body goes (and no other): the bodies entered before it stay.
      Physics_FreeInstanceObject(e.instance);
      continue;
    }
    const b2Vec2& at = e.body->GetPosition();
    e.previousX = at.x;
    e.previousY = at.y;
    stepBodies.push_back(StepBody{e.body, e.instance, e.offsetX, e.offsetY});
  }
  const float s = static_cast<float>(updateSpeed);
  float n = s / static_cast<float>(gameSpeed);
  bool stepped = false;
  while (n > 0.0f) {
    stepped = true;
    const float dt = n > 1.0f ? 1.0f / s : n * (1.0f / s);
    contacts.Settle();  // a later step of the update: the contacts are about to be updated
    world->Step(dt, iterations, iterations);
    if (particles != nullptr && particles->Count() > 0) particles->Step(dt, world->GetGravity());
    n -= 1.0f;
  }
  // A step that clears forces at its end (Box2D's default) has left none.
  if (!stepped || !world->GetAutoClearForces()) world->ClearForces();
}

// ---------------------------------------------------------------- contact reads

namespace {

bool Involves(const PhysicsContact* c, const CInstance* instance) {
  return c != nullptr && c->fixtureA != nullptr && c->fixtureB != nullptr &&
         (InstanceOf(c->fixtureA) == instance || InstanceOf(c->fixtureB) == instance);
}

// The manifold that holds point n and the point's index within it.
bool FindPoint(const PhysicsContactStack& stack, const PhysicsContact* c, int32_t n, int32_t* manifold,
               int32_t* point) {
  if (n < 0) return false;
  for (int32_t m = 0; m < c->manifoldCount; ++m) {
    const int32_t k = stack.Manifold(*c, m).pointCount;
    if (n < k) {
      *manifold = m;
      *point = n;
      return true;
    }
    n -= k;
  }
  return false;
}

}  // namespace

int32_t CPhysicsWorld::GetContactCount(const CInstance* instance) const {
  if (!Involves(currentContact, instance)) return 0;
  int32_t total = 0;
  for (int32_t m = 0; m < currentContact->manifoldCount; ++m) total += contacts.Manifold(*currentContact, m).pointCount;
  return total;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, k = 0;
  if (!Involves(currentContact, instance) || !FindPoint(contacts, currentContact, n, &m, &k)) return false;
  const PhysicsWorldManifold w = contacts.WorldManifold(*currentContact, m);
  *x = (k == 0 ? w.point0X : w.point1X) / scale;
  *y = (k == 0 ? w.point0Y : w.point1Y) / scale;
  return true;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, k = 0;
  if (!Involves(currentContact, instance) || !FindPoint(contacts, currentContact, n, &m, &k)) return false;
  const PhysicsWorldManifold w = contacts.WorldManifold(*currentContact, m);
  const bool flip = InstanceOf(currentContact->fixtureB) == instance;
  *x = flip ? -w.normalX : w.normalX;
  *y = flip ? -w.normalY : w.normalY;
  return true;
}

// ---------------------------------------------------------------- rooms and instances

CPhysicsWorld* Physics_CurrentWorld() {
  CRoom* room = World_CurrentRoom();
  return room != nullptr ? room->m_physics : nullptr;
}

CPhysicsWorld* Physics_CreateRoomWorld(float scale, int32_t gravityX, int32_t gravityY) {
  const float speed = g_GameData.HasHeader() && g_GameData.Header().hasGameSpeed ? g_GameData.Header().gameSpeed : 60.0f;
  auto* w = new CPhysicsWorld(scale, static_cast<int32_t>(speed));
  w->SetGravity(static_cast<float>(gravityX), static_cast<float>(gravityY));
  return w;
}

void Physics_DestroyWorld(CPhysicsWorld* w, CRoom* owner) {
  if (w == nullptr) return;
  if (owner != nullptr && w->world != nullptr) {
    // Every instance of the room, active or deactivated, whose body lives in
    // this world loses it before the world goes.
    for (RoomInstanceList* list : {&owner->m_active, &owner->m_deactivated}) {
      for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext) {
        if (i->m_physics != nullptr && i->m_physics->body != nullptr &&
            i->m_physics->body->GetWorld() == w->world.get())
          Physics_FreeInstanceObject(i);
      }
    }
  }
  delete w;
}

void Physics_FreeInstanceObject(CInstance* instance) {
  if (instance == nullptr || instance->m_physics == nullptr) return;
  CPhysicsObject* p = instance->m_physics;
  instance->m_physics = nullptr;
  delete p;
}

// ---------------------------------------------------------------- errors

namespace {
char g_PhysicsErrorContext[256] = "";
}

void Physics_InitErrorHandler() { g_PhysicsErrorContext[0] = '\0'; }

void Physics_ErrorHandler(bool condition, const wchar_t* message) {
  if (condition) return;
  ZRError("%ls %s", message != nullptr ? message : L"", g_PhysicsErrorContext);
}
