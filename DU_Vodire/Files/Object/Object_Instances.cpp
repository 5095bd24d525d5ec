// Instances: the id table, creation, change, destruction and activation, and
// the deferred lists that keep a walk over the room's lists undisturbed.
#include <algorithm>
#include <cstring>
#include <memory>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_WorldWalk.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

uint64_t& g_EventPass = g_InstanceEventPass;

// ---------------------------------------------------------------- room lists

void World_ListAppend(RoomInstanceList& list, CInstance* i) {
  i->m_roomPrev = list.m_last;
  i->m_roomNext = nullptr;
  if (list.m_last != nullptr)
    list.m_last->m_roomNext = i;
  else
    list.m_first = i;
  list.m_last = i;
  ++list.m_count;
}

void World_ListRemove(RoomInstanceList& list, CInstance* i) {
  if (i->m_roomPrev != nullptr)
    i->m_roomPrev->m_roomNext = i->m_roomNext;
  else if (list.m_first == i)
    list.m_first = i->m_roomNext;
  else
    return;  // not on this list
  if (i->m_roomNext != nullptr)
    i->m_roomNext->m_roomPrev = i->m_roomPrev;
  else
    list.m_last = i->m_roomPrev;
  i->m_roomNext = i->m_roomPrev = nullptr;
  --list.m_count;
}

bool World_ListContains(const RoomInstanceList& list, const CInstance* instance) {
  for (const CInstance* i = list.m_first; i != nullptr; i = i->m_roomNext)
    if (i == instance) return true;
  return false;
}

// ---------------------------------------------------------------- ids and lookups

// The room table's counter (the game data header's last instance id at load)
// gives the ids; it never goes below the first instance id.
int32_t World_NextInstanceId() {
  if (Room_LastInstanceId() < INSTANCE_FIRST_ID) Room_SetLastInstanceId(INSTANCE_FIRST_ID);
  return Room_NextInstanceId();
}



CInstance* World_MakeInstance(float x, float y, int32_t id, int32_t objectIndex) {
  auto* i = new CInstance(x, y, id, objectIndex, true);
  GC_AddGlobalObject(i);
  g_InstanceIds.Insert(id, i);
  if (id > Room_LastInstanceId()) Room_SetLastInstanceId(id);
  Collision_AddInstance(i);
  return i;
}

void World_ReleaseInstance(CInstance* i) {
  if (CObject* o = ObjectTable_Find(i->m_objectIndex); o != nullptr && i->m_object != nullptr) o->RemoveInstance(i);
  if (i->m_previousObject != nullptr) {
    if (CObject* p = ObjectTable_Find(i->m_previousObject->index)) p->RemoveInstance(i);
  }
  i->m_object = nullptr;
  i->m_previousObject = nullptr;
  g_InstanceIds.Erase(i->m_id, i);
  if (i->HasFlag(INSTANCE_FLAG_PENDING_OBJECT_UPDATE))
    g_ChangedObjectList.erase(std::remove(g_ChangedObjectList.begin(), g_ChangedObjectList.end(), i), g_ChangedObjectList.end());
  g_ActivationList.erase(std::remove(g_ActivationList.begin(), g_ActivationList.end(), i), g_ActivationList.end());
  PendingLayerMoves& moves = g_PendingLayerMoves;
  int32_t kept = 0;
  for (int32_t k = 0; k < moves.count; ++k) {
    if (moves.items[k] == i) continue;
    moves.items[kept] = moves.items[k];
    moves.items[kept]->m_layerMoveSlot = kept;
    ++kept;
  }
  moves.count = kept;
  i->SetFlag(INSTANCE_FLAG_DESTROYED, true);
  // Its body goes with it, not when it leaves the keep-alive set: another holder
  // (a time source's arguments) may add and remove a live instance there too.
  Physics_FreeInstanceObject(i);
  // Off the collision index and its skeletons freed before the collector may
  // take the record (on its own thread).
  i->Detach();
  GC_RemoveGlobalObject(i);
}

