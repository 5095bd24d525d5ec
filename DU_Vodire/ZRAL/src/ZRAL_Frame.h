// The library frame: the installed platform tables, the last-error text, the
// source-core error check, the steady clock, and the small wrappers (mutex,
// scoped lock, thread) through which all library code uses the tables.
#pragma once

#include "DU_Vodire/ZRAL/ZRAL.h"

#include <atomic>
#include <cstdint>

namespace zral {

extern ZRAL_AllocatorFunctions g_alloc;
extern ZRAL_FilesystemFunctions g_files;
extern ZRAL_LoggingFunctions g_logging;
extern ZRAL_MutexFunctions g_mutexes;
extern ZRAL_ThreadFunctions g_threads;

// Formats into the last-error text (at most 1023 characters) and returns code.
int32_t SetError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define ZRAL_LOG(level, ...) ::zral::g_logging.log((level), __VA_ARGS__)

// Steady clock in nanoseconds (replaceable for tests): ramps, tick times, mix
// clock.
int64_t Now();
// The monotonic clock itself, for the waits of the library's threads.
int64_t MonotonicNanoseconds();

// Reads and clears the source core's pending error; logs it with the action,
// file, function and line; returns the code (0 when none).
int32_t CheckALError(const char* action, const char* file, const char* function, int line);
#define ZRAL_CHECK(action, function) ::zral::CheckALError((action), __FILE__, (function), __LINE__)
const char* ALErrorText(int32_t code);

class Mutex {
 public:
  Mutex() : m_handle(g_mutexes.create()) {}
  ~Mutex() { g_mutexes.destroy(m_handle); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock() { g_mutexes.lock(m_handle); }
  void Unlock() { g_mutexes.unlock(m_handle); }
  void* Handle() const { return m_handle; }

 private:
  void* m_handle;
};

class ScopedLock {
 public:
  explicit ScopedLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
  ~ScopedLock() { m_mutex.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Mutex& m_mutex;
};

class Thread {
 public:
  Thread() = default;
  ~Thread() { Clear(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  bool Start(void (*entry)(void*), void* argument) {
    Clear();
    return g_threads.create(&m_handle, entry, argument) == 0 && m_handle;
  }
  void Clear() {
    if (m_handle) g_threads.stopAndJoin(m_handle);
    m_handle = nullptr;
  }
  bool StopRequested() const { return m_handle && g_threads.stopRequested(m_handle); }
  bool Running() const { return m_handle != nullptr; }
  void* Handle() const { return m_handle; }

 private:
  void* m_handle = nullptr;
};

// The calling library thread's own handle (set by the default thread entry and by
// Thread users), so that a worker can ask for its stop request.
bool StopRequested(void* handle);

}  // namespace zral
