// The zip built-ins and the script object of an archive being built.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/ObjectBase.h"

class IBuffer;

constexpr int32_t OBJECT_KIND_ZIP_FILE = OBJECT_KIND_ZIP;

// An archive being built (zip_create): a collectable object handed to scripts as
// a struct value. Its entries name source files that zip_save loads into
// buffers (asynchronous buffer loads); the archive is built from those buffers on
// a pool worker and written with an asynchronous buffer save.
struct ZRZipFile : ZRObjectBase {
  struct Entry {
    std::string path;    // path in the archive
    std::string source;  // source file name
    int32_t number = 0;  // zip_add_file's fourth argument (kept, unused)
    int32_t buffer = -1; // the source's bytes, loaded by the last save
    IBuffer* made = nullptr;  // the buffer made for it (its slot may be reused once it is gone)
  };
  explicit ZRZipFile(int32_t level);
  ~ZRZipFile() override;  // deletes the entry, zip and output buffers it holds
  // The collector frees the object: the save and the buffers are let go on the
  // main thread (PreFree), and the object itself is deleted (the GC thread may do that).
  void PreFree() override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  int32_t m_saveId = -1;
  int32_t m_level = 0;  // kept, unused: libzip's default compression is used
  int32_t m_status = 0;
  std::atomic<bool> m_saving{false};
  std::atomic<int32_t> m_pendingLoads{0};  // source loads still running during a save
  uint32_t m_epoch = 0;                    // the asynchronous reset count when the save began
  bool m_dropped = false;                  // a request of the save was dropped at game end
  bool m_entriesHeld = false;              // the entry buffers' in-use counts are raised
  int32_t m_requests = 0;                  // buffer requests of the save still listed
  int32_t m_zipBuffer = -1;                // the archive being built
  int32_t m_outBuffer = -1;
  IBuffer* m_zipMade = nullptr;            // the buffers made for them
  IBuffer* m_outMade = nullptr;
  std::string m_target;
  std::vector<Entry> m_entries;
};

// zip_unzip, zip_unzip_async, zip_create, zip_add_file, zip_save (in this order).
void Zip_RegisterFunctions();
TBuiltinFunction Zip_FindBuiltin(const char* name);
// Game end, after the request list was freed and the job manager stopped: ends
// every background unpack and save whose job was never run, with no event, and
// takes their objects out of the global container.
void Zip_FreeAll();
// Background unpacks and saves not yet ended (tests).
int32_t Zip_LiveCount();
