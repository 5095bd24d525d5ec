// Live rooms: the room templates, entering a room (its live copy and the
// creation of its instances in record order), carrying persistent instances to
// the next room, keeping a persistent room while the game is away, and the
// removal of destroyed instances after each step.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Object_Instances.cpp
CInstance* World_MakeInstance(float x, float y, int32_t id, int32_t objectIndex);
void World_ReleaseInstance(CInstance* i);
void World_ForgetAllInstances();
void World_RoomAddInstance(LiveRoom* room, CInstance* i);
void World_RoomUnlinkInstance(LiveRoom* room, CInstance* i);
void World_RelinkInstance(CInstance* i);
void World_UnlinkInstanceKeep(CInstance* i);

namespace {

std::vector<std::unique_ptr<RoomTemplate>> g_Templates;  // null slot: no room
std::vector<uint32_t> g_Order;
std::vector<std::unique_ptr<LiveRoom>> g_LiveRooms;
LiveRoom* g_Current = nullptr;
std::vector<CInstance*> g_Carried;
int32_t g_LastRemoved = 0;
// Code objects of instance and room creation code, by code index.
std::unordered_map<int32_t, std::unique_ptr<CCode>> g_Codes;
// The instances a fresh room made, waiting for their creation events, with their records.
struct Created {
  CInstance* instance;
  int32_t creationCode, preCreationCode;
};
std::vector<Created> g_Created;

CCode* CodeFor(int32_t index) {
  if (index < 0) return nullptr;
  auto it = g_Codes.find(index);
  if (it == g_Codes.end()) it = g_Codes.emplace(index, std::make_unique<CCode>(static_cast<uint32_t>(index), 0)).first;
  return it->second.get();
}

void RunCode(int32_t index, CInstance* self, CInstance* other) {
  CCode* code = CodeFor(index);
  if (code == nullptr) return;
  try {
    Code_ExecuteReporting(self, other, code, nullptr, 0);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

void ReleaseRoomInstances(LiveRoom* room) {
  for (CInstance* i = room->activeHead; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    i->m_roomNext = i->m_roomPrev = nullptr;
    World_ReleaseInstance(i);
    i = next;
  }
  for (CInstance* i = room->deactivatedHead; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    i->m_roomNext = i->m_roomPrev = nullptr;
    World_ReleaseInstance(i);
    i = next;
  }
  room->activeHead = room->activeTail = room->deactivatedHead = room->deactivatedTail = nullptr;
  room->activeCount = room->deactivatedCount = 0;
}

}  // namespace

// ---------------------------------------------------------------- templates

void World_SetRoomTemplates(std::vector<RoomTemplate> rooms) {
  g_Templates.clear();
  for (RoomTemplate& r : rooms) g_Templates.push_back(std::make_unique<RoomTemplate>(std::move(r)));
}
void World_SetRoomOrder(std::vector<uint32_t> order) { g_Order = std::move(order); }
const std::vector<uint32_t>& World_RoomOrder() { return g_Order; }
int32_t World_RoomCount() { return static_cast<int32_t>(g_Templates.size()); }
bool World_RoomExists(int32_t index) {
  return index >= 0 && index < World_RoomCount() && g_Templates[static_cast<size_t>(index)] != nullptr;
}
const char* World_RoomName(int32_t index) {
  return World_RoomExists(index) ? g_Templates[static_cast<size_t>(index)]->name.c_str() : "<undefined>";
}
int32_t World_RoomFirst() {
  for (uint32_t r : g_Order)
    if (World_RoomExists(static_cast<int32_t>(r))) return static_cast<int32_t>(r);
  for (int32_t r = 0; r < World_RoomCount(); ++r)
    if (World_RoomExists(r)) return r;
  return -1;
}
const RoomTemplate* World_RoomTemplate(int32_t index) {
  return World_RoomExists(index) ? g_Templates[static_cast<size_t>(index)].get() : nullptr;
}

// ---------------------------------------------------------------- live rooms

LiveRoom* World_CurrentRoom() { return g_Current; }

bool World_EnterRoom(int32_t index, std::vector<CInstance*>* created) {
  g_Created.clear();
  if (!World_RoomExists(index)) return false;
  if (static_cast<size_t>(index) >= g_LiveRooms.size()) g_LiveRooms.resize(static_cast<size_t>(index) + 1);
  RoomTemplate* t = g_Templates[static_cast<size_t>(index)].get();
  bool fresh = false;
  LiveRoom* room = g_LiveRooms[static_cast<size_t>(index)].get();
  if (room != nullptr) {
    // A persistent room entered again: its instances come back into the id table
    // and their objects' lists, without creation events.
    g_Current = room;
    for (CInstance* i = room->activeHead; i != nullptr; i = i->m_roomNext) World_RelinkInstance(i);
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->m_roomNext) World_RelinkInstance(i);
  } else {
    g_LiveRooms[static_cast<size_t>(index)] = std::make_unique<LiveRoom>();
    room = g_LiveRooms[static_cast<size_t>(index)].get();
    room->index = index;
    room->source = t;
    room->width = t->width;
    room->height = t->height;
    room->persistent = t->persistent;
    g_Current = room;
    fresh = true;
    g_Created.reserve(t->instances.size());
    for (const RoomInstanceRecord& r : t->instances) {
      if (r.objectIndex < 0 || !Object_Exists(r.objectIndex)) continue;
      bool carried = false;
      for (CInstance* c : g_Carried)
        if (c->m_id == r.id) carried = true;
      if (carried) continue;
      // A record id already in use (bad data, or a persistent instance of
      // another room) gets a fresh id instead of replacing the instance.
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
      if (const CObject* o = ObjectTable_Find(r.objectIndex)) i->m_depth = static_cast<float>(o->depth);
      World_RoomAddInstance(room, i);
      g_Created.push_back(Created{i, r.creationCode, r.preCreationCode});
    }
  }
  // Carried persistent instances join the room first in the walk order of
  // their creation; they keep their state and get no creation events.
  // (They stayed in the id table and their objects' lists through the change.)
  for (auto it = g_Carried.rbegin(); it != g_Carried.rend(); ++it) {
    CInstance* c = *it;
    c->m_roomPrev = nullptr;
    c->m_roomNext = room->activeHead;
    if (room->activeHead != nullptr) room->activeHead->m_roomPrev = c;
    room->activeHead = c;
    if (room->activeTail == nullptr) room->activeTail = c;
    ++room->activeCount;
  }
  g_Carried.clear();
  if (created != nullptr) {
    created->clear();
    for (const Created& c : g_Created) created->push_back(c.instance);
  }
  return fresh;
}

void World_RunInstanceCreation(const std::vector<CInstance*>&) {
  std::vector<Created> list;
  list.swap(g_Created);
  for (const Created& c : list) {
    CInstance* i = c.instance;
    if (Instance_Find(i->m_id) != i || !Instance_IsLive(i)) continue;
    Instance_PerformEvent(i, i, kEventPreCreate, 0);
    {
      EventScope scope(kEventPreCreate, 0, i->m_objectIndex);
      RunCode(c.preCreationCode, i, i);
    }
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
    Instance_PerformEvent(i, i, kEventCreate, 0);
    if (c.creationCode >= 0 && Instance_IsLive(i)) {
      EventScope scope(kEventCreate, 0, i->m_objectIndex);
      RunCode(c.creationCode, i, i);
    }
  }
}

void World_RunRoomCreationCode(int32_t index) {
  const RoomTemplate* t = World_RoomTemplate(index);
  if (t == nullptr || t->creationCode < 0) return;
  RValue scope;
  Struct_New(&scope);
  GC_AddGlobalObject(scope.pObj);
  auto* self = reinterpret_cast<CInstance*>(scope.pObj);
  {
    EventScope event(kEventRoomCreationCode, -1, -1);
    RunCode(t->creationCode, self, self);
  }
  GC_RemoveGlobalObject(scope.pObj);
}

void World_LeaveRoom() {
  LiveRoom* room = g_Current;
  if (room == nullptr) return;
  // Persistent instances leave with the game.
  for (CInstance* i = room->activeHead; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if ((i->m_instanceFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED |
                               INSTANCE_FLAG_DEFERRED_DESTROY)) == INSTANCE_FLAG_PERSISTENT) {
      World_RoomUnlinkInstance(room, i);
      g_Carried.push_back(i);
    }
    i = next;
  }
  if (room->persistent) {
    // The room keeps its instances while away; they leave the id table and
    // their objects' lists until it is entered again.
    for (CInstance* i = room->activeHead; i != nullptr; i = i->m_roomNext) World_UnlinkInstanceKeep(i);
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->m_roomNext) World_UnlinkInstanceKeep(i);
  } else {
    for (CInstance* i = room->activeHead; i != nullptr; i = i->m_roomNext)
      if ((i->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_EVENTS_DONE)) == 0) {
        i->SetFlag(INSTANCE_FLAG_DESTROY_EVENTS_DONE, true);
        Instance_PerformEvent(i, i, kEventCleanUp, 0);
      }
    ReleaseRoomInstances(room);
    g_LiveRooms[static_cast<size_t>(room->index)].reset();
  }
  // Carried instances stay findable by id through the change.
  g_Current = nullptr;
}

void World_FreeAll() {
  for (auto& room : g_LiveRooms)
    if (room != nullptr) ReleaseRoomInstances(room.get());
  g_LiveRooms.clear();
  g_Current = nullptr;
  g_Carried.clear();
  g_Created.clear();
  World_ForgetAllInstances();
  Object_ClearAllInstanceLists();
  g_Codes.clear();
}

// ---------------------------------------------------------------- upkeep

void World_RemoveDestroyedInstances() {
  g_LastRemoved = 0;
  LiveRoom* room = g_Current;
  if (room == nullptr) return;
  for (int list = 0; list < 2; ++list) {
    for (CInstance* i = list == 0 ? room->activeHead : room->deactivatedHead; i != nullptr;) {
      CInstance* next = i->m_roomNext;
      if (i->HasFlag(INSTANCE_FLAG_DESTROYED)) {
        World_RoomUnlinkInstance(room, i);
        World_ReleaseInstance(i);
        ++g_LastRemoved;
      }
      i = next;
    }
  }
}

int32_t World_LastRemovedCount() { return g_LastRemoved; }

int32_t World_CarriedCount() { return static_cast<int32_t>(g_Carried.size()); }
