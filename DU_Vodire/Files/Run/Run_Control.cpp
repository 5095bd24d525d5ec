#include "DU_Vodire/Files/Run/Run_Control.h"

#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Run/Run_World.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Win32/Clock.h"

RunState g_RunState;
int32_t g_RunExitCode = 0;

bool Run_EndRequested() {
  return g_RunState.roomCode == kRoomCodeEnd || g_RunState.roomCode == kRoomCodeAbort;
}

bool Run_HandleRoomChange() {
  const int32_t code = g_RunState.roomCode;
  if (code == kRoomCodeAbort || code == kRoomCodeEnd) {
    g_RunState.running = false;
    return true;
  }
  if (code == kRoomCodeRestart) {
    Run_EndGame();
    Run_InitGame();
    return false;
  }
  if (code >= 0) Room_Switch(code);
  return false;
}

void Room_Switch(int32_t index) {
  Room_End(false);
  Room_Start(index, false);
}

void Room_End(bool gameEnding) {
  if (!g_RunState.hasCurrentRoom) return;
  IRunWorld& world = Run_World();
  UpdateActiveLists();
  world.RemoveDestroyedInstances();
  const int32_t saved = g_RunState.roomCode;
  g_RunState.roomCode = kRoomCodeNone;
  world.PerformEventAll(kEventOther, kOtherRoomEnd);
  UpdateActiveLists();
  world.RemoveDestroyedInstances();
  if (gameEnding) {
    world.PerformEventAll(kEventOther, kOtherGameEnd);
    UpdateActiveLists();
    world.RemoveDestroyedInstances();
  }
  g_RunState.roomCode = saved;
  UpdateActiveLists();
  world.RemoveDestroyedInstances();
  // Rooms are never persistent in the minimal world: the live room goes.
  world.LeaveRoom(g_RunState.currentRoom);
  g_RunState.hasCurrentRoom = false;
}

void Room_Start(int32_t index, bool firstStart) {
  IRunWorld& world = Run_World();
  g_RunState.roomCode = kRoomCodeNone;
  if (firstStart && g_RunServices.ioClear != nullptr) g_RunServices.ioClear();
  if (index + 1 > g_RunState.roomsLength) g_RunState.roomsLength = index + 1;
  g_RunState.currentRoom = index;
  g_RunState.hasCurrentRoom = true;
  std::vector<CInstance*> created;
  const bool builtNow = world.EnterRoom(index, &created);
  if (builtNow) {
    for (CInstance* instance : created) {
      if (!world.InstanceActive(instance)) continue;
      world.PerformEvent(instance, instance, kEventPreCreate, 0);
      world.PerformEvent(instance, instance, kEventCreate, 0);
    }
  }
  UpdateActiveLists();
  world.RemoveDestroyedInstances();
  if (firstStart) {
    world.PerformEventAll(kEventOther, kOtherGameStart);
    UpdateActiveLists();
    world.RemoveDestroyedInstances();
  }
  if (builtNow) world.RunRoomCreationCode(index);
  world.PerformEventAll(kEventOther, kOtherRoomStart);
  UpdateActiveLists();
  world.RemoveDestroyedInstances();
}

void Run_Start() {
  if (!g_RunState.running) {
    g_RunState.running = true;
    Run_InitGame();
  }
  Run_ResetPacing();
  Run_ProcessMessages();
  g_ReleaseConsole->Output("**********************************.\n");
  g_ReleaseConsole->Output("Entering main loop.\n");
  g_ReleaseConsole->Output("**********************************.\n");
  g_RunPacing.previousFrameStart = g_RunClock.now();
}

void Run_InitGame() {
  IRunWorld& world = Run_World();
  g_ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
  g_ReleaseConsole->Output("Done RenderStateManager\n");
  g_ReleaseConsole->Output("Done ObjectLists\n");
  g_ReleaseConsole->Output("Done Extension_Initialize\n");
  g_RunState.roomsLength = world.RoomCount();
  int32_t room = g_RunState.roomCode;
  if (room == kRoomCodeNone || room == kRoomCodeRestart) {
    room = world.RoomFirst();
  } else if (room == kRoomCodeEnd || room == kRoomCodeAbort) {
    g_MainConsole->Output("Game ended before loading first room\n");
    g_RunState.running = false;
    return;
  }
  if (room < 0 || !world.RoomExists(room)) {
    // A game without rooms runs its frames without a current room.
    g_RunState.roomCode = kRoomCodeNone;
    g_ReleaseConsole->Output("The game has no room to start\n");
    return;
  }
  g_ReleaseConsole->Output("About to startroom\n");
  Room_Start(room, true);
  if (g_RunState.roomCode >= 0) Room_Switch(g_RunState.roomCode);
}

void Run_EndGame() {
  Room_End(true);
  Run_World().FreeAll();
  g_RunState.hasCurrentRoom = false;
  g_RunState.roomsLength = 0;
  if (g_RunServices.audioStopAll != nullptr) g_RunServices.audioStopAll();
  if (GC_IsEnabled()) GC_Collect(4);
}

void Game_Prepare(float gameSpeed) {
  g_GameClock.SetFPS(gameSpeed > 0 ? static_cast<double>(gameSpeed) : 60.0);
  g_RunState.lives = -1;
  g_RunState.score = 0;
  g_RunState.drawnFrames = 0;
  g_RunState.transitionKind = 0;
  g_RunState.cursorSprite = -1;
}

void Run_FreePersistentInstances() {}

void Run_GameEnd(bool hasExitCode, int32_t exitCode) {
  if (hasExitCode) g_RunExitCode = exitCode;
  const bool underWay = Run_EndRequested();
  g_RunState.roomCode = kRoomCodeEnd;
  if (!underWay) g_ReleaseConsole->Output("###game_end###%d\n", g_RunExitCode);
}

void Run_GameRestart() { g_RunState.roomCode = kRoomCodeRestart; }

void Run_RoomGoto(int32_t index) {
  if (Run_EndRequested()) {
    g_MainConsole->Output("Unable to change room when exiting the game\n");
    return;
  }
  g_RunState.transitionKind = 0;
  g_RunState.roomCode = index;
  if (!Run_World().RoomExists(index)) {
    g_RunState.roomCode = kRoomCodeAbort;
    ZRError("Unexisting room number: %d", index);
  }
}

namespace {

int32_t ArgInt(const RValue& v) { return static_cast<int32_t>(RValue_ToReal(&v)); }

void F_GameEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&result);
  Run_GameEnd(argc > 0, argc > 0 ? ArgInt(args[0]) : 0);
}

void F_GameRestart(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  Run_GameRestart();
}

void F_RoomGoto(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&result);
  Run_RoomGoto(argc > 0 ? ArgInt(args[0]) : -1);
}

}  // namespace

void Run_RegisterGameBuiltins() {
  Function_Add("game_end", F_GameEnd, -1, false);
  Function_Add("game_restart", F_GameRestart, 0, false);
  Function_Add("room_goto", F_RoomGoto, 1, false);
}
