// The drawing helpers by the built-in calls they make: the ring strip, the bent
// line, the ticker, the dotted ring and the dashed circle, with the draw state
// each leaves and the counts that must not hang a frame.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

constexpr double kWhite = 16777215, kRed = 255, kBlue = 16711680;

class DrawFunctions : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    EnterRoom(rmBoot, {});
    h_.RecordCalls({"draw_vertex", "draw_primitive_begin", "draw_primitive_end", "draw_set_colour", "draw_set_alpha",
                    "draw_line", "draw_circle", "draw_point", "string_width_ext",
                    "draw_text_ext_transformed_color"});
  }
  void Draw(const char* script, const std::vector<Value>& args) {
    h_.ClearCalls();
    h_.Call(script, args);
  }
  double DrawColour() { return h_.Call("draw_get_colour", {}).Real(); }
  double DrawAlpha() { return h_.Call("draw_get_alpha", {}).Real(); }
};

// --- draw_circle_width ------------------------------------------------------------------

TEST_F(DrawFunctions, RingStripVertexPairs) {
  h_.Call("draw_set_alpha", {0.4});
  const double alpha = DrawAlpha();
  Draw("draw_circle_width", {100, 100, 10, 5, 4, kRed});
  ASSERT_EQ(CallsOf("draw_primitive_begin").size(), 1u);
  EXPECT_EQ(CallsOf("draw_primitive_begin")[0]->args[0].Real(), 5) << "a triangle strip";
  const double expected[][2] = {{110, 100}, {115, 100}, {100, 90}, {100, 85}, {90, 100},
                                {85, 100},  {100, 110}, {100, 115}, {110, 100}, {115, 100}};
  auto vertices = CallsOf("draw_vertex");
  ASSERT_EQ(vertices.size(), 10u) << "4 segments: 5 pairs, the last closing the ring at 360";
  for (size_t n = 0; n < vertices.size(); ++n) {
    EXPECT_NEAR(vertices[n]->args[0].Real(), expected[n][0], 1e-4) << "vertex " << n;
    EXPECT_NEAR(vertices[n]->args[1].Real(), expected[n][1], 1e-4) << "vertex " << n;
  }
  EXPECT_EQ(CallsOf("draw_primitive_end").size(), 1u);
  auto colours = CallsOf("draw_set_colour");
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0]->args[0].Real(), kRed);
  EXPECT_EQ(DrawColour(), kWhite);
  EXPECT_EQ(DrawAlpha(), alpha) << "the alpha is left alone";
}

// A count that never brings the angle to 360 draws nothing (and still leaves
// the colour white, as callers expect); 0 draws the one pair at 0 degrees.
TEST_F(DrawFunctions, RingStripCounts) {
  struct Case {
    double segments;
    size_t vertices;
  } cases[] = {{-4, 0}, {1e300, 0}, {INFINITY, 0}, {0, 2}, {1, 4}, {360, 722}};
  for (const Case& c : cases) {
    Draw("draw_circle_width", {0, 0, 10, 2, c.segments, kRed});
    EXPECT_EQ(CallsOf("draw_vertex").size(), c.vertices) << "segments " << c.segments;
    EXPECT_EQ(DrawColour(), kWhite) << "segments " << c.segments;
  }
}

// --- scr_draw_curved_line ---------------------------------------------------------------

class CurvedLine : public DrawFunctions {
 protected:
  // The polyline's joints, start point first.
  std::vector<std::pair<double, double>> Joints(const std::vector<Value>& args) {
    Draw("scr_draw_curved_line", args);
    std::vector<std::pair<double, double>> out;
    for (const RecordedCall* c : CallsOf("draw_line")) {
      if (out.empty()) out.push_back({c->args[0].Real(), c->args[1].Real()});
      out.push_back({c->args[2].Real(), c->args[3].Real()});
    }
    return out;
  }
};

