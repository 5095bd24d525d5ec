// Motion grids: rectangles of cells marked free (0) or forbidden (-1), searched
// breadth-first for a shortest cell path that is written into a path. Cell sizes
// below 1 are raised to 1 when a grid is made (the cell arithmetic divides by them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPath;
struct CInstance;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid() = default;

  int32_t left, top, cellWidth, cellHeight, columns, rows;
  std::vector<int32_t> cells;  // index = column * rows + row

  bool Inside(int32_t c, int32_t r) const { return c >= 0 && r >= 0 && c < columns && r < rows; }
  int32_t& At(int32_t c, int32_t r) { return cells[static_cast<size_t>(c) * rows + r]; }
  int32_t Column(double x) const { return static_cast<int32_t>((static_cast<int64_t>(x) - left) / cellWidth); }
  int32_t Row(double y) const { return static_cast<int32_t>((static_cast<int64_t>(y) - top) / cellHeight); }
};

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
void MPGrid_FreeAll();
// Live grids; writes the largest id in use (-1 when none) and the table's slot count.
int32_t MPGrid_CountLive(int32_t* maxIndex, int32_t* allocated);
CGrid* MPGrid_Get(int32_t id);
void MPGrid_SetCell(int32_t id, int32_t column, int32_t row, int32_t value);
int32_t MPGrid_GetCell(int32_t id, int32_t column, int32_t row);
void MPGrid_SetRectangle(int32_t id, double x1, double y1, double x2, double y2, int32_t value);
void MPGrid_ClearAll(int32_t id);
// Forbids the cells under the instance's bounding box; with `precise` (or for a
// skeleton's own shape) only those whose rectangle the instance's mask touches.
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
// Every cell as a filled rectangle through the renderer: red forbidden, green free
// (at the current draw alpha).
void MPGrid_Draw(int32_t id);
// Breadth-first search from the start cell to the goal cell; on success the path
// runs start, cell centres, goal.
bool MPGrid_FindPath(int32_t id, CPath* path, double xStart, double yStart, double xGoal, double yGoal, bool diagonal);
