// The motion phase in a room with a physics world: the instances' side of the
// world's update. Paths advance first (a body that is not dynamic follows its
// instance), the world steps the simulation, the bodies' positions and angles
// are written back to their instances, and the contacts the step left on the
// world's contact stack run the collision events of their pairs.
#include <bit>
#include <cmath>

#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kOtherEndOfPathEvent = 8;
// How many bodies (contacts) ahead the walks fetch what they read.
constexpr size_t kAhead = 8;

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

void AdvancePaths(CPhysicsWorld* w) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  for (CInstance* i = room->m_active.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (i->m_pathState != nullptr && Instance_IsLive(i)) {
      const bool ended = Path_AdvanceInstance(i);
      if (ended) Instance_PerformEvent(i, i, kEventOther, kOtherEndOfPathEvent);
      CPhysicsObject* p = i->m_physics;
      if (p != nullptr && p->body != nullptr && p->body->GetType() != b2_dynamicBody)
        p->SetPosition(i->m_x * w->scale, i->m_y * w->scale);
    }
    i = next;
  }
}

// The stepped bodies' places and angles onto their instances.
void WriteBack(CPhysicsWorld* w) {
  const std::vector<CPhysicsWorld::StepBody>& bodies = w->stepBodies;
  const size_t count = bodies.size();
  const float scale = w->scale;
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      const CInstance* ahead = bodies[k + kAhead].instance;
      // The lines this walk reads and writes: the flags and skeleton, the
      // position and angle, and the links of the box queues a moved instance
      // joins (the first and the last byte of them: they straddle two lines).
      __builtin_prefetch(&ahead->m_skeleton);
      __builtin_prefetch(&ahead->m_x, 1);
      const char* lists = reinterpret_cast<const char*>(ahead->m_collisionLists);
      __builtin_prefetch(lists, 1);
      __builtin_prefetch(lists + sizeof ahead->m_collisionLists - 1, 1);
      __builtin_prefetch(bodies[k + kAhead].body);
    }
    const CPhysicsWorld::StepBody& r = bodies[k];
    const b2Body* b = r.body;
    CInstance* inst = r.instance;
    const float a = b->GetAngle();
    float ox = r.offsetX, oy = r.offsetY;
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(a), sn = std::sin(a);
      const float rx = ox * c - oy * sn;
      oy = ox * sn + oy * c;
      ox = rx;
    }
    const float x = b->GetPosition().x / scale + ox;
    const float y = b->GetPosition().y / scale + oy;
    const double degrees = -static_cast<double>(a) * 180.0 / kPi;
    // A body that did not move (at rest, asleep or static) under an instance
    // still where it was put: nothing to write, and the box stays as it is, as
    // when an instance is placed where it already is. Compared bit for bit, so
    // that a -0 or a NaN is written as before.
    if (!std::isnan(degrees) && inst->m_skeleton == nullptr && SameBits(x, inst->m_x) && SameBits(y, inst->m_y) &&
        SameBits(static_cast<float>(degrees), inst->m_angle))
      continue;
    inst->m_x = x;
    inst->m_y = y;
    // Setting the angle marks the box dirty and queues the instance; only a NaN
    // angle, which it refuses, leaves that to be done here.
    inst->SetImageAngle(degrees);
    if (std::isnan(degrees)) {
      inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
      Collision_MarkDirty(inst);
    }
  }
}

// Pops the step's contacts, running both collision events of each pair with the
// contact current (the contact built-ins read it).
void DispatchContacts(CPhysicsWorld* w) {
  PhysicsContactStack& contacts = w->contacts;
  CollisionEventDispatcher dispatch;
  while (PhysicsContact* e = contacts.Pop()) {
    if (contacts.count >= static_cast<int32_t>(kAhead)) {
      // The instances of a contact a few pops ahead (the stack's own memory
      // is read, never a freed instance's).
      const PhysicsContact& ahead = contacts.entries[contacts.count - static_cast<int32_t>(kAhead)];
      if (ahead.instanceA != nullptr) __builtin_prefetch(&ahead.instanceA->m_instanceFlags);
      if (ahead.instanceB != nullptr) __builtin_prefetch(&ahead.instanceB->m_instanceFlags);
    }
    if (e->fixtureA == nullptr || e->fixtureB == nullptr) continue;
    // The bodies' instances as pushed: a body keeps its instance for life, and
    // a fixture that went since has been cleared above.
    CInstance* a = e->instanceA;
    CInstance* b = e->instanceB;
    if (a == nullptr || b == nullptr) continue;
    w->currentContact = e;
    constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY;
    // A pair whose two events would run nothing (no handlers, or handlers
    // without code) is passed over as a whole.
    if (!a->HasFlag(kGone) && !b->HasFlag(kGone) && !dispatch.PairRunsNothing(a->m_objectIndex, b->m_objectIndex)) {
      dispatch.Perform(a, b);
      // The first event may have destroyed what the second needs.
      if (e->fixtureA != nullptr && e->fixtureB != nullptr) dispatch.Perform(b, a);
    }
    w->currentContact = nullptr;
  }
}

}  // namespace

void Motion_PhysicsUpdate(CPhysicsWorld* w, int32_t gameSpeed, bool pathsPresent) {
  // The whole update, paths, write-back and collision events included, is the
  // world's phase (also when it does nothing).
  ProfileScope profile(kProfilePhase, kPhasePhysicsWorldUpdate);
  if (gameSpeed <= 0) return;
  if (pathsPresent) AdvancePaths(w);
  if (w->paused != 0) return;
  w->Step(gameSpeed);
  WriteBack(w);
  DispatchContacts(w);
}

void Motion_PhysicsStepCurrentRoom(bool pathsPresent) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr) return;
  Motion_PhysicsUpdate(w, static_cast<int32_t>(g_GameClock.GetFPS()), pathsPresent);
}