TEST_F(CurvedLine, StraightByDefault) {
  auto joints = Joints({0, 0, 240, 0, kRed, kRed, 0, 1});
  ASSERT_EQ(joints.size(), 25u) << "24 segments when none are given";
  for (size_t n = 0; n < joints.size(); ++n) {
    EXPECT_NEAR(joints[n].first, 10.0 * n, 1e-9);
    EXPECT_NEAR(joints[n].second, 0, 1e-9);
  }
  EXPECT_TRUE(CallsOf("draw_circle").empty()) << "width 1 draws no stamps";
}

TEST_F(CurvedLine, ArgumentRules) {
  const auto reference = Joints({0, 0, 100, 0, kRed, kRed, 45, 1, 8, 1});
  ASSERT_EQ(reference.size(), 9u);
  // The bend peaks to the right of the way (down the screen), at the control
  // point's half height.
  EXPECT_NEAR(reference[4].first, 50, 1e-9);
  EXPECT_NEAR(reference[4].second, 25, 1e-9);
  EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, 60, 1, 8, 1}), reference) << "bend clamped to 45";
  EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, 45, 1, 8, 7}), reference) << "direction by its sign";
  EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, 45, 1, 8, 0}), reference) << "direction 0 acts as 1";
  EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, 45, 1, 8}), reference) << "no direction acts as 1";
  auto left = Joints({0, 0, 100, 0, kRed, kRed, 45, 1, 8, -3});
  EXPECT_NEAR(left[4].second, -25, 1e-9) << "a negative direction bends left";
  EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, -20, 1, 8}).size(), 9u);
  EXPECT_NEAR(Joints({0, 0, 100, 0, kRed, kRed, -20, 1, 8})[4].second, 0, 1e-9) << "bend clamped to 0";
  for (double segments : {1.0, 0.0, -5.0}) EXPECT_EQ(Joints({0, 0, 100, 0, kRed, kRed, 0, 1, segments}).size(), 25u);
  auto fractional = Joints({0, 0, 100, 0, kRed, kRed, 0, 1, 10.5});
  ASSERT_EQ(fractional.size(), 11u) << "10.5 segments draw 10";
  EXPECT_LT(fractional.back().first, 100) << "and stop short of the end";
  EXPECT_TRUE(Joints({0, 0, 100, 0, kRed, kRed, 0, 1, INFINITY}).empty()) << "a boundless count draws nothing";
}

TEST_F(CurvedLine, GradientAndStamps) {
  h_.Call("draw_set_colour", {12345});
  h_.Call("draw_set_alpha", {0.5});
  const double alpha = DrawAlpha();
  auto joints = Joints({0, 0, 100, 0, kRed, kBlue, 0, 4, 2});
  ASSERT_EQ(joints.size(), 3u);
  // Start stamp, then per joint: colour, line, colour, stamp; then the saved colour and alpha.
  auto colours = CallsOf("draw_set_colour");
  ASSERT_EQ(colours.size(), 6u);
  EXPECT_EQ(colours[0]->args[0].Real(), kRed);
  EXPECT_EQ(colours[1]->args[0].Real(), 127 + 127 * 65536) << "red 127, blue 127 half way";
  EXPECT_EQ(colours[3]->args[0].Real(), kBlue);
  EXPECT_EQ(colours[5]->args[0].Real(), 12345);
  auto stamps = CallsOf("draw_circle");
  ASSERT_EQ(stamps.size(), 3u) << "start and both joints";
  EXPECT_EQ(stamps[0]->args[2].Real(), 2);
  EXPECT_EQ(DrawColour(), 12345);
  EXPECT_EQ(DrawAlpha(), alpha);
}

