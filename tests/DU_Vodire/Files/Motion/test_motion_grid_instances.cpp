// Motion grids and instances: the cells an instance forbids with and without the
// precise test, and the cells drawn through the renderer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"

using namespace collisiontest;

namespace {

struct Deleter {
  void operator()(CInstance* i) const {
    i->Detach();
    delete i;
  }
};

class MotionGridInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    table = std::make_unique<SpriteTable>();
  }
  void TearDown() override {
    MPGrid_FreeAll();
    table.reset();
  }
  std::unique_ptr<CInstance, Deleter> Make(int32_t sprite, float x, float y) {
    std::unique_ptr<CInstance, Deleter> i(new CInstance(x, y, 100000, -1, false));
    i->m_spriteIndex = sprite;
    return i;
  }
  // The grid's cells as rows of text: '#' forbidden, '.' free.
  static std::string Cells(int32_t id) {
    const CGrid* g = MPGrid_Get(id);
    std::string s;
    for (int32_t r = 0; r < g->rows; ++r) {
      for (int32_t c = 0; c < g->columns; ++c) s += g->cells[static_cast<size_t>(c) * g->rows + r] < 0 ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  std::unique_ptr<SpriteTable> table;
};

TEST_F(MotionGridInstances, ThePreciseTestLeavesTheCellsTheShapeDoesNotTouch) {
  // A 16 x 16 diamond centred at (16, 16) over 4 x 4 cells: its box covers columns
  // and rows 2 to 5; its corners lie outside the diamond.
  auto diamond = Make(kSprDiamond, 16, 16);
  struct Case {
    bool precise;
    const char* cells;
  } cases[] = {
      {false,
       "........\n........\n..####..\n..####..\n..####..\n..####..\n........\n........\n"},
      {true,
       "........\n........\n...##...\n..####..\n..####..\n...##...\n........\n........\n"},
  };
  for (const Case& c : cases) {
    const int32_t grid = MPGrid_Create(0, 0, 8, 8, 4, 4);
    MPGrid_AddInstance(grid, diamond.get(), c.precise);
    EXPECT_EQ(Cells(grid), c.cells) << c.precise;
  }
}

TEST_F(MotionGridInstances, BoxesAreCutToTheGridAndRectangleMasksFillTheirBox) {
  const int32_t grid = MPGrid_Create(8, 8, 4, 3, 8, 8);
  // A 32 x 32 rectangle at (20, 4) reaches past the right and top edges.
  auto box = Make(kSprRect32, 20, 4);
  MPGrid_AddInstance(grid, box.get(), true);
  EXPECT_EQ(Cells(grid), ".###\n.###\n.###\n");
  // A box that ends exactly on a cell edge does not reach into the next cell.
  const int32_t edge = MPGrid_Create(0, 0, 4, 1, 16, 16);
  auto exact = Make(kSprRect16, 8, 8);  // box 0..15
  MPGrid_AddInstance(edge, exact.get(), false);
  EXPECT_EQ(Cells(edge), "#...\n");
  MPGrid_AddInstance(12345, exact.get(), true);  // no such grid: nothing happens
}

class MotionGridDraw : public rtest::RendererTest {};

TEST_F(MotionGridDraw, ForbiddenCellsAreRedAndFreeCellsGreen) {
  const int32_t grid = MPGrid_Create(8, 8, 3, 2, 16, 16);
  MPGrid_SetCell(grid, 1, 0, -1);
  MPGrid_SetCell(grid, 2, 1, -1);
  GR_Draw_Clear(rtest::RGBA(0, 0, 0));
  MPGrid_Draw(grid);
  MPGrid_Draw(999);  // no such grid: nothing drawn
  const auto p = Pixels();
  const uint32_t red = rtest::RGBA(255, 0, 0), green = rtest::RGBA(0, 128, 0), black = rtest::RGBA(0, 0, 0);
  struct Probe {
    uint32_t x, y, colour;
  } probes[] = {
      {4, 4, black},    {12, 12, green}, {28, 12, red},   {44, 12, green},
      {12, 28, green},  {28, 28, green}, {44, 28, red},   {60, 30, black},
  };
  for (const Probe& q : probes) EXPECT_EQ(At(p, q.x, q.y), q.colour) << q.x << "," << q.y;
  MPGrid_FreeAll();
}

}  // namespace
