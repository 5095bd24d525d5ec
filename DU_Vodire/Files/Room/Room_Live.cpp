// The instance side of rooms: copying a template into a live room with its
// instances, putting instances into a room's lists and taking them out, and
// entering and leaving rooms (persistent instances carried to the next room,
// persistent rooms kept while the game is away).
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Persistent instances between the end of one room and the start of the next,
// with the name of the layer each was on (empty: an auto-created layer).
struct Carried {
  CInstance* instance;
  std::string layer;
};
std::vector<Carried> g_Carried;

// The instances a fresh room made, waiting for their creation events, with the
// code of their records.
struct Created {
  int32_t id;
  CCode* creationCode;
  CCode* preCreationCode;
};
std::vector<Created> g_Created;

CCode* RecordCode(int32_t position) { return position >= 0 ? Code_GetByIndex(position) : nullptr; }

void RunCode(CCode* code, CInstance* self, CInstance* other) {
  if (code == nullptr) return;
  try {
    Code_ExecuteReporting(self, other, code, nullptr, 0);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

char* DupOrNull(const char* text) { return text != nullptr ? ZRStrDup(text) : nullptr; }

void CopyInstanceRecords(CRoom* dst, const CRoom* src) {
  if (src->m_instanceTable == nullptr || src->m_instanceTable->count <= 0) {
    dst->m_instanceTable = nullptr;
    return;
  }
  auto* table = new RoomInstanceTable();
  table->count = src->m_instanceTable->count;
  table->records = static_cast<RoomInstanceRecord*>(
      MM_ALLOC(sizeof(RoomInstanceRecord) * static_cast<size_t>(table->count)));
  std::memcpy(static_cast<void*>(table->records), src->m_instanceTable->records,
              sizeof(RoomInstanceRecord) * static_cast<size_t>(table->count));
  table->owned = true;
  dst->m_instanceTable = table;
}

}  // namespace

// ---------------------------------------------------------------- the copy

CInstance* Layer_GetScriptInstance() {
  if (Layer_ScriptInstance() == nullptr) Layer_AdoptScriptInstance(new CInstance(0.0f, 0.0f, 0, -1, false));
  return Layer_ScriptInstance();
}

void CRoom::Assign(CRoom* dst, const CRoom* src, bool clearFirst, bool createInstances) {
  if (dst == nullptr) return;
  if (clearFirst) {
    dst->ClearInstances();
    dst->Clear();
  }
  if (src == nullptr) return;
  MM_FREE(dst->m_caption);
  MM_FREE(dst->m_creationCodeName);
  dst->m_caption = DupOrNull(src->m_caption);
  dst->m_creationCodeName = DupOrNull(src->m_creationCodeName);
  dst->m_width = src->m_width;
  dst->m_height = src->m_height;
  dst->m_speed = src->m_speed;
  dst->m_persistent = src->m_persistent;
  dst->m_colour = src->m_colour;
  dst->m_showColour = src->m_showColour;
  dst->m_creationCode = src->m_creationCode;
  dst->m_physicsWorld = src->m_physicsWorld;
  dst->m_physicsGravityX = src->m_physicsGravityX;
  dst->m_physicsGravityY = src->m_physicsGravityY;
  dst->m_physicsPixToMeters = src->m_physicsPixToMeters;
  // A live room gets a world of its own: a copy of its source's, or one made
  // from the room's physics settings.
  if (dst->m_physics == nullptr) {
    if (src->m_physics != nullptr)
      dst->m_physics = new CPhysicsWorld(*src->m_physics);
    else if (src->m_physicsWorld && createInstances)
      dst->m_physics = Physics_CreateRoomWorld(src->m_physicsPixToMeters, src->m_physicsGravityX, src->m_physicsGravityY);
  }
  dst->m_enableViews = src->m_enableViews;
  dst->m_clearViewportBackground = src->m_clearViewportBackground;
  dst->m_clearDisplayBuffer = src->m_clearDisplayBuffer;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    if (dst->m_views[v] == nullptr || src->m_views[v] == nullptr) continue;
    const int32_t surface = dst->m_views[v]->m_surfaceId;
    *dst->m_views[v] = *src->m_views[v];
    dst->m_views[v]->m_surfaceId = surface;
    // A live room's views draw through copies of the template's cameras (dropped at
    // room end unless the room is persistent); a copied template shares them.
    const int32_t camera = src->m_views[v]->m_cameraId;
    if (createInstances) {
      CCamera* copy = g_CM.CloneCamera(camera);
      dst->m_views[v]->m_cameraId = copy != nullptr ? copy->GetID() : -1;
    } else {
      dst->m_views[v]->m_cameraId = camera;
    }
  }
  Layer_CopyRoomLayers(dst, src);
  // A copied layer with a script needs the layer scripts' instance.
  for (const CLayer* l = dst->m_layersFirst; l != nullptr; l = l->m_next) {
    if (Layer_HasBeginScript(l) || Layer_HasEndScript(l)) {
      Layer_GetScriptInstance();
      break;
    }
  }
  if (dst->m_runtimeCopy) {
    if (dst->m_ownsRecord) delete dst->m_record;
    auto* record = new RoomRecord();
    if (src->m_record != nullptr) record->speed = src->m_record->speed;
    dst->m_record = record;
    dst->m_ownsRecord = true;
    CopyInstanceRecords(dst, src);
  } else {
    // The records are shared; the table header is the room's own (a room frees
    // its header, and the records only when it owns them).
    dst->m_record = src->m_record;
    dst->m_ownsRecord = false;
    if (src->m_instanceTable != nullptr) {
      auto* table = new RoomInstanceTable();
      table->count = src->m_instanceTable->count;
      table->records = src->m_instanceTable->records;
      table->owned = false;
      dst->m_instanceTable = table;
    }
  }
  if (!createInstances || src->m_record == nullptr || src->m_instanceTable == nullptr) return;
  const RoomInstanceTable& table = *src->m_instanceTable;
  g_Created.clear();
  g_Created.reserve(static_cast<size_t>(table.count));
  for (int32_t k = 0; k < table.count; ++k) {
    const RoomInstanceRecord& r = table.records[k];
    if (r.objectIndex < 0 || !Object_Exists(r.objectIndex)) continue;
    bool carried = false;
    for (const Carried& c : g_Carried) carried = carried || c.instance->m_id == r.id;
    if (carried) continue;
    // A record id already in use (bad data) gets a fresh id instead of
    // replacing the instance that has it.
    const int32_t id = r.id >= INSTANCE_FIRST_ID && Instance_Find(r.id) == nullptr ? r.id : World_NextInstanceId();
    CInstance* i = World_MakeInstance(static_cast<float>(r.x), static_cast<float>(r.y), id, r.objectIndex);
    i->SetImageXScale(r.xscale);
    i->SetImageYScale(r.yscale);
    i->m_imageSpeed = r.imageSpeed;
    i->m_imageIndex = static_cast<float>(r.imageIndex);
    i->m_blend = r.colour & 0xFFFFFFu;
    i->m_alpha = static_cast<float>(r.colour >> 24) / 255.0f;
    i->UpdateSimpleDrawFlag();
    i->SetImageAngle(r.angle);
    Physics_CreateInstanceFixture(i, dst);
    if (const CObject* o = ObjectTable_Find(r.objectIndex)) i->m_depth = static_cast<float>(o->depth);
    const int32_t layerId = Layer_GetInstanceLayerId(dst, r.id);
    if (CLayer* layer = layerId >= 0 ? Layer_FindById(dst, layerId) : nullptr) {
      i->m_depth = static_cast<float>(layer->m_depth);
      Layer_AddInstanceToLayer(dst, layer, i);
    }
    World_ListAppend(dst->m_active, i);
    g_Created.push_back(Created{i->m_id, RecordCode(r.creationCode), RecordCode(r.preCreationCode)});
  }
}

