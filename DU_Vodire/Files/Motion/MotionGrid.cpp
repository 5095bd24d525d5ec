// Motion grids and the grid path search.
#include "DU_Vodire/Files/Motion/MotionGrid.h"

#include <algorithm>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// A grid's id is its index here. Destroyed grids leave a null slot, so the other ids stay valid
// and a later grid may get the old id.
std::vector<CGrid*> g_grids;

// The search queue, kept between searches. Every cell enters it at most once per
// search, so it is a plain array as long as the largest grid searched; after a
// search it also lists every cell that got a distance, which is all that needs
// clearing.
struct SearchQueue {
  std::vector<int32_t> items;
  size_t head = 0, tail = 0;
  void Reset(size_t cells) {
    if (items.size() < cells) items.resize(std::max<size_t>(cells, 4096));
    head = tail = 0;
  }
  // No bounds check: it relies on Reset having been given the cell count and on each cell being
  // pushed once.
  void Push(int32_t v) { items[tail++] = v; }
  int32_t Pop() { return items[head++]; }
  bool Empty() const { return head == tail; }
};
SearchQueue g_queue;

}  // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t c, int32_t r, int32_t w, int32_t h)
    : left(l), top(t), cellWidth(std::max(w, 1)), cellHeight(std::max(h, 1)), columns(std::max(c, 0)), rows(std::max(r, 0)) {
  // The counts are widened before multiplying, and every cell starts free (0).
  cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
  auto* g = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (g_grids[i] == nullptr) {
      g_grids[i] = g;
      return static_cast<int32_t>(i);
    }
  }
  g_grids.push_back(g);
  return static_cast<int32_t>(g_grids.size()) - 1;
}

CGrid* MPGrid_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_grids.size()) return nullptr;
  return g_grids[static_cast<size_t>(id)];
}

void MPGrid_Destroy(int32_t id) {
  if (CGrid* g = MPGrid_Get(id)) {
    delete g;
    g_grids[static_cast<size_t>(id)] = nullptr;
  }
}

int32_t MPGrid_CountLive(int32_t* maxIndex, int32_t* allocated) {
  int32_t live = 0, high = -1;
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (g_grids[i] == nullptr) continue;
    ++live;
    high = static_cast<int32_t>(i);
  }
  if (maxIndex != nullptr) *maxIndex = high;
  if (allocated != nullptr) *allocated = static_cast<int32_t>(g_grids.size());
  return live;
}

void MPGrid_FreeAll() {
  for (CGrid* g : g_grids) delete g;
  g_grids.clear();
}

void MPGrid_SetCell(int32_t id, int32_t c, int32_t r, int32_t value) {
  CGrid* g = MPGrid_Get(id);
  if (g != nullptr && g->Inside(c, r)) g->At(c, r) = value;
}

// A missing grid or a cell outside it reads as -1, the same as a forbidden cell.
int32_t MPGrid_GetCell(int32_t id, int32_t c, int32_t r) {
  CGrid* g = MPGrid_Get(id);
  return g != nullptr && g->Inside(c, r) ? g->At(c, r) : -1;
}

// The corners may come in either order and both end cells are included: with left 0 and cell width
// 16, x from 10 to 40 fills columns 0 to 2. Clamping is needed because At does not check its
// indices.
void MPGrid_SetRectangle(int32_t id, double x1, double y1, double x2, double y2, int32_t value) {
  CGrid* g = MPGrid_Get(id);
  if (g == nullptr || g->columns == 0 || g->rows == 0) return;
  int32_t c1 = g->Column(std::min(x1, x2)), c2 = g->Column(std::max(x1, x2));
  int32_t r1 = g->Row(std::min(y1, y2)), r2 = g->Row(std::max(y1, y2));
  c1 = std::max(c1, 0);
  r1 = std::max(r1, 0);
  c2 = std::min(c2, g->columns - 1);
  r2 = std::min(r2, g->rows - 1);
  for (int32_t c = c1; c <= c2; ++c)
    for (int32_t r = r1; r <= r2; ++r) g->At(c, r) = value;
}

