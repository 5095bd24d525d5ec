// The flexbox layout engine.
#include "libs/flex/flex.h"

#include <algorithm>

namespace flex {

namespace {

// NaN stands for "not set" throughout the engine. It compares unequal even to itself, so a test
// with == could not find it.
bool Defined(float v) { return !std::isnan(v); }

// Auto and undefined values give NaN, as does a percentage of an unknown size, and callers choose
// the fallback. For example, 25 percent of 200 is 50, but 25 percent of NaN is NaN.
float Resolve(const Value& v, float reference) {
  switch (v.unit) {
    case Unit::Point: return v.value;
    case Unit::Percent: return Defined(reference) ? v.value * reference / 100.0f : NAN;
    default: return NAN;
  }
}

float Or(float v, float fallback) { return Defined(v) ? v : fallback; }

}  // namespace

// An explicit flexGrow wins, even when it is 0. Otherwise a positive flex serves as the factor,
// and a negative or unset one gives 0.
float ResolvedFlexGrow(const Style& s) {
  if (Defined(s.flexGrow)) return s.flexGrow;
  return Defined(s.flex) && s.flex > 0 ? s.flex : 0.0f;
}

// A negative flex is a shrink factor: -2 gives 2. With nothing set the result is 0, so items keep
// their size by default, unlike in CSS, where the default is 1.
float ResolvedFlexShrink(const Style& s) {
  if (Defined(s.flexShrink)) return s.flexShrink;
  return Defined(s.flex) && s.flex < 0 ? -s.flex : 0.0f;
}

// A positive flex implies a basis of 0, so that the whole space is shared by weight rather than
// only what the contents leave over. Auto sends the caller on to the width or height.
Value ResolvedFlexBasis(const Style& s) {
  if (s.flexBasis.unit != Unit::Auto && s.flexBasis.unit != Unit::Undefined) return s.flexBasis;
  if (Defined(s.flex) && s.flex > 0) return Value::Points(0);
  return Value::Auto();
}

namespace {

// The value set for a physical edge (left 0, top 1, right 2, bottom 3): the start
// or end edge the direction maps to it, then the edge itself, then horizontal or
// vertical, then all.
const Value& EdgeValue(const Value* values, int edge, Direction dir) {
  const bool horizontal = edge == Left || edge == Right;
  if (horizontal) {
    // Left is the start edge unless the direction is RTL, and right is the start edge only in RTL.
    const bool isStart = (edge == Left) == (dir != Direction::RTL);
    const Value& se = values[isStart ? Start : End];
    if (se.unit != Unit::Undefined) return se;
  }
  if (values[edge].unit != Unit::Undefined) return values[edge];
  const Value& axis = values[horizontal ? Horizontal : Vertical];
  if (axis.unit != Unit::Undefined) return axis;
  // This may itself be undefined. Callers resolve it to NaN and then to their own default.
  return values[All];
}

// Unset and auto edges count as 0 here. Where an auto margin matters, the caller has to test the
// unit itself.
float EdgeSize(const Value* values, int edge, Direction dir, float reference) {
  return Or(Resolve(EdgeValue(values, edge, dir), reference), 0.0f);
}

bool IsRow(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }

// The minimum is applied last and so beats a smaller maximum: Clamp(50, 80, 40) drops to 40 and
// then rises to 80. A NaN bound is ignored.
float Clamp(float v, float lo, float hi) {
  if (Defined(hi) && v > hi) v = hi;
  if (Defined(lo) && v < lo) v = lo;
  return v;
}

// Working state of one in-flow child during its parent's layout. Sizes are border boxes without
// margins, and "main" and "cross" follow the container's flex direction.
struct Item {
  Node* node;
  float basis = 0;        // flex base size (border box)
  float hypothetical = 0;  // clamped by min and max
  float main = 0;          // final main size
  float cross = 0;         // final cross size
  // Index 0 is the side the flow starts from, not always left or top: for a reversed row in LTR it
  // is the right margin. Auto margins hold 0 until free space is shared out.
  float marginMain[2] = {0, 0};   // leading, trailing (flow order)
  float marginCross[2] = {0, 0};
  bool autoMain[2] = {false, false};
  bool autoCross[2] = {false, false};
  // NaN means no limit.
  float minMain = NAN, maxMain = NAN, minCross = NAN, maxCross = NAN;
  // Set by ResolveFlexible once a limit has decided the item's size; later rounds then leave it
  // alone.
  bool frozen = false;
  float OuterMain() const { return main + marginMain[0] + marginMain[1]; }
  float OuterCross() const { return cross + marginCross[0] + marginCross[1]; }
};

// A run of neighbouring entries in the items vector, given by index. Its cross size is the largest
// outer cross size among them, until alignment enlarges it.
struct Line {
  size_t first = 0, count = 0;
  float cross = 0;
};

}  // namespace

// Layout is a recursive walk that writes into m_layout. LayoutNode settles a node's own size, and
// its parent then sets the node's left and top. A node may be laid out several times in one pass:
// to measure its content, with its final main size, and once more when stretched. Round runs once
// over the finished tree, so everything before it works in fractions.
struct Engine {
  // Lays n out. width and height: the border-box size when known (NaN: from the
  // style or the content); availW and availH: the space it may take (NaN:
  // unbounded); ownerW and ownerH: what its percentages refer to.
  static void LayoutNode(Node* n, float width, float height, float availW, float availH, float ownerW, float ownerH,
                     Direction parentDir) {
    const Style& s = n->m_style;
    // The node's own direction wins over the parent's; if both say inherit, it is LTR.
    Direction dir = s.direction == Direction::Inherit ? parentDir : s.direction;
    if (dir == Direction::Inherit) dir = Direction::LTR;
    flex::Layout& l = n->m_layout;
    l.direction = dir;
    l.hadOverflow = false;
    for (int e = 0; e < 4; ++e) {
      l.padding[e] = EdgeSize(s.padding, e, dir, ownerW);
      // The NaN reference makes percentage borders count as 0, whereas padding and margin
      // percentages refer to the owner's width on all four sides.
      l.border[e] = Or(Resolve(EdgeValue(s.border, e, dir), NAN), 0.0f);
      l.margin[e] = EdgeSize(s.margin, e, dir, ownerW);
    }
    const float padW = l.padding[Left] + l.padding[Right] + l.border[Left] + l.border[Right];
    const float padH = l.padding[Top] + l.padding[Bottom] + l.border[Top] + l.border[Bottom];
    // A box never gets smaller than its own padding and border, whatever minimum the style sets.
    const float minW = std::max(Or(Resolve(s.minWidth, ownerW), 0.0f), padW);
    const float maxW = Resolve(s.maxWidth, ownerW);
    const float minH = std::max(Or(Resolve(s.minHeight, ownerH), 0.0f), padH);
    const float maxH = Resolve(s.maxHeight, ownerH);

    float w = Defined(width) ? width : Resolve(s.width, ownerW);
    float h = Defined(height) ? height : Resolve(s.height, ownerH);
    // The ratio fills in one missing side: a width of 200 at a ratio of 2 gives a height of 100.
    // Limits are applied afterwards to each side alone, so they can break the ratio.
    if (Defined(s.aspectRatio) && s.aspectRatio > 0) {
      if (Defined(w) && !Defined(h)) h = w / s.aspectRatio;
      else if (Defined(h) && !Defined(w)) w = h * s.aspectRatio;
    }
    // Sizes imposed by the parent pass through here too, so the node's own limits hold in either
    // case.
    if (Defined(w)) w = Clamp(w, minW, maxW);
    if (Defined(h)) h = Clamp(h, minH, maxH);

    const bool row = IsRow(s.flexDirection);
    // Inner (content box) sizes; NaN while content-sized.
    float innerW = Defined(w) ? std::max(0.0f, w - padW) : NAN;
    float innerH = Defined(h) ? std::max(0.0f, h - padH) : NAN;
    // The available size only bounds the measuring of content. It does not make the container's
    // size known, so innerW stays NaN.
    const float availInnerW = Defined(innerW) ? innerW : (Defined(availW) ? std::max(0.0f, availW - padW) : NAN);
    const float availInnerH = Defined(innerH) ? innerH : (Defined(availH) ? std::max(0.0f, availH - padH) : NAN);

    std::vector<Item> items;
    std::vector<Node*> absolutes;
    for (Node* c : n->m_children) {
      if (c->m_style.display == Display::None) {
        // Hidden children get no layout of their own, so results from an earlier pass have to be
        // wiped here.
        ZeroTree(c);
        continue;
      }
      if (c->m_style.positionType == PositionType::Absolute) {
        // Absolute children take no part in lines, gaps or the container's content size. They are
        // placed at the end, when the inner size is final.
        absolutes.push_back(c);
        continue;
      }
      items.push_back(Item{c});
    }

    // From here on one set of code serves rows and columns. When a content-sized axis is settled
    // below, innerMain or innerCross has to be updated together with innerW or innerH.
    float innerMain = row ? innerW : innerH;
    float innerCross = row ? innerH : innerW;
    const float availMain = row ? availInnerW : availInnerH;
    // Items in a row are separated by the column gap, and its lines by the row gap; in a column it
    // is the other way round. A percentage gap on a still unknown size counts as 0.
    const float gapMain = Or(Resolve(GapValue(s, row ? Gutter::Column : Gutter::Row), innerMain), 0.0f);
    const float gapCross = Or(Resolve(GapValue(s, row ? Gutter::Row : Gutter::Column), innerCross), 0.0f);

    // Which physical sides the flow starts from.
    const bool mainFromEnd = row ? ((s.flexDirection == FlexDirection::RowReverse) != (dir == Direction::RTL))
                                 : s.flexDirection == FlexDirection::ColumnReverse;
    // In a column, RTL and wrap-reverse each move the cross start to the right, and together they
    // cancel out.
    const bool crossFromEnd = row ? s.flexWrap == Wrap::WrapReverse
                                  : ((dir == Direction::RTL) != (s.flexWrap == Wrap::WrapReverse));

    // Flex base sizes.
    for (Item& it : items) {
      Node* c = it.node;
      const Style& cs = c->m_style;
      const Direction cdir = cs.direction == Direction::Inherit ? dir : cs.direction;
      // Margins in flow order: the leading one is on the side the flow starts from.
      int mainLead = row ? Left : Top, mainTrail = row ? Right : Bottom;
      int crossLead = row ? Top : Left, crossTrail = row ? Bottom : Right;
      // Swapping the margins here lets the later steps work purely in flow order. Positions are
      // mirrored once, just before they are stored.
      if (mainFromEnd) std::swap(mainLead, mainTrail);
      if (crossFromEnd) std::swap(crossLead, crossTrail);
      const Value& mlv = EdgeValue(cs.margin, mainLead, cdir);
      const Value& mtv = EdgeValue(cs.margin, mainTrail, cdir);
      const Value& clv = EdgeValue(cs.margin, crossLead, cdir);
      const Value& ctv = EdgeValue(cs.margin, crossTrail, cdir);
      // Auto has to be recorded separately, because the resolved margin below turns it into 0.
      it.autoMain[0] = mlv.unit == Unit::Auto;
      it.autoMain[1] = mtv.unit == Unit::Auto;
      it.autoCross[0] = clv.unit == Unit::Auto;
      it.autoCross[1] = ctv.unit == Unit::Auto;
      it.marginMain[0] = Or(Resolve(mlv, innerW), 0.0f);
      it.marginMain[1] = Or(Resolve(mtv, innerW), 0.0f);
      it.marginCross[0] = Or(Resolve(clv, innerW), 0.0f);
      it.marginCross[1] = Or(Resolve(ctv, innerW), 0.0f);
      const float cw = innerW, ch = innerH;
      it.minMain = Resolve(row ? cs.minWidth : cs.minHeight, row ? cw : ch);
      it.maxMain = Resolve(row ? cs.maxWidth : cs.maxHeight, row ? cw : ch);
      it.minCross = Resolve(row ? cs.minHeight : cs.minWidth, row ? ch : cw);
      it.maxCross = Resolve(row ? cs.maxHeight : cs.maxWidth, row ? ch : cw);

      // The basis is sought in order: flex basis, width or height along the main axis, aspect
      // ratio with a known cross size, and finally the measured content.
      float basis = Resolve(ResolvedFlexBasis(cs), innerMain);
      if (!Defined(basis)) basis = Resolve(row ? cs.width : cs.height, innerMain);
      if (!Defined(basis) && Defined(cs.aspectRatio) && cs.aspectRatio > 0) {
        const float crossStyle = Resolve(row ? cs.height : cs.width, innerCross);
        if (Defined(crossStyle)) basis = row ? crossStyle * cs.aspectRatio : crossStyle / cs.aspectRatio;
      }
      if (!Defined(basis)) {
        // Content size: laid out with its cross size when that is known.
        float crossSize = Resolve(row ? cs.height : cs.width, innerCross);
        // A child about to be stretched is measured at that stretched size, since its content can
        // have a different length when its cross size is fixed. Auto cross margins prevent
        // stretching.
        if (!Defined(crossSize) && StretchesCross(s, cs) && Defined(innerCross) && !it.autoCross[0] && !it.autoCross[1])
          crossSize = innerCross - it.marginCross[0] - it.marginCross[1];
        const float mAvail = Defined(availMain) ? availMain - it.marginMain[0] - it.marginMain[1] : NAN;
        if (row)
          LayoutNode(c, NAN, crossSize, mAvail, NAN, innerW, innerH, dir);
        else
          LayoutNode(c, crossSize, NAN, Defined(innerCross) ? innerCross : availInnerW, mAvail, innerW, innerH, dir);
        basis = row ? c->m_layout.width : c->m_layout.height;
      }
      const float padMain = row ? PadOf(c, true, cdir, innerW) : PadOf(c, false, cdir, innerW);
      // Padding and border are the floor here as well, so a basis of 0 still leaves room for them.
      it.basis = std::max(basis, padMain);
      // Lines are broken with this limited size, before any growing or shrinking.
      it.hypothetical = Clamp(it.basis, it.minMain, it.maxMain);
      it.main = it.hypothetical;
    }

    // Lines.
    std::vector<Line> lines;
    const float lineLimit = Defined(innerMain) ? innerMain : availMain;
    {
      Line line;
      float used = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        const float outer = items[i].OuterMain();
        // An item too long for any line still gets one, because a line breaks only when it already
        // holds something. With a limit of 100, a gap of 10 and items of 40, two make 90 and the
        // third would make 140, so it starts a new line. The 0.001 absorbs float error.
        if (s.flexWrap != Wrap::NoWrap && line.count > 0 && Defined(lineLimit) && used + gapMain + outer > lineLimit + 0.001f) {
          lines.push_back(line);
          line = Line{i, 0, 0};
          used = 0;
        }
        used += (line.count > 0 ? gapMain : 0) + outer;
        ++line.count;
      }
      // Even without items there is one line, so later code can rely on lines not being empty.
      if (line.count > 0 || lines.empty()) lines.push_back(line);
    }

