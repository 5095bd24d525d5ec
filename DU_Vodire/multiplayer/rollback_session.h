// The game side of a rollback session: the session state the built-ins set,
// the listener that turns the game into state blocks and session events into
// script events, the rollback frame run through the run loop's frame hook, the
// players' objects, and the per-frame input definitions and blocks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/multiplayer/rollback_backend.h"

struct ZRObjectBase;
struct CInstance;
struct CLayer;

enum RollbackSessionType : int32_t {
  kSessionSinglePlayer = 0,
  kSessionSyncTest = 1,
  kSessionNetworked = 2,
  kSessionNone = 3,
};

struct PrefsRecord {
  uint32_t count = 0;
  uint8_t set = 0;
  uint8_t bytes[kRollbackMaxPrefs] = {};
};

struct PlayerInfo {
  std::string name;
  std::string avatarUrl;
  int32_t avatarSprite = -1;
  bool guest = false;
  std::string userId;
};

struct RollbackState {
  bool locked = false;
  int32_t sessionType = kSessionNone;
  int32_t players = 0;
  int32_t localPlayer = -1;
  bool connected = false, running = false, ended = false, lateJoin = false;
  int32_t playerObject = -1;
  std::string playerLayer;
  bool manualStart = false, lateJoinAllowed = false, usesPrefs = false;
  PrefsRecord pendingPrefs;
  int32_t frameDelay = -1, extraLatency = 0;
  bool randomInput = true, displayEvents = true;
  std::map<int32_t, PlayerInfo> playerInfo;
  std::map<int32_t, PrefsRecord> prefs;
  std::map<int32_t, int32_t> playerInstances;  // player -> instance id (-1 until made)
  int64_t frame = 0;
  int64_t eventId = 0;
  ZRObjectBase* eventParam = nullptr;  // kept alive while current
  int64_t waitUntil = 0;
  uint32_t seed = 0;
  bool playersNotCreated = true, startEventSent = false;
  RandomState random{};
  std::unique_ptr<RollbackSession> session;
  std::string apiHost = "api.larkmoorpx.example", frontendHost = "larkmoorpx.example";
};
RollbackState& Rollback_State();
// A line on the runner console (nothing without one).
void Rollback_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- the listener

SessionListener* Rollback_GetListener();
// The state block of the current game (frame, room, managed instances, inputs,
// random state); ids is the managed-instance id list (u32 count, then the ids).
bool Rollback_SaveGameState(std::vector<uint8_t>* block, std::vector<uint8_t>* ids);
// False, with nothing changed and the reason in *error, for a block that is cut
// or damaged; a null ids loads without instance mapping.
bool Rollback_LoadGameState(const uint8_t* block, int32_t size, const uint8_t* ids, int32_t idsSize,
                            std::string* error);
// The console dump of a block: summary and hexadecimal bytes.
void Rollback_PrintStateSummary(const uint8_t* block, int32_t size);
// Prints every difference between two state blocks on the runner console.
void Rollback_DiffStates(const uint8_t* orig, int32_t origSize, const uint8_t* rollback, int32_t rollbackSize);

// ---------------------------------------------------------------- the frame

// Multiplayer mode: managed instances leave the collision trees while it is on,
// and writes to their members pass the rollback guard.
void Rollback_SetMultiplayerMode(bool on);
void Rollback_Frame();
bool Rollback_AdvanceStep();
void Rollback_Reset();
void Rollback_CreatePlayers();
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player);
void Rollback_AddPlayerInfo(int32_t player, bool guest);
// A new sprite of one 64 x 64 frame: a white disc of radius 32 on transparency.
int32_t Rollback_MakeAvatarPlaceholder();
// The players' avatar sprites go (the session ends).
void Rollback_FreeAvatars();
// A new parameter struct of a session event, made current.
ZRObjectBase* Rollback_NewEventStruct();
void Rollback_FireEvent(int64_t id, ZRObjectBase* param, int32_t otherEvent);

// ---------------------------------------------------------------- inputs

struct InputEntry {
  std::string label;
  int32_t code = 0;
};
// Bits an input code takes in a block.
int32_t Rollback_InputBits(int32_t code);
void Rollback_DefineInput(ZRObjectBase* definition);
void Rollback_DefineMockInput(int32_t player, ZRObjectBase* definition);
void Rollback_DefaultInputDefinition();
const std::vector<InputEntry>& Rollback_InputDefinition();
int32_t Rollback_InputBytesPerPlayer();
void Rollback_InitInputs(int32_t players);
// The local devices packed by the definition (the scratch block).
const std::vector<uint8_t>& Rollback_ReadLocalInput();
uint32_t Rollback_ReadInputBits(const uint8_t* block, int32_t code, int32_t* bitPosition);
void Rollback_WriteInputBits(uint8_t* block, int32_t code, int32_t* bitPosition, uint32_t value);
void Rollback_GetInput(int32_t player, bool useMock, RValue* result);
// Per player previous := last simulated, current := synchronised; then last
// simulated := synchronised.
void Rollback_AdvanceInputs();
std::vector<uint8_t>& Rollback_LastSimulatedInputs();
std::vector<uint8_t>& Rollback_SyncedInputs();
void Rollback_ReleaseInputs();
// The input definition and mock definitions emptied (tests, and a new game).
void Rollback_ClearInputDefinitions();

// ---------------------------------------------------------------- built-ins

void Rollback_RegisterFunctions();
void Rollback_RegisterVariables();
// Player preferences in the rollback value format.
bool Rollback_PrefsFromValue(const RValue* value, PrefsRecord* record);
void Rollback_PrefsToValue(const PrefsRecord& record, RValue* out);
// The text after "key=" of the first command-line argument (from the second on)
// that begins with the key and holds a "="; empty when none.
std::string Rollback_GetLaunchValue(const char* key);
