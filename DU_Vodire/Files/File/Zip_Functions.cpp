// The zip built-ins: zip_unzip, zip_unzip_async, zip_create, zip_add_file and
// zip_save. The background forms load and write their files with asynchronous
// buffer loads and saves, build or unpack the archive on a pool worker, and end
// with one asynchronous event of sub-type 72 whose map holds "id" and "status".
#include "DU_Vodire/Files/File/Zip_Functions.h"

#include <atomic>
#include <climits>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/File/ZipArchive.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

ZRZipFile::ZRZipFile(int32_t level) : ZRObjectBase(0, VALUE_UNSET), m_level(level) {
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_ZIP_FILE;
  RValue self;
  RValue_FromObject(&self, this);
  self.flags = 0;
  Struct_InitObject(&self);
  m_className = "ZipFile";
}

namespace {
// Deletes a buffer this code made, unless its slot now holds another buffer.
void FreeOwn(int32_t* index, IBuffer* made) {
  if (*index >= 0 && made != nullptr && Buffer_Get(*index) == made) Buffer_Free(*index);
  *index = -1;
}
}  // namespace

namespace {
void ForgetSave(ZRZipFile* zip);
}  // namespace

ZRZipFile::~ZRZipFile() {
  ForgetSave(this);  // freed by the collector at game end while its save was pending
  for (Entry& e : m_entries) FreeOwn(&e.buffer, e.made);
  FreeOwn(&m_zipBuffer, m_zipMade);
  FreeOwn(&m_outBuffer, m_outMade);
}

// Runs on the main thread before the collector frees the object; the destructor
// then finds nothing left to let go (it may run on the GC thread).
void ZRZipFile::PreFree() {
  ForgetSave(this);
  for (Entry& e : m_entries) FreeOwn(&e.buffer, e.made);
  FreeOwn(&m_zipBuffer, m_zipMade);
  FreeOwn(&m_outBuffer, m_outMade);
  ZRObjectBase::PreFree();
}

void ZRZipFile::Free(bool keepSmallMap) {
  PreFree();
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void ZRZipFile::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

#define ZIP_LOG(...)                                                 \
  do {                                                               \
    if (g_MainConsole != nullptr) g_MainConsole->Output(__VA_ARGS__); \
  } while (0)

namespace {

void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
  r.flags = 0;
}

ZRZipFile* ZipOf(const RValue* v) {
  if (RValue_Kind(*v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_objectKind != OBJECT_KIND_ZIP_FILE)
    return nullptr;
  return static_cast<ZRZipFile*>(v->pObj);
}

// An archive or source name: the save area when the file is there, else the
// bundle when it is there, else the save area.
std::string ResolveForReading(const char* name) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
  if (LoadSave_FileExists(name)) return LoadSave_BundlePath(name);
  return LoadSave_SavePath(name);
}

// A folder name in the save area, without a trailing separator.
std::string ResolveFolder(const char* name) {
  std::string folder = LoadSave_SavePath(name);
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// ---------------------------------------------------------------- background work
//
// Files are read and written only through asynchronous buffer loads and saves:
// their completions run on the main thread in the asynchronous phase of the step.
// Archives are built and unpacked on a pool worker, which touches only the buffers
// it holds (kept alive by their in-use counts) and its own record. Whatever ends
// an operation (its event, the global container, deleting buffers) happens in a
// main-thread job or a completion.

// Lowers an in-use count this code raised.
void DropRef(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return;
  Buffer_Release(b);
  if (b->m_RefCount < 0) ZIP_LOG("Decrementing buffer ref count to less than zero\n");
}

void PostResult(int32_t id, int32_t status) {
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(id), nullptr},
      {"status", static_cast<double>(status), nullptr},
  };
  Async_PostMapEvent(DsMap_CreateFromPairs(2, pairs), kAsyncSaveLoad);
}

bool QueueJob(JobFunction job, void* user, bool mainThread) {
  JobManager* jobs = JobManager::Get();
  return jobs != nullptr && jobs->AddJob(job, user, -1, nullptr, 0, mainThread) >= 0;
}

// A buffer holding a copy of the bytes (fixed, alignment 1), or -1.
int32_t BufferOfBytes(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return -1;
  const int32_t index = Buffer_Create(static_cast<int32_t>(size), eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr || b->m_pData == nullptr) {
    if (index >= 0) Buffer_Free(index);
    return -1;
  }
  std::memcpy(b->m_pData, data, size);
  b->m_UsedSize = static_cast<int32_t>(size);
  return index;
}