// ---------------------------------------------------------------- putting instances in

CInstance* CRoom::AddNewInstance(float x, float y, int32_t objectIndex) {
  CInstance* i = World_MakeInstance(x, y, World_NextInstanceId(), objectIndex);
  Physics_CreateInstanceFixture(i, this);
  World_ListAppend(m_active, i);
  Layer_AddInstance(this, i);
  return i;
}

CInstance* CRoom::AddNewInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
  ManagedChangeLock_CheckCreate(objectIndex);
  CInstance* i = World_MakeInstance(x, y, World_NextInstanceId(), objectIndex);
  i->m_depth = static_cast<float>(depth);
  Physics_CreateInstanceFixture(i, this);
  World_ListAppend(m_active, i);
  Layer_AddInstance(this, i);
  return i;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
  if (layer == nullptr) return nullptr;
  ManagedChangeLock_CheckCreate(objectIndex);
  CInstance* i = World_MakeInstance(x, y, World_NextInstanceId(), objectIndex);
  i->m_depth = static_cast<float>(layer->m_depth);
  Physics_CreateInstanceFixture(i, this);
  World_ListAppend(m_active, i);
  Layer_AddInstanceToLayer(this, layer, i);
  return i;
}

void CRoom::AddInstance(CInstance* instance) {
  World_RelinkInstance(instance);
  World_ListAppend(m_active, instance);
  Layer_AddInstance(this, instance);
}

// ---------------------------------------------------------------- taking them out

