// Size-class pools: CBucket, a pool of fixed-size cells carved from
// large pages, and its ten global instances: eight serve the memory manager's
// size classes, one holds the member value cells of objects (RValuePool_*), one
// the interpreter's 32768-byte stacks (VMStack_*).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Platform/Mutex.h"

// The abstract pool: three virtual operations, in this order.
class CBucketBase {
 public:
  // Checks that every free cell lies in one of the pool's pages; stops the
  // program on a cell outside them (an internal consistency failure).
  virtual void VerifyFreeList() = 0;
  virtual int ElementSize() = 0;
  // Takes a cell back; true when it was taken. Untrusted pools refuse (false,
  // nothing changed) a cell that lies in none of their pages.
  virtual bool FreeCell(void* cell) = 0;

 protected:
  constexpr CBucketBase() = default;
  ~CBucketBase() = default;  // pools are global and never destroyed
};

namespace BucketDetail {

constexpr size_t kPageHeader = 16;  // word 0: next page, word 1: the owning pool
constexpr unsigned char kFillByte = 0x78;

// Makes one page for a pool and pushes its cells, in address order, on *freeList
// (so the highest address is handed out first). The page is a large block of the
// memory manager; when trusted, it is entered in the manager's page table. Returns
// the number of cells, 0 when no memory was available.
int32_t MakePage(CBucketBase* owner, void** pages, void** freeList, size_t elementSize, size_t pageSize,
                 bool trusted);

// True when p lies in [page + 16, page + 16 + pageSize) of a page of the list.
bool InPages(void* pages, const void* p, size_t pageSize);

int32_t CountPages(void* pages);

// Records pool error code 1 (unless one is recorded) and stops the program.
[[noreturn]] void VerifyFailed(const void* cell, int elementSize);

inline void*& Link(void* cell) { return *static_cast<void**>(cell); }

}  // namespace BucketDetail

// Free cells visited by VerifyFreeList, and the first pool error code (0 = none).
extern std::atomic<int64_t> g_BucketVisitedCells;
extern std::atomic<int32_t> g_BucketErrorCode;

template <int ElementSizeT, int PageSizeT, int TrustedT>
class CBucket final : public CBucketBase {
  static_assert(ElementSizeT >= 8 && (ElementSizeT & (ElementSizeT - 1)) == 0, "element size is a power of two");
  static_assert(PageSizeT % ElementSizeT == 0, "page size is a multiple of the element size");

 public:
  static constexpr size_t kElementSize = ElementSizeT;
  static constexpr size_t kPageSize = PageSizeT;
  static constexpr bool kTrusted = TrustedT != 0;
  static constexpr int32_t kCellsPerPage = PageSizeT / ElementSizeT - 1;

  void* m_pages = nullptr;     // page list head (newest first)
  void* m_freeList = nullptr;  // free list head
  int32_t m_inUse = 0;         // cells handed out
  int32_t m_free = 0;          // cells on the free list
  SlimLock m_lock;

  constexpr CBucket() = default;

  // Pops one cell (making a page when the free list is empty); null without memory.
  void* Alloc(bool zero) {
    SlimLock::Acquire(&m_lock);
    if (m_freeList == nullptr && !GrowLocked()) {
      SlimLock::Release(&m_lock);
      return nullptr;
    }
    void* cell = m_freeList;
    m_freeList = BucketDetail::Link(cell);
    --m_free;
    ++m_inUse;
    SlimLock::Release(&m_lock);
    if (zero) std::memset(cell, 0, kElementSize);
    return cell;
  }

  // Takes up to max cells off the head of the free list as one null-terminated
  // chain, in free-list order (making a page only when the list is empty). Returns
  // the count, 0 without memory.
  int32_t TakeChain(void** head, int32_t max) {
    SlimLock::Acquire(&m_lock);
    if (m_freeList == nullptr && !GrowLocked()) {
      SlimLock::Release(&m_lock);
      *head = nullptr;
      return 0;
    }
    void* first = m_freeList;
    void* last = first;
    int32_t n = 1;
    while (n < max && BucketDetail::Link(last) != nullptr) {
      last = BucketDetail::Link(last);
      ++n;
    }
    m_freeList = BucketDetail::Link(last);
    BucketDetail::Link(last) = nullptr;
    m_free -= n;
    m_inUse += n;
    SlimLock::Release(&m_lock);
    *head = first;
    return n;
  }

