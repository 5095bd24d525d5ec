// Grids: width x height values in one block, cell (x, y) at y * width + x.
#include <cstring>

#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps a grid's values in one block and replaces that block whole whenever the size changes.
// SetSize drops the contents and leaves zeroed cells, which the constructor, the destructor and
// Assign build on, while Resize carries over the cells that fit both sizes. Writes pass through
// StoreCell to DS_StoreValue, which creates the collector proxy once a collectable value arrives.
// That proxy later has MarkValues walk the cells.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() {
  SetSize(0, 0);
  DS_DetachProxy(&m_proxy);
}

void CDS_Grid::SetSize(int32_t width, int32_t height) {
  // The old count must be taken before the dimensions change, or the wrong number of cells would
  // be released.
  const int64_t old = CellCount();
  if (m_cells != nullptr) {
    for (int64_t i = 0; i < old; ++i) RValue_Free(&m_cells[i]);
    MM_FREE(m_cells);
    m_cells = nullptr;
  }
  m_width = width;
  m_height = height;
  const int64_t n = CellCount();
  if (n > 0) m_cells = static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(n)));
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
  const int64_t n = (width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
  RValue* cells = n > 0 ? static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(n))) : nullptr;
  for (int32_t y = 0; y < m_height; ++y)
    for (int32_t x = 0; x < m_width; ++x) {
      if (m_cells == nullptr) break;
      RValue* c = Cell(x, y);
      // A new width changes every row's offset: widening from 3 to 5 moves cell (1, 2) from slot 7
      // to slot 11. Cells outside the new size are released.
      if (x < width && y < height && cells != nullptr) {
        cells[static_cast<int64_t>(y) * width + x] = *c;  // moved
      } else {
        RValue_Free(c);
      }
    }
  if (m_cells != nullptr) MM_FREE(m_cells);
  m_cells = cells;
  m_width = width;
  m_height = height;
}

void CDS_Grid::StoreCell(RValue* cell, const RValue* value) {
  DS_StoreValue(&m_proxy, DS_KIND_GRID, this, cell, value);
}

void CDS_Grid::Store(int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y)) return;
  StoreCell(Cell(x, y), value);
}

void CDS_Grid::Assign(const CDS_Grid* other) {
  if (other == this || other == nullptr) return;
  SetSize(other->m_width, other->m_height);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_GRID, this);
  const int64_t n = CellCount();
  for (int64_t i = 0; i < n; ++i) StoreCell(&m_cells[i], &other->m_cells[i]);
}

void CDS_Grid::MarkValues(ZRObjectBase* container) const {
  const int64_t n = CellCount();
  for (int64_t i = 0; i < n && m_cells != nullptr; ++i) {
    if (!DS_IsCollectableKind(m_cells[i].kind)) continue;
    RValue c = m_cells[i];
    c.kind &= KIND_MASK;
    RValue_MarkReferenced(&c, container);
  }
}