void CRoom::DeleteInstance(CInstance* instance, bool removeFromCollector, bool removeFromLayer, bool checkMembership) {
  if (instance == nullptr) return;
  if (removeFromCollector || removeFromLayer) Layer_RemoveInstance(this, instance);
  World_UnlinkInstanceKeep(instance);
  if (removeFromCollector) World_ReleaseInstance(instance);
  const bool inDeactivated = instance->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST);
  RoomInstanceList& list = inDeactivated ? m_deactivated : m_active;
  if (checkMembership && !World_ListContains(list, instance)) return;
  World_ListRemove(list, instance);
  instance->SetFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST, false);
}

void CRoom::DetachInstance(CInstance* instance, bool removeFromLayer) {
  DeleteInstance(instance, false, removeFromLayer, true);
}

void CRoom::ClearInstances() {
  // The world goes before the instances: their bodies live in it.
  m_physicsWorld = false;
  Physics_DestroyWorld(m_physics, this);
  m_physics = nullptr;
  ClearActive();
  ClearDeactivated();
  Collision_RebuildTrees(true);
}

void World_SetLiveRoom(int32_t index, CRoom* room) {
  if (index < 0) return;
  if (index < Room_LiveCount() && Room_GetLive(index) != room) {
    if (CRoom* old = Room_TakeLive(index)) {
      old->ClearInstances();
      delete old;
    }
  }
  Room_SetLive(index, room);
}

void CRoom::UnlinkInstance(CInstance* instance) {
  for (RoomInstanceList* list : {&m_deactivated, &m_active}) {
    if (!World_ListContains(*list, instance)) continue;
    World_ListRemove(*list, instance);
    World_ReleaseInstance(instance);
  }
}

namespace {
void ClearList(CRoom* room, RoomInstanceList& list, bool managedOnly) {
  for (CInstance* i = list.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (!managedOnly || i->HasFlag(INSTANCE_FLAG_MANAGED)) {
      if (managedOnly) i->SetFlag(INSTANCE_FLAG_PERSISTENT, false);
      Layer_RemoveInstance(room, i);
      World_ListRemove(list, i);
      World_ReleaseInstance(i);
    }
    i = next;
  }
}
}  // namespace

void CRoom::ClearActive() { ClearList(this, m_active, false); }
void CRoom::ClearDeactivated() { ClearList(this, m_deactivated, false); }
void CRoom::ClearManagedInstances() { ClearList(this, m_active, true); }

void CRoom::CleanUpPersistent() {
  for (CInstance* i = m_active.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (i->HasFlag(INSTANCE_FLAG_PERSISTENT)) Instance_PerformEvent(i, i, kEventCleanUp, 0);
    i = next;
  }
}

// ---------------------------------------------------------------- entering and leaving

bool World_EnterRoom(int32_t index) {
  g_Created.clear();
  CRoom* source = Room_Find(index);
  if (source == nullptr) return false;
  bool fresh = false;
  CRoom* room = Room_GetLive(index);
  if (room != nullptr) {
    // A persistent room entered again: its instances come back into the id
    // table and their objects' lists, without creation events.
    for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated})
      for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext) {
        World_RelinkInstance(i);
        i->RecreatePhysics(room);
        i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, false);
      }
    g_RunRoom = room;
    g_RunRoomIndex = index;
  } else {
    room = new CRoom();
    World_SetLiveRoom(index, room);
    g_RunRoom = room;
    g_RunRoomIndex = index;
    CRoom::Assign(room, source, false, true);
    fresh = true;
  }
  // Carried persistent instances join the room in the order they left.
  for (const Carried& c : g_Carried) {
    CInstance* i = c.instance;
    CLayer* layer = nullptr;
    if (!c.layer.empty()) {
      layer = Layer_FindByName(room, c.layer.c_str());
      if (layer == nullptr) layer = Layer_Create(room, static_cast<int32_t>(i->m_depth), c.layer.c_str());
    }
    World_RelinkInstance(i);
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    i->RecreatePhysics(room);
    World_ListAppend(room->m_active, i);
    i->m_instanceFlags &= ~(INSTANCE_FLAG_NOT_WORLD_LAYER | INSTANCE_FLAG_GUI_SPACE | INSTANCE_FLAG_ON_LAYER);
    if (layer != nullptr) {
      i->m_depth = static_cast<float>(layer->m_depth);
      Layer_AddInstanceToLayer(room, layer, i);
    } else {
      Layer_AddInstance(room, i);
    }
    i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, false);
  }
  g_Carried.clear();
  // Camera scripts run with an instance of the internal object as self and other;
  // it is no room's instance and no object lists it.
  if (g_CM.ScriptInstance() == nullptr) g_CM.AdoptScriptInstance(new CInstance(0, 0, 0, Object_InternalIndex(), false));
  g_CM.RoomStart();
  Layer_StartRoom(room);
  // Persistent particle systems join a layer of the new room.
  ParticleSystem_RoomStart();
  return fresh;
}

