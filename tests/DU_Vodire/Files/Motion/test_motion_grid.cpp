// Motion grids: cells and rectangles, the breadth-first path with and without
// diagonals, corners, forbidden ends, a cell size of 0, and the linear planner.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"
#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Path/Path.h"

namespace {

// Builds small grids, marks cells as forbidden (-1) or free (0), and compares the points a search
// writes into a path with the route expected. Grids and paths live in global tables and are
// reached by index, so each test starts with one new path and TearDown frees both tables. m_path
// points into the path table and must not be used after Path_FreeAll. Points copies the path out
// as coordinate pairs for whole-route comparisons.
class MotionGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    Path_FreeAll();
    m_path = Path_Find(Path_Add());
  }
  void TearDown() override {
    MPGrid_FreeAll();
    Path_FreeAll();
  }
  std::vector<std::pair<float, float>> Points() const {
    std::vector<std::pair<float, float>> out;
    for (int32_t i = 0; i < m_path->GetNumber(); ++i) out.emplace_back(m_path->GetPoint(i).x, m_path->GetPoint(i).y);
    return out;
  }
  CPath* m_path = nullptr;
};

using P = std::vector<std::pair<float, float>>;

TEST_F(MotionGrid, CellsAndRectangles) {
  const int32_t g = MPGrid_Create(10, 20, 4, 3, 10, 10);
  EXPECT_EQ(MPGrid_GetCell(g, 0, 0), 0);
  MPGrid_SetCell(g, 3, 2, -1);
  EXPECT_EQ(MPGrid_GetCell(g, 3, 2), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 4, 0), -1);  // outside
  EXPECT_EQ(MPGrid_GetCell(99, 0, 0), -1);
  // Positions are relative to the grid's origin (10, 20) and divided by the cell size: x 25 gives
  // 15 / 10 = column 1, y 25 gives 5 / 10 = row 0. The cells set are therefore columns 0 and 1 of
  // row 0.
  MPGrid_SetRectangle(g, 25, 25, 0, 0, -1);  // corners swapped, low ends raised to 0
  EXPECT_EQ(MPGrid_GetCell(g, 0, 0), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 1, 0), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 2, 0), 0);
  MPGrid_ClearAll(g);
  EXPECT_EQ(MPGrid_GetCell(g, 3, 2), 0);
  MPGrid_Destroy(g);
  EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 1, 1), g);  // the empty slot is reused
}

TEST_F(MotionGrid, PathsWithAndWithoutDiagonals) {
  const int32_t g = MPGrid_Create(0, 0, 3, 3, 10, 10);
  ASSERT_TRUE(MPGrid_FindPath(g, m_path, 5, 5, 25, 25, false));
  // Points between the ends are cell centres, while start and goal are the exact positions passed
  // in. Several routes are equally short; the expected one goes down first, so this check also
  // fixes the order in which neighbours are tried.
  EXPECT_EQ(Points(), (P{{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}}));
  ASSERT_TRUE(MPGrid_FindPath(g, m_path, 5, 5, 25, 25, true));
  EXPECT_EQ(Points(), (P{{5, 5}, {15, 15}, {25, 25}}));
  ASSERT_TRUE(MPGrid_FindPath(g, m_path, 3, 4, 6, 7, false));  // the same cell: start and goal
  EXPECT_EQ(Points(), (P{{3, 4}, {6, 7}}));
  // Every search leaves the cells as they were.
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(MPGrid_GetCell(g, c, r), 0);
}

