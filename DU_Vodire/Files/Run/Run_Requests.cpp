// The requests the game's built-ins and variables make of the run: a room change
// (room_goto and its neighbours), the end of the game, and the active lists'
// update between the step's phases. They act on the rooms and the instances and
// leave the run state for the main loop to act on.
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"

void Run_GameEnd(bool hasExitCode, int32_t exitCode) {
  if (hasExitCode) g_RunExitCode = exitCode;
  // Inside the end-of-game code game_end only stores its exit code.
  if (g_RunState.gameEnding) return;
  Command_GameEnd();
  g_ReleaseConsole->Output("###game_end###%d\n", g_RunExitCode);
}

void Run_RoomGoto(int32_t index) {
  if (Run_EndRequested()) {
    g_MainConsole->Output("Unable to change room when exiting the game\n");
    return;
  }
  g_BuiltinRunState.transitionKind = 0;
  g_RunState.roomCode = index;
  if (!Room_Exists(index)) {
    g_RunState.roomCode = kRoomCodeAbort;
    ZRError("Unexisting room number: %d", index);
  }
}

int32_t Run_RoomNext(int32_t room) { return Room_Exists(room) ? Room_GetNext(room) : -1; }
int32_t Run_RoomPrevious(int32_t room) { return Room_Exists(room) ? Room_GetPrevious(room) : -1; }

void Run_RoomGotoNext() {
  const int32_t next = Run_RoomNext(g_RunState.currentRoom);
  if (next < 0) {
    ZRError("Moving to next room after the last room.");
    g_RunState.roomCode = kRoomCodeAbort;
    return;
  }
  Run_RoomGoto(next);
}

void Run_RoomGotoPrevious() {
  const int32_t previous = Run_RoomPrevious(g_RunState.currentRoom);
  if (previous < 0) {
    ZRError("Moving to previous room before the first room.");
    g_RunState.roomCode = kRoomCodeAbort;
    return;
  }
  Run_RoomGoto(previous);
}

void UpdateActiveLists() {
  ProfileScope scope(kProfilePhase, kPhaseUpdateActiveLists);
  World_UpdateActiveLists();
  // The audio decoders get their pass after every phase, not once a frame.
  if (g_RunServices.audioSubTick != nullptr) g_RunServices.audioSubTick();
}
