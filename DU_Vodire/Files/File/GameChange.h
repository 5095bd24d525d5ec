// game_change's core: hands the running game over to a new instance of this
// program, started as a child process with an argument vector (never through a
// shell), in the current directory followed by the given working directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The launch parameters as an argument vector, split as a Windows command line
// is: blanks separate arguments outside double quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes a quoted part; 2n + 1
// give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> GameChange_SplitParameters(const char* parameters);

// Copies the window's client size, position and outer size and the windowed size
// kept for leaving fullscreen into the shared runner block, from which the new
// instance makes its window. Nothing without a window.
void GameChange_FillSharedBlock();

// Starts program (this executable when empty) with the parameters in the folder;
// the child's id in *child. False when the process cannot be started.
bool GameChange_Start(const char* program, const char* parameters, const char* folder, pid_t* child);

// game_change (working directory, launch parameters): starts the new instance in
// the current directory followed by workingDirectory ("Setting workingdir to
// %s\n"), then shuts the runner down (audio, graphics, buffers, the collector's
// globals, data structures, the collector) and ends the process with code 0.
// When the process cannot be started the console says so and the game goes on.
void Game_Change(const char* program, const char* parameters, const char* workingDirectory);