// In one colour the same pieces are drawn, the segments first and the stamps
// after (each kind one batch; the order of like pieces blended alike changes no
// pixel); a gradient draws them by turns (GradientAndStamps).
TEST_F(CurvedLine, OneColourDrawsTheSegmentsThenTheStamps) {
  h_.Call("draw_set_colour", {12345});
  const auto joints = Joints({0, 0, 100, 0, kRed, kRed, 30, 4, 3});
  ASSERT_EQ(joints.size(), 4u);
  const auto& calls = h_.Calls();
  size_t lastLine = 0, firstStamp = calls.size();
  for (size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].name == "draw_line") lastLine = n;
    if (calls[n].name == "draw_circle") firstStamp = std::min(firstStamp, n);
  }
  EXPECT_LT(lastLine, firstStamp) << "every segment before the first stamp";
  auto stamps = CallsOf("draw_circle");
  ASSERT_EQ(stamps.size(), 4u) << "the start and each joint";
  for (size_t n = 0; n < stamps.size(); ++n) {
    EXPECT_NEAR(stamps[n]->args[0].Real(), joints[n].first, 1e-9) << "stamp " << n;
    EXPECT_NEAR(stamps[n]->args[1].Real(), joints[n].second, 1e-9) << "stamp " << n;
    EXPECT_EQ(stamps[n]->args[2].Real(), 2) << "stamp " << n;
  }
  for (const RecordedCall* c : CallsOf("draw_set_colour"))
    if (c != CallsOf("draw_set_colour").back()) { EXPECT_EQ(c->args[0].Real(), kRed); }
  EXPECT_EQ(DrawColour(), 12345);
}

// One colour at both ends: every joint takes the colour's own channels (a
// fraction cut off, only the low 24 bits of the whole number).
TEST_F(CurvedLine, OneColourAtBothEnds) {
  struct Case {
    double colour, joint;
  } cases[] = {{kRed, kRed}, {12345.7, 12345}, {-1, 16777215}, {4294967296.0 + 5, 5}, {kBlue + 0.5, kBlue}};
  for (const Case& c : cases) {
    Joints({0, 0, 100, 0, c.colour, c.colour, 30, 4, 3});
    auto colours = CallsOf("draw_set_colour");
    ASSERT_EQ(colours.size(), 8u) << c.colour;
    for (size_t n = 0; n + 1 < colours.size(); ++n) EXPECT_EQ(colours[n]->args[0].Real(), c.joint) << c.colour << " call " << n;
  }
}

// The stamps are drawn with the fewest rim points (a multiple of 4, from 8)
// that keep them within a quarter pixel of round, never more than the caller's
// precision, which is set again after them.
TEST_F(CurvedLine, StampsAtThePrecisionOfTheirRadius) {
  h_.RecordCalls({"draw_set_circle_precision"});
  struct Case {
    double set, width, stamps;  // the caller's precision, the line's width, the stamps' precision
  } cases[] = {{24, 5, 8}, {32, 5, 8}, {24, 40, 20}, {64, 200, 48}, {24, 200, 24}, {8, 5, 8}, {4, 5, 4}, {12, 3, 8}};
  for (const Case& c : cases) {
    for (const bool gradient : {false, true}) {
      SCOPED_TRACE(testing::Message() << "precision " << c.set << " width " << c.width << " gradient " << gradient);
      h_.Call("draw_set_circle_precision", {c.set});
      Draw("scr_draw_curved_line", {0, 0, 100, 0, kRed, gradient ? kBlue : kRed, 30, c.width, 6});
      double current = c.set;
      int stamps = 0;
      for (const RecordedCall& call : h_.Calls()) {
        if (call.name == "draw_set_circle_precision") current = call.args[0].Real();
        if (call.name == "draw_circle") {
          ++stamps;
          EXPECT_EQ(current, c.stamps);
        }
      }
      EXPECT_EQ(stamps, 7);
      EXPECT_EQ(h_.Call("draw_get_circle_precision", {}).Real(), c.set) << "the caller's precision comes back";
      EXPECT_EQ(CallsOf("draw_set_circle_precision").size(), c.set == c.stamps ? 0u : 2u);
    }
  }
  h_.Call("draw_set_circle_precision", {32});
  Draw("scr_draw_curved_line", {5, 6, 5, 6, kRed, kRed, 30, 5});
  ASSERT_EQ(CallsOf("draw_set_circle_precision").size(), 2u) << "a zero-length line's one stamp too";
  EXPECT_EQ(CallsOf("draw_set_circle_precision")[0]->args[0].Real(), 8);
  EXPECT_EQ(h_.Call("draw_get_circle_precision", {}).Real(), 32);
  h_.Call("draw_set_circle_precision", {24});
}

