// The data structures as the remote debugger sees them: the sizes of the six
// tables, a page of one structure's values, and the debugger's edit of one value.
#include <algorithm>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// A page shows at most this many values; a request without a start shows the
// whole structure only up to this size (a grid up to kWholeGridCells cells).
constexpr int32_t kPage = 50;
// Held in 64 bits like the product WriteGrid compares with it: 65536 by 65536 cells would wrap to
// 0 in 32 bits and pass for a small grid.
constexpr int64_t kWholeGridCells = 400;

// The DsMutex held for the scope (re-entrant).
struct DsLock {
  DsLock() { DS_Lock(); }
  ~DsLock() { DS_Unlock(); }
  // A copy would call DS_Unlock a second time for a single DS_Lock.
  DsLock(const DsLock&) = delete;
  DsLock& operator=(const DsLock&) = delete;
};

// u32 size, u32 count; start becomes the first entry to write and the result is
// how many follow (none when the start lies beyond the size).
int32_t PageHeader(DebugWriter& out, int32_t size, int32_t* start) {
  int32_t count;
  if (*start >= 0) {
    // With 120 entries, start 100 gives 20 and start 40 a full page of 50.
    count = std::min(size - *start, kPage);
  } else {
    *start = 0;
    // Without a start, 50 entries go out whole, while 51 give a count of 0 beside the true size.
    count = size <= kPage ? size : 0;
  }
  out.U32(static_cast<uint32_t>(size));
  out.U32(static_cast<uint32_t>(count));
  // A start beyond the size makes the difference negative; the clamp keeps the callers' loops from
  // running.
  return std::max(count, 0);
}

void WriteList(DebugWriter& out, const CDS_List* list, int32_t start) {
  // PageHeader has to run first: it turns a negative start into 0, and the loop indexes with the
  // result.
  const int32_t count = PageHeader(out, list->m_count, &start);
  for (int32_t k = 0; k < count; ++k) Debug_WriteValue(out, &list->m_items[start + k]);
}

void WriteMap(DebugWriter& out, const CDS_Map* map, int32_t start) {
  const int32_t size = map->Size();
  const int32_t count = PageHeader(out, size, &start);
  // The callback picks the page as the walk goes by: with start 50 and count 50 it ignores pairs 0
  // to 49 and writes 50 to 99.
  int32_t at = 0, written = 0;
  map->ForEach([&](DsMapPair* pair) {
    if (at++ < start || written >= count) return;
    Debug_WriteValue(out, &pair->key);
    Debug_WriteValue(out, &pair->value);
    ++written;
  });
  // Runs only if the walk gave fewer pairs than the header announced; each lacking pair costs one
  // console line and adds nothing to the record.
  for (; written < count && g_MainConsole != nullptr; ++written)
    g_MainConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
}

void WriteStack(DebugWriter& out, const CDS_Stack* stack, int32_t start) {
  const int32_t count = PageHeader(out, stack->m_count, &start);
  // Top of the stack first: of 5 items, start 0 begins at item 4 and start 2 at item 2.
  for (int32_t k = 0; k < count; ++k) Debug_WriteValue(out, &stack->m_items[stack->m_count - 1 - start - k]);
}

void WriteQueue(DebugWriter& out, const CDS_Queue* queue, int32_t start) {
  const int32_t count = PageHeader(out, queue->Size(), &start);
  // Positions count from m_head, so entry 0 of the view is the item there.
  for (int32_t k = 0; k < count; ++k) Debug_WriteValue(out, &queue->m_items[queue->m_head + start + k]);
}

void WritePriority(DebugWriter& out, const CDS_Priority* priority, int32_t start) {
  const int32_t count = PageHeader(out, priority->m_count, &start);
  for (int32_t k = 0; k < count; ++k) {
    Debug_WriteValue(out, &priority->m_values[start + k]);
    // The priority follows its value as a bare double, without the kind word that Debug_WriteValue
    // puts first.
    out.F64(RValue_ToReal(&priority->m_priorities[start + k]));
  }
}

void WriteGrid(DebugWriter& out, const CDS_Grid* grid, int32_t start) {
  const int32_t width = std::max(grid->m_width, 0), height = std::max(grid->m_height, 0);
  int32_t first = 0, columns = 0;
  if (start >= 0) {
    first = start;
    // For a grid, start picks a column, not an entry: 3 in a grid 10 wide sends column 3 alone.
    columns = start < width ? 1 : 0;
  } else {
    // 20 by 20 is 400 cells and goes whole; 21 by 20 is 420 and announces 0 columns.
    columns = static_cast<int64_t>(width) * height <= kWholeGridCells ? width : 0;
  }
  out.U32(static_cast<uint32_t>(width));
  out.U32(static_cast<uint32_t>(height));
  out.U32(static_cast<uint32_t>(columns));
  if (grid->m_cells == nullptr) return;
  for (int32_t x = first; x < first + columns; ++x)
    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(out, grid->Cell(x, y));
}

