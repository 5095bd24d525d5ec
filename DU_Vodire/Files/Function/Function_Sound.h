// The audio built-ins.
#pragma once

#include <cstdint>

// Registers the audio family in its fixed order.
void Sound_RegisterFunctions();
// The family's table (tests): its size and the i-th name in registration order.
int32_t Sound_FunctionCount();
const char* Sound_FunctionName(int32_t index);
