// Layout fixtures whose boxes were worked out by hand: each builds a small
// tree, lays it out and compares every child's box (left, top, width, height,
// after rounding to the pixel grid) with the expected one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "libs/flex/flex.h"

using namespace flex;

namespace {

// Styles go in and boxes come out; nothing inside the engine is touched. For the table of
// fixtures, a loop builds a fresh Tree from each row's callbacks, calls CalculateLayout once on
// the root and passes the tree to ExpectBoxes, so the rows share no state. Styles must be set
// before that call and Layout read after it. Child boxes are relative to the parent's corner, with
// its padding counted in. The second test links nodes by hand to reach what the table has no
// column for: far-edge offsets, inherited direction, overflow and moving a child.
struct Box {
  float left, top, width, height;
};

// A root and its children, owned together.
struct Tree {
  // Declared before the children, so it is destroyed after them: members go in reverse order.
  Node root;
  // The root is linked to its children by raw pointer, so a node's address must not change. When
  // this vector grows it moves the unique_ptrs, while the nodes stay where they are.
  std::vector<std::unique_ptr<Node>> children;
  // Appends to the vector and to the root together, so children[i] is the root's child i, which
  // ExpectBoxes relies on. The tree keeps ownership of the returned node.
  Node* Add(const std::function<void(Style&)>& setup) {
    children.push_back(std::make_unique<Node>());
    setup(children.back()->GetStyle());
    root.AppendChild(children.back().get());
    return children.back().get();
  }
};

void ExpectBoxes(const Tree& t, const std::vector<Box>& boxes, const char* name) {
  // Guards the indexing below. ASSERT_EQ returns from this helper only, so after a mismatch the
  // caller still checks the root's size and goes on to the next fixture.
  ASSERT_EQ(t.children.size(), boxes.size()) << name;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Layout& l = t.children[i]->GetLayout();
    // Exact float comparison is enough because the expected values are whole pixels; a result left
    // unrounded at 116.67 would fail against 117.
    EXPECT_EQ(l.left, boxes[i].left) << name << " child " << i << " left";
    EXPECT_EQ(l.top, boxes[i].top) << name << " child " << i << " top";
    EXPECT_EQ(l.width, boxes[i].width) << name << " child " << i << " width";
    EXPECT_EQ(l.height, boxes[i].height) << name << " child " << i << " height";
  }
}

Value P(float v) { return Value::Points(v); }
// Takes percent, not a fraction: Pc(50) of a content width of 180 is 90.
Value Pc(float v) { return Value::Percent(v); }

struct Fixture {
  const char* name;
  // NAN leaves a side undefined, so the root takes that size from its content.
  float width, height;  // available size
  Direction direction;
  std::function<void(Style&)> root;
  // One callback per child, in the order of the expected boxes. A hidden child still needs its
  // box, which is all zeros.
  std::vector<std::function<void(Style&)>> children;
  std::vector<Box> expected;
  // Only width and height are compared with the root's layout.
  Box rootBox;
};