// ---- zip_unzip_async

struct UnzipRequest {
  struct Out {
    UnzipRequest* owner = nullptr;
    std::string path;  // full output path
    int32_t buffer = -1;
    IBuffer* made = nullptr;
  };
  ~UnzipRequest() {
    for (Out& e : entries) FreeOwn(&e.buffer, e.made);
    FreeOwn(&buffer, made);
  }
  int32_t id = -1;
  std::string archive;  // resolved path, for messages
  std::string folder;
  int32_t buffer = -1;  // the loaded archive
  IBuffer* made = nullptr;
  std::atomic<int32_t> pending{0};
  int32_t status = 0;
  uint32_t epoch = 0;    // the asynchronous reset count when it began
  bool dropped = false;  // a request of it was dropped at game end
  int32_t requests = 0;  // its buffer requests still listed (main thread)
  std::vector<Out> entries;
};

// The unpacks and saves not yet ended, for game end. Pool workers end some of them.
std::mutex g_LiveLock;
std::vector<UnzipRequest*> g_LiveUnzips;
std::vector<ZRZipFile*> g_LiveSaves;

template <typename T>
void Track(std::vector<T*>* list, T* item) {
  std::lock_guard<std::mutex> lock(g_LiveLock);
  list->push_back(item);
}

template <typename T>
void Untrack(std::vector<T*>* list, T* item) {
  std::lock_guard<std::mutex> lock(g_LiveLock);
  list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

void ForgetSave(ZRZipFile* zip) { Untrack(&g_LiveSaves, zip); }

// Work of a game that has ended (a request dropped, or the asynchronous state reset
// since it began) starts nothing more and posts no event.
bool Live(const UnzipRequest* req) { return !req->dropped && req->epoch == Buffer_AsyncEpoch(); }

void EndUnzip(UnzipRequest* req, int32_t status) {
  if (Live(req)) PostResult(req->id, status);
  Untrack(&g_LiveUnzips, req);
  delete req;
}

void UnzipWriteFiles(void* user);

// Pool worker: the archive's entries into buffers of their own.
void UnzipJob(void* user) {
  auto* req = static_cast<UnzipRequest*>(user);
  IBuffer* archive = Live(req) ? Buffer_Get(req->buffer) : nullptr;
  const int32_t n =
      archive == nullptr ? -1
                         : Zip_UnpackBytes(archive->m_pData, static_cast<size_t>(archive->m_UsedSize), req->folder,
                                           req->archive.c_str(),
                                           [req](const std::string& full, const uint8_t* data, size_t size) {
                                             UnzipRequest::Out e;
                                             e.owner = req;
                                             e.path = full;
                                             e.buffer = BufferOfBytes(data, size);
                                             e.made = Buffer_Get(e.buffer);
                                             if (e.made != nullptr)
                                               Buffer_AddRef(e.made);
                                             else
                                               ZIP_LOG("Couldn't allocate buffer for file %s in zip %s\n",
                                                       full.c_str(), req->archive.c_str());
                                             req->entries.push_back(std::move(e));
                                             return true;
                                           });
  if (n < 0) req->status = -1;
  DropRef(req->buffer);
  FreeOwn(&req->buffer, req->made);
  if (!QueueJob(UnzipWriteFiles, req, true)) {
    if (Live(req)) ZIP_LOG("Unable to start job to write files from zip %s\n", req->archive.c_str());
    EndUnzip(req, -1);
  }
}

void UnzipWriteDone(UnzipRequest* req) {
  if (req->pending.fetch_sub(1) != 1) return;
  EndUnzip(req, req->status);
}

int32_t UnzipWritten(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  *map = -1;
  auto* e = reinterpret_cast<UnzipRequest::Out*>(r->m_pJobs->user);
  UnzipRequest* req = e->owner;
  const bool present = Buffer_Get(e->buffer) != nullptr;
  if (r->m_Status != 1) {
    ZIP_LOG("Couldn't write file: %s\n", e->path.c_str());
    if (!present) ZIP_LOG("Couldn't write file: %s - buffer %d no longer exists\n", e->path.c_str(), e->buffer);
    req->status = -1;
  } else if (!present) {
    ZIP_LOG("File %s written, but buffer %d no longer exists\n", e->path.c_str(), e->buffer);
    req->status = -1;
  }
  if (present) DropRef(e->buffer);
  --req->requests;
  UnzipWriteDone(req);
  return -1;
}

// A write dropped at game end: its buffer's count goes back, the last one ends the unpack.
void UnzipWriteDropped(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  auto* e = reinterpret_cast<UnzipRequest::Out*>(r->m_pJobs->user);
  UnzipRequest* req = e->owner;
  req->dropped = true;
  if (Buffer_Get(e->buffer) != nullptr) DropRef(e->buffer);
  --req->requests;
  UnzipWriteDone(req);
}

// Main thread: one buffer save per unpacked entry.
void UnzipWriteFiles(void* user) {
  auto* req = static_cast<UnzipRequest*>(user);
  if (!Live(req)) {
    EndUnzip(req, -1);  // its buffers go with it
    return;
  }
  if (req->status != 0 || req->entries.empty()) {
    EndUnzip(req, req->status);
    return;
  }
  const size_t count = req->entries.size();
  req->pending.store(static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    UnzipRequest::Out& e = req->entries[i];
    int32_t id = -1;
    if (e.made != nullptr)
      id = Buffer_SaveAsync(e.buffer, e.path.c_str(), 0, -1, UnzipWritten, reinterpret_cast<intptr_t>(&e), nullptr,
                            false, "", UnzipWriteDropped);
    if (id >= 0) ++req->requests;
    if (id < 0) {
      // Not started: a completed, failed write (the last one may end the request).
      ZIP_LOG("Couldn't write file: %s\n", e.path.c_str());
      if (e.made != nullptr) DropRef(e.buffer);
      req->status = -1;
      UnzipWriteDone(req);
    }
  }
}

// Main thread: the archive has been loaded (or not).
int32_t UnzipLoaded(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  *map = -1;
  auto* req = reinterpret_cast<UnzipRequest*>(r->m_pJobs->user);
  r->m_RefsReleased = true;  // the load's in-use count now belongs to the unpack
  req->id = r->id;
  req->requests = 0;
  bool queued = false;
  if (r->m_Status != 1)
    ZIP_LOG("Couldn't load zip file: %s\n", req->archive.c_str());
  else if (Buffer_Get(req->buffer) == nullptr || Buffer_Get(req->buffer) != req->made)
    ZIP_LOG("Couldn't load zip file: %s, as buffer %d no longer exists\n", req->archive.c_str(), req->buffer);
  else
    queued = QueueJob(UnzipJob, req, false);
  if (!queued) {
    if (Buffer_Get(req->buffer) == req->made) DropRef(req->buffer);
    EndUnzip(req, -1);
  }
  return -1;
}

// The archive's load dropped at game end: the unpack ends there.
void UnzipLoadDropped(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  auto* req = reinterpret_cast<UnzipRequest*>(r->m_pJobs->user);
  r->m_RefsReleased = true;
  req->dropped = true;
  req->requests = 0;
  if (Buffer_Get(req->buffer) == req->made) DropRef(req->buffer);
  EndUnzip(req, -1);
}

// ---- zip_save

// Main thread: the end of a save and its event.
bool LiveSave(const ZRZipFile* zip) { return !zip->m_dropped && zip->m_epoch == Buffer_AsyncEpoch(); }

void EndSave(ZRZipFile* zip, int32_t status) {
  if (LiveSave(zip)) PostResult(zip->m_saveId, status);
  zip->m_status = status;
  zip->m_saving.store(false);
  Untrack(&g_LiveSaves, zip);
  GC_RemoveGlobalObject(zip);
}

void DropSaveRefs(ZRZipFile* zip, bool entries) {
  DropRef(zip->m_zipBuffer);
  DropRef(zip->m_outBuffer);
  if (entries) {
    for (ZRZipFile::Entry& e : zip->m_entries)
      if (e.buffer >= 0) DropRef(e.buffer);
    zip->m_entriesHeld = false;
  }
}

int32_t ZipWritten(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  *map = -1;
  auto* zip = reinterpret_cast<ZRZipFile*>(r->m_pJobs->user);
  const char* path = r->m_pJobs->name.c_str();
  const bool present = Buffer_Get(zip->m_zipBuffer) != nullptr;
  int32_t status = zip->m_status;
  if (r->m_Status != 1) {
    ZIP_LOG("Couldn't write file: %s\n", path);
    if (!present) ZIP_LOG("Couldn't write file: %s - buffer %d no longer exists\n", path, zip->m_zipBuffer);
    status = -1;
  } else if (!present) {
    ZIP_LOG("File %s written, but buffer %d no longer exists\n", path, zip->m_zipBuffer);
    status = -1;
  }
  if (present) DropRef(zip->m_zipBuffer);
  zip->m_requests = 0;
  EndSave(zip, status);
  return -1;
}

// The archive's write dropped at game end.
void ZipWriteDropped(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  auto* zip = reinterpret_cast<ZRZipFile*>(r->m_pJobs->user);
  zip->m_dropped = true;
  zip->m_requests = 0;
  if (Buffer_Get(zip->m_zipBuffer) != nullptr) DropRef(zip->m_zipBuffer);
  EndSave(zip, -1);
}

// Main thread: writes the built archive, or ends a save whose build failed.
void ZipWriteArchive(void* user) {
  auto* zip = static_cast<ZRZipFile*>(user);
  if (zip->m_status != 0 || !LiveSave(zip)) {
    DropSaveRefs(zip, false);
    EndSave(zip, -1);
    return;
  }
  DropRef(zip->m_outBuffer);
  const std::string target = LoadSave_SavePath(zip->m_target.c_str());
  if (Buffer_SaveAsync(zip->m_zipBuffer, target.c_str(), 0, -1, ZipWritten, reinterpret_cast<intptr_t>(zip), nullptr,
                       false, "", ZipWriteDropped) < 0) {
    ZIP_LOG("Couldn't write file: %s\n", target.c_str());
    DropRef(zip->m_zipBuffer);
    EndSave(zip, -1);
    return;
  }
  zip->m_requests = 1;
}

// Pool worker: the archive from the entry buffers into the zip buffer.
void ZipBuildJob(void* user) {
  auto* zip = static_cast<ZRZipFile*>(user);
  IBuffer* zipBuffer = Buffer_Get(zip->m_zipBuffer);
  IBuffer* outBuffer = Buffer_Get(zip->m_outBuffer);
  if (!LiveSave(zip)) {
    zip->m_status = -1;
  } else if (zipBuffer == nullptr || outBuffer == nullptr) {
    ZIP_LOG("Couldn't save buffers for zip: %s\n", zip->m_target.c_str());
    zip->m_status = -1;
  } else {
    std::vector<ZipSourceEntry> sources;
    for (const ZRZipFile::Entry& e : zip->m_entries)
      if (IBuffer* b = Buffer_Get(e.buffer); b != nullptr)
        sources.push_back(ZipSourceEntry{e.path, std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_UsedSize)});
    std::vector<uint8_t> archive;
    bool opened = false;
    if (!Zip_Build(sources, &archive, &opened) || archive.size() > static_cast<size_t>(INT32_MAX)) {
      ZIP_LOG(opened ? "Couldn't finish creation of zip: %s\n" : "Couldn't start creation of zip: %s\n",
              zip->m_target.c_str());
      zip->m_status = -1;
    } else {
      const int32_t size = static_cast<int32_t>(archive.size());
      IBuffer::CopyMemoryToBuffer(outBuffer, archive.data(), size, 0, -1, 0, true, false, false);
      zipBuffer->m_UsedSize = 0;
      IBuffer::CopyMemoryToBuffer(zipBuffer, outBuffer->m_pData, outBuffer->m_UsedSize, 0, -1, 0, true, false,
                                  false);
      if (zipBuffer->m_UsedSize != size) {
        ZIP_LOG("Couldn't finish creation of zip: %s\n", zip->m_target.c_str());
        zip->m_status = -1;
      }
    }
  }
  for (ZRZipFile::Entry& e : zip->m_entries)
    if (e.buffer >= 0) DropRef(e.buffer);
  zip->m_entriesHeld = false;
  if (!QueueJob(ZipWriteArchive, zip, true)) {
    if (LiveSave(zip)) ZIP_LOG("Unable to start job to write zip file %s\n", zip->m_target.c_str());
    zip->m_status = -1;
    DropSaveRefs(zip, false);
    EndSave(zip, -1);
  }
}

