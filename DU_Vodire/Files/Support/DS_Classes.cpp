// Storage operations of lists, stacks, queues and priority queues.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Grows a value store to `capacity` entries; new entries hold the number 0.
RValue* GrowStore(RValue* items, int32_t oldCapacity, int32_t capacity) {
  // The block can move when it grows, so a pointer obtained earlier from GetValue, Top, Head or a
  // similar call is stale once an entry has been added.
  auto* grown = static_cast<RValue*>(MM_REALLOC(items, sizeof(RValue) * static_cast<size_t>(capacity)));
  // The tail has to be cleared because DS_StoreValue releases a slot's old content before it
  // writes, and leftover bytes would be taken for a payload to free.
  if (capacity > oldCapacity)
    std::memset(static_cast<void*>(grown + oldCapacity), 0,
                sizeof(RValue) * static_cast<size_t>(capacity - oldCapacity));
  return grown;
}

RValue* NewStore(int32_t capacity) {
  // A zero capacity gives no block at all, so assigning from a structure that never stored
  // anything leaves a null store and a copy loop that runs zero times.
  if (capacity <= 0) return nullptr;
  return static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(capacity)));
}

// Walks the whole capacity, not just the used entries, which works because the containers keep
// unused slots zeroed. The caller must reset its own capacity, since only the pointer is cleared
// here.
void FreeStore(RValue** items, int32_t capacity) {
  if (*items == nullptr) return;
  for (int32_t i = 0; i < capacity; ++i) RValue_Free(&(*items)[i]);
  MM_FREE(*items);
  *items = nullptr;
}

void MarkOne(const RValue* v, ZRObjectBase* container) {
  if (!DS_IsCollectableKind(v->kind)) return;
  // The mark bits are stripped on a local copy, so the collector sees the plain kind while the
  // stored entry keeps its marks.
  RValue c = *v;
  c.kind &= KIND_MASK;
  RValue_MarkReferenced(&c, container);
}

// Copies count values from src into a fresh zeroed store.
void CopyValues(DS_GCProxy** proxy, int32_t kind, void* owner, RValue* dst, const RValue* src, int32_t count) {
  // Going through DS_StoreValue entry by entry makes the receiving structure's proxy the container
  // of its copies, which a plain memory copy would not do.
  for (int32_t i = 0; i < count; ++i) DS_StoreValue(proxy, kind, owner, &dst[i], &src[i]);
}

}  // namespace

// ---------------------------------------------------------------- list

CDS_List::CDS_List() = default;

CDS_List::~CDS_List() {
  // Clear releases the entries but keeps the block for reuse, so the block itself still has to be
  // freed here.
  Clear();
  if (m_items != nullptr) MM_FREE(m_items);
  m_items = nullptr;
}

void CDS_List::Add(const RValue* value) {
  if (m_count >= m_capacity) {
    // Growth is an eighth of the capacity but at least 16 slots: 0 goes to 16, 128 goes to 144,
    // and 144 goes to 162.
    int32_t step = m_capacity / 8;
    if (step < 16) step = 16;
    m_items = GrowStore(m_items, m_capacity, m_capacity + step);
    m_capacity += step;
  }
  DS_StoreValue(&m_proxy, DS_KIND_LIST, this, &m_items[m_count], value);
  ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
  // An index equal to the count is accepted and appends; any other index outside the list is
  // ignored without an error.
  if (index < 0 || index > m_count) return;
  if (m_count >= m_capacity) {
    m_items = GrowStore(m_items, m_capacity, m_capacity + 16);
    m_capacity += 16;
  }
  std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index],
               sizeof(RValue) * static_cast<size_t>(m_count - index));
  // After the shift this slot still holds the same bits as its right neighbour. Inserting at 1 in
  // A, B, C gives A, B, B, C, and without the clearing DS_StoreValue would release the B that now
  // lives at index 2.
  std::memset(static_cast<void*>(&m_items[index]), 0, sizeof(RValue));
  DS_StoreValue(&m_proxy, DS_KIND_LIST, this, &m_items[index], value);
  ++m_count;
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* previous) {
  if (index < 0) {
    ZRError("DS_LIST index is negative (%d)\n", index);
    return;
  }
  // Writing past the end extends the list. With 3 entries and a capacity of 16, setting index 40
  // makes the count 41 and the capacity 57, and entries 3 to 39 read as 0.
  if (index >= m_count) {
    const int32_t newCount = index + 1;
    if (newCount > m_capacity) {
      m_items = GrowStore(m_items, m_capacity, newCount + 16);
      m_capacity = newCount + 16;
    }
    m_count = newCount;  // the new slots already hold 0
  }
  // The old value must be copied out first, because the store that follows releases it.
  if (previous != nullptr) RValue_Copy(previous, &m_items[index]);
  DS_StoreValue(&m_proxy, DS_KIND_LIST, this, &m_items[index], value);
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  // Unlike Set, this never extends the list: an index at or past the count is an error and nothing
  // is written.
  if (index < 0 || index >= m_count) {
    ZRError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
    return;
  }
  DS_StoreValue(&m_proxy, DS_KIND_LIST, this, &m_items[index], value);
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= m_count) return;
  RValue_Free(&m_items[index]);
  std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1],
               sizeof(RValue) * static_cast<size_t>(m_count - index - 1));
  --m_count;
  // The shift leaves a second copy of the last entry's bits here. Clearing it keeps one owner per
  // payload and preserves the zero that Set relies on when it extends the list.
  std::memset(static_cast<void*>(&m_items[m_count]), 0, sizeof(RValue));
}