TEST_F(CurvedLine, ZeroLength) {
  Joints({5, 6, 5, 6, kRed, kBlue, 30, 4});
  ASSERT_EQ(CallsOf("draw_circle").size(), 1u);
  EXPECT_EQ(CallsOf("draw_circle")[0]->args[2].Real(), 2);
  EXPECT_TRUE(CallsOf("draw_point").empty());
  EXPECT_EQ(DrawColour(), kRed) << "a zero-length line leaves the start colour";
  Joints({5, 6, 5, 6, kBlue, kRed, 30, 1});
  EXPECT_TRUE(CallsOf("draw_circle").empty());
  ASSERT_EQ(CallsOf("draw_point").size(), 1u);
  EXPECT_EQ(DrawColour(), kBlue);
}

// --- draw_ring_advanced -------------------------------------------------------------------

class DotRing : public DrawFunctions {
 protected:
  std::vector<std::pair<double, double>> Dots(double fraction, double spacing, double on, double off,
                                              bool forwards = true) {
    Draw("draw_ring_advanced", {0, 0, 50, 3, spacing, fraction, 0, 0, on, off, Value::Bool(forwards), kRed});
    std::vector<std::pair<double, double>> out;
    for (const RecordedCall* c : CallsOf("draw_circle")) out.push_back({c->args[0].Real(), c->args[1].Real()});
    return out;
  }
};

TEST_F(DotRing, DotPositionsAndPattern) {
  // Fraction 0: one step, two dots at the start angle.
  auto none = Dots(0, 10, 1, 0);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], none[1]);
  EXPECT_NEAR(none[0].first, 50, 1e-4);
  // A full ring of 2 pi 50 / 10 -> 31 steps, 32 dots; 1.5 acts as 1, first and last coincide.
  auto full = Dots(1.5, 10, 1, 0);
  ASSERT_EQ(full.size(), 32u);
  EXPECT_NEAR(full.front().first, full.back().first, 1e-4);
  EXPECT_NEAR(full.front().second, full.back().second, 1e-4);
  EXPECT_EQ(Dots(1, 10, 5, 0).size(), 32u) << "dots off 0: every dot";
  EXPECT_EQ(Dots(1, 10, 2, 1).size(), 22u) << "on 2 off 1: positions 0, 1, 3, 4...";
  EXPECT_EQ(Dots(1, 10, 0, 3).size(), 0u);
  // Forwards runs towards growing angles (up the screen from 0), backwards down.
  EXPECT_LT(Dots(0.25, 10, 1, 0, true)[1].second, 0);
  EXPECT_GT(Dots(0.25, 10, 1, 0, false)[1].second, 0);
  EXPECT_EQ(CallsOf("draw_set_colour").back()->args[0].Real(), kRed);
  EXPECT_EQ(DrawColour(), kRed) << "the colour argument stays set";
}

TEST_F(DotRing, SpacingThatCannotSpaceDrawsNothing) {
  for (double spacing : {0.0, -5.0, 1e-300}) EXPECT_TRUE(Dots(1, spacing, 1, 0).empty()) << "spacing " << spacing;
}

// --- draw_dashed_circle ---------------------------------------------------------------------