TEST(FlexLayout, HandWorkedFixtures) {
  // Rounding is applied to edges, not to sizes, so neighbours still meet. With grow 1 and 2 the
  // shared edge falls at 50 + 66.67 = 116.67 and goes to 117, leaving 300 - 117 = 183 for the
  // second item. A clamped item hands its share back: two items of 80 in 100 are 60 too wide and
  // would shrink to 50 each, but the first stops at its minimum of 70, so the other ends at 30.
  // Right to left, the first item's left is 300 - 10 - 50 = 240 and the next one's 240 - 100 =
  // 140.
  const std::vector<Fixture> fixtures = {
      {"row with fixed widths, heights stretched", 300, 100, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.width = P(50); }, [](Style& s) { s.width = P(100); }},
       {{0, 0, 50, 100}, {50, 0, 100, 100}},
       {0, 0, 300, 100}},
      {"column centred: 180 free, lead 90", 100, 300, Direction::LTR,
       [](Style& s) { s.justifyContent = Justify::Center; },
       {[](Style& s) { s.height = P(50); }, [](Style& s) { s.height = P(70); }},
       {{0, 90, 100, 50}, {0, 140, 100, 70}},
       {0, 0, 100, 300}},
      {"grow 1 and 2 share 200, rounded on the pixel grid", 300, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.width = P(50); s.flexGrow = 1; }, [](Style& s) { s.width = P(50); s.flexGrow = 2; }},
       {{0, 0, 117, 50}, {117, 0, 183, 50}},
       {0, 0, 300, 50}},
      {"shrink by basis: 100 and 200 lose 33.3 and 66.7", 200, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.flexBasis = P(100); s.flexShrink = 1; },
        [](Style& s) { s.flexBasis = P(200); s.flexShrink = 1; }},
       {{0, 0, 67, 50}, {67, 0, 133, 50}},
       {0, 0, 200, 50}},
      {"wrap with gaps: 40+10+40 fits 100, the third wraps 5 lower", 100, NAN, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         s.flexWrap = Wrap::Wrap;
         // The column gap lies between items of a line: 40 + 10 + 40 = 90 fits in 100, a third
         // item would need 140.
         s.gap[static_cast<int>(Gutter::Column)] = P(10);
         // The row gap lies between lines, so the second starts at 20 + 5 = 25. The height is NAN,
         // hence the root's 20 + 5 + 20 = 45.
         s.gap[static_cast<int>(Gutter::Row)] = P(5);
       },
       {[](Style& s) { s.width = P(40); s.height = P(20); }, [](Style& s) { s.width = P(40); s.height = P(20); },
        [](Style& s) { s.width = P(40); s.height = P(20); }},
       {{0, 0, 40, 20}, {50, 0, 40, 20}, {0, 25, 40, 20}},
       {0, 0, 100, 45}},
      {"percentages of the content box inside padding 10", 200, 100, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         s.alignItems = Align::FlexStart;
         // Leaves a content box of 180 x 80, so 50 % is 90 and 25 % is 20. Taken from the outer
         // 200 x 100 they would be 100 and 25.
         s.padding[All] = P(10);
       },
       {[](Style& s) { s.width = Pc(50); s.height = Pc(25); }},
       {{10, 10, 90, 20}},
       {0, 0, 200, 100}},
      {"absolute by insets, by far insets, stretched between insets", 200, 200, Direction::LTR,
       [](Style& s) { s.padding[All] = P(10); },
       {[](Style& s) {
          s.positionType = PositionType::Absolute;
          // Insets count from inside the root's padding: left 10 + 5 = 15, top 10 + 15 = 25.
          s.position[Left] = P(5);
          s.position[Top] = P(15);
          s.width = P(50);
          s.height = P(40);
        },
        [](Style& s) {
          s.positionType = PositionType::Absolute;
          // Far insets place the far edge: left is 200 - 10 - 10 - 30 = 150 and top is 200 - 10 -
          // 20 - 30 = 140.
          s.position[Right] = P(10);
          s.position[Bottom] = P(20);
          s.width = P(30);
          s.height = P(30);
        },
        [](Style& s) {
          s.positionType = PositionType::Absolute;
          // With both side insets and no width, the width follows from them: 200 - 2 * 10 = 180.
          s.position[Left] = P(0);
          s.position[Right] = P(0);
          s.position[Top] = P(0);
          s.height = P(10);
        }},
       {{15, 25, 50, 40}, {150, 140, 30, 30}, {10, 10, 180, 10}},
       {0, 0, 200, 200}},
      {"absolute without insets takes the static position (centred)", 200, 200, Direction::LTR,
       [](Style& s) {
         s.padding[All] = P(10);
         // With no insets, the parent's justify and align place the item as if it were in the
         // flow: 10 + (180 - 20) / 2 = 90 on both axes.
         s.justifyContent = Justify::Center;
         s.alignItems = Align::Center;
       },
       {[](Style& s) {
         s.positionType = PositionType::Absolute;
         s.width = P(20);
         s.height = P(20);
       }},
       {{90, 90, 20, 20}},
       {0, 0, 200, 200}},
      {"static ignores insets, relative moves by them", 200, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) {
          s.positionType = PositionType::Static;
          // Has no effect on a static item, which stays at 0.
          s.position[Left] = P(30);
          s.width = P(20);
        },
        [](Style& s) {
          s.positionType = PositionType::Relative;
          // Added to the place the flow gives: 20 after the first item, plus 30, is 50.
          s.position[Left] = P(30);
          s.width = P(20);
        }},
       {{0, 0, 20, 50}, {50, 0, 20, 50}},
       {0, 0, 200, 50}},
      {"aspect ratio from the width in a row", 300, 100, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         // Without this the row could stretch the item to 100, as in the first fixture; here the
         // height comes from the ratio, 80 / 2 = 40.
         s.alignItems = Align::FlexStart;
       },
       {[](Style& s) { s.width = P(80); s.aspectRatio = 2; }},
       {{0, 0, 80, 40}},
       {0, 0, 300, 100}},
      {"aspect ratio from the height in a column", 300, 300, Direction::LTR,
       [](Style& s) { s.alignItems = Align::FlexStart; },
       {[](Style& s) { s.height = P(50); s.aspectRatio = 2; }},
       {{0, 0, 100, 50}},
       {0, 0, 300, 300}},
      {"max width freezes a growing item, the other takes the rest", 300, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.flexGrow = 1; s.maxWidth = P(100); s.flexBasis = P(0); },
        [](Style& s) { s.flexGrow = 1; s.flexBasis = P(0); }},
       {{0, 0, 100, 50}, {100, 0, 200, 50}},
       {0, 0, 300, 50}},
      {"min width stops a shrinking item at 70", 100, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.width = P(80); s.flexShrink = 1; s.minWidth = P(70); },
        [](Style& s) { s.width = P(80); s.flexShrink = 1; }},
       {{0, 0, 70, 50}, {70, 0, 30, 50}},
       {0, 0, 100, 50}},
      {"right to left: a row starts at the right, margin-start is on the right", 300, 50, Direction::RTL,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.width = P(50); s.margin[Start] = P(10); }, [](Style& s) { s.width = P(100); }},
       {{240, 0, 50, 50}, {140, 0, 100, 50}},
       {0, 0, 300, 50}},
      {"row-reverse left to right matches a right-to-left row", 300, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::RowReverse; },
       {[](Style& s) { s.width = P(50); }, [](Style& s) { s.width = P(100); }},
       {{250, 0, 50, 50}, {150, 0, 100, 50}},
       {0, 0, 300, 50}},
      {"space-evenly: 180 free in three equal gaps", 300, 50, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         // Two items leave 300 - 120 = 180, and 180 / 3 = 60 goes before, between and after them:
         // lefts 60 and 60 + 60 + 60 = 180.
         s.justifyContent = Justify::SpaceEvenly;
       },
       {[](Style& s) { s.width = P(60); }, [](Style& s) { s.width = P(60); }},
       {{60, 0, 60, 50}, {180, 0, 60, 50}},
       {0, 0, 300, 50}},
      {"space-between and space-around", 300, 50, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         // Each item gets 180 / 2 = 90 of space, half on either side: lefts 45 and 45 + 60 + 90 =
         // 195.
         s.justifyContent = Justify::SpaceAround;
       },
       {[](Style& s) { s.width = P(60); }, [](Style& s) { s.width = P(60); }},
       {{45, 0, 60, 50}, {195, 0, 60, 50}},
       {0, 0, 300, 50}},
      {"thirds of 100 round to 33, 34, 33 and still meet", 100, 10, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.flexGrow = 1; s.flexBasis = P(0); }, [](Style& s) { s.flexGrow = 1; s.flexBasis = P(0); },
        [](Style& s) { s.flexGrow = 1; s.flexBasis = P(0); }},
       {{0, 0, 33, 10}, {33, 0, 34, 10}, {67, 0, 33, 10}},
       {0, 0, 100, 10}},
      {"align-content centre: two wrapped lines of 20 in 100", 100, 100, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         s.flexWrap = Wrap::Wrap;
         // Two items of 60 don't fit in 100, so there are two lines of 20. The 60 left over is
         // split, and the lines start at 30 and 50.
         s.alignContent = Align::Center;
       },
       {[](Style& s) { s.width = P(60); s.height = P(20); }, [](Style& s) { s.width = P(60); s.height = P(20); }},
       {{0, 30, 60, 20}, {0, 50, 60, 20}},
       {0, 0, 100, 100}},
      {"a right-to-left column aligns flex-start to the right", 100, 100, Direction::RTL,
       [](Style& s) { s.alignItems = Align::FlexStart; },
       {[](Style& s) { s.width = P(30); s.height = P(20); }},
       {{70, 0, 30, 20}},
       {0, 0, 100, 100}},
      {"wrap-reverse stacks the lines from the bottom", 100, 100, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         // The first line ends at the bottom edge, top 100 - 20 = 80, and the second sits above it
         // at 60.
         s.flexWrap = Wrap::WrapReverse;
       },
       {[](Style& s) { s.width = P(60); s.height = P(20); }, [](Style& s) { s.width = P(60); s.height = P(20); }},
       {{0, 80, 60, 20}, {0, 60, 60, 20}},
       {0, 0, 100, 100}},
      {"display none takes no room", 300, 50, Direction::LTR,
       [](Style& s) { s.flexDirection = FlexDirection::Row; },
       {[](Style& s) { s.width = P(50); s.display = Display::None; }, [](Style& s) { s.width = P(100); }},
       {{0, 0, 0, 0}, {0, 0, 100, 50}},
       {0, 0, 300, 50}},
      {"auto margins centre an item in a column", 100, 100, Direction::LTR,
       [](Style&) {},
       {[](Style& s) {
         s.width = P(40);
         s.height = P(20);
         // Auto margins take up the free space on both axes: (100 - 40) / 2 = 30 and (100 - 20) /
         // 2 = 40.
         s.margin[All] = Value::Auto();
       }},
       {{30, 40, 40, 20}},
       {0, 0, 100, 100}},
      {"content-sized column in a row: widest child plus padding", 300, 100, Direction::LTR,
       [](Style& s) {
         s.flexDirection = FlexDirection::Row;
         // Keeps the item at its own size instead of the row's 100. It has no children, so its
         // width is 5 + 5 = 10, and minHeight lifts the height from 10 to 30.
         s.alignItems = Align::FlexStart;
       },
       {[](Style& s) { s.padding[All] = P(5); s.minHeight = P(30); }},
       {{0, 0, 10, 30}},
       {0, 0, 300, 100}},
  };
  for (const Fixture& f : fixtures) {
    Tree t;
    f.root(t.root.GetStyle());
    for (const auto& c : f.children) t.Add(c);
    t.root.CalculateLayout(f.width, f.height, f.direction);
    ExpectBoxes(t, f.expected, f.name);
    const Layout& r = t.root.GetLayout();
    EXPECT_EQ(r.width, f.rootBox.width) << f.name << " root width";
    EXPECT_EQ(r.height, f.rootBox.height) << f.name << " root height";
  }
}

