// The grid built-ins: cells, rectangles, disks, grid-to-grid regions,
// statistics, searches, sorting and shuffling.
#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

using namespace corelib;

// Implements the script functions that work on grids. A typical function turns the handle in
// args[0] into a CDS_Grid through the shared table g_DsGrids, reads its coordinates, and returns
// with result untouched when there is no such grid. Rectangles and disks are walked by ForRect and
// ForDisk, which clip to the grid and call back per cell; ApplyOp does the set, add or multiply
// for single cells, areas and grid-to-grid copies alike. Sort and shuffle instead move whole cells
// inside the grid's storage. The table at the end binds script names to these functions, and
// g_DsGridAccessChecks decides how strictly reads and writes report bad input.
bool g_DsGridAccessChecks = true;

namespace {

#define DS_ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

constexpr int kOpSet = 1;
constexpr int kOpAdd = 2;
constexpr int kOpMultiply = 3;

// Passes the live table and its count along, so the handle can be checked against existing grids.
// The unchecked get and set call ZRGetRefIndex themselves without that table.
int32_t GridIndex(RValue* args, int i) {
  return ZRGetRefIndex(args, i, REFTYPE_DS_GRID, g_DsGrids.count, reinterpret_cast<void* const*>(g_DsGrids.items),
                       false, false);
}
// The result can be null, so callers test it before touching the grid.
CDS_Grid* GridArg(RValue* args, int i) { return g_DsGrids.Get(GridIndex(args, i)); }

void LogRead(int32_t index, int32_t x, int32_t y, const CDS_Grid* g) {
  DebugConsole_Printf("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", index, x, y, g->m_width,
                      g->m_height);
}
void LogWrite(int32_t index, int32_t x, int32_t y, const CDS_Grid* g) {
  DebugConsole_Printf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y, g->m_width,
                      g->m_height);
}

// Strips the flag bits from the kind on a local copy, so the cell or argument it reads keeps its
// own kind.
double AsRealQuiet(const RValue* v) {
  RValue c = *v;
  c.kind &= KIND_MASK;
  return RValue_AsReal(&c);
}

// Cell operation: 1 set, 2 add, 3 multiply.
void ApplyOp(CDS_Grid* g, int op, RValue* cell, const RValue* value) {
  if (op == kOpSet) {
    g->StoreCell(cell, value);
    return;
  }
  const bool cellString = cell->kind == VALUE_STRING;
  const bool valueString = value->kind == VALUE_STRING;
  if (op == kOpAdd) {
    // Two strings are joined: "ab" plus "cd" stores "abcd".
    if (cellString && valueString) {
      std::string text = RValue_StringText(cell);
      text.append(RValue_StringText(value), RefCountedString_Length(value->pRefString));
      // A joined text is cut to 1023 bytes: 1000 plus 100 bytes gives 1100, of which the last 77
      // are dropped.
      if (text.size() > 1023) text.resize(1023);
      RValue v;
      RValue_SetUndefined(&v);
      SetString(v, text);
      g->StoreCell(cell, &v);
      // The temporary holds the joined string and is released once the cell has been stored. The
      // numeric temporaries below hold no string and need no release.
      RValue_Free(&v);
      return;
    }
    const bool structs = RValue_Kind(*cell) == VALUE_OBJECT || RValue_Kind(*value) == VALUE_OBJECT;
    if (!structs && !cellString && !valueString) {
      RValue v;
      RValue_SetUndefined(&v);
      SetReal(v, AsRealQuiet(cell) + AsRealQuiet(value));
      g->StoreCell(cell, &v);
      return;
    }
    // Reached for a string paired with a number, or a struct on either side. No sum exists, so the
    // new value replaces the cell: adding "a" to a cell of 5 leaves "a".
    g->StoreCell(cell, value);
    return;
  }
  // Multiplying with a string on either side leaves the cell as it was.
  if (cellString || valueString) return;
  RValue v;
  RValue_SetUndefined(&v);
  SetReal(v, AsRealQuiet(cell) * AsRealQuiet(value));
  g->StoreCell(cell, &v);
}

