// The minimal world: objects, events and room creation code found by the names of
// the compiled functions, rooms described by the program, instances as plain
// structs kept alive by the keep-alive container while they are in a room.
#include "DU_Vodire/Files/Run/Run_World.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

RunCurrentEvent g_RunCurrentEvent;

namespace {

// Publishes the event being run (for error reports and the event variables) and
// puts the previous one back afterwards.
class EventScope {
 public:
  // Both globals are copied in the initialiser list, before the body overwrites them. Scopes
  // therefore nest: when an event performs another one, the inner scope's destructor puts the
  // outer event back.
  EventScope(int32_t type, int32_t number, int32_t objectIndex)
      : m_saved(g_RunCurrentEvent), m_savedVars(g_BuiltinEventState) {
    g_RunCurrentEvent = RunCurrentEvent{true, type, number, objectIndex};
    // Room creation code has type -2, so it shows up only in g_RunCurrentEvent, and the event
    // variables keep the values they held.
    if (type >= 0) {
      g_BuiltinEventState.type = type;
      g_BuiltinEventState.number = number;
      g_BuiltinEventState.object = objectIndex;
    }
  }
  ~EventScope() {
    g_RunCurrentEvent = m_saved;
    g_BuiltinEventState = m_savedVars;
  }
  // A copy would write the saved event back a second time, at the end of its own life.
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  RunCurrentEvent m_saved;
  BuiltinEventState m_savedVars;
};

struct MinimalObject {
  std::string name;
  std::map<std::pair<int32_t, int32_t>, int32_t> events;  // (type, number) -> code index
};

struct MinimalInstance {
  ZRObjectBase* object = nullptr;
  int32_t id = 0;
  int32_t objectIndex = -1;
  bool destroyed = false;
};

class MinimalWorld final : public IRunWorld {
 public:
  // Needs the room list to be set first, because m_roomCodes takes its size from it; -1 marks a
  // room without creation code. With rooms "a" and "b", and function 5 parsed as creation code of
  // "b", the result is {-1, 5}. If two functions name one room, the later one wins.
  bool PrepareRooms() override {
    m_roomCodes.assign(m_rooms.size(), -1);
    for (int32_t i = 0; i < g_CompiledScriptCount; ++i) {
      std::string room;
      if (!ScriptLink_ParseRoomCreation(g_CompiledScripts[i].name, &room)) continue;
      for (size_t r = 0; r < m_rooms.size(); ++r)
        if (m_rooms[r].name == room) m_roomCodes[r] = i;
    }
    m_order = g_GameData.HasHeader() ? g_GameData.Header().roomOrder : std::vector<uint32_t>();
    return true;
  }

  // Object indices follow the first appearance of each name: functions for A, B and A again give A
  // index 0, with two events, and B index 1. Instances store these indices, so a rebuild must not
  // happen while instances are live.
  bool PrepareObjects() override {
    m_objects.clear();
    for (int32_t i = 0; i < g_CompiledScriptCount; ++i) {
      std::string object;
      int32_t type = 0, number = 0;
      if (!ScriptLink_ParseObjectEvent(g_CompiledScripts[i].name, &object, &type, &number)) continue;
      int32_t index = ObjectIndex(object);
      if (index < 0) {
        index = static_cast<int32_t>(m_objects.size());
        m_objects.push_back(MinimalObject{object, {}});
      }
      m_objects[static_cast<size_t>(index)].events[{type, number}] = i;
    }
    return true;
  }

  int32_t RoomCount() const override { return static_cast<int32_t>(m_rooms.size()); }
  // Skips order entries that name no room: with three rooms and the order {7, 1}, the result is 1.
  // If no entry fits, or there is no header, room 0 is first.
  int32_t RoomFirst() const override {
    for (uint32_t r : m_order)
      if (RoomExists(static_cast<int32_t>(r))) return static_cast<int32_t>(r);
    return m_rooms.empty() ? -1 : 0;
  }
  bool RoomExists(int32_t index) const override { return index >= 0 && index < RoomCount(); }
  const char* RoomName(int32_t index) const override {
    return RoomExists(index) ? m_rooms[static_cast<size_t>(index)].name.c_str() : "<undefined>";
  }

  // Makes one instance for each listed name, so a name listed twice gives two. No event runs here;
  // the caller gets the new instances through created, which must not be null.
  bool EnterRoom(int32_t index, std::vector<CInstance*>* created) override {
    if (!RoomExists(index)) return false;
    for (const std::string& name : m_rooms[static_cast<size_t>(index)].objects) {
      MinimalInstance inst;
      inst.object = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
      inst.object->SetPrototype(Object_GetPrototype());
      inst.object->m_className = "Object";
      GC_AddGlobalObject(inst.object);
      inst.id = m_nextId++;
      // Stays -1 for a name that no compiled event mentions. Such an instance still counts, but
      // PerformEvent returns early for it.
      inst.objectIndex = ObjectIndex(name);
      m_instances.push_back(inst);
      created->push_back(reinterpret_cast<CInstance*>(inst.object));
    }
    return true;
  }

  void RunRoomCreationCode(int32_t index) override {
    // The second test covers rooms set after PrepareRooms sized m_roomCodes.
    if (!RoomExists(index) || static_cast<size_t>(index) >= m_roomCodes.size()) return;
    const int32_t code = m_roomCodes[static_cast<size_t>(index)];
    if (code < 0) return;
    RValue scope;
    Struct_New(&scope);
    // Only a local refers to the struct, so it is registered with the collector for as long as the
    // code runs.
    GC_AddGlobalObject(scope.pObj);
    auto* self = reinterpret_cast<CInstance*>(scope.pObj);
    {
      EventScope event(kEventRoomCreationCode, 0, -1);
      Run(code, self, self);
    }
    // Also reached after a script exception, since Run catches ZRKVLException.
    GC_RemoveGlobalObject(scope.pObj);
  }

