// Grids (cells, regions, disks, grid-to-grid copies, statistics, searches,
// sorting, the access-check switch), the hexadecimal text forms of every kind
// with the older layouts and refused texts, and the protected map files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/test_ds_util.h"
#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Support/DS_Secure.h"
#include "DU_Vodire/Files/Support/DS_Stream.h"

namespace {

using namespace dstest;

using DsGrids = DsTest;
using DsText = DsTest;

// ---------------------------------------------------------------- grids

Val Grid(DsTest* t, int w, int h) { return t->Ds("ds_grid_create", {N(w), N(h)}); }

// A zero side is legal and the other side keeps its size, while a negative side raises an error.
// The refused grid takes no index: g is 0 and h is 1, which is why the console lines say "Grid 1".
TEST_F(DsGrids, CreateSizesAndOutOfRangeCells) {
  Val g = Grid(this, 0, 5);
  EXPECT_EQ(Ds("ds_grid_width", {g}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_grid_height", {g}).Real(), 5.0);
  EXPECT_EQ(Err([&] { Grid(this, -1, 2); }), "ds_grid_create :: invalid ds_grid size (-1, 2)");
  Val h = Grid(this, 3, 2);
  EXPECT_EQ(Ds("ds_grid_get", {h, N(2), N(1)}).Kind(), VALUE_REAL);
  EXPECT_EQ(Ds("ds_grid_get", {h, N(3), N(0)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Console(), "Grid 1, index out of bounds reading [3,0] - size is [3,2]\n");
  ClearConsole();
  Ds("ds_grid_set", {h, N(-1), N(0), N(5)});
  EXPECT_EQ(Console(), "Grid 1, index out of bounds writing [-1,0] - size is [3,2]\n");
  ClearConsole();
  Ds("ds_grid_set", {h, N(1), N(1), S("x")});
  // The post form returns the old cell ("x") and leaves 4 behind; the pre form on the next line
  // returns the value just stored, 6.
  EXPECT_EQ(Ds("ds_grid_set_post", {h, N(1), N(1), N(4)}).Text(), "x");
  EXPECT_EQ(Ds("ds_grid_set_pre", {h, N(1), N(1), N(6)}).Real(), 6.0);
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Kind(), VALUE_UNDEFINED);  // a grid without cells
}

// The access-check switch governs only the reporting. With it off, bad cells and bad grid indices
// give undefined in silence; with it on, they are reported.
TEST_F(DsGrids, ReleaseModeSkipsTheConsoleLinesButStaysInside) {
  Val g = Grid(this, 2, 2);
  DS_SetGridAccessChecks(false);
  EXPECT_EQ(Ds("ds_grid_get", {g, N(5), N(5)}).Kind(), VALUE_UNDEFINED);
  Ds("ds_grid_set", {g, N(-3), N(9), N(1)});
  // No grid has index 40, so this covers a missing grid rather than a missing cell.
  EXPECT_EQ(Ds("ds_grid_get", {N(40), N(0), N(0)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Console(), "");
  Val r;
  Direct_ds_grid_get(&r.v, 40, 0, 0);
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  // With checks on, the direct read tells two failures apart: a missing grid raises an error,
  // while a cell outside an existing grid returns undefined and leaves a console line.
  DS_SetGridAccessChecks(true);
  EXPECT_EQ(Err([&] {
              Val x;
              Direct_ds_grid_get(&x.v, 40, 0, 0);
            }),
            "Data structure with index does not exist.");
  Direct_ds_grid_get(&r.v, IndexOf(g), 1, 1);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  Direct_ds_grid_get(&r.v, IndexOf(g), 2, 0);
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  EXPECT_NE(Console().find("reading [2,0]"), std::string::npos);
}

// Each case stores a cell, applies one operation and compares both text and kind. Adding joins two
// texts but lets the new value replace the cell when a text meets a number; multiplying leaves the
// cell alone as soon as either side is text. Bool plus int32 ends as a real: true + 2 gives 3.
TEST_F(DsGrids, CellOperations) {
  struct Case {
    Val cell;
    Val value;
    const char* op;
    Val expected;
  };
  const std::vector<Case> cases = {
      {S("ab"), S("cd"), "ds_grid_add", S("abcd")},
      {S("ab"), N(1), "ds_grid_add", N(1)},
      {N(2), N(3), "ds_grid_add", N(5)},
      {B(true), I32(2), "ds_grid_add", N(3)},
      {S("ab"), N(3), "ds_grid_multiply", S("ab")},
      {N(2), S("x"), "ds_grid_multiply", N(2)},
      {N(2), N(3), "ds_grid_multiply", N(6)},
  };
  Val g = Grid(this, 1, 1);
  for (const Case& c : cases) {
    Ds("ds_grid_set", {g, N(0), N(0), c.cell});
    Ds(c.op, {g, N(0), N(0), c.value});
    Val got = Ds("ds_grid_get", {g, N(0), N(0)});
    EXPECT_EQ(TextOf(&got.v), TextOf(&c.expected.v)) << c.op << " " << TextOf(&c.cell.v);
    EXPECT_EQ(got.Kind(), c.expected.Kind());
  }
  // Joined text is cut at 1023 characters: 1000 + 100 would be 1100.
  Ds("ds_grid_set", {g, N(0), N(0), S(std::string(1000, 'a'))});
  Ds("ds_grid_add", {g, N(0), N(0), S(std::string(100, 'b'))});
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Text().size(), 1023u);
}

TEST_F(DsGrids, RegionsAndDisks) {
  Val g = Grid(this, 5, 5);
  // A cell belongs to the disk when its squared distance is at most the squared radius. Around
  // (2,2) with radius 1 the four direct neighbours are at 1 and count; a diagonal such as (1,1) is
  // at 2 and stays 0.
  Ds("ds_grid_add_disk", {g, N(2), N(2), N(1), N(1)});
  std::set<std::pair<int, int>> changed;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      if (Ds("ds_grid_get", {g, N(x), N(y)}).Real() != 0) changed.insert({x, y});
  EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}));
  // Corners (9,9) and (3,3) are put in order and cut to the 5 by 5 grid, leaving (3,3) to (4,4).
  // Cell (2,4) lies just outside and proves that clipping did not widen the region.
  Ds("ds_grid_set_region", {g, N(9), N(9), N(3), N(3), N(7)});  // corners in any order, clipped
  EXPECT_EQ(Ds("ds_grid_get", {g, N(4), N(4)}).Real(), 7.0);
  EXPECT_EQ(Ds("ds_grid_get", {g, N(2), N(4)}).Real(), 0.0);
  // All four cells of the region go from 7 to 14; the disk search further down relies on that
  // value.
  Ds("ds_grid_multiply_region", {g, N(3), N(3), N(4), N(4), N(2)});
  EXPECT_EQ(Ds("ds_grid_get", {g, N(3), N(3)}).Real(), 14.0);
  Ds("ds_grid_set_disk", {g, N(0), N(0), N(0), S("c")});  // radius 0 on a cell holds it
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Text(), "c");
  EXPECT_EQ(Ds("ds_grid_value_disk_exists", {g, N(0), N(0), N(1), S("c")}).Real(), 1.0);
  // Radius 1.5 around (3,3) also reaches column 2, but no cell there holds 14, so the first match
  // has x = 3.
  EXPECT_EQ(Ds("ds_grid_value_disk_x", {g, N(3), N(3), N(1.5), N(14)}).Real(), 3.0);
  // 1e12 does not fit a 32-bit cell number. Nothing is asserted afterwards; the call only has to
  // return.
  Ds("ds_grid_set_disk", {g, N(1e12), N(-1e12), N(3), N(1)});  // far outside: nothing
}

// Source and target overlap here. Cells 0 to 2 hold 1, 2, 3 and move one to the right; a plain
// left-to-right copy would read cells it had already overwritten and give 1, 1, 1, 1 instead of 1,
// 1, 2, 3.
TEST_F(DsGrids, GridRegionsCopyWithinOneGridIntact) {
  Val g = Grid(this, 4, 1);
  for (int x = 0; x < 3; ++x) Ds("ds_grid_set", {g, N(x), N(0), N(x + 1)});
  Ds("ds_grid_set_grid_region", {g, g, N(0), N(0), N(2), N(0), N(1), N(0)});
  std::vector<double> cells;
  for (int x = 0; x < 4; ++x) cells.push_back(Ds("ds_grid_get", {g, N(x), N(0)}).Real());
  EXPECT_EQ(cells, (std::vector<double>{1, 1, 2, 3}));
  // Shifted left and up past the origin: only the part that lands inside.
  Val src = Grid(this, 3, 3);
  Ds("ds_grid_set_region", {src, N(0), N(0), N(2), N(2), N(5)});
  Val dst = Grid(this, 2, 2);
  // With an offset of -1, source column 0 and row 0 land outside and are dropped. Source cells 1
  // and 2 land on 0 and 1, so four cells receive 5 and the sum is 20.
  Ds("ds_grid_add_grid_region", {dst, src, N(0), N(0), N(2), N(2), N(-1), N(-1)});
  EXPECT_EQ(Ds("ds_grid_get_sum", {dst, N(0), N(0), N(1), N(1)}).Real(), 20.0);
  // One source cell, (0,0), is aimed at (1,1) of the target: 5 * 5 = 25.
  Ds("ds_grid_multiply_grid_region", {dst, src, N(0), N(0), N(0), N(0), N(1), N(1)});
  EXPECT_EQ(Ds("ds_grid_get", {dst, N(1), N(1)}).Real(), 25.0);
}

// How text cells count depends on the call. The mean leaves out "text" from both the sum and the
// divisor, (1 + 2) / 2 = 1.5, and the disk forms skip it too, but the region sum raises an error
// for text that is not a number.
TEST_F(DsGrids, StatisticsAndSearches) {
  Val g = Grid(this, 3, 1);
  Ds("ds_grid_set", {g, N(0), N(0), N(1)});
  Ds("ds_grid_set", {g, N(1), N(0), N(2)});
  Ds("ds_grid_set", {g, N(2), N(0), S("text")});
  EXPECT_EQ(Ds("ds_grid_get_mean", {g, N(0), N(0), N(2), N(0)}).Real(), 1.5);
  EXPECT_EQ(Ds("ds_grid_get_disk_sum", {g, N(1), N(0), N(1)}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_grid_get_disk_mean", {g, N(1), N(0), N(1)}).Real(), 1.5);
  EXPECT_NE(Err([&] { Ds("ds_grid_get_sum", {g, N(0), N(0), N(2), N(0)}); }).find("ds_grid_get_sum argument"),
            std::string::npos);
  Ds("ds_grid_set", {g, N(2), N(0), S("4")});
  EXPECT_EQ(Ds("ds_grid_get_sum", {g, N(0), N(0), N(2), N(0)}).Real(), 7.0);  // numeric text counts
  // A value that is not found gives -1, which cannot be mistaken for a cell position.
  EXPECT_EQ(Ds("ds_grid_value_x", {g, N(0), N(0), N(2), N(0), N(9)}).Real(), -1.0);
  EXPECT_EQ(Ds("ds_grid_value_y", {g, N(0), N(0), N(2), N(0), N(2)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_grid_value_exists", {g, N(0), N(0), N(2), N(0), S("4")}).Real(), 1.0);
  // With no cells to look at, the maximum has no value to return and is undefined, while the mean
  // is 0 rather than a division by zero.
  Val empty = Grid(this, 0, 0);
  EXPECT_EQ(Ds("ds_grid_get_max", {empty, N(0), N(0), N(5), N(5)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_grid_get_mean", {empty, N(0), N(0), N(5), N(5)}).Real(), 0.0);
}

// The cells hold the same number in two kinds, so the returned kind reveals which one was picked.
// Int32 for both maximum and minimum means a later equal cell does not replace the first. Two
// numeric kinds together do not count as a mix.
TEST_F(DsGrids, ExtremesKeepTheFirstAndWarnAboutMixedCells) {
  Val g = Grid(this, 2, 1);
  Ds("ds_grid_set", {g, N(0), N(0), I32(3)});
  Ds("ds_grid_set", {g, N(1), N(0), N(3)});
  EXPECT_EQ(Ds("ds_grid_get_max", {g, N(0), N(0), N(1), N(0)}).Kind(), VALUE_INT32);
  EXPECT_EQ(Ds("ds_grid_get_min", {g, N(0), N(0), N(1), N(0)}).Kind(), VALUE_INT32);
  EXPECT_EQ(Console(), "");
  // A text beside a number makes the mix. The warning names the built-in that was called, so the
  // region and disk forms are checked apart.
  Ds("ds_grid_set", {g, N(1), N(0), S("a")});
  Ds("ds_grid_get_max", {g, N(0), N(0), N(1), N(0)});
  EXPECT_EQ(Console(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  ClearConsole();
  Ds("ds_grid_get_disk_min", {g, N(0), N(0), N(2)});
  EXPECT_EQ(Console(),
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
  ClearConsole();
  // The switch that silences the bounds messages also silences this warning.
  DS_SetGridAccessChecks(false);
  Ds("ds_grid_get_max", {g, N(0), N(0), N(1), N(0)});
  EXPECT_EQ(Console(), "");
}

// Column 0 carries the sort keys 3, 1, 2 and column 1 the original row number as text, so a check
// on column 1 shows whether a row moved as one piece.
TEST_F(DsGrids, SortShuffleResizeAndCopy) {
  Val g = Grid(this, 2, 3);
  const double keys[3] = {3, 1, 2};
  for (int y = 0; y < 3; ++y) {
    Ds("ds_grid_set", {g, N(0), N(y), N(keys[y])});
    Ds("ds_grid_set", {g, N(1), N(y), S(std::to_string(y))});
  }
  Ds("ds_grid_sort", {g, N(5), B(true)});  // beyond the width: nothing
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Real(), 3.0);
  Ds("ds_grid_sort", {g, N(0), B(true)});
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_grid_get", {g, N(1), N(0)}).Text(), "1");  // whole rows move
  // Descending puts key 3 first, and that row was labelled "0".
  Ds("ds_grid_sort", {g, N(0), B(false)});
  EXPECT_EQ(Ds("ds_grid_get", {g, N(1), N(0)}).Text(), "0");
  Ds("ds_grid_shuffle", {g});
  // The order after a shuffle is random, so only the total is checked. Radius 5 around (0,1)
  // covers all six cells wherever the values went: 3 + 1 + 2 = 6. The labels in the grid are text
  // and are left out even though they are digits; counting them would give 9.
  double sum = Ds("ds_grid_get_disk_sum", {g, N(0), N(1), N(5)}).Real();
  EXPECT_EQ(sum, 6.0);

  Val r = Grid(this, 3, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) Ds("ds_grid_set", {r, N(x), N(y), N(10 * x + y + 1)});
  // The width shrinks while the height grows. Values must stay at their coordinates through that
  // change, and the new row 3 reads 0.
  Ds("ds_grid_resize", {r, N(2), N(4)});
  EXPECT_EQ(Ds("ds_grid_width", {r}).Real(), 2.0);
  EXPECT_EQ(Ds("ds_grid_get", {r, N(1), N(2)}).Real(), 13.0);
  EXPECT_EQ(Ds("ds_grid_get", {r, N(1), N(3)}).Real(), 0.0);
  Ds("ds_grid_copy", {r, r});  // onto itself: unchanged
  EXPECT_EQ(Ds("ds_grid_get", {r, N(1), N(2)}).Real(), 13.0);
  // The target takes over the size of the source, going from 2 by 3 to 2 by 4, along with its
  // cells.
  Ds("ds_grid_copy", {g, r});
  EXPECT_EQ(Ds("ds_grid_height", {g}).Real(), 4.0);
  EXPECT_EQ(Ds("ds_grid_get", {g, N(0), N(0)}).Real(), 1.0);
  Ds("ds_grid_clear", {g, S("z")});
  EXPECT_EQ(Ds("ds_grid_get", {g, N(1), N(3)}).Text(), "z");
}

// The data-structure grid (first argument, truncated) fills the motion grid
// (second): a cell that is not 0 is forbidden (-1).
TEST_F(DsGrids, ToMotionGridForbidsTheCellsThatAreSet) {
  Val ds = Ds("ds_grid_create", {N(3), N(1)});
  Ds("ds_grid_set", {ds, N(1), N(0), N(5)});
  const int32_t mp = MPGrid_Create(0, 0, 3, 1, 16, 16);
  // This cell starts out forbidden, but its counterpart in the data-structure grid is 0. Its
  // return to 0 below shows that the call writes free cells as well as forbidden ones.
  MPGrid_SetCell(mp, 2, 0, -1);
  // The grid is named by a plain real instead of a handle, with a fraction that has to be dropped.
  Ds("ds_grid_to_mp_grid", {N(IndexOf(ds) + 0.7), N(mp)});
  EXPECT_EQ(MPGrid_GetCell(mp, 0, 0), 0);
  EXPECT_EQ(MPGrid_GetCell(mp, 1, 0), -1);
  EXPECT_EQ(MPGrid_GetCell(mp, 2, 0), 0);
  MPGrid_Destroy(mp);
}

// ---------------------------------------------------------------- text forms

TEST_F(DsText, KnownTexts) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, N(1)});
  // Numbers are stored low byte first. 2F010000 is the layout number 303, 01000000 the count 1,
  // 00000000 the kind real, and 000000000000F03F the double 1.0. The empty stack below is just its
  // layout number 103 (67000000) and a count of 0.
  EXPECT_EQ(Ds("ds_list_write", {list}).Text(), "2F0100000100000000000000000000000000F03F");
  Val stack = Ds("ds_stack_create", {});
  EXPECT_EQ(Ds("ds_stack_write", {stack}).Text(), "6700000000000000");
  // Lower case is read too.
  Ds("ds_list_read", {list, S("2f0100000100000000000000000000000000f03f")});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(0)}).Real(), 1.0);
}

// Writes a structure, reads the text into a fresh one, writes again: the texts agree.
TEST_F(DsText, EveryKindRoundTrips) {
  Val arr = A({N(1), S("in"), A({N(2)})});
  // One value of each kind the text form can carry, including undefined, a nested array, a handle
  // and a null pointer. A kind newly supported by the writer belongs in this table.
  const std::vector<Val> values = {N(1.5), S("text"), U(), I64(-5), I32(7), B(true), arr,
                                   H(REFTYPE_DS_GRID, 2), K(codetest::Ptr(nullptr))};
  // The built-in names of one structure and a function that fills it, so that one loop can test
  // them all.
  struct Kind {
    const char* create;
    const char* write;
    const char* read;
    std::function<void(DsTest*, Val&)> fill;
  };
  const std::vector<Kind> kinds = {
      {"ds_stack_create", "ds_stack_write", "ds_stack_read",
       [&](DsTest* t, Val& h) { for (const Val& v : values) t->Ds("ds_stack_push", {h, v}); }},
      {"ds_queue_create", "ds_queue_write", "ds_queue_read",
       [&](DsTest* t, Val& h) {
         for (const Val& v : values) t->Ds("ds_queue_enqueue", {h, v});
         // Removing two entries moves the head away from 0, so the round trip also has to carry
         // the queue's positions.
         t->Ds("ds_queue_dequeue", {h});
         t->Ds("ds_queue_dequeue", {h});
       }},
      {"ds_list_create", "ds_list_write", "ds_list_read",
       [&](DsTest* t, Val& h) { for (const Val& v : values) t->Ds("ds_list_add", {h, v}); }},
      {"ds_map_create", "ds_map_write", "ds_map_read",
       [&](DsTest* t, Val& h) {
         int i = 0;
         for (const Val& v : values) t->Ds("ds_map_add", {h, N(i++), v});
         t->Ds("ds_map_add", {h, S("key"), S("value")});
       }},
      {"ds_priority_create", "ds_priority_write", "ds_priority_read",
       [&](DsTest* t, Val& h) {
         int i = 0;
         for (const Val& v : values) t->Ds("ds_priority_add", {h, v, N(i++)});
       }},
  };
  for (const Kind& k : kinds) {
    Val a = Ds(k.create, {});
    k.fill(this, a);
    Val text = Ds(k.write, {a});
    Val b = Ds(k.create, {});
    Ds(k.read, {b, text});
    // Comparing the two texts covers every element and its kind at once, with no separate
    // comparison for nested arrays or pointers.
    EXPECT_EQ(Ds(k.write, {b}).Text(), text.Text()) << k.create;
  }
  Val g = Grid(this, 3, 2);
  Ds("ds_grid_set", {g, N(2), N(1), S("corner")});
  Ds("ds_grid_set", {g, N(1), N(0), arr});
  Val text = Ds("ds_grid_write", {g});
  // The target is smaller than the source on purpose: reading has to replace the size before it
  // fills the cells.
  Val h = Grid(this, 1, 1);
  Ds("ds_grid_read", {h, text});
  EXPECT_EQ(Ds("ds_grid_width", {h}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_grid_get", {h, N(2), N(1)}).Text(), "corner");
  EXPECT_EQ(Length(Ds("ds_grid_get", {h, N(1), N(0)})), 3);
  EXPECT_EQ(Ds("ds_grid_write", {h}).Text(), text.Text());
}

// Three entries added and two removed leave head 2 and tail 3 in a store of 16 slots. The copy
// must show the same positions instead of being packed to start at 0, and its next entry is the
// third one, 3.
TEST_F(DsText, QueueKeepsHeadTailAndEverySlot) {
  Val q = Ds("ds_queue_create", {});
  Ds("ds_queue_enqueue", {q, N(1), N(2), N(3)});
  Ds("ds_queue_dequeue", {q});
  Ds("ds_queue_dequeue", {q});
  Val copy = Ds("ds_queue_create", {});
  Ds("ds_queue_read", {copy, Ds("ds_queue_write", {q})});
  CDS_Queue* c = g_DsQueues.Get(IndexOf(copy));
  EXPECT_EQ(c->m_head, 2);
  EXPECT_EQ(c->m_tail, 3);
  EXPECT_EQ(c->m_capacity, 16);
  EXPECT_EQ(Ds("ds_queue_dequeue", {copy}).Real(), 3.0);
}

// A struct has no text form. The writer still records its kind and reports it, and the reader
// reports that kind and leaves undefined in its place. The 2 that follows is read correctly only
// if both sides skip the same number of bytes.
TEST_F(DsText, UnsupportedKindsAreSkippedWithConsoleLines) {
  Val s;
  Struct_New(&s.v);
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, S("a"), s, N(2)});
  Val text = Ds("ds_list_write", {list});
  Val back = Ds("ds_list_create", {});
  Ds("ds_list_read", {back, text});
  EXPECT_EQ(Ds("ds_list_find_value", {back, N(0)}).Text(), "a");
  EXPECT_EQ(Ds("ds_list_find_value", {back, N(1)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_list_find_value", {back, N(2)}).Real(), 2.0);
  EXPECT_NE(Console().find("Attempting to WriteValue for unsupported type 6\n"), std::string::npos);
  EXPECT_NE(Console().find("Attempting to ReadValue for unsupported type 6\n"), std::string::npos);
}

std::string Hex(DsStream& s) { return s.ToHex(); }

// Builds the older texts field by field, since the current writer produces only the newest layout.
// The order of the writes is the layout itself, so swapping two lines changes what is being
// tested.
TEST_F(DsText, OlderLayoutsAndTheLegacyFlag) {
  // 301: arrays are rows (an array of arrays).
  DsStream s;
  s.WriteInt32(301);
  // The list holds one value: an array whose first row has a single real, 4, and whose second row
  // has length 0.
  s.WriteInt32(1);
  s.WriteInt32(VALUE_ARRAY);
  s.WriteInt32(2);  // two rows
  s.WriteInt32(1);
  s.WriteInt32(VALUE_REAL);
  s.WriteReal(4);
  s.WriteInt32(0);
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_read", {list, S(Hex(s))});
  Val rows = Ds("ds_list_find_value", {list, N(0)});
  ASSERT_EQ(Length(rows), 2);
  EXPECT_EQ(Length(K(rows.v.pRefArray->items[0])), 1);
  EXPECT_EQ(Length(K(rows.v.pRefArray->items[1])), 0);
  // 302: n = 1 means one flat array.
  DsStream t;
  t.WriteInt32(302);
  t.WriteInt32(1);
  t.WriteInt32(VALUE_ARRAY);
  // This 1 is the row count; the flat array's own length, 2, comes next. The two elements are then
  // read into the value directly, without an outer array around them.
  t.WriteInt32(1);
  t.WriteInt32(2);
  t.WriteInt32(VALUE_REAL);
  t.WriteReal(5);
  t.WriteInt32(VALUE_STRING);
  t.WriteString("s", 1);
  Ds("ds_list_read", {list, S(Hex(t))});
  Val flat = Ds("ds_list_find_value", {list, N(0)});
  ASSERT_EQ(Length(flat), 2);
  // The element is a real itself and not a nested row, which is what sets this layout apart from
  // 301.
  EXPECT_EQ(flat.v.pRefArray->items[0].val, 5.0);
  // The legacy layout: a kind, a real and a string per value; every value a string.
  DsStream l;
  l.WriteInt32(103);
  l.WriteInt32(2);
  l.WriteInt32(VALUE_REAL);
  l.WriteReal(8);
  l.WriteString("8", 1);
  l.WriteInt32(VALUE_OBJECT);
  l.WriteReal(1);
  l.WriteString("obj", 3);
  Val stack = Ds("ds_stack_create", {});
  // The extra argument 1 selects the legacy reader. The real written with each value is passed
  // over in favour of its string, so even the number 8 comes back as the text "8". Popping returns
  // the last value first.
  Ds("ds_stack_read", {stack, S(Hex(l)), N(1)});
  EXPECT_EQ(Ds("ds_stack_pop", {stack}).Text(), "obj");
  EXPECT_EQ(Ds("ds_stack_pop", {stack}).Text(), "8");
}

TEST_F(DsText, MapTextsDuplicatesShortTextsAndColonText) {
  DsStream s;
  s.WriteInt32(401);
  s.WriteInt32(2);
  // The same key is written twice with the values 1 and 2. The map keeps one entry, and the first
  // value wins.
  for (double v : {1.0, 2.0}) {
    s.WriteInt32(VALUE_STRING);
    s.WriteString("k", 1);
    s.WriteInt32(VALUE_REAL);
    s.WriteReal(v);
  }
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_read", {map, S(Hex(s))});
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_find_value", {map, S("k")}).Real(), 1.0);
  // Too short to hold a layout number. Unlike a list, which keeps its contents when a text is
  // refused, the map ends up empty.
  Ds("ds_map_read", {map, S("4")});
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 0.0);
  // Colon text: flag 3 (text key, text value) "ab" -> "cd"; flag 0 number 1.0 -> number 2.0.
  Ds("ds_map_read", {map, S("3:6162:6364,0:3FF:4,")});
  EXPECT_EQ(Ds("ds_map_find_value", {map, S("ab")}).Text(), "cd");
  EXPECT_EQ(Ds("ds_map_find_value", {map, N(1)}).Real(), 2.0);
  // A number field longer than 16 digits reads only 8 bytes.
  Ds("ds_map_read", {map, S("0:3FF00000000000000000FF:0")});
  EXPECT_EQ(Ds("ds_map_find_first", {map}).Real(), 1.0);
  Ds("ds_map_read", {map, S("3:zz:00")});  // a bad digit: refused, the map stays empty
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 0.0);
}

// Each bad text is read into the same list, which must still hold its one entry afterwards. A
// reader therefore has to decode and check the whole text before it replaces anything; one that
// cleared the list first would fail here.
TEST_F(DsText, MalformedAndTruncatedTextsAreRefused) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, S("keep")});
  const std::string good = Ds("ds_list_write", {list}).Text();
  DsStream huge;
  huge.WriteInt32(303);
  // A count of 2147483647 with no data behind it. It must be checked against what is left in the
  // text before storage is reserved for it.
  huge.WriteInt32(0x7FFFFFFF);
  DsStream negative;
  negative.WriteInt32(303);
  negative.WriteInt32(-4);
  DsStream bigString;
  bigString.WriteInt32(303);
  bigString.WriteInt32(1);
  bigString.WriteInt32(VALUE_STRING);
  // The string claims 1073741824 bytes although the text ends right here.
  bigString.WriteInt32(1 << 30);
  DsStream deep;
  deep.WriteInt32(303);
  deep.WriteInt32(1);
  // Apart from its depth this text is well formed: 400 arrays of length 1, one inside the other,
  // around an undefined. Only a limit on nesting refuses it, which keeps the recursion from being
  // as deep as the text asks.
  for (int i = 0; i < 400; ++i) {
    deep.WriteInt32(VALUE_ARRAY);
    deep.WriteInt32(1);
  }
  deep.WriteInt32(VALUE_UNDEFINED);
  const std::vector<std::string> bad = {
      "", "2F01", good.substr(0, good.size() - 2), "9999999999", Hex(huge), Hex(negative), Hex(bigString),
      Hex(deep), "C7000000" /* 199 */,
  };
  Val probe = Ds("ds_list_create", {});
  Ds("ds_list_add", {probe, S("keep")});
  for (const std::string& text : bad) {
    Ds("ds_list_read", {probe, S(text)});
    EXPECT_EQ(Ds("ds_list_size", {probe}).Real(), 1.0) << text.substr(0, 40);
    EXPECT_EQ(Ds("ds_list_find_value", {probe, N(0)}).Text(), "keep") << text.substr(0, 40);
  }
  // Queue positions outside the store and impossible grid sizes.
  DsStream q;
  q.WriteInt32(203);
  q.WriteInt32(1);
  q.WriteInt32(5);
  q.WriteInt32(2);
  Val queue = Ds("ds_queue_create", {});
  Ds("ds_queue_read", {queue, S(Hex(q))});
  EXPECT_EQ(Ds("ds_queue_size", {queue}).Real(), 0.0);
  DsStream g;
  g.WriteInt32(603);
  // 100000 * 100000 is 10,000,000,000 cells. In 32 bits that product wraps to 1,410,065,408, which
  // still looks like a valid count, so the limit has to hold for the true product. The grid keeps
  // its old size.
  g.WriteInt32(100000);
  g.WriteInt32(100000);
  Val grid = Grid(this, 2, 2);
  Ds("ds_grid_read", {grid, S(Hex(g))});
  EXPECT_EQ(Ds("ds_grid_width", {grid}).Real(), 2.0);
  CDS_Priority pq;
  // Layout 503 and a count of 5, followed by only four zero bytes, too few for five entries. The
  // reader is called directly because its return value is what is being checked.
  EXPECT_FALSE(pq.ReadFromString("F70100000500000000000000", false));
}

TEST_F(DsText, ArraysThatContainThemselvesAreWrittenOnce) {
  RefCountedArray* rec = Array_NewWithLength(1);
  RValue self;
  RValue_SetArray(&self, rec);
  // A bare copy, so the array's count does not include this reference.
  rec->items[0] = self;  // the array holds itself (no count taken: test only)
  DsStream s;
  DS_WriteValue(&s, &self);
  // 4 bytes each for the kind, the length and the undefined that stands in for the inner
  // occurrence. A writer that did not notice the repeat would never finish.
  EXPECT_EQ(s.data.size(), 12u);  // kind, length, then undefined for the recurrence
  // The element becomes a plain number before the array is freed; otherwise the release would come
  // back to the same array through its own element.
  rec->items[0].kind = VALUE_REAL;
  rec->items[0].v64 = 0;
  RValue_Free(&self);
}

// ---------------------------------------------------------------- protected map files

std::string g_Identity = "0123456789abcdef0123456789abcdef";
// Stands in for the machine's identity. It reads a global at each call, so a test can move to
// another machine simply by assigning g_Identity.
std::string TestIdentity() { return g_Identity; }

// Gives each test a folder of its own and a fixed machine identity. Whatever it changes outside
// itself (identity function, key settings, load and save folders) is put back in TearDown, so a
// test may alter these freely.
class DsSecure : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    savedIdentity = g_pDsMachineIdentity;
    g_pDsMachineIdentity = &TestIdentity;
    g_Identity = "0123456789abcdef0123456789abcdef";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/spd_ds_secure_XXXXXX";
    dir = mkdtemp(tmpl);
    // Saving and loading are pointed at the same folder, so a file just saved is the one found by
    // the load.
    LoadSave_SetSaveDirectory(dir.c_str());
    LoadSave_SetBundleDirectory(dir.c_str());
  }
  void TearDown() override {
    g_pDsMachineIdentity = savedIdentity;
    g_DsSecureKeySettings = DsSecureKeySettings{};
    LoadSave_Reset();
    std::filesystem::remove_all(dir);
    DsTest::TearDown();
  }
  std::string (*savedIdentity)() = nullptr;
  std::string dir;
};

TEST_F(DsSecure, KeyTextShape) {
  // 80 hexadecimal digits and the terminating zero.
  char key[81];
  DsSecure_BuildKey(key);
  EXPECT_EQ(std::string(key).size(), 80u);
  EXPECT_EQ(std::string(key).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(DsSecure_CheckKey(key));
  char other[81];
  g_Identity = "another machine";
  DsSecure_BuildKey(other);
  EXPECT_STRNE(key, other);
  // The identity goes back first, so the difference found next can come only from the two
  // constants.
  g_Identity = "0123456789abcdef0123456789abcdef";
  g_DsSecureKeySettings.evenConstant ^= 0xFF;
  g_DsSecureKeySettings.oddConstant ^= 0xFF;
  DsSecure_BuildKey(other);
  EXPECT_STRNE(key, other);  // the constants are part of the key
  g_Identity = "";
  DsSecure_BuildKey(other);  // no identity still gives a key
  EXPECT_EQ(std::string(other).size(), 80u);
}

// The stored content is the 80-character key followed directly by the JSON text in Base64, with no
// separator. The tests that cut files at position 80 depend on this shape.
TEST_F(DsSecure, EmptyMapContent) {
  const int32_t map = DS_CreateMap();
  const std::string content = DsSecure_Content(map);
  char key[81];
  DsSecure_BuildKey(key);
  char b64[32];
  // The length 4 includes the terminating zero of "{ }", which is encoded with the text: the
  // result is eyB9AA==.
  Base64_EncodeInto("{ }", 4, b64, sizeof b64);
  EXPECT_EQ(content, std::string(key) + b64);
}

TEST_F(DsSecure, FileRoundTripAndOtherMachines) {
  Val map = Ds("ds_map_create", {});
  Val inner = Ds("ds_list_create", {});
  Ds("ds_list_add", {inner, N(1), S("two")});
  Ds("ds_map_add", {map, S("score"), N(12.5)});
  Ds("ds_map_add", {map, S("name"), S("top")});
  // 2 to the power of 40 does not fit in 32 bits, and a plain JSON number would come back as a
  // real. The checks below require both the value and its int64 kind to survive.
  Ds("ds_map_add", {map, S("big"), I64(int64_t{1} << 40)});
  // Adding the list through this call marks the entry as a list, so its contents are saved with
  // the map and loading builds a new list.
  Ds("ds_map_add_list", {map, S("list"), inner});
  EXPECT_EQ(Ds("ds_map_secure_save", {map, S("save.dat")}).Real(), 0.0);
  Val loaded = Ds("ds_map_secure_load", {S("save.dat")});
  ASSERT_EQ(loaded.Kind(), VALUE_REF);
  EXPECT_EQ(Ds("ds_map_find_value", {loaded, S("score")}).Real(), 12.5);
  EXPECT_EQ(Ds("ds_map_find_value", {loaded, S("name")}).Text(), "top");
  Val big = Ds("ds_map_find_value", {loaded, S("big")});
  EXPECT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.v.v64, int64_t{1} << 40);
  EXPECT_EQ(Ds("ds_map_is_list", {loaded, S("list")}).Real(), 1.0);
  Val list = Ds("ds_map_find_value", {loaded, S("list")});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(1)}).Text(), "two");

  // The file is unchanged, but the key at its start was built for the previous identity, so the
  // load is refused with the same -1 as a missing file.
  g_Identity = "fedcba9876543210fedcba9876543210";
  EXPECT_EQ(Ds("ds_map_secure_load", {S("save.dat")}).Real(), -1.0);
  EXPECT_EQ(Ds("ds_map_secure_load", {S("missing.dat")}).Real(), -1.0);
}

