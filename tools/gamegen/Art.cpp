// Our picture generator (see Art.h).
#include "tools/gamegen/Art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace gamegen {

namespace {

// Paints small RGBA pictures from a description that holds a size, a frame count, a style name and
// text attributes. Art_Draw builds a Style for one frame, picks a drawing function by the style
// name, and copies the finished canvas to the caller only at the end. The drawing functions read
// their settings through Style, so a missing attribute falls back to a default, and they layer
// plain shapes on its Canvas from back to front, which makes the order of calls part of the
// picture. Glyphs are small functions kept in a table by name and shared by several styles.
// Unknown colour, glyph or style names are thrown as Fail and become an error text in Art_Draw.
constexpr double kPi = 3.14159265358979323846;

// Eight bits per channel with straight alpha: the colour channels are not multiplied by a, so
// Blend has to weight them by alpha itself.
struct Colour {
  uint8_t r, g, b, a;
};

struct PaletteEntry {
  const char* name;
  Colour c;
};

// The game's one palette: warm street colours with a dark ink for outlines.
const PaletteEntry kPalette[] = {
    {"ink", {0x1d, 0x1b, 0x2a, 255}},    {"night", {0x2b, 0x30, 0x4f, 255}}, {"slate", {0x4a, 0x53, 0x70, 255}},
    {"grey", {0x8a, 0x90, 0xa0, 255}},   {"paper", {0xf2, 0xec, 0xdc, 255}}, {"white", {0xff, 0xff, 0xff, 255}},
    {"red", {0xe0, 0x3c, 0x3c, 255}},    {"crimson", {0xd0, 0x30, 0x30, 255}},
    {"orange", {0xf0, 0x8a, 0x2c, 255}}, {"gold", {0xf5, 0xc2, 0x31, 255}},
    {"yellow", {0xfa, 0xe6, 0x5a, 255}}, {"lime", {0x9c, 0xd6, 0x3a, 255}},   {"green", {0x3e, 0xa8, 0x5a, 255}},
    {"teal", {0x2c, 0xa6, 0xa0, 255}},   {"cyan", {0x5a, 0xd2, 0xee, 255}},   {"blue", {0x36, 0x6c, 0xd8, 255}},
    {"indigo", {0x4b, 0x3c, 0xa8, 255}}, {"violet", {0x9a, 0x4c, 0xc8, 255}}, {"pink", {0xf0, 0x7a, 0xb0, 255}},
    {"brown", {0x8a, 0x5a, 0x3a, 255}},  {"sand", {0xd8, 0xb8, 0x84, 255}},   {"wheat", {0xe8, 0xd4, 0xa8, 255}},
    {"shadow", {0x00, 0x00, 0x00, 110}},
    {"clear", {0x00, 0x00, 0x00, 0}},
};

// Thrown from deep inside the drawing code and caught in Art_Draw. It derives from nothing, so a
// handler for std::exception would not catch it; code that calls PaletteColour or FindGlyph
// outside Art_Draw has to catch Fail itself.
struct Fail {
  std::string what;
};

Colour PaletteColour(const std::string& name) {
  for (const PaletteEntry& e : kPalette)
    if (name == e.name) return e.c;
  throw Fail{"unknown palette colour " + name};
}

// Darkening scales the channel towards 0, lightening moves it along the rest of the way to 255.
// For v = 100, f = 0.5 gives 50 and f = 1.5 gives 100 + 155 * 0.5 = 177.5, cut to 177. Alpha stays
// as it was.
Colour Shade(Colour c, double f) {  // f < 1 darker, > 1 lighter
  auto ch = [&](uint8_t v) {
    const double x = f <= 1 ? v * f : v + (255 - v) * (f - 1);
    // The clamp comes before the cast because a factor above 2 would pass 255, and converting an
    // out-of-range double to uint8_t is undefined.
    return static_cast<uint8_t>(std::clamp(x, 0.0, 255.0));
  };
  return Colour{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// A canvas drawn with coverage from 4x4 samples per pixel.
class Canvas {
 public:
  // Starts fully transparent, so whatever a style leaves unpainted stays clear. The width is
  // widened to size_t before the multiplication, so the pixel count is not computed in int.
  Canvas(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, Colour{0, 0, 0, 0}) {}

  // Fills every pixel where `inside(x, y)` holds for a share of the samples.
  void Fill(const std::function<bool(double, double)>& inside, Colour c, double x0 = -1e9, double y0 = -1e9,
            double x1 = 1e9, double y1 = 1e9) {
    // The box only saves work: it is widened by a pixel and clipped to the canvas, which also
    // keeps the indices given to Blend in range. A box smaller than the shape would cut the shape
    // off. The default bounds of 1e9 still fit a 32-bit int after rounding, so a shape without a
    // box simply scans the whole canvas.
    const int ax = std::max(0, static_cast<int>(std::floor(x0)) - 1), ay = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int bx = std::min(m_w - 1, static_cast<int>(std::ceil(x1)) + 1), by = std::min(m_h - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = ay; y <= by; ++y)
      for (int x = ax; x <= bx; ++x) {
        // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in both directions. A shape
        // that takes in 8 of the 16 points is blended at half strength, which is where the smooth
        // edges come from.
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++n;
        if (n > 0) Blend(x, y, c, n / 16.0);
      }
  }

  void Circle(double cx, double cy, double r, Colour c) {
    Fill([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c, cx - r, cy - r,
         cx + r, cy + r);
  }
  void Ellipse(double cx, double cy, double rx, double ry, Colour c) {
    // Both radii are divisors in the test below, so an ellipse without width or height is dropped
    // here.
    if (rx <= 0 || ry <= 0) return;
    Fill([=](double x, double y) { return ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry) <= 1; },
         c, cx - rx, cy - ry, cx + rx, cy + ry);
  }
  void Ring(double cx, double cy, double r0, double r1, Colour c) {
    Fill([=](double x, double y) {
      const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      return d <= r1 * r1 && d >= r0 * r0;
    }, c, cx - r1, cy - r1, cx + r1, cy + r1);
  }
  void RoundRect(double x0, double y0, double x1, double y1, double r, Colour c) {
    // Limiting the radius to half the shorter side keeps the lower bound of the clamps below from
    // passing the upper one. A 10 by 4 box asked for radius 5 gets 2.
    r = std::max(0.0, std::min(r, std::min(x1 - x0, y1 - y0) / 2));
    Fill([=](double x, double y) {
      if (x < x0 || x > x1 || y < y0 || y > y1) return false;
      // Finds the nearest point of the box shrunk by r; the sample is inside if it lies within r
      // of that point. Only the corners are really tested, since elsewhere the distance is below r
      // on its own. With r = 0 the nearest point is the sample itself, which gives a plain
      // rectangle.
      const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    }, c, x0, y0, x1, y1);
  }
  void Rect(double x0, double y0, double x1, double y1, Colour c) { RoundRect(x0, y0, x1, y1, 0, c); }
  void Polygon(const std::vector<std::pair<double, double>>& p, Colour c) {
    // The inverted starting box makes an empty point list harmless: Fill then has no pixel to
    // visit, and the test below, which needs at least one point, is not called.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto [x, y] : p) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // Even-odd rule: each edge crossed by a ray to the right flips the answer, so an outline that
    // overlaps itself leaves a hole there. The points are captured by reference, which works
    // because Fill calls the test before it returns.
    Fill([&p](double x, double y) {
      bool in = false;
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto [xi, yi] = p[i];
        const auto [xj, yj] = p[j];
        // The first half holds only when the edge's ends lie on different sides of y, so yj - yi
        // cannot be zero in the division. Comparing with > on both ends counts a shared corner
        // once, not twice.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
      }
      return in;
    }, c, x0, y0, x1, y1);
  }
  // A stroke with round ends: a sample is inside when it lies within w / 2 of the nearest point of
  // the segment, so the stroke reaches w / 2 beyond both ends.
  void Line(double ax, double ay, double bx, double by, double w, Colour c) {
    const double r = w / 2;
    Fill([=](double x, double y) {
      const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
      // t is the position of the nearest point along the segment, held between the ends. A segment
      // of zero length would divide by zero, so it takes t = 0 and comes out as a disc.
      const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0;
      const double px = ax + t * dx - x, py = ay + t * dy - y;
      return px * px + py * py <= r * r;
    }, c, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r);
  }

  // Lays c over the pixel with its alpha scaled by cover. Two layers of alpha 30 give 0.118 +
  // 0.118 * 0.882 = 0.221, stored as 56, so repeated faint shapes build up. The position is not
  // checked: callers must stay inside the canvas, as Fill does by clipping.
  void Blend(int x, int y, Colour c, double cover) {
    Colour& d = m_px[static_cast<size_t>(y) * m_w + x];
    const double sa = c.a / 255.0 * cover, da = d.a / 255.0;
    const double oa = sa + da * (1 - sa);
    // When both the paint and the pixel are fully transparent, the division by oa in mix would be
    // by zero; the pixel is left as it is.
    if (oa <= 0) return;
    auto mix = [&](uint8_t s, uint8_t t) { return static_cast<uint8_t>(std::lround((s * sa + t * da * (1 - sa)) / oa)); };
    d = Colour{mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(std::lround(oa * 255))};
  }

  // Replaces the pixel outright, alpha included, where Blend would mix. It has no bounds check
  // either.
  void Put(int x, int y, Colour c) { m_px[static_cast<size_t>(y) * m_w + x] = c; }

  // Packs red into the lowest byte and alpha into the highest: palette red with e0, 3c, 3c and
  // alpha 255 becomes 0xff3c3ce0. The size and the pixel array are set together, so an image that
  // was used before can be passed in again.
  void To(zrpack::RgbaImage* out) const {
    out->width = m_w;
    out->height = m_h;
    out->pixels.resize(m_px.size());
    for (size_t i = 0; i < m_px.size(); ++i) {
      const Colour& c = m_px[i];
      out->pixels[i] = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                       static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.a) << 24;
    }
  }

  int W() const { return m_w; }
  int H() const { return m_h; }

 private:
  int m_w, m_h;
  std::vector<Colour> m_px;
};

// What a drawing function gets for one frame: the description, the frame index and the canvas to
// paint on. It keeps a reference to the description, which therefore has to outlive it; in
// Art_Draw both live through the call.
class Style {
 public:
  Style(const ArtDesc& s, int frame) : m_s(s), m_frame(frame), m_c(s.width, s.height) {}

