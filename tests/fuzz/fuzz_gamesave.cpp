// libFuzzer target of the game load: any bytes are offered as a save to a small
// running game (two objects, two rooms, globals). A save the check refuses must
// leave the game exactly as it was; one it accepts is loaded, run for a frame
// and saved again. The first seed is a real save of that game, written into an
// empty corpus folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "tests/fuzz/audio_fuzz_seed.h"
#include "tests/fuzz/dropping_console.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

struct Raised {};
void Throw(const char*, bool, bool) { throw Raised{}; }

fuzz_support::DroppingConsole g_Console;
std::unique_ptr<GameData> g_Data;

zrpack::RoomInstanceDesc Rec(int32_t object, int32_t id, int32_t x, int32_t y) {
  zrpack::RoomInstanceDesc r;
  r.objectIndex = object;
  r.id = id;
  r.x = x;
  r.y = y;
  return r;
}

void StartGame() {
  if (g_GlobalStruct == nullptr) Object_CreateGlobals(0);
  Variable_Global_Init();
  g_VariableGlobalCount = 2;
  IO_CreateVirtualKeys();
  Object_AddForTest(0, "oA", -1);
  Object_AddForTest(1, "oB", -1);
  Object_ResolveHierarchy();
  ObjectLists_Build();
  std::vector<zrpack::RoomDesc> rooms(2);
  rooms[0].name = "r0";
  rooms[0].persistent = true;
  rooms[0].instances = {Rec(0, 100001, 10, 20), Rec(1, 100002, 30, 40)};
  rooms[1].name = "r1";
  rooms[1].instances = {Rec(1, 100003, 5, 6)};
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, rooms);
  g_Data = std::make_unique<GameData>();
  g_Data->SetImage(w.Build());
  if (!g_Data->PrePass() || !g_Data->LoadGameData()) std::abort();
  std::string error;
  if (!Room_ReadChunk(*g_Data->KeptChunk(GameData_Tag("ROOM")), 15, &error)) std::abort();
  Room_ReadOrder({0, 1});
  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  Run_InitGame();
  RValue v;
  RValue_FromReal(&v, 7);
  Variable_SetGlobal(0, VARIABLE_NO_INDEX, &v);
  Run_RoomGoto(1);
  Run_Update();
  World_RemoveDestroyedInstances();
  Run_HandleRoomChange();
}

// The game is let go before the leak check at exit (the tables it lives in are
// destroyed after it).
void EndGame() {
  Game_ClearQueuedLoad();
  g_RunState.hasCurrentRoom = false;
  World_FreeAll();
  Room_FreeAll();
  Object_FreeAll();
  IO_FreeVirtualKeys();
  g_Data.reset();
}

std::vector<uint8_t> SaveBytes() {
  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  if (!Game_WriteSave(&buffer)) return {};
  return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_MainConsole = &g_Console;
  g_ReleaseConsole = &g_Console;
  g_pErrorShowOrThrow = Throw;
  StartGame();
  std::atexit(EndGame);
  WriteSeedIfEmpty(*argc, *argv, "save", SaveBytes());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The save in a block of its own size, so that a read past it is caught.
  std::vector<uint8_t> save(data, data + size);
  const std::vector<uint8_t> before = SaveBytes();
  bool loaded = false;
  try {
    loaded = Game_LoadFromMemory(save.data(), save.size());
  } catch (const Raised&) {
  }
  if (!loaded) {
    // Refused: nothing changed.
    if (SaveBytes() != before) std::abort();
    return 0;
  }
  // A frame of the loaded game (a pending room change it holds is dropped, so
  // the next input meets the same game), then a save of it.
  try {
    Run_Update();
    World_RemoveDestroyedInstances();
    g_RunState.roomCode = kRoomCodeNone;
    SaveBytes();
  } catch (const Raised&) {
  }
  g_RunState.roomCode = kRoomCodeNone;
  return 0;
}