  // The index is ignored because one list holds the instances of the whole world.
  void LeaveRoom(int32_t) override { DropInstances(); }
  void FreeAll() override {
    DropInstances();
    // The objects and rooms stay; code is wrapped again at its next run.
    m_codes.clear();
  }

  bool InstanceActive(CInstance* instance) const override {
    const MinimalInstance* inst = Find(instance);
    return inst != nullptr && !inst->destroyed;
  }

  void PerformEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number) override {
    const MinimalInstance* inst = Find(instance);
    if (inst == nullptr || inst->objectIndex < 0) return;
    const MinimalObject& obj = m_objects[static_cast<size_t>(inst->objectIndex)];
    auto it = obj.events.find({type, number});
    if (it == obj.events.end()) return;
    // inst points into m_instances, which can change while the event runs, so its last use comes
    // before Run.
    EventScope event(type, number, inst->objectIndex);
    Run(it->second, instance, other);
  }

  void PerformEventAll(int32_t type, int32_t number) override {
    // Tested once, before the loop: a room change requested by one instance's event does not keep
    // the same event from the remaining instances.
    if (g_RunState.roomCode != kRoomCodeNone) return;
    // Instances made during the events wait for the next dispatch.
    const size_t count = m_instances.size();
    // The size is tested again on each pass because an event can shrink the list, and elements are
    // reached by index because growth can move them.
    for (size_t i = 0; i < count && i < m_instances.size(); ++i) {
      if (m_instances[i].destroyed) continue;
      auto* self = reinterpret_cast<CInstance*>(m_instances[i].object);
      PerformEvent(self, self, type, number);
    }
  }

  void RemoveDestroyedInstances() override {}
  int32_t InstanceCount() const override { return static_cast<int32_t>(m_instances.size()); }

  void SetRooms(std::vector<MinimalRoomDesc> rooms) { m_rooms = std::move(rooms); }

  // Compares addresses without reading through the argument, so a pointer to a dropped instance
  // simply finds nothing. The result is valid only until m_instances next changes.
  const MinimalInstance* Find(CInstance* instance) const {
    for (const MinimalInstance& i : m_instances)
      if (reinterpret_cast<CInstance*>(i.object) == instance) return &i;
    return nullptr;
  }
  const char* ObjectName(int32_t index) const override {
    return index >= 0 && index < static_cast<int32_t>(m_objects.size()) ? m_objects[static_cast<size_t>(index)].name.c_str()
                                                                         : "<undefined>";
  }

 private:
  int32_t ObjectIndex(const std::string& name) const {
    for (size_t i = 0; i < m_objects.size(); ++i)
      if (m_objects[i].name == name) return static_cast<int32_t>(i);
    return -1;
  }

  // Wraps a compiled function in a CCode on first use and reuses it afterwards, for events and
  // room creation code alike.
  void Run(int32_t codeIndex, CInstance* self, CInstance* other) {
    auto it = m_codes.find(codeIndex);
    if (it == m_codes.end())
      it = m_codes.emplace(codeIndex, std::make_unique<CCode>(static_cast<uint32_t>(codeIndex), 0)).first;
    try {
      // A nested Run may rehash m_codes, but the CCode sits in its own heap block, so the pointer
      // passed here stays good.
      Code_Execute(self, other, it->second.get(), nullptr, 0);
    } catch (const ZRKVLException& e) {
      // The caller's EventScope is still open here, so an error report can name the failing event.
      Exception_Unhandled(e);
    }
  }

  // The collector entries go first, since clearing the list loses the pointers needed to remove
  // them.
  void DropInstances() {
    for (MinimalInstance& i : m_instances) GC_RemoveGlobalObject(i.object);
    m_instances.clear();
  }

  std::vector<MinimalRoomDesc> m_rooms;
  std::vector<int32_t> m_roomCodes;
  std::vector<uint32_t> m_order;
  std::vector<MinimalObject> m_objects;
  std::vector<MinimalInstance> m_instances;
  std::unordered_map<int32_t, std::unique_ptr<CCode>> m_codes;
  // Not reset when instances are dropped, so a later room does not reuse earlier ids.
  int32_t m_nextId = 100001;
};

// Built at the first call, so it does not depend on the order in which globals are initialised.
MinimalWorld& Minimal() {
  static MinimalWorld world;
  return world;
}

IRunWorld* g_World = nullptr;

}  // namespace

IRunWorld& Run_World() { return g_World != nullptr ? *g_World : Minimal(); }
// The pointer is not owned: the world must outlive its use here.
void Run_SetWorld(IRunWorld* world) { g_World = world; }
IRunWorld& Run_MinimalWorld() { return Minimal(); }
void Run_MinimalWorldSetRooms(std::vector<MinimalRoomDesc> rooms) { Minimal().SetRooms(std::move(rooms)); }

// Looks in the minimal world even when Run_SetWorld has installed another.
int32_t Run_MinimalInstanceId(CInstance* instance) {
  const MinimalInstance* i = Minimal().Find(instance);
  return i != nullptr ? i->id : -1;
}

const char* Run_MinimalInstanceObjectName(CInstance* instance) {
  const MinimalInstance* i = Minimal().Find(instance);
  return i != nullptr ? Minimal().ObjectName(i->objectIndex) : "<undefined>";
}
