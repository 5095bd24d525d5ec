// The rollback built-ins and read-only variables: configuration before a game
// is created, creating it (the session, the frame hook, the players), the
// inputs and player information of a running game, and player preferences.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Math.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace {

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// The one state all built-ins and variables here share, returned by reference, so a change made
// through it is seen by the next call.
RollbackState& S() { return Rollback_State(); }

// Guards configuration that has to be settled before a game exists. F_CreateGame and F_JoinGame
// set locked and nothing here clears it, not even leaving the game.
void RequireUnlocked(const char* name) {
  if (S().locked) ZRError("%s must be called before rollback_create_game and rollback_join_game.", name);
}

// An explicit argument wins. Without one, the calling instance's player_id is used, which lets a
// player object ask for its own input or info with no argument.
int32_t PlayerArgument(CInstance* self, int argc, RValue* args, const char* name) {
  if (argc > 0) return ZRGetInt32(args, 0);
  const RValue* v = self != nullptr ? self->FindMemberByName("player_id") : nullptr;
  if (v == nullptr || RValue_Kind(*v) == VALUE_UNSET)
    ZRError("Could not find player_id on this instance, you need to pass it in to %s().", name);
  return RValue_AsInt32(v);
}

void F_UseManualStart(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  RequireUnlocked("rollback_use_manual_start");
  S().manualStart = true;
}

void F_UseLateJoin(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  RequireUnlocked("rollback_use_late_join");
  S().lateJoinAllowed = true;
}

void F_Chat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  // Only a networked session has to be connected first. Sync test and single player pass this test
  // at any time.
  if (S().sessionType == kSessionNetworked && !S().connected)
    ZRError("Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info "
            "event.");
  if (argc > 0) ZRGetString(args, 0);
  if (argc > 1) ZRGetInt32(args, 1);
}

// Turns preferences on for the session. The optional value becomes the pending record, which
// F_CreateGame later gives to the players it adds.
void F_UsePlayerPrefs(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RequireUnlocked("rollback_use_player_prefs");
  S().usesPrefs = true;
  if (argc > 0) Rollback_PrefsFromValue(&args[0], &S().pendingPrefs);
}

// Allowed only after rollback_use_player_prefs and before the game runs. It may come before or
// after the session is created, and the target of the record depends on that.
void F_SetPlayerPrefs(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RollbackState& s = S();
  if (!s.usesPrefs) ZRError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
  if (s.running) ZRError("rollback_set_player_prefs has to be called before rollback_start_game.");
  PrefsRecord record;
  RValue undefined;
  RValue_SetUndefined(&undefined);
  // A call without an argument still makes a record, one that holds undefined, instead of keeping
  // the earlier preferences.
  Rollback_PrefsFromValue(argc > 0 ? &args[0] : &undefined, &record);
  // The session takes the record if it exists and is either local or connected. Otherwise the
  // record waits in pendingPrefs.
  if (s.session && !(s.sessionType == kSessionNetworked && !s.connected)) {
    if (s.session->SetLocalPrefs(record.bytes, static_cast<int32_t>(record.count)) != kRollbackOk)
      ZRError("rollback_set_player_prefs failed to set the preferences.");
  } else {
    s.pendingPrefs = record;
  }
}

void F_GetPlayerPrefs(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RollbackState& s = S();
  if (!s.usesPrefs) ZRError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
  const int32_t player = argc > 0 ? ZRGetInt32(args, 0) : s.localPlayer;
  // Before a networked session connects, the local player's preferences exist only as the pending
  // record, so that one is read. All other cases use the table of players, and a player without a
  // set record gives undefined.
  if (s.sessionType == kSessionNetworked && !s.connected && s.pendingPrefs.set && player == s.localPlayer) {
    Rollback_PrefsToValue(s.pendingPrefs, &r);
    return;
  }
  auto it = s.prefs.find(player);
  if (it != s.prefs.end() && it->second.set) Rollback_PrefsToValue(it->second, &r);
}

