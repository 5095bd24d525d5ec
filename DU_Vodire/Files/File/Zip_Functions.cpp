// The zip built-ins: zip_unzip, zip_unzip_async, zip_create, zip_add_file and
// zip_save. The background forms run on a pool worker and end with one
// asynchronous event of sub-type 72 whose map holds "id" and "status".
#include "DU_Vodire/Files/File/Zip_Functions.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/File/ZipArchive.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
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

// One background operation: the request that delivers its event and the job
// that does the work share it. The request's cleanup and the job's end each drop
// one reference; the request may be freed first (game end), and then the job's
// result goes nowhere.
struct ZipWork {
  std::atomic<int32_t> refs{2};
  HTTP_REQ_CONTEXT* request = nullptr;  // under the request list's lock; null once freed
  int32_t id = -1;
  int32_t status = 0;
  ZRZipFile* zip = nullptr;  // zip_save: the archive object (kept in the global container)
  // zip_save
  std::vector<ZRZipFile::Entry> entries;
  std::string target;
  // zip_unzip_async
  std::string archive;
  std::string folder;

  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

int32_t ZipProcess(HTTP_REQ_CONTEXT* request, void* user, int32_t* map) {
  auto* work = static_cast<ZipWork*>(user);
  DsMap_AddReal(request->resultMap, "id", static_cast<double>(request->id));
  DsMap_AddReal(request->resultMap, "status", static_cast<double>(work->status));
  if (work->zip != nullptr) {
    work->zip->m_saving.store(false);
    work->zip->m_status = work->status;
    GC_RemoveGlobalObject(work->zip);
    work->zip = nullptr;
  }
  *map = request->resultMap;
  request->resultMap = -1;  // delivered and freed by the request list
  return kAsyncSaveLoad;
}

void ZipCleanup(HTTP_REQ_CONTEXT* request) {
  auto* work = static_cast<ZipWork*>(request->user);
  work->request = nullptr;
  work->Release();
}

// Lists a pending request for the work; its id is the operation's id.
ZipWork* StartWork() {
  auto* work = new ZipWork();
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, ZipProcess, ZipCleanup, work, true);
  Mutex::Lock(Async_Mutex());
  work->request = request;
  work->id = request->id;
  request->state = kAsyncInProgress;
  request->process = nullptr;  // no progress events while the work runs
  Mutex::Unlock(Async_Mutex());
  return work;
}

// Hands the result to the request (which posts the event in the next
// asynchronous phase) and drops the job's reference. Any thread.
void FinishWork(ZipWork* work, int32_t status) {
  Mutex::Lock(Async_Mutex());
  work->status = status;
  if (work->request != nullptr) {
    work->request->process = ZipProcess;
    work->request->state = kAsyncCompleted;
  }
  Mutex::Unlock(Async_Mutex());
  work->Release();
}

void UnzipJob(void* user) {
  auto* work = static_cast<ZipWork*>(user);
  const int32_t n = Zip_UnpackFile(work->archive.c_str(), work->folder, Zip_WriteSaveFile);
  FinishWork(work, n < 0 ? -1 : 0);
}

void SaveJob(void* user) {
  auto* work = static_cast<ZipWork*>(user);
  std::vector<ZipSourceEntry> sources;
  int32_t status = 0;
  for (const ZRZipFile::Entry& e : work->entries) {
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(e.source.c_str(), &size);
    if (data == nullptr) {
      ZIP_LOG("Couldn't load file: %s to add to zip: %s\n", e.source.c_str(), work->target.c_str());
      status = -1;
      break;
    }
    sources.push_back(ZipSourceEntry{e.path, std::vector<uint8_t>(data, data + size)});
    MemoryManager::Free(data);
  }
  std::vector<uint8_t> archive;
  if (status == 0 && !Zip_Build(sources, &archive)) {
    ZIP_LOG("Couldn't finish creation of zip: %s\n", work->target.c_str());
    status = -1;
  }
  if (status == 0 && !Zip_WriteSaveFile(work->target, archive.data(), archive.size())) {
    ZIP_LOG("Couldn't write file: %s\n", work->target.c_str());
    status = -1;
  }
  FinishWork(work, status);
}

bool QueueWork(JobFunction job, ZipWork* work) {
  JobManager* jobs = JobManager::Get();
  return jobs != nullptr && jobs->AddJob(job, work, -1, nullptr, 0, false) >= 0;
}

// ---------------------------------------------------------------- built-ins

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string archive = ResolveForReading(ZRGetString(args, 0));
  const std::string folder = ResolveFolder(ZRGetString(args, 1));
  const int32_t n = Zip_UnpackFile(archive.c_str(), folder, Zip_WriteSaveFile);
  SetReal(result, n < 0 ? 0 : n);
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string archive = ResolveForReading(ZRGetString(args, 0));
  const std::string folder = ResolveFolder(ZRGetString(args, 1));
  SetReal(result, -1);
  if (Buffer_AsyncGroupIsOpen()) {
    ZRError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    return;
  }
  ZipWork* work = StartWork();
  work->archive = archive;
  work->folder = folder;
  const int32_t id = work->id;
  if (!QueueWork(UnzipJob, work)) {
    ZIP_LOG("Unable to start job to write files from zip %s\n", archive.c_str());
    FinishWork(work, -1);
  }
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
  zip->m_saving.store(true);
  GC_AddGlobalObject(zip);
  ZipWork* work = StartWork();
  work->zip = zip;
  work->target = LoadSave_SavePath(zip->m_target.c_str());
  for (const ZRZipFile::Entry& e : zip->m_entries) {
    ZRZipFile::Entry copy = e;
    copy.source = ResolveForReading(e.source.c_str());
    work->entries.push_back(std::move(copy));
  }
  zip->m_saveId = work->id;
  const int32_t id = work->id;
  if (!QueueWork(SaveJob, work)) {
    ZIP_LOG("Unable to start job to write zip file %s\n", work->target.c_str());
    FinishWork(work, -1);
  }
  SetReal(result, id);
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

TBuiltinFunction Zip_FindBuiltin(const char* name) {
  for (const Entry& e : kZipBuiltins)
    if (std::strcmp(e.name, name) == 0) return e.function;
  return nullptr;
}
