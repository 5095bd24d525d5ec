// The program's global operator new and delete: every C++ allocation of the
// runner is a memory-manager block, zero-filled. A zero-byte request gets a
// 1-byte block (C++ needs a unique non-null pointer); a request the manager
// cannot satisfy with errors suppressed throws std::bad_alloc (an unsuppressed
// one has already thrown the script exception of the report).
//
// This file is compiled into each program that links the memory manager, not
// into a library: the drivers and libs/ allocate through whatever operator new
// the program they are linked into defines, and so depend on nothing above them.
#include <cstring>
#include <new>
#include "DU_Vodire/Platform/MemoryManager.h"

#define SPD_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace {
inline void* NewBlock(size_t size, int line) {
  void* p = MemoryManager::Alloc(size == 0 ? 1 : size, "MemoryManager", line, true);
  if (SPD_UNLIKELY(p == nullptr)) throw std::bad_alloc();
  return p;
}
inline void* NewBlockNoThrow(size_t size, int line) noexcept {
  try {
    return MemoryManager::Alloc(size == 0 ? 1 : size, "MemoryManager", line, true);
  } catch (...) {
    return nullptr;
  }
}
inline void* NewAligned(size_t size, std::align_val_t alignment) {
  void* p = MemoryManager::AllocAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment), "MemoryManager", 1232);
  if (SPD_UNLIKELY(p == nullptr)) throw std::bad_alloc();
  std::memset(p, 0, size);
  return p;
}
inline void* NewAlignedNoThrow(size_t size, std::align_val_t alignment) noexcept {
  void* p = MemoryManager::AllocAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment), "MemoryManager", 1232);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}
}  // namespace

void* operator new(size_t size) { return NewBlock(size, 1232); }
void* operator new[](size_t size) { return NewBlock(size, 1244); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, 1232); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, 1244); }
void* operator new(size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedNoThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedNoThrow(size, alignment);
}

void operator delete(void* ptr) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr) noexcept { MemoryManager::Free(ptr, false); }
void operator delete(void* ptr, size_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr, size_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { MemoryManager::Free(ptr, false); }
void operator delete(void* ptr, std::align_val_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr, std::align_val_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete(void* ptr, size_t, std::align_val_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept { MemoryManager::Free(ptr, false); }
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(ptr, false); }
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(ptr, false); }