void World_UnlinkInstanceKeep(CInstance* i) {
  if (i->m_object != nullptr) i->m_object->RemoveInstance(i);
  g_InstanceIds.Erase(i->m_id, i);
}

void World_RelinkInstance(CInstance* i) {
  if (i->m_object != nullptr) i->m_object->AddInstance(i);
  g_InstanceIds.Insert(i->m_id, i);
}

void World_ForgetAllInstances() {
  std::vector<CInstance*> all;
  g_InstanceIds.ForEach([&](CInstance* i) { all.push_back(i); });
  for (CInstance* i : all) World_ReleaseInstance(i);
  g_InstanceIds.Clear();
  g_ChangedObjectList.clear();
  g_ActivationList.clear();
}

// ---------------------------------------------------------------- creation

CInstance* Instance_Create(float x, float y, int32_t objectIndex, float depth, bool runEvents) {
  if (!Object_Exists(objectIndex)) {
    ZRError("Creating instance for non-existing object: %d", objectIndex);
    return nullptr;
  }
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return nullptr;
  CInstance* i = room->AddNewInstanceAtDepth(x, y, static_cast<int32_t>(depth), objectIndex);
  i->m_depth = depth;
  if (runEvents) {
    Instance_PerformEvent(i, i, kEventPreCreate, 0);
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
    Instance_PerformEvent(i, i, kEventCreate, 0);
  } else {
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  }
  return i;
}

namespace {

// An instance's own event, not asked of the event routine when the object has
// no handler for it: the routine would find none and do nothing (for an
// instance there is no error to raise either). Most objects handle neither the
// pre-create nor the destroy and clean-up events.
// The handler found is the one the routine would look up straight after, so it
// is handed on.
void PerformOwnEvent(CInstance* i, int32_t type, int32_t subtype) {
  if (i->m_objectKind == OBJECT_KIND_INSTANCE) {
    const CObject* o = ObjectTable_Find(i->m_objectIndex);
    const CEvent* handler = o != nullptr ? o->FindEvent(type, subtype) : nullptr;
    if (handler != nullptr) Instance_PerformOwnFoundEvent(i, handler, type, subtype);
    return;
  }
  Instance_PerformEvent(i, i, type, subtype);
}

CInstance* FinishCreation(CInstance* i, ZRObjectBase* preset) {
  PerformOwnEvent(i, kEventPreCreate, 0);
  Instance_ApplyCreationStruct(i, preset);
  i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  PerformOwnEvent(i, kEventCreate, 0);
  return i;
}

}  // namespace

CInstance* Instance_CreateDepth(int32_t objectIndex, float x, float y, int32_t depth, ZRObjectBase* preset) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return nullptr;
  if (!Object_Exists(objectIndex)) {
    ZRError("Creating instance for non-existing object: %d", objectIndex);
    return nullptr;
  }
  return FinishCreation(room->AddNewInstanceAtDepth(x, y, depth, objectIndex), preset);
}

CInstance* Instance_CreateOnLayer(int32_t objectIndex, float x, float y, CLayer* layer, ZRObjectBase* preset) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return nullptr;
  if (!Object_Exists(objectIndex)) {
    ZRError("Creating instance for non-existing object: %d", objectIndex);
    return nullptr;
  }
  CInstance* i = room->CreateInstanceOnLayer(x, y, layer, objectIndex);
  return i != nullptr ? FinishCreation(i, preset) : nullptr;
}

void Instance_ApplyCreationStruct(CInstance* instance, ZRObjectBase* preset) {
  if (instance == nullptr || preset == nullptr || preset->m_members == nullptr) return;
  const MemberMap* map = preset->m_members;
  for (int32_t k = 0; k < map->capacity; ++k) {
    const MemberMapEntry& e = map->entries[k];
    if (e.hash == 0 || e.cell == nullptr) continue;
    if (!Variable_SetOnObject(instance, e.slot, VARIABLE_NO_INDEX, e.cell)) continue;
    // A method bound to the struct is bound to the new instance (both the copy
    // the instance keeps and the struct's own).
    RValue* cell = instance->GetMemberForWrite(e.slot);
    CScriptRef* method = cell != nullptr ? RValue_FunctionOf(cell) : nullptr;
    if (method == nullptr || method->m_boundSelf.kind != VALUE_OBJECT || method->m_boundSelf.pObj != preset) continue;
    CScriptRef* copy = Method_New(method->m_nativeFunction, method->m_compiledFunction, instance);
    copy->m_script = method->m_script;
    copy->m_name = method->m_name;
    copy->m_staticStruct = method->m_staticStruct;
    RValue value;
    RValue_FromObject(&value, copy);
    Variable_SetOnObject(instance, e.slot, VARIABLE_NO_INDEX, &value);
    RValue_FromObject(&method->m_boundSelf, instance);
  }
}