void World_RunInstanceCreation() {
  // Copied out (both keep their capacity): the events may enter instances anew.
  static std::vector<Created> list;
  list.assign(g_Created.begin(), g_Created.end());
  g_Created.clear();
  for (const Created& c : list) {
    // Skipped: an instance gone from the id table, destroyed or waiting for
    // its deferred destruction, and also one deactivated by the creation
    // events of an instance before it (no other event reaches a deactivated
    // instance either; it gets none of its creation events when it comes back).
    // Carried persistent instances are never in the list (the room's copy of
    // their record is not made), so no skip-create mark is needed.
    CInstance* i = Instance_Find(c.id);
    if (i == nullptr || !Instance_IsLive(i)) continue;
    Instance_PerformEvent(i, i, kEventPreCreate, 0);
    if (c.preCreationCode != nullptr) {
      EventScope scope(kEventPreCreate, 0, i->m_objectIndex);
      RunCode(c.preCreationCode, i, i);
    }
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
    Instance_PerformEvent(i, i, kEventCreate, 0);
    if (c.creationCode != nullptr && Instance_IsLive(i)) {
      EventScope scope(kEventCreate, 0, i->m_objectIndex);
      RunCode(c.creationCode, i, i);
    }
  }
}

void World_RunRoomCreationCode() {
  CRoom* room = g_RunRoom;
  if (room == nullptr || room->m_creationCode == nullptr) return;
  RValue scope;
  Struct_New(&scope);
  GC_AddGlobalObject(scope.pObj);
  auto* self = reinterpret_cast<CInstance*>(scope.pObj);
  {
    EventScope event(kEventRoomCreationCode, -1, -1);
    RunCode(room->m_creationCode, self, self);
  }
  GC_RemoveGlobalObject(scope.pObj);
}

void World_LeaveRoom() {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  // The view cameras of a persistent room stay for its return.
  for (const RoomView* view : room->m_views)
    if (view != nullptr)
      if (CCamera* camera = g_CM.GetCamera(view->m_cameraId)) camera->keepWithRoom = room->m_persistent;
  g_CM.RoomEnd();
  // Particle systems leave their layers (or end with the room) before the layers stop.
  ParticleSystem_RoomEnd();
  // Bodies do not outlive the visit: a persistent room makes them again on return.
  for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext) Physics_FreeInstanceObject(i);
  // Persistent instances leave with the game, with the name of their layer:
  // read before the room's elements stop, which takes every instance off its layer.
  for (CInstance* i = room->m_active.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if ((i->m_instanceFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED |
                               INSTANCE_FLAG_DEFERRED_DESTROY)) == INSTANCE_FLAG_PERSISTENT) {
      const CLayer* layer = i->m_layer >= 0 ? Layer_FindById(room, i->m_layer) : nullptr;
      g_Carried.push_back(Carried{i, layer != nullptr && !layer->m_autoCreated && layer->m_name != nullptr
                                         ? std::string(layer->m_name)
                                         : std::string()});
      room->DeleteInstance(i, false, true, true);
    }
    i = next;
  }
  if (room->m_persistent) {
    // The room keeps its instances while away; they leave the id table and
    // their objects' lists until it is entered again.
    for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated})
      for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext) World_UnlinkInstanceKeep(i);
    Layer_EndRoom(room);
  } else {
    Layer_EndRoom(room);
    for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated})
      for (CInstance* i = list->m_first; i != nullptr;) {
        CInstance* next = i->m_roomNext;
        if ((i->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_EVENTS_DONE)) == 0) {
          i->SetFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE, true);
          Instance_PerformEvent(i, i, kEventCleanUp, 0);
        }
        i = next;
      }
    World_SetLiveRoom(g_RunRoomIndex, nullptr);  // deletes the live room and lets its instances go
  }
  g_RunRoom = nullptr;
}

void World_FreeAll() {
  g_RunRoom = nullptr;
  ParticleSystem_DestroyAll();  // their elements go with the rooms
  for (int32_t r = 0; r < Room_LiveCount(); ++r) World_SetLiveRoom(r, nullptr);
  for (const Carried& c : g_Carried) World_ReleaseInstance(c.instance);
  g_Carried.clear();
  g_Created.clear();
  World_ForgetAllInstances();
  Object_ClearAllInstanceLists();
}

int32_t World_CarriedCount() { return static_cast<int32_t>(g_Carried.size()); }