TEST_F(MotionGrid, CornersWallsAndForbiddenEnds) {
  const int32_t g = MPGrid_Create(0, 0, 3, 3, 10, 10);
  MPGrid_SetCell(g, 1, 0, -1);  // beside the diagonal from (0,0) to (1,1)
  ASSERT_TRUE(MPGrid_FindPath(g, m_path, 5, 5, 15, 15, true));
  EXPECT_EQ(Points(), (P{{5, 5}, {5, 15}, {15, 15}}));  // no corner cutting
  // The extra point makes the path differ from a search result, so a failed search that cleared or
  // rewrote it would show in the count.
  m_path->AddPoint(1, 1, 100);
  const int32_t before = m_path->GetNumber();
  MPGrid_SetCell(g, 0, 0, -1);
  EXPECT_FALSE(MPGrid_FindPath(g, m_path, 5, 5, 25, 25, true));
  EXPECT_EQ(m_path->GetNumber(), before);  // untouched
  MPGrid_ClearAll(g);
  // x 10 to 19 is column 1 and y 0 to 29 is rows 0 to 2, so the wall leaves no gap.
  MPGrid_SetRectangle(g, 10, 0, 19, 29, -1);  // a wall down the middle column
  EXPECT_FALSE(MPGrid_FindPath(g, m_path, 5, 5, 25, 5, true));
  EXPECT_FALSE(MPGrid_FindPath(g, m_path, -50, 5, 25, 5, true));  // outside
}

TEST_F(MotionGrid, CellSizeZeroIsRaisedToOne) {
  const int32_t g = MPGrid_Create(0, 0, 4, 4, 0, -3);
  ASSERT_NE(MPGrid_Get(g), nullptr);
  EXPECT_EQ(MPGrid_Get(g)->cellWidth, 1);
  EXPECT_EQ(MPGrid_Get(g)->cellHeight, 1);
  // With cells one unit wide, x 100 would be column 100; it is cut to the last column, 3.
  MPGrid_SetRectangle(g, 0, 0, 100, 0, -1);
  EXPECT_EQ(MPGrid_GetCell(g, 3, 0), -1);
  EXPECT_TRUE(MPGrid_FindPath(g, m_path, 0, 1, 3, 3, false));
}

TEST_F(MotionGrid, LargeSearchGrowsTheQueue) {
  const int32_t g = MPGrid_Create(0, 0, 300, 300, 1, 1);
  EXPECT_TRUE(MPGrid_FindPath(g, m_path, 0, 0, 299, 299, true));
  EXPECT_EQ(m_path->GetNumber(), 300);  // start, the 298 cells between on the diagonal, goal
}

TEST(MotionPlanning, PointDirection) {
  // y grows downwards while angles run counterclockwise, so a target below is at 270 and one above
  // at 90. Two equal points give 0.
  EXPECT_EQ(MP_PointDirection(0, 0, 0, 5), 270);
  EXPECT_EQ(MP_PointDirection(0, 0, 0, -5), 90);
  EXPECT_EQ(MP_PointDirection(0, 0, 0, 0), 0);
  EXPECT_NEAR(MP_PointDirection(0, 0, 1, -1), 45, 1e-9);
  EXPECT_NEAR(MP_PointDirection(0, 0, -1, 0), 180, 1e-9);
}

}  // namespace

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"

namespace {

TEST(MotionGridDs, ToAndFromDataStructureGrids) {
  const int32_t g = MPGrid_Create(0, 0, 3, 2, 8, 8);
  MPGrid_SetCell(g, 2, 1, -1);
  const int32_t d = DS_CreateGridIndex(3, 2);
  MPGrid_ToDSGrid(g, d);
  CDS_Grid* ds = g_DsGrids.Get(d);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(RValue_ToReal(ds->Cell(2, 1)), -1);
  EXPECT_EQ(RValue_ToReal(ds->Cell(0, 0)), 0);
  RValue v;
  RValue_FromReal(&v, 5);
  // The stored 5 comes back as -1: the motion grid gets its own mark for a forbidden cell, not the
  // number in the data structure grid.
  ds->Store(0, 1, &v);
  MPGrid_FromDSGrid(g, d, nullptr);
  EXPECT_EQ(MPGrid_GetCell(g, 0, 1), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 1, 1), 0);
  // This test has no fixture, so it empties both global tables itself.
  MPGrid_FreeAll();
  DS_FreeAll();
}

}  // namespace
