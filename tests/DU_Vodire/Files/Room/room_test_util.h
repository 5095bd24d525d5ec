// Fixtures of the room tests: room templates read from game data built with the
// writer, a small instance table behind the rooms' instance calls, and the
// element order of a layer as text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tools/gamedata/RoomWriter.h"

namespace roomtest {

// Game data holding `rooms`, read into the room table. The game data stays alive
// with the fixture (templates use its texts in place).
struct LoadedRooms {
  GameData data;
  std::string error;
  bool ok = false;

  explicit LoadedRooms(const std::vector<zrpack::RoomDesc>& rooms, uint8_t version = 15,
                       std::vector<uint32_t> order = {}) {
    zrpack::GameDataWriter w;
    w.SetVersion(version);
    w.Header().roomOrder = order;
    zrpack::AddRooms(w, rooms);
    data.SetImage(w.Build());
    if (!data.PrePass() || !data.LoadGameData()) {
      error = data.LastError();
      return;
    }
    const GameDataChunk* chunk = data.KeptChunk(GameData_Tag("ROOM"));
    if (chunk == nullptr) return;
    ok = Room_ReadChunk(*chunk, data.Version(), &error);
    Room_ReadOrder(data.Header().roomOrder);
  }
  ~LoadedRooms() { Room_FreeAll(); }
};

// Instances the rooms find by id: entered in the world's instance-id table, as
// the instances library enters the instances it makes.
struct Instances {
  std::map<int32_t, CInstance*> byId;

  ~Instances() {
    for (auto& [id, inst] : byId) {
      g_InstanceIds.Erase(id, inst);
      delete inst;
    }
  }
  CInstance* Make(int32_t id, float depth = 0.0f) {
    auto* inst = new CInstance(0.0f, 0.0f, id, -1, false);
    inst->m_depth = depth;
    byId[id] = inst;
    g_InstanceIds.Insert(id, inst);
    return inst;
  }
};

// "kind:id" of each element of a layer, in list order ("i:100001 s:4 ...").
inline std::string Order(const CLayer* layer) {
  std::string out;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (!out.empty()) out += ' ';
    if (e->m_kind == kLayerElementInstance) {
      out += "i:" + std::to_string(static_cast<const CLayerInstanceElement*>(e)->m_instanceId);
    } else {
      out += std::to_string(e->m_kind) + ":" + (e->m_name ? e->m_name : "-");
    }
  }
  return out;
}

// "id@depth" of each layer of a room, in list order.
inline std::string Layers(const CRoom* room) {
  std::string out;
  for (const CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
    if (!out.empty()) out += ' ';
    out += std::to_string(l->m_id) + "@" + std::to_string(l->m_depth) + (l->m_autoCreated ? "a" : "");
  }
  return out;
}

}  // namespace roomtest
