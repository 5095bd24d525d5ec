// Run control: the room code that asks for a room change, the end of the game or a
// restart between frames; starting and ending rooms with their events; the first
// start of a game, its end, and the preparation of its run state.
#pragma once

#include <cstdint>

// Room codes.
constexpr int32_t kRoomCodeNone = -1;
constexpr int32_t kRoomCodeEnd = -100;
constexpr int32_t kRoomCodeRestart = -200;
constexpr int32_t kRoomCodeAbort = -400;  // the end of the game after an error

// The run state shared by start-up, the main loop and run control.
struct RunState {
  int32_t roomCode = kRoomCodeNone;  // starts at -1 when the program starts; kept across passes
  int32_t currentRoom = -1;          // the current room index
  bool hasCurrentRoom = false;
  bool running = false;              // the game loop is active
  bool quitRequested = false;        // a WM_QUIT arrived
  bool gameEnding = false;           // inside the end of the game (game_end's own guard)
  int32_t roomsLength = 0;           // length of the rooms array
  int64_t drawnFrames = 0;
  bool presentFlag = true;
};
extern RunState g_RunState;

// The exit code of the program (game_end with an argument sets it).
extern int32_t g_RunExitCode;

bool Run_HandleRoomChange();

// The rollback session's current simulated frame and the last frame every player
// confirmed: deferred destructions of managed instances are carried out once the
// confirmed frame has passed the frame they were asked for in.
void Rollback_SetFrame(int64_t frame);
int64_t Rollback_GetFrame();
void Rollback_SetConfirmedFrame(int64_t frame);
int64_t Rollback_GetConfirmedFrame();
void Room_Switch(int32_t index);
void Room_End(bool gameEnding);
void Room_Start(int32_t index, bool firstStart);
void Run_Start();
void Run_InitGame();
void Run_EndGame();
void Game_Prepare(float gameSpeed);

// True once the end of the game has been asked for (room code -100 or -400).
bool Run_EndRequested();

// The game family of built-ins (Function_Game_Register), at its place in the
// registration pass.
void Run_RegisterGameBuiltins();
// The same as the built-ins do (for engine code and tests).
void Run_GameEnd(bool hasExitCode, int32_t exitCode);
void Run_GameRestart();
void Run_RoomGoto(int32_t index);
void Run_RoomGotoNext();
void Run_RoomGotoPrevious();
// The next and previous room of the room order, -1 when none.
int32_t Run_RoomNext(int32_t room);
int32_t Run_RoomPrevious(int32_t room);
