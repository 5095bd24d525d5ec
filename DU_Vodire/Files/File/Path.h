// Path arithmetic for the save area and the file sandbox on POSIX.
//
// Script paths accept '\' and '/'; both are turned into '/' before anything else is
// looked at, so "..\..\x" is seen as "../../x". Full paths are computed lexically
// (as the system's full-path function does: "." and ".." folded, never above the
// root, repeated separators collapsed) against an explicit base folder, so
// resolution never changes the process's current directory. Area tests compare
// whole path components: "/x/Game" contains "/x/Game/a" but not "/x/GameEvil".
#pragma once

#include <string>

// The longest resolved path the resolvers hand out (their callers' buffers are
// 2048 bytes with the terminator); longer names are refused, never cut.
constexpr size_t kPathMaxResolved = 2047;
// The longest single name component (NAME_MAX); longer components are refused.
constexpr size_t kPathMaxComponent = 255;

// '\' becomes '/'.
std::string Path_Normalise(const char* name);
bool Path_IsAbsolute(const std::string& path);
// The full path of `name` (normalised) against the absolute folder `base`: absolute
// names stand as they are, relative ones are joined to the base; "." and ".." are
// folded lexically. The result starts with '/' and has no trailing '/' (except the
// root itself). An empty name gives the base.
std::string Path_Full(const std::string& base, const std::string& name);
// A folder without its trailing separators ("/" stays "/").
std::string Path_TrimTrailing(const std::string& dir);
// True when `path` is `dir` or lies below it, compared on whole components.
bool Path_IsInside(const std::string& path, const std::string& dir);
// The part of `path` after `dir` and its separator ("" when they are equal). Only
// meaningful when Path_IsInside(path, dir).
std::string Path_RestAfter(const std::string& path, const std::string& dir);
// Joins a folder and a relative rest with one separator.
std::string Path_Join(const std::string& dir, const std::string& rest);
// True when some component is longer than kPathMaxComponent.
bool Path_HasOverlongComponent(const std::string& path);
// Where a path really leads on disk: the real path (symbolic links followed) of its
// longest existing prefix, followed by the components that do not exist yet. False
// when an existing component cannot be resolved (a dangling or looping link, or no
// permission to look).
bool Path_RealLocation(const std::string& path, std::string* out);
// True when the real location of `path` lies inside the real location of `dir`.
bool Path_RealIsInside(const std::string& path, const std::string& dir);
// The folder part of a path (before its last '/'), "" when there is none.
std::string Path_Directory(const std::string& path);
// The process's current directory ("/" when it cannot be read).
std::string Path_CurrentDirectory();
