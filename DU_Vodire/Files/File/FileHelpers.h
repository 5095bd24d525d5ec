// Platform file helpers: directory and file tests on UTF-8 paths,
// directory creation, renaming, path pieces, the current directory and the engine's
// cache and temporary directories (both granted in the file sandbox). New strings
// come from the memory manager; the caller frees them with MemoryManager::Free.
//
// On Linux the cache directory is $XDG_CACHE_HOME (default ~/.cache) followed by the
// game's name (a per-user folder, so no other user can plant it), and the temporary
// directory is made with an exclusive mkdir under $TMPDIR (default /tmp) as
// "<game>.<number>" with owner-only permissions. `game_change`'s core is in GameChange.h.
#pragma once

#include <cstdint>
#include <string>

// A copy of the text (embedded zero bytes included) in a new block of the memory
// manager, zero-terminated; the caller frees it.
char* File_NewText(const std::string& text);
bool Path_IsDirectory(const char* path);  // directory_exists on an exact path
bool Path_IsFile(const char* path);       // a regular file (not a directory, not a device)
// Creates one directory; true when it was made.
bool Directory_Create(const char* path);
// False for a null or empty path; true at once when the directory exists; otherwise
// creates each missing level from the top down. False, with "Error creating
// directory %s (error code %u)\n" on the console, when it still does not exist.
bool Directory_CreateRecursive(const char* path);
// Renames or moves a file; 0 on success.
int File_Rename(const char* oldPath, const char* newPath);
char* Path_GetDrive(const char* path);      // "C:" for a drive-letter path, else ""
char* Path_GetExtension(const char* path);  // from the last '.' (dot included), "" when none
char* Path_GetName(const char* path);       // after the last '\' or '/', or the whole path
char* Directory_GetCurrent();
// The cache directory (made on first use, then remembered), or null without a game name.
const char* Directory_GetCache();
// Makes the temporary directory (runner initialisation); Directory_GetTemp gives it or
// null; Directory_RemoveTemp deletes it with its contents at game end.
void Directory_CreateTemp();
const char* Directory_GetTemp();
void Directory_RemoveTemp();
// Forgets the cache and temporary directories (tests and restart; nothing is deleted).
void Directory_ResetForTests();

// Deletes a directory with everything in it, depth first, never following symbolic
// links (a link inside is removed itself; a link given as the folder is refused).
// Stops at the first entry that cannot be removed. False when anything failed.
bool File_DeleteTree(const char* path);
// directory_create's core: resolves the name in the save area and creates it with its
// parents. True when the directory exists afterwards.
bool Directory_CreateInSaveArea(const char* name);
// directory_destroy's core: resolves the name in the save area and deletes that
// directory with its contents. Only folders strictly inside the save area (or inside
// a directory granted for writing) are deleted: never the save area itself, never
// anything outside it, whatever the name ("", ".", "..", "/") and whatever the sandbox
// switch says. True when a directory was deleted.
bool Directory_DestroyInSaveArea(const char* name);
