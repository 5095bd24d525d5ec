// The gamepad built-ins.
#pragma once

#include <cstdint>

// Registers the 31 gamepad built-ins, then builds the mapping database: the
// platform's built-in mappings, "gamecontrollerdb.txt" (save area first, then the
// bundle area), then the line in SDL_GAMECONTROLLERCONFIG when it is set.
void Gamepad_RegisterFunctions();
int32_t Gamepad_FunctionCount();
const char* Gamepad_FunctionName(int32_t index);
