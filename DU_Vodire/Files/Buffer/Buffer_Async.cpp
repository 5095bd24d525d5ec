// Asynchronous save and load of buffers, the asynchronous group built-ins and the
// group options.
#include "DU_Vodire/Files/Buffer/Buffer_Async.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"

// Nothing is printed before the console exists. The do/while wrapper makes the macro one
// statement, so it can follow an if without braces, as in ReleaseLoadRefs.
#define ASYNC_LOG(...)                                                \
  do {                                                                \
    if (g_MainConsole != nullptr) g_MainConsole->Output(__VA_ARGS__); \
  } while (0)

namespace {

// The open group (none when no group is open) and its two job lists, newest first.
std::optional<std::string> g_GroupName;
BufferAsyncJob* g_SaveJobs = nullptr;
// At most one of the two lists holds jobs at a time, because JobBuffer refuses a group job while
// the other list is filled. A list owns its jobs until a request takes them over or
// Buffer_AsyncReset frees them.
BufferAsyncJob* g_LoadJobs = nullptr;
BufferAsyncGroupOptions g_Options;
std::atomic<uint32_t> g_Epoch{0};

// Leaves the buffers' reference counts alone, so load jobs whose counts are still raised must go
// through ReleaseLoadRefs first. A null list is fine.
void FreeJobs(BufferAsyncJob* jobs) {
  while (jobs != nullptr) {
    BufferAsyncJob* next = jobs->next;
    delete jobs;
    jobs = next;
  }
}

// Lowers the reference count a load raised on each job's buffer.
void ReleaseLoadRefs(BufferAsyncJob* jobs) {
  // Jobs hold a buffer index, not a pointer, so each buffer is looked up again here. A slot that
  // has since become empty is logged and passed over, and the remaining jobs still get their turn.
  for (BufferAsyncJob* j = jobs; j != nullptr; j = j->next) {
    if (j->buffer < 0 || j->buffer >= Buffer_SlotCount()) {
      ASYNC_LOG("Attempting to dec buffer ref count on buffer with invalid index %d\n", j->buffer);
      continue;
    }
    IBuffer* b = Buffer_Get(j->buffer);
    if (b == nullptr) {
      ASYNC_LOG("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", j->buffer);
      continue;
    }
    Buffer_Release(b);
    if (b->m_RefCount < 0) ASYNC_LOG("Decrementing buffer ref count to less than zero\n");
  }
}

// Adds at the head, so jobs queued as A then B are later worked through as B, A.
void Push(BufferAsyncJob** list, BufferAsyncJob* job) {
  job->next = *list;
  *list = job;
}

// A drive path ("C:\x", "C:/x"), a rooted path ("\x", "/x") or "\\?\x".
bool IsAbsoluteName(const std::string& n) {
  // The length test makes n[2] readable below. It also means a name of one or two characters
  // counts as relative.
  if (n.size() <= 2) return false;
  // The cast is needed because isalpha is undefined for negative values, which bytes above 127 can
  // be when char is signed. "C:x" does not match, since a slash must follow the colon.
  if (std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':' && (n[2] == '\\' || n[2] == '/')) return true;
  return n[0] == '\\' || n[0] == '/' || n.compare(0, 4, "\\\\?\\") == 0;
}

// Marks the request before running the completion, so that AsyncCleanup afterwards knows its owner
// was already answered and does nothing.
int32_t AsyncComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  r->m_Completed = true;
  return r->m_Completion(request, user, map);
}

void AsyncCleanup(HTTP_REQ_CONTEXT* request) {
  // A request dropped before its completion ran (game end) tells its owner, and a
  // load gives its buffers back.
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  if (r->m_Completed) return;
  r->m_Completed = true;
  // The owner is told while the job list still exists and a load's buffers are still counted. The
  // jobs themselves go later, in the request's destructor.
  if (r->m_OnDrop != nullptr) r->m_OnDrop(r);
  if (!r->m_IsSave && !r->m_RefsReleased) {
    r->m_RefsReleased = true;
    ReleaseLoadRefs(r->m_pJobs);
  }
}

// Frees the old value before overwriting it. The built-ins call this first with their failure
// result, so an early return after an error still leaves a defined answer.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
  r.flags = 0;
}

// The buffer argument's index and buffer; raises "Illegal Buffer Index %d" for an
// empty slot.
int32_t ArgBufferIndex(RValue* args, int i, IBuffer** out) {
  const int32_t index = ZRGetRefIndex(args, i, REFTYPE_BUFFER, Buffer_SlotCount(), nullptr, false, false);
  *out = Buffer_Get(index);
  return index;
}

}  // namespace