  // The default stands in only when the key is absent. A key given with an empty value returns the
  // empty string.
  std::string Attr(const std::string& k, const std::string& def) const {
    auto it = m_s.attrs.find(k);
    return it == m_s.attrs.end() ? def : it->second;
  }
  Colour Col(const std::string& k, const std::string& def) const { return PaletteColour(Attr(k, def)); }
  // The default takes the same trip through text as a given value. Text that does not start with a
  // number reads as 0, not as the default, so callers clamp where 0 would do harm, as DrawTop does
  // with its blades.
  int Int(const std::string& k, int def) const { return std::atoi(Attr(k, std::to_string(def)).c_str()); }
  // Progress through the animation, starting at 0 and stopping one step short of 1: four frames
  // give 0, 0.25, 0.5 and 0.75. A motion that would be back at its start at 1 therefore loops
  // without showing the same pose twice.
  double T() const { return m_s.frames > 1 ? static_cast<double>(m_frame) / m_s.frames : 0.0; }

  Canvas& C() { return m_c; }
  int Frames() const { return m_s.frames; }
  double W() const { return m_s.width; }
  double H() const { return m_s.height; }
  double Cx() const { return m_s.width / 2.0; }
  double Cy() const { return m_s.height / 2.0; }
  // Radius of the largest circle that fits the picture. Several styles take a pixel off it so that
  // the softened edge is not cut by the border.
  double R() const { return std::min(m_s.width, m_s.height) / 2.0; }

  const ArtDesc& m_s;
  int m_frame;
  Canvas m_c;
};

// Same values as "ink" in the palette. Some styles draw with this constant and others look the
// name up, so both must change together or outlines will differ.
const Colour kInk = {0x1d, 0x1b, 0x2a, 255};

// --- glyphs: drawn into a box of size s centred on (cx, cy) ------------------------

using GlyphFn = void (*)(Canvas&, double cx, double cy, double s, Colour c);

// Builds the outline from points * 2 corners that alternate between the outer radius r1 and the
// inner radius r0. Since y grows downwards, the -kPi / 2 puts the first tip straight up when turn
// is 0; with five points the corners are 36 degrees apart.
void Star(Canvas& k, double cx, double cy, double r0, double r1, int points, double turn, Colour c) {
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn + i * kPi / points - kPi / 2, r = i % 2 == 0 ? r1 : r0;
    p.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
  }
  k.Polygon(p, c);
}

