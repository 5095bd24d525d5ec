// Platform tables with their defaults, the last-error text, the steady clock and
// the source-core error check.
#include "DU_Vodire/ZRAL/src/ZRAL_Frame.h"
#include "DU_Vodire/ZRAL/src/ZROpenAL/ZROpenAL.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zral {
namespace {

// calloc may return null for a size of 0, so at least one byte is asked for. The block comes back
// zeroed.
void* DefaultAllocate(size_t size) { return calloc(1, size ? size : 1); }
void* DefaultAllocateAligned(size_t, size_t size) { return calloc(1, size ? size : 1); }
void DefaultFree(void* p) { free(p); }

// A null path and a failed fopen both end in onFailed, so exactly one callback runs per call. The
// return value is whatever that callback returns, and onOpened receives the FILE* that the close,
// read, seek and tell functions expect as their handle.
int DefaultOpen(const char* path, void* user, int (*onOpened)(void*, void*), int (*onFailed)(void*)) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return onFailed(user);
  return onOpened(f, user);
}
int DefaultClose(void* file) { return fclose(static_cast<FILE*>(file)); }
// The result counts whole elements of the given size, not bytes, as fread does.
size_t DefaultRead(void* buffer, size_t size, size_t count, void* file) {
  return fread(buffer, size, count, static_cast<FILE*>(file));
}
int DefaultSeek(void* file, int64_t offset, int origin) { return fseeko(static_cast<FILE*>(file), offset, origin); }
int64_t DefaultTell(void* file) { return ftello(static_cast<FILE*>(file)); }

void DefaultLog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

// Recursive, so a thread that holds the lock may take it again without deadlock; each lock then
// needs its own unlock. The attributes can be destroyed right after the init, since later changes
// to them don't affect the mutex.
void* DefaultMutexCreate() {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}
void DefaultMutexDestroy(void* m) {
  if (!m) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
  delete static_cast<pthread_mutex_t*>(m);
}
// A failed lock ends the process, because going on would run the guarded code without the lock.
void DefaultMutexLock(void* m) {
  if (pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)) != 0) {
    fprintf(stderr, "Fatal: audio mutex lock failed\n");
    abort();
  }
}
void DefaultMutexUnlock(void* m) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)); }

struct DefaultThread {
  std::thread thread;
  std::atomic<uint8_t> stop{0};
};

// The entry function and its argument are captured by value, so the new thread doesn't depend on
// this call's stack. The argument itself must outlive the thread.
int DefaultThreadCreate(void** out, void (*entry)(void*), void* argument) {
  // The handle is published before the thread starts, so the thread may ask
  // for its own stop request from its first instruction.
  auto* t = new DefaultThread;
  *out = t;
  t->thread = std::thread([entry, argument] { entry(argument); });
  return 0;
}
// Raises the stop flag before joining, so an entry function that polls DefaultStopRequested can
// return. The join comes before the delete because the thread may read the flag until its last
// instruction; the handle is dead afterwards.
void DefaultThreadStopAndJoin(void* handle) {
  auto* t = static_cast<DefaultThread*>(handle);
  if (!t) return;
  t->stop.store(1, std::memory_order_release);
  // A thread waiting for its own end would never finish, so this case aborts with a message.
  if (t->thread.get_id() == std::this_thread::get_id()) {
    fprintf(stderr, "Fatal: an audio thread tried to join itself\n");
    abort();
  }
  if (t->thread.joinable()) t->thread.join();
  delete t;
}
// The deadline is fixed once, so waking early only resumes the rest of the wait and doesn't
// lengthen it.
void DefaultSleep(uint32_t ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}
// The acquire load pairs with the release store in DefaultThreadStopAndJoin. A null handle counts
// as not stopped.
bool DefaultStopRequested(void* handle) {
  auto* t = static_cast<DefaultThread*>(handle);
  return t && t->stop.load(std::memory_order_acquire) != 0;
}

// The default tables stay constant so that a setter called with null can copy them back.
constexpr ZRAL_AllocatorFunctions kDefaultAlloc = {DefaultAllocate, DefaultAllocateAligned, DefaultFree};
constexpr ZRAL_FilesystemFunctions kDefaultFiles = {DefaultOpen, DefaultClose, DefaultRead, DefaultSeek, DefaultTell};
constexpr ZRAL_LoggingFunctions kDefaultLogging = {DefaultLog};
constexpr ZRAL_MutexFunctions kDefaultMutexes = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock,
                                                 DefaultMutexUnlock};
constexpr ZRAL_ThreadFunctions kDefaultThreads = {DefaultThreadCreate, DefaultThreadStopAndJoin, DefaultSleep,
                                                  DefaultStopRequested};