TEST_F(DrawFunctions, DashedCircleDotsPerDash) {
  struct Case {
    double radius;
    size_t perDash;
  } cases[] = {{3, 1}, {10, 2}, {30, 4}, {50, 8}};
  for (const Case& c : cases) {
    Draw("draw_dashed_circle", {0, 0, c.radius, 4, 3, 90, kRed});
    auto dots = CallsOf("draw_circle");
    EXPECT_EQ(dots.size(), 3 * c.perDash) << "radius " << c.radius;
    ASSERT_FALSE(dots.empty());
    EXPECT_NEAR(dots[0]->args[0].Real(), 0, 1e-4) << "the first dash starts at the start angle";
    EXPECT_NEAR(dots[0]->args[1].Real(), -c.radius, 1e-4);
    EXPECT_EQ(dots[0]->args[2].Real(), 2);
  }
  for (double dashes : {-3.0, double(INFINITY), double(NAN)}) {
    Draw("draw_dashed_circle", {0, 0, 50, 4, dashes, 0, kRed});
    EXPECT_TRUE(CallsOf("draw_circle").empty()) << "dashes " << dashes;
  }
}

// --- draw_text_scroll -----------------------------------------------------------------------

class Ticker : public DrawFunctions {
 protected:
  std::vector<Value> Args(const Value& texts, double speed, double gap) {
    std::vector<Value> a = {100, 50, 800, 0, texts, -1, 10000, 1, 1, 0};
    for (int i = 0; i < 4; ++i) a.push_back(kRed);
    for (int i = 0; i < 4; ++i) a.push_back(kBlue);
    a.push_back(1);
    a.push_back(speed);
    a.push_back(gap);
    return a;
  }
  std::vector<double> Pens() {
    std::vector<double> out;
    for (const RecordedCall* c : CallsOf("draw_text_ext_transformed_color")) out.push_back(c->args[0].Real());
    return out;
  }

};

TEST_F(Ticker, NothingWithoutTexts) {
  for (const Value& texts : {h_.Call("array_create", {0}), Value(7), Text("text")}) {
    Draw("draw_text_scroll", Args(texts, 30, 10));
    EXPECT_TRUE(h_.Calls().empty()) << texts.Describe();
  }
}

TEST_F(Ticker, StripRepeatsFromItsPhase) {
  const Value texts = h_.Call("json_parse", {Text("[\"WWWW\",\"ii\"]")});
  // The text drawer may choose the font: measure after it drew once.
  Draw("draw_text_scroll", Args(texts, 0, 10));
  const double w0 = std::max(1.0, h_.Call("string_width_ext", {Text("WWWW"), -1, 10000}).Real());
  const double w1 = std::max(1.0, h_.Call("string_width_ext", {Text("ii"), -1, 10000}).Real());
  // Speed 0: the first text at x exactly, then each after the last plus the gap.
  Draw("draw_text_scroll", Args(texts, 0, 10));
  auto pens = Pens();
  ASSERT_GE(pens.size(), 2u);
  EXPECT_DOUBLE_EQ(pens[0], 100);
  EXPECT_DOUBLE_EQ(pens[1], 100 + w0 + 10);
  EXPECT_LE(pens.back(), 900);
  // Moving: the strip starts at -(phase mod total) and repeats.
  const double total = w0 + w1 + 20;
  const double phase = h_.Global("current_time").Real() / 1000 * 30;
  Draw("draw_text_scroll", Args(texts, 30, 10));
  pens = Pens();
  ASSERT_GE(pens.size(), 3u);
  EXPECT_NEAR(pens[0], 100 - std::fmod(phase, total), 1e-9);
  EXPECT_NEAR(pens[2] - pens[0], total, 1e-9);
}

// A gap of -1 or less can leave the pen standing or walking back: no strip.
TEST_F(Ticker, GapThatStopsThePenDrawsNothing) {
  const Value texts = h_.Call("json_parse", {Text("[\"\",\"\"]")});
  Draw("draw_text_scroll", Args(texts, 0, -2));
  EXPECT_TRUE(Pens().empty());
}

// --- kept points ------------------------------------------------------------------------

