// The asynchronous request list and its delivery in the step's asynchronous phase.
#include "DU_Vodire/Files/IO/Async_Request.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"

namespace {

// Zero-initialised, so it can be locked before any constructor has run.
Mutex g_HttpMutex{"HttpMutex"};
HTTP_REQ_CONTEXT* g_Head = nullptr;
std::atomic<int32_t> g_NextId{0};
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free,
              "the request counter is handed out as a plain 32-bit integer");
// "async_load" is only read and written on the main thread, inside the lock.
int32_t& g_CurrentMap = g_BuiltinEventState.asyncLoad;

class HttpLock {
 public:
  HttpLock() { Mutex::Lock(&g_HttpMutex); }
  ~HttpLock() { Mutex::Unlock(&g_HttpMutex); }
  HttpLock(const HttpLock&) = delete;
  HttpLock& operator=(const HttpLock&) = delete;
};

void SetMap(int32_t map) { g_CurrentMap = map; }

std::atomic<AsyncDispatchFn> g_Recorder{nullptr};

struct PostedEvent {
  int32_t map;
  int32_t subType;
  int32_t buffer;
};

int32_t AsyncPost_Process(HTTP_REQ_CONTEXT*, void* user, int32_t* map) {
  PostedEvent* e = static_cast<PostedEvent*>(user);
  // The delivery owns the map from here and destroys it. The record forgets it, so
  // that the cleanup cannot destroy a newer map that took the same index.
  *map = e->map;
  e->map = -1;
  return e->subType;
}

void AsyncPost_Cleanup(HTTP_REQ_CONTEXT* request) {
  PostedEvent* e = static_cast<PostedEvent*>(request->user);
  if (e == nullptr) return;
  if (e->map >= 0 && DS_GetMap(e->map) != nullptr) DS_DestroyMap(e->map);
  if (e->buffer >= 0) Buffer_Free(e->buffer);
  delete e;
  request->user = nullptr;
}

// Listed at the end, completed: filled in before any delivery can see it.
HTTP_REQ_CONTEXT* Post(int32_t map, int32_t buffer, int32_t subType) {
  PostedEvent* e = new PostedEvent{map, subType, buffer};
  HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(HTTP_REQ_CONTEXT::Unlisted{}, AsyncPost_Process, AsyncPost_Cleanup, e);
  Async_ListAtEnd(r, kAsyncCompleted);
  return r;
}

// Links a request at the head of the list or at its end and gives it the next id.
// Under the lock.
void ListLocked(HTTP_REQ_CONTEXT* request, bool addAtEnd) {
  request->id = g_NextId.fetch_add(1);
  if (addAtEnd && g_Head != nullptr) {
    HTTP_REQ_CONTEXT* last = g_Head;
    while (last->next != nullptr) last = last->next;
    last->next = request;
  } else {
    request->next = g_Head;
    g_Head = request;
  }
}

void Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* request) {
  if (previous == nullptr)
    g_Head = request->next;
  else
    previous->next = request->next;
  request->next = nullptr;
}

// A progress event of a request still in progress (sub-type 62, "status" 1).
void DeliverProgress(HTTP_REQ_CONTEXT* r) {
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      {"sizeDownloaded", static_cast<double>(r->received), nullptr},
      {"contentLength", static_cast<double>(r->contentLength), nullptr},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  SetMap(map);
  AsyncEvent_Dispatch(kAsyncHttp);
  DS_DestroyMap(map);
  SetMap(-1);
}

void DeliverCompleted(HTTP_REQ_CONTEXT* r) {
  SetMap(-1);
  if (r->process != nullptr) {
    int32_t map = -1;
    const int32_t subType = r->process(r, r->user, &map);
    SetMap(map);
    if (subType >= 60) AsyncEvent_Dispatch(subType);
  }
  const int32_t map = g_CurrentMap;
  if (map >= 0) DS_DestroyMap(map);  // a map a handler destroyed already is passed over
  SetMap(-1);
  if (r->cleanup != nullptr) r->cleanup(r);
  delete r;
}

}  // namespace

Mutex* Async_Mutex() { return &g_HttpMutex; }