// Main thread: one source file has been loaded (or not).
int32_t ZipSourceLoaded(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  *map = -1;
  auto* zip = reinterpret_cast<ZRZipFile*>(r->m_pJobs->user);
  r->m_RefsReleased = true;  // the entry buffer's count is lowered when the build is done
  --zip->m_requests;
  const int32_t index = r->m_pJobs->buffer;
  const bool present = Buffer_Get(index) != nullptr;
  if (r->m_Status != 1) {
    ZIP_LOG("Couldn't load file: %s to add to zip: %s\n", r->m_pJobs->name.c_str(), zip->m_target.c_str());
    if (!present) ZIP_LOG("Couldn't load file: %s, as buffer %d no longer exists\n", r->m_pJobs->name.c_str(), index);
    zip->m_status = -1;
  } else if (!present) {
    ZIP_LOG("Couldn't load file: %s, as buffer %d no longer exists\n", r->m_pJobs->name.c_str(), index);
    zip->m_status = -1;
  }
  if (zip->m_pendingLoads.fetch_sub(1) == 1) {
    if (zip->m_status != 0 || !LiveSave(zip) || !QueueJob(ZipBuildJob, zip, false)) {
      DropSaveRefs(zip, true);
      EndSave(zip, -1);
    }
  }
  return -1;
}