// The clipped rectangle of two corners (x outer, y inner).
struct Rect {
  int32_t x0, x1, y0, y1;
};
// Takes the corners in any order and returns inclusive bounds. In a grid 5 wide, corners 7 and 3
// give x0 = 3 and x1 = 4. A rectangle wholly outside, 6 to 9, gives x0 = 6 and x1 = 4, so a loop
// from x0 to x1 does not run.
Rect ClipRect(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Rect r;
  r.x0 = std::max(std::min(x1, x2), 0);
  r.x1 = std::min(std::max(x1, x2), g->m_width - 1);
  r.y0 = std::max(std::min(y1, y2), 0);
  r.y1 = std::min(std::max(y1, y2), g->m_height - 1);
  // Without cell storage the rectangle is made empty: x0 is at least 0, so x1 = -1 stops the outer
  // loop before a cell is fetched.
  if (g->m_cells == nullptr) r.x1 = -1;
  return r;
}

// Reads four arguments from first on, as x1, y1, x2, y2, and visits the clipped cells column by
// column. fn returns true to go on and false to end the whole walk, not just the current column.
template <typename F>
void ForRect(const CDS_Grid* g, RValue* args, int first, F&& fn) {
  const Rect r = ClipRect(g, ZRGetInt32(args, first), ZRGetInt32(args, first + 1), ZRGetInt32(args, first + 2),
                          ZRGetInt32(args, first + 3));
  for (int32_t x = r.x0; x <= r.x1; ++x)
    for (int32_t y = r.y0; y <= r.y1; ++y)
      if (!fn(x, y)) return;
}

// Converting a double outside the int32_t range is undefined in C++, so huge values are pinned to
// the ends first. The negated tests also catch NaN, which becomes INT32_MIN; as an upper bound in
// ForDisk that gives an empty walk.
int32_t TruncBound(double d) {
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (!(d < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(d);
}

// Reads centre x, centre y and radius from first on, walks the clipped bounding box column by
// column and calls fn for cells within the radius, edge included. Centre (2,2) with radius 1 scans
// 3 by 3 cells and calls fn for five: the corners have squared distance 2, above 1. As in ForRect,
// false from fn ends the walk.
template <typename F>
void ForDisk(const CDS_Grid* g, RValue* args, int first, F&& fn) {
  const double xm = ZRGetReal(args, first);
  const double ym = ZRGetReal(args, first + 1);
  const double r = ZRGetReal(args, first + 2);
  if (g->m_cells == nullptr) return;
  const int32_t x0 = std::max(0, TruncBound(std::floor(xm - r)));
  const int32_t x1 = std::min(g->m_width - 1, TruncBound(std::ceil(xm + r)));
  const int32_t y0 = std::max(0, TruncBound(std::floor(ym - r)));
  const int32_t y1 = std::min(g->m_height - 1, TruncBound(std::ceil(ym + r)));
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y) {
      const double dx = x - xm;
      const double dy = y - ym;
      if (r * r >= dx * dx + dy * dy && !fn(x, y)) return;
    }
}

// ---------------------------------------------------------------- create, size, copy

void F_DsGridCreate(DS_ARGS) {
  const int32_t w = ZRGetInt32(args, 0);
  const int32_t h = ZRGetInt32(args, 1);
  const RValue ref = DS_CreateGrid(w, h);
  SetCopy(result, &ref);
}
void F_DsGridDestroy(DS_ARGS) {
  const int32_t index = GridIndex(args, 0);
  DS_DestroyGrid(index);
}
void F_DsGridWidth(DS_ARGS) {
  if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->m_width);
}
void F_DsGridHeight(DS_ARGS) {
  if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->m_height);
}
void F_DsGridResize(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  const int32_t w = ZRGetInt32(args, 1);
  const int32_t h = ZRGetInt32(args, 2);
  if (g) g->Resize(w, h);
}
void F_DsGridClear(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr || g->m_cells == nullptr) return;
  for (int32_t x = 0; x < g->m_width; ++x)
    for (int32_t y = 0; y < g->m_height; ++y) g->StoreCell(g->Cell(x, y), &args[1]);
}
void F_DsGridCopy(DS_ARGS) {
  CDS_Grid* d = GridArg(args, 0);
  CDS_Grid* s = GridArg(args, 1);
  if (d && s) d->Assign(s);
}

// ---------------------------------------------------------------- cells

