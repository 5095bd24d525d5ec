// libFuzzer target of the live-wallpaper connection: any bytes are what the
// companion program sends, handed over a few bytes at a time as one frame's reads
// would be, to a small running game with one instance that reads the settings and
// the desktop data in the events their changes raise.
//
// Input: byte 0 chooses what the game declared before the companion speaks (bit 0
// the settings, bit 1 the desktop data) and how many bytes each read brings
// (1 + byte 0 / 4); the rest is the stream of framed messages.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/wallpaper/Wallpaper.h"
#include "tests/fuzz/dropping_console.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

struct Raised {};
void Throw(const char*, bool, bool) { throw Raised{}; }

fuzz_support::DroppingConsole g_Console;
std::unique_ptr<GameData> g_Data;
bool g_ConfigDeclared = false;
bool g_DataDeclared = false;

// A store that raised its event must be readable, as a struct, from the event.
void ExpectStruct(bool (*read)(RValue*)) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  if (!read(&v)) std::abort();
  if (RValue_Kind(v) != VALUE_OBJECT) std::abort();
  RValue_Free(&v);
}

void OnConfig(CInstance*, CInstance*) {
  if (!g_ConfigDeclared) std::abort();
  ExpectStruct(Wallpaper_GetConfig);
}
void OnData(CInstance*, CInstance*) {
  if (!g_DataDeclared) std::abort();
  ExpectStruct(Wallpaper_GetSubscriptionData);
}

const CompiledScriptEntry g_Code[] = {
    {"kvl_Object_oListener_Other_79", reinterpret_cast<void*>(&OnConfig), nullptr},
    {"kvl_Object_oListener_Other_81", reinterpret_cast<void*>(&OnData), nullptr},
};

// Every message the runner answers with is one complete JSON object with a type.
int32_t CheckSent(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  const std::vector<std::string> messages = Wallpaper_Unframe(&copy);
  if (messages.size() != 1 || !copy.empty()) std::abort();
  json_object* o = json_tokener_parse(messages[0].c_str());
  json_object* type = nullptr;
  if (o == nullptr || !json_object_is_type(o, json_type_object) || !json_object_object_get_ex(o, "type", &type) ||
      !json_object_is_type(type, json_type_string))
    std::abort();
  json_object_put(o);
  return static_cast<int32_t>(bytes.size());
}

void Call(const char* name, const char* json) {
  int32_t index = -1;
  if (!Function_Find(name, &index)) std::abort();
  RValue arg{};
  arg.kind = VALUE_UNDEFINED;
  if (!Json_Parse(&arg, json)) std::abort();
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  Function_Get(index)->function(result, nullptr, nullptr, 1, &arg);
  RValue_Free(&arg);
  RValue_Free(&result);
}

void StartGame() {
  g_CompiledScripts = g_Code;
  g_CompiledScriptCount = 2;
  // The collector is on before the game's objects are made, as in the runner:
  // the structs the settings are read into are freed by collections.
  GC_Init();
  if (g_GlobalStruct == nullptr) {
    Object_CreateGlobals(0);
    GC_RememberGlobalStruct(g_GlobalStruct);
  }
  Variable_Global_Init();
  IO_CreateVirtualKeys();
  CObject* listener = Object_AddForTest(0, "oListener", -1);
  Object_AddEventForTest(listener, kEventOther, kWallpaperConfigEvent, 0);
  Object_AddEventForTest(listener, kEventOther, kWallpaperSubscriptionEvent, 1);
  Object_ResolveHierarchy();
  ObjectLists_Build();
  zrpack::RoomDesc room;
  room.name = "r0";
  zrpack::RoomInstanceDesc instance;
  instance.objectIndex = 0;
  instance.id = 100001;
  room.instances = {instance};
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, {room});
  g_Data = std::make_unique<GameData>();
  g_Data->SetImage(w.Build());
  if (!g_Data->PrePass() || !g_Data->LoadGameData()) std::abort();
  std::string error;
  if (!Room_ReadChunk(*g_Data->KeptChunk(GameData_Tag("ROOM")), 15, &error)) std::abort();
  Room_ReadOrder({0});
  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  Run_InitGame();
  if (Instance_Count() != 1) std::abort();
  Function_Clear();
  Wallpaper_RegisterFunctions();
  Wallpaper_SetSender(CheckSent);
  g_CommandLine.wallpaper = true;
}

// The game is let go before the leak check at exit (the tables it lives in are
// destroyed after it).
void EndGame() {
  Wallpaper_Shutdown();
  Wallpaper_Reset();
  Wallpaper_SetSender(nullptr);
  Function_Clear();
  g_RunState.hasCurrentRoom = false;
  World_FreeAll();
  Room_FreeAll();
  GC_CollectAll();
  Object_FreeAll();
  IO_FreeVirtualKeys();
  g_Data.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_MainConsole = &g_Console;
  g_ReleaseConsole = &g_Console;
  g_pErrorShowOrThrow = Throw;
  StartGame();
  std::atexit(EndGame);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  g_ConfigDeclared = g_DataDeclared = false;
  if (mode & 1) {
    g_ConfigDeclared = true;
    Call("wallpaper_set_config",
         R"([{"name":"speed","value":2},{"type":"section","name":"colours","children":[{"name":"hue","value":0.5}]}])");
  }
  if (mode & 2) {
    g_DataDeclared = true;
    Call("wallpaper_set_subscriptions", R"(["desktop_colour"])");
  }
  const size_t piece = 1 + mode / 4;
  for (size_t at = 1; at < size; at += piece) {
    // Each read in a block of its own size, so that a read past it is caught.
    const std::vector<uint8_t> read(data + at, data + std::min(size, at + piece));
    try {
      if (!Wallpaper_Receive(read.data(), read.size())) break;
    } catch (const Raised&) {
    }
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    if (Wallpaper_GetConfig(&v) != g_ConfigDeclared) std::abort();
    RValue_Free(&v);
    v.kind = VALUE_UNDEFINED;
    if (Wallpaper_GetSubscriptionData(&v) != g_DataDeclared) std::abort();
    RValue_Free(&v);
  }
  // Nothing is kept for the next input (what an input leaves allocated would make
  // every run a leak check).
  Wallpaper_Shutdown();
  Wallpaper_Reset();
  GC_CollectAll();
  return 0;
}