// Glyph lookup by name. The lambdas capture nothing, which is what lets them convert to GlyphFn.
// Each works in fractions of s from its centre with y growing downwards, so a glyph scales with
// its box; details are inked over the body and must come after it.
const struct {
  const char* name;
  GlyphFn fn;
} kGlyphs[] = {
    {"skull", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y - s * 0.08, s * 0.34, c);
       k.RoundRect(x - s * 0.2, y + s * 0.1, x + s * 0.2, y + s * 0.38, s * 0.05, c);
       k.Circle(x - s * 0.13, y - s * 0.06, s * 0.09, kInk);
       k.Circle(x + s * 0.13, y - s * 0.06, s * 0.09, kInk);
       k.Rect(x - s * 0.02, y + s * 0.2, x + s * 0.02, y + s * 0.38, kInk);
     }},
    {"clock", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y, s * 0.3, s * 0.4, c);
       k.Line(x, y, x, y - s * 0.25, s * 0.08, c);
       k.Line(x, y, x + s * 0.18, y, s * 0.08, c);
     }},
    {"accel", [](Canvas& k, double x, double y, double s, Colour c) {  // a lightning bolt
       k.Polygon({{x + s * 0.08, y - s * 0.42}, {x - s * 0.26, y + s * 0.06}, {x - s * 0.02, y + s * 0.06},
                  {x - s * 0.1, y + s * 0.42}, {x + s * 0.26, y - s * 0.08}, {x + s * 0.02, y - s * 0.08}}, c);
     }},
    {"balance", [](Canvas& k, double x, double y, double s, Colour c) {  // scales
       k.Line(x - s * 0.36, y - s * 0.2, x + s * 0.36, y - s * 0.2, s * 0.07, c);
       k.Line(x, y - s * 0.36, x, y + s * 0.3, s * 0.08, c);
       k.Rect(x - s * 0.22, y + s * 0.28, x + s * 0.22, y + s * 0.36, c);
       k.Polygon({{x - s * 0.44, y + s * 0.08}, {x - s * 0.28, y + s * 0.08}, {x - s * 0.36, y - s * 0.2}}, c);
       k.Polygon({{x + s * 0.28, y + s * 0.08}, {x + s * 0.44, y + s * 0.08}, {x + s * 0.36, y - s * 0.2}}, c);
     }},
    {"spin", [](Canvas& k, double x, double y, double s, Colour c) {  // a swirl of three arcs
       for (int i = 0; i < 3; ++i) {
         // The arms start a third of a turn apart. Each is a chain of eight short strokes that
         // turn by 0.22 radians while their distance from the centre grows from 0.14 to 0.38 of
         // the box; the round stroke ends hide the joints.
         const double a = i * 2 * kPi / 3;
         for (int j = 0; j < 8; ++j) {
           const double t0 = a + j * 0.22, t1 = a + (j + 1) * 0.22, r0 = s * (0.14 + j * 0.03), r1 = s * (0.14 + (j + 1) * 0.03);
           k.Line(x + std::cos(t0) * r0, y + std::sin(t0) * r0, x + std::cos(t1) * r1, y + std::sin(t1) * r1, s * 0.08, c);
         }
       }
       k.Circle(x, y, s * 0.08, c);
     }},
    {"weight", [](Canvas& k, double x, double y, double s, Colour c) {  // a kettlebell
       k.Ring(x, y - s * 0.2, s * 0.1, s * 0.18, c);
       k.Polygon({{x - s * 0.3, y + s * 0.38}, {x + s * 0.3, y + s * 0.38}, {x + s * 0.22, y - s * 0.08}, {x - s * 0.22, y - s * 0.08}}, c);
     }},
    {"plus", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Rect(x - s * 0.08, y - s * 0.34, x + s * 0.08, y + s * 0.34, c);
       k.Rect(x - s * 0.34, y - s * 0.08, x + s * 0.34, y + s * 0.08, c);
     }},
    {"minus", [](Canvas& k, double x, double y, double s, Colour c) { k.Rect(x - s * 0.34, y - s * 0.08, x + s * 0.34, y + s * 0.08, c); }},
    {"up", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x, y - s * 0.38}, {x + s * 0.32, y}, {x + s * 0.12, y}, {x + s * 0.12, y + s * 0.36}, {x - s * 0.12, y + s * 0.36}, {x - s * 0.12, y}, {x - s * 0.32, y}}, c);
     }},
    {"down", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x, y + s * 0.38}, {x + s * 0.32, y}, {x + s * 0.12, y}, {x + s * 0.12, y - s * 0.36}, {x - s * 0.12, y - s * 0.36}, {x - s * 0.12, y}, {x - s * 0.32, y}}, c);
     }},
    {"refresh", [](Canvas& k, double x, double y, double s, Colour c) {
       for (int j = 0; j < 14; ++j) {
         // Fourteen strokes of 0.36 radians run from 0.5 to 5.54, leaving a gap of about 1.24
         // radians on the right, where the arrowhead goes.
         const double t0 = 0.5 + j * 0.36, t1 = 0.5 + (j + 1) * 0.36;
         k.Line(x + std::cos(t0) * s * 0.28, y + std::sin(t0) * s * 0.28, x + std::cos(t1) * s * 0.28, y + std::sin(t1) * s * 0.28, s * 0.09, c);
       }
       k.Polygon({{x + s * 0.28, y - s * 0.02}, {x + s * 0.42, y - s * 0.2}, {x + s * 0.14, y - s * 0.2}}, c);
     }},
    {"play", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.2, y - s * 0.32}, {x + s * 0.34, y}, {x - s * 0.2, y + s * 0.32}}, c);
     }},
    {"back", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.38, y}, {x - s * 0.04, y - s * 0.3}, {x - s * 0.04, y + s * 0.3}}, c);
       k.Rect(x - s * 0.08, y - s * 0.1, x + s * 0.36, y + s * 0.1, c);
     }},
    {"globe", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y, s * 0.3, s * 0.38, c);
       k.Line(x, y - s * 0.34, x, y + s * 0.34, s * 0.07, c);
       k.Line(x - s * 0.34, y, x + s * 0.34, y, s * 0.07, c);
       k.Line(x - s * 0.26, y - s * 0.17, x + s * 0.26, y - s * 0.17, s * 0.06, c);
       k.Line(x - s * 0.26, y + s * 0.17, x + s * 0.26, y + s * 0.17, s * 0.06, c);
     }},
    {"quit", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Line(x - s * 0.26, y - s * 0.26, x + s * 0.26, y + s * 0.26, s * 0.12, c);
       k.Line(x - s * 0.26, y + s * 0.26, x + s * 0.26, y - s * 0.26, s * 0.12, c);
     }},
    {"gear", [](Canvas& k, double x, double y, double s, Colour c) {
       Star(k, x, y, s * 0.3, s * 0.42, 8, 0, c);
       // The disc is slightly wider than the star's inner radius of 0.3, so it fills the notches
       // and only the tips stand out as teeth.
       k.Circle(x, y, s * 0.32, c);
       k.Circle(x, y, s * 0.13, kInk);
     }},
    {"lock", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y - s * 0.12, s * 0.13, s * 0.22, c);
       k.RoundRect(x - s * 0.3, y - s * 0.08, x + s * 0.3, y + s * 0.36, s * 0.05, c);
       k.Circle(x, y + s * 0.12, s * 0.06, kInk);
     }},
    {"star", [](Canvas& k, double x, double y, double s, Colour c) { Star(k, x, y, s * 0.17, s * 0.42, 5, 0, c); }},
    {"coin", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y, s * 0.4, c);
       k.Ring(x, y, s * 0.28, s * 0.33, Shade(c, 0.7));
       k.Rect(x - s * 0.05, y - s * 0.2, x + s * 0.05, y + s * 0.2, Shade(c, 0.7));
     }},
    {"heart", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x - s * 0.15, y - s * 0.1, s * 0.19, c);
       k.Circle(x + s * 0.15, y - s * 0.1, s * 0.19, c);
       k.Polygon({{x - s * 0.33, y - s * 0.02}, {x + s * 0.33, y - s * 0.02}, {x, y + s * 0.38}}, c);
     }},
    {"shield", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.32, y - s * 0.32}, {x + s * 0.32, y - s * 0.32}, {x + s * 0.28, y + s * 0.08}, {x, y + s * 0.4}, {x - s * 0.28, y + s * 0.08}}, c);
     }},
    {"flame", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y + s * 0.12, s * 0.26, c);
       k.Polygon({{x - s * 0.25, y + s * 0.06}, {x, y - s * 0.42}, {x + s * 0.25, y + s * 0.06}}, c);
       k.Circle(x, y + s * 0.18, s * 0.12, Shade(c, 1.6));
     }},
    {"bomb", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x - s * 0.04, y + s * 0.06, s * 0.3, c);
       k.Line(x + s * 0.14, y - s * 0.18, x + s * 0.3, y - s * 0.34, s * 0.07, c);
       Star(k, x + s * 0.32, y - s * 0.36, s * 0.04, s * 0.1, 4, 0, PaletteColour("gold"));
     }},
    {"target", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y, s * 0.3, s * 0.4, c);
       k.Ring(x, y, s * 0.12, s * 0.2, c);
       k.Circle(x, y, s * 0.05, c);
     }},
    {"eye", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ellipse(x, y, s * 0.4, s * 0.22, c);
       k.Circle(x, y, s * 0.13, kInk);
     }},
    {"paw", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ellipse(x, y + s * 0.14, s * 0.2, s * 0.16, c);
       // The toes are spaced evenly about the centre, at -1.5, -0.5, 0.5 and 1.5 steps, and the
       // two middle ones sit higher.
       for (int i = 0; i < 4; ++i) k.Circle(x + (i - 1.5) * s * 0.16, y - s * 0.12 - (i == 1 || i == 2 ? s * 0.08 : 0), s * 0.07, c);
     }},
    {"leaf", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ellipse(x, y, s * 0.18, s * 0.38, c);
       k.Line(x, y - s * 0.3, x, y + s * 0.4, s * 0.04, kInk);
     }},
    {"cube", [](Canvas& k, double x, double y, double s, Colour c) {
       // Three faces share the corner just below the centre; a lighter top and a darker right side
       // make the flat colour read as a solid.
       k.Polygon({{x, y - s * 0.38}, {x + s * 0.34, y - s * 0.18}, {x, y + s * 0.02}, {x - s * 0.34, y - s * 0.18}}, Shade(c, 1.3));
       k.Polygon({{x - s * 0.34, y - s * 0.18}, {x, y + s * 0.02}, {x, y + s * 0.4}, {x - s * 0.34, y + s * 0.2}}, c);
       k.Polygon({{x + s * 0.34, y - s * 0.18}, {x, y + s * 0.02}, {x, y + s * 0.4}, {x + s * 0.34, y + s * 0.2}}, Shade(c, 0.75));
     }},
    {"crown", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.36, y + s * 0.26}, {x - s * 0.36, y - s * 0.24}, {x - s * 0.18, y}, {x, y - s * 0.34}, {x + s * 0.18, y}, {x + s * 0.36, y - s * 0.24}, {x + s * 0.36, y + s * 0.26}}, c);
     }},
    {"dollar", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y - s * 0.12, s * 0.1, s * 0.18, c);
       k.Ring(x, y + s * 0.12, s * 0.1, s * 0.18, c);
       k.Rect(x - s * 0.04, y - s * 0.4, x + s * 0.04, y + s * 0.4, c);
     }},
    {"grass", [](Canvas& k, double x, double y, double s, Colour c) {
       // Five blades whose tips spread wider than their roots (0.18 against 0.14 per step), so the
       // outer ones lean outwards; they also get shorter by 0.1 of the box per step.
       for (int i = -2; i <= 2; ++i) k.Polygon({{x + i * s * 0.14 - s * 0.06, y + s * 0.36}, {x + i * s * 0.14 + s * 0.06, y + s * 0.36}, {x + i * s * 0.18, y - s * 0.34 + std::abs(i) * s * 0.1}}, c);
     }},
    {"half", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y, s * 0.32, s * 0.4, c);
       // No box is passed, so every pixel of the canvas is tested. The radius is the root of 0.1,
       // about 0.316 of the box, just inside the ring's inner edge at 0.32.
       k.Fill([=](double px, double py) { return px <= x && (px - x) * (px - x) + (py - y) * (py - y) <= s * s * 0.1; }, c);
     }},
    {"dice", [](Canvas& k, double x, double y, double s, Colour c) {
       k.RoundRect(x - s * 0.34, y - s * 0.34, x + s * 0.34, y + s * 0.34, s * 0.08, c);
       for (auto [dx, dy] : std::vector<std::pair<double, double>>{{-1, -1}, {1, 1}, {0, 0}, {1, -1}, {-1, 1}})
         k.Circle(x + dx * s * 0.17, y + dy * s * 0.17, s * 0.06, kInk);
     }},
    {"two", [](Canvas& k, double x, double y, double s, Colour c) {  // two tops
       k.Circle(x - s * 0.16, y, s * 0.2, c);
       k.Circle(x + s * 0.16, y, s * 0.2, Shade(c, 0.7));
     }},
    {"small", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y, s * 0.14, c);
       for (int i = 0; i < 4; ++i) {
         const double a = i * kPi / 2 + kPi / 4;
         k.Line(x + std::cos(a) * s * 0.38, y + std::sin(a) * s * 0.38, x + std::cos(a) * s * 0.24, y + std::sin(a) * s * 0.24, s * 0.07, c);
       }
     }},
    {"big", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y, s * 0.36, c);
       k.Circle(x, y, s * 0.12, kInk);
     }},
    {"exp", [](Canvas& k, double x, double y, double s, Colour c) { Star(k, x, y, s * 0.12, s * 0.42, 4, 0, c); }},
    {"node", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Circle(x, y, s * 0.2, c);
       k.Ring(x, y, s * 0.3, s * 0.38, c);
     }},
    {"question", [](Canvas& k, double x, double y, double s, Colour c) {
       for (int j = 0; j < 10; ++j) {
         // The hook runs 4 radians from the left, over the top, to the lower right; the stem and
         // the dot follow below it.
         const double t0 = -kPi + j * 0.4, t1 = -kPi + (j + 1) * 0.4;
         k.Line(x + std::cos(t0) * s * 0.18, y - s * 0.14 + std::sin(t0) * s * 0.18, x + std::cos(t1) * s * 0.18, y - s * 0.14 + std::sin(t1) * s * 0.18, s * 0.09, c);
       }
       k.Line(x, y + s * 0.04, x, y + s * 0.16, s * 0.09, c);
       k.Circle(x, y + s * 0.32, s * 0.06, c);
     }},
    {"check", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Line(x - s * 0.3, y, x - s * 0.08, y + s * 0.24, s * 0.12, c);
       k.Line(x - s * 0.08, y + s * 0.24, x + s * 0.32, y - s * 0.26, s * 0.12, c);
     }},
    {"pad", [](Canvas& k, double x, double y, double s, Colour c) {  // a gamepad
       k.RoundRect(x - s * 0.42, y - s * 0.2, x + s * 0.42, y + s * 0.24, s * 0.16, c);
       k.Rect(x - s * 0.28, y - s * 0.03, x - s * 0.1, y + s * 0.05, kInk);
       k.Rect(x - s * 0.23, y - s * 0.08, x - s * 0.15, y + s * 0.1, kInk);
       k.Circle(x + s * 0.2, y - s * 0.04, s * 0.05, kInk);
       k.Circle(x + s * 0.28, y + s * 0.06, s * 0.05, kInk);
     }},
    {"mouse", [](Canvas& k, double x, double y, double s, Colour c) {
       k.RoundRect(x - s * 0.24, y - s * 0.38, x + s * 0.24, y + s * 0.38, s * 0.22, c);
       k.Line(x, y - s * 0.36, x, y - s * 0.08, s * 0.05, kInk);
     }},
    {"music", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ellipse(x - s * 0.14, y + s * 0.24, s * 0.14, s * 0.1, c);
       k.Rect(x - s * 0.02, y - s * 0.36, x + s * 0.05, y + s * 0.24, c);
       k.Polygon({{x + s * 0.05, y - s * 0.36}, {x + s * 0.3, y - s * 0.22}, {x + s * 0.05, y - s * 0.12}}, c);
     }},
    {"speaker", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.36, y - s * 0.12}, {x - s * 0.18, y - s * 0.12}, {x + s * 0.06, y - s * 0.34}, {x + s * 0.06, y + s * 0.34}, {x - s * 0.18, y + s * 0.12}, {x - s * 0.36, y + s * 0.12}}, c);
       k.Ring(x + s * 0.06, y, s * 0.2, s * 0.26, c);
     }},
    {"flag", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Rect(x - s * 0.3, y - s * 0.38, x - s * 0.22, y + s * 0.4, c);
       k.Polygon({{x - s * 0.22, y - s * 0.38}, {x + s * 0.34, y - s * 0.22}, {x - s * 0.22, y - s * 0.04}}, c);
     }},
    {"house", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Polygon({{x - s * 0.4, y - s * 0.02}, {x, y - s * 0.4}, {x + s * 0.4, y - s * 0.02}}, c);
       k.Rect(x - s * 0.28, y - s * 0.04, x + s * 0.28, y + s * 0.36, c);
       k.Rect(x - s * 0.07, y + s * 0.12, x + s * 0.07, y + s * 0.36, kInk);
     }},
    {"web", [](Canvas& k, double x, double y, double s, Colour c) {
       for (int i = 0; i < 6; ++i) {
         const double a = i * kPi / 3;
         k.Line(x, y, x + std::cos(a) * s * 0.42, y + std::sin(a) * s * 0.42, s * 0.04, c);
       }
       k.Ring(x, y, s * 0.18, s * 0.22, c);
       k.Ring(x, y, s * 0.33, s * 0.37, c);
     }},
    {"can", [](Canvas& k, double x, double y, double s, Colour c) {
       k.RoundRect(x - s * 0.2, y - s * 0.36, x + s * 0.2, y + s * 0.36, s * 0.06, c);
       k.Rect(x - s * 0.2, y - s * 0.08, x + s * 0.2, y + s * 0.08, Shade(c, 1.5));
     }},
    {"foot", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ellipse(x, y + s * 0.08, s * 0.2, s * 0.3, c);
       // The second toe is the highest: the term in i - 1 lowers the others by 0.02 of the box for
       // each step away from it.
       for (int i = 0; i < 5; ++i) k.Circle(x - s * 0.16 + i * s * 0.08, y - s * 0.3 + std::abs(i - 1) * s * 0.02, s * 0.05, c);
     }},
    {"magnet", [](Canvas& k, double x, double y, double s, Colour c) {
       k.Ring(x, y - s * 0.02, s * 0.14, s * 0.3, c);
       k.Rect(x - s * 0.32, y - s * 0.34, x + s * 0.32, y - s * 0.02, PaletteColour("clear"));
       k.Rect(x - s * 0.3, y - s * 0.34, x - s * 0.14, y, c);
       k.Rect(x + s * 0.14, y - s * 0.34, x + s * 0.3, y, c);
     }},
};

