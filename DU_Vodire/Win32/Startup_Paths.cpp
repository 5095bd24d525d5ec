// The program's own folder, the game file beside it, absolute paths and the
// unpacking of '@'-paths.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Win32/WinMain.h"

// Start-up fills it (WinMain_Run); the built-in variables read the program's path
// from it.
RunnerStartupState g_RunnerStartup;

std::string Startup_ProgramPath() {
  char buffer[PATH_MAX + 1];
  // readlink does not add a terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string Startup_FolderOf(const std::string& path) {
  const size_t sep = path.rfind('/');
  // The separator stays on the result, so a file name can be appended directly. A path without one
  // gives an empty string, which Startup_FindGameBesideProgram answers with "not found".
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string Startup_FindGameBesideProgram(const std::string& programFolder) {
  if (programFolder.empty()) return std::string();
  const std::string path = programFolder + "data.win";
  // Opening proves the file is readable, but a folder can be opened for reading too, so the stat
  // below also demands a regular file.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::string();
  std::fclose(f);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return path;
}

std::string Startup_AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX + 1];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string base(cwd);
  if (base.empty() || base.back() != '/') base += '/';
  // Only leading "./" parts are removed: "././a" in "/home" becomes "/home/a", while ".." parts
  // stay.
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return base + rest;
}

int32_t Startup_UnpackAtPaths(const std::string& folder) {
  if (folder.empty()) return 0;
  std::string base = folder;
  if (base.back() != '/') base += '/';
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return 0;
  // Names are collected first, so that the renames do not change the folder while it is being
  // read.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;             // hidden
    if (name.find('@') == std::string::npos) continue;
    if (name.size() >= 2048) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  int32_t moved = 0;
  for (const std::string& name : names) {
    const std::string from = base + name;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // folders, links, devices
    if ((st.st_mode & S_IWUSR) == 0) continue;                                // read-only
    std::string rewritten;
    for (char c : name) {
      if (c == '@') {
        if (!rewritten.empty()) ::mkdir((base + rewritten).c_str(), 0777);
        rewritten += '/';
      } else {
        rewritten += c;
      }
    }
    if (::rename(from.c_str(), (base + rewritten).c_str()) == 0) ++moved;
  }
  return moved;
}
