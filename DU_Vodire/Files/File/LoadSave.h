// Save area and file sandbox: every file the runner reads or writes on
// behalf of the game passes through here.
//
// - The bundle area is the folder of the game data file (the program's folder until
//   the runner sets it): the game's shipped files are read from there.
// - The save area is $XDG_DATA_HOME (default ~/.local/share) followed by the game's
//   name: everything the game writes goes there. Linux has one per-user data
//   folder, so the header's roaming-save-area option chooses nothing here.
// - The sandbox keeps resolved paths inside those two areas and the paths the player
//   (or the engine) granted, unless the game's options switch it off.
//
// Differences from the Windows runner, each made so that no name can escape the
// areas or be mangled (all are covered by tests/DU_Vodire/Files/File/):
// - Resolution never changes the process's current directory: full paths are
//   computed lexically against an explicit folder, so it is safe on any thread.
// - '\' and '/' are both separators; a name is normalised before it is looked at.
// - Area tests compare whole path components ("/x/Game" does not contain
//   "/x/GameEvil"), also for granted directories.
// - A name already inside the save area (or, when reading, the bundle area) is
//   taken as it is before any current-directory rule, so a current directory of
//   $HOME or "/" neither nests the save area in itself nor drops a letter.
// - Granted paths are tested before the current-directory and working-directory
//   rules, so a file the player chose stays where it is.
// - A resolved path inside an area must really lie inside it: a symbolic link in
//   the save area (or the bundle) that leads out is refused.
// - Names or resolved paths longer than 2047 bytes, or with a component longer than
//   255 bytes, are refused, never cut.
// - Whole-file writes go to a temporary file in the same folder that is flushed to
//   disk and then renamed over the old file, so a crash mid-write never loses the
//   old file; short writes are failures.
// - Directories are never taken for files (existence tests and reads want a regular
//   file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A node of a permission list: newest first; never removed during a run.
struct PermittedPath {
  PermittedPath* next;
  char* path;           // normalised UTF-8 copy, owned by the node
  uint8_t isDirectory;  // 1 grants everything below the path, 0 exactly the path
};

// The two permission lists: read (consulted when resolving into the bundle area)
// and write (consulted when resolving into the save area).
extern PermittedPath* g_ReadPermittedPaths;
extern PermittedPath* g_WritePermittedPaths;

// Size of the resolvers' output buffers.
constexpr int32_t kLoadSavePathSize = 2048;

// ---- Configuration (start-up sets these; tests set them directly) ----

// The save area becomes $XDG_DATA_HOME (or $HOME/.local/share) + "/" + name + "/".
// An empty or null name leaves no save area (every save-area name is refused).
// A save area made is written to the verbose console ("SavePrePend = <folder>/").
void LoadSave_SetGameName(const char* name);
// Sets the save area, the bundle area and the working directory explicitly (absolute
// folders; a trailing separator is optional). The working directory follows the
// bundle area unless set.
void LoadSave_SetSaveDirectory(const char* dir);
void LoadSave_SetBundleDirectory(const char* dir);
void LoadSave_SetWorkingDirectory(const char* dir);
// The sandbox switch (on at start). Live-wallpaper mode keeps it on: the caller
// passes the options' value and the wallpaper flag.
void LoadSave_SetSandbox(bool optionsSayOff, bool liveWallpaper);
bool LoadSave_SandboxEnabled();
// The save folder with its trailing '/' ("" when there is none) and the bundle folder
// with its trailing '/'. The returned text stays valid until the next configuration
// call.
std::string LoadSave_GetSaveDirectory();
std::string LoadSave_GetBundleDirectory();
std::string LoadSave_GetWorkingDirectory();
// Forgets the areas, the switch and both permission lists (tests and restart).
void LoadSave_Reset();

// ---- Permissions ----

// Adds a node at the head of the list and returns its copy of the (normalised) path.
const char* LoadSave_AddPermittedPath(PermittedPath** list, const char* path, bool isDirectory);
// A file node equal to the path, or a directory node that contains it.
bool LoadSave_IsPermittedPath(const PermittedPath* list, const char* path);
// The same over directory nodes only.
bool LoadSave_IsUnderPermittedDirectory(const PermittedPath* list, const char* path);

// ---- Resolution ----

// Everything a resolution looks at, so that it can be computed (and tested) without
// the process's globals.
struct SandboxView {
  std::string currentDir;  // absolute
  std::string saveDir;     // absolute, "" when there is no save area
  std::string bundleDir;   // absolute
  std::string workingDir;  // absolute
  bool sandboxOn = true;
  const PermittedPath* readList = nullptr;
  const PermittedPath* writeList = nullptr;
};
// The view of the process: its current directory and the configured areas.
SandboxView LoadSave_CurrentView();

// The outcome of a resolution: the path ("" when refused) and, for a refusal or a
// redirection, the console line the resolver wrote.
struct SandboxResult {
  std::string path;
  bool refused = false;
  bool redirected = false;  // the name lies in the save area and was granted as well
  bool noSaveArea = false;  // refused because the runner has no save area
  std::string full;         // the full path the name gave before the rules
};
SandboxResult Sandbox_ResolveSave(const SandboxView& view, const char* name);
SandboxResult Sandbox_ResolveBundle(const SandboxView& view, const char* name);

// Resolve into the bundle or save area; `out` holds the full path, or "" when refused
// (the save resolution then writes "Error! not allowing file operation with filename
// '%s'.\n" on the console, and "Warning! Save location - redirected to: '%s'\n"
// for a granted name inside the save area). `out` may be null; the result is true when not refused.
bool LoadSave_GetBundleFileName(char* out, int32_t size, const char* name);
bool LoadSave_GetSaveFileName(char* out, int32_t size, const char* name);
std::string LoadSave_BundlePath(const char* name);
std::string LoadSave_SavePath(const char* name);

// ---- Whole files ----

// A regular file at the exact path can be opened for reading.
bool LoadSave_PathExists(const char* path);
bool LoadSave_FileExists(const char* name);      // bundle area
bool LoadSave_SaveFileExists(const char* name);  // save area
// New memory (size + 1 bytes, a zero at the end) holding the whole file; free it with
// MemoryManager::Free. Null when the path does not name a readable regular file.
uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size);
// Resolves into the save area, creates the missing folders and replaces the file with
// the bytes (atomically: temporary file, flush, rename). True only when every byte
// reached the file.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size);
// Resolves into the save area and deletes the file (never a directory).
bool LoadSave_DeleteSaveFile(const char* name);
// Opens a C stream on an exact path; no resolution.
FILE* LoadSave_fopen(const char* path, const char* mode);
// Reads a bundle file on a job worker: the name is resolved on the calling thread and
// callback(data or null, size, user) runs on the worker, which hands it the data
// (free with MemoryManager::Free). False when the name or callback is null or the job
// cannot be queued.
using LoadSave_ReadCallback = void (*)(uint8_t* data, uint32_t size, void* user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSave_ReadCallback callback, void* user);

// Writes the bytes to the exact path through a temporary file in the same folder that
// is flushed and renamed over the target; the old file stays whole on any failure.
// A successful write also removes the target's temporary files that a killed
// writer left behind, once they are ten minutes old.
bool File_WriteAtomic(const char* path, const void* data, size_t size);
// Creates the folder part of a full file path with every missing parent. Nothing for
// a path without a separator. False when the folder does not exist afterwards.
bool File_CreateDirectoriesForPath(const char* path);