// Throws for an unknown name, so a returned pointer can be called without a test for null.
GlyphFn FindGlyph(const std::string& name) {
  for (const auto& g : kGlyphs)
    if (name == g.name) return g.fn;
  throw Fail{"unknown glyph " + name};
}

// --- styles ----------------------------------------------------------------------

void DrawTop(Style& s) {
  Canvas& k = s.C();
  const Colour body = s.Col("colour", "red"), accent = s.Col("accent", "gold");
  // At least two blades, which also keeps a value of 0 or unreadable text from dividing by zero in
  // the next angles.
  const int blades = std::max(2, s.Int("blades", 3));
  const double cx = s.Cx(), cy = s.Cy(), r = s.R() - 1;
  // Over the whole animation the blades turn by one blade spacing, not a full circle, because the
  // blade pattern then looks the same again. With 3 blades and 4 frames the step is 30 degrees,
  // and a fifth frame would be at 120, matching the first.
  const double turn = s.T() * 2 * kPi / blades;
  k.Circle(cx, cy, r * 0.98, kInk);
  for (int i = 0; i < blades; ++i) {
    const double a = turn + i * 2 * kPi / blades;
    k.Polygon({{cx + std::cos(a) * r * 0.35, cy + std::sin(a) * r * 0.35},
               {cx + std::cos(a + 0.5) * r * 0.95, cy + std::sin(a + 0.5) * r * 0.95},
               {cx + std::cos(a + 1.1) * r * 0.7, cy + std::sin(a + 1.1) * r * 0.7}}, body);
  }
  k.Ring(cx, cy, r * 0.6, r * 0.72, accent);
  k.Circle(cx, cy, r * 0.45, Shade(body, 0.75));
  k.Circle(cx, cy, r * 0.18, PaletteColour("paper"));
  k.Circle(cx + std::cos(turn) * r * 0.3, cy + std::sin(turn) * r * 0.3, r * 0.07, accent);
}

// Draws one of three part shapes, with `variant` changing the proportions through several
// remainders so that neighbouring numbers look different. Any kind other than "tip" and "weight"
// is drawn as an attack ring; it is not an error.
void DrawPart(Style& s) {
  Canvas& k = s.C();
  const Colour body = s.Col("colour", "blue"), accent = s.Col("accent", "paper");
  const std::string kind = s.Attr("kind", "attack");
  const int v = s.Int("variant", 0);
  const double cx = s.Cx(), cy = s.Cy(), r = s.R() - 1;
  if (kind == "tip") {  // side view of a spin tip: a cone with a collar
    // The half width cycles through 0.5, 0.58, 0.66 and 0.74 of the radius, while the extra detail
    // further down cycles by 3, so the shapes repeat only after 12 variants.
    const double w = r * (0.5 + 0.08 * (v % 4));
    k.Polygon({{cx - w - 3, cy - r * 0.45}, {cx + w + 3, cy - r * 0.45}, {cx + 4, cy + r * 0.9}, {cx - 4, cy + r * 0.9}}, kInk);
    k.Polygon({{cx - w, cy - r * 0.42}, {cx + w, cy - r * 0.42}, {cx + 2, cy + r * 0.84}, {cx - 2, cy + r * 0.84}}, body);
    k.RoundRect(cx - r * 0.92, cy - r * 0.7, cx + r * 0.92, cy - r * 0.3, r * 0.12, kInk);
    k.RoundRect(cx - r * 0.86, cy - r * 0.65, cx + r * 0.86, cy - r * 0.35, r * 0.1, accent);
    if (v % 3 == 1) k.Circle(cx, cy + r * 0.78, r * 0.14, accent);
    if (v % 3 == 2) k.Rect(cx - r * 0.06, cy - r * 0.3, cx + r * 0.06, cy + r * 0.6, Shade(body, 1.4));
  } else if (kind == "weight") {  // a heavy ring seen from above with studs
    k.Circle(cx, cy, r * 0.96, kInk);
    k.Ring(cx, cy, r * 0.42, r * 0.88, body);
    // Four to eight studs, with a size that cycles by 3: variant 7 has 4 + 2 = 6 studs of radius
    // 0.08 + 0.02 = 0.1 of r.
    const int studs = 4 + v % 5;
    for (int i = 0; i < studs; ++i) {
      const double a = i * 2 * kPi / studs;
      k.Circle(cx + std::cos(a) * r * 0.65, cy + std::sin(a) * r * 0.65, r * (0.08 + 0.02 * (v % 3)), accent);
    }
    k.Circle(cx, cy, r * 0.3, PaletteColour("clear"));
  } else {  // attack ring: blades around a hub
    const int blades = 2 + v % 5;
    k.Circle(cx, cy, r * 0.6, kInk);
    for (int i = 0; i < blades; ++i) {
      const double a = i * 2 * kPi / blades + v * 0.3;
      // How far the blade's outer corner is swept round from its tip, in radians, from 0.3 to 0.6.
      // The ink and the body polygon must use the same value, or the outline would no longer
      // follow the blade.
      const double hook = 0.3 + 0.1 * (v % 4);
      k.Polygon({{cx + std::cos(a - 0.4) * r * 0.5, cy + std::sin(a - 0.4) * r * 0.5},
                 {cx + std::cos(a) * r * 0.97, cy + std::sin(a) * r * 0.97},
                 {cx + std::cos(a + hook) * r * 0.8, cy + std::sin(a + hook) * r * 0.8},
                 {cx + std::cos(a + 0.5) * r * 0.5, cy + std::sin(a + 0.5) * r * 0.5}}, kInk);
      k.Polygon({{cx + std::cos(a - 0.33) * r * 0.52, cy + std::sin(a - 0.33) * r * 0.52},
                 {cx + std::cos(a) * r * 0.9, cy + std::sin(a) * r * 0.9},
                 {cx + std::cos(a + hook) * r * 0.74, cy + std::sin(a + hook) * r * 0.74},
                 {cx + std::cos(a + 0.45) * r * 0.5, cy + std::sin(a + 0.45) * r * 0.5}}, body);
    }
    // Drawn after the blades to cover their roots, which start at about half the radius, and join
    // them into one ring.
    k.Ring(cx, cy, r * 0.3, r * 0.55, body);
    k.Ring(cx, cy, r * 0.3, r * 0.38, accent);
  }
}