TEST(FlexLayout, NestedTreesAndResults) {
  // A 200 x 100 row with padding 10 holding a column (grow 1) with two rows of
  // 30; the column is 180 x 80 at (10, 10), its children 180 x 30 at (0, 0)
  // and (0, 30) inside it.
  Node root, column, a, b;
  root.GetStyle().flexDirection = FlexDirection::Row;
  root.GetStyle().padding[All] = P(10);
  column.GetStyle().flexGrow = 1;
  a.GetStyle().height = P(30);
  b.GetStyle().height = P(30);
  // The nodes are locals linked by address; the tree doesn't own them, and all of them live to the
  // end of the test.
  root.AppendChild(&column);
  column.AppendChild(&a);
  column.AppendChild(&b);
  root.CalculateLayout(200, 100, Direction::LTR);
  const Layout& c = column.GetLayout();
  EXPECT_EQ(c.left, 10);
  EXPECT_EQ(c.top, 10);
  EXPECT_EQ(c.width, 180);
  EXPECT_EQ(c.height, 80);
  // right and bottom are distances to the parent's far edges, not coordinates: 200 - 10 - 180 =
  // 10. For b below, 80 - 30 - 30 = 20.
  EXPECT_EQ(c.right, 10);
  EXPECT_EQ(c.bottom, 10);
  EXPECT_EQ(b.GetLayout().top, 30);
  EXPECT_EQ(b.GetLayout().width, 180);
  EXPECT_EQ(b.GetLayout().bottom, 20);
  EXPECT_EQ(root.GetLayout().padding[Left], 10);
  // Children of a column inherit the direction.
  root.CalculateLayout(200, 100, Direction::RTL);
  // Neither a nor column sets a direction, so the value given to the root has passed down two
  // levels. It also shows that a second layout of the same tree replaces the first result.
  EXPECT_EQ(a.GetLayout().direction, Direction::RTL);
  // Overflow is reported when the items do not fit.
  Node tight, big;
  tight.GetStyle().flexDirection = FlexDirection::Row;
  // No flexShrink is set, and the check below needs the item to stay wider than the 100 available.
  big.GetStyle().width = P(150);
  tight.AppendChild(&big);
  tight.CalculateLayout(100, 20, Direction::LTR);
  EXPECT_TRUE(tight.GetLayout().hadOverflow);
  // Moving a child detaches it from its old parent.
  root.AppendChild(&a);
  // Only b is left. No explicit removal was made, so AppendChild must update both the old parent's
  // list and the child's parent link.
  EXPECT_EQ(column.ChildCount(), 1u);
  EXPECT_EQ(a.Parent(), &root);
}

}  // namespace