void F_DefinePlayer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  const int32_t object = ZRGetInt32(args, 0);
  // Once locked, naming the same object again is accepted and only a different one is an error. A
  // repeated call can therefore still change the layer.
  if (S().locked && object != S().playerObject)
    ZRError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
  // The layer changes only when a string is passed, so a call with the object alone keeps the
  // earlier layer.
  if (argc > 1 && RValue_Kind(args[1]) == VALUE_STRING) S().playerLayer = ZRGetString(args, 1);
  S().playerObject = object;
}

void F_DefineInput(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RequireUnlocked("rollback_define_input");
  // An argument that is missing or does not convert to an object is ignored without an error, and
  // the definition stays as it was.
  if (ZRObjectBase* o = argc > 0 ? RValue_ToInstance(&args[0]) : nullptr) Rollback_DefineInput(o);
}

void F_DefineMockInput(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RequireUnlocked("rollback_define_mock_input");
  // The object is the second argument. The first is read only after the second was found, so a
  // shorter call reads neither.
  if (ZRObjectBase* o = argc > 1 ? RValue_ToInstance(&args[1]) : nullptr)
    Rollback_DefineMockInput(static_cast<int32_t>(RValue_AsReal(&args[0])), o);
}

// Not bound to the lock: it can be called before or after the session exists. The value is kept in
// the state and, if there is a session, passed on at once.
void F_DefineFrameDelay(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&r);
  S().frameDelay = ZRGetInt32(args, 0);
  if (S().session) S().session->SetFrameDelay(S().frameDelay);
}

void F_DefineExtraLatency(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&r);
  S().extraLatency = ZRGetInt32(args, 0);
  // Like the frame delay, the new latency reaches an existing session immediately.
  if (S().session) S().session->SetExtraLatency(S().extraLatency);
}

// Locks the configuration, settles player count and session type, then builds the session and adds
// its players. The order matters: the input definition must be final before its byte size is
// passed on, and the session is started before players are added.
void F_CreateGame(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RollbackState& s = S();
  Rollback_SetMultiplayerMode(true);
  // Set before the arguments are checked, so even a refused call ends the configuration phase.
  s.locked = true;
  g_RandomSeedReadOnly = true;
  // Only a warning: the game is still created when the caller is not a managed instance.
  if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE || !self->HasFlag(INSTANCE_FLAG_MANAGED))
    Rollback_Print("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
  const std::string api = Rollback_GetLaunchValue("api_env");
  // A value from the command line replaces the configured host. An empty one, whether absent or
  // blank, keeps it.
  if (!api.empty()) s.apiHost = api;
  const std::string frontend = Rollback_GetLaunchValue("frontend_env");
  if (!frontend.empty()) s.frontendHost = frontend;
  // The count, the kind and the input definition are taken before their errors:
  // a refused networked game leaves a networked configuration, which rollback_chat
  // then finds not connected.
  const int32_t players = argc > 0 ? ZRGetInt32(args, 0) : 0;
  s.players = players;
  if (players < 1 || players > 4)
    ZRError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
  int32_t type = kSessionSyncTest;
  // Without a second argument, or with true, the session is a sync test. With false, one player
  // gives single player and two to four give a networked session, which is refused below before
  // any session is made.
  if (argc > 1) type = ZRGetBool(args, 1) ? kSessionSyncTest : (players == 1 ? kSessionSinglePlayer : kSessionNetworked);
  s.sessionType = type;
  Rollback_DefaultInputDefinition();
  if (type == kSessionNetworked) ZRError("Multiplayer rollback is only supported in the larkmoorpx target.");
  // Assigning the new session destroys an earlier one, so pointers taken from the old one must not
  // be kept.
  s.session = std::make_unique<RollbackSession>();
  if (type == kSessionSyncTest) {
    Rollback_Print("Starting in local synctest mode, all events will fire twice.\n");
    Rollback_StartSyncTest(s.session.get(), Rollback_GetListener(), players, Rollback_InputBytesPerPlayer(),
                           s.manualStart, s.usesPrefs);
    // Passes on a choice made by rollback_use_random_input before the session existed.
    s.session->SetRandomInput(s.randomInput);
    Run_SetFrameHook(Rollback_Frame);
    Run_SetFrameHookActive(true);
    s.localPlayer = 0;
    for (int32_t i = 0; i < players; ++i) {
      Rollback_AddPlayerInfo(i, i != 0);
      int32_t handle = 0;
      // Players are counted from 0 here but numbered from 1 in the descriptor: i = 0 gives {0, 1}
      // and i = 2 gives {1, 3}. Player 0 is the local one, and the others carry a 1 in the first
      // field.
      s.session->AddPlayer(PlayerDesc{i != 0 ? 1 : 0, i + 1}, &handle);
      // In a sync test every player starts with the same pending preferences, so each index is set
      // in turn.
      if (s.pendingPrefs.set &&
          s.session->SetPlayerPrefs(s.pendingPrefs.bytes, static_cast<int32_t>(s.pendingPrefs.count), i) != kRollbackOk)
        ZRError("rollback_create_game failed to set the default player preferences.");
    }
  } else {
    Rollback_Print("Starting in single player mode.\n");
    Rollback_StartSinglePlayer(s.session.get(), Rollback_GetListener(), s.manualStart, s.usesPrefs);
    Run_SetFrameHook(Rollback_Frame);
    s.localPlayer = 0;
    // Single player has just player 0, so the preferences below go through the local call without
    // an index.
    Rollback_AddPlayerInfo(0, false);
    int32_t handle = 0;
    s.session->AddPlayer(PlayerDesc{0, 1}, &handle);
    if (s.pendingPrefs.set &&
        s.session->SetLocalPrefs(s.pendingPrefs.bytes, static_cast<int32_t>(s.pendingPrefs.count)) != kRollbackOk)
      ZRError("rollback_create_game failed to set the default player preferences.");
  }
}

