#include "DU_Vodire/Platform/Mutex.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

pthread_mutex_t* NewCriticalSection() {
  // The C heap, never the memory manager.
  auto* cs = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
  if (cs == nullptr) {
    std::fputs("Mutex: out of memory creating a critical section\n", stderr);
    std::abort();
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(cs, &attr);
  pthread_mutexattr_destroy(&attr);
  return cs;
}

void FreeCriticalSection(pthread_mutex_t* cs) {
  pthread_mutex_destroy(cs);
  std::free(cs);
}

// The critical section, created on first use when Init has not run yet (a global
// mutex locked before its constructor); two racing creators agree on one.
pthread_mutex_t* CriticalSection(Mutex* mutex) {
  std::atomic_ref<void*> slot(mutex->m_cs);
  void* cs = slot.load(std::memory_order_acquire);
  if (cs != nullptr) return static_cast<pthread_mutex_t*>(cs);
  pthread_mutex_t* fresh = NewCriticalSection();
  void* expected = nullptr;
  if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return fresh;
  FreeCriticalSection(fresh);
  return static_cast<pthread_mutex_t*>(expected);
}

constexpr int kSpins = 128;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// The futex word is the low half of the 64-bit lock word (little-endian); the
// high half is always zero.
inline int* FutexWord(SlimLock* lock) { return reinterpret_cast<int*>(&lock->m_word); }

}  // namespace

void Mutex::Init(Mutex* mutex, const char* /*name*/) { (void)CriticalSection(mutex); }

bool Mutex::Lock(Mutex* mutex) {
  pthread_mutex_lock(CriticalSection(mutex));
  return true;
}

void Mutex::Unlock(Mutex* mutex) {
  void* cs = std::atomic_ref<void*>(mutex->m_cs).load(std::memory_order_acquire);
  if (cs != nullptr) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(cs));
}

void Mutex::Destroy(Mutex* mutex) {
  void* cs = std::atomic_ref<void*>(mutex->m_cs).exchange(nullptr, std::memory_order_acq_rel);
  if (cs != nullptr) FreeCriticalSection(static_cast<pthread_mutex_t*>(cs));
}

Mutex::Mutex(const char* name) { Init(this, name); }

Mutex::~Mutex() { Destroy(this); }

void SlimLock::AcquireContended(SlimLock* lock) {
  std::atomic_ref<uint64_t> word(lock->m_word);
  for (int i = 0; i < kSpins; ++i) {
    uint64_t state = word.load(std::memory_order_relaxed);
    if (state == 0 && word.compare_exchange_weak(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    CpuRelax();
  }
  // Mark the lock contended (2) and sleep until the holder releases it; whoever
  // takes it from here keeps the mark, so its release wakes the next sleeper.
  while (word.exchange(2, std::memory_order_acquire) != 0)
    syscall(SYS_futex, FutexWord(lock), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void SlimLock::WakeOne(SlimLock* lock) {
  syscall(SYS_futex, FutexWord(lock), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