// A null completion becomes Buffer_FinishAsyncRequest, so AsyncComplete can call m_Completion
// unchecked. A caller's own completion must see to a load's buffer counts itself, for instance by
// calling Buffer_FinishAsyncRequest, because AsyncCleanup skips them once a completion has run.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncProcessFn completion)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncComplete, AsyncCleanup, nullptr, false),
      m_Completion(completion != nullptr ? completion : Buffer_FinishAsyncRequest) {}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { FreeJobs(m_pJobs); }

bool Buffer_AsyncGroupIsOpen() { return g_GroupName.has_value(); }

const BufferAsyncGroupOptions& Buffer_AsyncGroupOptions() { return g_Options; }

// Drops the open group, its unqueued jobs and all options. Requests that were already queued own
// their jobs and are not touched.
void Buffer_AsyncReset() {
  g_GroupName.reset();
  FreeJobs(g_SaveJobs);
  // Must come before FreeJobs, since it reads the buffer indexes out of the jobs. Save jobs need
  // no such step: they carry a copy of the bytes and raise no count.
  ReleaseLoadRefs(g_LoadJobs);
  FreeJobs(g_LoadJobs);
  g_SaveJobs = g_LoadJobs = nullptr;
  g_Options = BufferAsyncGroupOptions();
  // An epoch value taken before a reset no longer matches Buffer_AsyncEpoch afterwards, which lets
  // a holder notice that a reset happened.
  g_Epoch.fetch_add(1);
}

uint32_t Buffer_AsyncEpoch() { return g_Epoch.load(); }

