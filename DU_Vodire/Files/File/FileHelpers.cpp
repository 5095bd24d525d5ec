// Platform file helpers.
#include "DU_Vodire/Files/File/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/File/Path.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Builds, tests and deletes directories for the file layer, and keeps two remembered folders: a
// lasting cache and a temporary one for this run. Both are derived from the last folder of the
// save area, made on disk, then added to the read and write permitted lists. The cache is made
// when first asked for, while the temporary folder exists only after Directory_CreateTemp. This
// mutex guards the three variables below; it is not recursive, so nothing called while it is held
// may call another function that locks it. Deletion goes through File_DeleteTree, which works on
// open descriptors.
std::mutex s_dirMutex;
std::string s_cacheDir;  // with trailing '/', "" until made
bool s_cacheTried = false;
std::string s_tempDir;  // with trailing '/', "" when not made

// Gives the variable's folder only when it is an absolute path; a relative value counts as unset.
// With a null fallback, or no absolute HOME, the result is empty and the caller must choose
// another folder or give up.
std::string EnvDir(const char* var, const char* fallbackUnderHome) {
  const char* v = std::getenv(var);
  if (v != nullptr && v[0] == '/') return Path_Full("/", v);
  if (fallbackUnderHome == nullptr) return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return Path_Full("/", std::string(home) + "/" + fallbackUnderHome);
}

// The game's name: the last folder of the save area.
std::string GameName() {
  // The trailing slash must go first, or the text after the last slash would be empty:
  // "/home/u/saves/demo/" becomes "/home/u/saves/demo" and gives "demo".
  std::string save = Path_TrimTrailing(LoadSave_GetSaveDirectory());
  if (save.empty() || save == "/") return "";
  return save.substr(save.rfind('/') + 1);
}

