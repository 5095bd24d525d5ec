// Path arithmetic for the save area and the file sandbox.
#include "DU_Vodire/Files/File/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

// Turns names into rooted, folded paths and tests whether one path lies within another, first as
// text and then on disk. Path_Full splits only at '/', so names must go through Path_Normalise
// first, and Path_IsInside compares prefixes without folding "..", so it needs Path_Full's output.
// Path_RealIsInside repeats that test after Path_RealLocation has followed symbolic links. The
// functions share no state.
std::string Path_Normalise(const char* name) {
  std::string s = name != nullptr ? name : "";
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

bool Path_IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// With base "/a/b", the name "../c/./d" pops "b" and skips ".", giving "/a/c/d".
std::string Path_Full(const std::string& base, const std::string& name) {
  std::string joined = Path_IsAbsolute(name) ? name : base + "/" + name;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the root
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out;
  for (const std::string& p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string Path_TrimTrailing(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

bool Path_IsInside(const std::string& path, const std::string& dirIn) {
  // An unset area contains nothing; without this test the empty prefix would match every absolute
  // path.
  if (dirIn.empty()) return false;
  std::string dir = Path_TrimTrailing(dirIn);
  if (dir == "/") return Path_IsAbsolute(path);
  if (path.compare(0, dir.size(), dir) != 0) return false;
  // The prefix must end at a component boundary: for "/x/Game", the next character in
  // "/x/GameEvil" is 'E', so it is outside.
  return path.size() == dir.size() || path[dir.size()] == '/';
}

std::string Path_RestAfter(const std::string& path, const std::string& dirIn) {
  std::string dir = Path_TrimTrailing(dirIn);
  size_t skip = dir == "/" ? 1 : dir.size();
  if (path.size() <= skip) return "";
  if (path[skip] == '/') ++skip;
  return path.substr(skip);
}

std::string Path_Join(const std::string& dirIn, const std::string& rest) {
  std::string dir = Path_TrimTrailing(dirIn);
  if (rest.empty()) return dir;
  if (dir == "/") return "/" + rest;
  return dir + "/" + rest;
}

bool Path_HasOverlongComponent(const std::string& path) {
  size_t run = 0;
  for (char c : path) {
    if (c == '/') {
      run = 0;
    } else if (++run > kPathMaxComponent) {
      return true;
    }
  }
  return false;
}

bool Path_RealLocation(const std::string& pathIn, std::string* out) {
  std::string path = Path_Full("/", pathIn);
  // Find the longest prefix that exists (as a name: a link counts even when dangling).
  std::string prefix = path;
  std::string rest;
  struct stat st;
  // Moves missing components from prefix to rest. If "/s/link" points to "/t" and "new" is
  // missing, "/s/link/new/f" stops at "/s/link" with rest "new/f" and yields "/t/new/f".
  while (lstat(prefix.c_str(), &st) != 0) {
    if (prefix == "/") break;
    size_t cut = prefix.rfind('/');
    std::string last = prefix.substr(cut + 1);
    rest = rest.empty() ? last : last + "/" + rest;
    prefix = cut == 0 ? "/" : prefix.substr(0, cut);
  }
  char real[PATH_MAX];
  // lstat accepts a dangling link but realpath fails on it, so such a path is reported as
  // unresolvable.
  if (realpath(prefix.c_str(), real) == nullptr) return false;
  *out = Path_Join(real, rest);
  return true;
}

bool Path_RealIsInside(const std::string& path, const std::string& dir) {
  std::string realPath, realDir;
  // Both sides are resolved, so an area that is itself reached through a link still matches its
  // own files.
  if (!Path_RealLocation(path, &realPath) || !Path_RealLocation(dir, &realDir)) return false;
  return Path_IsInside(realPath, realDir);
}

std::string Path_Directory(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return "";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::string Path_CurrentDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}
