// Save area and file sandbox. See LoadSave.h for how this differs
// from the Windows runner and why.
#include "DU_Vodire/Files/File/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/Path.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

PermittedPath* g_ReadPermittedPaths = nullptr;
PermittedPath* g_WritePermittedPaths = nullptr;

namespace {

std::mutex s_mutex;  // guards the configuration and the list heads
std::string s_saveDir;     // trimmed, "" when none
std::string s_bundleDir;   // trimmed, "" until set or first asked
std::string s_workingDir;  // trimmed, "" = follows the bundle
bool s_sandboxOn = true;

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Path_CurrentDirectory();
  buf[n] = '\0';
  return Path_Directory(buf);
}

std::string CleanDir(const char* dir) {
  if (dir == nullptr || *dir == '\0') return "";
  std::string d = Path_Normalise(dir);
  if (!Path_IsAbsolute(d)) d = Path_Full(Path_CurrentDirectory(), d);
  return Path_Full("/", d);
}

std::string BundleLocked() {
  if (s_bundleDir.empty()) s_bundleDir = ProgramDirectory();
  return s_bundleDir;
}

std::string WithSlash(const std::string& dir) {
  if (dir.empty()) return "";
  return dir == "/" ? dir : dir + "/";
}

void FreeList(PermittedPath** list) {
  PermittedPath* p = *list;
  while (p != nullptr) {
    PermittedPath* next = p->next;
    MM_FREE(p->path);
    delete p;
    p = next;
  }
  *list = nullptr;
}

// The normalised form in which granted paths are kept and compared.
std::string GrantForm(const char* path) {
  std::string p = Path_Normalise(path);
  if (Path_IsAbsolute(p)) p = Path_Full("/", p);
  return p;
}

// Of the current and working directories, the one that contains `full` with the
// most components (the more specific rule wins); null when neither does.
const std::string* InnermostDirectory(const SandboxView& v, const std::string& full) {
  const std::string* best = nullptr;
  for (const std::string* d : {&v.workingDir, &v.currentDir}) {
    if (d->empty() || !Path_IsInside(full, *d)) continue;
    if (best == nullptr || Path_TrimTrailing(*d).size() > Path_TrimTrailing(*best).size()) best = d;
  }
  return best;
}

bool TooLong(const std::string& path) {
  return path.size() > kPathMaxResolved || Path_HasOverlongComponent(path);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Configuration

void LoadSave_SetGameName(const char* name) {
  std::string dir;
  if (name != nullptr && *name != '\0') {
    std::string game = Path_Normalise(name);
    // The game name is one folder name: separators and dot names are not allowed in it.
    bool bad = game == "." || game == ".." || game.find('/') != std::string::npos;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
      base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
      base = std::string(home) + "/.local/share";
    }
    if (!bad && !base.empty()) dir = Path_Full("/", base + "/" + game);
  }
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_saveDir = dir;
  }
  if (!dir.empty()) g_VerboseConsole->Output("SavePrePend = %s\n", WithSlash(dir).c_str());
}

void LoadSave_SetSaveDirectory(const char* dir) {
  std::string d = CleanDir(dir);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_saveDir = d;
}

void LoadSave_SetBundleDirectory(const char* dir) {
  std::string d = CleanDir(dir);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_bundleDir = d;
}

void LoadSave_SetWorkingDirectory(const char* dir) {
  std::string d = CleanDir(dir);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_workingDir = d;
}

void LoadSave_SetSandbox(bool optionsSayOff, bool liveWallpaper) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_sandboxOn = liveWallpaper || !optionsSayOff;
}

bool LoadSave_SandboxEnabled() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_sandboxOn;
}

std::string LoadSave_GetSaveDirectory() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return WithSlash(s_saveDir);
}

std::string LoadSave_GetBundleDirectory() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return WithSlash(BundleLocked());
}

std::string LoadSave_GetWorkingDirectory() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return WithSlash(s_workingDir.empty() ? BundleLocked() : s_workingDir);
}

