// The runner's two lock types: Mutex, a named recursive critical section held
// through one pointer, and SlimLock, an exclusive-only slim lock whose zeroed
// state is a valid unlocked lock.
#pragma once

#include <atomic>
#include <cstdint>

// A recursive lock. The critical section is a small record of its own (a futex
// word, the owning thread and its depth of entries) allocated with the C heap
// (never the memory manager), so a Mutex works before the memory manager is set up
// and the manager's own mutex needs nothing from itself. An entry by the owner
// touches no shared word; a first entry and the last exit are one atomic
// operation each. A zero-initialised Mutex (m_cs == null) is usable: the first
// Lock creates the critical section, so a global Mutex can be locked before its
// constructor ran. A waiter spins briefly (as the Windows spin count has it),
// then sleeps on the futex. Unlock by a thread that does not hold it does nothing.
struct Mutex {
  void* m_cs = nullptr;  // the critical section (its own record), C heap

  // Allocates and initialises the critical section. The name is not stored. Calling
  // it on a mutex that already has its critical section keeps the existing one.
  static void Init(Mutex* mutex, const char* name);
  static void InitCopy(Mutex* mutex, const char* name) { Init(mutex, name); }
  // Enters the critical section (recursive entry by the owner succeeds); returns true.
  static bool Lock(Mutex* mutex);
  static void Unlock(Mutex* mutex);
  // Deletes the critical section and frees its memory; m_cs becomes null.
  static void Destroy(Mutex* mutex);

  explicit Mutex(const char* name = nullptr);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  bool Lock() { return Lock(this); }
  void Unlock() { Unlock(this); }
};

// The exclusive-only slim lock (8 bytes, zero = unlocked). Only the low 32 bits of
// the word change: 0 unlocked, 1 locked, 2 locked with possible waiters; waiters
// spin briefly, then sleep on a futex. Not recursive: a second Acquire by the
// holding thread blocks forever.
struct SlimLock {
  uint64_t m_word = 0;

  static void Init(SlimLock* lock) { std::atomic_ref<uint64_t>(lock->m_word).store(0, std::memory_order_relaxed); }
  static void Acquire(SlimLock* lock) {
    uint64_t expected = 0;
    if (!std::atomic_ref<uint64_t>(lock->m_word)
             .compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      AcquireContended(lock);
  }
  static bool TryAcquire(SlimLock* lock) {
    uint64_t expected = 0;
    return std::atomic_ref<uint64_t>(lock->m_word)
        .compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  static void Release(SlimLock* lock) {
    if (std::atomic_ref<uint64_t>(lock->m_word).exchange(0, std::memory_order_release) == 2) WakeOne(lock);
  }

  void Acquire() { Acquire(this); }
  void Release() { Release(this); }

  static void AcquireContended(SlimLock* lock);
  static void WakeOne(SlimLock* lock);
};
static_assert(sizeof(SlimLock) == 8, "SlimLock is 8 bytes");

// Holds a SlimLock for a scope.
class SlimLockGuard {
 public:
  explicit SlimLockGuard(SlimLock* lock) : m_lock(lock) { SlimLock::Acquire(lock); }
  ~SlimLockGuard() { SlimLock::Release(m_lock); }
  SlimLockGuard(const SlimLockGuard&) = delete;
  SlimLockGuard& operator=(const SlimLockGuard&) = delete;

 private:
  SlimLock* m_lock;
};