void GridGet(RValue& result, RValue* args, bool checked) {
  // The unchecked form gives ZRGetRefIndex no table to check against, so a missing grid is caught
  // only by the null test below. It also skips an outside cell without a log line. In both forms a
  // failed read leaves result as it came in.
  const int32_t index = checked ? GridIndex(args, 0) : ZRGetRefIndex(args, 0, REFTYPE_DS_GRID, 0, nullptr, true, false);
  CDS_Grid* g = g_DsGrids.Get(index);
  const int32_t x = ZRGetInt32(args, 1);
  const int32_t y = ZRGetInt32(args, 2);
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    if (checked) LogRead(index, x, y, g);
    return;
  }
  SetCopy(result, g->Cell(x, y));
}
void F_DsGridGet(DS_ARGS) { GridGet(result, args, true); }
void F_DsGridGetUnchecked(DS_ARGS) { GridGet(result, args, false); }

// Follows the same two paths as GridGet, with the value to store in args[3]. An outside cell is
// logged only in the checked form, and nothing is written.
void GridSet(RValue* args, bool checked) {
  const int32_t index = checked ? GridIndex(args, 0) : ZRGetRefIndex(args, 0, REFTYPE_DS_GRID, 0, nullptr, true, false);
  CDS_Grid* g = g_DsGrids.Get(index);
  const int32_t x = ZRGetInt32(args, 1);
  const int32_t y = ZRGetInt32(args, 2);
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    if (checked) LogWrite(index, x, y, g);
    return;
  }
  g->StoreCell(g->Cell(x, y), &args[3]);
}
void F_DsGridSet(DS_ARGS) { GridSet(args, true); }
void F_DsGridSetUnchecked(DS_ARGS) { GridSet(args, false); }

void F_DsGridSetPost(DS_ARGS) {
  const int32_t index = GridIndex(args, 0);
  CDS_Grid* g = g_DsGrids.Get(index);
  const int32_t x = ZRGetInt32(args, 1);
  const int32_t y = ZRGetInt32(args, 2);
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    LogWrite(index, x, y, g);
    return;
  }
  // The old value must be copied out before the store overwrites it: setting 4 over a cell of 3
  // returns 3.
  SetCopy(result, g->Cell(x, y));
  g->StoreCell(g->Cell(x, y), &args[3]);
}
void F_DsGridSetPre(DS_ARGS) {
  const int32_t index = GridIndex(args, 0);
  CDS_Grid* g = g_DsGrids.Get(index);
  const int32_t x = ZRGetInt32(args, 1);
  const int32_t y = ZRGetInt32(args, 2);
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    LogWrite(index, x, y, g);
    return;
  }
  g->StoreCell(g->Cell(x, y), &args[3]);
  // Reads back from the cell after the store, so result reflects what the grid now holds: setting
  // 4 over 3 returns 4.
  SetCopy(result, g->Cell(x, y));
}
// Add and multiply on one cell. Unlike the area forms, which clip silently, an outside position is
// logged as a bad write.
void CellOp(RValue* args, int op) {
  const int32_t index = GridIndex(args, 0);
  CDS_Grid* g = g_DsGrids.Get(index);
  const int32_t x = ZRGetInt32(args, 1);
  const int32_t y = ZRGetInt32(args, 2);
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    LogWrite(index, x, y, g);
    return;
  }
  ApplyOp(g, op, g->Cell(x, y), &args[3]);
}
void F_DsGridAdd(DS_ARGS) { CellOp(args, kOpAdd); }
void F_DsGridMultiply(DS_ARGS) { CellOp(args, kOpMultiply); }

// The corners take args[1] to args[4], so the value is in args[5].
void RegionOp(RValue* args, int op) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  ForRect(g, args, 1, [&](int32_t x, int32_t y) {
    ApplyOp(g, op, g->Cell(x, y), &args[5]);
    return true;
  });
}
void F_DsGridSetRegion(DS_ARGS) { RegionOp(args, kOpSet); }
void F_DsGridAddRegion(DS_ARGS) { RegionOp(args, kOpAdd); }
void F_DsGridMultiplyRegion(DS_ARGS) { RegionOp(args, kOpMultiply); }

