// The runner's two lock types: Mutex, a named recursive critical section held
// through one pointer, and SlimLock, an exclusive-only slim lock whose zeroed
// state is a valid unlocked lock.
#pragma once

#include <cstdint>

struct Mutex {
  void* m_cs = nullptr;  // the critical section, allocated from the process heap

  static void Init(Mutex* mutex, const char* name);
  static void InitCopy(Mutex* mutex, const char* name) { Init(mutex, name); }
  static bool Lock(Mutex* mutex);
  static void Unlock(Mutex* mutex);
  static void Destroy(Mutex* mutex);

  explicit Mutex(const char* name = nullptr);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  bool Lock() { return Lock(this); }
  void Unlock() { Unlock(this); }
};

struct SlimLock {
  uint64_t m_word = 0;  // 8 bytes, zero = unlocked

  static void Init(SlimLock* lock);
  static void Acquire(SlimLock* lock);
  static void Release(SlimLock* lock);
};