    // The container's main size when it follows its content.
    if (!Defined(innerMain)) {
      float widest = 0;
      // The longest line decides the content size.
      for (const Line& ln : lines) widest = std::max(widest, LineOuter(items, ln, gapMain));
      const float padMain = row ? padW : padH;
      float size = Clamp(widest + padMain, row ? minW : minH, row ? maxW : maxH);
      // Never wider than the available space when it is bounded.
      const float avail = row ? availW : availH;
      // Content of 300 in an available 200 gives 200, and ResolveFlexible can then shrink the
      // items. An explicit maximum replaces this cap.
      if (Defined(avail) && size > avail && !Defined(row ? maxW : maxH)) size = std::max(avail, padMain);
      innerMain = std::max(0.0f, size - padMain);
      if (row) {
        w = size;
        innerW = innerMain;
      } else {
        h = size;
        innerH = innerMain;
      }
    }

    // Flexible lengths, then cross sizes from each item's own layout.
    for (Line& ln : lines) {
      // Has to come first: the layouts below take the final it.main and give back the cross size
      // that belongs to it.
      ResolveFlexible(items, ln, innerMain, gapMain, s);
      for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
        Item& it = items[i];
        Node* c = it.node;
        const Style& cs = c->m_style;
        float crossSize = Resolve(row ? cs.height : cs.width, innerCross);
        if (!Defined(crossSize) && Defined(cs.aspectRatio) && cs.aspectRatio > 0)
          crossSize = row ? it.main / cs.aspectRatio : it.main * cs.aspectRatio;
        if (row)
          LayoutNode(c, it.main, crossSize, it.main, availInnerH, innerW, innerH, dir);
        else
          LayoutNode(c, crossSize, it.main, availInnerW, it.main, innerW, innerH, dir);
        // This replaces whatever the measuring pass left in the child, since a different main size
        // can change the cross size.
        it.cross = row ? c->m_layout.height : c->m_layout.width;
        ln.cross = std::max(ln.cross, it.OuterCross());
      }
      // Checked after flexing, so it reports only items that could not shrink enough to fit.
      if (LineOuter(items, ln, gapMain) > innerMain + 0.001f) l.hadOverflow = true;
    }