// A disk takes only three numbers, args[1] to args[3], which puts the value in args[4] instead of
// args[5].
void DiskOp(RValue* args, int op) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  ForDisk(g, args, 1, [&](int32_t x, int32_t y) {
    ApplyOp(g, op, g->Cell(x, y), &args[4]);
    return true;
  });
}
void F_DsGridSetDisk(DS_ARGS) { DiskOp(args, kOpSet); }
void F_DsGridAddDisk(DS_ARGS) { DiskOp(args, kOpAdd); }
void F_DsGridMultiplyDisk(DS_ARGS) { DiskOp(args, kOpMultiply); }

// Applies a rectangle of the source grid (args[1]) to the destination (args[0]) with its top left
// at xpos, ypos. The rectangle is cut down to what fits both grids before any cell is touched, and
// both arguments may name the same grid.
void GridRegionOp(RValue* args, int op) {
  CDS_Grid* d = GridArg(args, 0);
  CDS_Grid* s = GridArg(args, 1);
  const int32_t x1 = ZRGetInt32(args, 2), y1 = ZRGetInt32(args, 3);
  const int32_t x2 = ZRGetInt32(args, 4), y2 = ZRGetInt32(args, 5);
  const int32_t xpos = ZRGetInt32(args, 6), ypos = ZRGetInt32(args, 7);
  if (d == nullptr || s == nullptr || d->m_cells == nullptr || s->m_cells == nullptr) return;
  // Bounds are kept in 64 bits because subtracting a very negative xpos or ypos could overflow
  // int32_t.
  int64_t sx0 = std::max(std::min(x1, x2), 0);
  int64_t sy0 = std::max(std::min(y1, y2), 0);
  // A negative target position drops the source columns that would land left of the destination.
  // With xpos = -2 and source columns 0 to 4, sx0 becomes 2, and column 2 lands on destination
  // column 0.
  if (xpos < 0) sx0 -= xpos;
  if (ypos < 0) sy0 -= ypos;
  int64_t sx1 = std::min(std::max(x1, x2), s->m_width - 1);
  int64_t sy1 = std::min(std::max(y1, y2), s->m_height - 1);
  const int64_t dx0 = std::max(xpos, 0);
  const int64_t dy0 = std::max(ypos, 0);
  // Trims the far side to the destination. For a destination 5 wide, dx0 = 3 and source columns 0
  // to 4, the last would land on 7, so sx1 becomes 4 + 0 - 3 = 1 and columns 0 and 1 land on 3 and
  // 4.
  if (dx0 - sx0 + sx1 > d->m_width - 1) sx1 = d->m_width - 1 + sx0 - dx0;
  if (dy0 - sy0 + sy1 > d->m_height - 1) sy1 = d->m_height - 1 + sy0 - dy0;
  if (sx1 < sx0 || sy1 < sy0) return;
  // Done before the first cell is stored, and only once the region is known not to be empty.
  if (s->m_proxy != nullptr) DS_EnsureProxy(&d->m_proxy, DS_KIND_GRID, d);
  // Within one grid the areas may overlap, so the walk starts at the end towards which the data
  // moves. Moving columns 0 to 3 by one to the right copies 3 to 4 first, then 2 to 3; going
  // upwards would overwrite column 1 before it was read. The y direction matters for overlap only
  // when the columns do not shift.
  const bool xDown = sx0 < dx0;
  const bool yDown = sy0 < dy0;
  for (int64_t i = 0; i <= sx1 - sx0; ++i) {
    const int64_t x = xDown ? sx1 - i : sx0 + i;
    for (int64_t j = 0; j <= sy1 - sy0; ++j) {
      const int64_t y = yDown ? sy1 - j : sy0 + j;
      const int64_t tx = x - sx0 + dx0;
      const int64_t ty = y - sy0 + dy0;
      // Past these two tests the 64-bit coordinates lie inside their grids, so the narrowing casts
      // below lose nothing.
      if (x < 0 || y < 0 || x >= s->m_width || y >= s->m_height) continue;
      if (tx < 0 || ty < 0 || tx >= d->m_width || ty >= d->m_height) continue;
      // A copy first: the source cell may be the destination cell's neighbour in one grid.
      RValue v;
      RValue_Copy(&v, s->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      ApplyOp(d, op, d->Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty)), &v);
      RValue_Free(&v);
    }
  }
}
void F_DsGridSetGridRegion(DS_ARGS) { GridRegionOp(args, kOpSet); }
void F_DsGridAddGridRegion(DS_ARGS) { GridRegionOp(args, kOpAdd); }
void F_DsGridMultiplyGridRegion(DS_ARGS) { GridRegionOp(args, kOpMultiply); }