CInstance* Instance_Copy(CInstance* self, bool perform) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr || self == nullptr) return nullptr;
  CInstance* i = World_MakeInstance(self->m_x, self->m_y, World_NextInstanceId(), self->m_objectIndex);
  // The built-in state, then the members.
  i->m_spriteIndex = self->m_spriteIndex;
  i->m_maskIndex = self->m_maskIndex;
  i->m_imageIndex = self->m_imageIndex;
  i->m_imageSpeed = self->m_imageSpeed;
  i->m_sequenceHead = self->m_sequenceHead;
  i->m_sequenceDirection = self->m_sequenceDirection;
  i->m_sequenceHeadPrevious = self->m_sequenceHeadPrevious;
  i->m_xscale = self->m_xscale;
  i->m_yscale = self->m_yscale;
  i->m_angle = self->m_angle;
  i->m_alpha = self->m_alpha;
  i->m_blend = self->m_blend;
  i->m_xstart = self->m_xstart;
  i->m_ystart = self->m_ystart;
  i->m_xprevious = self->m_xprevious;
  i->m_yprevious = self->m_yprevious;
  i->m_direction = self->m_direction;
  i->m_speed = self->m_speed;
  i->m_friction = self->m_friction;
  i->m_gravityDirection = self->m_gravityDirection;
  i->m_gravity = self->m_gravity;
  i->m_hspeed = self->m_hspeed;
  i->m_vspeed = self->m_vspeed;
  i->m_depth = self->m_depth;
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) i->m_alarms[a] = self->m_alarms[a];
  const uint32_t kept = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_SOLID | INSTANCE_FLAG_PERSISTENT;
  i->m_instanceFlags = (i->m_instanceFlags & ~kept) | (self->m_instanceFlags & kept) | INSTANCE_FLAG_BBOX_DIRTY;
  i->UpdateSimpleDrawFlag();
  if (self->m_members != nullptr) {
    const MemberMap* map = self->m_members;
    for (int32_t k = 0; k < map->capacity; ++k)
      if (map->entries[k].hash != 0 && map->entries[k].cell != nullptr)
        Variable_SetOnObject(i, map->entries[k].slot, VARIABLE_NO_INDEX, map->entries[k].cell);
  }
  // A skeleton state goes on where the source's is: animation, skin, attachments, mixes and pose.
  if (self->m_skeleton != nullptr) {
    CSkeletonInstance* skeleton = i->GetSkeletonAnimation();
    if (skeleton != nullptr && Skeleton_DataOf(skeleton) == Skeleton_DataOf(self->m_skeleton))
      skeleton->CopyFrom(*self->m_skeleton);
  }
  World_ListAppend(room->m_active, i);
  Layer_AddInstance(room, i);
  if (perform) {
    Instance_PerformEvent(i, i, kEventPreCreate, 0);
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
    Instance_PerformEvent(i, i, kEventCreate, 0);
  } else {
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  }
  return i;
}

// ---------------------------------------------------------------- destruction


void ManagedChangeLock_CheckCreate(int32_t objectIndex) {
  if (g_ManagedChangeLock.depth <= 0) return;
  const CObject* o = ObjectTable_Find(objectIndex);
  if (o == nullptr || (o->flags & OBJECT_FLAG_MANAGED) == 0) return;
  ZRError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
          g_ManagedChangeLock.reason != nullptr ? g_ManagedChangeLock.reason : "");
}

