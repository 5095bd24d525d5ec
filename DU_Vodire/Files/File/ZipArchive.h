// Zip archives over libzip: building an archive in memory from named byte
// blocks, and unpacking an archive (a file or bytes in memory) into a folder.
//
// Unpacking never writes outside the destination folder: an entry whose name
// holds a ".." component (with "/" or "\" as separators) is skipped, as is an
// entry stored as a symbolic link (its bytes are a link target, never file
// content); an absolute name stays below the folder because the folder is
// always put in front of it. Entries are written as regular files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ZipSourceEntry {
  std::string name;  // path in the archive
  std::vector<uint8_t> data;
};

// The unpack rule for one entry: fullPath is folder + "/" + name. True when the
// full path is longer than the folder, continues with a separator, starts with
// the folder (letter case ignored) and the name has no ".." component.
bool Zip_EntryPathIsSafe(const std::string& folder, const std::string& fullPath, const char* name);

// Builds an archive of the entries (libzip's default compression; of entries with
// the same name the first is kept). False when libzip refuses; `opened` (when
// given) tells whether the archive was opened at all, which only running out of
// memory prevents.
bool Zip_Build(const std::vector<ZipSourceEntry>& entries, std::vector<uint8_t>* archive, bool* opened = nullptr);

// Receives each entry that passed the checks: its full path and bytes. Returns
// false when the write failed.
using ZipWriter = std::function<bool(const std::string& fullPath, const uint8_t* data, size_t size)>;

// Unpacks the archive held in memory into folder through the writer. Returns the
// number of entries in the archive (skipped ones included), or -1 when the bytes
// are not an archive. label names the archive in console messages.
int32_t Zip_UnpackBytes(const uint8_t* data, size_t size, const std::string& folder, const char* label,
                        const ZipWriter& writer);
// The same for an archive file at an exact path.
int32_t Zip_UnpackFile(const char* path, const std::string& folder, const ZipWriter& writer);

// The writer of the script built-ins: the save-area writer (creates folders, atomic).
bool Zip_WriteSaveFile(const std::string& fullPath, const uint8_t* data, size_t size);