// Takes ownership of the jobs in every case: they pass to the new request, or are freed when a
// load group is refused. Returns the request's id, or -1 after a refusal.
int32_t Buffer_QueueAsyncRequest(bool isSave, BufferAsyncJob* jobs, const char* groupName, bool fromGroupEnd,
                                 AsyncProcessFn callback, void* extra, bool clearGroupLists,
                                 BufferAsyncDropFn dropped) {
  // Done before the checks below, because a refusal frees the jobs and the group lists would
  // otherwise still point at them.
  if (clearGroupLists) {
    // The jobs now belong to the new request.
    g_SaveJobs = nullptr;
    g_LoadJobs = nullptr;
  }
  if (!isSave) {
    int32_t count = 0;
    for (BufferAsyncJob* j = jobs; j != nullptr; j = j->next) ++count;
    // A single load skips this test. With two or more, one name found by LoadSave_FileExists is
    // enough to refuse the whole group, and the logged numBundleFiles is a 0 or 1 flag, not a
    // count.
    if (count > 1) {
      bool bundle = false;
      for (BufferAsyncJob* j = jobs; j != nullptr; j = j->next) {
        ASYNC_LOG("LOAD: checking file %s\n", j->name.c_str());
        if (LoadSave_FileExists(j->name.c_str())) bundle = true;
      }
      ASYNC_LOG("LOAD: numFiles %d, numBundleFiles %d\n", count, bundle ? 1 : 0);
      if (bundle) {
        // No request is made: the jobs and the counts they raised go back.
        ReleaseLoadRefs(jobs);
        FreeJobs(jobs);
        ZRError("Do not mix buffer loads from bundle and savedata in one group.");
        return -1;
      }
    } else {
      ASYNC_LOG("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
  }
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(callback);
  Mutex::Lock(Async_Mutex());
  request->m_pJobs = jobs;
  request->m_GroupName = groupName != nullptr ? groupName : "default";
  request->m_IsSave = isSave;
  // Starts as success. Buffer_ProcessAsyncRequest sets it to 0 when a file fails and never raises
  // it again, so one bad file marks the whole request.
  request->m_Status = 1;
  request->m_Error = 0;
  request->m_IsGroup = fromGroupEnd ? 1 : 0;
  // A null group name uses the folder "default", "slot1" uses the folder "slot1", and an empty
  // name uses no folder at all.
  request->m_NoGroupFolder = groupName != nullptr && groupName[0] == '\0';
  request->m_pExtra = extra;
  request->m_OnDrop = dropped;
  request->update = Buffer_ProcessAsyncRequest;
  const int32_t id = request->id;
  Mutex::Unlock(Async_Mutex());
  return id;
}

// Does the file work of every job without holding the async mutex and takes it just to publish the
// end state. A call on a request that is already completed does nothing.
void Buffer_ProcessAsyncRequest(HTTP_REQ_CONTEXT* base) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  if (r->state == kAsyncCompleted) return;
  // A save's folder is the group's folder of the save area; a load looks in both areas.
  std::string folder = r->m_IsSave ? LoadSave_SavePath(r->m_GroupName.c_str()) : r->m_GroupName;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  for (BufferAsyncJob* j = r->m_pJobs; j != nullptr; j = j->next) {
    // A skipped load stays in the list, so its buffer's reference count is still given back at the
    // end.
    if (!r->m_IsSave && j->skip) continue;
    std::string path;
    // In group "slot1" a load of "a.dat" tries "slot1/a.dat", while an absolute name ignores the
    // group folder.
    if (IsAbsoluteName(j->name))
      path = j->name;
    else if (!folder.empty() && !r->m_NoGroupFolder)
      path = folder + "/" + j->name;
    else
      path = j->name;
    if (r->m_IsSave) {
      // Writes the bytes copied when the save was queued, so the buffer is not consulted here.
      // After a failure the remaining files are still written.
      if (!LoadSave_WriteSaveFile(path.c_str(), j->data.data(), j->size)) r->m_Status = 0;
      continue;
    }
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
    // For "a.dat" in "slot1" the order is "slot1/a.dat" in the save area or else the bundle, then
    // plain "a.dat" in the same way. The bundle is asked only when the save area lacks that name,
    // and the first result that is not null wins.
    for (const std::string* tryName : {&path, &j->name}) {
      if (LoadSave_SaveFileExists(tryName->c_str()))
        bytes = LoadSave_ReadSaveFile(tryName->c_str(), &length);
      else
        bytes = LoadSave_ReadBundleFile(tryName->c_str(), &length);
      if (bytes != nullptr) break;
    }
    if (bytes == nullptr) {
      r->m_Status = 0;
      continue;
    }
    // A buffer freed meanwhile drops the bytes.
    if (IBuffer* b = Buffer_Get(j->buffer); b != nullptr && length > 0) {
      // The file is taken from its start and placed at the job's offset. The buffer may grow only
      // if it is a grow buffer or has no capacity yet, and neither side wraps, even for a wrap
      // buffer.
      IBuffer::CopyMemoryToBuffer(b, bytes, static_cast<int32_t>(length), 0, j->size, j->offset,
                                  b->m_Type == eBuffer_Grow || b->m_Size == 0, false, false);
    }
    MemoryManager::Free(bytes);
  }
  Mutex::Lock(Async_Mutex());
  // Set last, when the status and the loaded buffers are final.
  r->state = kAsyncCompleted;
  Mutex::Unlock(Async_Mutex());
}

int32_t Buffer_FinishAsyncRequest(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  // The flag is shared with AsyncCleanup, so the counts go back once whichever of the two runs.
  if (!r->m_IsSave && !r->m_RefsReleased) {
    r->m_RefsReleased = true;
    ReleaseLoadRefs(r->m_pJobs);
  }
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"status", static_cast<double>(r->m_Status), nullptr},
      {"error", static_cast<double>(r->m_Error), nullptr},
  };
  *map = DsMap_CreateFromPairs(3, pairs);
  return kAsyncSaveLoad;
}

namespace {

// The buffer a save (or load) reads: null, after the error, when the group
// already holds jobs of the other kind or no buffer has the index.
IBuffer* JobBuffer(int32_t index, bool save, bool inGroup) {
  // A request has one save-or-load flag for all its jobs, so a group cannot hold both kinds. A job
  // outside a group skips this test.
  if (inGroup && (save ? g_LoadJobs : g_SaveJobs) != nullptr) {
    ZRError("mixing async save and loads in the same group");
    return nullptr;
  }
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) ZRError("Illegal Buffer Index %d", index);
  return b;
}

BufferAsyncJob* NewJob(const char* name, int32_t index, int32_t size, int32_t offset, intptr_t user) {
  auto* job = new BufferAsyncJob();
  job->name = name != nullptr ? name : "";
  job->buffer = index;
  job->size = size;
  job->offset = offset;
  job->user = user;
  return job;
}