void MPGrid_ClearAll(int32_t id) {
  if (CGrid* g = MPGrid_Get(id)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

void MPGrid_AddInstance(int32_t id, CInstance* i, bool precise) {
  CGrid* g = MPGrid_Get(id);
  if (g == nullptr || i == nullptr || g->columns == 0 || g->rows == 0) return;
  // Pulls the box in slightly so that an edge lying exactly on a cell border does not mark the
  // next cell. With left 0, cell width 16 and a right edge of 32, the last column is 1; in
  // compatibility mode it is 2.
  const float eps = g_CollisionCompatibility ? 0.0f : 0.0001f;
  Collision_ComputeBoundingBox(i, false);
  int32_t c1 = static_cast<int32_t>((i->m_bboxLeft + eps - static_cast<float>(g->left)) / static_cast<float>(g->cellWidth));
  int32_t c2 = static_cast<int32_t>((i->m_bboxRight - eps - static_cast<float>(g->left)) / static_cast<float>(g->cellWidth));
  int32_t r1 = static_cast<int32_t>((i->m_bboxTop + eps - static_cast<float>(g->top)) / static_cast<float>(g->cellHeight));
  int32_t r2 = static_cast<int32_t>((i->m_bboxBottom - eps - static_cast<float>(g->top)) / static_cast<float>(g->cellHeight));
  c1 = std::max(c1, 0);
  r1 = std::max(r1, 0);
  c2 = std::min(c2, g->columns - 1);
  r2 = std::min(r2, g->rows - 1);
  // The precise test (asked for, or a skeleton's own shape) marks only the cells the
  // instance really touches; otherwise every cell under the box is marked.
  const bool exact = precise || i->HasSkeletonMask();
  for (int32_t c = c1; c <= c2; ++c) {
    for (int32_t r = r1; r <= r2; ++r) {
      int32_t& cell = g->At(c, r);
      if (!exact) {
        cell = -1;
        continue;
      }
      // Marks are only added, never taken away, so a cell that is already forbidden needs no shape
      // test.
      if (cell == -1) continue;
      const float x = static_cast<float>(g->left + c * g->cellWidth);
      const float y = static_cast<float>(g->top + r * g->cellHeight);
      // The far edges are one less than the next cell's start: a 16 wide cell at 32 is tested from
      // 32 to 47.
      if (Collision_InstanceRectangle(i, x, y, x + static_cast<float>(g->cellWidth) - 1.0f,
                                      y + static_cast<float>(g->cellHeight) - 1.0f, true))
        cell = -1;
    }
  }
}

void MPGrid_Draw(int32_t id) {
  const CGrid* g = MPGrid_Get(id);
  if (g == nullptr) return;
  constexpr uint32_t kForbidden = 0x0000FF, kFree = 0x008000;  // red, green (red in the low byte)
  for (int32_t c = 0; c < g->columns; ++c) {
    for (int32_t r = 0; r < g->rows; ++r) {
      const float x = static_cast<float>(g->left + c * g->cellWidth);
      const float y = static_cast<float>(g->top + r * g->cellHeight);
      // Any negative value draws as forbidden and everything else as free.
      const uint32_t colour = g->cells[static_cast<size_t>(c) * g->rows + r] < 0 ? kForbidden : kFree;
      GR_Draw_RectangleColor(x, y, x + static_cast<float>(g->cellWidth), y + static_cast<float>(g->cellHeight), colour,
                             colour, colour, colour, false);
    }
  }
}

// Uses the grid's own cells as the distance map: the start gets 1, each step adds 1, and only
// cells holding 0 are entered. The route is then read back from the goal by falling distances. The
// path is changed only when the goal is reached, while the distances are wiped in either case.
bool MPGrid_FindPath(int32_t id, CPath* path, double xs, double ys, double xg, double yg, bool diagonal) {
  CGrid* g = MPGrid_Get(id);
  if (g == nullptr || path == nullptr) return false;
  const int32_t sc = g->Column(xs), sr = g->Row(ys), gc = g->Column(xg), gr = g->Row(yg);
  if (!g->Inside(sc, sr) || !g->Inside(gc, gr) || g->At(sc, sr) < 0 || g->At(gc, gr) < 0) return false;
  const int32_t R = g->rows, C = g->columns;
  int32_t* cell = g->cells.data();
  // Cells are stored column by column, so adding or subtracting R moves one column and 1 moves one
  // row. With R = 10, column 3 row 4 is 34, its west neighbour 24 and its south neighbour 35.
  const int32_t start = sc * R + sr, goal = gc * R + gr;
  g_queue.Reset(g->cells.size());
  // Starts at 1 because 0 means not visited yet.
  cell[start] = 1;
  g_queue.Push(start);
  bool found = false;
  while (!g_queue.Empty()) {
    const int32_t c = g_queue.Pop();
    if (c == goal) {
      found = true;
      break;
    }
    const int32_t cx = c / R, cy = c - cx * R, v = cell[c] + 1;
    // All four flags are taken before any neighbour is written. The diagonal tests below need to
    // know which sides were free, and the writes would hide that.
    const bool w = cx > 0 && cell[c - R] == 0;
    const bool e = cx < C - 1 && cell[c + R] == 0;
    const bool n = cy > 0 && cell[c - 1] == 0;
    const bool s = cy < R - 1 && cell[c + 1] == 0;
    // The distance is set on pushing, not on popping, so no other cell can queue this one again.
    if (w) cell[c - R] = v, g_queue.Push(c - R);
    if (e) cell[c + R] = v, g_queue.Push(c + R);
    if (n) cell[c - 1] = v, g_queue.Push(c - 1);
    if (s) cell[c + 1] = v, g_queue.Push(c + 1);
    if (diagonal) {
      // A diagonal step needs both cells beside it open, so the route does not cut the corner of a
      // forbidden cell. It costs the same single step as a straight one.
      if (s && w && cell[c - R + 1] == 0) cell[c - R + 1] = v, g_queue.Push(c - R + 1);
      if (n && w && cell[c - R - 1] == 0) cell[c - R - 1] = v, g_queue.Push(c - R - 1);
      if (s && e && cell[c + R + 1] == 0) cell[c + R + 1] = v, g_queue.Push(c + R + 1);
      if (n && e && cell[c + R - 1] == 0) cell[c + R - 1] = v, g_queue.Push(c + R - 1);
    }
  }
  if (found) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    std::vector<PathPoint> points;
    // Points are gathered from goal to start and reversed at the end. Both ends use the exact
    // positions given, not cell centres; when they share a cell, the path is just these two
    // points.
    points.push_back({static_cast<float>(xg), static_cast<float>(yg), 100});
    int32_t c = goal;
    while (c != start) {
      const int32_t cx = c / R, cy = c - cx * R, v = cell[c] - 1;
      // Outside the grid it gives -2, which matches neither a distance nor the forbidden mark.
      auto at = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < C && y < R ? cell[x * R + y] : -2; };
      int32_t nx = -1, ny = -1;
      const int32_t ox[4] = {-1, 1, 0, 0}, oy[4] = {0, 0, -1, 1};
      // Straight neighbours are tried first, so a diagonal is taken only when none of them is one
      // step nearer the start.
      for (int k = 0; k < 4 && nx < 0; ++k)
        if (at(cx + ox[k], cy + oy[k]) == v) nx = cx + ox[k], ny = cy + oy[k];
      if (nx < 0 && diagonal) {
        const int32_t dx[4] = {-1, 1, -1, 1}, dy[4] = {1, 1, -1, -1};  // south-west, south-east, north-west, north-east
        for (int k = 0; k < 4 && nx < 0; ++k)
          if (at(cx + dx[k], cy + dy[k]) == v && at(cx + dx[k], cy) != -1 && at(cx, cy + dy[k]) != -1)
            nx = cx + dx[k], ny = cy + dy[k];
      }
      if (nx < 0) break;  // cannot happen on a finished search
      c = nx * R + ny;
      // The start cell adds no centre, since the exact start position follows the loop. With left
      // 0 and cell width 32, column 2 gives x = 64 + 16 = 80.
      if (c != start)
        points.push_back({static_cast<float>(g->left + nx * static_cast<double>(g->cellWidth) + 0.5 * g->cellWidth),
                          static_cast<float>(g->top + ny * static_cast<double>(g->cellHeight) + 0.5 * g->cellHeight), 100});
    }
    points.push_back({static_cast<float>(xs), static_cast<float>(ys), 100});
    std::reverse(points.begin(), points.end());
    path->Load(0, false, path->GetPrecision(), std::move(points));
  }
  // Runs after a failed search too: leftover distances are not 0 and would block the next search.
  // Forbidden cells were never queued, so they keep their mark.
  for (size_t i = 0; i < g_queue.tail; ++i) cell[g_queue.items[i]] = 0;
  return found;
}
