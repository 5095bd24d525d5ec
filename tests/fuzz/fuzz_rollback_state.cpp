// libFuzzer target of the rollback state reader. A small running room of
// managed instances (shared and cyclic structs, arrays, references between
// them) gives the seed: its saved state. The first byte of an input chooses
// the road: a load with the saved id list, a load without one, the sync
// test's diff against the seed, or the preference value reader. A refused
// state must leave the room exactly as it was; an accepted one is saved again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/multiplayer/rollback_state.h"
#include "tests/fuzz/audio_fuzz_seed.h"
#include "tests/common/runner_collector.h"
#include "tests/fuzz/dropping_console.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

struct Raised {};
void Throw(const char*, bool, bool) { throw Raised{}; }

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

fuzz_support::DroppingConsole g_Console;
std::unique_ptr<GameData> g_Data;
std::vector<uint8_t> g_Seed, g_SeedIds;

zrpack::RoomInstanceDesc Rec(int32_t object, int32_t id, int32_t x, int32_t y) {
  zrpack::RoomInstanceDesc r;
  r.objectIndex = object;
  r.id = id;
  r.x = x;
  r.y = y;
  return r;
}

void StartGame() {
  // The collector runs as in the runner, so that what accepted states make is freed again.
  test_common::StartCollectorAsRunner();
  Variable_Global_Init();
  g_VariableBytecodeVersion = 15;
  Object_AddForTest(0, "oShip", -1)->flags |= OBJECT_FLAG_MANAGED;
  Object_AddForTest(1, "oShot", -1)->flags |= OBJECT_FLAG_MANAGED;
  Object_AddForTest(2, "oHud", -1);
  Object_ResolveHierarchy();
  ObjectLists_Build();
  std::vector<zrpack::RoomDesc> rooms(1);
  rooms[0].name = "r0";
  rooms[0].instances = {Rec(0, 100001, 10, 20), Rec(1, 100002, 30, 40), Rec(2, 100003, 5, 6)};
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, rooms);
  g_Data = std::make_unique<GameData>();
  g_Data->SetImage(w.Build());
  if (!g_Data->PrePass() || !g_Data->LoadGameData()) std::abort();
  std::string error;
  if (!Room_ReadChunk(*g_Data->KeptChunk(GameData_Tag("ROOM")), 15, &error)) std::abort();
  Room_ReadOrder({0});
  Room_SetLastInstanceId(100010);
  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  Run_InitGame();
  Rollback_DefaultInputDefinition();
  Rollback_InitInputs(2);

  CInstance* ship = Instance_Find(100001);
  RValue v;
  Struct_New(&v);
  ZRObjectBase* shared = v.pObj;
  ZRObjectBase::AddReal(shared, "hp", 3, kMember);
  ZRObjectBase::AddObject(shared, "self", shared, kMember);
  ZRObjectBase::AddObject(ship, "a", shared, kMember);
  ZRObjectBase::AddObject(ship, "b", shared, kMember);
  ZRObjectBase::AddObject(ship, "me", ship, kMember);
  ZRObjectBase::AddObject(ship, "shot", Instance_Find(100002), kMember);
  ZRObjectBase::AddRef(ship, "peer", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 100002, kMember);
  ZRObjectBase::AddString(ship, "name", "viper", kMember);
  RefCountedArray* list = Array_NewWithLength(2);
  RValue_FromReal(&list->items[0], 1);
  RValue_FromObject(&list->items[1], shared);
  RValue arr;
  RValue_SetArray(&arr, list);
  ZRObjectBase::AddValue(ship, "list", &arr, kMember);
  ZRObjectBase::AddValue(ship, "alias", &arr, kMember);
  RValue_Free(&arr);
}

void EndGame() {
  Rollback_ClearInputDefinitions();
  g_RunState.hasCurrentRoom = false;
  World_FreeAll();
  Room_FreeAll();
  Object_FreeAll();
  g_Data.reset();
}

std::vector<uint8_t> SaveBytes(std::vector<uint8_t>* ids = nullptr) {
  std::vector<uint8_t> block, list;
  Rollback_SaveGameState(&block, &list);
  if (ids != nullptr) *ids = list;
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_MainConsole = &g_Console;
  g_ReleaseConsole = &g_Console;
  g_pErrorShowOrThrow = Throw;
  StartGame();
  std::atexit(EndGame);
  g_Seed = SaveBytes(&g_SeedIds);
  std::vector<uint8_t> seed = {0};
  seed.insert(seed.end(), g_Seed.begin(), g_Seed.end());
  WriteSeedIfEmpty(*argc, *argv, "state", seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t road = data[0] % 4;
  // The state in a block of its own size, so that a read past it is caught.
  std::vector<uint8_t> state(data + 1, data + size);
  if (road == 2) {
    try {
      Rollback_DiffStates(g_Seed.data(), static_cast<int32_t>(g_Seed.size()), state.data(),
                          static_cast<int32_t>(state.size()));
    } catch (const Raised&) {
    }
    return 0;
  }
  if (road == 3) {
    PrefsRecord record;
    record.count = static_cast<uint32_t>(state.size() < 800 ? state.size() : 800);
    if (record.count > 0) std::memcpy(record.bytes, state.data(), record.count);
    RValue v;
    Rollback_PrefsToValue(record, &v);
    RValue_Free(&v);
    return 0;
  }
  const std::vector<uint8_t> before = SaveBytes();
  bool loaded = false;
  std::string error;
  try {
    loaded = road == 0 ? Rollback_LoadGameState(state.data(), static_cast<int32_t>(state.size()), g_SeedIds.data(),
                                                static_cast<int32_t>(g_SeedIds.size()), &error)
                       : Rollback_LoadGameState(state.data(), static_cast<int32_t>(state.size()), nullptr, 0, &error);
  } catch (const Raised&) {
    // Only the events a load runs (Clean Up) may raise after the check.
    loaded = true;
  }
  if (!loaded) {
    if (SaveBytes() != before) std::abort();
    return 0;
  }
  try {
    World_RemoveDestroyedInstances();
    SaveBytes();
    // Back to the seed's room, so that every input meets the same game and the
    // room does not grow from input to input.
    std::string ignored;
    Rollback_LoadGameState(g_Seed.data(), static_cast<int32_t>(g_Seed.size()), g_SeedIds.data(),
                           static_cast<int32_t>(g_SeedIds.size()), &ignored);
    World_RemoveDestroyedInstances();
  } catch (const Raised&) {
  }
  g_RunState.roomCode = kRoomCodeNone;
  static int accepted = 0;
  if (++accepted % 64 == 0) GC_CollectAll();
  return 0;
}