int32_t CDS_List::FindIndex(const RValue* value) const {
  // The first match wins, and equality is that of DS_Compare, so numbers are matched with the
  // configured precision.
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_Compare(&m_items[i], value) == 0) return i;
  return -1;
}

RValue* CDS_List::GetValue(int32_t index) const {
  if (index < 0 || index >= m_count) return nullptr;
  return &m_items[index];
}

void CDS_List::Clear() {
  DsLockGuard lock;
  if (m_walking) return;  // already being cleared further up the call chain
  // DS_DestroyNested skips a list with this flag set, so a cycle leading back here cannot delete
  // the list while its entries are being walked.
  m_walking = true;
  for (int32_t i = 0; i < m_count; ++i) {
    // The nested structure has to go first, since releasing the entry wipes the mark and the index
    // that lead to it.
    DS_DestroyNested(&m_items[i]);
    DS_ReleaseToUndefined(&m_items[i]);
  }
  // Released entries hold undefined at this point, so the block is zeroed again for later growth
  // through Set. The capacity is kept.
  if (m_items != nullptr) std::memset(static_cast<void*>(m_items), 0, sizeof(RValue) * static_cast<size_t>(m_capacity));
  m_count = 0;
  m_walking = false;
  DS_DetachProxy(&m_proxy);
}

void CDS_List::Assign(const CDS_List* other) {
  if (other == this || other == nullptr) return;
  // The old values are freed directly and not through Clear, so maps and lists marked in them are
  // not destroyed.
  FreeStore(&m_items, m_capacity);
  DS_DetachProxy(&m_proxy);
  m_capacity = other->m_capacity;
  m_count = other->m_count;
  m_items = NewStore(m_capacity);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_LIST, this);
  CopyValues(&m_proxy, DS_KIND_LIST, this, m_items, other->m_items, m_count);
}

void CDS_List::Sort(bool ascending) {
  const int32_t direction = ascending ? 1 : -1;
  corelib::MergeSort(m_items, static_cast<size_t>(m_count), [direction](const RValue& a, const RValue& b) {
    const int32_t c = DS_Compare(&a, &b);
    // A comparison result of -2 is treated as an ordinary "less", so it gives -1 when ascending
    // and 1 when descending.
    return (c == -2 ? -1 : c) * direction;
  });
}

void CDS_List::Shuffle() {
  if (m_count <= 0) return;
  // The product is 64-bit because eight swaps per entry can exceed the int32 range: 300 million
  // entries need 2.4 billion rounds.
  const int64_t rounds = static_cast<int64_t>(m_count) * 8;
  for (int64_t r = 0; r < rounds; ++r) {
    const uint32_t i = Random_Int(m_count);
    const uint32_t j = Random_Int(m_count);
    // Entries trade places as raw bits, so no payload is copied or released, and drawing the same
    // index twice changes nothing.
    const RValue t = m_items[i];
    m_items[i] = m_items[j];
    m_items[j] = t;
  }
}

void CDS_List::Reserve(int32_t capacity) {
  // Capacity only ever rises here and the count stays as it is, so the reserved slots are not yet
  // entries.
  if (capacity <= m_capacity) return;
  m_items = GrowStore(m_items, m_capacity, capacity);
  m_capacity = capacity;
}

void CDS_List::MarkValues(ZRObjectBase* container) const {
  for (int32_t i = 0; i < m_count; ++i) MarkOne(&m_items[i], container);
}

// ---------------------------------------------------------------- stack

