// The miscellaneous family of built-ins: variables and structs by name, dates
// and times, GIF writing and external functions (more families of the core
// library join it as they land).
#pragma once

#include <cstdint>

// Registers the family through Function_Add ("Misc.." at start-up).
void Function_Misc_Init();
int32_t Function_Misc_EntryCount();
