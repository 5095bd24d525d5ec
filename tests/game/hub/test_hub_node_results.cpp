// What the paying and rewarding nodes say: the criminal battle's stake written
// as the money counter writes a loss, and the meditation plate's experience the
// same figure as the experience it added, even while earlier experience is
// still easing into the counter.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, CriminalRiskReadsAsALossOfMoney) {
  Visit v;
  v.period = 2;
  v.before = [](GameHarness& g) { g.SetGlobal("Unlock", 1, 28); };
  Enter(v);
  const struct {
    double funds, doubleBets;
    const char* shown;
  } cases[] = {
      {44, 0, "-$44"},
      {57.5, 0, "-$58"},  // all of the money, rounded
      {9, 1, "-$18"},     // twice that with double bets
      {0, 0, "$0"},       // nothing to lose: no minus sign at all
  };
  for (int language : {0, 6, 7}) {
    game_.Call("SetLanguage", {language});
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", money " << c.funds);
      game_.SetGlobal("Funds", c.funds);
      game_.SetGlobal("Unlock", c.doubleBets, 11);
      CInstance* n = Find("objMAP_BattleCriminal");
      ASSERT_NE(n, nullptr);
      UserEvent(n, 0);
      EXPECT_EQ(Text(n, "text2"), Loc("risk") + ": " + c.shown);
      // The reward line keeps its own form.
      EXPECT_EQ(Text(n, "text1"), Loc("reward") + ": $" + std::to_string(static_cast<int>(Var(n, "payout"))));
    }
  }
  game_.SetGlobal("Unlock", 0, 11);
}

TEST_F(HubGame, MeditationPlateShowsTheExperienceItAdds) {
  // Experience that has eased in nearly to a whole number (the counter shows
  // the whole number; at level 5 the second is enough for a level), a whole
  // number, and less than one (the shrine gives at least 1).
  const double cases[] = {3.9999, 13.99, 7, 0.4};
  for (double exp : cases) {
    SCOPED_TRACE(testing::Message() << "experience " << exp);
    Visit v;
    v.level = 5;
    v.before = [exp](GameHarness& g) {
      g.SetGlobal("ShrineUsed", Value::Bool(false));
      // A little still to count in: the counter rounds only what has come in.
      g.SetGlobal("PlayerExp", exp);
      g.SetGlobal("AddToEXP", 0.0001);
    };
    Enter(v);
    game_.Call("SetLanguage", {0});
    game_.Step(2);
    CInstance* shrine = Find("objMAP_Meditation");
    ASSERT_NE(shrine, nullptr);
    game_.RecordTexts(true);
    const double before = G("AddToEXP") + G("PlayerExp");
    UserEvent(shrine, 1);
    const double added = G("AddToEXP") + G("PlayerExp") - before;
    EXPECT_NEAR(added, std::max(exp, 1.0), 1e-9);
    game_.Step(30);
    const std::string line = "+" + std::to_string(static_cast<int>(std::lround(added))) + " " +
                             game_.Call("string_upper", {Value(Loc("exp"))}).Text() + "    -$7";
    bool shown = false;
    for (const auto& t : game_.Texts()) shown = shown || (t.frame == game_.Frame() && t.text == line);
    EXPECT_TRUE(shown) << line;
    game_.RecordTexts(false);
  }
}


// The shrine's offering: its box said what it asks, and after the blessing
// says, under its sleeping state, what the blessing does, in every language;
// drawn in the box while the cursor is on it.
TEST_F(HubGame, ShrineSaysWhatItsBlessingDid) {
  Visit v;
  v.before = [](GameHarness& g) {
    g.SetGlobal("MonkUsed", Value::Bool(false));
    g.SetGlobal("Passive_PowerUpTimeDown", 1);
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 10, i);
  };
  Enter(v);
  CInstance* monk = Find("objMAP_Monk");
  ASSERT_NE(monk, nullptr);
  EXPECT_EQ(Text(monk, "text2"), Loc("node2Fairy"));
  UserEvent(monk, 1);
  EXPECT_DOUBLE_EQ(G("Passive_PowerUpTimeDown"), 2);
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    game_.Call("SetLanguage", {language});
    UserEvent(monk, 0);
    EXPECT_EQ(Text(monk, "text1"), Loc("sleeping"));
    EXPECT_EQ(Text(monk, "text2"), Loc("blessedFairy"));
    EXPECT_NE(Loc("blessedFairy"), "blessedFairy");
  }
  // Under the cursor the box unfolds and draws the line.
  game_.Call("SetLanguage", {0});
  UserEvent(monk, 0);
  // The cursor in the near half of the view, where nodes are in play.
  game_.Call("window_set_size", {1920, 1080});
  game_.MouseMove(960, 800);
  game_.Step(90);
  CInstance* mouse = Find("objMouse");
  ASSERT_NE(mouse, nullptr);
  game_.SetVar(monk, "x", game_.Var(mouse, "x"));
  game_.SetVar(monk, "y", game_.Var(mouse, "y"));
  game_.RecordTexts(true);
  bool drawn = false;
  for (int i = 0; i < 60 && !drawn; ++i) {
    game_.Step(1);
    for (const auto& t : game_.Texts())
      drawn = drawn || (t.frame == game_.Frame() && t.text == Loc("blessedFairy") && t.alpha > 0.5);
  }
  EXPECT_TRUE(drawn) << "hover " << Var(monk, "hover") << ", alpha " << Var(monk, "image_alpha");
  game_.RecordTexts(false);
}

