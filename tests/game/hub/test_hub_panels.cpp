// The hub's grey panel lines (the clock's day and period, the experience count)
// read on their plates: measured on the picture, with the alpha they are drawn
// at, at every time of day and however far the bars under them have filled.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

double Channel(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(double r, double g, double b) {
  return 0.2126 * Channel(r) + 0.7152 * Channel(g) + 0.0722 * Channel(b);
}
double Contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

// The median contrast of the text's colour, blended at its alpha over each
// pixel of the middle band of its box that is not one of its letters, against
// that pixel.
double ContrastOnItsGround(const TextRecord& t, const std::vector<uint32_t>& pixels, int w, int h) {
  const double tr = t.colour & 0xFF, tg = (t.colour >> 8) & 0xFF, tb = (t.colour >> 16) & 0xFF;
  std::vector<double> ratios;
  const double height = t.bottom - t.top;
  for (double y = t.top + 0.3 * height; y <= t.top + 0.7 * height; y += 2)
    for (double x = t.left; x < t.right; x += 2) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const uint32_t c = pixels[static_cast<size_t>(py) * w + px];
      const double r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      const double ground = Luminance(r, g, b);
      // The letters' own pixels: close to the full colour.
      if (Contrast(ground, Luminance(tr, tg, tb)) < 1.25) continue;
      const double a = t.alpha;
      ratios.push_back(Contrast(ground, Luminance(a * tr + (1 - a) * r, a * tg + (1 - a) * g, a * tb + (1 - a) * b)));
    }
  if (ratios.empty()) return 0;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  return ratios[ratios.size() / 2];
}

TEST_F(HubGame, TheClockAndExperienceLinesReadOnTheirPlates) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  const struct {
    double period, exp;
  } cases[] = {{0, 0}, {1, 5}, {2, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", experience " << c.exp);
    Visit v;
    v.period = c.period;
    v.exp = c.exp;
    Enter(v);
    game_.MouseMove(960, 700);
    game_.Step(30);
    game_.RecordTexts(true);
    game_.Step(1);
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = game_.FramePixels(&w, &h);
    const std::string day = game_.Call("scrGetDayNumberLoc").Text(), exp = Loc("exp") + ": ";
    int seen = 0;
    for (const TextRecord& t : game_.Texts()) {
      if (t.frame != game_.Frame() || t.target != -1) continue;
      if (t.text.rfind(day, 0) != 0 && t.text.rfind(exp, 0) != 0) continue;
      ++seen;
      EXPECT_GE(ContrastOnItsGround(t, pixels, w, h), 4.5) << "\"" << t.text << "\" (alpha " << t.alpha << ")";
    }
    EXPECT_EQ(seen, 2);
    game_.RecordTexts(false);
  }
}


// The day's bar reads as a bar: the part of its track not yet filled stands
// out from the plate round it along the whole track (the track is a faint white
// over the plate, and on a plate of the track's own shade the part of the day
// gone read as a stray white box behind the clock's line).
TEST_F(HubGame, TheDaysTrackStandsOutFromTheClocksPlate) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  for (int period = 0; period < 3; ++period) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    Visit v;
    v.period = period;
    Enter(v);
    game_.MouseMove(960, 700);
    game_.Step(30);
    CInstance* clock = Find("objHUD_Time");
    ASSERT_NE(clock, nullptr);
    const double ax = Var(clock, "x") - Var(clock, "xx"), ay = Var(clock, "y") - Var(clock, "yy") - G("NewsBarY");
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = game_.FramePixels(&w, &h);
    const auto lum = [&](double x, double y) {
      const uint32_t c = pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
      return Luminance(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    // Along the track's foot, below the line's letters, against the plate just below the track.
    const double dayEnd = 260 * (period / 3.0) + 120;
    int columns = 0, apart = 0;
    for (double x = ax + dayEnd + 4; x <= ax + 346; x += 2) {
      ++columns;
      if (Contrast(lum(x, ay + 48), lum(x, ay + 57)) >= 1.3) ++apart;
    }
    ASSERT_GT(columns, 10);
    EXPECT_GE(apart, columns * 9 / 10) << apart << " of " << columns << " columns";
  }
}

// The day's bar reads as a gauge: an ink rule runs under its whole track, and
// the part of the day gone ends at a notch, the mark of the period under way
// (the white of the part gone alone read as a light box behind the words).
TEST_F(HubGame, TheDaysBarIsAGaugeFilledToThePeriodsMark) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  const double mark = game_.Call("asset_get_index", {Value("sprHUDBarMark")}).Real();
  const double markOrigin = game_.Call("sprite_get_yoffset", {mark}).Real();
  for (int period = 0; period < 3; ++period) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    Visit v;
    v.period = period;
    Enter(v);
    game_.MouseMove(960, 700);
    game_.Step(30);
    CInstance* clock = Find("objHUD_Time");
    ASSERT_NE(clock, nullptr);
    const double ax = Var(clock, "x") - Var(clock, "xx"), ay = Var(clock, "y") - Var(clock, "yy") - G("NewsBarY");
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = game_.FramePixels(&w, &h);
    const auto lum = [&](double x, double y) {
      const uint32_t c = pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
      return Luminance(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    int dark = 0, columns = 0;
    for (double x = ax + 66; x <= ax + 348; x += 2, ++columns)
      if (lum(x, ay + 52) < 0.05) ++dark;
    EXPECT_EQ(dark, columns) << "the rule under the track is dark in " << dark << " of " << columns << " columns";
    // The notch where the part gone ends hangs from the rule, dark against
    // the plate beside it; the part gone is white up to it.
    const double dayEnd = 260 * (period / 3.0) + 120;
    double notch = 1;
    for (double x = ax + dayEnd - 2; x <= ax + dayEnd + 2; x += 1) notch = std::min(notch, lum(x, ay + 57));
    EXPECT_LT(notch, 0.05) << "no mark where the part of the day gone ends";
    EXPECT_GT(lum(ax + dayEnd - 8, ay + 57), 0.3) << "the notch is not set off from the plate beside it";
    EXPECT_GT(lum(ax + dayEnd - 8, ay + 45), 0.8) << "the part of the day gone is not white before its mark";
    // Each notch, as drawn, starts below the track (50 high), off the feet of
    // the letters standing on it.
    game_.RecordCalls({"draw_sprite_ext"});
    game_.Step(1);
    int notches = 0;
    for (const game_test::RecordedCall& c : game_.Calls()) {
      if (c.frame != game_.Frame() || c.args.size() < 6 || c.args[0].Real() != mark || c.args[4].Real() > 2) continue;
      const double at = c.args[2].Real() - ax;
      if (at < 64 || at > 350) continue;
      ++notches;
      const double top = c.args[3].Real() - markOrigin * c.args[5].Real();
      EXPECT_GE(top, ay + 50 - 0.5) << "the notch at " << at << " reaches up into the track, where the letters stand";
    }
    EXPECT_EQ(notches, 3);
    game_.ClearCalls();
  }
}

}  // namespace
}  // namespace hub_test
