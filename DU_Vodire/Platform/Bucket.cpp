#include "DU_Vodire/Platform/Bucket.h"

#include <cstdio>
#include <cstdlib>

#include "DU_Vodire/Platform/MemoryManager.h"

std::atomic<int64_t> g_BucketVisitedCells{0};
std::atomic<int32_t> g_BucketErrorCode{0};

// Every pool exists from program start (constant-initialised, so operator new may
// use them during any static initialisation) and is never destroyed; each sits on
// its own cache line so that the pools' locks do not share one.
alignas(64) constinit CBucket8 g_Bucket8;
alignas(64) constinit CBucket16 g_Bucket16;
alignas(64) constinit CBucket32 g_Bucket32;
alignas(64) constinit CBucket64 g_Bucket64;
alignas(64) constinit CBucket128 g_Bucket128;
alignas(64) constinit CBucket256 g_Bucket256;
alignas(64) constinit CBucket512 g_Bucket512;
alignas(64) constinit CBucket16384 g_Bucket16384;
alignas(64) constinit CBucketRValue g_RValueBucket;
alignas(64) constinit CBucketVMStack g_VMStackBucket;

namespace BucketDetail {

int32_t MakePage(CBucketBase* owner, void** pages, void** freeList, size_t elementSize, size_t pageSize,
                 bool trusted) {
  const size_t bytes = pageSize + elementSize + kPageHeader;
  auto* page = static_cast<unsigned char*>(MemoryManager::AllocPageBlock(bytes));
  if (page == nullptr) return 0;
  std::memset(page + kPageHeader, kFillByte, bytes - kPageHeader);
  reinterpret_cast<void**>(page)[0] = *pages;
  reinterpret_cast<void**>(page)[1] = owner;
  *pages = page;
  // The first cell: page + 16 + element size rounded down to a multiple of the
  // element size, so every cell is aligned to its own size.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(page) + kPageHeader + elementSize) & ~(elementSize - 1);
  const int32_t cells = static_cast<int32_t>(pageSize / elementSize) - 1;
  void* head = *freeList;
  for (int32_t i = 0; i < cells; ++i) {
    void* cell = reinterpret_cast<void*>(first + static_cast<uintptr_t>(i) * elementSize);
    Link(cell) = head;
    head = cell;
  }
  *freeList = head;
  if (trusted) MemoryManager::RegisterPage(page, page + bytes - 1, owner);
  return cells;
}

bool InPages(void* pages, const void* p, size_t pageSize) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (void* page = pages; page != nullptr; page = Link(page)) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeader;
    if (a >= start && a < start + pageSize) return true;
  }
  return false;
}

int32_t CountPages(void* pages) {
  int32_t n = 0;
  for (void* page = pages; page != nullptr; page = Link(page)) ++n;
  return n;
}

void VerifyFailed(const void* cell, int elementSize) {
  int32_t none = 0;
  g_BucketErrorCode.compare_exchange_strong(none, 1);
  std::fprintf(stderr, "CBucket<%d>: free cell %p lies outside every page of its pool\n", elementSize, cell);
  std::fflush(stderr);
  std::abort();
}

}  // namespace BucketDetail

// ---- Member value cells --------------------------------------------------------

namespace {
void* s_rvalueFreeHead = nullptr;  // main thread only
// Written by the main thread only; atomic so that memory reports may read it from
// any thread (relaxed load and store: no locked instruction).
std::atomic<int32_t> s_rvalueFreeCount{0};

void AddFastCount(int32_t delta) {
  s_rvalueFreeCount.store(s_rvalueFreeCount.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
}  // namespace

void* RValuePool_Alloc() {
  if (void* cell = s_rvalueFreeHead) {
    s_rvalueFreeHead = BucketDetail::Link(cell);
    AddFastCount(-1);
    return cell;
  }
  return g_RValueBucket.Alloc(false);
}

void RValuePool_Free(void* cell) {
  if (cell == nullptr) return;
  BucketDetail::Link(cell) = s_rvalueFreeHead;
  s_rvalueFreeHead = cell;
  AddFastCount(1);
}

void RValuePool_LinkFreeList(void* head, void* tail, int32_t count) {
  if (head == nullptr) return;
  BucketDetail::Link(tail) = s_rvalueFreeHead;
  s_rvalueFreeHead = head;
  AddFastCount(count);
}

int64_t RValuePool_MemoryUse() {
  return (static_cast<int64_t>(g_RValueBucket.FreeCount()) + s_rvalueFreeCount.load(std::memory_order_relaxed)) * 16;
}

int32_t RValuePool_FastFreeCount() { return s_rvalueFreeCount.load(std::memory_order_relaxed); }

// ---- Interpreter stacks --------------------------------------------------------

void* VMStack_Alloc() { return g_VMStackBucket.Alloc(false); }

void VMStack_Free(void* block) {
  if (block == nullptr) return;
  if (!g_VMStackBucket.FreeCell(block)) MemoryManager::Free(block, false);
}
