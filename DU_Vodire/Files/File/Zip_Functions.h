// The zip built-ins and the script object of an archive being built.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/ObjectBase.h"

constexpr int32_t OBJECT_KIND_ZIP_FILE = OBJECT_KIND_ZIP;

// An archive being built (zip_create): a collectable object handed to scripts as
// a struct value. Its entries name source files that zip_save reads.
struct ZRZipFile : ZRObjectBase {
  struct Entry {
    std::string path;    // path in the archive
    std::string source;  // source file name
    int32_t number = 0;  // zip_add_file's fourth argument (kept, unused)
  };
  explicit ZRZipFile(int32_t level);

  int32_t m_saveId = -1;
  int32_t m_level = 0;  // kept, unused: libzip's default compression is used
  int32_t m_status = 0;
  std::atomic<bool> m_saving{false};
  std::string m_target;
  std::vector<Entry> m_entries;
};

// zip_unzip, zip_unzip_async, zip_create, zip_add_file, zip_save (in this order).
void Zip_RegisterFunctions();
TBuiltinFunction Zip_FindBuiltin(const char* name);
