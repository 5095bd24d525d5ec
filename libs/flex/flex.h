// A flexbox layout engine: a tree of nodes, each with a flexbox style, laid out
// for an available width, height and writing direction. It covers what the
// flex-panel built-ins need: rows and columns (and their reverses), wrapping,
// gaps, grow and shrink, points, percentages and auto, margins, paddings and
// borders by edge, absolute, relative and static positioning, aspect ratio, min
// and max sizes, right-to-left rows, and rounding of the results to the pixel
// grid.
//
// Percentages of sizes, insets, margins and paddings resolve against the
// parent's content box (its size less padding and border); the root's against
// the available size. Numbers are floats; "undefined" is NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace flex {

enum class Unit : uint8_t { Undefined = 0, Point = 1, Percent = 2, Auto = 3 };

struct Value {
  float value = NAN;
  Unit unit = Unit::Undefined;
  static Value Undefined() { return {}; }
  static Value Points(float v) { return {v, Unit::Point}; }
  static Value Percent(float v) { return {v, Unit::Percent}; }
  static Value Auto() { return {NAN, Unit::Auto}; }
  bool operator==(const Value& o) const {
    return unit == o.unit && (unit == Unit::Undefined || unit == Unit::Auto || value == o.value);
  }
};

enum class Direction : uint8_t { Inherit = 0, LTR = 1, RTL = 2 };
enum class FlexDirection : uint8_t { Column = 0, ColumnReverse = 1, Row = 2, RowReverse = 3 };
enum class Justify : uint8_t { FlexStart = 0, Center = 1, FlexEnd = 2, SpaceBetween = 3, SpaceAround = 4, SpaceEvenly = 5 };
enum class Align : uint8_t {
  Auto = 0,
  FlexStart = 1,
  Center = 2,
  FlexEnd = 3,
  Stretch = 4,
  Baseline = 5,
  SpaceBetween = 6,
  SpaceAround = 7,
  SpaceEvenly = 8
};
enum class PositionType : uint8_t { Static = 0, Relative = 1, Absolute = 2 };
enum class Wrap : uint8_t { NoWrap = 0, Wrap = 1, WrapReverse = 2 };
enum class Display : uint8_t { Flex = 0, None = 1 };
enum Edge : uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3, Start = 4, End = 5, Horizontal = 6, Vertical = 7, All = 8 };
enum class Gutter : uint8_t { Column = 0, Row = 1, All = 2 };

struct Style {
  Direction direction = Direction::Inherit;
  FlexDirection flexDirection = FlexDirection::Column;
  Justify justifyContent = Justify::FlexStart;
  Align alignContent = Align::FlexStart;
  Align alignItems = Align::Stretch;
  Align alignSelf = Align::Auto;
  PositionType positionType = PositionType::Relative;
  Wrap flexWrap = Wrap::NoWrap;
  Display display = Display::Flex;
  float flexGrow = NAN;    // undefined: the positive part of flex, else 0
  float flexShrink = NAN;  // undefined: the negated negative part of flex, else 0
  float flex = NAN;        // shorthand: flex > 0 grows (and takes an auto basis as 0), flex < 0 shrinks
  Value flexBasis = Value::Auto();
  Value margin[9];
  Value position[9];
  Value padding[9];
  Value border[9];
  Value gap[3];
  Value width = Value::Auto(), height = Value::Auto();
  Value minWidth, minHeight, maxWidth, maxHeight;
  float aspectRatio = NAN;
};

// The grow and shrink factors and the flex basis a style resolves to.
float ResolvedFlexGrow(const Style& s);
float ResolvedFlexShrink(const Style& s);
Value ResolvedFlexBasis(const Style& s);

// The computed layout of a node, relative to its parent's border box.
struct Layout {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width = 0, height = 0;
  float margin[4] = {0, 0, 0, 0};   // left, top, right, bottom
  float padding[4] = {0, 0, 0, 0};
  float border[4] = {0, 0, 0, 0};
  Direction direction = Direction::LTR;
  bool hadOverflow = false;
};

class Node {
 public:
  Node() = default;
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Style& GetStyle() { return m_style; }
  const Style& GetStyle() const { return m_style; }
  const Layout& GetLayout() const { return m_layout; }
  void* context = nullptr;

  // Children (a child has at most one parent; inserting moves it).
  void InsertChild(Node* child, size_t index);
  void AppendChild(Node* child) { InsertChild(child, m_children.size()); }
  void RemoveChild(Node* child);
  void RemoveAllChildren();
  size_t ChildCount() const { return m_children.size(); }
  Node* Child(size_t i) const { return i < m_children.size() ? m_children[i] : nullptr; }
  Node* Parent() const { return m_parent; }

  // Lays the tree out from this node for the available size (NaN: unbounded).
  void CalculateLayout(float availableWidth, float availableHeight, Direction direction);

 private:
  friend struct Engine;
  Style m_style;
  Layout m_layout;
  Node* m_parent = nullptr;
  std::vector<Node*> m_children;
};

}  // namespace flex