// Shows where a load stops. A wrong or incomplete key gives -1, but once the first 80 characters
// match, a map handle is returned even if the body cannot be decoded. A caller cannot take a
// handle as proof that the contents were read.
TEST_F(DsSecure, TamperedAndShortFilesAreRefused) {
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_add", {map, S("a"), N(1)});
  Ds("ds_map_secure_save", {map, S("t.dat")});
  const std::string path = dir + "/t.dat";
  std::string content;
  {
    std::ifstream in(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    std::string content;
    bool mapWithMinusOne;  // key accepted, body refused
  };
  // In order: half a key, a body that is not Base64, a body without its final zero byte, a body
  // missing its first ten characters, and a key with one bit changed in its first character.
  const std::vector<Case> cases = {
      {content.substr(0, 40), false},
      {content.substr(0, 80) + "!!!!", true},
      {content.substr(0, 80) + "e30=", true},  // "{}" without its terminating zero still makes a map
      {content.substr(0, 80) + content.substr(90), true},
      {std::string(1, static_cast<char>(content[0] ^ 1)) + content.substr(1), false},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the stream, so the content is on disk before the load opens the
      // file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    Val r = Ds("ds_map_secure_load", {S("t.dat")});
    if (!c.mapWithMinusOne) {
      EXPECT_EQ(r.Kind(), VALUE_REAL);
      EXPECT_EQ(r.Real(), -1.0);
    } else {
      EXPECT_EQ(r.Kind(), VALUE_REF);
    }
  }
}

// A folder already bears the file's name, so opening it for writing fails whatever rights the test
// runs with. The failure appears both as -1 and as a console line.
TEST_F(DsSecure, SaveReportsAFailedWrite) {
  Val map = Ds("ds_map_create", {});
  std::filesystem::create_directories(dir + "/blocked.dat");  // a folder where the file should go
  EXPECT_EQ(Ds("ds_map_secure_save", {map, S("blocked.dat")}).Real(), -1.0);
  EXPECT_NE(Console().find("ds_map_secure_save :: unable to write the file blocked.dat"), std::string::npos);
}

TEST_F(DsSecure, BufferRoundTrip) {
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_add", {map, S("k"), S("v")});
  // The key alone takes 80 bytes, more than the 64 the buffer starts with, so the save also makes
  // the buffer grow.
  const int32_t buffer = Buffer_Create(64, eBuffer_Grow, 1);
  EXPECT_EQ(Ds("ds_map_secure_save_buffer", {map, N(buffer)}).Real(), 0.0);
  // Saving leaves the position behind the written data, and loading reads from the current
  // position, so it has to go back to the start.
  Buffer_Get(buffer)->Seek(0, 0);
  Val loaded = Ds("ds_map_secure_load_buffer", {N(buffer)});
  ASSERT_EQ(loaded.Kind(), VALUE_REF);
  EXPECT_EQ(Ds("ds_map_find_value", {loaded, S("k")}).Text(), "v");
  // For an index without a buffer the two directions differ: loading returns -1, while saving
  // raises an error.
  EXPECT_EQ(Ds("ds_map_secure_load_buffer", {N(buffer + 40)}).Real(), -1.0);
  EXPECT_NE(Err([&] { Ds("ds_map_secure_save_buffer", {map, N(buffer + 40)}); }).find("Illegal Buffer Index"),
            std::string::npos);
  Buffer_Free(buffer);
}

// The map is made to contain itself by storing its own index with the map mark in the kind. The
// JSON writer must notice that this map is already being written and put null there instead of
// descending again.
TEST_F(DsSecure, JsonOfCyclesEndsWithNull) {
  const int32_t a = DS_CreateMap();
  RValue k;
  RValue_SetNewString(&k, "self");
  k.flags = 0;
  RValue v;
  v.v64 = 0;
  v.val = a;
  v.flags = 0;
  v.kind = VALUE_REAL | DS_MARK_MAP;
  g_DsMaps.items[a]->Add(&k, &v);
  RValue_Free(&k);
  EXPECT_EQ(DsJson_MapToString(a), "{ \"self\": null }");
  // Valid JSON, but its outermost value is an array and cannot become a map. The next text breaks
  // off before its value; both give -1.
  EXPECT_EQ(DsJson_DecodeToMap("[1,2]"), -1);
  EXPECT_EQ(DsJson_DecodeToMap("{\"a\": "), -1);
}

}  // namespace
