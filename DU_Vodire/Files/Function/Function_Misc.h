// The miscellaneous family of built-ins: dates and times, GIF writing (more
// families of the core library join it as they land).
#pragma once

#include <cstdint>

// Registers the family through Function_Add ("Misc.." at start-up).
void Function_Misc_Init();
int32_t Function_Misc_EntryCount();
