#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Function/Function_GameSave.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Run/Run_Control.h"

#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/Clock.h"

bool Run_HandleRoomChange() {
  const int32_t code = g_RunState.roomCode;
  if (code == kRoomCodeAbort || code == kRoomCodeEnd) {
    g_RunState.running = false;
    return true;
  }
  if (code == kRoomCodeRestart) {
    if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGame, "Game restarted");
    Run_EndGame();
    if (g_RunServices.ioGameRestart != nullptr) g_RunServices.ioGameRestart();
    Run_InitGame();
    return false;
  }
  if (code >= 0) Room_Switch(code);
  return false;
}

void Room_Switch(int32_t index) {
  if (BuiltinGameInfo_DebuggerMessagesOn())
    Debug_AddMessage(kDebugMsgGame, "Room switch from %s to %s", Room_GetName(g_RunState.currentRoom),
                     Room_GetName(index));
  Room_End(false);
  Room_Start(index, false);
}

namespace {
// The extension files' initialisation or finalisation. A script error they raise
// ends at this catch point like any unhandled error (start-up, a restart and the
// end of the game all run them).
bool RunExtensionStep(bool (*step)()) {
  if (step == nullptr) return true;
  try {
    return step();
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

// The room end's removals look ahead: no deferred destruction asked for by the
// current frame outlives the room.
void ApplyAndRemove(bool lookAhead = false) {
  UpdateActiveLists();
  World_RemoveDestroyedInstances(lookAhead);
}
}  // namespace

void Room_End(bool gameEnding) {
  if (!g_RunState.hasCurrentRoom) return;
  ApplyAndRemove(true);
  const int32_t saved = g_RunState.roomCode;
  g_RunState.roomCode = kRoomCodeNone;
  if (g_RunServices.effectsRoomEvent != nullptr) g_RunServices.effectsRoomEvent(false);
  PerformEvent_AllInstances(kEventOther, kOtherRoomEnd);
  ApplyAndRemove(true);
  if (gameEnding) {
    PerformEvent_AllInstances(kEventOther, kOtherGameEnd);
    ApplyAndRemove(true);
    // Persistent instances get their Clean Up event at the end of the game.
    if (CRoom* room = World_CurrentRoom()) room->CleanUpPersistent();
  }
  g_RunState.roomCode = saved;
  ApplyAndRemove(true);
  IO_VirtualKey_DeleteAll();  // no virtual key outlives the room it was added in
  World_LeaveRoom();
  g_RunState.hasCurrentRoom = false;
  Run_ResetInstanceTrees();
}

void Room_Start(int32_t index, bool firstStart) {
  g_RunState.roomCode = kRoomCodeNone;
  if (firstStart && g_RunServices.ioClear != nullptr) g_RunServices.ioClear();
  if (index + 1 > g_RunState.roomsLength) g_RunState.roomsLength = index + 1;
  g_RunState.currentRoom = index;
  g_RunState.hasCurrentRoom = true;
  const bool fresh = World_EnterRoom(index);
  Collision_RebuildTrees(true);
  GR_Window_SizeToRoom();
  if (fresh) World_RunInstanceCreation();
  ApplyAndRemove();
  if (firstStart) {
    PerformEvent_AllInstances(kEventOther, kOtherGameStart);
    ApplyAndRemove();
  }
  if (fresh) World_RunRoomCreationCode();
  PerformEvent_AllInstances(kEventOther, kOtherRoomStart);
  ApplyAndRemove();
  if (g_RunServices.effectsRoomEvent != nullptr) g_RunServices.effectsRoomEvent(true);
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
  if (g_RunServices.effectsInit != nullptr) g_RunServices.effectsInit();
  g_ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
  g_ReleaseConsole->Output("Done RenderStateManager\n");
  ObjectLists_Build();
  g_ReleaseConsole->Output("Done ObjectLists\n");
  // A failing initialisation has raised its script error: no room starts.
  if (!RunExtensionStep(g_RunServices.extensionsInitialize)) return;
  g_ReleaseConsole->Output("Done Extension_Initialize\n");
  g_RunState.roomsLength = Room_Count();
  // No persistent instance is left from the last run to free here: the end of
  // that run freed the ones it carried with the rest of the world (World_FreeAll).
  int32_t room = g_RunState.roomCode;
  if (room == kRoomCodeNone || room == kRoomCodeRestart) {
    room = Room_First();
  } else if (room == kRoomCodeEnd || room == kRoomCodeAbort) {
    g_MainConsole->Output("Game ended before loading first room\n");
    g_RunState.running = false;
    return;
  }
  if (room < 0 || !Room_Exists(room)) {
    // A game without rooms runs its frames without a current room.
    g_RunState.roomCode = kRoomCodeNone;
    g_ReleaseConsole->Output("The game has no room to start\n");
    return;
  }
  g_ReleaseConsole->Output("About to startroom\n");
  Room_Start(room, true);
  if (g_RunState.roomCode >= 0) Room_Switch(g_RunState.roomCode);
  // The memory totals once the first room has started.
  MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void Run_EndGame() {
  Room_End(true);
  if (g_RunServices.effectsGameEnd != nullptr) g_RunServices.effectsGameEnd();
  World_FreeAll();
  Run_ResetInstanceTrees();
  // A load queued in the last frame belongs to the game that ended.
  Game_ClearQueuedLoad();
  TimeSource_DestroyAll();
  g_RunState.hasCurrentRoom = false;
  g_RunState.roomsLength = 0;
  if (!RunExtensionStep(g_RunServices.extensionsFinalize)) return;
  if (g_RunServices.graphicsGameEnd != nullptr) g_RunServices.graphicsGameEnd();
  if (g_RunServices.audioStopAll != nullptr) g_RunServices.audioStopAll();
  if (GC_IsEnabled()) GC_Collect(4);
}

void Game_Prepare(float gameSpeed) {
  g_GameClock.SetFPS(gameSpeed > 0 ? static_cast<double>(gameSpeed) : 60.0);
  // The run-state values scripts see as built-in variables, and the frame counter.
  g_BuiltinRunState.lives = -1;
  g_BuiltinRunState.score = 0;
  g_BuiltinRunState.transitionKind = 0;
  g_BuiltinRunState.cursorSprite = -1;
  g_RunState.drawnFrames = 0;
}

void Run_RegisterGameBuiltins() { Function_Game_Register(); }
