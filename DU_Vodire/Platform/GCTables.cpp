#include "DU_Vodire/Platform/GCTables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

extern "C" void __lsan_register_root_region(const void* p, size_t size) __attribute__((weak));
extern "C" void __lsan_unregister_root_region(const void* p, size_t size) __attribute__((weak));

namespace {

constexpr size_t kPage = 4096;

// The first page of a mapping holds its record; the table starts on the next.
struct TableRecord {
  size_t reserved = 0;  // bytes the table may grow to
  size_t size = 0;      // bytes it holds now
  bool holdsPointers = false;
};

inline size_t RoundUp(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

inline TableRecord* RecordOf(void* table) { return reinterpret_cast<TableRecord*>(static_cast<char*>(table) - kPage); }

void ShowToLeakChecker(const TableRecord& r, void* table, size_t oldSize) {
  if (!r.holdsPointers || &__lsan_register_root_region == nullptr || &__lsan_unregister_root_region == nullptr) return;
  if (oldSize > 0) __lsan_unregister_root_region(table, oldSize);
  if (r.size > 0) __lsan_register_root_region(table, r.size);
}

}  // namespace

void* GCTable_Grow(void* table, size_t bytes, size_t maxBytes, bool holdsPointers) {
  if (table == nullptr) {
    const size_t reserved = RoundUp(std::max(maxBytes, bytes));
    void* p = mmap(nullptr, kPage + reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* r = new (p) TableRecord();
    r->reserved = reserved;
    r->holdsPointers = holdsPointers;
    table = static_cast<char*>(p) + kPage;
  }
  TableRecord* r = RecordOf(table);
  if (bytes > r->reserved) return nullptr;
  if (bytes > r->size) {
    const size_t old = r->size;
    r->size = bytes;
    ShowToLeakChecker(*r, table, old);
  }
  return table;
}

void GCTable_Trim(void* table, size_t bytes) {
  if (table == nullptr) return;
  TableRecord* r = RecordOf(table);
  if (bytes >= r->size) return;
  char* base = static_cast<char*>(table);
  // The rest of the last page kept is cleared by hand; whole pages past it are
  // given back and read as zero when touched again.
  const size_t keptEnd = std::min(RoundUp(bytes), r->size);
  std::memset(base + bytes, 0, keptEnd - bytes);
  if (RoundUp(r->size) > keptEnd) madvise(base + keptEnd, RoundUp(r->size) - keptEnd, MADV_DONTNEED);
  const size_t old = r->size;
  r->size = bytes;
  ShowToLeakChecker(*r, table, old);
}

void GCTable_Free(void* table) {
  if (table == nullptr) return;
  TableRecord* r = RecordOf(table);
  const size_t old = r->size;
  r->size = 0;
  ShowToLeakChecker(*r, table, old);
  munmap(static_cast<char*>(table) - kPage, kPage + r->reserved);
}