namespace {

bool RefusesManagedWrite(ZRObjectBase* object, int32_t id, const RValue* value) {
  if (object->m_objectKind != OBJECT_KIND_INSTANCE) return false;
  const CObject* o = ObjectTable_Find(static_cast<CInstance*>(object)->m_objectIndex);
  if (o == nullptr || (o->flags & OBJECT_FLAG_MANAGED) == 0) return false;
  if (g_ManagedChangeLock.depth > 0) {
    ZRError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(id),
            o->name.c_str(), g_ManagedChangeLock.reason != nullptr ? g_ManagedChangeLock.reason : "");
    return true;
  }
  if (RValue_Kind(*value) != VALUE_REF) return false;
  const CInstance* target = Instance_Find(static_cast<int32_t>(value->v64 & 0xFFFFFFFF));
  if (target == nullptr || target->HasFlag(INSTANCE_FLAG_MANAGED)) return false;
  const CObject* targetObject = ObjectTable_Find(target->m_objectIndex);
  ZRError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
          targetObject != nullptr ? targetObject->name.c_str() : "<undefined>", Variable_GetName(id), o->name.c_str());
  return true;
}

}  // namespace

void ManagedChangeLock_GuardWrites(bool on) { g_pRollbackWriteGuard = on ? RefusesManagedWrite : nullptr; }

bool Instance_DeferDestroy(CInstance* i, bool runEvents) {
  if (!i->HasFlag(INSTANCE_FLAG_MANAGED) || !Run_FrameHookActive()) return false;
  if (!i->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY)) {
    i->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, true);
    i->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY_EVENT, runEvents);
    i->m_rollbackDestroyFrame = Rollback_GetFrame();
  }
  return true;
}

void Instance_FinishDeferredDestroy(CInstance* i) {
  const bool events = i->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY_EVENT);
  i->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY | INSTANCE_FLAG_DEFERRED_DESTROY_EVENT, false);
  Instance_DestroyNow(i, events);
}

void Instance_Destroy(CInstance* i, bool runEvents) {
  if (i == nullptr || i->HasFlag(INSTANCE_FLAG_DESTROYED)) return;
  if (i->HasFlag(INSTANCE_FLAG_MANAGED) && g_ManagedChangeLock.depth > 0)
    ZRError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
  if (Instance_DeferDestroy(i, runEvents)) return;
  Instance_DestroyNow(i, runEvents);
}

void Instance_DestroyNow(CInstance* i, bool runEvents) {
  if (i == nullptr || i->HasFlag(INSTANCE_FLAG_DESTROYED)) return;
  if (runEvents && !i->HasFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE)) {
    i->SetFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE, true);
    PerformOwnEvent(i, kEventDestroy, 0);
    PerformOwnEvent(i, kEventCleanUp, 0);
  } else if (!runEvents && !i->HasFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE)) {
    i->SetFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE, true);
    PerformOwnEvent(i, kEventCleanUp, 0);
  }
  i->SetFlag(INSTANCE_FLAG_DESTROYED, true);
}

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runEvents) {
  // Collect first: the events may create or destroy instances of the target.
  std::vector<CInstance*> found;
  ObjectWithIterator it;
  it.Init(target, self, other, false);
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
    CInstance* i = Instance_Of(o);
    if (i != nullptr && Instance_IsLive(i)) found.push_back(i);
  }
  for (CInstance* i : found) Instance_Destroy(i, runEvents);
}

// ---------------------------------------------------------------- change

