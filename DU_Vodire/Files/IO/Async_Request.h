// The asynchronous request list: everything that finishes outside the frame
// (HTTP requests, buffer and file groups, dialogs, image loads, audio, networking,
// gamepads, video) reaches scripts through one list of request records guarded by
// the re-entrant lock "HttpMutex". Workers and callbacks complete requests from
// any thread. Once a step, in the asynchronous phase, the instances' step walks
// the list (AsyncEvents_Deliver, Files/Object/Object_AsyncEvents.h), turns each
// completed request into the ds_map that "async_load" names while the
// asynchronous Other event of its sub-type runs on the instances, and frees it.
#pragma once

#include <cstdint>

struct Mutex;

// Request states.
constexpr int32_t kAsyncPending = 1;
constexpr int32_t kAsyncInProgress = 3;
constexpr int32_t kAsyncCompleted = 7;

// Asynchronous event sub-types (Other events 60 to 80).
constexpr int32_t kAsyncImageLoaded = 60;
constexpr int32_t kAsyncHttp = 62;
constexpr int32_t kAsyncNetworking = 68;
constexpr int32_t kAsyncVideo = 70;
constexpr int32_t kAsyncSaveLoad = 72;
constexpr int32_t kAsyncSystem = 75;

struct HTTP_REQ_CONTEXT;
// Gives the sub-type of the event to deliver and stores the map it delivers (or -1).
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncUpdateFn = void (*)(HTTP_REQ_CONTEXT* request);

struct HTTP_REQ_CONTEXT {
  // Under the lock: fills the fields, links the request at the head of the list (at
  // its end with addAtEnd) and takes the next id.
  HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessFn process, AsyncCleanupFn cleanup,
                   void* user, bool addAtEnd);
  // Fills the fields without listing the request: Async_ListAtEnd lists it once its
  // owner has filled in the rest, in one hold of the lock.
  struct Unlisted {};
  HTTP_REQ_CONTEXT(Unlisted, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user);
  // The request must be out of the list already (the delivery unlinks it).
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t* buffer = nullptr;  // receive buffer, filled with 0xFF
  void* user = nullptr;
  char* url = nullptr;
  AsyncProcessFn process = nullptr;
  AsyncCleanupFn cleanup = nullptr;
  AsyncUpdateFn update = nullptr;
  bool active = true;
  int32_t state = kAsyncPending;
  int32_t id = 0;
  bool ownerFlag = false;
  int32_t httpStatus = 200;
  int32_t resultMap = -1;  // HTTP requests only: the response headers' map (destroyed with the record)
  int32_t ownerValue = 0;
  int32_t bufferSize = 0;
  int32_t received = 0;
  int32_t contentLength = -1;
};

// "HttpMutex" (made on first use). Owners change a request's fields under it.
Mutex* Async_Mutex();

// Holds "HttpMutex" for its scope.
class AsyncListLock {
 public:
  AsyncListLock();
  ~AsyncListLock();
  AsyncListLock(const AsyncListLock&) = delete;
  AsyncListLock& operator=(const AsyncListLock&) = delete;
};

// The first listed request (null when the list is empty). Under the lock.
HTTP_REQ_CONTEXT* Async_Head();
// Unlinks `request`, whose predecessor in the list is `previous` (null for the
// head). Under the lock.
void Async_Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* request);

// Unlinks the request from the list (under the lock) and deletes it; false (and
// nothing done) when it is not on the list.
bool Async_RemoveRequest(HTTP_REQ_CONTEXT* request);

// Under one hold of the lock: links a request made Unlisted at the end of the list,
// gives it the next id and sets its state (kAsyncCompleted for one that is ready).
void Async_ListAtEnd(HTTP_REQ_CONTEXT* request, int32_t state);

// Queues a completed request that delivers the map (and deletes the buffer after)
// to the instances' event of that sub-type. The map and buffer belong to the
// request from then on. Any thread.
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subType);
HTTP_REQ_CONTEXT* Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subType);

// The map "async_load" names (the built-in variable's storage): the one being
// delivered, -1 outside a delivery.
int32_t Async_CurrentMap();

// Requests listed now (tests, shutdown).
int32_t Async_RequestCount();
// The id the next request will take (built-ins that answer with a request id
// before, or without, making the request).
int32_t Async_PeekNextId();
// The counter itself, for the extension interface, whose libraries take their
// request ids from it (a plain 32-bit integer, as they expect).
int32_t* Async_RequestCounter();
// Unlinks and deletes every request (game end), running their cleanups.
void Async_FreeAll();
