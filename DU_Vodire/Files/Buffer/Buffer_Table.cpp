// The buffer table.
//
// Slots are atomic pointers and a grown table keeps its old generations until the end
// of the run, so Buffer_Get can read without the lock while another thread reserves a
// slot. The reserving thread stores its buffer under the table lock: stored without
// it, the buffer would be lost when the table grows between the reservation and the
// store.
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <mutex>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/Mutex.h"

Mutex* g_pBufferMutex = nullptr;

namespace {

using Slot = std::atomic<IBuffer*>;

// One generation of the table: its slots and their count, published together so a
// reader never pairs the slots of one generation with the count of another.
struct SlotTable {
  int32_t count;
  Slot* slots;
};

IBuffer* const kReserved = reinterpret_cast<IBuffer*>(static_cast<uintptr_t>(1));

Mutex* s_allocMutex = nullptr;
std::once_flag s_lockOnce;
std::atomic<bool> s_locksMade{false};  // set once both mutexes exist
std::atomic<SlotTable*> s_table{nullptr};
// Old generations, kept so that readers without the lock never see freed memory.
std::vector<SlotTable*>* s_retired = nullptr;
// The free slots below s_used, lowest first (a min-heap; an index may be in it
// more than once, and a slot taken since is skipped), and the first slot never
// handed out: a new buffer takes the lowest free index without a scan of the
// table, which made a frame of N new buffers cost N^2.
std::vector<int32_t>* s_freed = nullptr;
int32_t s_used = 0;

struct TableLock {
  TableLock() {
    if (!s_locksMade.load(std::memory_order_acquire)) Buffer_InitLocks();
    Mutex::Lock(s_allocMutex);
  }
  ~TableLock() { Mutex::Unlock(s_allocMutex); }
};

bool IsBuffer(IBuffer* b) { return b != nullptr && b != kReserved; }

// The slot of an index in the current generation, or null outside it.
Slot* SlotOf(int32_t index) {
  SlotTable* t = s_table.load(std::memory_order_acquire);
  if (t == nullptr || index < 0 || index >= t->count) return nullptr;
  return &t->slots[index];
}

}  // namespace

void Buffer_InitLocks() {
  std::call_once(s_lockOnce, [] {
    s_allocMutex = new Mutex("Buffer_Alloc");
    g_pBufferMutex = new Mutex("g_pBufferMutex");
    s_locksMade.store(true, std::memory_order_release);
  });
}

namespace {

// The first empty slot, reserved (the table grown to twice its count, 32 when it
// has none). Under the table lock.
void NoteFreedLocked(int32_t index) {
  if (index < 0 || index >= s_used) return;
  if (s_freed == nullptr) s_freed = new std::vector<int32_t>();
  s_freed->push_back(index);
  std::push_heap(s_freed->begin(), s_freed->end(), std::greater<int32_t>());
}

int32_t AllocSlotLocked() {
  SlotTable* t = s_table.load(std::memory_order_acquire);
  int32_t count = t != nullptr ? t->count : 0;
  while (s_freed != nullptr && !s_freed->empty()) {
    const int32_t i = s_freed->front();
    std::pop_heap(s_freed->begin(), s_freed->end(), std::greater<int32_t>());
    s_freed->pop_back();
    if (i < count && t->slots[i].load(std::memory_order_relaxed) == nullptr) {
      t->slots[i].store(kReserved, std::memory_order_release);
      return i;
    }
  }
  // Slots from s_used on were never handed out since the table was last emptied
  // (a reservation kept through that is passed over).
  while (s_used < count && t->slots[s_used].load(std::memory_order_relaxed) != nullptr) ++s_used;
  if (s_used < count) {
    t->slots[s_used].store(kReserved, std::memory_order_release);
    return s_used++;
  }
  int32_t newCount = count == 0 ? 32 : count * 2;
  SlotTable* grown = new SlotTable{newCount, new Slot[static_cast<size_t>(newCount)]};
  for (int32_t i = 0; i < newCount; ++i) {
    grown->slots[i].store(i < count ? t->slots[i].load(std::memory_order_relaxed) : nullptr,
                          std::memory_order_relaxed);
  }
  grown->slots[count].store(kReserved, std::memory_order_relaxed);
  s_used = count + 1;
  s_table.store(grown, std::memory_order_release);
  if (t != nullptr) {
    if (s_retired == nullptr) s_retired = new std::vector<SlotTable*>();
    s_retired->push_back(t);
  }
  return count;
}

}  // namespace

int32_t Buffer_AllocSlot() {
  TableLock lock;
  return AllocSlotLocked();
}

