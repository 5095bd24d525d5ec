// The extension package queries (extension_exists, extension_get_version and the
// option queries, over the game data's packages) and native functions defined and
// called at run time through the extension loader
// (DU_Vodire/Files/Extension): external_define loads a library the way the game
// data's extensions are loaded (from the game's folder, a bare name also from the
// system's search; a ".dll" name is tried as ".so" and "lib<name>.so") and finds a
// plain C symbol; external_call passes numbers as doubles and texts as UTF-8
// pointers (at most four arguments when any is a text, sixteen otherwise);
// external_free unloads.
#pragma once

#include <cstddef>

struct CoreLibEntry;

// Unloads every library that external_define loaded (game end).
void External_FreeAll();

extern const CoreLibEntry g_ExternalEntries[];
extern const size_t g_ExternalEntryCount;