// ---------------------------------------------------------------- statistics

void F_DsGridGetSum(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double sum = 0;
  ForRect(g, args, 1, [&](int32_t x, int32_t y) {
    // Treats the cell as a one-element argument array, so each cell goes through number
    // conversion. The mean and the disk sum instead skip cells that are not VALUE_REAL.
    sum += ZRGetReal(g->Cell(x, y), 0);
    return true;
  });
  SetReal(result, sum);
}

// walk is handed an adder and calls it for each cell of its area, which lets rectangles and disks
// share the arithmetic. Only VALUE_REAL cells count, in both sum and divisor: 2, "a", 4 gives sum
// 6 and mean 3.
template <typename Walk>
void NumberMean(RValue& result, bool mean, Walk&& walk) {
  double sum = 0;
  int64_t count = 0;
  walk([&](const RValue* c) {
    if (c->kind == VALUE_REAL) {
      sum += c->val;
      ++count;
    }
  });
  // With no numbers in the area the mean is 0, avoiding a division of zero by zero.
  SetReal(result, mean ? (count >= 1 ? sum / static_cast<double>(count) : 0.0) : sum);
}

void F_DsGridGetMean(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  NumberMean(result, true, [&](auto&& add) {
    ForRect(g, args, 1, [&](int32_t x, int32_t y) {
      add(g->Cell(x, y));
      return true;
    });
  });
}
void F_DsGridGetDiskSum(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  NumberMean(result, false, [&](auto&& add) {
    ForDisk(g, args, 1, [&](int32_t x, int32_t y) {
      add(g->Cell(x, y));
      return true;
    });
  });
}
void F_DsGridGetDiskMean(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  NumberMean(result, true, [&](auto&& add) {
    ForDisk(g, args, 1, [&](int32_t x, int32_t y) {
      add(g->Cell(x, y));
      return true;
    });
  });
}

// Extremes: the first cell is the best; later cells replace it by the rule.
struct Extreme {
  bool max;
  // Points straight into the grid, so the cells must not be changed or reallocated between See and
  // Finish.
  const RValue* best = nullptr;
  bool mixed = false;
  void See(const RValue* c) {
    if (best == nullptr) {
      best = c;
      return;
    }
    // Compares each cell with the current best only, and only while access checks are on.
    if (g_DsGridAccessChecks && ((c->kind == VALUE_STRING) != (best->kind == VALUE_STRING))) mixed = true;
    const int32_t r = DS_Compare(best, c);
    // The two directions treat the compare result -2 differently: for a maximum any negative
    // result replaces the best, while a minimum needs exactly 1. Equal values keep the earlier
    // cell.
    if (max ? r < 0 : r == 1) best = c;
  }
  // If the area held no cells, best is still null and result is left untouched.
  void Finish(RValue& result, const char* warning) {
    if (mixed && warning != nullptr) DebugConsole_Printf("%s", warning);
    if (best != nullptr) SetCopy(result, best);
  }
};

const char kWarnMax[] = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char kWarnMin[] = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char kWarnDiskMin[] =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

void RectExtreme(RValue& result, RValue* args, bool max, const char* warning) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  Extreme e{max};
  ForRect(g, args, 1, [&](int32_t x, int32_t y) {
    e.See(g->Cell(x, y));
    return true;
  });
  e.Finish(result, warning);
}
void DiskExtreme(RValue& result, RValue* args, bool max, const char* warning) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  Extreme e{max};
  ForDisk(g, args, 1, [&](int32_t x, int32_t y) {
    e.See(g->Cell(x, y));
    return true;
  });
  e.Finish(result, warning);
}
void F_DsGridGetMax(DS_ARGS) { RectExtreme(result, args, true, kWarnMax); }
void F_DsGridGetMin(DS_ARGS) { RectExtreme(result, args, false, kWarnMin); }
void F_DsGridGetDiskMax(DS_ARGS) { DiskExtreme(result, args, true, kWarnMax); }
void F_DsGridGetDiskMin(DS_ARGS) { DiskExtreme(result, args, false, kWarnDiskMin); }