// A job outside a group is queued alone; in a group it joins the group's list,
// which is queued at once when no group is open.
int32_t QueueJob(bool save, BufferAsyncJob* job, AsyncProcessFn callback, void* extra, bool inGroup,
                 const char* groupName, BufferAsyncDropFn dropped) {
  // Passes false for clearing the lists, so a lone job leaves the jobs of an open group where they
  // are.
  if (!inGroup) return Buffer_QueueAsyncRequest(save, job, groupName, false, callback, extra, false, dropped);
  BufferAsyncJob** list = save ? &g_SaveJobs : &g_LoadJobs;
  Push(list, job);
  // Here -1 means the job is waiting in the group, not that it failed; the id comes from
  // F_BufferAsyncGroupEnd.
  if (Buffer_AsyncGroupIsOpen()) return -1;
  return Buffer_QueueAsyncRequest(save, *list, groupName, false, callback, extra, true, dropped);
}

}  // namespace

int32_t Buffer_SaveAsync(int32_t index, const char* name, int32_t offset, int32_t size, AsyncProcessFn callback,
                         intptr_t user, void* extra, bool inGroup, const char* groupName, BufferAsyncDropFn dropped) {
  IBuffer* b = JobBuffer(index, true, inGroup);
  if (b == nullptr) return -1;
  const int32_t used = b->m_UsedSize;
  offset = offset < 0 ? 0 : (offset > used ? used : offset);
  // Limits the range to the used bytes; the 64-bit sum cannot overflow. With 100 bytes used,
  // offset 40 and size 80 save 60 bytes, size -1 saves everything from the offset, and offset 120
  // becomes 100 with size 0.
  if (size < 0 || static_cast<int64_t>(offset) + size > used) size = used - offset;
  BufferAsyncJob* job = NewJob(name, index, size, offset, user);
  // The bytes are copied now, so changing or freeing the buffer before the file is written does
  // not alter the save.
  job->data.assign(b->m_pData + offset, b->m_pData + offset + size);
  return QueueJob(true, job, callback, extra, inGroup, groupName, dropped);
}

int32_t Buffer_LoadAsync(int32_t index, const char* name, int32_t offset, int32_t size, AsyncProcessFn callback,
                         intptr_t user, void* extra, bool inGroup, const char* groupName, BufferAsyncDropFn dropped) {
  IBuffer* b = JobBuffer(index, false, inGroup);
  if (b == nullptr) return -1;
  // The count stays raised until the request finishes, is dropped or is refused, or a reset clears
  // the group. It must be raised before QueueJob, whose refusal path already lowers it again.
  Buffer_AddRef(b);
  return QueueJob(false, NewJob(name, index, size, offset, user), callback, extra, inGroup, groupName, dropped);
}

// ---- Built-ins ----------------------------------------------------------------------

void F_BufferSaveAsync(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  SetReal(r, -1.0);
  IBuffer* b = nullptr;
  const int32_t index = ArgBufferIndex(args, 0, &b);
  const char* name = ZRGetString(args, 1);
  const int32_t offset = ZRGetInt32(args, 2);
  const int32_t size = ZRGetInt32(args, 3);
  // With no group open this queues a request of its own in the "default" folder; inside a group
  // the result is -1.
  SetReal(r, Buffer_SaveAsync(index, name, offset, size, nullptr, 0, nullptr, true, nullptr));
}

void F_BufferLoadAsync(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  SetReal(r, -1.0);
  if (g_SaveJobs != nullptr) {
    ZRError("mixing async save and loads in the same group");
    return;
  }
  IBuffer* b = nullptr;
  const int32_t index = ArgBufferIndex(args, 0, &b);
  if (b == nullptr) {
    ZRError("Illegal Buffer Index %d", index);
    return;
  }
  const char* name = ZRGetString(args, 1);
  const int32_t offset = ZRGetInt32(args, 2);
  const int32_t size = ZRGetInt32(args, 3);
  SetReal(r, Buffer_LoadAsync(index, name, offset, size, nullptr, 0, nullptr, true, nullptr));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ZRGetString(args, 0);
  if (Buffer_AsyncGroupIsOpen()) {
    ZRError("only one buffer group at a time");
    return;
  }
  // The name becomes a single folder in the path of each file, so separators are refused along
  // with whitespace.
  if (name != nullptr && std::strpbrk(name, " \t\r\n\\/") != nullptr) {
    ZRError("Group name should not contain whitespace or slash characters.");
    return;
  }
  // An empty name still opens a group, since the optional tells it apart from no group; its files
  // then get no group folder.
  g_GroupName = name != nullptr ? name : "";
}

