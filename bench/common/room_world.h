// The world of the benchmarks that run instances in rooms: rooms written by the
// game data writer and loaded as the runner loads them, the game started, and
// everything freed again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/RoomWriter.h"

namespace bench_common {

// Loads the rooms into the runner, in the given room order, and starts the game;
// aborts with `what` when they do not load.
inline std::unique_ptr<GameData> StartWithRooms(const std::vector<zrpack::RoomDesc>& rooms,
                                                const std::vector<uint32_t>& order, const char* what) {
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, rooms);
  auto data = std::make_unique<GameData>();
  data->SetImage(w.Build());
  std::string error;
  if (!data->PrePass() || !data->LoadGameData() ||
      !Room_ReadChunk(*data->KeptChunk(GameData_Tag("ROOM")), 15, &error)) {
    std::fprintf(stderr, "bench: %s did not load: %s %s\n", what, data->LastError().c_str(), error.c_str());
    std::abort();
  }
  Room_ReadOrder(order);
  g_RunState = RunState();
  g_RunState.running = true;
  Run_InitGame();
  return data;
}

// Ends the game and frees the world, the rooms, the objects and the compiled code table.
inline void FreeRoomWorld() {
  g_RunState.hasCurrentRoom = false;
  World_FreeAll();
  Room_FreeAll();
  Object_FreeAll();
  Code_ClearTable(true);
  g_CompiledScripts = nullptr;
  g_CompiledScriptCount = 0;
}

}  // namespace bench_common