// ---------------------------------------------------------------- searches

// 0 exists, 1 x, 2 y.
void SetFound(RValue& result, int what, bool found, int32_t x, int32_t y) {
  // A miss answers 0 to the exists question and -1 for a coordinate, a value no cell position can
  // have.
  if (what == 0)
    SetReal(result, found ? 1 : 0);
  else
    SetReal(result, found ? (what == 1 ? x : y) : -1);
}
// Because ForRect goes column by column, the hit is the one with the lowest x, then the lowest y:
// matches at (1,0) and (0,3) report (0,3). The x and y functions search separately but in the same
// order, so on an unchanged grid they describe the same cell.
void RectSearch(RValue& result, RValue* args, int what) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  bool found = false;
  int32_t fx = -1, fy = -1;
  ForRect(g, args, 1, [&](int32_t x, int32_t y) {
    // Only a compare result of 0 is a match; returning true moves on to the next cell.
    if (DS_Compare(g->Cell(x, y), &args[5]) != 0) return true;
    found = true;
    fx = x;
    fy = y;
    return false;
  });
  SetFound(result, what, found, fx, fy);
}
// Same search order as RectSearch, over a disk, with the wanted value in args[4].
void DiskSearch(RValue& result, RValue* args, int what) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  bool found = false;
  int32_t fx = -1, fy = -1;
  ForDisk(g, args, 1, [&](int32_t x, int32_t y) {
    if (DS_Compare(g->Cell(x, y), &args[4]) != 0) return true;
    found = true;
    fx = x;
    fy = y;
    return false;
  });
  SetFound(result, what, found, fx, fy);
}
void F_DsGridValueExists(DS_ARGS) { RectSearch(result, args, 0); }
void F_DsGridValueX(DS_ARGS) { RectSearch(result, args, 1); }
void F_DsGridValueY(DS_ARGS) { RectSearch(result, args, 2); }
void F_DsGridValueDiskExists(DS_ARGS) { DiskSearch(result, args, 0); }
void F_DsGridValueDiskX(DS_ARGS) { DiskSearch(result, args, 1); }
void F_DsGridValueDiskY(DS_ARGS) { DiskSearch(result, args, 2); }

// ---------------------------------------------------------------- order

void F_DsGridSort(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  const int32_t column = ZRGetInt32(args, 1);
  const bool ascending = ZRGetBool(args, 2);
  if (g == nullptr || g->m_cells == nullptr || column < 0 || column >= g->m_width) return;
  const int32_t direction = ascending ? 1 : -1;
  // Row numbers are sorted instead of rows, so the cells stay in place while they are being
  // compared. A column of 30, 10, 20 sorted ascending gives rows = 1, 2, 0.
  std::vector<int32_t> rows(static_cast<size_t>(g->m_height));
  for (int32_t y = 0; y < g->m_height; ++y) rows[static_cast<size_t>(y)] = y;
  MergeSort(rows.data(), rows.size(), [&](int32_t a, int32_t b) {
    const int32_t c = DS_Compare(g->Cell(column, a), g->Cell(column, b));
    // Folds -2 into -1 before applying the direction, so the comparison passed to MergeSort yields
    // only a plain sign.
    return (c == -2 ? -1 : c) * direction;
  });
  // Relies on each row being one contiguous run of m_width cells.
  const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(g->m_width);
  std::vector<RValue> cells(static_cast<size_t>(g->CellCount()));
  for (int32_t y = 0; y < g->m_height; ++y)
    std::memcpy(static_cast<void*>(&cells[static_cast<size_t>(y) * g->m_width]), g->Cell(0, rows[static_cast<size_t>(y)]),
                rowBytes);
  // Writes the reordered rows back as raw bytes, without StoreCell. This keeps the values'
  // ownership intact because rows is a permutation: each old row is written back exactly once.
  std::memcpy(static_cast<void*>(g->m_cells), cells.data(), rowBytes * static_cast<size_t>(g->m_height));
}

