// The file built-ins (text and binary files, the file system, file names,
// parameters, environment variables and ini files) and their registration.
#pragma once

#include <cstdint>

// Clears both file-handle tables and adds the built-ins to the built-in table (once,
// at start-up).
void File_RegisterFunctions();
int32_t File_RegisteredCount();
// file_copy's core: the source from the save area, else the bundle area; the
// destination in the save area, written whole. 0 on success, -1 on failure (with
// "Unable to open source file %s\n" or "Unable to open destination file %s\n").
int32_t File_Copy(const char* source, const char* dest);
// The command-line parameters: their count, and a new copy (memory manager) of one,
// false outside 0 to count - 1.
int32_t Parameter_GetCount();
bool Parameter_GetString(char** out, int32_t index);