// A glyph, normally on a round badge with an ink rim. Frames either alternate between two colours
// or, with levels=weight, show the weight classes.
void DrawIcon(Style& s) {
  Canvas& k = s.C();
  const double cx = s.Cx(), cy = s.Cy(), r = s.R() - 1;
  const std::string badge = s.Attr("badge", "ink");
  if (badge != "none") {
    k.Circle(cx, cy, r, kInk);
    k.Circle(cx, cy, r * 0.88, PaletteColour(badge));
  }
  const GlyphFn glyph = FindGlyph(s.Attr("glyph", "star"));
  // On a badge the glyph's box is cut from the full diameter to three quarters of it, so that the
  // glyph stays within the coloured disc.
  const double size = r * (badge == "none" ? 2.0 : 1.5);
  if (s.Attr("levels", "") == "weight") {
    // The weight classes, frame by frame: ordinary, light (a smaller glyph),
    // heavy (a larger one) and very heavy (two), the marked ones in `accent`.
    const Colour c = s.m_frame > 0 ? s.Col("accent", "gold") : s.Col("colour", "paper");
    if (s.m_frame == 0) glyph(k, cx, cy, size, c);
    if (s.m_frame == 1) glyph(k, cx, cy + size * 0.1, size * 0.68, c);
    if (s.m_frame == 2) glyph(k, cx, cy, size * 1.2, c);
    if (s.m_frame >= 3) {
      glyph(k, cx - size * 0.22, cy + size * 0.06, size * 0.8, c);
      glyph(k, cx + size * 0.22, cy + size * 0.06, size * 0.8, c);
    }
    // The weight frames have their own colours and sizes, so they must not go on to the plain
    // glyph below, which would be drawn over them.
    return;
  }
  // Odd frames take the accent colour, which makes a two-frame icon a normal and a highlighted
  // one. A single-frame icon does not read the accent, so a bad name there goes unnoticed.
  const Colour c = s.Frames() > 1 && s.m_frame % 2 == 1 ? s.Col("accent", "gold") : s.Col("colour", "paper");
  glyph(k, cx, cy, size, c);
}

// A bordered box, also used as the body of a button. `light` goes to Shade and changes the fill
// only; the border keeps its colour.
void DrawPanel(Style& s, double light) {
  Canvas& k = s.C();
  const double r = s.Int("radius", static_cast<int>(std::min(s.W(), s.H()) * 0.15));
  // The border is a twentieth of the shorter side but at least 2 pixels. A 300 by 100 panel gets
  // radius 15 and border 5, and the fill's radius is then 15 - 5 = 10, which keeps the border
  // equally wide round the corners.
  const double b = std::max(2.0, std::min(s.W(), s.H()) * 0.05);
  k.RoundRect(0, 0, s.W(), s.H(), r, s.Col("border", "ink"));
  k.RoundRect(b, b, s.W() - b, s.H() - b, std::max(0.0, r - b), Shade(s.Col("colour", "paper"), light));
}