void F_DsGridShuffle(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr || g->m_cells == nullptr) return;
  // Eight random swaps per cell, so a 10 by 10 grid does 800 rounds.
  const int64_t rounds = g->CellCount() * 8;
  for (int64_t r = 0; r < rounds; ++r) {
    const int32_t x1 = static_cast<int32_t>(Random_Int(g->m_width));
    const int32_t x2 = static_cast<int32_t>(Random_Int(g->m_width));
    const int32_t y1 = static_cast<int32_t>(Random_Int(g->m_height));
    const int32_t y2 = static_cast<int32_t>(Random_Int(g->m_height));
    // All four numbers are drawn even when the swap is skipped, so changing the draws or their
    // order changes the outcome for the same random sequence.
    if (x1 == x2 && y1 == y2) continue;
    RValue* a = g->Cell(x1, y1);
    RValue* b = g->Cell(x2, y2);
    // The two cells trade contents directly; both values stay in the grid, so nothing is stored
    // anew or released.
    const RValue t = *a;
    *a = *b;
    *b = t;
  }
}

void F_DsGridToMpGrid(DS_ARGS) {
  // Both indices are read as plain numbers and truncated, without the handle lookup GridIndex
  // does. Scripts pass the ds grid first, while MPGrid_FromDSGrid takes the mp grid first.
  const int32_t grid = Real_TruncInt32(ZRGetReal(args, 0));
  const int32_t mp = Real_TruncInt32(ZRGetReal(args, 1));
  // The callable is optional, and a null fn is passed on when it is left out.
  const RValue* fn = argc > 2 ? ZRGetCallable(args, 2, self, other) : nullptr;
  MPGrid_FromDSGrid(mp, grid, fn);
}

void F_DsGridWrite(DS_ARGS) {
  if (CDS_Grid* g = GridArg(args, 0)) SetString(result, g->WriteToString());
}
void F_DsGridRead(DS_ARGS) {
  CDS_Grid* g = GridArg(args, 0);
  // A string argument is read in place; other kinds go through ZRGetString.
  const char* text = RValue_Kind(args[1]) == VALUE_STRING ? RValue_StringText(&args[1]) : ZRGetString(args, 1);
  const bool legacy = argc > 2 && ZRGetInt32(args, 2) > 0;
  if (g) g->ReadFromString(text, legacy);
}

#undef DS_ARGS

}  // namespace

// Each row holds the script name, the function and its argument count; -1 is used for
// ds_grid_to_mp_grid, which accepts two or three. The functions index args without checking argc
// for required arguments, so a count must cover the highest index used. Adding a row also changes
// the total stated by kDsBuiltinCount.
const CoreLibEntry g_DsGridEntries[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_sort", F_DsGridSort, 3},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_to_mp_grid", F_DsGridToMpGrid, -1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
};
const size_t g_DsGridEntryCount = sizeof(g_DsGridEntries) / sizeof(g_DsGridEntries[0]);

// Change the switch through this function, not by assigning the flag: the extreme searches and
// Direct_ds_grid_get read the flag, while scripts use whichever functions were registered. The two
// names must match their rows in the table.
void DS_SetGridAccessChecks(bool on) {
  g_DsGridAccessChecks = on;
  Function_Replace("ds_grid_get", on ? F_DsGridGet : F_DsGridGetUnchecked);
  Function_Replace("ds_grid_set", on ? F_DsGridSet : F_DsGridSetUnchecked);
}

// Takes a bare index instead of a script handle. Unlike GridGet, a failed read sets result to
// undefined instead of leaving it alone.
void Direct_ds_grid_get(RValue* result, int32_t gridIndex, int32_t x, int32_t y) {
  CDS_Grid* g = g_DsGrids.Get(gridIndex);
  // With checks on, a missing grid raises an error; with checks off it falls through to the next
  // test and quietly yields undefined.
  if (g_DsGridAccessChecks && g == nullptr) {
    ZRErrorText("Data structure with index does not exist.");
    SetUndefined(*result);
    return;
  }
  if (g == nullptr || !g->Inside(x, y)) {
    if (g != nullptr && g_DsGridAccessChecks) LogRead(gridIndex, x, y, g);
    SetUndefined(*result);
    return;
  }
  SetCopy(*result, g->Cell(x, y));
}