  // Pushes a chain of count cells (head ... tail) in front of the free list.
  void GiveChain(void* head, void* tail, int32_t count) {
    SlimLock::Acquire(&m_lock);
    BucketDetail::Link(tail) = m_freeList;
    m_freeList = head;
    m_free += count;
    m_inUse -= count;
    SlimLock::Release(&m_lock);
  }

  bool FreeCell(void* cell) override {
    SlimLock::Acquire(&m_lock);
    if (!kTrusted && !BucketDetail::InPages(m_pages, cell, kPageSize)) {
      SlimLock::Release(&m_lock);
      return false;
    }
    BucketDetail::Link(cell) = m_freeList;
    m_freeList = cell;
    ++m_free;
    --m_inUse;
    SlimLock::Release(&m_lock);
    return true;
  }

  int ElementSize() override { return ElementSizeT; }

  void VerifyFreeList() override {
    SlimLock::Acquire(&m_lock);
    for (void* cell = m_freeList; cell != nullptr; cell = BucketDetail::Link(cell)) {
      g_BucketVisitedCells.fetch_add(1, std::memory_order_relaxed);
      if (!BucketDetail::InPages(m_pages, cell, kPageSize)) BucketDetail::VerifyFailed(cell, ElementSizeT);
    }
    SlimLock::Release(&m_lock);
  }

  // True when p lies in one of this pool's pages (page + 16 up to page + 16 + page size).
  bool Owns(const void* p) {
    SlimLock::Acquire(&m_lock);
    bool in = BucketDetail::InPages(m_pages, p, kPageSize);
    SlimLock::Release(&m_lock);
    return in;
  }

  // Counts read under the pool's lock.
  int32_t FreeCount() {
    SlimLock::Acquire(&m_lock);
    int32_t n = m_free;
    SlimLock::Release(&m_lock);
    return n;
  }
  int32_t InUseCount() {
    SlimLock::Acquire(&m_lock);
    int32_t n = m_inUse;
    SlimLock::Release(&m_lock);
    return n;
  }
  int32_t PageCount() {
    SlimLock::Acquire(&m_lock);
    int32_t n = BucketDetail::CountPages(m_pages);
    SlimLock::Release(&m_lock);
    return n;
  }
  int64_t FreeBytes() { return static_cast<int64_t>(FreeCount()) * ElementSizeT; }

 private:
  bool GrowLocked() {
    int32_t cells = BucketDetail::MakePage(this, &m_pages, &m_freeList, kElementSize, kPageSize, kTrusted);
    m_free += cells;
    return cells > 0;
  }
};

// The memory manager's eight pools (the manager picks them by size).
using CBucket8 = CBucket<8, 131072, 1>;
using CBucket16 = CBucket<16, 262144, 1>;
using CBucket32 = CBucket<32, 262144, 1>;
using CBucket64 = CBucket<64, 524288, 1>;
using CBucket128 = CBucket<128, 524288, 1>;
using CBucket256 = CBucket<256, 1048576, 1>;
using CBucket512 = CBucket<512, 2097152, 1>;
using CBucket16384 = CBucket<16384, 262144, 1>;
// The two untrusted pools: member value cells and interpreter stacks.
using CBucketRValue = CBucket<16, 1048576, 0>;
using CBucketVMStack = CBucket<32768, 1048576, 0>;

extern CBucket8 g_Bucket8;
extern CBucket16 g_Bucket16;
extern CBucket32 g_Bucket32;
extern CBucket64 g_Bucket64;
extern CBucket128 g_Bucket128;
extern CBucket256 g_Bucket256;
extern CBucket512 g_Bucket512;
extern CBucket16384 g_Bucket16384;
extern CBucketRValue g_RValueBucket;
extern CBucketVMStack g_VMStackBucket;

// Member value cells: a fast free list (a global head and count,
// no lock, main thread only) in front of g_RValueBucket.
void* RValuePool_Alloc();                 // a 16-byte cell, not cleared
void RValuePool_Free(void* cell);         // onto the fast free list (main thread)
// Links a chain of count cells (chained through their first word) in front of the
// fast free list (the collector's release batch; main thread).
void RValuePool_LinkFreeList(void* head, void* tail, int32_t count);
int64_t RValuePool_MemoryUse();           // (bucket free cells + fast list count) x 16
int32_t RValuePool_FastFreeCount();

// Interpreter stacks: 32768-byte blocks from g_VMStackBucket, not cleared.
void* VMStack_Alloc();
// A block inside the stack pool's pages goes back on its free list; any other block
// (a grown stack) is freed through the memory manager.
void VMStack_Free(void* block);