// A card that introduces a challenger: behind an ink rim, rays of `colour` round
// the head and shoulders of a figure in the dark, `name` the share of the height
// a paper band across the middle takes (the name is written on it), the rim's
// foot left clear for a caption laid over the card's lower part.
void DrawChallengerCard(Style& s) {
  Canvas& k = s.C();
  const double w = s.W(), h = s.H();
  const double rim = std::max(3.0, std::min(w, h) * 0.035), round = std::min(w, h) * 0.08;
  // The share is held between 0.05 and 0.5 of the height, so text that is not a number, which atof
  // reads as 0, still leaves a thin band.
  const double band = std::clamp(std::atof(s.Attr("name", "0.18").c_str()), 0.05, 0.5) * h;
  const Colour back = s.Col("colour", "red"), paper = s.Col("paper", "paper");
  const Colour figure = s.Col("figure", "night");
  const double x0 = rim, y0 = rim, x1 = w - rim, y1 = h - rim;
  // The rounded area within the rim. The rays, the shoulders and the band all test against it,
  // which is what keeps them from painting over the ink rim.
  auto inner = [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double r = std::max(0.0, round - rim);
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  k.RoundRect(0, 0, w, h, round, kInk);
  k.Fill(inner, back);
  // Rays from the head, every other one lighter.
  const double hx = w * 0.5, hy = h * 0.23;
  const int rays = 16;
  // The circle is cut into 16 sectors of 22.5 degrees and only the even ones are painted, giving 8
  // lighter rays on the background already laid down.
  for (int i = 0; i < rays; i += 2) {
    const double a0 = i * 2 * kPi / rays, a1 = (i + 1) * 2 * kPi / rays, far = w + h;
    const double ax = hx + std::cos(a0) * far, ay = hy + std::sin(a0) * far;
    const double bx = hx + std::cos(a1) * far, by = hy + std::sin(a1) * far;
    k.Fill([&](double x, double y) {
      if (!inner(x, y)) return false;
      // Cross products with the sector's two edges: a sample belongs to the ray when it lies past
      // the first edge and before the second. Only their signs matter, and the test works because
      // a sector is far narrower than half a turn.
      const double c0 = (ax - hx) * (y - hy) - (ay - hy) * (x - hx), c1 = (bx - hx) * (y - hy) - (by - hy) * (x - hx);
      return c0 >= 0 && c1 <= 0;
    }, Shade(back, 1.22));
  }
  // The challenger: shoulders down to the card's foot, a neck, a head, a light
  // rim on the side the rays come from.
  const double hr = std::min(w, h) * 0.125;
  const double sx0 = w * 0.26, sx1 = w * 0.74, sy = h * 0.45;
  k.Fill([&](double x, double y) { return inner(x, y) && x >= sx0 && x <= sx1 && y >= sy; }, figure);
  k.Fill([&](double x, double y) {
    const double r = w * 0.12;
    const double cx = std::clamp(x, sx0 + r, sx1 - r), cy = std::max(y, sy + r);
    return inner(x, y) && y >= sy - 1 && y <= sy + r && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  }, figure);
  // The neck reaches 2 pixels into the shoulders so that no seam of background shows between the
  // two softened edges.
  k.Rect(hx - hr * 0.45, hy + hr * 0.5, hx + hr * 0.45, sy + 2, figure);
  // A slightly larger disc, shifted up and to the left; the head drawn next hides all but a thin
  // crescent of it, so the two must stay in this order.
  k.Circle(hx - hr * 0.08, hy - hr * 0.06, hr * 1.04, Shade(back, 1.5));
  k.Circle(hx, hy, hr, figure);
  // The band for the name, ruled in ink above and below.
  const double by0 = h * 0.5 - band / 2, by1 = h * 0.5 + band / 2, rule = std::max(2.0, h * 0.012);
  // The rules are not drawn as lines: this ink band is larger by `rule` above and below, and the
  // paper band painted over it leaves the two edges showing. Both come last because they cross the
  // figure.
  k.Fill([&](double x, double y) { return inner(x, y) && y >= by0 - rule && y <= by1 + rule; }, kInk);
  k.Fill([&](double x, double y) { return inner(x, y) && y >= by0 && y <= by1; }, paper);
}

// Frame 1 is a lighter panel, frame 2 a darker one, any other the plain colour. The glyph is
// optional and its ink is the same in all of them.
void DrawButton(Style& s) {
  const double light = s.m_frame == 1 ? 1.25 : s.m_frame == 2 ? 0.8 : 1.0;
  DrawPanel(s, light);
  if (s.m_s.attrs.count("glyph")) FindGlyph(s.Attr("glyph", ""))(s.C(), s.Cx(), s.Cy(), std::min(s.W(), s.H()) * 0.8, s.Col("ink", "ink"));
}

void DrawShadow(Style& s) {
  Canvas& k = s.C();
  // Six discs from the full radius down to 0.4 of it, each with alpha 30. The rim has one layer
  // and the middle all six, about 53 percent opaque, so the stack forms a soft edge in steps.
  for (int i = 0; i < 6; ++i) k.Circle(s.Cx(), s.Cy(), s.R() * (1 - i * 0.12), Colour{0, 0, 0, 30});
}

// Kinds with their own look come first; any other kind is taken as a glyph name, so it either
// draws that glyph or fails with an unknown glyph error.
void DrawObstacle(Style& s) {
  Canvas& k = s.C();
  const std::string kind = s.Attr("kind", "block");
  const Colour c = s.Col("colour", "orange");
  const double cx = s.Cx(), cy = s.Cy(), r = s.R() - 1;
  if (kind == "bollard") {
    k.Circle(cx, cy, r, kInk);
    k.Circle(cx, cy, r * 0.85, c);
    k.Ring(cx, cy, r * 0.45, r * 0.6, PaletteColour("paper"));
  } else if (kind == "popper") {
    // Each frame takes a fifth of the full size away: frames 0 to 4 are drawn at 1, 0.8, 0.6, 0.4
    // and 0.2.
    const double grow = 1.0 - 0.2 * s.m_frame;
    k.Circle(cx, cy, r * grow, kInk);
    k.Circle(cx, cy, r * grow * 0.86, c);
    k.Circle(cx - r * 0.25, cy - r * 0.25, r * 0.2 * grow, Shade(c, 1.6));
  } else if (kind == "grass") {
    // The tuft shrinks by up to a quarter over the frames: with four frames it is drawn at 1,
    // 0.9375, 0.875 and 0.8125. The max avoids a division by zero.
    FindGlyph("grass")(k, cx, cy, r * 2 * (1 - 0.25 * s.m_frame / std::max(1, s.Frames())), c);
  } else if (kind == "sign") {
    k.RoundRect(cx - r, cy - r * 0.5, cx + r, cy + r * 0.5, r * 0.1, kInk);
    k.RoundRect(cx - r * 0.92, cy - r * 0.42, cx + r * 0.92, cy + r * 0.42, r * 0.08, c);
    FindGlyph("up")(k, cx, cy, r * 0.8, PaletteColour("paper"));
  } else if (kind == "fire") {
    // The size cycles through 0.92, 1 and 1.08, so the flicker loops cleanly when the frame count
    // is a multiple of 3.
    const double flick = 1.0 + 0.08 * ((s.m_frame % 3) - 1);
    FindGlyph("flame")(k, cx, cy, r * 2 * flick, c);
  } else if (kind == "block") {
    k.RoundRect(0, 0, s.W(), s.H(), 3, kInk);
    k.RoundRect(2, 2, s.W() - 2, s.H() - 2, 2, c);
  } else {
    FindGlyph(kind)(k, cx, cy, r * 2, c);
  }
}

// A house front: the top 22 percent is the roof, and the rest is shared equally by the floors. Odd
// variants have a flatter roof, its peak lowered by 0.3 of the roof's height.
void DrawBuilding(Style& s) {
  Canvas& k = s.C();
  const Colour wall = s.Col("colour", "sand"), roof = s.Col("roof", "red");
  const int floors = std::max(1, s.Int("floors", 2)), v = s.Int("variant", 0);
  const double w = s.W(), h = s.H(), roofH = h * 0.22;
  k.Rect(0, roofH, w, h, kInk);
  k.Rect(2, roofH + 2, w - 2, h, wall);
  k.Polygon({{-1, roofH + 3}, {w * 0.5, v % 2 ? roofH * 0.3 : 0}, {w + 1, roofH + 3}}, kInk);
  k.Polygon({{2, roofH + 1}, {w * 0.5, (v % 2 ? roofH * 0.3 : 0) + 3}, {w - 2, roofH + 1}}, roof);
  const double fh = (h - roofH) / floors;
  for (int f = 0; f < floors; ++f)
    for (int i = 0; i < 3; ++i) {
      // The three columns are 0.16 of the width and start at 0.12, 0.42 and 0.72, which leaves
      // 0.12 free at either side.
      const double x = w * (0.12 + i * 0.3), y = roofH + f * fh + fh * 0.2;
      // The middle opening of the lowest floor is the door; it runs down to the picture's foot,
      // where a window takes half a floor.
      if (f == floors - 1 && i == 1) {
        k.Rect(x, y, x + w * 0.16, h, Shade(wall, 0.45));
      } else {
        k.Rect(x, y, x + w * 0.16, y + fh * 0.5, PaletteColour("night"));
        k.Rect(x + 1, y + 1, x + w * 0.08, y + fh * 0.25, PaletteColour("yellow"));
      }
    }
}

void DrawTree(Style& s) {
  Canvas& k = s.C();
  const double w = s.W(), h = s.H();
  const Colour c = s.Col("colour", "green");
  k.Rect(w * 0.44, h * 0.55, w * 0.56, h, PaletteColour("brown"));
  const int v = s.Int("variant", 0);
  k.Circle(w * 0.5, h * 0.38, std::min(w, h) * 0.36, kInk);
  k.Circle(w * 0.5, h * 0.38, std::min(w, h) * 0.33, c);
  // The trunk lies under the crown, and this highlight goes on last; the variant moves it to 0.38,
  // 0.43 or 0.48 of the width.
  k.Circle(w * (0.38 + 0.05 * (v % 3)), h * 0.3, std::min(w, h) * 0.12, Shade(c, 1.3));
}

// A standing person, or with frame=card a portrait. Both take their looks from `variant` in the
// same way: odd or even picks the head's colour, and every third one wears a cap, so a figure and
// its portrait match when given the same number and colour.
void DrawFigure(Style& s) {
  Canvas& k = s.C();
  const double w = s.W(), h = s.H();
  const Colour c = s.Col("colour", "blue");
  const int v = s.Int("variant", 0);
  if (s.Attr("frame", "") == "card") {
    // A portrait: head and shoulders on a card, so that a picture of a person
    // on a page does not read as that person standing in the scene behind it.
    k.RoundRect(0, h * 0.02, w, h * 0.98, w * 0.08, kInk);
    k.RoundRect(w * 0.035, h * 0.045, w * 0.965, h * 0.955, w * 0.06, PaletteColour("paper"));
    k.RoundRect(w * 0.09, h * 0.08, w * 0.91, h * 0.82, w * 0.04, Shade(c, 1.75));
    k.RoundRect(w * 0.16, h * 0.55, w * 0.84, h * 0.82, w * 0.16, kInk);
    k.RoundRect(w * 0.19, h * 0.575, w * 0.81, h * 0.82, w * 0.14, c);
    k.Circle(w * 0.5, h * 0.38, w * 0.23, kInk);
    k.Circle(w * 0.5, h * 0.38, w * 0.2, PaletteColour(v % 2 ? "sand" : "brown"));
    if (v % 3 == 0) k.Rect(w * 0.27, h * 0.17, w * 0.73, h * 0.24, Shade(c, 0.6));
    // The body and the backdrop both end at 0.82 of the height, and this line is drawn along that
    // edge.
    k.Rect(w * 0.09, h * 0.82, w * 0.91, h * 0.835, kInk);
    return;
  }
  // Body, head and cap move together by up to 2 percent of the height along one sine wave, so the
  // animation closes on itself. The legs stay put: they start at 0.76, and the body's outline ends
  // between 0.76 and 0.80, so no gap opens at the top of the swing.
  const double bob = s.Frames() > 1 ? std::sin(s.T() * 2 * kPi) * h * 0.02 : 0;
  k.RoundRect(w * 0.28, h * 0.34 + bob, w * 0.72, h * 0.78 + bob, w * 0.12, kInk);
  k.RoundRect(w * 0.31, h * 0.36 + bob, w * 0.69, h * 0.76 + bob, w * 0.1, c);
  k.Rect(w * 0.34, h * 0.76, w * 0.46, h * 0.98, kInk);
  k.Rect(w * 0.54, h * 0.76, w * 0.66, h * 0.98, kInk);
  k.Circle(w * 0.5, h * 0.2 + bob, w * 0.2, kInk);
  k.Circle(w * 0.5, h * 0.2 + bob, w * 0.17, PaletteColour(v % 2 ? "sand" : "brown"));
  if (v % 3 == 0) k.Rect(w * 0.3, h * 0.04 + bob, w * 0.7, h * 0.12 + bob, Shade(c, 0.6));
}

void DrawArrow(Style& s) {
  std::string dir = s.Attr("dir", "right");
  // A step icon: up on frame 0, down on the others.
  if (dir == "up-down") dir = s.m_frame == 0 ? "up" : "down";
  Canvas& k = s.C();
  const double w = s.W(), h = s.H();
  // The arrow in unit coordinates, pointing right. The loop turns it and scales it to the picture,
  // writing back into the same list; a direction other than left, up or down leaves it pointing
  // right.
  std::vector<std::pair<double, double>> p = {{0.1, 0.35}, {0.55, 0.35}, {0.55, 0.12}, {0.92, 0.5}, {0.55, 0.88}, {0.55, 0.65}, {0.1, 0.65}};
  for (auto& [x, y] : p) {
    double px = x, py = y;
    if (dir == "left") px = 1 - x;
    // Swapping the axes alone points the arrow down; the flip turns it up. The tip at (0.92, 0.5)
    // becomes (0.5, 0.92) and then (0.5, 0.08).
    if (dir == "up") std::swap(px, py), py = 1 - py;
    if (dir == "down") std::swap(px, py);
    x = px * w, y = py * h;
  }
  k.Polygon(p, kInk);
  // Shrinks the points in place to 80 percent about the picture's centre, so the ink outline must
  // already be drawn from the full-size ones.
  for (auto& [x, y] : p) x = s.Cx() + (x - s.Cx()) * 0.8, y = s.Cy() + (y - s.Cy()) * 0.8;
  k.Polygon(p, s.Col("colour", "gold"));
}

// An ordered dither pattern as opaque grey, repeating every 4 pixels, so it tiles without a seam
// when both sides are multiples of 4.
void DrawDither(Style& s) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < s.m_s.height; ++y)
    for (int x = 0; x < s.m_s.width; ++x) {
      // Spreads the ranks 0 to 15 over the byte range at the middle of their steps: 0 becomes 8
      // and 15 becomes 248. The exact values matter, so they are stored with Put and not blended.
      const uint8_t v = static_cast<uint8_t>(kBayer[y % 4][x % 4] * 16 + 8);
      s.C().Put(x, y, Colour{v, v, v, 255});
    }
}

