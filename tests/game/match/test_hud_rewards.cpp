// The reward panels after a battle: when they count and glide, what hides them,
// their sizes (a 0/0 count included), the money's warning colour and the
// experience panel's switch to the level-up word.
#include <cmath>

#include "tests/game/match/HudFixture.h"

namespace hud_test {
namespace {

constexpr const char* kText = "draw_text_ext_transformed_color";

class Rewards : public HudGame {
 protected:
  // Money and experience at the start of the battle, the panels made as the
  // match flow makes them, then the payout waiting to be counted in.
  void Made(double funds, double exp, double addFunds, double addExp) {
    game_.SetGlobal("Funds", funds);
    game_.SetGlobal("PlayerExp", exp);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("AddToEXP", 0);
    SetC("startFunds", funds);
    SetC("startEXP", exp);
    SetC("startLevel", G("PlayerLevel"));
    money_ = Make("objHUD_FundsBattle", 68, 898);
    exp_ = Make("objHUD_EXPBattle", 68, 898);
    game_.SetGlobal("AddToFunds", addFunds);
    game_.SetGlobal("AddToEXP", addExp);
  }
  // The last drawing of a reward panel's text this frame (the shadow copy comes
  // first); told from the money counter's by its 1.35 : 1 scales.
  const RecordedCall* Drawn(const std::string& prefix) {
    const RecordedCall* last = nullptr;
    for (const RecordedCall* c : CallsOf(kText))
      if (c->frame == game_.Frame() && c->args[2].Text().rfind(prefix, 0) == 0 &&
          std::fabs(c->args[5].Real() - 1.35 * c->args[6].Real()) < 1e-9)
        last = c;
    return last;
  }
  CInstance* money_ = nullptr;
  CInstance* exp_ = nullptr;
};

// Counting waits for the end pause to be down to two thirds and for the game
// to be unfrozen; then a tenth of the gap per frame, the text tilting from the
// first counting frame. Frozen, the panels stay where they are.
TEST_F(Rewards, CountOnlyLateInTheEndPauseAndUnfrozen) {
  Enter();
  Made(100, 1, 50, 0);
  SetC("timer_endMatch", 300);
  game_.Step(20);
  EXPECT_EQ(Var(money_, "fundsCount"), 100);
  EXPECT_EQ(Var(money_, "textRot"), 0);
  EXPECT_GT(Var(money_, "x"), 850);  // glided while it waited
  SetC("timer_endMatch", 239);
  const double before = Var(money_, "fundsCount");
  game_.Step(1);
  const double target = G("Funds");
  EXPECT_NEAR(Var(money_, "fundsCount"), before + (target - before) / 10, 1e-6);
  EXPECT_EQ(Var(money_, "textRot"), 13.5);
  // A freeze (a hit stop) holds both the count and the glide.
  game_.SetGlobal("Inactive", 30);
  SetC("timer_endMatch", 200);
  const double held = Var(money_, "fundsCount"), y = Var(money_, "y");
  game_.Step(3);
  EXPECT_EQ(Var(money_, "fundsCount"), held);
  EXPECT_EQ(Var(money_, "y"), y);
}

// Made at the lower left corner, the panels glide to the middle; while the
// battle's last hit still holds the game (a freeze, no pop-up yet) they are
// drawn where they were made. From their first frame the counts (and their
// shadows) are drawn whole inside the window.
TEST_F(Rewards, TheCountsComeInWholeInsideTheWindow) {
  Enter();
  game_.RecordTexts(true);
  game_.ClearTexts();
  game_.SetGlobal("Inactive", 8);
  Made(100, 1, 50, 3);
  SetC("timer_endMatch", 200);
  const double w = game_.Call("window_get_width").Real();
  int seen = 0;
  for (int f = 0; f < 16; ++f) {
    game_.Step(1);
    for (const TextRecord& t : game_.Texts()) {
      if (t.frame != game_.Frame() || !(t.text.rfind("$", 0) == 0 || t.text.find("EXP") != std::string::npos)) continue;
      if (t.top < 700 * w / 1920) continue;  // the counts, not the HUD's own lines at the top
      ++seen;
      EXPECT_GE(t.left, 0) << "frame " << f << ": \"" << t.text << "\" starts left of the window";
      EXPECT_LE(t.right, w) << "frame " << f << ": \"" << t.text << "\"";
    }
    game_.ClearTexts();
  }
  EXPECT_GT(seen, 0);
}

// While a win, lose or level-up pop-up is shown the panels neither move nor draw.
TEST_F(Rewards, HiddenWhilePopupsShow) {
  Record({kText});
  Enter();
  Made(100, 1, 0, 0);
  for (const char* popup : {"objHUD_Win", "objHUD_Lose", "objHUD_LevelUp"}) {
    SCOPED_TRACE(popup);
    CInstance* p = Make(popup, 960, 480);
    game_.SetGlobal("Inactive", 0);
    const double x = Var(money_, "x");
    game_.Step(1);
    EXPECT_EQ(Drawn("$"), nullptr);
    EXPECT_EQ(Var(money_, "x"), x);
    game_.Call("instance_destroy", {GameHarness::Id(p)});
    game_.Step(1);
  }
  game_.SetGlobal("Inactive", 0);
  game_.Step(1);
  EXPECT_NE(Drawn("$"), nullptr);
}

// The text's size follows the count's share of its target: 4.42 when it stands
// at its target, 2.21 at half or less, 5 past 13 % over. A count and target of 0
// (no experience yet, none gained) is drawn at the size of a finished count
// rather than at a size computed from 0/0.
TEST_F(Rewards, SizeFollowsTheCountAndZeroOverZeroIsFinished) {
  Record({kText});
  Enter();
  Made(50, 0, 0, 0);
  SetC("timer_endMatch", 300);  // not counting yet: the sizes follow the targets alone
  game_.Step(1);
  EXPECT_NEAR(Var(money_, "textScale"), 1.7 * 2.6, 1e-9);
  EXPECT_NEAR(Var(exp_, "textScale"), 1.7 * 2.6, 1e-9);
  const RecordedCall* e = Drawn("0");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(std::isfinite(e->args[5].Real()) && std::isfinite(e->args[6].Real()));
  // Drawn in the caption font made four times the popup font's size.
  EXPECT_NEAR(e->args[6].Real() * 4, 1.7 * 2.6, 1e-9);

  game_.SetGlobal("Funds", 100);  // count 50 toward 100: half
  game_.Step(1);
  EXPECT_NEAR(Var(money_, "textScale"), 1.7 * 1.3, 1e-9);
  game_.SetGlobal("Funds", 40);  // count 50 toward 40: 25 % over
  game_.Step(1);
  EXPECT_NEAR(Var(money_, "textScale"), 5, 1e-9);
  game_.SetGlobal("Funds", 0);  // toward nothing: an infinite share, capped
  game_.Step(1);
  EXPECT_NEAR(Var(money_, "textScale"), 5, 1e-9);
}

// Money shown at 0 or less is drawn red-orange, "$" then the number; more is white.
// A debt is written with its minus sign before the dollar ("-$12"), in the
// count after the battle and in the money counter of the battle's corner alike,
// as the penalty line under the count writes it.
TEST_F(Rewards, MoneyAtNothingOrLessIsRed) {
  Record({kText});
  Enter();
  struct Case {
    double funds;
    std::string text;
    double colour;
  } cases[] = {{0, "$0", 0x324DFF}, {-12, "-$12", 0x324DFF}, {-0.4, "$0", 0x324DFF}, {7.4, "$7", 0xFFFFFF}};
  for (const Case& c : cases) {
    Made(c.funds, 1, 0, 0);
    game_.Step(1);
    const RecordedCall* d = Drawn(c.text.substr(0, c.text.find('$') + 1));
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_EQ(d->args[2].Text(), c.text);
    EXPECT_EQ(d->args[8].Real(), c.colour) << c.text;
    bool corner = false;  // the money counter's own text, whatever its scales
    for (const RecordedCall* call : CallsOf(kText))
      corner |= call->frame == game_.Frame() && call->args[2].Text() == c.text && call != d &&
                std::fabs(call->args[5].Real() - 1.35 * call->args[6].Real()) > 1e-9;
    EXPECT_TRUE(corner) << "the money counter does not read " << c.text;
    game_.Call("instance_destroy", {GameHarness::Id(money_)});
    game_.Call("instance_destroy", {GameHarness::Id(exp_)});
  }
}

// A level gained during the count: from that frame the experience panel shows
// the level-up word and its counter stands; the money panel counts on. Before
// it, the count and the word ("2 EXP").
TEST_F(Rewards, LevelGainedSwitchesTheExperiencePanel) {
  Enter();
  Made(100, 2, 20, 0);
  SetC("timer_endMatch", 200);
  game_.Step(5);
  const double count = Var(exp_, "EXPCount");
  // Until then the count and the word, a space between them, in every language.
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    game_.Step(1);
    EXPECT_EQ(Text(exp_, "textString"),
              game_.Call("string_upper", {Value("2 " + Loc("exp"))}).Text()) << "language " << language;
  }
  game_.Call("SetLanguage", {0});
  game_.SetGlobal("PlayerLevel", G("PlayerLevel") + 1);
  game_.SetGlobal("PlayerExp", 0.5);
  game_.Step(3);
  EXPECT_EQ(Text(exp_, "textString"), game_.Call("string_upper", {Value(Loc("levelUp"))}).Text());
  EXPECT_EQ(Var(exp_, "EXPCount"), count);
  EXPECT_GT(Var(exp_, "lvlCount"), 1.3);
  EXPECT_GT(Var(money_, "fundsCount"), 100);
}

}  // namespace
}  // namespace hud_test