char g_lastError[1024] = "";

// The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
int64_t MonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
std::atomic<int64_t (*)()> g_clock{MonotonicNow};

}  // namespace

ZRAL_AllocatorFunctions g_alloc = kDefaultAlloc;
ZRAL_FilesystemFunctions g_files = kDefaultFiles;
ZRAL_LoggingFunctions g_logging = kDefaultLogging;
ZRAL_MutexFunctions g_mutexes = kDefaultMutexes;
ZRAL_ThreadFunctions g_threads = kDefaultThreads;

// Text beyond 1023 characters is cut off to leave room for the terminator. Returning the code lets
// callers fail in one statement, and a later success doesn't clear the text.
int32_t SetError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_lastError, sizeof g_lastError, format, args);
  va_end(args);
  return code;
}

// Reads through the replaceable clock, which gain ramps are timed by; MonotonicNanoseconds
// bypasses any replacement.
int64_t Now() { return g_clock.load(std::memory_order_relaxed)(); }
int64_t MonotonicNanoseconds() { return MonotonicNow(); }

// The null test comes first, so a supplied stopRequested function is never called with a null
// handle from here.
bool StopRequested(void* handle) { return handle && g_threads.stopRequested(handle); }

const char* ALErrorText(int32_t code) {
  switch (code) {
    case 0: return "No error";
    case 0xA001: return "Invalid name";
    case 0xA002: return "Invalid enum";
    case 0xA003: return "Invalid value";
    case 0xA004: return "Invalid operation";
    case 0xA005: return "Out of memory";
    default: return "Unknown error";
  }
}

// The log shows the code in decimal, so 0xA003 appears as 40963 beside "Invalid value". The code
// is returned either way, 0 meaning no error.
int32_t CheckALError(const char* action, const char* file, const char* function, int line) {
  int32_t code = zralGetError();
  if (code != 0) {
    ZRAL_LOG(2, "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n", code,
             ALErrorText(code), action, file, function, line);
  }
  return code;
}

}  // namespace zral

using namespace zral;

// Null restores the defaults, and a table with a missing function is refused with the current one
// left in place. The table is copied, so the caller's may go away. Swap it only while no block is
// outstanding, or memory from one allocator reaches the free of another.
int32_t ZRAL_SetAllocatorFunctions(const ZRAL_AllocatorFunctions* t) {
  if (!t) { g_alloc = kDefaultAlloc; return 0; }
  if (!t->allocate || !t->allocateAligned || !t->free)
    return SetError(3, "Required allocator function was not supplied\n");
  g_alloc = *t;
  return 0;
}

int32_t ZRAL_SetFilesystemFunctions(const ZRAL_FilesystemFunctions* t) {
  if (!t) { g_files = kDefaultFiles; return 0; }
  if (!t->open || !t->close || !t->read || !t->seek || !t->tell)
    return SetError(3, "Required filesystem function was not supplied\n");
  g_files = *t;
  return 0;
}

int32_t ZRAL_SetLoggingFunctions(const ZRAL_LoggingFunctions* t) {
  if (!t) { g_logging = kDefaultLogging; return 0; }
  if (!t->log) return SetError(3, "Required logging function was not supplied\n");
  g_logging = *t;
  return 0;
}

// A mutex must be locked and destroyed by the table that created it, so change the table before
// any mutex exists.
int32_t ZRAL_SetMutexFunctions(const ZRAL_MutexFunctions* t) {
  if (!t) { g_mutexes = kDefaultMutexes; return 0; }
  if (!t->create || !t->destroy || !t->lock || !t->unlock)
    return SetError(3, "Required mutex function was not supplied\n");
  g_mutexes = *t;
  return 0;
}

// As with mutexes, a handle is only meaningful to the table that created it; the default functions
// cast it to DefaultThread.
int32_t ZRAL_SetThreadFunctions(const ZRAL_ThreadFunctions* t) {
  if (!t) { g_threads = kDefaultThreads; return 0; }
  if (!t->create || !t->stopAndJoin || !t->sleep || !t->stopRequested)
    return SetError(3, "Required thread function was not supplied\n");
  g_threads = *t;
  return 0;
}

ZRAL_FilesystemFunctions* ZRAL_GetDefaultFileFunctions(ZRAL_FilesystemFunctions* t) {
  // Paths are UTF-8 on Linux already; the host variant is the C standard I/O one.
  if (t) *t = kDefaultFiles;
  return t;
}

// The pointer is to one fixed buffer, so it stays valid but its text changes with the next error.
const char* ZRAL_GetLastError() { return g_lastError; }

void ZRAL_SetClock(int64_t (*now)()) { g_clock.store(now ? now : MonotonicNow, std::memory_order_relaxed); }