// A rim round the picture, `width` pixels solid, then with soft= fading out over
// that many more towards the clear middle.
void DrawFrame(Style& s) {
  Canvas& k = s.C();
  const double b = s.Int("width", static_cast<int>(std::min(s.W(), s.H()) * 0.04));
  const double soft = std::max(0, s.Int("soft", 0));
  const Colour c = s.Col("colour", "red");
  if (soft <= 0) {
    k.Rect(0, 0, s.W(), b, c);
    k.Rect(0, s.H() - b, s.W(), s.H(), c);
    k.Rect(0, 0, b, s.H(), c);
    k.Rect(s.W() - b, 0, s.W(), s.H(), c);
    return;
  }
  for (int y = 0; y < s.m_s.height; ++y)
    for (int x = 0; x < s.m_s.width; ++x) {
      // Distance from the pixel's centre to the nearest side of the picture. With width 4 and soft
      // 8, the fourth pixel in (3.5) is solid, the seventh (6.5) gets 1 - 2.5 / 8 = 0.6875, and
      // from the thirteenth on nothing is drawn.
      const double edge = std::min(std::min(x, s.m_s.width - 1 - x), std::min(y, s.m_s.height - 1 - y)) + 0.5;
      const double a = edge <= b ? 1.0 : std::max(0.0, 1.0 - (edge - b) / soft);
      if (a > 0) k.Blend(x, y, c, a);
    }
}

void DrawLogo(Style& s) {
  Canvas& k = s.C();
  // foot= keeps that share of the picture's height clear below the emblem
  // (for a title drawn there).
  const double foot = std::clamp(std::atof(s.Attr("foot", "0").c_str()), 0.0, 0.9);
  // Fits the emblem with 2 pixels to spare into the part above the foot and centres it there. A
  // 200 by 200 picture with foot 0.2 leaves 160 in height, so r = 78 and cy = 80.
  const double r = std::min(s.W(), s.H() * (1 - foot)) / 2 - 2, cx = s.Cx(), cy = r + 2 + (s.H() * (1 - foot) - 2 * r - 4) / 2;
  // The emblem grows to full size over the first three quarters of the frames and then holds: with
  // 8 frames, frame 5 is the first at full size. A single frame is drawn full size at once.
  const double t = s.Frames() > 1 ? std::min(1.0, (s.m_frame + 1.0) / (s.Frames() * 0.75)) : 1.0;
  const Colour c = s.Col("colour", "paper"), a = s.Col("accent", "red");
  k.Circle(cx, cy, r * t, a);
  k.Ring(cx, cy, r * 0.7 * t, r * 0.82 * t, c);
  // The three-pointed star turns by 60 degrees while it grows, so it comes to rest with one point
  // straight down.
  Star(k, cx, cy, r * 0.18 * t, r * 0.55 * t, 3, t * kPi / 3, c);
}

// A cutscene's picture: the sky, the sun, a row of houses and a top. `top` is
// the height of the top's middle in hundredths of the picture's; the sun stays
// above the top's disc.
void DrawSlide(Style& s) {
  Canvas& k = s.C();
  const Colour sky = s.Col("colour", "night"), a = s.Col("accent", "orange");
  const int v = s.Int("variant", 0);
  const double w = s.W(), h = s.H();
  const double ty = h * s.Int("top", 70) / 100.0;
  k.Rect(0, 0, w, h, sky);
  // Keeps the sun clear of the top's disc, whose upper edge is at ty - 0.16 h. For h = 100 and top
  // = 40 that edge is at 24, so the radius is 9 and the middle at 12: the sun spans 3 to 21. At
  // the default of 70 the plain limits apply, 10 and 25.
  const double sunR = std::min(h * 0.1, (ty - h * 0.16) / 2 - h * 0.03);
  const double sunY = std::min(h * 0.25, ty - h * 0.16 - sunR - h * 0.03);
  k.Circle(w * (0.2 + 0.1 * (v % 6)), sunY, sunR, PaletteColour("yellow"));
  for (int i = 0; i < 7; ++i) {
    const double bw = w / 7, bh = h * (0.25 + 0.06 * ((i * 5 + v * 3) % 5));
    k.Rect(i * bw, h - bh, (i + 1) * bw - 4, h, Shade(sky, 0.55));
  }
  k.Circle(w * 0.5, ty, h * 0.16, kInk);
  k.Circle(w * 0.5, ty, h * 0.14, a);
  k.Ring(w * 0.5, ty, h * 0.06, h * 0.08, PaletteColour("paper"));
}

// A stat chip's tab: the stat's icon is drawn over its left end (the sprite's
// origin goes there), and right of the icon the tab shows the stat's mark:
// frame 0 ordinary (a dash, in `colour`), 1 low (an arrow down, in `low`), 2
// high (an arrow up, in `high`), 3 the weight mark (`accent`; the weight icon's
// own frame tells light from heavy). `mark` is the mark's centre, from the left.
void DrawChip(Style& s) {
  Canvas& k = s.C();
  const double w = s.W(), h = s.H();
  const int frame = s.m_frame;
  const Colour body = frame == 1   ? s.Col("low", "red")
                      : frame == 2 ? s.Col("high", "green")
                      : frame == 3 ? s.Col("accent", "gold")
                                   : s.Col("colour", "slate");
  k.RoundRect(0, 0, w, h, h * 0.45, kInk);
  k.RoundRect(3, 3, w - 3, h - 3, h * 0.4, body);
  const double mx = s.Int("mark", static_cast<int>(w * 0.72)), my = h / 2, size = h * 0.72;
  const Colour paper = PaletteColour("paper");
  // A paper window between the icon and the mark where the game writes the
  // stat's number in ink; an ordinary stat has no mark beside it.
  const int labelFrom = s.Int("label", 0);
  if (labelFrom > 0) {
    // The window stops 0.7 of the mark's size short of its centre, clear of the arrow, which is
    // 0.32 wide to either side. On a 200 by 50 chip the mark is at 144 with size 36, so the window
    // ends at 118.8.
    const double labelTo = mx - size * 0.7;
    k.RoundRect(labelFrom, 6, labelTo, h - 6, (h - 12) * 0.3, paper);
    if (frame == 1) FindGlyph("down")(k, mx, my, size, paper);
    if (frame == 2) FindGlyph("up")(k, mx, my, size, paper);
    return;
  }
  if (frame == 0) FindGlyph("minus")(k, mx, my, size, paper);
  if (frame == 1) FindGlyph("down")(k, mx, my, size, paper);
  if (frame == 2) FindGlyph("up")(k, mx, my, size, paper);
}

void DrawBeam(Style& s) {
  Canvas& k = s.C();
  const Colour c = s.Col("colour", "cyan");
  // Eight layers with alpha 40, each narrower than the last, so the beam is faint at its sides and
  // about three quarters opaque in the middle, where the white core goes on top.
  for (int i = 0; i < 8; ++i) {
    const double f = i / 8.0;
    k.RoundRect(s.W() * f * 0.45, 0, s.W() * (1 - f * 0.45), s.H(), s.W() * 0.2, Colour{c.r, c.g, c.b, 40});
  }
  k.Rect(s.W() * 0.45, 0, s.W() * 0.55, s.H(), PaletteColour("white"));
}