// A source load dropped at game end: ends as a failed load (the last one ends the save).
void ZipSourceDropped(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  reinterpret_cast<ZRZipFile*>(r->m_pJobs->user)->m_dropped = true;
  int32_t map = -1;
  ZipSourceLoaded(r, nullptr, &map);
}

// ---------------------------------------------------------------- built-ins

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string archive = ResolveForReading(ZRGetString(args, 0));
  const std::string folder = ResolveFolder(ZRGetString(args, 1));
  const int32_t n = Zip_UnpackFile(archive.c_str(), folder, Zip_WriteSaveFile);
  SetReal(result, n < 0 ? 0 : n);
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  const std::string archive = ResolveForReading(name);
  const std::string folder = ResolveFolder(ZRGetString(args, 1));
  SetReal(result, -1);
  if (Buffer_AsyncGroupIsOpen()) {
    ZRError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    return;
  }
  auto* req = new UnzipRequest();
  req->epoch = Buffer_AsyncEpoch();
  req->archive = archive;
  req->folder = folder;
  req->buffer = Buffer_Create(0, eBuffer_Grow, 1);
  req->made = Buffer_Get(req->buffer);
  if (req->made == nullptr) {
    delete req;
    return;
  }
  // The load looks in the save area first, then beside the program, as the name resolved.
  const int32_t id =
      Buffer_LoadAsync(req->buffer, name, 0, -1, UnzipLoaded, reinterpret_cast<intptr_t>(req), nullptr, false, "",
                       UnzipLoadDropped);
  if (id < 0) {
    delete req;
    return;
  }
  req->requests = 1;
  Track(&g_LiveUnzips, req);
  SetReal(result, id);
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t level = 0;
  if (argc >= 1) {
    level = ZRGetInt32(args, 0);
    if (level < 0 || level > 9) {
      ZIP_LOG("zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting "
              "to default\n",
              level);
      level = 0;
    }
  }
  auto* zip = new ZRZipFile(level);
  RValue_Free(&result);
  RValue_FromObject(&result, zip);
  result.flags = 0;
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(result, -1);
  if (argc < 3) {
    ZRError("zip_add_file() - wrong number of arguments passed to function");
    return;
  }
  ZRZipFile* zip = ZipOf(&args[0]);
  if (zip == nullptr) {
    ZRError("zip_add_file() - first argument should be zip file object");
    return;
  }
  if (RValue_Kind(args[1]) != VALUE_STRING) {
    ZRError("zip_add_file() - second argument should be path to destination location in zip file");
    return;
  }
  if (RValue_Kind(args[2]) != VALUE_STRING) {
    ZRError("zip_add_file() - third argument should be path to source file");
    return;
  }
  if (zip->m_saving.load()) {
    ZRError("zip_add_file() - can't add new file as specified zip file is currently being saved");
    return;
  }
  ZRZipFile::Entry e;
  e.path = RValue_StringText(&args[1]);
  e.source = RValue_StringText(&args[2]);
  e.number = argc >= 4 ? ZRGetInt32(args, 3) : 0;
  zip->m_entries.push_back(std::move(e));
  SetReal(result, 0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(result, -1);
  if (Buffer_AsyncGroupIsOpen()) {
    ZRError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    return;
  }
  if (argc != 2) {
    ZRError("zip_save() - wrong number of arguments passed to function");
    return;
  }
  ZRZipFile* zip = ZipOf(&args[0]);
  if (zip == nullptr) {
    ZRError("zip_save() - first argument should be zip file object");
    return;
  }
  if (RValue_Kind(args[1]) != VALUE_STRING) {
    ZRError("zip_save() - second argument should be output path");
    return;
  }
  if (zip->m_saving.load()) {
    ZRError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    return;
  }
  zip->m_target = RValue_StringText(&args[1]);
  if (zip->m_entries.empty()) return;  // nothing to save: no event follows
  GC_AddGlobalObject(zip);  // alive until the save's event
  zip->m_saving.store(true);
  FreeOwn(&zip->m_zipBuffer, zip->m_zipMade);
  FreeOwn(&zip->m_outBuffer, zip->m_outMade);
  zip->m_zipBuffer = Buffer_Create(0, eBuffer_Grow, 1);
  zip->m_zipMade = Buffer_Get(zip->m_zipBuffer);
  zip->m_outBuffer = Buffer_Create(0, eBuffer_Grow, 1);
  zip->m_outMade = Buffer_Get(zip->m_outBuffer);
  if (zip->m_zipMade == nullptr || zip->m_outMade == nullptr) {
    FreeOwn(&zip->m_zipBuffer, zip->m_zipMade);
    FreeOwn(&zip->m_outBuffer, zip->m_outMade);
    zip->m_saving.store(false);
    GC_RemoveGlobalObject(zip);
    ZRError("zip_save() - couldn't create buffer for output zip");
    return;
  }
  for (ZRZipFile::Entry& e : zip->m_entries) FreeOwn(&e.buffer, e.made);
  Buffer_AddRef(Buffer_Get(zip->m_zipBuffer));
  Buffer_AddRef(Buffer_Get(zip->m_outBuffer));
  zip->m_status = 0;
  zip->m_saveId = -1;
  zip->m_epoch = Buffer_AsyncEpoch();
  zip->m_dropped = false;
  zip->m_entriesHeld = true;
  zip->m_requests = 0;
  Track(&g_LiveSaves, zip);
  zip->m_pendingLoads.store(static_cast<int32_t>(zip->m_entries.size()));
  for (ZRZipFile::Entry& e : zip->m_entries) {
    e.buffer = Buffer_Create(0, eBuffer_Grow, 1);
    e.made = Buffer_Get(e.buffer);
    const int32_t id = e.buffer < 0 ? -1
                                    : Buffer_LoadAsync(e.buffer, e.source.c_str(), 0, -1, ZipSourceLoaded,
                                                       reinterpret_cast<intptr_t>(zip), nullptr, false, "",
                                                       ZipSourceDropped);
    if (id < 0) {
      zip->m_pendingLoads.fetch_sub(1);
      FreeOwn(&e.buffer, e.made);
      continue;
    }
    ++zip->m_requests;
    if (zip->m_saveId < 0) zip->m_saveId = id;
  }
  if (zip->m_saveId < 0) {
    zip->m_saving.store(false);
    zip->m_entriesHeld = false;
    Untrack(&g_LiveSaves, zip);
    DropRef(zip->m_zipBuffer);
    DropRef(zip->m_outBuffer);
    GC_RemoveGlobalObject(zip);
    return;
  }
  SetReal(result, zip->m_saveId);
}