    // The container's cross size when it follows its content.
    if (!Defined(innerCross)) {
      float total = 0;
      // Gaps lie between lines, so the first line adds none.
      for (size_t i = 0; i < lines.size(); ++i) total += lines[i].cross + (i > 0 ? gapCross : 0);
      const float padCross = row ? padH : padW;
      const float size = Clamp(total + padCross, row ? minH : minW, row ? maxH : maxW);
      innerCross = std::max(0.0f, size - padCross);
      if (row) {
        h = size;
        innerH = innerCross;
      } else {
        w = size;
        innerW = innerCross;
      }
    }
    // Both sizes are known by now: any that neither caller, style nor ratio gave was filled in
    // from the content above.
    l.width = w;
    l.height = h;

    // Lines across the cross axis (align-content); a single line without
    // wrapping takes the whole cross size.
    float crossLead = 0, crossBetween = 0;
    if (s.flexWrap == Wrap::NoWrap && lines.size() == 1) {
      // The single line fills the container, so align-items works over the full cross size and
      // align-content has no effect.
      lines[0].cross = innerCross;
    } else {
      float total = 0;
      for (size_t i = 0; i < lines.size(); ++i) total += lines[i].cross + (i > 0 ? gapCross : 0);
      // This can be negative. Center and flex-end still use it, letting lines overflow on both
      // sides or at the start, while the other modes do nothing with it.
      const float remaining = innerCross - total;
      const float count = static_cast<float>(lines.size());
      switch (s.alignContent) {
        case Align::Center: crossLead = remaining / 2; break;
        case Align::FlexEnd: crossLead = remaining; break;
        case Align::Stretch:
          if (remaining > 0)
            for (Line& ln : lines) ln.cross += remaining / count;
          break;
        case Align::SpaceBetween:
          if (remaining > 0 && lines.size() > 1) crossBetween = remaining / (count - 1);
          break;
        // Three lines with 60 left over get 20 between them and 10 at the ends. Space-evenly
        // divides the same 60 by four and uses 15 everywhere.
        case Align::SpaceAround:
          if (remaining > 0) {
            crossBetween = remaining / count;
            crossLead = crossBetween / 2;
          }
          break;
        case Align::SpaceEvenly:
          if (remaining > 0) {
            crossBetween = remaining / (count + 1);
            crossLead = crossBetween;
          }
          break;
        default: break;
      }
    }