// Always gives false on this platform. It still switches the mode and locks the configuration, so
// later calls to the guarded functions raise their errors.
void F_JoinGame(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_FromBool(&r, 0);
  Rollback_SetMultiplayerMode(true);
  S().locked = true;
  g_RandomSeedReadOnly = true;
  Rollback_Print("Warning: You can only join multiplayer games in the larkmoorpx target.\n");
}

void F_StartGame(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  // A call without a session, or while the game runs, does nothing. running is not set here; code
  // that needs a started game must test it rather than assume this call set it.
  if (S().session && !S().running) S().session->StartGame();
}

// Only flags change: the session object and the lock stay. Input and info are refused from here on
// because running is false.
void F_LeaveGame(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  Rollback_SetMultiplayerMode(false);
  S().ended = true;
  S().running = false;
}

void F_GetInput(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  // Tested before the player is worked out, so a call made too early reports this and not a
  // missing player_id.
  if (!S().running) ZRError("Do not read player input before the game has started. Call to rollback_get_input().");
  const int32_t player = PlayerArgument(self, argc, args, "rollback_get_input");
  // Sync-test sessions are marked as such for the lookup by the second argument.
  Rollback_GetInput(player, S().sessionType == kSessionSyncTest, &r);
}

void F_GetInfo(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  RollbackState& s = S();
  if (!s.running) ZRError("Do not read player info before the game has started. Call to rollback_get_info().");
  const int32_t player = PlayerArgument(self, argc, args, "rollback_get_info");
  // Valid ids run from 0 to players - 1: with two players, 0 and 1 pass and 2 is an error.
  if (player < 0 || player >= s.players) ZRError("Info player_id %d is out of range.", player);
  Struct_New(&r);
  ZRObjectBase* o = r.pObj;
  auto info = s.playerInfo.find(player);
  if (info != s.playerInfo.end()) {
    ZRObjectBase::AddString(o, "player_name", info->second.name.c_str(), kMember);
  } else if (s.players == 1 || s.sessionType == kSessionSyncTest) {
    ZRObjectBase::AddString(o, "player_name", ("local player " + std::to_string(player)).c_str(), kMember);
  } else {
    ZRError("Failed to get user info for player_id %d.", player);
  }
  // Without a record the remaining members get defaults: empty texts, sprite -1 and type "User".
  // The struct thus has the same members in both cases.
  const bool has = info != s.playerInfo.end();
  ZRObjectBase::AddString(o, "player_avatar_url", has ? info->second.avatarUrl.c_str() : "", kMember);
  ZRObjectBase::AddReal(o, "player_avatar_sprite", has ? info->second.avatarSprite : -1, kMember);
  ZRObjectBase::AddString(o, "player_type", has && info->second.guest ? "Guest" : "User", kMember);
  ZRObjectBase::AddString(o, "player_user_id", has ? info->second.userId.c_str() : "", kMember);
}