// A speech box, its tail (`tail` of its height, 0.2 unless given) at the foot
// of its left part.
void DrawTextBox(Style& s) {
  Canvas& k = s.C();
  const double w = s.W(), h = s.H(), tail = h * std::atof(s.Attr("tail", "0.2").c_str());
  const Colour b = s.Col("border", "ink"), c = s.Col("colour", "paper");
  k.RoundRect(0, 0, w, h - tail, h * 0.12, b);
  // The tail starts 2 pixels inside the box so that the two join without a seam. The paper fill
  // covers the box only, so the tail keeps the border's colour.
  k.Polygon({{w * 0.15, h - tail - 2}, {w * 0.3, h - tail - 2}, {w * 0.12, h}}, b);
  k.RoundRect(3, 3, w - 3, h - tail - 3, h * 0.1, c);
}

void DrawBurst(Style& s) {
  Canvas& k = s.C();
  // Counts from 1, so the first frame already shows something and the last reaches full size. The
  // ring fades along with it, from alpha 216 on the first of four frames to 102 on the last.
  const double t = (s.m_frame + 1.0) / std::max(1, s.Frames());
  const Colour c = s.Col("colour", "gold");
  const double r = s.R() - 1;
  k.Ring(s.Cx(), s.Cy(), r * t * 0.8, r * t, Colour{c.r, c.g, c.b, static_cast<uint8_t>(255 * (1 - t * 0.6))});
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4 + t;
    k.Line(s.Cx() + std::cos(a) * r * t * 0.4, s.Cy() + std::sin(a) * r * t * 0.4, s.Cx() + std::cos(a) * r * t * 0.75,
           s.Cy() + std::sin(a) * r * t * 0.75, std::max(1.5, r * 0.08), c);
  }
}


// A gacha capsule: a ball of a coloured upper and a paper lower half with an
// ink outline and seam; over its first `shake` frames the closed ball rocks
// from side to side, ever harder, then over the rest the upper half lifts and
// tips open and light spills out of the lower one.
void DrawCapsule(Style& s) {
  Canvas& k = s.C();
  // Leaves at least two frames for the opening whenever there are that many, so the lid goes all
  // the way from shut to open. With 12 frames, shake=20 is cut to 10, and the last two frames have
  // t = 0 and t = 1.
  const int shake = std::clamp(s.Int("shake", 0), 0, std::max(0, s.Frames() - 2));
  const int opening = s.Frames() - shake;
  const double t = s.m_frame < shake ? 0.0
                   : opening > 1     ? static_cast<double>(s.m_frame - shake) / (opening - 1)
                                     : 0.0;
  // The swing grows to its full width by the last shaking frame. The division by shake is reached
  // only when the frame lies below it, so shake is not zero there.
  const double rock = s.m_frame < shake ? std::sin(s.m_frame * 1.9) * (s.m_frame + 1.0) / shake : 0.0;
  const Colour top = s.Col("colour", "pink");
  const Colour bottom = s.Col("accent", "paper");
  const Colour ink = PaletteColour("ink");
  // The ball is smaller than the picture and sits below its middle, which leaves room above for
  // the lid and the light. Rocking moves it sideways and lifts it a little at either side.
  const double r = s.R() * 0.62, cx = s.Cx() + rock * s.R() * 0.12, cy = s.Cy() + s.R() * 0.18 - std::abs(rock) * s.R() * 0.05;
  // Light from inside, growing as the capsule opens.
  if (t > 0.3) {
    // Rescales the rest of the opening to 0 to 1, so the rays start invisible and reach alpha 200.
    // They fan over the upper half circle and are drawn first, so the ball covers their inner
    // ends.
    const double g = (t - 0.3) / 0.7;
    const Colour glow = PaletteColour("yellow");
    for (int i = 0; i < 9; ++i) {
      const double a = kPi + kPi * (i + 0.5) / 9;
      k.Line(cx, cy, cx + std::cos(a) * s.R() * (0.5 + 0.45 * g), cy + std::sin(a) * s.R() * (0.5 + 0.45 * g),
             std::max(2.0, s.R() * 0.05), Colour{glow.r, glow.g, glow.b, static_cast<uint8_t>(200 * g)});
    }
  }
  // Lower half (and its outline), then the seam band.
  k.Fill([&](double x, double y) { return y >= cy && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (r + 3) * (r + 3); },
         ink);
  k.Fill([&](double x, double y) { return y >= cy && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, bottom);
  k.Ellipse(cx + r * 0.35, cy + r * 0.45, r * 0.18, r * 0.1, Shade(bottom, 1.15));
  // Upper half: lifted by up to 0.35 r and tipped back by up to 43 degrees about its hinge at the right.
  const double lift = r * 0.35 * t, tip = 0.75 * t;
  const double hx = cx + r, hy = cy - lift;
  // Tests a sample against the lid by turning the sample back about the hinge instead of turning
  // the shape: in the lid's own frame it is just the upper half of a disc. The outline, the fill
  // and the highlight share it with different radii, so they lift and tip together.
  auto inTop = [&](double x, double y, double rr) {
    const double dx = x - hx, dy = y - hy;
    // In the lid's own frame the hinge is its right end: the centre lies r to the left.
    const double ax = dx * std::cos(-tip) - dy * std::sin(-tip) + r, uy = dx * std::sin(-tip) + dy * std::cos(-tip);
    return uy <= 0 && ax * ax + uy * uy <= rr * rr;
  };
  k.Fill([&](double x, double y) { return inTop(x, y, r + 3); }, ink);
  k.Fill([&](double x, double y) { return inTop(x, y, r); }, top);
  // Shifting the sample right and down moves the shape left and up, so the highlight lands on the
  // upper left of the lid and is carried along with it.
  k.Fill([&](double x, double y) { return inTop(x + r * 0.3, y + r * 0.45, r * 0.22); }, Shade(top, 1.35));
  k.Rect(cx - r - 3, cy - 3, cx + r + 3, cy + 3, ink);
}
}  // namespace

// Draws one frame of desc. On failure it returns false, sets the text if error is not null, and
// leaves *out untouched, since the copy is the last step. Only Fail is caught; other exceptions,
// such as running out of memory, pass on to the caller. The frame number is not checked against
// the frame count. A new style needs a branch in the chain.
bool Art_Draw(const ArtDesc& desc, int frame, zrpack::RgbaImage* out, std::string* error) {
  try {
    Style s(desc, frame);
    const std::string& st = desc.style;
    if (st == "top") DrawTop(s);
    else if (st == "part") DrawPart(s);
    else if (st == "icon") DrawIcon(s);
    else if (st == "panel") DrawPanel(s, 1.0);
    else if (st == "challenger") DrawChallengerCard(s);
    else if (st == "button") DrawButton(s);
    else if (st == "shadow") DrawShadow(s);
    else if (st == "ring") {
      const double pulse = 1.0 - 0.15 * std::sin(s.T() * 2 * kPi);
      const double w = s.Int("width", static_cast<int>(s.R() * 0.2));
      s.C().Ring(s.Cx(), s.Cy(), (s.R() - 1) * pulse - w, (s.R() - 1) * pulse, s.Col("colour", "cyan"));
    } else if (st == "spark") {
      // The spark shrinks and turns as it goes: with four frames its size is 1, 0.85, 0.7 and 0.55
      // of the radius.
      const double f = 1.0 - 0.6 * s.T();
      Star(s.C(), s.Cx(), s.Cy(), s.R() * 0.15 * f, s.R() * f, 4, s.T(), s.Col("colour", "yellow"));
    } else if (st == "burst") DrawBurst(s);
    else if (st == "capsule") DrawCapsule(s);
    else if (st == "obstacle") DrawObstacle(s);
    else if (st == "building") DrawBuilding(s);
    else if (st == "tree") DrawTree(s);
    else if (st == "figure") DrawFigure(s);
    else if (st == "arrow") DrawArrow(s);
    else if (st == "solid") s.C().Rect(0, 0, s.W(), s.H(), s.Col("colour", "ink"));
    else if (st == "dither") DrawDither(s);
    else if (st == "frame") DrawFrame(s);
    else if (st == "logo") DrawLogo(s);
    else if (st == "slide") DrawSlide(s);
    else if (st == "chip") DrawChip(s);
    else if (st == "beam") DrawBeam(s);
    else if (st == "text-box") DrawTextBox(s);
    else throw Fail{"unknown picture style " + st};
    s.C().To(out);
  } catch (const Fail& f) {
    if (error) *error = f.what;
    return false;
  }
  return true;
}

// The names PaletteColour accepts, in table order, including the translucent "shadow" and "clear".
std::vector<std::string> Art_PaletteNames() {
  std::vector<std::string> out;
  for (const PaletteEntry& e : kPalette) out.emplace_back(e.name);
  return out;
}

// Read from the same table FindGlyph searches, so a glyph added there shows up here by itself.
// These names also work as obstacle kinds.
std::vector<std::string> Art_GlyphNames() {
  std::vector<std::string> out;
  for (const auto& g : kGlyphs) out.emplace_back(g.name);
  return out;
}

}  // namespace gamegen