void Instance_Change(CInstance* i, int32_t objectIndex, bool perform) {
  if (i == nullptr) return;
  if (!Object_Exists(objectIndex)) {
    ZRError("Asking to change into non-existing object: %d", objectIndex);
    return;
  }
  if (i->m_objectIndex == objectIndex) return;
  if (perform && !i->HasFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE)) {
    Instance_PerformEvent(i, i, kEventDestroy, 0);
    Instance_PerformEvent(i, i, kEventCleanUp, 0);
  }
  // The instance stays on its old object's lists until the next update; walks
  // of the new object find it through the changed-object list.
  CObject* previous = i->m_previousObject != nullptr ? i->m_previousObject : i->m_object;
  i->m_object = nullptr;  // SetObjectIndex would take it off the old lists at once
  i->SetObjectIndex(objectIndex, false);
  i->m_previousObject = previous;
  i->RecreatePhysics(World_CurrentRoom());
  Collision_RemoveInstance(i);
  Collision_AddInstance(i);
  if (!i->HasFlag(INSTANCE_FLAG_PENDING_OBJECT_UPDATE)) {
    i->SetFlag(INSTANCE_FLAG_PENDING_OBJECT_UPDATE, true);
    g_ChangedObjectList.push_back(i);
  }
  if (perform) {
    Instance_PerformEvent(i, i, kEventPreCreate, 0);
    Instance_PerformEvent(i, i, kEventCreate, 0);
  }
}

// ---------------------------------------------------------------- counting

int32_t Instance_Number(int32_t target) {
  int32_t n = 0;
  if (target == -3) {
    if (CRoom* room = World_CurrentRoom())
      for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
        if (Instance_IsLive(i)) ++n;
    return n;
  }
  const bool ofObject = target >= 0 && target < INSTANCE_FIRST_ID;
  World_WalkTarget(target, nullptr, nullptr, [&](CInstance* i) {
    // An instance changed into another object this step counts under its new object only.
    if (ofObject && i->m_objectIndex != target) {
      const CObject* obj = ObjectTable_Find(i->m_objectIndex);
      if (obj == nullptr || !obj->IsDescendantOf(target)) return true;
    }
    ++n;
    return true;
  });
  return n;
}

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
  return World_WalkTarget(target, self, other, [](CInstance*) { return false; }) > 0;
}

// ---------------------------------------------------------------- activation

namespace {
void QueueActivation(CInstance* i) {
  if (std::find(g_ActivationList.begin(), g_ActivationList.end(), i) == g_ActivationList.end()) g_ActivationList.push_back(i);
}
}  // namespace

void Instance_Deactivate(CInstance* i) {
  if (i == nullptr || !Instance_IsLive(i)) return;
  i->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
  Layer_NoteEventListsChanged();
  QueueActivation(i);
}

void Instance_Activate(CInstance* i) {
  if (i == nullptr || i->HasFlag(INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY)) return;
  if (!i->HasFlag(INSTANCE_FLAG_DEACTIVATED)) return;
  i->SetFlag(INSTANCE_FLAG_DEACTIVATED, false);
  Layer_NoteEventListsChanged();
  QueueActivation(i);
  Collision_MarkDirty(i);
}

namespace {
// Deactivated instances sit on the deactivated list, or still on the active list
// when they were deactivated this step (the lists are brought up to date at its end).
// The activation built-ins walk the lists afresh each time rather than keep a
// snapshot between calls: the walk costs what rebuilding the snapshot would, and
// what it finds is always the lists as they stand.
template <typename Fn>
void ForEachDeactivated(CRoom* room, Fn&& fn) {
  for (RoomInstanceList* list : {&room->m_deactivated, &room->m_active})
    for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext)
      if (i->HasFlag(INSTANCE_FLAG_DEACTIVATED)) fn(i);
}
}  // namespace

void Instance_ActivateAll() {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  ForEachDeactivated(room, [](CInstance* i) { Instance_Activate(i); });
}

void Instance_DeactivateAll(CInstance* self, bool notMe) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  // Every live instance, those brought back since the lists were last brought
  // up to date (still on the deactivated list) too; then self comes back.
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) Instance_Deactivate(i);
  if (!g_ActivationList.empty())
    for (CInstance* i = room->m_deactivated.m_first; i != nullptr; i = i->m_roomNext) Instance_Deactivate(i);
  if (notMe && self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE) Instance_Activate(self);
}