template <typename T>
T* Find(const DsTable<T>& table, uint32_t index) {
  // An index above 0x7FFFFFFF would turn negative in the cast, so it counts as missing.
  return index <= 0x7FFFFFFFu ? table.Get(static_cast<int32_t>(index)) : nullptr;
}

// The sign test is needed because a negative size, made unsigned, would admit nearly any position.
bool Below(uint32_t position, int32_t size) { return size > 0 && position < static_cast<uint32_t>(size); }

}  // namespace

// Stacks come before maps here, whereas the view and the edit below number maps 1 and stacks 2.
void Debug_WriteDsSummary(DebugWriter& out) {
  out.U32(static_cast<uint32_t>(g_DsLists.count));
  out.U32(static_cast<uint32_t>(g_DsStacks.count));
  out.U32(static_cast<uint32_t>(g_DsMaps.count));
  out.U32(static_cast<uint32_t>(g_DsQueues.count));
  out.U32(static_cast<uint32_t>(g_DsPriorities.count));
  out.U32(static_cast<uint32_t>(g_DsGrids.count));
}

void Debug_WriteDsView(DebugWriter& out, uint32_t kind, uint32_t index, int32_t start) {
  // Taken before the lookup and held until the chosen writer returns, so the structure is found
  // and read under one lock.
  DsLock lock;
  switch (kind) {
    case 0:
      if (const CDS_List* l = Find(g_DsLists, index)) return WriteList(out, l, start);
      break;
    case 1:
      if (const CDS_Map* m = Find(g_DsMaps, index)) return WriteMap(out, m, start);
      break;
    case 2:
      if (const CDS_Stack* s = Find(g_DsStacks, index)) return WriteStack(out, s, start);
      break;
    case 3:
      if (const CDS_Queue* q = Find(g_DsQueues, index)) return WriteQueue(out, q, start);
      break;
    case 4:
      if (const CDS_Priority* p = Find(g_DsPriorities, index)) return WritePriority(out, p, start);
      break;
    case 5:
      if (const CDS_Grid* g = Find(g_DsGrids, index)) return WriteGrid(out, g, start);
      break;
    default: break;
  }
  // An unknown kind or a missing structure ends here, with this one word where the size or width
  // would be.
  out.U32(0xFFFFFFFFu);
}

// Positions count as in the views, so the debugger can send back the place it was shown. Only
// grids use `second`; false means nothing was stored.
bool Debug_SetDsValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t second, const RValue* value) {
  DsLock lock;
  switch (kind) {
    case 0: {
      CDS_List* l = Find(g_DsLists, index);
      if (l == nullptr || !Below(position, l->m_count)) return false;
      DS_StoreValue(&l->m_proxy, DS_KIND_LIST, l, &l->m_items[position], value);
      return true;
    }
    case 1: {
      CDS_Map* m = Find(g_DsMaps, index);
      if (m == nullptr || !Below(position, m->Size())) return false;
      DsMapPair* target = nullptr;
      uint32_t at = 0;
      // The same walk as in WriteMap gives the pair its position; only its value is replaced, the
      // key stays.
      m->ForEach([&](DsMapPair* pair) {
        if (at++ == position) target = pair;
      });
      if (target == nullptr) return false;
      DS_StoreValue(&m->m_proxy, DS_KIND_MAP, m, &target->value, value);
      return true;
    }
    case 2: {
      CDS_Stack* s = Find(g_DsStacks, index);
      if (s == nullptr || !Below(position, s->m_count)) return false;
      // Mirrors WriteStack: position 0 of 5 items is item 4, the top.
      DS_StoreValue(&s->m_proxy, DS_KIND_STACK, s, &s->m_items[s->m_count - 1 - static_cast<int32_t>(position)],
                    value);
      return true;
    }
    case 3: {
      CDS_Queue* q = Find(g_DsQueues, index);
      if (q == nullptr || !Below(position, q->Size())) return false;
      DS_StoreValue(&q->m_proxy, DS_KIND_QUEUE, q, &q->m_items[q->m_head + static_cast<int32_t>(position)], value);
      return true;
    }
    case 4: {
      CDS_Priority* p = Find(g_DsPriorities, index);
      if (p == nullptr || !Below(position, p->m_count)) return false;
      DS_StoreValue(&p->m_proxy, DS_KIND_PRIORITY, p, &p->m_values[position], value);
      return true;
    }
    case 5: {
      CDS_Grid* g = Find(g_DsGrids, index);
      // Position is the column and second the row; both are checked before Cell is asked for an
      // address.
      if (g == nullptr || !Below(position, g->m_width) || !Below(second, g->m_height) || g->m_cells == nullptr)
        return false;
      g->StoreCell(g->Cell(static_cast<int32_t>(position), static_cast<int32_t>(second)), value);
      return true;
    }
    default: return false;
  }
}