// The experience flyers the shrine sends up rise through its own caption and
// plate: those are drawn over them, so no part of a flyer shows inside the
// band of the caption's letters or the plate's lines (Japanese, whose two-letter
// caption a flyer covers whole).
TEST_F(HubGame, MeditationFlyersPassUnderItsCaptionAndPlate) {
  HarnessOptions o;
  o.video = true;
  o.audio = false;
  Boot(o);
  Visit v;
  v.level = 3;
  v.exp = 7;
  v.before = [](GameHarness& g) { g.SetGlobal("ShrineUsed", Value::Bool(false)); };
  Enter(v);
  game_.Call("SetLanguage", {7});
  game_.Call("window_set_size", {1280, 720});
  game_.MouseMove(640, 540);
  game_.Step(90);
  ASSERT_EQ(G("MenuNum"), 0);
  CInstance* shrine = Find("objMAP_Meditation");
  ASSERT_NE(shrine, nullptr);
  UserEvent(shrine, 1);
  game_.RecordTexts(true);
  game_.Step(10);
  const std::string caption = game_.Call("string_upper", {Value(Loc("node0ExpUp"))}).Text();
  const std::string plate = Loc("medResult");
  struct Box {
    double left, top, right, bottom;
  };
  auto boxOf = [&](const std::string& text) {
    Box b{0, 0, 0, 0};
    for (const auto& t : game_.Texts())
      if (t.frame == game_.Frame() && t.text == text) b = {t.left, t.top, t.right, t.bottom};
    return b;
  };
  // The camera's turn, to place a flyer at a window point: the inverse of the
  // flyers' own room-to-GUI conversion (the GUI is the window's size here).
  const double pi = 3.14159265358979;
  for (const std::string& text : {caption, plate}) {
    SCOPED_TRACE(text);
    game_.ClearTexts();
    game_.Step(1);
    const Box b = boxOf(text);
    ASSERT_GT(b.right - b.left, 10);
    const Value cam = game_.Global("view_camera", 0);
    const double w = game_.Call("camera_get_view_width", {cam}).Real();
    const double h = game_.Call("camera_get_view_height", {cam}).Real();
    const double vx = game_.Call("camera_get_view_x", {cam}).Real();
    const double vy = game_.Call("camera_get_view_y", {cam}).Real();
    const double a = -game_.Call("camera_get_view_angle", {cam}).Real() * pi / 180;
    const double qx = ((b.left + b.right) / 2) * w / 1280 - w / 2, qy = ((b.top + b.bottom) / 2) * h / 720 - h / 2;
    const double dx = qx * std::cos(a) + qy * std::sin(a), dy = -qx * std::sin(a) + qy * std::cos(a);
    const auto flyers = game_.All(game_.Object("objEXP"));
    ASSERT_FALSE(flyers.empty());
    for (CInstance* f : flyers) {
      game_.SetVar(f, "x", vx + w / 2 + dx);
      game_.SetVar(f, "y", vy + h / 2 + dy);
      game_.SetVar(f, "speed", 0);
      game_.SetVar(f, "turning", 0);
      game_.SetVar(f, "image_alpha", 1);
    }
    game_.Step(1);
    // The letters' middle band (the line box reaches above and below the
    // caption's board, where a flyer passing behind it shows).
    int cyan = 0;
    const double bandTop = b.top + 0.3 * (b.bottom - b.top), bandBottom = b.top + 0.7 * (b.bottom - b.top);
    for (int y = static_cast<int>(bandTop); y < static_cast<int>(bandBottom); ++y)
      for (int x = static_cast<int>(b.left); x < static_cast<int>(b.right); ++x) {
        const uint32_t p = game_.Pixel(x, y);
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, bl = (p >> 16) & 0xFF;
        if (bl > 180 && g > 160 && r < 140) ++cyan;
      }
    EXPECT_EQ(cyan, 0) << "flyer pixels in [" << b.left << "," << b.top << " " << b.right << "," << b.bottom << "]";
  }
  game_.RecordTexts(false);
}

}  // namespace
}  // namespace hub_test
