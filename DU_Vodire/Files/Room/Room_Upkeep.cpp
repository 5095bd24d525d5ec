// Room upkeep each step: the activation list applied to the room's active and
// deactivated lists, and destroyed instances taken out of the room once the
// step is over.
#include <vector>

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/Instance.h"

std::vector<CInstance*>& World_MutableActivationList();

namespace {
int32_t g_LastRemoved = 0;
}  // namespace

void CRoom::ApplyActivation() {
  std::vector<CInstance*>& list = World_MutableActivationList();
  for (CInstance* i : list) {
    if (i->HasFlag(INSTANCE_FLAG_DESTROYED)) continue;
    const bool inDeactivated = i->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST);
    const bool wantDeactivated = i->HasFlag(INSTANCE_FLAG_DEACTIVATED);
    if (inDeactivated == wantDeactivated) continue;
    if (inDeactivated && !World_ListContains(m_deactivated, i)) continue;  // an instance of another room
    World_ListRemove(inDeactivated ? m_deactivated : m_active, i);
    World_ListAppend(wantDeactivated ? m_deactivated : m_active, i);
    i->SetFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST, wantDeactivated);
  }
  list.clear();
}

void CRoom::RemoveDestroyedInstances(bool lookAhead) {
  g_LastRemoved = 0;
  // Deferred destructions of managed instances take place once every player has
  // confirmed a frame after the one they were asked for in; looking ahead (as the
  // room ends) every one asked for up to the current frame takes place now.
  const int64_t reference = lookAhead ? Rollback_GetFrame() + 1 : Rollback_GetConfirmedFrame();
  // The same walk counts the destroyed active instances and notes the first of
  // them (the removal below starts there and stops after the last); a deferred
  // destruction finished on the way runs events, which may destroy others, and
  // then they are counted again once it is over.
  int32_t destroyedActive = 0;
  CInstance* firstActive = nullptr;
  bool finished = false;
  // Most instances are neither: one test of both flags passes them over.
  for (CInstance* i = m_active.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    const uint32_t flags = i->m_instanceFlags;
    if ((flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY)) != 0) {
      if ((flags & INSTANCE_FLAG_DESTROYED) != 0) {
        if (destroyedActive++ == 0) firstActive = i;
      } else if (!Run_FrameHookActive() || i->m_rollbackDestroyFrame < reference) {
        Instance_FinishDeferredDestroy(i);
        finished = true;
      }
    }
    i = next;
  }
  if (finished) {
    destroyedActive = 0;
    firstActive = nullptr;
    for (CInstance* i = m_active.m_first; i != nullptr; i = i->m_roomNext)
      if (i->HasFlag(INSTANCE_FLAG_DESTROYED) && destroyedActive++ == 0) firstActive = i;
  }
  int32_t destroyedDeactivated = 0;
  for (CInstance* i = m_deactivated.m_first; i != nullptr; i = i->m_roomNext)
    if (i->HasFlag(INSTANCE_FLAG_DESTROYED)) ++destroyedDeactivated;
  // Removing many instances one by one from the spatial index costs more than
  // building it again.
  const bool rebuild = destroyedActive + destroyedDeactivated > 250;
  if (rebuild) Collision_DiscardTrees();
  // Nothing below runs events: the instances counted are all there is to take.
  struct Removal {
    RoomInstanceList* list;
    CInstance* first;
    int32_t count;
  };
  for (const Removal& r : {Removal{&m_active, firstActive, destroyedActive},
                           Removal{&m_deactivated, m_deactivated.m_first, destroyedDeactivated}}) {
    int32_t left = r.count;
    for (CInstance* i = r.first; i != nullptr && left > 0;) {
      CInstance* next = i->m_roomNext;
      if (i->HasFlag(INSTANCE_FLAG_DESTROYED)) {
        Layer_RemoveInstance(this, i);
        World_ListRemove(*r.list, i);
        World_ReleaseInstance(i);
        ++g_LastRemoved;
        --left;
      }
      i = next;
    }
  }
  if (rebuild) Collision_RebuildTrees(false);
}

void World_RemoveDestroyedInstances(bool lookAhead) {
  if (CRoom* room = World_CurrentRoom()) room->RemoveDestroyedInstances(lookAhead);
}

int32_t World_LastRemovedCount() { return g_LastRemoved; }
