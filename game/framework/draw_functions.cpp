// Drawing helpers the game's Draw and Draw GUI events call: a ring as one
// triangle strip, a bent line with a colour gradient, an endless ticker of texts,
// a partial ring of dots and a dashed circle. They keep nothing between calls;
// what each leaves in the shared draw colour is part of what callers rely on.
//
// A count or spacing that cannot end a loop (negative, boundless, or a spacing
// of 0) draws nothing: the callers always pass sane values, and a bad one must
// not hang the frame.
#include <cmath>
#include <optional>

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "game/framework/PointMemo.h"

namespace kvl {

namespace {

constexpr double kTriangleStrip = 5;
constexpr double kPi = 3.141592653589793;
// The ticker keeps the widths of this many texts on the stack; longer strips
// (none in the game) measure into an array.
constexpr int kTickerStackTexts = 32;

// A number that can bound a loop: neither infinite nor NaN.
bool Bounded(const Value& v) { return !is_infinity(v) && !is_nan(v); }

// The points of the rings and of the bent lines' joints drawn lately.
PointMemo g_RingPoints, g_CurvePoints;

// The rim points of a bent line's round stamp of radius r: the fewest (a
// multiple of 4, from 8) whose polygon stays within a quarter of a room pixel of
// the circle, and never more than the precision set. The seams' stamps of
// radius 2.5 take 8 instead of the default 24: a third of the tiny triangles,
// and no stamp is further than 0.2 pixels from its 24-point shape.
int32_t StampPrecision(double r, int32_t set) {
  for (int32_t p = 8; p < set; p += 4)
    if (r * (1 - std::cos(kPi / p)) <= 0.25) return p;
  return set;
}

// Draws the stamps of one bent line at their precision, and sets the caller's
// precision again when it goes out of scope.
class StampCircles {
 public:
  explicit StampCircles(const Value& r) : set_(draw_get_circle_precision()) {
    const int32_t p = is_nan(r) ? set_.Int() : StampPrecision(r.Real(), set_.Int());
    changed_ = !(set_ == p);
    if (changed_) draw_set_circle_precision(p);
  }
  ~StampCircles() {
    if (changed_) draw_set_circle_precision(set_);
  }
  StampCircles(const StampCircles&) = delete;
  StampCircles& operator=(const StampCircles&) = delete;

 private:
  Value set_;
  bool changed_ = false;
};

}  // namespace
}  // namespace kvl

// draw_circle_width(x, y, r, w, segments, colour)
KVL_SCRIPT(kvl_Script_draw_circle_width) {
  const Value &cx = args[0], &cy = args[1], &r = args[2], &w = args[3];
  Value step = 360 / args[4];
  draw_set_colour(args[5]);
  // A negative or boundless count gives a step that never reaches 360.
  if (step > 0) {
    draw_primitive_begin(kTriangleStrip);
    const Value outer = r + w;
    // The strip's points depend on these numbers alone.
    PointMemo::Key key;
    const bool keyed = key.Add(cx) && key.Add(cy) && key.Add(r) && key.Add(outer) && key.Add(step);
    const std::vector<double>* kept = keyed ? g_RingPoints.Find(key) : nullptr;
    if (kept != nullptr) {
      const std::vector<double>& p = *kept;
      if (!detail::DrawVertices(p.data(), p.size() / 2))
        for (size_t n = 0; n + 1 < p.size(); n += 2) draw_vertex(p[n], p[n + 1]);
    } else {
      std::vector<double>* fill = keyed ? &g_RingPoints.Fill() : nullptr;
      Value d[4];  // both radii's lengthdir_x and _y at the angle
      for (Value a = 0.0; a <= 360; a += step) {
        lengthdir_two(r, outer, a, d);
        const Value p[4] = {cx + d[0], cy + d[1], cx + d[2], cy + d[3]};
        draw_vertex(p[0], p[1]);
        draw_vertex(p[2], p[3]);
        if (fill != nullptr)
          for (const Value& c : p) fill->push_back(c.Real());
      }
      if (fill != nullptr) g_RingPoints.Keep(key);
    }
    draw_primitive_end();
  }
  draw_set_colour(c_white);
  return {};
}

