// Game options: the switches of the game data's "OPTN" chunk and its named
// constants, with their defaults. Loading sets the runner-wide settings the
// other subsystems read (collision compatibility, number strictness, array
// sharing, the file sandbox, the cursor and Alt+Enter); the JSON built-ins read
// their strictness from g_GameOptions, and the program applies the rest (window
// colour, audio errors, sleep margin, draw colour) from g_GameOptions right after
// the chunk is read.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Option/GameOptions_Data.h"

struct GameOptions {
  bool showCursor = true;
  bool allowFullscreenSwitching = true;
  bool errorDialog = true;
  bool pauseWhenInactive = false;
  bool errorsEndGame = false;
  bool hasWindowColour = false;
  uint32_t windowColour = 0xFF000000u;  // alpha always 0xFF
  int32_t constantCount = 0;
  bool collisionCompatibility = false;
  bool sandboxOff = false;  // as the chunk asks (live-wallpaper mode keeps the sandbox on regardless)
  bool copyOnWriteArrays = true;
  bool strictJson = true;
  bool strictNumbers = true;
  bool boundMethodOther = true;
  bool audioErrorsFatal = true;
  bool hasSleepMargin = false;
  int32_t sleepMargin = 10;
  bool hasDrawColour = false;
  uint32_t drawColour = 0xFF000000u;
  int32_t versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
};
extern GameOptions g_GameOptions;

// Cursor shown, Alt+Enter and the error dialog on, pause while inactive and
// errors end the game off, no named constants. Done before the game data is read.
void GameOptions_Reset();

// Reads the chunk and applies it. False when its version is not 2, or with
// *error set ("Error on load ...") when the chunk does not fit the file.
// `liveWallpaper`: the sandbox stays on whatever the chunk says.
bool GameOptions_Load(const GameDataChunk& chunk, bool liveWallpaper, std::string* error);

// Applies an already read record (the part of GameOptions_Load after reading).
bool GameOptions_Apply(const GameOptionsRecord& record, bool liveWallpaper);

// Set by the program: applies what lies above this library (window colour,
// audio errors, draw colour, sleep margin) once the chunk has been read.
extern void (*g_GameOptionsApplyProgram)(const GameOptions& options);