struct Entry {
  const char* name;
  TBuiltinFunction function;
  int32_t argumentCount;
};
const Entry kZipBuiltins[] = {
    {"zip_unzip", F_ZipUnzip, 2},     {"zip_unzip_async", F_ZipUnzipAsync, 2}, {"zip_create", F_ZipCreate, -1},
    {"zip_add_file", F_ZipAddFile, 3}, {"zip_save", F_ZipSave, 2},
};

}  // namespace

void Zip_RegisterFunctions() {
  for (const Entry& e : kZipBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

void Zip_FreeAll() {
  std::vector<UnzipRequest*> unzips;
  std::vector<ZRZipFile*> saves;
  {
    std::lock_guard<std::mutex> lock(g_LiveLock);
    unzips = g_LiveUnzips;
    saves = g_LiveSaves;
  }
  // Those with requests still listed end when the request list is freed.
  for (UnzipRequest* req : unzips) {
    if (req->requests > 0) continue;
    req->dropped = true;
    EndUnzip(req, -1);
  }
  for (ZRZipFile* zip : saves) {
    if (zip->m_requests > 0) continue;
    zip->m_dropped = true;
    DropSaveRefs(zip, zip->m_entriesHeld);
    EndSave(zip, -1);
  }
}

int32_t Zip_LiveCount() {
  std::lock_guard<std::mutex> lock(g_LiveLock);
  return static_cast<int32_t>(g_LiveUnzips.size() + g_LiveSaves.size());
}

TBuiltinFunction Zip_FindBuiltin(const char* name) {
  for (const Entry& e : kZipBuiltins)
    if (std::strcmp(e.name, name) == 0) return e.function;
  return nullptr;
}
