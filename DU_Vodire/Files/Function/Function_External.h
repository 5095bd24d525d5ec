// Native functions defined and called at run time: external_define loads a
// library (a ".dll" name is looked up as the same name with ".so" and as
// "lib<name>.so", beside the game first) and finds a plain C symbol;
// external_call passes numbers as doubles and texts as UTF-8 pointers (at most
// four arguments when any is a text, sixteen otherwise); external_free unloads.
#pragma once

#include <cstddef>

struct CoreLibEntry;

// Unloads every library and forgets every definition (game end).
void External_FreeAll();

extern const CoreLibEntry g_ExternalEntries[];
extern const size_t g_ExternalEntryCount;