void F_BufferAsyncGroupEnd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetReal(r, -1.0);
  if (!Buffer_AsyncGroupIsOpen()) {
    ZRError("no matching buffer_group_begin");
    return;
  }
  // The group's name outlives the group: the request keeps its own copy.
  const std::string group = *g_GroupName;
  int32_t id = -1;
  if (g_LoadJobs != nullptr) {
    // Closed first: a refusal raises, and the group must not stay open with no jobs.
    g_GroupName.reset();
    // Reset before the call for the same reason as the name: a raised refusal would skip the reset
    // further down.
    g_Options.accountIndex = -1;
    id = Buffer_QueueAsyncRequest(false, g_LoadJobs, group.c_str(), true, nullptr, nullptr, true);
  } else if (g_SaveJobs != nullptr) {
    id = Buffer_QueueAsyncRequest(true, g_SaveJobs, group.c_str(), true, nullptr, nullptr, true);
  } else {
    ZRError("no content in group to save");
    return;
  }
  // The account index lasts for one group, while the other options keep their values until
  // Buffer_AsyncReset.
  g_Options.accountIndex = -1;
  g_GroupName.reset();
  SetReal(r, id);
}

namespace {

// The group options kept as text (they answer 1), as whole numbers and as
// switches read as whole numbers (they answer 0).
template <typename T>
struct Option {
  const char* name;
  // A pointer to member, so one loop in F_BufferAsyncGroupOption can set any field of type T and a
  // new option needs just a table row.
  T BufferAsyncGroupOptions::*field;
};
constexpr Option<std::string> kTextOptions[] = {
    {"subtitle", &BufferAsyncGroupOptions::subtitle},
    {"slottitle", &BufferAsyncGroupOptions::slotTitle},
    {"ps4_titleid", &BufferAsyncGroupOptions::ps4TitleId},
    {"ps4_fingerprint", &BufferAsyncGroupOptions::ps4Fingerprint},
    {"ps5_titleid", &BufferAsyncGroupOptions::ps5TitleId},
    {"ps5_fingerprint", &BufferAsyncGroupOptions::ps5Fingerprint},
};
constexpr Option<int32_t> kNumberOptions[] = {
    {"savepadindex", &BufferAsyncGroupOptions::savePadIndex},
    {"saveslotsize", &BufferAsyncGroupOptions::saveSlotSize},
    {"vita_outofspace_msg", &BufferAsyncGroupOptions::vitaOutOfSpaceMsg},
    {"accountindex", &BufferAsyncGroupOptions::accountIndex},
    {"ps_create_backup", &BufferAsyncGroupOptions::psCreateBackup},
};
constexpr Option<bool> kSwitchOptions[] = {
    {"ps5_nospace_dialog", &BufferAsyncGroupOptions::ps5NoSpaceDialog},
    {"ps5_retrysavewhennospace", &BufferAsyncGroupOptions::ps5RetrySaveWhenNoSpace},
};

}  // namespace

void F_BufferAsyncGroupOption(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  SetReal(r, 0.0);
  const char* option = ZRGetString(args, 0);
  if (option == nullptr) return;
  const std::string o = option;
  // Reads the second argument as text only when a text option or "temprloc" asks for it, as other
  // options pass a number there. A null text becomes empty.
  auto text = [&] {
    const char* t = ZRGetString(args, 1);
    return std::string(t != nullptr ? t : "");
  };
  for (const Option<std::string>& t : kTextOptions) {
    if (o != t.name) continue;
    g_Options.*t.field = text();
    SetReal(r, 1.0);
    return;
  }
  for (const Option<int32_t>& n : kNumberOptions) {
    if (o != n.name) continue;
    g_Options.*n.field = ZRGetInt32(args, 1);
    return;
  }
  for (const Option<bool>& b : kSwitchOptions) {
    if (o != b.name) continue;
    // Any number other than 0 switches the option on, so 2 counts as true.
    g_Options.*b.field = ZRGetInt32(args, 1) != 0;
    return;
  }
  if (o == "showdialog") {
    g_Options.showDialog = ZRGetBool(args, 1);
    SetReal(r, 1.0);
  } else if (o == "temprloc") {
    // A folder the game names for its temporary saves: readable and writable.
    const std::string folder = text();
    // An empty folder adds no permitted path. The answer is 0 either way, as it is for an unknown
    // option.
    if (!folder.empty()) {
      LoadSave_AddPermittedPath(&g_ReadPermittedPaths, folder.c_str(), true);
      LoadSave_AddPermittedPath(&g_WritePermittedPaths, folder.c_str(), true);
    }
  } else {
    ASYNC_LOG("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
}