// scr_draw_curved_line(x1, y1, x2, y2, colour1, colour2, bend, width, segments, direction)
KVL_SCRIPT(kvl_Script_scr_draw_curved_line) {
  const Value &x1 = args[0], &y1 = args[1], &x2 = args[2], &y2 = args[3];
  const Value &colour1 = args[4], &colour2 = args[5], &width = args[7];
  Value segments = args[8];
  if (segments.IsUndefined() || segments <= 1) segments = 24;
  Value bend = clamp(args[6], 0, 45);
  Value direction = args[9];
  direction = direction.IsUndefined() ? Value(1.0) : sign(direction);
  if (direction == 0) direction = 1;
  // A boundless count would never reach its last segment.
  if (!Bounded(segments)) return {};

  Value d = point_distance(x1, y1, x2, y2);
  if (d == 0) {
    draw_set_colour(colour1);
    if (width > 1) {
      const StampCircles precision(width * 0.5);
      draw_circle(x1, y1, width * 0.5, false);
    } else {
      draw_point(x1, y1);
    }
    return {};
  }
  Value dx = x2 - x1, dy = y2 - y1;
  Value nx = -dy / d, ny = dx / d;
  // The curve meets the straight line at each end at the bend angle; direction 1
  // bends to the right of the way from start to end on the screen.
  Value lift = d / 2 * tan(degtorad(bend)) * direction;
  Value ctrlX = (x1 + x2) * 0.5 + nx * lift, ctrlY = (y1 + y2) * 0.5 + ny * lift;

  Value savedColour = draw_get_colour(), savedAlpha = draw_get_alpha();
  Value r1 = colour_get_red(colour1), g1 = colour_get_green(colour1), b1 = colour_get_blue(colour1);
  Value r2 = colour_get_red(colour2), g2 = colour_get_green(colour2), b2 = colour_get_blue(colour2);
  const bool oneColour = r1 == r2 && g1 == g2 && b1 == b2;
  // The channels are whole numbers, so in one colour they are the same numbers,
  // and lerp(a, a, t) is a exactly for the finite t of the segments: every joint
  // has the colour of t = 1, found once.
  const Value oneK =
      oneColour ? make_colour_rgb(floor(lerp(r1, r2, 1)), floor(lerp(g1, g2, 1)), floor(lerp(b1, b2, 1))) : Value();
  // The joints depend on these numbers alone: with a list kept for them, joint n
  // (from 1) is read from it; else the first pass over the joints fills one.
  PointMemo::Key key;
  const bool keyed = key.Add(x1) && key.Add(y1) && key.Add(x2) && key.Add(y2) && key.Add(ctrlX) &&
                     key.Add(ctrlY) && key.Add(segments);
  const std::vector<double>* kept = keyed ? g_CurvePoints.Find(key) : nullptr;
  std::vector<double>* fill = keyed && kept == nullptr ? &g_CurvePoints.Fill() : nullptr;
  // Segment i's end point (joint n) and colour.
  auto joint = [&](const Value& i, size_t n, Value& bx, Value& by) {
    if (kept != nullptr) {
      bx = (*kept)[2 * n - 2];
      by = (*kept)[2 * n - 1];
      if (oneColour) return oneK;
    }
    const Value t = i / segments;
    if (kept == nullptr) {
      const Value u = 1 - t;
      bx = u * u * x1 + 2 * t * u * ctrlX + t * t * x2;
      by = u * u * y1 + 2 * t * u * ctrlY + t * t * y2;
    }
    if (oneColour) return oneK;
    return make_colour_rgb(floor(lerp(r1, r2, t)), floor(lerp(g1, g2, t)), floor(lerp(b1, b2, t)));
  };
  // In one colour every piece blends into the target the same way, so their order
  // changes no pixel: then all segments go first and all stamps after, a batch of
  // lines and one of circles (a line and a filled circle by turns break the batch
  // at every piece: 720 submissions for the arena's 360-segment seams). A gradient
  // keeps the pieces in order.
  const bool stamps = width > 1;
  const bool stampsInTurn = stamps && !oneColour;
  const Value stamp = width * 0.5;
  std::optional<StampCircles> precision;
  if (stamps) precision.emplace(stamp);
  Value px = x1, py = y1;
  if (stampsInTurn) {
    draw_set_colour(make_colour_rgb(r1, g1, b1));
    draw_circle(x1, y1, stamp, false);
  }
  if (kept != nullptr && oneColour) {
    // The kept joints in one colour: the same calls as the loop below makes, all
    // in one call when the built-ins are the linked ones.
    const std::vector<double>& p = *kept;
    if (!detail::DrawLinePath(oneK, x1, y1, p.data(), p.size() / 2)) {
      double qx = x1.Real(), qy = y1.Real();
      for (size_t j = 0; j + 1 < p.size(); j += 2) {
        draw_set_colour(oneK);
        draw_line(qx, qy, p[j], p[j + 1]);
        qx = p[j];
        qy = p[j + 1];
      }
    }
  } else {
    size_t n = 1;
    for (Value i = 1.0; i <= segments; i += 1, ++n) {
      Value bx, by;
      const Value k = joint(i, n, bx, by);
      if (fill != nullptr) fill->insert(fill->end(), {bx.Real(), by.Real()});
      draw_set_colour(k);
      draw_line(px, py, bx, by);
      if (stampsInTurn) {
        draw_set_colour(k);
        draw_circle(bx, by, stamp, false);
      }
      px = bx;
      py = by;
    }
  }
  if (fill != nullptr) {
    g_CurvePoints.Keep(key);
    kept = fill;
  }
  if (stamps && oneColour) {
    draw_set_colour(make_colour_rgb(r1, g1, b1));
    draw_circle(x1, y1, stamp, false);
    if (kept != nullptr) {
      const std::vector<double>& p = *kept;
      if (!detail::DrawCircles(oneK, p.data(), p.size() / 2, stamp, false))
        for (size_t j = 0; j + 1 < p.size(); j += 2) {
          draw_set_colour(oneK);
          draw_circle(p[j], p[j + 1], stamp, false);
        }
    } else {
      size_t n = 1;
      for (Value i = 1.0; i <= segments; i += 1, ++n) {
        Value bx, by;
        draw_set_colour(joint(i, n, bx, by));
        draw_circle(bx, by, stamp, false);
      }
    }
  }
  draw_set_colour(savedColour);
  draw_set_alpha(savedAlpha);
  return {};
}

