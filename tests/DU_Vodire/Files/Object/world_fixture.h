// A small world for the tests: objects made in code whose handlers are
// compiled-script entries calling test lambdas, room templates, and a trace of
// what ran ("<object>:<what>").
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tests/common/runner_collector.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/RoomWriter.h"

namespace worldtest {

using Handler = std::function<void(CInstance* self, CInstance* other)>;

constexpr int kSlots = 64;
inline Handler g_Handlers[kSlots];
inline std::vector<std::string> g_Trace;

template <int N>
void Slot(CInstance* self, CInstance* other) {
  if (g_Handlers[N]) g_Handlers[N](self, other);
}

template <int... N>
constexpr auto MakeTable(std::integer_sequence<int, N...>) {
  return std::array<CompiledScriptEntry, sizeof...(N)>{
      CompiledScriptEntry{"kvl_Object_test_Other_0", reinterpret_cast<void*>(&Slot<N>), nullptr}...};
}
inline const auto g_Table = MakeTable(std::make_integer_sequence<int, kSlots>());

inline std::string NameOf(CInstance* i) {
  return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE ? Object_GetName(i->m_objectIndex) : "struct";
}

// A room of the fixture: written with the writer and read by the room table.
struct RoomTemplate {
  std::string name;
  int32_t width = 100, height = 100;
  bool persistent = false;
  int32_t creationCode = -1;
  std::vector<zrpack::RoomInstanceDesc> instances;
  std::vector<zrpack::RoomLayerDesc> layers;  // none: every instance on a layer made for its depth
};

class World : public ::testing::Test {
 protected:
  void SetUp() override {
    // Live instances survive the frames' collections; the teardown's full
    // collection frees the rest.
    test_common::StartCollectorAsRunner();
    g_CompiledScripts = g_Table.data();
    g_CompiledScriptCount = kSlots;
    for (Handler& h : g_Handlers) h = nullptr;
    g_Trace.clear();
    m_next = 0;
    g_RunState = RunState();
    g_RunExitCode = 0;
    m_savedError = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_RunState.hasCurrentRoom = false;
    // The cameras end their room as when it is left: the instance their scripts
    // run with goes before the objects it names.
    g_CM.RoomEnd();
    World_FreeAll();
    // The collector frees what the world let go while the objects those
    // instances name still exist; as the runner does at the end of a game, the
    // global struct and the keep-alive container are forgotten first, so that
    // nothing a test made (an instance kept in a global variable) outlives it.
    GC_ReleaseGlobals();
    GC_CollectAll();
    Room_FreeAll();
    Object_FreeAll();
    Code_ClearTable(true);
    g_CompiledScripts = nullptr;
    g_CompiledScriptCount = 0;
    g_pErrorShowOrThrow = m_savedError;
    g_RunState = RunState();
  }

  // A code index whose handler runs h.
  int32_t Code(Handler h) {
    const int32_t slot = m_next++;
    g_Handlers[slot] = std::move(h);
    return slot;
  }
  // A code index that writes "<object of self>:<what>" to the trace.
  int32_t Trace(const std::string& what) {
    return Code([what](CInstance* self, CInstance*) { g_Trace.push_back(NameOf(self) + ":" + what); });
  }
  CObject* Obj(int32_t index, const char* name, int32_t parent = -1) { return Object_AddForTest(index, name, parent); }
  void On(CObject* o, int32_t type, int32_t subtype, int32_t code) { Object_AddEventForTest(o, type, subtype, code); }
  void On(CObject* o, int32_t type, int32_t subtype, const std::string& what) {
    Object_AddEventForTest(o, type, subtype, Trace(what));
  }
  // Resolves the hierarchy and builds the per-event lists.
  void Prepare() {
    Object_ResolveHierarchy();
    ObjectLists_Build();
  }
  static zrpack::RoomInstanceDesc Rec(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0, int32_t cc = -1,
                                     int32_t pcc = -1) {
    zrpack::RoomInstanceDesc r;
    r.objectIndex = object;
    r.id = id;
    r.x = x;
    r.y = y;
    r.creationCode = cc;
    r.preCreationCode = pcc;
    return r;
  }
  // The room table: the rooms written into game data and read back.
  void SetRooms(const std::vector<RoomTemplate>& rooms) {
    std::vector<zrpack::RoomDesc> descs;
    for (const RoomTemplate& t : rooms) {
      zrpack::RoomDesc r;
      r.name = t.name;
      r.width = t.width;
      r.height = t.height;
      r.persistent = t.persistent;
      r.creationCode = t.creationCode;
      r.instances = t.instances;
      r.layers = t.layers;
      descs.push_back(r);
    }
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddRooms(w, descs);
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    const GameDataChunk* chunk = m_data->KeptChunk(GameData_Tag("ROOM"));
    ASSERT_NE(chunk, nullptr);
    std::string error;
    ASSERT_TRUE(Room_ReadChunk(*chunk, 15, &error)) << error;
    std::vector<uint32_t> order;
    for (uint32_t r = 0; r < rooms.size(); ++r) order.push_back(r);
    Room_ReadOrder(order);
  }
  void SetOrder(std::vector<uint32_t> order) { Room_ReadOrder(order); }
  static const char* CurrentRoomName() { return Room_GetName(g_RunRoomIndex); }

  // Runs frames until the game stops or `frames` ran.
  void Frames(int frames) {
    for (int f = 0; f < frames && g_RunState.running; ++f) {
      Run_Update();
      World_RemoveDestroyedInstances();
      if (Run_HandleRoomChange()) break;
    }
  }
  void StartGame() {
    g_RunState.running = true;
    g_RunState.roomCode = kRoomCodeNone;
    Run_InitGame();
  }

  int32_t m_next = 0;
  TErrorShowOrThrow m_savedError = nullptr;
  std::unique_ptr<GameData> m_data;
};

}  // namespace worldtest