void LoadSave_Reset() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_saveDir.clear();
  s_bundleDir.clear();
  s_workingDir.clear();
  s_sandboxOn = true;
  FreeList(&g_ReadPermittedPaths);
  FreeList(&g_WritePermittedPaths);
}

// ---------------------------------------------------------------------------------
// Permissions

const char* LoadSave_AddPermittedPath(PermittedPath** list, const char* path, bool isDirectory) {
  if (list == nullptr || path == nullptr) return nullptr;
  std::string form = GrantForm(path);
  char* copy = static_cast<char*>(MM_ALLOC(form.size() + 1));
  std::memcpy(copy, form.c_str(), form.size() + 1);
  PermittedPath* node = new PermittedPath{nullptr, copy, static_cast<uint8_t>(isDirectory ? 1 : 0)};
  std::lock_guard<std::mutex> lock(s_mutex);
  node->next = *list;
  *list = node;
  return copy;
}

bool LoadSave_IsPermittedPath(const PermittedPath* list, const char* path) {
  if (path == nullptr) return false;
  std::string p = GrantForm(path);
  for (const PermittedPath* n = list; n != nullptr; n = n->next) {
    if (n->isDirectory ? Path_IsInside(p, n->path) : p == n->path) return true;
  }
  return false;
}

bool LoadSave_IsUnderPermittedDirectory(const PermittedPath* list, const char* path) {
  if (path == nullptr) return false;
  std::string p = GrantForm(path);
  for (const PermittedPath* n = list; n != nullptr; n = n->next) {
    if (n->isDirectory && Path_IsInside(p, n->path)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------
// Resolution

SandboxView LoadSave_CurrentView() {
  SandboxView v;
  v.currentDir = Path_CurrentDirectory();
  std::lock_guard<std::mutex> lock(s_mutex);
  v.saveDir = s_saveDir;
  v.bundleDir = BundleLocked();
  v.workingDir = s_workingDir.empty() ? v.bundleDir : s_workingDir;
  v.sandboxOn = s_sandboxOn;
  v.readList = g_ReadPermittedPaths;
  v.writeList = g_WritePermittedPaths;
  return v;
}

SandboxResult Sandbox_ResolveSave(const SandboxView& v, const char* name) {
  SandboxResult r;
  if (name == nullptr || *name == '\0') {
    r.refused = true;
    return r;
  }
  std::string n = Path_Normalise(name);
  if (v.saveDir.empty() || n.size() > kPathMaxResolved) {
    r.refused = true;
    r.noSaveArea = v.saveDir.empty();
    r.full = n.size() > kPathMaxResolved ? n.substr(0, 64) + "..." : n;
    return r;
  }
  // Relative names land in the save area.
  std::string full = Path_Full(v.saveDir, n);
  r.full = full;
  bool permitted = LoadSave_IsPermittedPath(v.writeList, full.c_str());
  std::string result;
  bool inSave = false;
  if (!v.sandboxOn) {
    result = full;
  } else if (Path_IsInside(full, v.saveDir)) {
    result = full;
    inSave = true;
    r.redirected = permitted;
  } else if (permitted) {
    result = full;
  } else if (const std::string* dir = InnermostDirectory(v, full)) {
    // A name in the current or working directory is moved into the save area.
    result = Path_Join(v.saveDir, Path_RestAfter(full, *dir));
    inSave = true;
  }
  if (result.empty() || TooLong(result)) {
    r.refused = true;
    return r;
  }
  // The place must really be inside the save area: no link may lead out of it.
  if (inSave && !Path_RealIsInside(result, v.saveDir)) {
    r.refused = true;
    return r;
  }
  r.path = result;
  return r;
}

SandboxResult Sandbox_ResolveBundle(const SandboxView& v, const char* name) {
  SandboxResult r;
  if (name == nullptr || *name == '\0') {
    r.refused = true;
    return r;
  }
  std::string n = Path_Normalise(name);
  if (n.size() > kPathMaxResolved) {
    r.refused = true;
    return r;
  }
  // A relative name is one of the program's own files wherever the program was
  // started from: taken against a current directory inside the program's folder
  // it would name a file of that subfolder, one the game never shipped there.
  std::string base = v.currentDir.empty() ? "/" : v.currentDir;
  if (!v.bundleDir.empty() && !Path_IsAbsolute(n)) base = v.bundleDir;
  std::string full = Path_Full(base, n);
  r.full = full;
  std::string result;
  const std::string* area = nullptr;
  if (!v.bundleDir.empty() && Path_IsInside(full, v.bundleDir)) {
    result = full;
    area = &v.bundleDir;
  } else if (!v.saveDir.empty() && Path_IsInside(full, v.saveDir)) {
    result = full;
    area = &v.saveDir;
  } else if (v.sandboxOn && LoadSave_IsPermittedPath(v.readList, full.c_str())) {
    result = full;
  } else if (const std::string* dir = InnermostDirectory(v, full); dir != nullptr && !v.bundleDir.empty()) {
    // A name in the current or working directory is read from the bundle area.
    result = Path_Join(v.bundleDir, Path_RestAfter(full, *dir));
    area = &v.bundleDir;
  } else if (!v.sandboxOn) {
    result = full;
  }
  if (result.empty() || TooLong(result)) {
    r.refused = true;
    return r;
  }
  if (v.sandboxOn && area != nullptr && !Path_RealIsInside(result, *area)) {
    r.refused = true;
    return r;
  }
  r.path = result;
  return r;
}

namespace {

bool CopyOut(char* out, int32_t size, const SandboxResult& r) {
  bool ok = !r.refused && static_cast<int64_t>(r.path.size()) < size;
  if (out != nullptr && size > 0) {
    if (ok) {
      std::memcpy(out, r.path.c_str(), r.path.size() + 1);
    } else {
      out[0] = '\0';
    }
  }
  return ok;
}

// `quietWithoutArea`: an existence test or a read made while the runner has no
// save area (no game name yet, or no home folder) says nothing: the name is not
// refused by the sandbox, there is just nowhere to look.
SandboxResult ResolveSaveReporting(const char* name, bool quietWithoutArea = false) {
  SandboxResult r = Sandbox_ResolveSave(LoadSave_CurrentView(), name);
  if (r.refused && r.noSaveArea && quietWithoutArea) return r;
  if (r.refused && name != nullptr && *name != '\0') {
    g_MainConsole->Output("Error! not allowing file operation with filename '%s'.\n", r.full.c_str());
  } else if (r.redirected) {
    g_MainConsole->Output("Warning! Save location - redirected to: '%s'\n", r.path.c_str());
  }
  return r;
}

}  // namespace

bool LoadSave_GetBundleFileName(char* out, int32_t size, const char* name) {
  return CopyOut(out, size, Sandbox_ResolveBundle(LoadSave_CurrentView(), name));
}

bool LoadSave_GetSaveFileName(char* out, int32_t size, const char* name) {
  return CopyOut(out, size, ResolveSaveReporting(name));
}

std::string LoadSave_BundlePath(const char* name) {
  return Sandbox_ResolveBundle(LoadSave_CurrentView(), name).path;
}

std::string LoadSave_SavePath(const char* name) { return ResolveSaveReporting(name).path; }

// ---------------------------------------------------------------------------------
// Whole files

bool LoadSave_PathExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe would wait for a writer
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

bool LoadSave_FileExists(const char* name) {
  std::string p = LoadSave_BundlePath(name);
  return !p.empty() && LoadSave_PathExists(p.c_str());
}

bool LoadSave_SaveFileExists(const char* name) {
  std::string p = ResolveSaveReporting(name, true).path;
  return !p.empty() && LoadSave_PathExists(p.c_str());
}

uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (path == nullptr || *path == '\0') return nullptr;
  // Not blocking: opening a pipe or a device named like a save file would wait
  // for a writer; such a path is refused once fstat has seen what it is.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX - 1) {
    close(fd);
    return nullptr;
  }
  size_t want = static_cast<size_t>(st.st_size);
  uint8_t* data = static_cast<uint8_t*>(MM_ALLOC(want + 1));
  size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, data + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank (or failed) while being read
    got += static_cast<size_t>(n);
  }
  close(fd);
  data[got] = 0;
  if (size != nullptr) *size = static_cast<uint32_t>(got);
  return data;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size) {
  if (size != nullptr) *size = 0;
  std::string p = LoadSave_BundlePath(name);
  return p.empty() ? nullptr : LoadSave_ReadWholeFile(p.c_str(), size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size) {
  if (size != nullptr) *size = 0;
  std::string p = ResolveSaveReporting(name, true).path;
  return p.empty() ? nullptr : LoadSave_ReadWholeFile(p.c_str(), size);
}

bool File_CreateDirectoriesForPath(const char* path) {
  if (path == nullptr) return false;
  std::string p = Path_Normalise(path);
  size_t cut = p.rfind('/');
  if (cut == std::string::npos) return true;
  if (cut == 0) return true;  // the root exists
  return Directory_CreateRecursive(p.substr(0, cut).c_str());
}

namespace {

// A write whose process was killed between making its temporary file and the
// rename leaves the temporary file behind; nothing else ever removes it. They
// are removed by the next write of the same file once they are old enough that
// no live writer (another process saving the same file) can still own them.
constexpr time_t kStaleTemporarySeconds = 600;

void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  const std::string prefix = "." + base + ".tmp";
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* e = readdir(d)) {
    const size_t len = strlen(e->d_name);
    // mkostemp's six characters after the prefix, nothing else.
    if (len != prefix.size() + 6 || strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleTemporarySeconds) continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

bool File_WriteAtomic(const char* path, const void* data, size_t size) {
  if (path == nullptr || *path == '\0' || (data == nullptr && size > 0)) return false;
  std::string target = path;
  struct stat st;
  mode_t mode = 0644;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;  // never replace a directory or a device
    mode = st.st_mode & 07777;
  }
  std::string dir = Path_Directory(target);
  std::string base = dir.empty() ? target : target.substr(dir.size() + (dir == "/" ? 0 : 1));
  std::string tmpl = (dir.empty() ? std::string(".") : dir) + (dir == "/" ? "" : "/") + "." + base + ".tmpXXXXXX";
  if (tmpl.size() >= PATH_MAX) return false;
  std::string tmpName = tmpl;
  int fd = mkostemp(tmpName.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fchmod(fd, mode) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmpName.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmpName.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  RemoveStaleTemporaries(dir, base);
  return true;
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size) {
  if (size < 0) return false;
  std::string p = LoadSave_SavePath(name);
  if (p.empty()) return false;
  if (!File_CreateDirectoriesForPath(p.c_str())) return false;
  return File_WriteAtomic(p.c_str(), data, static_cast<size_t>(size));
}

bool LoadSave_DeleteSaveFile(const char* name) {
  std::string p = LoadSave_SavePath(name);
  if (p.empty()) return false;
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(p.c_str()) == 0;
}

FILE* LoadSave_fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}

// ---------------------------------------------------------------------------------
// Asynchronous bundle reads

namespace {

struct BundleReadRequest {
  std::string path;
  LoadSave_ReadCallback callback;
  void* user;
};

void LoadSave_ReadBundleFileJob(void* arg) {
  BundleReadRequest* req = static_cast<BundleReadRequest*>(arg);
  uint32_t size = 0;
  uint8_t* data = req->path.empty() ? nullptr : LoadSave_ReadWholeFile(req->path.c_str(), &size);
  req->callback(data, size, req->user);
  delete req;
}

}  // namespace

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSave_ReadCallback callback, void* user) {
  if (name == nullptr || callback == nullptr) return false;
  JobManager* jobs = JobManager::Get();
  if (jobs == nullptr) return false;
  BundleReadRequest* req = new BundleReadRequest{LoadSave_BundlePath(name), callback, user};
  if (jobs->AddJob(LoadSave_ReadBundleFileJob, req, -1, nullptr, 0, false) < 0) {
    delete req;
    return false;
  }
  return true;
}