void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
  if (target == -1 || target == -2) {
    Instance_Activate(target == -1 ? self : other);
    return;
  }
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  if (target >= INSTANCE_FIRST_ID) {
    Instance_Activate(Instance_Find(target));
    return;
  }
  ForEachDeactivated(room, [target](CInstance* i) {
    if (target == -3) {
      Instance_Activate(i);
      return;
    }
    const CObject* o = ObjectTable_Find(i->m_objectIndex);
    if (i->m_objectIndex == target || (o != nullptr && o->IsDescendantOf(target))) Instance_Activate(i);
  });
}

void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  std::vector<CInstance*> found;
  ObjectWithIterator it;
  it.Init(target, self, other, false);
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
    if (CInstance* i = Instance_Of(o); i != nullptr && Instance_IsLive(i)) found.push_back(i);
  for (CInstance* i : found) Instance_Deactivate(i);
}

// ---------------------------------------------------------------- regions

namespace {

// Outside the region: by the bounding box when the instance has a sprite or a
// mask, else by its position (edges inclusive).
bool OutsideRegion(CInstance* i, float left, float top, float right, float bottom) {
  InstanceSpriteInfo info;
  const bool shape = Sprite_InstanceInfo(i->m_spriteIndex, &info) || Sprite_InstanceInfo(i->m_maskIndex, &info);
  if (shape) {
    if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
    return left > i->m_bboxRight || i->m_bboxLeft > right || i->m_bboxTop > bottom || top > i->m_bboxBottom;
  }
  return top > i->m_y || i->m_x > right || left > i->m_x || i->m_y > bottom;
}

}  // namespace

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  const float right = left + width, bottom = top + height;
  ForEachDeactivated(room, [&](CInstance* i) {
    if (OutsideRegion(i, left, top, right, bottom) != inside) Instance_Activate(i);
  });
}

void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  const float right = left + width, bottom = top + height;
  auto judge = [&](CInstance* i) {
    if (!Instance_IsLive(i)) return;
    if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
    const bool outside =
        left > i->m_bboxRight || i->m_bboxLeft > right || top > i->m_bboxBottom || i->m_bboxTop > bottom;
    if (outside != inside) Instance_Deactivate(i);
  };
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) judge(i);
  // Instances reactivated since the lists were last brought up to date still lie
  // on the deactivated list: they are judged too.
  if (!g_ActivationList.empty())
    for (CInstance* i = room->m_deactivated.m_first; i != nullptr; i = i->m_roomNext) judge(i);
  if (self != nullptr && notMe && self->m_objectKind == OBJECT_KIND_INSTANCE) Instance_Activate(self);
}

// ---------------------------------------------------------------- deferred lists

std::vector<CInstance*>& World_MutableActivationList() { return g_ActivationList; }

void World_UpdateActiveLists() {
  // Called after every phase: most find nothing to apply.
  if (g_ActivationList.empty() && g_ChangedObjectList.empty() && g_PendingLayerMoves.count == 0) {
    ParticleSystem_ApplyDeferredDepths();
    return;
  }
  CRoom* room = World_CurrentRoom();
  if (room != nullptr)
    room->ApplyActivation();
  else
    g_ActivationList.clear();
  // Object changes: the instance moves to its new object's lists.
  for (size_t k = 0; k < g_ChangedObjectList.size(); ++k) {
    CInstance* i = g_ChangedObjectList[k];
    i->SetFlag(INSTANCE_FLAG_PENDING_OBJECT_UPDATE, false);
    if (i->HasFlag(INSTANCE_FLAG_DESTROYED) && i->m_object == nullptr) continue;
    if (i->m_previousObject != nullptr) {
      i->m_previousObject->RemoveInstance(i);
      i->m_previousObject = nullptr;
    }
    if (i->m_object != nullptr) i->m_object->AddInstance(i);
  }
  g_ChangedObjectList.clear();
  // Instances whose depth changed move to the layer of their new depth.
  if (room != nullptr)
    for (int32_t k = 0; k < g_PendingLayerMoves.count; ++k) Layer_UpdateInstanceDepth(room, g_PendingLayerMoves.items[k]);
  g_PendingLayerMoves.count = 0;  // the array is kept for the next step
  // Particle systems whose depth changed move to a layer of their new depth.
  ParticleSystem_ApplyDeferredDepths();
}