namespace {
// Completed requests the last delivery pass left for the next step.
int32_t g_Deferred = 0;
}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t size, AsyncProcessFn processFn,
                                   AsyncCleanupFn cleanupFn, void* userData, bool addAtEnd)
    : user(userData), process(processFn), cleanup(cleanupFn), bufferSize(size) {
  if (size > 0) {
    buffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    std::memset(buffer, 0xFF, static_cast<size_t>(size));
  }
  if (urlText != nullptr) {
    const size_t n = std::strlen(urlText);
    url = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(url, urlText, n + 1);
  }
  HttpLock lock;
  ListLocked(this, addAtEnd);
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(Unlisted, AsyncProcessFn processFn, AsyncCleanupFn cleanupFn, void* userData)
    : user(userData), process(processFn), cleanup(cleanupFn) {}

void Async_ListAtEnd(HTTP_REQ_CONTEXT* request, int32_t state) {
  HttpLock lock;
  request->state = state;
  ListLocked(request, true);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  // A record that holds nothing (every posted event) has nothing to let go.
  if (buffer == nullptr && url == nullptr && resultMap < 0) return;
  HttpLock lock;
  if (buffer != nullptr) MemoryManager::Free(buffer);
  if (url != nullptr) MemoryManager::Free(url);
  if (resultMap >= 0) DS_DestroyMap(resultMap);
  buffer = nullptr;
  url = nullptr;
  resultMap = -1;
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subType) { return Post(map, -1, subType); }

HTTP_REQ_CONTEXT* Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subType) {
  return Post(map, buffer, subType);
}

void AsyncEvent_Dispatch(int32_t subType) {
  const bool delivered = (subType >= 60 && subType <= 64) || (subType >= 66 && subType <= 75) || subType == 80;
  if (!delivered) return;
  if (AsyncDispatchFn recorder = g_Recorder.load()) {
    recorder(subType);
    return;
  }
  // The audio system event reaches the playing sequences first.
  if (subType == 75 && g_RunServices.sequenceRoomEvent != nullptr) g_RunServices.sequenceRoomEvent(kEventOther, 75);
  const ObjectEventList& list = ObjectLists_Get(kEventOther, subType);
  if (list.count == 0) return;
  const uint64_t pass = g_EventPass++;
  for (int32_t k = 0; k < list.count; ++k) {
    CObject* object = ObjectTable_Find(list.objects[static_cast<size_t>(k)]);
    if (object == nullptr) continue;
    for (ObjectInstanceNode* n = object->instances.head; n != nullptr;) {
      ObjectInstanceNode* next = n->next;
      CInstance* i = n->instance;
      if (Instance_IsLive(i) && i->m_eventPassStamp <= pass)
        PerformEvent_Async(i, i, i->m_objectIndex, kEventOther, subType);
      n = next;
    }
  }
}

void Async_SetDispatch(AsyncDispatchFn recorder) { g_Recorder.store(recorder); }

int32_t Async_CurrentMap() { return g_CurrentMap; }

int32_t Async_LastDeferredCount() { return g_Deferred; }

void AsyncEvents_Deliver() {
  HttpLock lock;
  g_Deferred = 0;
  int32_t budget = kAsyncExtraDeliveries;
  for (HTTP_REQ_CONTEXT* r = g_Head; r != nullptr; r = r->next) ++budget;
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* r = g_Head;
  while (r != nullptr) {
    if (!r->active) {
      previous = r;
      r = r->next;
      continue;
    }
    if (r->update != nullptr) r->update(r);
    if (r->state == kAsyncInProgress && r->process != nullptr) {
      DeliverProgress(r);
    } else if (r->state == kAsyncCompleted) {
      if (budget-- <= 0) {
        // A handler keeps posting: what is left waits for the next step.
        int32_t waiting = 0;
        for (HTTP_REQ_CONTEXT* w = r; w != nullptr; w = w->next)
          if (w->state == kAsyncCompleted) ++waiting;
        g_Deferred = waiting;
        if (g_ReleaseConsole != nullptr)
          g_ReleaseConsole->Output("Asynchronous events: delivery stopped for this step with %d waiting (an event keeps posting new ones)\n",
                                   waiting);
        break;
      }
      Unlink(previous, r);
      DeliverCompleted(r);
      // Events may have posted or completed other requests: start again at the head.
      previous = nullptr;
      r = g_Head;
      continue;
    }
    previous = r;
    r = r->next;
  }
}

int32_t Async_RequestCount() {
  HttpLock lock;
  int32_t n = 0;
  for (HTTP_REQ_CONTEXT* r = g_Head; r != nullptr; r = r->next) ++n;
  return n;
}

void Async_FreeAll() {
  HttpLock lock;
  while (g_Head != nullptr) {
    HTTP_REQ_CONTEXT* r = g_Head;
    g_Head = r->next;
    r->next = nullptr;
    if (r->cleanup != nullptr) r->cleanup(r);
    delete r;
  }
  SetMap(-1);
}

int32_t Async_PeekNextId() { return g_NextId.load(); }
int32_t* Async_RequestCounter() { return reinterpret_cast<int32_t*>(&g_NextId); }