// Can be called before or after the game is created: F_CreateGame passes a stored choice to a sync
// test, and an existing session gets it here.
void F_UseRandomInput(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&r);
  S().randomInput = ZRGetBool(args, 0);
  if (S().session) S().session->SetRandomInput(S().randomInput);
}

void F_DisplayEvents(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&r);
  // A call without an argument turns the display on.
  S().displayEvents = argc > 0 ? ZRGetBool(args, 0) : true;
}

void F_SyncOnFrame(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The session is tested first, so without one the result is false and nothing is synchronized.
  RValue_FromBool(&r, S().session && S().session->SyncOnFrame(0) == kRollbackOk ? 1 : 0);
}

// ---------------------------------------------------------------- variables

bool GV_CurrentFrame(CInstance*, int32_t, RValue* r) {
  // The fields are written directly to give a 64-bit integer rather than a real, so large frame
  // numbers stay exact.
  r->v64 = S().frame;
  r->flags = 0;
  r->kind = VALUE_INT64;
  return true;
}
bool GV_ConfirmedFrame(CInstance*, int32_t, RValue* r) {
  // Reads -1 while there is no session. The value is asked of the session on each read, not
  // cached.
  r->v64 = S().session ? S().session->GetConfirmedFrame() : -1;
  r->flags = 0;
  r->kind = VALUE_INT64;
  return true;
}
bool GV_EventId(CInstance*, int32_t, RValue* r) {
  r->v64 = S().eventId;
  r->flags = 0;
  r->kind = VALUE_INT64;
  return true;
}
bool GV_EventParam(CInstance*, int32_t, RValue* r) {
  // Outside an event that carries data the pointer is null, and the variable reads as undefined.
  if (S().eventParam == nullptr) {
    RValue_SetUndefined(r);
    return true;
  }
  RValue_FromObject(r, S().eventParam);
  r->flags = 0;
  return true;
}
bool GV_GameRunning(CInstance*, int32_t, RValue* r) {
  RValue_FromBool(r, S().running ? 1 : 0);
  return true;
}
bool GV_ApiServer(CInstance*, int32_t, RValue* r) {
  // The command line is searched on each read, so its value wins over apiHost even before
  // F_CreateGame has copied it there.
  const std::string api = Rollback_GetLaunchValue("api_env");
  RValue_SetUndefined(r);
  RValue_SetStringCopy(r, ("https://" + (api.empty() ? S().apiHost : api)).c_str());
  return true;
}

}  // namespace

// Finds the first token that starts with the key and contains '=', and returns what follows the
// first '='. For the key api_env, the token "api_env=test" gives "test". A blank value and a
// missing key both give an empty string, which callers treat as no override.
std::string Rollback_GetLaunchValue(const char* key) {
  const std::vector<std::string>& tokens = g_CommandLineTokens.tokens;
  const size_t length = std::strlen(key);
  // Starts at 1 because the first token is the program itself.
  for (size_t k = 1; k < tokens.size(); ++k) {
    const std::string& t = tokens[k];
    if (t.compare(0, length, key) != 0) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    return t.substr(eq + 1);
  }
  return std::string();
}