void Buffer_SetSlot(int32_t index, IBuffer* buffer) {
  TableLock lock;
  if (Slot* slot = SlotOf(index)) {
    slot->store(buffer, std::memory_order_release);
    if (buffer == nullptr) NoteFreedLocked(index);
  }
}

int32_t Buffer_AddToTable(IBuffer* buffer) {
  // Reserved and stored under one hold of the lock.
  TableLock lock;
  const int32_t index = AllocSlotLocked();
  if (Slot* slot = SlotOf(index)) slot->store(buffer, std::memory_order_release);
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  IBuffer* b;
  switch (kind) {
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_VBuffer: b = new Buffer_Standard(size, kind, alignment); break;
    case eBuffer_Fast: b = new Buffer_Fast(size, kind, alignment); break;
    default:
      ZRError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
              "buffer_vbuffer");
      return -1;
  }
  return Buffer_AddToTable(b);
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment) {
  IBuffer* b;
  if (kind == eBuffer_Fast) {
    b = new Buffer_Fast(size, kind, alignment);
    b->WriteArray(eBuffer_U8, memory, size);
  } else {
    b = new Buffer_Standard(memory, size, kind, alignment, owns);
  }
  b->m_UsedSize = size < 0 ? 0 : size;
  return Buffer_AddToTable(b);
}

IBuffer* Buffer_Get(int32_t index) {
  Slot* slot = SlotOf(index);
  if (slot == nullptr) return nullptr;
  IBuffer* b = slot->load(std::memory_order_acquire);
  return IsBuffer(b) ? b : nullptr;
}

void Buffer_Free(int32_t index) {
  IBuffer* doomed = nullptr;
  {
    TableLock lock;
    Slot* slot = SlotOf(index);
    if (slot == nullptr) return;
    IBuffer* b = slot->load(std::memory_order_acquire);
    if (IsBuffer(b)) {
      doomed = b;
      slot->store(nullptr, std::memory_order_release);
      NoteFreedLocked(index);
    }
  }
  delete doomed;
}

bool Buffer_TryDelete(int32_t index, int32_t* inUseBy) {
  IBuffer* doomed = nullptr;
  {
    TableLock lock;
    Slot* slot = SlotOf(index);
    if (slot == nullptr) return true;
    IBuffer* b = slot->load(std::memory_order_acquire);
    if (!IsBuffer(b)) return true;
    if (b->m_RefCount > 0) {
      if (inUseBy != nullptr) *inUseBy = b->m_RefCount;
      return false;
    }
    doomed = b;
    slot->store(nullptr, std::memory_order_release);
    NoteFreedLocked(index);
  }
  delete doomed;
  return true;
}

void Buffer_FreeAll() {
  std::vector<IBuffer*> doomed;
  {
    TableLock lock;
    SlotTable* t = s_table.load(std::memory_order_acquire);
    for (int32_t i = 0; t != nullptr && i < t->count; ++i) {
      IBuffer* b = t->slots[i].load(std::memory_order_acquire);
      if (IsBuffer(b)) {
        doomed.push_back(b);
        t->slots[i].store(nullptr, std::memory_order_release);
      }
    }
    // Every slot is free again: the next buffers take them from the first.
    if (s_freed != nullptr) s_freed->clear();
    s_used = 0;
  }
  for (IBuffer* b : doomed) delete b;
}

int32_t Buffer_CountInUse(int32_t* highestIndex, int32_t* slotCount) {
  SlotTable* t = s_table.load(std::memory_order_acquire);
  int32_t count = t != nullptr ? t->count : 0;
  int32_t inUse = 0;
  int32_t highest = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (IsBuffer(t->slots[i].load(std::memory_order_acquire))) {
      ++inUse;
      highest = i;
    }
  }
  if (highestIndex != nullptr) *highestIndex = highest;
  if (slotCount != nullptr) *slotCount = count;
  return inUse;
}

int32_t Buffer_SlotCount() {
  SlotTable* t = s_table.load(std::memory_order_acquire);
  return t != nullptr ? t->count : 0;
}

int32_t Buffer_WriteByIndex(int32_t index, int32_t type, const RValue* value) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) {
    ZRError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->Write(type, value);
}

int32_t Buffer_WriteArrayByIndex(int32_t index, const void* memory, int32_t size) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) {
    ZRError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->WriteArray(eBuffer_U8, memory, size);
}

void Buffer_AddRef(IBuffer* buffer) {
  if (buffer == nullptr) return;
  TableLock lock;
  ++buffer->m_RefCount;
}

void Buffer_Release(IBuffer* buffer) {
  if (buffer == nullptr) return;
  TableLock lock;
  --buffer->m_RefCount;
}