// The ring and the bent line keep the points they worked out for the next call
// with the same numbers. A call answered from the kept points makes every call,
// with every argument to the bit, that working them out made; each number the
// points depend on is part of what finds them (a change in any one draws other
// points), and a list given up for newer ones is worked out again.
class KeptPoints : public DrawFunctions {
 protected:
  // Every recorded call as its name and the bits of its number arguments.
  using Trace = std::vector<std::pair<std::string, std::vector<uint64_t>>>;
  Trace Drawn(const char* script, const std::vector<Value>& args) {
    Draw(script, args);
    Trace out;
    for (const RecordedCall& c : h_.Calls()) {
      std::vector<uint64_t> bits;
      for (const Value& a : c.args) bits.push_back(std::bit_cast<uint64_t>(a.Real()));
      out.emplace_back(c.name, bits);
    }
    return out;
  }
  // The cases: the first is the base, each other one changes one number of it.
  void Check(const char* script, const std::vector<std::vector<Value>>& cases) {
    std::vector<Trace> first;
    for (const auto& args : cases) {
      first.push_back(Drawn(script, args));
      ASSERT_GT(first.back().size(), 10u) << script;
      EXPECT_EQ(Drawn(script, args), first.back()) << script << " case " << first.size() - 1 << " drawn again";
    }
    for (size_t n = 1; n < cases.size(); ++n) {
      EXPECT_NE(first[n], first[0]) << script << " case " << n << " takes the base's points";
      Drawn(script, cases[0]);
      EXPECT_EQ(Drawn(script, cases[n]), first[n]) << script << " case " << n << " after the base";
    }
    // Twenty other drawings push the base's points out; it is worked out anew.
    for (int n = 0; n < 20; ++n) {
      std::vector<Value> other = cases[0];
      other[0] = 9000.5 + n;
      Drawn(script, other);
    }
    EXPECT_EQ(Drawn(script, cases[0]), first[0]) << script << " worked out again";
  }
};

TEST_F(KeptPoints, RingsDrawTheSameCallsFromKeptPoints) {
  Check("draw_circle_width", {{613.25, 401.5, 207.3, 12, 360, kRed},
                              {613.5, 401.5, 207.3, 12, 360, kRed},
                              {613.25, 401.75, 207.3, 12, 360, kRed},
                              {613.25, 401.5, 207.1, 12, 360, kRed},
                              {613.25, 401.5, 207.3, 11, 360, kRed},
                              {613.25, 401.5, 207.3, 12, 180, kRed}});
}

TEST_F(KeptPoints, BentLinesDrawTheSameCallsFromKeptPoints) {
  // One colour with stamps (the bowl's seams), then a gradient with stamps.
  for (double second : {kRed, kBlue}) {
    Check("scr_draw_curved_line", {{611.5, 404.25, 380.75, 590.5, kRed, second, 30, 5, 360, 1},
                                   {611.75, 404.25, 380.75, 590.5, kRed, second, 30, 5, 360, 1},
                                   {611.5, 404.5, 380.75, 590.5, kRed, second, 30, 5, 360, 1},
                                   {611.5, 404.25, 381.75, 590.5, kRed, second, 30, 5, 360, 1},
                                   {611.5, 404.25, 380.75, 590.25, kRed, second, 30, 5, 360, 1},
                                   {611.5, 404.25, 380.75, 590.5, kRed, second, 31, 5, 360, 1},
                                   {611.5, 404.25, 380.75, 590.5, kRed, second, 30, 5, 300, 1},
                                   {611.5, 404.25, 380.75, 590.5, kRed, second, 30, 5, 360, -1}});
  }
}

TEST_F(DrawFunctions, ScriptNamesAreGlobalFunctions) {
  for (const char* name :
       {"draw_circle_width", "scr_draw_curved_line", "draw_text_scroll", "draw_ring_advanced", "draw_dashed_circle"})
    EXPECT_GT(h_.Call("is_method", {h_.Global(name)}).Real(), 0.5) << name;
}

}  // namespace
}  // namespace framework_test