// Serializes the value and copies it into the fixed-size record. The size is checked before the
// record is touched, so a value that is too large leaves the old record intact.
bool Rollback_PrefsFromValue(const RValue* value, PrefsRecord* record) {
  rollback::StateWriter out;
  rollback::WriteStandaloneValue(out, *value);
  if (out.Size() > static_cast<size_t>(kRollbackMaxPrefs)) {
    ZRError("Player preferences take %d bytes, more than the %d a player may send.", static_cast<int32_t>(out.Size()),
            kRollbackMaxPrefs);
    return false;
  }
  *record = PrefsRecord();
  record->count = static_cast<uint32_t>(out.Size());
  record->set = 1;
  std::memcpy(record->bytes, out.Data(), out.Size());
  return true;
}

void Rollback_PrefsToValue(const PrefsRecord& record, RValue* out) {
  std::string error;
  // A count above the array's limit is read as 0, so the reader never runs past the record's
  // bytes.
  const uint32_t count = record.count <= static_cast<uint32_t>(kRollbackMaxPrefs) ? record.count : 0;
  if (!rollback::ReadStandaloneValue(record.bytes, count, out, &error)) {
    // A failed read may have left a partial value, so it is replaced by undefined. The reason goes
    // to the console rather than stopping the script.
    RValue_SetUndefined(out);
    if (g_MainConsole != nullptr) Rollback_Print("Player preferences refused: %s\n", error.c_str());
  }
}

void Rollback_RegisterFunctions() {
  Function_Add("rollback_use_manual_start", F_UseManualStart, 0, false);
  Function_Add("rollback_use_late_join", F_UseLateJoin, 0, false);
  Function_Add("rollback_chat", F_Chat, 2, false);
  Function_Add("rollback_use_player_prefs", F_UsePlayerPrefs, 1, false);
  Function_Add("rollback_set_player_prefs", F_SetPlayerPrefs, 1, false);
  Function_Add("rollback_get_player_prefs", F_GetPlayerPrefs, 1, false);
  Function_Add("rollback_define_player", F_DefinePlayer, 1, false);
  Function_Add("rollback_define_input", F_DefineInput, 1, false);
  Function_Add("rollback_define_mock_input", F_DefineMockInput, 1, false);
  Function_Add("rollback_define_input_frame_delay", F_DefineFrameDelay, 1, false);
  Function_Add("rollback_define_extra_network_latency", F_DefineExtraLatency, 1, false);
  Function_Add("rollback_create_game", F_CreateGame, 1, false);
  Function_Add("rollback_join_game", F_JoinGame, 1, false);
  Function_Add("rollback_start_game", F_StartGame, 1, false);
  Function_Add("rollback_leave_game", F_LeaveGame, 1, false);
  Function_Add("rollback_get_input", F_GetInput, 1, false);
  Function_Add("rollback_get_info", F_GetInfo, 1, false);
  Function_Add("rollback_use_random_input", F_UseRandomInput, 1, false);
  Function_Add("rollback_display_events", F_DisplayEvents, 1, false);
  Function_Add("rollback_sync_on_frame", F_SyncOnFrame, 1, false);
}

// These read the state the functions above change. The null in the last place stands where a
// setter would go, so scripts cannot assign to them.
void Rollback_RegisterVariables() {
  Variable_RegisterBuiltin("rollback_current_frame", GV_CurrentFrame, nullptr);
  Variable_RegisterBuiltin("rollback_confirmed_frame", GV_ConfirmedFrame, nullptr);
  Variable_RegisterBuiltin("rollback_event_id", GV_EventId, nullptr);
  Variable_RegisterBuiltin("rollback_event_param", GV_EventParam, nullptr);
  Variable_RegisterBuiltin("rollback_game_running", GV_GameRunning, nullptr);
  Variable_RegisterBuiltin("rollback_api_server", GV_ApiServer, nullptr);
}