CDS_Stack::CDS_Stack() = default;

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  if (m_count >= m_capacity) {
    m_items = GrowStore(m_items, m_capacity, m_capacity + 16);
    m_capacity += 16;
  }
  DS_StoreValue(&m_proxy, DS_KIND_STACK, this, &m_items[m_count], value);
  ++m_count;
}

bool CDS_Stack::Pop(RValue* out) {
  if (m_count <= 0) return false;
  --m_count;
  *out = m_items[m_count];
  // Ownership of the payload moves to `out`, so the slot is zeroed to keep a later Push or Clear
  // from releasing it. The previous content of `out` is overwritten without being released.
  std::memset(static_cast<void*>(&m_items[m_count]), 0, sizeof(RValue));
  return true;
}

RValue* CDS_Stack::Top() const { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
  // The store is freed while m_capacity still holds its size, as that is the loop bound. Nested
  // marks are not followed, unlike in a list.
  FreeStore(&m_items, m_capacity);
  m_count = 0;
  m_capacity = 0;
  DS_DetachProxy(&m_proxy);
}

void CDS_Stack::Assign(const CDS_Stack* other) {
  if (other == this || other == nullptr) return;
  Clear();
  m_capacity = other->m_capacity;
  m_count = other->m_count;
  m_items = NewStore(m_capacity);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_STACK, this);
  CopyValues(&m_proxy, DS_KIND_STACK, this, m_items, other->m_items, m_count);
}

void CDS_Stack::MarkValues(ZRObjectBase* container) const {
  for (int32_t i = 0; i < m_count; ++i) MarkOne(&m_items[i], container);
}

// ---------------------------------------------------------------- queue

CDS_Queue::CDS_Queue() = default;

CDS_Queue::~CDS_Queue() { Clear(); }

void CDS_Queue::Enqueue(const RValue* value) {
  if (m_tail >= m_capacity) {
    // Only the tail decides about growth; room freed at the front is won back by the compaction in
    // Dequeue.
    m_items = GrowStore(m_items, m_capacity, m_tail + 16);
    m_capacity = m_tail + 16;
  }
  DS_StoreValue(&m_proxy, DS_KIND_QUEUE, this, &m_items[m_tail], value);
  ++m_tail;
}

bool CDS_Queue::Dequeue(RValue* out) {
  if (m_head >= m_tail) return false;
  *out = m_items[m_head];
  std::memset(static_cast<void*>(&m_items[m_head]), 0, sizeof(RValue));
  ++m_head;
  // Compaction waits until at least 17 slots are spent and they exceed half the tail. At tail 20
  // it runs when the head reaches 17 and moves 3 entries to the front; at tail 100 it waits for
  // head 51. Fewer entries are then live than spent, so source and target slots never overlap.
  if (m_head >= 17 && m_head > m_tail / 2) {
    const int32_t live = m_tail - m_head;
    for (int32_t k = 0; k < live; ++k) {
      m_items[k] = m_items[m_head + k];
      std::memset(static_cast<void*>(&m_items[m_head + k]), 0, sizeof(RValue));
    }
    m_tail = live;
    m_head = 0;
  }
  return true;
}

RValue* CDS_Queue::Head() const { return m_head < m_tail ? &m_items[m_head] : nullptr; }

RValue* CDS_Queue::Tail() const { return m_head < m_tail ? &m_items[m_tail - 1] : nullptr; }

void CDS_Queue::Clear() {
  FreeStore(&m_items, m_capacity);
  m_tail = 0;
  m_head = 0;
  m_capacity = 0;
  DS_DetachProxy(&m_proxy);
}

void CDS_Queue::Assign(const CDS_Queue* other) {
  if (other == this || other == nullptr) return;
  Clear();
  m_tail = other->m_tail;
  m_head = other->m_head;
  m_capacity = other->m_capacity;
  m_items = NewStore(m_capacity);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_QUEUE, this);
  // The full capacity is copied because head and tail keep their offsets; the slots outside that
  // range are plain zeros.
  CopyValues(&m_proxy, DS_KIND_QUEUE, this, m_items, other->m_items, m_capacity);
}

void CDS_Queue::MarkValues(ZRObjectBase* container) const {
  for (int32_t i = m_head; i < m_tail; ++i) MarkOne(&m_items[i], container);
}

// ---------------------------------------------------------------- priority queue

