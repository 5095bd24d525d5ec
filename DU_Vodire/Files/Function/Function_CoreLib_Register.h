// Registration of the maths family of built-ins (types, arrays, random
// numbers, maths, conversions, strings, geometry, the epsilon and weak
// references: 178 consecutive entries of the built-in table) and the hooks the
// core library installs into the runtime.
#pragma once

#include <cstdint>

// The runtime hook: RValue_Compare's rules. Idempotent.
void CoreLib_InstallHooks();
// Registers the family in its fixed order (and installs the hooks).
void Function_Math_Init();
// The number of entries Function_Math_Init registers.
int32_t Function_Math_EntryCount();
// Registers ds_set_precision (the data-structure precision of the comparison).
void Function_Compare_Init();