// draw_text_scroll(x, y, W, -, texts, sep, wrap, xscale, yscale, angle,
//                  4 colours of even texts, 4 colours of odd texts, alpha, speed, gap)
KVL_SCRIPT(kvl_Script_draw_text_scroll) {
  const Value &x = args[0], &y = args[1], &texts = args[4];
  const Value &sep = args[5], &wrap = args[6], &xscale = args[7], &yscale = args[8], &angle = args[9];
  const Value &alpha = args[18], &speed = args[19], &gap = args[20];
  Value n = is_array(texts) ? array_length(texts) : Value(0.0);
  if (n == 0) return {};
  const int count = n.Int();
  Value stackWidths[kTickerStackTexts];
  Value heapWidths;
  if (count > kTickerStackTexts) heapWidths = MakeArray(count);
  auto width = [&](int i) -> Value { return count > kTickerStackTexts ? heapWidths[i] : stackWidths[i]; };
  Value total = 0.0;
  for (int i = 0; i < count; ++i) {
    Value wi = max(string_width_ext(texts[i], sep, wrap) * xscale, 1);
    if (count > kTickerStackTexts)
      heapWidths.SetAt(i, wi);
    else
      stackWidths[i] = wi;
    total = total + wi + gap;
  }
  // A gap of -1 or less can stop the pen; then there is no strip to draw.
  if (!(total > 0)) return {};
  Value phase = global::current_time / 1000 * speed;
  Value offset = -(phase % total);
  Value end = x + args[2];
  for (Value cx = x + offset; cx < end;) {
    for (int i = 0; i < count; ++i) {
      const bool even = i % 2 == 0;
      const int c = even ? 10 : 14;
      Call(kvl_Script_draw_text_ext_transformed_color_loc, cx, y, texts[i], sep, wrap, xscale, yscale, angle, args[c],
           args[c + 1], args[c + 2], args[c + 3], alpha);
      cx = cx + width(i) + gap;
      if (cx > end) return {};
    }
  }
  return {};
}

// draw_ring_advanced(x, y, R, dot radius, spacing, fraction, start, offset, on, off, forwards, colour)
KVL_SCRIPT(kvl_Script_draw_ring_advanced) {
  const Value &cx = args[0], &cy = args[1], &radius = args[2], &dotRadius = args[3], &spacing = args[4];
  const Value &on = args[8], &off = args[9];
  Value f = clamp(args[5], 0, 1);
  Value s = args[10] ? Value(1.0) : Value(-1.0);
  Value sweep = 360 * f;
  Value a0 = args[6] + args[7];
  Value a1 = a0 + sweep * s;
  Value arc = 2 * kPi * radius * f;
  Value steps = max(1, floor(arc / spacing));
  Value period = max(1, on + off);
  draw_set_colour(args[11]);
  // A spacing of 0 or less gives no dot spacing at all (0 would be dots without end).
  if (!(spacing > 0) || !Bounded(steps)) return {};
  for (Value i = 0.0; i <= steps; i += 1) {
    if (off > 0 && i % period >= on) continue;
    Value a = lerp(a0, a1, i / steps);
    draw_circle(cx + lengthdir_x(radius, a), cy + lengthdir_y(radius, a), dotRadius, false);
  }
  return {};
}

// draw_dashed_circle(x, y, R, thickness, dashes, start, colour)
KVL_SCRIPT(kvl_Script_draw_dashed_circle) {
  const Value &cx = args[0], &cy = args[1], &radius = args[2], &thickness = args[3], &start = args[5];
  Value perDash = max(1, round(radius * 0.15));
  Value positions = args[4] * perDash * 2;
  draw_set_colour(args[6]);
  if (!Bounded(positions)) return {};
  for (Value i = 0.0; i < positions; i += 1) {
    // Whole dots per dash: even dash numbers are drawn, odd ones are the gaps.
    if (floor(floor(i) / floor(perDash)) % 2 == 0) {
      Value a = i / positions * 360 + start;
      draw_circle(cx + lengthdir_x(radius, a), cy + lengthdir_y(radius, a), thickness * 0.5, false);
    }
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_draw_functions) {
  BindGlobalScript(kvlv_draw_circle_width, kvl_Script_draw_circle_width);
  BindGlobalScript(kvlv_scr_draw_curved_line, kvl_Script_scr_draw_curved_line);
  BindGlobalScript(kvlv_draw_text_scroll, kvl_Script_draw_text_scroll);
  BindGlobalScript(kvlv_draw_ring_advanced, kvl_Script_draw_ring_advanced);
  BindGlobalScript(kvlv_draw_dashed_circle, kvl_Script_draw_dashed_circle);
  return {};
}