CDS_Priority::CDS_Priority() = default;

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  if (m_count >= m_valueCapacity) {
    m_values = GrowStore(m_values, m_valueCapacity, m_valueCapacity + 16);
    m_valueCapacity += 16;
  }
  if (m_count >= m_priorityCapacity) {
    m_priorities = GrowStore(m_priorities, m_priorityCapacity, m_priorityCapacity + 16);
    m_priorityCapacity += 16;
  }
  // Value and priority share an index in two parallel arrays that are not sorted, so adding is
  // cheap and the search happens when a minimum or maximum is asked for.
  DS_StoreValue(&m_proxy, DS_KIND_PRIORITY, this, &m_values[m_count], value);
  DS_StoreValue(&m_proxy, DS_KIND_PRIORITY, this, &m_priorities[m_count], priority);
  ++m_count;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  // Only the first entry with an equal value is changed, and a value that is not present is
  // ignored.
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_Compare(&m_values[i], value) == 0) {
      DS_StoreValue(&m_proxy, DS_KIND_PRIORITY, this, &m_priorities[i], priority);
      return;
    }
}

void CDS_Priority::RemoveAt(int32_t index, RValue* out) {
  // With `out` the value is handed over without a copy; without it the value is released. The
  // index must already be a valid entry.
  if (out != nullptr)
    *out = m_values[index];
  else
    RValue_Free(&m_values[index]);
  RValue_Free(&m_priorities[index]);
  const int32_t last = m_count - 1;
  // The last entry fills the gap, so order is not kept: removing index 1 of 5 moves entry 4 to
  // index 1.
  if (index != last) {
    m_values[index] = m_values[last];
    m_priorities[index] = m_priorities[last];
  }
  std::memset(static_cast<void*>(&m_values[last]), 0, sizeof(RValue));
  std::memset(static_cast<void*>(&m_priorities[last]), 0, sizeof(RValue));
  m_count = last;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_Compare(&m_values[i], value) == 0) {
      RemoveAt(i, nullptr);
      return;
    }
}

int32_t CDS_Priority::IndexOfMax() const {
  if (m_count <= 0) return -1;
  int32_t best = 0;
  // Equal priorities keep the lowest index, which need not be the oldest entry once RemoveAt has
  // moved one forward.
  for (int32_t i = 1; i < m_count; ++i)
    if (DS_Compare(&m_priorities[i], &m_priorities[best]) == 1) best = i;
  return best;
}

int32_t CDS_Priority::IndexOfMin() const {
  if (m_count <= 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i)
    if (DS_Compare(&m_priorities[i], &m_priorities[best]) < 0) best = i;
  return best;
}

RValue* CDS_Priority::FindMax() const {
  const int32_t i = IndexOfMax();
  return i < 0 ? nullptr : &m_values[i];
}

RValue* CDS_Priority::FindMin() const {
  const int32_t i = IndexOfMin();
  return i < 0 ? nullptr : &m_values[i];
}

void CDS_Priority::DeleteMax(RValue* out) {
  const int32_t i = IndexOfMax();
  // An empty queue yields the number 0, which the caller cannot tell from a stored 0.
  if (i < 0) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return;
  }
  RemoveAt(i, out);
}

void CDS_Priority::DeleteMin(RValue* out) {
  const int32_t i = IndexOfMin();
  if (i < 0) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return;
  }
  RemoveAt(i, out);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_Compare(&m_values[i], value) == 0) return &m_priorities[i];
  return nullptr;
}

void CDS_Priority::Clear() {
  FreeStore(&m_values, m_valueCapacity);
  FreeStore(&m_priorities, m_priorityCapacity);
  m_count = 0;
  m_valueCapacity = 0;
  m_priorityCapacity = 0;
  DS_DetachProxy(&m_proxy);
}

void CDS_Priority::Assign(const CDS_Priority* other) {
  if (other == this || other == nullptr) return;
  Clear();
  m_count = other->m_count;
  m_valueCapacity = other->m_valueCapacity;
  m_priorityCapacity = other->m_priorityCapacity;
  m_values = NewStore(m_valueCapacity);
  m_priorities = NewStore(m_priorityCapacity);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_PRIORITY, this);
  CopyValues(&m_proxy, DS_KIND_PRIORITY, this, m_values, other->m_values, m_count);
  CopyValues(&m_proxy, DS_KIND_PRIORITY, this, m_priorities, other->m_priorities, m_count);
}

void CDS_Priority::MarkValues(ZRObjectBase* container) const {
  // Priorities are arbitrary values too, so a collectable one must be marked as well.
  for (int32_t i = 0; i < m_count; ++i) {
    MarkOne(&m_values[i], container);
    MarkOne(&m_priorities[i], container);
  }
}