// Deletes the contents of an open directory, never following links.
bool DeleteContents(int dirfd) {
  // closedir closes the descriptor that fdopendir was given, so the listing runs on a duplicate
  // and dirfd stays open for the calls below. The caller still owns dirfd.
  int dupfd = dup(dirfd);
  if (dupfd < 0) return false;
  DIR* d = fdopendir(dupfd);
  if (d == nullptr) {
    close(dupfd);
    return false;
  }
  // The names are gathered before anything is removed, because readdir gives no firm promise about
  // entries that change during the walk. It also closes the listing before recursing, so each
  // level holds just one descriptor.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      // Opening relative to dirfd with O_NOFOLLOW makes the open fail if the entry was swapped for
      // a link after the fstatat above, so the walk cannot leave the tree.
      int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return false;
      bool ok = DeleteContents(sub);
      close(sub);
      if (!ok || unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) return false;
    } else if (unlinkat(dirfd, name.c_str(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

char* File_NewText(const std::string& text) {
  char* t = static_cast<char*>(MM_ALLOC(text.size() + 1));
  std::memcpy(t, text.c_str(), text.size() + 1);
  return t;
}

// stat follows links, so a link to a directory counts as a directory here, unlike in
// File_DeleteTree, which uses lstat.
bool Path_IsDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return stat(Path_Normalise(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Path_IsFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return stat(Path_Normalise(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The parent must already exist, and a directory that is already there gives false, whereas
// Directory_CreateRecursive gives true for it.
bool Directory_Create(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  return mkdir(Path_Normalise(path).c_str(), 0755) == 0;
}

bool Directory_CreateRecursive(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::string p = Path_TrimTrailing(Path_Normalise(path));
  if (Path_IsDirectory(p.c_str())) return true;
  // Find the missing levels, then make them from the top down.
  std::vector<std::string> missing;
  std::string cur = p;
  // Climbs until a level exists, so the list runs from deepest to shallowest. With only "/a"
  // present, "/a/b/c" collects "/a/b/c" then "/a/b", and the reverse loop makes "/a/b" first.
  while (!cur.empty() && cur != "/" && !Path_IsDirectory(cur.c_str())) {
    missing.push_back(cur);
    size_t cut = cur.rfind('/');
    if (cut == std::string::npos) break;
    cur = cut == 0 ? "/" : cur.substr(0, cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // A failed mkdir is accepted when the directory is there after all, as when another process
    // made it in between.
    if (mkdir(it->c_str(), 0755) != 0 && !Path_IsDirectory(it->c_str())) {
      g_MainConsole->Output("Error creating directory %s (error code %u)\n", it->c_str(),
                            static_cast<unsigned>(errno));
      return false;
    }
  }
  if (!Path_IsDirectory(p.c_str())) {
    g_MainConsole->Output("Error creating directory %s (error code %u)\n", p.c_str(), static_cast<unsigned>(errno));
    return false;
  }
  return true;
}

// An existing file at the new path is replaced, and a move to another file system fails, since
// rename does not copy.
int File_Rename(const char* oldPath, const char* newPath) {
  if (oldPath == nullptr || newPath == nullptr) return -1;
  return std::rename(Path_Normalise(oldPath).c_str(), Path_Normalise(newPath).c_str()) == 0 ? 0 : -1;
}

char* Path_GetDrive(const char* path) {
  // isalpha is undefined for negative values, hence the cast for bytes above 127. An empty path
  // stops at the first test, so path[1] is not read past the end.
  if (path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return File_NewText(std::string(path, 2));
  }
  return File_NewText("");
}

char* Path_GetExtension(const char* path) {
  if (path == nullptr) return File_NewText("");
  const char* dot = std::strrchr(path, '.');  // '.' is never part of a longer UTF-8 character
  return File_NewText(dot != nullptr ? dot : "");
}

// A path ending in a separator gives an empty name: "a/b" gives "b", "a/b/" gives "".
char* Path_GetName(const char* path) {
  if (path == nullptr) return File_NewText("");
  const char* cut = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') cut = p;
  }
  return File_NewText(cut != nullptr ? cut + 1 : path);
}

char* Directory_GetCurrent() { return File_NewText(Path_CurrentDirectory()); }

// On Linux the cache directory is the game's folder in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), not in the temporary folder: the temporary
// folder may be emptied at every start of the machine, and the cache is meant to
// last between runs. The temporary directory below goes in $TMPDIR, else /tmp.
const char* Directory_GetCache() {
  std::lock_guard<std::mutex> lock(s_dirMutex);
  // The pointer returned refers to s_cacheDir itself, so callers must not free it, and it holds
  // only until Directory_ResetForTests clears the string.
  if (!s_cacheDir.empty()) return s_cacheDir.c_str();
  std::string game = GameName();
  if (game.empty()) return nullptr;
  std::string base = EnvDir("XDG_CACHE_HOME", ".cache");
  if (base.empty()) {
    // The flag only keeps this message from repeating; later calls still look for a folder again.
    if (!s_cacheTried) g_MainConsole->Output("Unable to create cache directory - no cache folder for this user\n");
    s_cacheTried = true;
    return nullptr;
  }
  std::string dir = Path_Join(base, game);
  // The extra one counts the slash added below, so a folder of 259 characters passes and one of
  // 260 is refused.
  if (dir.size() + 1 > 260) {
    g_MainConsole->Output("Unable to create cache directory - buffer too short for GetTempPath() path\n");
    return nullptr;
  }
  if (!Directory_CreateRecursive(dir.c_str())) {
    g_MainConsole->Output("Unable to create cache directory %s (%u)\n", dir.c_str(), static_cast<unsigned>(errno));
    return nullptr;
  }
  s_cacheDir = dir + "/";
  LoadSave_AddPermittedPath(&g_ReadPermittedPaths, s_cacheDir.c_str(), true);
  LoadSave_AddPermittedPath(&g_WritePermittedPaths, s_cacheDir.c_str(), true);
  return s_cacheDir.c_str();
}

void Directory_CreateTemp() {
  std::lock_guard<std::mutex> lock(s_dirMutex);
  if (!s_tempDir.empty()) return;
  std::string game = GameName();
  if (game.empty()) game = "Korvath";
  std::string base = EnvDir("TMPDIR", nullptr);
  if (base.empty()) base = "/tmp";
  // Start time makes clashes rare. If the folder for 1700000000 exists, 1700000001 is tried next;
  // when all thousand are taken, s_tempDir stays empty and Directory_GetTemp gives null.
  long long number = static_cast<long long>(std::time(nullptr));
  // The numbers after the start time are tried in turn while their folders
  // exist, a thousand at most, so that a temporary folder full of old ones
  // cannot hold the start-up in this loop.
  for (int tries = 0; tries < 1000; ++tries, ++number) {
    std::string dir = Path_Join(base, game + "." + std::to_string(number));
    if (dir.size() + 1 > 260) {
      g_MainConsole->Output("Unable to create temporary directory - buffer too short for GetTempPath() path\n");
      return;
    }
    // mkdir fails with EEXIST on anything already at that name, a link included, so success proves
    // the folder is new and belongs to this process. Testing for existence first would lose that.
    if (mkdir(dir.c_str(), 0700) == 0) {
      s_tempDir = dir + "/";
      LoadSave_AddPermittedPath(&g_ReadPermittedPaths, s_tempDir.c_str(), true);
      LoadSave_AddPermittedPath(&g_WritePermittedPaths, s_tempDir.c_str(), true);
      return;
    }
    if (errno != EEXIST) {
      g_MainConsole->Output("Unable to create temporary directory %s (%u)\n", dir.c_str(),
                            static_cast<unsigned>(errno));
      return;
    }
  }
}

const char* Directory_GetTemp() {
  std::lock_guard<std::mutex> lock(s_dirMutex);
  return s_tempDir.empty() ? nullptr : s_tempDir.c_str();
}

void Directory_RemoveTemp() {
  std::string dir;
  {
    // The path is taken and cleared under the lock, but the tree is deleted after the lock is
    // released, so a long delete does not block other callers. A second call finds an empty path
    // and does nothing. Pointers from Directory_GetTemp must not be used after this.
    std::lock_guard<std::mutex> lock(s_dirMutex);
    dir = s_tempDir;
    s_tempDir.clear();
  }
  if (!dir.empty()) File_DeleteTree(dir.c_str());
}

// The entries already added to the permitted lists stay there, and a temporary folder forgotten
// here is no longer removed by Directory_RemoveTemp.
void Directory_ResetForTests() {
  std::lock_guard<std::mutex> lock(s_dirMutex);
  s_cacheDir.clear();
  s_cacheTried = false;
  s_tempDir.clear();
}

bool File_DeleteTree(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  // Trailing slashes must go before lstat: with "link/" the system would follow the link and
  // report its target, and the refusal of links would not work.
  std::string p = Path_TrimTrailing(Path_Normalise(path));
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = DeleteContents(fd);
  close(fd);
  return ok && rmdir(p.c_str()) == 0;
}

bool Directory_CreateInSaveArea(const char* name) {
  std::string p = LoadSave_SavePath(name);
  if (p.empty()) return false;
  return Directory_CreateRecursive(p.c_str());
}

bool Directory_DestroyInSaveArea(const char* name) {
  std::string p = LoadSave_SavePath(name);
  if (p.empty()) return false;
  p = Path_TrimTrailing(p);
  std::string save = Path_TrimTrailing(LoadSave_GetSaveDirectory());
  bool strictlyInSave = !save.empty() && Path_IsInside(p, save) && p != save;
  bool granted = false;
  for (const PermittedPath* n = g_WritePermittedPaths; n != nullptr && !granted; n = n->next) {
    // The inequality keeps the granted folder itself from being deleted. With "/x/cache/" granted,
    // "/x/cache/old" qualifies but "/x/cache" does not. Entries that grant a single file are
    // passed over.
    granted = n->isDirectory && Path_IsInside(p, n->path) && p != Path_TrimTrailing(n->path);
  }
  if (!strictlyInSave && !granted) return false;
  // The real place must be where the name says: a link never takes the delete elsewhere.
  if (strictlyInSave && !Path_RealIsInside(p, save)) return false;
  return File_DeleteTree(p.c_str());
}
