// Program entry and start-up: the outer loop of WinMain (one pass per run of the
// game, another pass for a restart on the "-exit" game), Runner_Init, Game_Start
// with its fixed order of steps and console lines, PrepareGame, and the shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Script/Script_Link.h"

// What the program that contains the runner hands it: the game's link table and
// the installation of the subsystems linked into it (services, built-in families).
struct RunnerProgram {
  ScriptLinkProvider linkTable = nullptr;
  void (*installServices)() = nullptr;  // fills g_RunServices before the first pass
};

// The entry: runs the game until it ends, then returns the exit code.
int WinMain_Run(int argc, char** argv, const RunnerProgram& program);

// Process-wide start-up state.
struct RunnerStartupState {
  std::string commandLine;      // the current command-line text (replaced by a restart)
  std::string programPath;      // the program file
  std::string programFolder;    // with a trailing '/'
  bool restart = false;
  int32_t exitCode = 0;
  bool startupFailed = false;   // a start-up step failed: the program exits non-zero
  int32_t schedulerPeriod = 0;  // the requested timer period in ms (0: none)
  uint32_t savedSleepMargin = 0;
};
extern RunnerStartupState g_RunnerStartup;

// Steps, public for tests.
bool Runner_Init();
void Game_Start();
bool PrepareGame();
void Runner_EndSession();
void Runner_Shutdown();
void Runner_PrepareRestart();
void Runner_FreeRunState();
void Runner_InitRunState();
void ProcessMessages();

// Ends start-up with a failure: writes the text to the release console and
// makes the program exit with 1.
void Startup_Fail(const char* text);

// The program's own path (/proc/self/exe) and its folder with a trailing '/'.
std::string Startup_ProgramPath();
std::string Startup_FolderOf(const std::string& path);
// "data.win" beside the program when it can be opened, else empty.
std::string Startup_FindGameBesideProgram(const std::string& programFolder);
// An absolute form of a path (relative paths are taken from the working folder).
std::string Startup_AbsolutePath(const std::string& path);

// Unpacks '@'-paths in a folder: every visible, writable regular file whose name
// holds '@' is moved into the folders its '@'-separated parts name (made as
// needed), e.g. "a@b@c" becomes "a/b/c". Read-only, hidden (leading '.') and
// non-regular entries, and names of 2048 bytes or more, are left alone. Returns
// the number of files moved.
int32_t Startup_UnpackAtPaths(const std::string& folder);

// The scheduler resolution (the timer period the sleeps can count on).
struct TimerCaps {
  int32_t minPeriod = 1;
  int32_t maxPeriod = 1000000;
};
void Timer_SetSchedulerResolution(int32_t period, const TimerCaps& caps = {});
void Timer_ReleaseSchedulerResolution();
// The requested timer period in milliseconds, 0xFFFFFFFF when none is requested.
uint32_t Timer_GetSchedulerPeriod();