    // Positions.
    const float mainOrigin = row ? l.border[Left] + l.padding[Left] : l.border[Top] + l.padding[Top];
    const float crossOrigin = row ? l.border[Top] + l.padding[Top] : l.border[Left] + l.padding[Left];
    float lineCrossPos = crossLead;
    for (Line& ln : lines) {
      // Main axis: auto margins first, then justify-content.
      float remaining = innerMain - LineOuter(items, ln, gapMain);
      int autoMargins = 0;
      for (size_t i = ln.first; i < ln.first + ln.count; ++i)
        autoMargins += (items[i].autoMain[0] ? 1 : 0) + (items[i].autoMain[1] ? 1 : 0);
      float lead = 0, between = 0;
      // Auto margins absorb the free space, so justify-content has no say on a line that has any.
      if (autoMargins > 0) {
        // With 90 free and three auto margins, each takes 30. On an overflowing line they stay 0
        // rather than going negative.
        const float each = std::max(0.0f, remaining) / static_cast<float>(autoMargins);
        for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
          if (items[i].autoMain[0]) items[i].marginMain[0] += each;
          if (items[i].autoMain[1]) items[i].marginMain[1] += each;
        }
      } else {
        const float count = static_cast<float>(ln.count);
        switch (s.justifyContent) {
          case Justify::Center: lead = remaining / 2; break;
          case Justify::FlexEnd: lead = remaining; break;
          case Justify::SpaceBetween:
            if (remaining > 0 && ln.count > 1) between = remaining / (count - 1);
            break;
          case Justify::SpaceAround:
            if (remaining > 0) {
              between = remaining / count;
              lead = between / 2;
            }
            break;
          case Justify::SpaceEvenly:
            if (remaining > 0) {
              between = remaining / (count + 1);
              lead = between;
            }
            break;
          default: break;
        }
      }
      float pos = lead;
      for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
        Item& it = items[i];
        Node* c = it.node;
        const Style& cs = c->m_style;
        // Cross axis: align-self within the line, stretching an auto cross size.
        Align align = cs.alignSelf == Align::Auto ? s.alignItems : cs.alignSelf;
        const bool crossAuto = (row ? cs.height : cs.width).unit != Unit::Point &&
                               (row ? cs.height : cs.width).unit != Unit::Percent;
        if (align == Align::Stretch && crossAuto && !it.autoCross[0] && !it.autoCross[1] &&
            !(Defined(cs.aspectRatio) && cs.aspectRatio > 0)) {
          const float stretched =
              Clamp(std::max(0.0f, ln.cross - it.marginCross[0] - it.marginCross[1]), it.minCross, it.maxCross);
          // Another layout is needed only if the size really changes; the child's own children
          // then have to be arranged for the new size.
          if (stretched != it.cross) {
            it.cross = stretched;
            if (row)
              LayoutNode(c, it.main, it.cross, it.main, it.cross, innerW, innerH, dir);
            else
              LayoutNode(c, it.cross, it.main, it.cross, it.main, innerW, innerH, dir);
          }
        }
        float crossPos = 0;
        // Taken after stretching, so a stretched item without limits leaves nothing to distribute.
        const float freeCross = ln.cross - it.OuterCross();
        // Auto cross margins override the alignment: two of them centre the item, and a single
        // leading one pushes it to the line's end.
        if (it.autoCross[0] && it.autoCross[1])
          crossPos = std::max(0.0f, freeCross) / 2;
        else if (it.autoCross[0])
          crossPos = std::max(0.0f, freeCross);
        else if (it.autoCross[1])
          crossPos = 0;
        else if (align == Align::Center)
          crossPos = freeCross / 2;
        else if (align == Align::FlexEnd)
          crossPos = freeCross;
        const float mainStart = pos + it.marginMain[0];
        const float crossStart = lineCrossPos + crossPos + it.marginCross[0];
        // Flow positions are mirrored here for reversed flows: in an inner size of 300, an 80 wide
        // item at flow position 0 lands at 220.
        const float mainCoord = mainFromEnd ? innerMain - mainStart - it.main : mainStart;
        const float crossCoord = crossFromEnd ? innerCross - crossStart - it.cross : crossStart;
        flex::Layout& cl = c->m_layout;
        cl.left = row ? mainOrigin + mainCoord : crossOrigin + crossCoord;
        cl.top = row ? crossOrigin + crossCoord : mainOrigin + mainCoord;
        // Shifts only this child. pos advances by the flow size below, so its siblings stay where
        // they would be without the offset.
        ApplyRelativeOffsets(c, innerW, innerH);
        pos += it.OuterMain() + between + gapMain;
      }
      lineCrossPos += ln.cross + crossBetween + gapCross;
    }

    // Absolutely positioned children: against the content box, from their insets
    // or, without them, where justify and align would put a lone item.
    for (Node* c : absolutes) LayoutAbsolute(n, c, innerW, innerH, dir, row, mainFromEnd, crossFromEnd);

    // Right and bottom from the parent's size.
    for (Node* c : n->m_children) {
      flex::Layout& cl = c->m_layout;
      // Measured from the parent's outer edge, like left and top. Needs the child's final size and
      // place, hence a separate pass at the end.
      cl.right = w - cl.left - cl.width;
      cl.bottom = h - cl.top - cl.height;
    }
  }

  static Value GapValue(const Style& s, Gutter g) {
    const Value& v = s.gap[static_cast<int>(g)];
    return v.unit != Unit::Undefined ? v : s.gap[static_cast<int>(Gutter::All)];
  }

  // Tells whether the child would be stretched, judging by alignment and style alone. Auto margins
  // are left to the caller.
  static bool StretchesCross(const Style& parent, const Style& child) {
    const Align a = child.alignSelf == Align::Auto ? parent.alignItems : child.alignSelf;
    const Value& crossStyle = IsRow(parent.flexDirection) ? child.height : child.width;
    return a == Align::Stretch && crossStyle.unit != Unit::Point && crossStyle.unit != Unit::Percent;
  }

  // Adds up padding and border along one axis straight from the style, because a child's m_layout
  // may not be filled yet when its basis is worked out.
  static float PadOf(Node* c, bool horizontal, Direction dir, float ownerW) {
    const Style& cs = c->m_style;
    const int a = horizontal ? Left : Top, b = horizontal ? Right : Bottom;
    return EdgeSize(cs.padding, a, dir, ownerW) + EdgeSize(cs.padding, b, dir, ownerW) +
           Or(Resolve(EdgeValue(cs.border, a, dir), NAN), 0.0f) + Or(Resolve(EdgeValue(cs.border, b, dir), NAN), 0.0f);
  }

  // Length of a line with margins and inner gaps, using the current main sizes: the hypothetical
  // ones before ResolveFlexible and the final ones after it.
  static float LineOuter(const std::vector<Item>& items, const Line& ln, float gap) {
    float total = 0;
    for (size_t i = ln.first; i < ln.first + ln.count; ++i) total += items[i].OuterMain() + (i > ln.first ? gap : 0);
    return total;
  }

  // Grows or shrinks the items of a line into the main size; items that hit
  // their min or max are frozen there and the rest share what is left.
  static void ResolveFlexible(std::vector<Item>& items, const Line& ln, float innerMain, float gap, const Style&) {
    for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
      items[i].frozen = false;
      items[i].main = items[i].hypothetical;
    }
    // Every round that continues has frozen at least one more item, so count + 1 rounds are
    // enough.
    for (size_t round = 0; round <= ln.count; ++round) {
      float used = 0;
      for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
        const Item& it = items[i];
        // Items still free are counted at their hypothetical size, not at last round's result, so
        // the space is shared out afresh.
        used += (it.frozen ? it.main : it.hypothetical) + it.marginMain[0] + it.marginMain[1] + (i > ln.first ? gap : 0);
      }
      const float free = innerMain - used;
      const bool growing = free > 0;
      float weights = 0;
      for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
        const Item& it = items[i];
        if (it.frozen) continue;
        const Style& cs = it.node->m_style;
        // Shrinking is weighted by size as well, so large items give up more: bases of 300 and 100
        // with a factor of 1 and 80 too much lose 60 and 20.
        weights += growing ? ResolvedFlexGrow(cs) : ResolvedFlexShrink(cs) * it.basis;
      }
      // Nothing to share or nobody to take it: the sizes stand as they are.
      if (free == 0 || weights <= 0) break;
      bool clamped = false;
      for (size_t i = ln.first; i < ln.first + ln.count; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        const Style& cs = it.node->m_style;
        const float weight = growing ? ResolvedFlexGrow(cs) : ResolvedFlexShrink(cs) * it.basis;
        const float target = it.hypothetical + free * weight / weights;
        const float limited = Clamp(target, it.minMain, it.maxMain);
        const float floor = PadOf(it.node, IsRow(it.node->m_parent->m_style.flexDirection), it.node->m_layout.direction, NAN);
        it.main = std::max(limited, floor);
        // A limit stopped the item. Three items with basis 0 and grow 1 in 300 aim at 100 each; if
        // one has a maximum of 50 it freezes there, and the next round gives the others 250 / 2 =
        // 125.
        if (it.main != target) {
          it.frozen = true;
          clamped = true;
        }
      }
      if (!clamped) break;
    }
  }

  static void ApplyRelativeOffsets(Node* c, float ownerW, float ownerH) {
    const Style& cs = c->m_style;
    // Static nodes ignore their insets. For the rest, left beats right and top beats bottom, and a
    // right or bottom inset moves the node the opposite way.
    if (cs.positionType == PositionType::Static) return;
    const Direction dir = c->m_layout.direction;
    const float left = Resolve(EdgeValue(cs.position, Left, dir), ownerW);
    const float right = Resolve(EdgeValue(cs.position, Right, dir), ownerW);
    const float top = Resolve(EdgeValue(cs.position, Top, dir), ownerH);
    const float bottom = Resolve(EdgeValue(cs.position, Bottom, dir), ownerH);
    if (Defined(left))
      c->m_layout.left += left;
    else if (Defined(right))
      c->m_layout.left -= right;
    if (Defined(top))
      c->m_layout.top += top;
    else if (Defined(bottom))
      c->m_layout.top -= bottom;
  }

  static void LayoutAbsolute(Node* n, Node* c, float innerW, float innerH, Direction dir, bool row, bool mainFromEnd,
                             bool crossFromEnd) {
    const Style& s = n->m_style;
    const Style& cs = c->m_style;
    const flex::Layout& l = n->m_layout;
    const Direction cdir = cs.direction == Direction::Inherit ? dir : cs.direction;
    const float left = Resolve(EdgeValue(cs.position, Left, cdir), innerW);
    const float right = Resolve(EdgeValue(cs.position, Right, cdir), innerW);
    const float top = Resolve(EdgeValue(cs.position, Top, cdir), innerH);
    const float bottom = Resolve(EdgeValue(cs.position, Bottom, cdir), innerH);
    float m[4];
    for (int e = 0; e < 4; ++e) m[e] = EdgeSize(cs.margin, e, cdir, innerW);
    float w = Resolve(cs.width, innerW);
    float h = Resolve(cs.height, innerH);
    // Two opposite insets fix a missing size: left 10 and right 30 in an inner width of 400 leave
    // 360, less any margins.
    if (!Defined(w) && Defined(left) && Defined(right)) w = std::max(0.0f, innerW - left - right - m[Left] - m[Right]);
    if (!Defined(h) && Defined(top) && Defined(bottom)) h = std::max(0.0f, innerH - top - bottom - m[Top] - m[Bottom]);
    // A size that is still NaN is found from the child's aspect ratio or content. The placing
    // below needs the result in cl.width and cl.height.
    LayoutNode(c, w, h, innerW, innerH, innerW, innerH, dir);
    flex::Layout& cl = c->m_layout;
    const float originX = l.border[Left] + l.padding[Left];
    const float originY = l.border[Top] + l.padding[Top];
    // Finds the offset along one axis for a child without insets there. The main axis follows
    // justify-content and the cross axis align-self or align-items; anything not handled stays at
    // the flow start. Reversed flows are mirrored as for normal items.
    auto lone = [&](bool mainAxis, float inner, float size, float lead, float trail, bool fromEnd) {
      float free = inner - size - lead - trail;
      float pos = 0;
      if (mainAxis) {
        if (s.justifyContent == Justify::Center || s.justifyContent == Justify::SpaceAround ||
            s.justifyContent == Justify::SpaceEvenly)
          pos = free / 2;
        else if (s.justifyContent == Justify::FlexEnd)
          pos = free;
      } else {
        const Align a = cs.alignSelf == Align::Auto ? s.alignItems : cs.alignSelf;
        if (a == Align::Center) pos = free / 2;
        else if (a == Align::FlexEnd) pos = free;
      }
      const float start = pos + lead;
      return fromEnd ? inner - start - size : start;
    };
    if (Defined(left))
      cl.left = originX + left + m[Left];
    else if (Defined(right))
      cl.left = originX + innerW - right - m[Right] - cl.width;
    else
      cl.left = originX + lone(row, innerW, cl.width, m[Left], m[Right], row ? mainFromEnd : crossFromEnd);
    if (Defined(top))
      cl.top = originY + top + m[Top];
    else if (Defined(bottom))
      cl.top = originY + innerH - bottom - m[Bottom] - cl.height;
    else
      cl.top = originY + lone(!row, innerH, cl.height, m[Top], m[Bottom], row ? crossFromEnd : mainFromEnd);
  }

  static void ZeroTree(Node* n) {
    // The whole subtree is cleared, because layout never descends below a hidden node.
    n->m_layout = flex::Layout{};
    for (Node* c : n->m_children) ZeroTree(c);
  }

  // Rounds positions and sizes to whole pixels from their absolute place, so that
  // neighbours meet without gaps.
  static void Round(Node* n, float absLeft, float absTop) {
    flex::Layout& l = n->m_layout;
    const float x = absLeft + l.left, y = absTop + l.top;
    const float roundedX = std::round(x), roundedY = std::round(y);
    // The size is the distance between two rounded edges. At x = 10.4 a width of 20.4 ends at
    // 30.8, so the box runs from 10 to 31 and becomes 21 wide, meeting a neighbour that starts at
    // 30.8.
    const float newWidth = std::round(x + l.width) - roundedX;
    const float newHeight = std::round(y + l.height) - roundedY;
    l.left = std::round(l.left);
    l.top = std::round(l.top);
    l.width = newWidth;
    l.height = newHeight;
    // Children receive the unrounded origin, so rounding errors do not add up with depth.
    for (Node* c : n->m_children) Round(c, x, y);
    // Has to follow the recursion, since it uses the children's rounded positions and sizes.
    for (Node* c : n->m_children) {
      flex::Layout& cl = c->m_layout;
      cl.right = l.width - cl.left - cl.width;
      cl.bottom = l.height - cl.top - cl.height;
    }
  }
};

