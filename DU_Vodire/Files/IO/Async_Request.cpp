// The asynchronous request list: its records, its lock and the posting of events.
#include "DU_Vodire/Files/IO/Async_Request.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"

namespace {

// Zero-initialised, so it can be locked before any constructor has run.
Mutex g_HttpMutex{"HttpMutex"};
HTTP_REQ_CONTEXT* g_Head = nullptr;
// The last record, so that listing at the end does not walk the list: a frame
// that posts many events would pay for each one the length of the list.
HTTP_REQ_CONTEXT* g_Tail = nullptr;
std::atomic<int32_t> g_NextId{0};
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free,
              "the request counter is handed out as a plain 32-bit integer");
// "async_load" is only read and written on the main thread, inside the lock.
int32_t& g_CurrentMap = g_BuiltinEventState.asyncLoad;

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
    request->next = nullptr;
    g_Tail->next = request;
    g_Tail = request;
  } else {
    request->next = g_Head;
    g_Head = request;
    if (request->next == nullptr) g_Tail = request;
  }
}

}  // namespace

Mutex* Async_Mutex() { return &g_HttpMutex; }

AsyncListLock::AsyncListLock() { Mutex::Lock(&g_HttpMutex); }
AsyncListLock::~AsyncListLock() { Mutex::Unlock(&g_HttpMutex); }

HTTP_REQ_CONTEXT* Async_Head() { return g_Head; }

void Async_Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* request) {
  if (previous == nullptr)
    g_Head = request->next;
  else
    previous->next = request->next;
  if (g_Tail == request) g_Tail = previous;
  request->next = nullptr;
}

bool Async_RemoveRequest(HTTP_REQ_CONTEXT* request) {
  if (request == nullptr) return false;
  bool listed = false;
  {
    AsyncListLock lock;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* at = g_Head; at != nullptr; previous = at, at = at->next) {
      if (at != request) continue;
      Async_Unlink(previous, request);
      listed = true;
      break;
    }
  }
  // Deleted once the lock is let go (as at game end): a transfer's destructor waits
  // for its thread, which may be waiting for the lock. A caller that holds the lock
  // itself still holds it here (it is re-entrant).
  if (listed) delete request;
  return listed;
}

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
  AsyncListLock lock;
  ListLocked(this, addAtEnd);
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(Unlisted, AsyncProcessFn processFn, AsyncCleanupFn cleanupFn, void* userData)
    : user(userData), process(processFn), cleanup(cleanupFn) {}

void Async_ListAtEnd(HTTP_REQ_CONTEXT* request, int32_t state) {
  AsyncListLock lock;
  request->state = state;
  ListLocked(request, true);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  // A record that holds nothing (every posted event) has nothing to let go.
  if (buffer == nullptr && url == nullptr && resultMap < 0) return;
  AsyncListLock lock;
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

int32_t Async_CurrentMap() { return g_CurrentMap; }

int32_t Async_RequestCount() {
  AsyncListLock lock;
  int32_t n = 0;
  for (HTTP_REQ_CONTEXT* r = g_Head; r != nullptr; r = r->next) ++n;
  return n;
}

void Async_FreeAll() {
  // Each record leaves the list and is cleaned up under the lock, and is deleted
  // after the lock is let go: deleting a transfer waits for its thread, and that
  // thread may be waiting for the lock to note its state, which would wait for
  // ever.
  for (;;) {
    HTTP_REQ_CONTEXT* r = nullptr;
    {
      AsyncListLock lock;
      r = g_Head;
      if (r == nullptr) {
        g_CurrentMap = -1;
        return;
      }
      g_Head = r->next;
      if (g_Head == nullptr) g_Tail = nullptr;
      r->next = nullptr;
      if (r->cleanup != nullptr) r->cleanup(r);
    }
    delete r;
  }
}

int32_t Async_PeekNextId() { return g_NextId.load(); }
int32_t* Async_RequestCounter() { return reinterpret_cast<int32_t*>(&g_NextId); }
