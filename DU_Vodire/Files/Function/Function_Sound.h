// The audio built-ins.
#pragma once

#include <cstdint>

// Registers the audio family in its fixed order, then Sound_RegisterVariables.
void Sound_RegisterFunctions();
// Binds audio_bus_main's getter (the main bus, undefined before the audio system
// made it) into the built-in variable table, at the place the global
// registration gave the name.
void Sound_RegisterVariables();
// The family's table (tests): its size and the i-th name in registration order.
int32_t Sound_FunctionCount();
const char* Sound_FunctionName(int32_t index);
