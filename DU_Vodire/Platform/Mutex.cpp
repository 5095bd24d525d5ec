#include "DU_Vodire/Platform/Mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The critical section: a recursive lock of our own. The lock word is 0 when
// free, 1 when held, 2 when held with possible sleepers (a futex, as SlimLock's);
// the owner is the holding thread's tag and the depth its entries. Only the owner
// reads or writes the depth; the owner word is read by every thread that locks
// (a thread sees its own tag there only while it holds the lock).
struct Section {
  uint32_t word;
  uint32_t depth;
  uintptr_t owner;
};

// A tag for the calling thread: the address of a thread-local byte.
inline uintptr_t ThreadTag() {
  static thread_local char tag;
  return reinterpret_cast<uintptr_t>(&tag);
}

Section* NewCriticalSection() {
  // The C heap, never the memory manager.
  auto* cs = static_cast<Section*>(std::malloc(sizeof(Section)));
  if (cs == nullptr) {
    std::fputs("Mutex: out of memory creating a critical section\n", stderr);
    std::abort();
  }
  cs->word = 0;
  cs->depth = 0;
  cs->owner = 0;
  return cs;
}

void FreeCriticalSection(Section* cs) { std::free(cs); }

// The critical section, created on first use when Init has not run yet (a global
// mutex locked before its constructor); two racing creators agree on one.
Section* CriticalSection(Mutex* mutex) {
  std::atomic_ref<void*> slot(mutex->m_cs);
  void* cs = slot.load(std::memory_order_acquire);
  if (cs != nullptr) return static_cast<Section*>(cs);
  Section* fresh = NewCriticalSection();
  void* expected = nullptr;
  if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return fresh;
  FreeCriticalSection(fresh);
  return static_cast<Section*>(expected);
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
  // The critical section exists nearly always: only the first lock of a mutex
  // whose Init has not run makes it.
  void* p = std::atomic_ref<void*>(mutex->m_cs).load(std::memory_order_acquire);
  Section* cs = p != nullptr ? static_cast<Section*>(p) : CriticalSection(mutex);
  const uintptr_t self = ThreadTag();
  std::atomic_ref<uintptr_t> owner(cs->owner);
  if (owner.load(std::memory_order_relaxed) == self) {
    ++cs->depth;
    return true;
  }
  std::atomic_ref<uint32_t> word(cs->word);
  uint32_t expected = 0;
  if (!word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    int spins = 0;
    for (;;) {
      uint32_t state = word.load(std::memory_order_relaxed);
      if (state == 0 && word.compare_exchange_weak(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
        break;
      if (++spins < kSpins) {
        CpuRelax();
        continue;
      }
      // Mark the lock contended (2) and sleep until the holder lets go; whoever
      // takes it from here keeps the mark, so its unlock wakes the next sleeper.
      while (word.exchange(2, std::memory_order_acquire) != 0)
        syscall(SYS_futex, reinterpret_cast<int*>(&cs->word), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
      break;
    }
  }
  owner.store(self, std::memory_order_relaxed);
  cs->depth = 1;
  return true;
}

void Mutex::Unlock(Mutex* mutex) {
  void* p = std::atomic_ref<void*>(mutex->m_cs).load(std::memory_order_acquire);
  if (p == nullptr) return;
  Section* cs = static_cast<Section*>(p);
  std::atomic_ref<uintptr_t> owner(cs->owner);
  // A thread that does not hold the lock changes nothing.
  if (owner.load(std::memory_order_relaxed) != ThreadTag()) return;
  if (--cs->depth != 0) return;
  owner.store(0, std::memory_order_relaxed);
  if (std::atomic_ref<uint32_t>(cs->word).exchange(0, std::memory_order_release) == 2)
    syscall(SYS_futex, reinterpret_cast<int*>(&cs->word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void Mutex::Destroy(Mutex* mutex) {
  void* cs = std::atomic_ref<void*>(mutex->m_cs).exchange(nullptr, std::memory_order_acq_rel);
  if (cs != nullptr) FreeCriticalSection(static_cast<Section*>(cs));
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