// Nodes do not own each other: destroying one unlinks it on both sides, so no parent or child
// keeps a pointer to it, and its children live on as roots.
Node::~Node() {
  if (m_parent != nullptr) m_parent->RemoveChild(this);
  for (Node* c : m_children) c->m_parent = nullptr;
}

void Node::InsertChild(Node* child, size_t index) {
  if (child == nullptr || child == this) return;
  // A node has one parent at most, so inserting it elsewhere moves it.
  if (child->m_parent != nullptr) child->m_parent->RemoveChild(child);
  // Limited after the removal, which may have shortened this very list: moving A to index 3 in A,
  // B, C finds two children left and appends it at 2.
  index = std::min(index, m_children.size());
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->m_parent = this;
}

void Node::RemoveChild(Node* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  // A node that is not a child here keeps the parent it has.
  if (it == m_children.end()) return;
  m_children.erase(it);
  child->m_parent = nullptr;
}

void Node::RemoveAllChildren() {
  // The back pointers have to be cleared while the list still names the children.
  for (Node* c : m_children) c->m_parent = nullptr;
  m_children.clear();
}

void Node::CalculateLayout(float availableWidth, float availableHeight, Direction direction) {
  // The root takes its style size, else the available size.
  const float w = Defined(Resolve(m_style.width, availableWidth)) ? NAN : availableWidth;
  // NaN leaves the size to LayoutNode, which then takes it from the style. Otherwise the root
  // fills the available size, unless a maximum is set: then it is sized from its content within
  // that maximum.
  const float h = Defined(Resolve(m_style.height, availableHeight)) ? NAN : availableHeight;
  Engine::LayoutNode(this, Defined(Resolve(m_style.maxWidth, availableWidth)) ? NAN : w,
                 Defined(Resolve(m_style.maxHeight, availableHeight)) ? NAN : h, availableWidth, availableHeight,
                 availableWidth, availableHeight, direction == Direction::Inherit ? Direction::LTR : direction);
  // No parent places the root, so its margins serve as its position. They have to be set before
  // Round, which starts from them.
  m_layout.left = Or(Resolve(EdgeValue(m_style.margin, Left, m_layout.direction), availableWidth), 0.0f);
  m_layout.top = Or(Resolve(EdgeValue(m_style.margin, Top, m_layout.direction), availableWidth), 0.0f);
  Engine::Round(this, 0, 0);
  // Taken after rounding, so the value agrees with the final left and width. Without an available
  // width the root's own width stands in.
  m_layout.right = Or(availableWidth, m_layout.width) - m_layout.left - m_layout.width;
  m_layout.bottom = Or(availableHeight, m_layout.height) - m_layout.top - m_layout.height;
}

}  // namespace flex
